// The object record: the current version through Object::Save and Object::LoadRecord, older
// versions from records written field by field, the controller and kept-resource blocks, and
// the group attribute's block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/NestedGroupRecords.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/HighLevel/Object/ObjectRecordFixture.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"

// Each value is set to something recognisable, saved, loaded into a second object and compared.
// The model and the texture are stored by name, so both must still exist under that name when the
// copy is loaded.
TEST_F(ObjectRecordTest, CurrentRecordRoundTripsEverySavedValue)
{
    ObjectModel *model = models->NewModel(0);
    ASSERT_NE(model, nullptr);
    model->SetName(String("Hero"));
    Resource *texture = resources->CreateResource(kResourceTexture, String("Rock"));
    ASSERT_NE(texture, nullptr);

    Object *source = Make(Object::kAttributeLight | Object::kAttributeOccluder, 0x2A);
    source->flags = Object::kFlagVisible | Object::kFlagDistanceClipping | Object::kFlagNotReflected;
    source->activationInDistance = 50.0f;
    // Chosen different from the in distance on purpose: the loaded object has 50 for both, so this
    // value does not survive the round trip.
    source->activationOutDistance = 80.0f;
    source->clippingInDistance = 60.0f;
    source->clippingOutDistance = 70.0f;
    source->clippingFadeTime = 1.5f;
    // One option is switched off, so flags that were not restored from the record would show.
    source->transform.flags &= ~Transform::kInheritsParentScale;
    source->transform.translation = {1.0f, -2.0f, 3.5f};
    source->transform.rotation = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
    source->transform.scale = {2.0f, 3.0f, 4.0f};
    source->transform.shear = {0.5f, 0.25f, 0.125f};
    source->SetModel(model);
    source->KeepResource(texture);
    auto *light = static_cast<ObjectLightAttributes *>(source->GetAttribute(Object::kKindLight));
    light->type = ObjectLightAttributes::kTypePoint;
    light->color = 0x11223344u;

    File file;
    Open(file);
    ASSERT_TRUE(source->Save(file));
    Object *copy = Load(file);
    // A cursor short of the end would mean that saving and loading disagree about some field.
    EXPECT_EQ(file.GetCursor(), file.GetSize()) << "the whole record is read";

    EXPECT_EQ(copy->attributeMask, source->attributeMask);
    EXPECT_EQ(copy->GetID(), 0x2Au);
    EXPECT_EQ(copy->flags, source->flags);
    EXPECT_EQ(copy->activationInDistance, 50.0f);
    EXPECT_EQ(copy->activationOutDistance, 50.0f) << "the out distance is the in one";
    EXPECT_EQ(copy->clippingInDistance, 60.0f);
    EXPECT_EQ(copy->clippingOutDistance, 70.0f);
    EXPECT_EQ(copy->clippingFadeTime, 1.5f);
    EXPECT_EQ(copy->transform.flags & Transform::kAllOptions,
              source->transform.flags & Transform::kAllOptions);
    // Compared byte for byte, as the floats are stored as they are and must not pass through any
    // conversion that rounds.
    EXPECT_EQ(0, std::memcmp(&copy->transform.translation, &source->transform.translation, sizeof(Vector3)));
    EXPECT_EQ(0, std::memcmp(&copy->transform.rotation, &source->transform.rotation, sizeof(Quaternion)));
    EXPECT_EQ(0, std::memcmp(&copy->transform.scale, &source->transform.scale, sizeof(Vector3)));
    EXPECT_EQ(0, std::memcmp(&copy->transform.shear, &source->transform.shear, sizeof(Vector3)));
    // The same pointer: the name in the record leads back to the existing model, not to a second
    // one.
    EXPECT_EQ(copy->GetModel(), model);
    ASSERT_EQ(copy->GetKeptResourceCount(), 1u);
    EXPECT_EQ(copy->GetKeptResource(0), texture);
    auto *copiedLight = static_cast<ObjectLightAttributes *>(copy->GetAttribute(Object::kKindLight));
    EXPECT_EQ(copiedLight->color, 0x11223344u);

    copy->Release();
    source->Release();
    model->Release();
    texture->Release();
}

TEST_F(ObjectRecordTest, RecordBytesFollowTheLayout)
{
    // The camera is bit 0 and the light bit 2, which makes the mask 5 in the first word.
    Object *object = Make(Object::kAttributeCamera | Object::kAttributeLight, 3);
    ASSERT_TRUE(object->CreateNAVController());
    ASSERT_TRUE(object->CreateDYNController());
    File file;
    Open(file);
    object->Save(file);
    const std::string bytes = Bytes(file);
    ASSERT_GT(bytes.size(), 96u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x05\x00\x00\x00", 4)) << "the mask";
    // The version is followed by three zero bytes, which puts the ID at offset 8.
    EXPECT_EQ((u8)bytes[4], 50);
    EXPECT_EQ(bytes.substr(5, 3), std::string(3, '\0'));
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x03\x00\x00\x00", 4)) << "the ID";
    // An empty name is a zero length word and an empty chunk a zero size word, together eight
    // bytes. The blocks therefore begin at 96.
    EXPECT_EQ(bytes.substr(88, 8), std::string(8, '\0')) << "no model name, then the empty chunk";

    // The navigation and dynamics blocks, then the camera's and the light's chunks, then
    // the kept resources: each block is a chunk, read back in that order.
    file.SetCursor(96);
    std::vector<u32> lengths;
    // Nothing inside the chunks is read; EndReadChunk moves the cursor to the end of the chunk, so
    // the loop steps from one size to the next.
    while (file.GetCursor() < file.GetSize())
    {
        ASSERT_TRUE(file.BeginReadChunk());
        lengths.push_back(file.GetChunkSize());
        file.EndReadChunk();
    }
    // The dynamics block of a controller without body: type, shape size, offset, a reserved
    // vector, options, five surface values, two dampings, speed limit, three auto-idle
    // values, guard box and the two collision bit sets.
    const std::vector<u32> expected = {0, 1 + 12 + 12 + 12 + 2 + 20 + 24 + 4 + 12 + 24 + 4, 52, 12, 4};
    EXPECT_EQ(lengths, expected);
    object->Release();
}

TEST_F(ObjectRecordTest, OlderVersionsReadTheirFields)
{
    struct Case
    {
        const char *name;
        OldRecord record;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*check)(const Object &object);
    };
    OldRecord v5{5};
    // In this old version the field holds a kind code, not a bit mask: 2 has to come out as the
    // shape attribute.
    v5.mask = 2;
    OldRecord v15{15};
    // The second bit written here means something else in version 15: loaded, it becomes
    // kTranslationAffectedByParentRotation, and the scale option it names today stays off.
    v15.transformFlags = Transform::kInheritsParentRotation | Transform::kTranslationAffectedByParentScale;
    OldRecord v26{26};
    // An out distance of 10 lies below the in distance, so the loader replaces it with 35, the
    // value version 25 derives when it has none.
    v26.clippingOut = 10.0f;
    const Case cases[] = {
        {"version 5 with kind code 2 is a shape", v5,
         [](const Object &o) { EXPECT_EQ(o.attributeMask, (u32)Object::kAttributeShape); }},
        {"version 9 keeps the transform flags", OldRecord{9},
         [](const Object &o)
         { EXPECT_EQ(o.transform.flags & Transform::kAllOptions, (u32)Transform::kAllOptions); }},
        {"version 15 converts the option bits", v15,
         [](const Object &o)
         {
             EXPECT_TRUE(o.transform.flags & Transform::kInheritsParentRotation);
             EXPECT_TRUE(o.transform.flags & Transform::kTranslationAffectedByParentRotation);
             EXPECT_FALSE(o.transform.flags & Transform::kTranslationAffectedByParentScale);
         }},
        {"version 16 drops a text after the flags", OldRecord{16},
         [](const Object &o)
         {
             // If the text were not skipped, the fields after it would be read from the wrong
             // place and the translation would be wrong.
             EXPECT_EQ(o.transform.translation.y, 2.0f);
             EXPECT_EQ(o.activationInDistance, 100.0f);
         }},
        {"version 21 has the activation distance only", OldRecord{21},
         [](const Object &o)
         {
             EXPECT_EQ(o.activationInDistance, 40.0f);
             // A single stored distance serves as both in and out. The clipping distances are not
             // in this record, so the object shows 100 and 125.
             EXPECT_EQ(o.activationOutDistance, 40.0f);
             EXPECT_EQ(o.clippingInDistance, 100.0f);
             EXPECT_EQ(o.clippingOutDistance, 125.0f);
         }},
        {"version 25 derives the clipping out distance", OldRecord{25},
         [](const Object &o)
         {
             EXPECT_EQ(o.clippingInDistance, 30.0f);
             EXPECT_EQ(o.clippingOutDistance, 35.0f);
             // Version 25 ends up with 0.5, while version 26 brings its own fade time of 2.
             EXPECT_EQ(o.clippingFadeTime, 0.5f);
         }},
        {"version 26 mends an out distance below the in one", v26,
         [](const Object &o)
         {
             EXPECT_EQ(o.clippingOutDistance, 35.0f);
             EXPECT_EQ(o.clippingFadeTime, 2.0f);
         }},
        {"version 34 has no shear", OldRecord{34},
         [](const Object &o)
         {
             EXPECT_EQ(o.transform.shear.x, 0.0f);
             EXPECT_EQ(o.transform.scale.z, 2.0f);
         }},
        {"version 35 has the shear", OldRecord{35},
         [](const Object &o) { EXPECT_EQ(o.transform.shear.x, 0.25f); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        File file;
        Open(file);
        // Only the version 5 record has an attribute, and the shape's chunk is written empty. The
        // unary plus turns the lambda into a function pointer, so that both branches of the
        // conditional have a common type.
        WriteOld(file, c.record, c.record.mask == 2 ? +[](File &f) { f.WriteEmptyChunk(); } : nullptr);
        // A word after the record shows where the reader stopped.
        const u32 end = file.GetSize();
        file.WriteUInt32(0xDEADBEEF);
        Object *object = Load(file);
        // The cursor must stop just before the extra word: one field too many or too few moves it.
        EXPECT_EQ(file.GetCursor(), end);
        EXPECT_EQ(object->GetID(), 7u);
        c.check(*object);
        object->Release();
    }
}

TEST_F(ObjectRecordTest, Version43HasNoKeptResources)
{
    File file;
    Open(file);
    WriteOld(file, OldRecord{43});
    const u32 end = file.GetSize();
    // What would be a kept-resources chunk is not the record's.
    file.WriteUInt32(4);
    file.WriteUInt32(1);
    Object *object = Load(file);
    EXPECT_EQ(file.GetCursor(), end);
    EXPECT_EQ(object->GetKeptResourceCount(), 0u);
    object->Release();
}

TEST_F(ObjectRecordTest, MissingModelGivesAnEmptyModelOnlyToClients)
{
    // With a folder pushed, the name of the empty model shows that the folder is put in front of
    // the stored name.
    kernel->PushResourceFolder(String("Levels/"));
    for (u32 clientFlag : {1u, 0u})
    {
        SCOPED_TRACE(clientFlag);
        kernel->SetClientFlag(clientFlag);
        File file;
        Open(file);
        Object *source = Make(0, 1);
        source->Save(file);
        // The model name sits at offset 88: put "Ghost" there.
        std::string bytes = Bytes(file);
        // The zero length word is replaced by a length of 5 and the five letters. The explicit 9
        // is needed because the text contains zero bytes, at which a plain C string would end. The
        // rest of the record just moves back by five bytes.
        bytes.replace(88, 4, std::string("\x05\x00\x00\x00Ghost", 9));
        File patched;
        Open(patched);
        patched.Append((u32)bytes.size(), bytes.data());
        Object *object = Load(patched);
        if (clientFlag)
        {
            ASSERT_NE(object->GetModel(), nullptr);
            EXPECT_STREQ(object->GetModel()->GetName().GetBuffer(), "Levels/Ghost");
            // The creating reference was handed over, so releasing the object also frees the empty
            // model.
            EXPECT_EQ(object->GetModel()->GetRefCount(), 1u) << "only the object holds it";
        }
        else
            EXPECT_EQ(object->GetModel(), nullptr);
        // Whether or not a model was made, the name has been consumed and the rest of the record
        // is read.
        EXPECT_EQ(patched.GetCursor(), patched.GetSize());
        object->Release();
        source->Release();
    }
    kernel->PopResourceFolder();
}

TEST_F(ObjectRecordTest, KeptResourcesDropTheImportPrefixAndLoadUnderTheFolder)
{
    // Two pairs: the names the object is saved with, and the same names under "Caves/", which the
    // load has to find. All four exist, so picking the wrong one shows up as a different pointer.
    Resource *imported = resources->CreateResource(kResourceTexture, String("@@ImPOrT@@Stone"));
    Resource *plain = resources->CreateResource(kResourceMesh, String("Rock"));
    Resource *underFolder = resources->CreateResource(kResourceTexture, String("Caves/Stone"));
    Resource *meshUnderFolder = resources->CreateResource(kResourceMesh, String("Caves/Rock"));
    Object *source = Make(0, 1);
    source->KeepResource(imported);
    source->KeepResource(plain);
    File file;
    Open(file);
    source->Save(file);
    const std::string bytes = Bytes(file);
    // The prefix is removed on saving, so the record itself carries the bare name.
    EXPECT_EQ(bytes.find("@@ImPOrT@@"), std::string::npos);
    // One entry: the type byte 1 for a texture, a four-byte length of 5 and the name, 10 bytes in
    // all.
    EXPECT_NE(bytes.find(std::string("\x01\x05\x00\x00\x00Stone", 10)), std::string::npos);

    // Loaded under the folder "Caves/": "Stone" is "Caves/Stone" and "Rock" "Caves/Rock".
    kernel->PushResourceFolder(String("Caves/"));
    Object *copy = Load(file);
    // The folder matters only while loading, when names are turned into resources, so it is
    // removed before the checks.
    kernel->PopResourceFolder();
    ASSERT_EQ(copy->GetKeptResourceCount(), 2u);
    EXPECT_EQ(copy->GetKeptResource(0), underFolder);
    EXPECT_EQ(copy->GetKeptResource(1), meshUnderFolder);
    EXPECT_EQ(underFolder->GetRefCount(), 2u) << "the creator's and the object's";

    copy->Release();
    source->Release();
    for (Resource *r : {imported, plain, underFolder, meshUnderFolder})
        r->Release();
}

TEST_F(ObjectRecordTest, KeptResourcesListedTwiceAreHeldOnceAndMissingOnesSkipped)
{
    Resource *texture = resources->CreateResource(kResourceTexture, String("Moss"));
    File file;
    Open(file);
    WriteOld(file, OldRecord{49});
    // Replace the empty kept-resources chunk by one of four entries.
    file.SetCursor(file.GetSize() - 8);
    file.BeginWriteChunk();
    file.WriteUInt32(4);
    // "Moss" comes twice and "Missing" was never created; entries that give no new resource are
    // passed over without ending the list.
    for (const char *name : {"Moss", "Missing", "Moss", ""})
    {
        file.WriteByte(kResourceTexture);
        file.WriteString(String(name));
    }
    file.EndWriteChunk();
    Object *object = Load(file);
    ASSERT_EQ(object->GetKeptResourceCount(), 1u);
    EXPECT_EQ(object->GetKeptResource(0), texture);
    // One reference from the creator and one from the object. Were the second "Moss" counted too,
    // this would be 3 and the release below would not bring it back to 1.
    EXPECT_EQ(texture->GetRefCount(), 2u);
    EXPECT_EQ(file.GetCursor(), file.GetSize());
    object->Release();
    EXPECT_EQ(texture->GetRefCount(), 1u);
    texture->Release();
}

TEST_F(ObjectRecordTest, DamagedRecordsStayInsideTheirChunks)
{
    // A kept-resources count no chunk could hold reads nothing; a truncated record leaves
    // the fields it lacks alone and never reads past the data.
    File file;
    Open(file);
    WriteOld(file, OldRecord{50});
    file.SetCursor(file.GetSize() - 8);
    file.BeginWriteChunk();
    // The count claims 2^30 entries, but only one byte follows it in the chunk. The loader must
    // weigh the count against the chunk's size before it reserves or reads anything.
    file.WriteUInt32(0x40000000);
    file.WriteByte(kResourceTexture);
    file.EndWriteChunk();
    const u32 end = file.GetSize();
    // A word beyond the chunk: the cursor check below fails if the loader runs into it.
    file.WriteUInt32(0xDEADBEEF);
    Object *object = Load(file);
    EXPECT_EQ(object->GetKeptResourceCount(), 0u);
    EXPECT_EQ(file.GetCursor(), end);
    object->Release();

    const std::string whole = Bytes(file);
    // The cuts fall at different fields: 2 is inside the mask, 9 inside the ID and 90 inside the
    // length of the model name.
    for (size_t cut : {2u, 9u, 20u, 50u, 90u})
    {
        File truncated;
        Open(truncated);
        truncated.Append((u32)cut, whole.data());
        Object *partial = Load(truncated);
        // The cursor ends at the size and not beyond it, even though the loader wanted more bytes.
        EXPECT_EQ(truncated.GetCursor(), truncated.GetSize());
        partial->Release();
    }
}

TEST_F(ObjectRecordTest, GroupBlockHoldsOnlySavedChildrenWithTheirIDs)
{
    Object *group = Make(Object::kAttributeGroup, 1);
    Object *kept = Child(group, Object::kAttributeLight, 2);
    // Two different reasons for not being saved: this child has a runtime ID, and the next one has
    // a normal ID but carries the user object flag.
    Child(group, 0, Object::kRuntimeIDFlag | 3);
    Object *user = Child(group, 0, 4);
    user->flags |= Object::kFlagUserObject;
    // A child that is a group itself, so that its own child is written inside its record.
    Object *grandParent = Child(group, Object::kAttributeGroup, 5);
    Child(grandParent, 0, 6);
    (void)kept;

    File file;
    Open(file);
    group->Save(file);
    Object *copy = Load(file);
    EXPECT_EQ(file.GetCursor(), file.GetSize());
    ObjectGroupAttributes *children = copy->GetGroupAttributes();
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->GetChildCount(), 2u) << "neither the runtime nor the user object";
    EXPECT_EQ(children->GetChildAt(0)->GetID(), 2u);
    EXPECT_EQ(children->GetChildAt(0)->attributeMask, (u32)Object::kAttributeLight);
    // ID 5 moves up to index 1, as the two left out leave no gap and the order stays.
    EXPECT_EQ(children->GetChildAt(1)->GetID(), 5u);
    ASSERT_NE(children->GetChildAt(1)->GetGroupAttributes(), nullptr);
    ASSERT_EQ(children->GetChildAt(1)->GetGroupAttributes()->GetChildCount(), 1u);
    EXPECT_EQ(children->GetChildAt(1)->GetGroupAttributes()->GetChildAt(0)->GetID(), 6u);
    // Loading attaches the child to the new group; the parent is the copy and not the object that
    // was saved.
    EXPECT_EQ(children->GetChildAt(0)->GetParent(), copy);
    copy->Release();
    group->Release();
}

TEST_F(ObjectRecordTest, GroupBlockSkipsEmptyChildChunks)
{
    File file;
    Open(file);
    OldRecord r{50};
    // With the group bit set, the loader expects the group's chunk, which the function passed
    // below writes.
    r.mask = Object::kAttributeGroup;
    WriteOld(file, r,
             [](File &f)
             {
                 f.BeginWriteChunk();
                 // The count says two, but the first child chunk is empty. It has to be skipped
                 // without making an object or losing the place of the second.
                 f.WriteUInt32(2);
                 f.WriteEmptyChunk();
                 f.BeginWriteChunk();
                 // The lambda is passed as a plain function and captures nothing, so it cannot
                 // call the fixture's Make and goes to the factory directly.
                 Object *child = WorldContext::Get().objectFactory->CreateObject(0, 9);
                 child->Save(f);
                 child->Release();
                 // Closes the child's chunk; the next call closes the group's chunk around it.
                 // Chunks nest, so the inner one has to end first.
                 f.EndWriteChunk();
                 f.EndWriteChunk();
             });
    Object *object = Load(file);
    ASSERT_NE(object->GetGroupAttributes(), nullptr);
    ASSERT_EQ(object->GetGroupAttributes()->GetChildCount(), 1u);
    EXPECT_EQ(object->GetGroupAttributes()->GetChildAt(0)->GetID(), 9u);
    EXPECT_EQ(file.GetCursor(), file.GetSize());
    object->Release();
}

TEST_F(ObjectRecordTest, RecordsNestedPastTheBoundAreDroppedAndTheRestIsRead)
{
    // A chain of groups 300 records deep whose record at the bound holds two children, and
    // after the chain a light, the root's second child.
    const u32 deepest = Object::kMaxRecordDepth + 44;
    Object *root = Make(Object::kAttributeGroup, 1);
    Object *level = root;
    Object *atBound = nullptr;
    for (u32 depth = 2; depth <= deepest; ++depth)
    {
        level = Child(level, Object::kAttributeGroup, depth);
        // This is the deepest record that is still read; its children are already past the bound.
        if (depth == Object::kMaxRecordDepth)
            atBound = level;
    }
    // A second child at the bound makes two dropped records. The remaining 44 levels of the chain
    // count as one, since they go together with their topmost record.
    Child(atBound, 0, 9000);
    // Stored after the whole chain, so it is found only if the loader skips the dropped records by
    // their exact size.
    Child(root, Object::kAttributeLight, 9001);
    File file;
    Open(file);
    root->Save(file);
    root->Release();

    const std::string warning = "Object records nested deeper than 256 levels: 2 dropped with their contents";
    // Loaded twice to show that the counting starts afresh: the second warning must again say 2,
    // and the log then holds the same text twice.
    for (int load = 1; load <= 2; ++load)
    {
        SCOPED_TRACE(load);
        Object *copy = Load(file);
        EXPECT_EQ(file.GetCursor(), file.GetSize());
        // The chain of first children is cut at the bound, so 256 of its 300 levels remain.
        EXPECT_EQ(FirstChildDepth(copy), Object::kMaxRecordDepth);
        ASSERT_EQ(copy->GetGroupAttributes()->GetChildCount(), 2u);
        const Object *light = copy->GetGroupAttributes()->GetChildAt(1);
        EXPECT_EQ(light->GetID(), 9001u);
        EXPECT_EQ(light->attributeMask, (u32)Object::kAttributeLight);
        EXPECT_EQ(LogCapture::Count(log.warnings, warning), (size_t)load) << "one warning a load";
        EXPECT_TRUE(log.Logged(kLogLoadSave, warning));
        copy->Release();
    }
}

TEST_F(ObjectRecordTest, NestingBuiltFromSavedRecordsReadsAsTheTreeItWasSavedFrom)
{
    // The nested records the scene and model tests feed the loader, checked once against
    // the tree they stand for.
    File file;
    Open(file);
    // Three levels with IDs counting up from 10, so the records carry 10, 11 and 12 from the
    // outside in.
    ASSERT_TRUE(WriteNestedGroupRecords(file, 3, 10));
    file.SetCursor(0);
    // The outermost record sits in a chunk of its own, so the chunk is opened here and LoadRecord
    // is called directly inside it.
    ASSERT_TRUE(file.BeginReadChunk());
    // Starts without attributes and with ID 0; the group attribute and ID 10 must both come from
    // the record.
    Object *object = Make(0, 0);
    object->LoadRecord(file);
    file.EndReadChunk();
    EXPECT_EQ(file.GetCursor(), file.GetSize());
    EXPECT_EQ(FirstChildDepth(object), 3u);
    const Object *child = object->GetGroupAttributes()->GetChildAt(0);
    EXPECT_EQ(object->GetID(), 10u);
    EXPECT_EQ(child->GetID(), 11u);
    EXPECT_EQ(child->GetGroupAttributes()->GetChildAt(0)->GetID(), 12u);
    EXPECT_TRUE(log.warnings.empty());
    object->Release();
}

TEST_F(ObjectRecordTest, SoundControllerBlockKeepsItsBankOrGoes)
{
    Resource *bank = resources->CreateResource(kResourceSoundBank, String("Voices"));
    ASSERT_NE(bank, nullptr);
    Object *source = Make(0, 1);
    ASSERT_TRUE(source->CreateSoundController());
    SoundController *sound = source->GetSoundController();
    sound->SetSoundBank(static_cast<SoundBank *>(bank));
    // These settings differ from what a controller has when the record holds none: not
    // spatialised, with a reference distance of 1.
    sound->EnableSpatialization(true);
    sound->SetSpatializationReferenceDistance(4.0f);
    sound->SetSpatializationRolloffFactor(0.5f);
    File file;
    Open(file);
    source->Save(file);
    Object *copy = Load(file);
    ASSERT_NE(copy->GetSoundController(), nullptr);
    EXPECT_EQ(copy->GetSoundController()->GetSoundBank(), bank);
    EXPECT_TRUE(copy->GetSoundController()->IsSpatialized());
    EXPECT_EQ(copy->GetSoundController()->GetSpatializationReferenceDistance(), 4.0f);
    EXPECT_EQ(copy->GetSoundController()->GetSpatializationRolloffFactor(), 0.5f);
    copy->Release();

    // Up to record version 41 the block holds the bank name only.
    File old;
    Open(old);
    OldRecord r{41};
    // The flag tells the loader that a sound block follows in the record.
    r.flags = Object::kFlagHasSoundController;
    WriteOld(old, r,
             [](File &f)
             {
                 f.BeginWriteChunk();
                 f.WriteString(String("Voices"));
                 // A word after the name that the old format's reader does not apply: the
                 // controller stays unspatialised. Closing the chunk still carries the cursor past
                 // it.
                 f.WriteUInt32(0x2);
                 f.EndWriteChunk();
             });
    copy = Load(old);
    ASSERT_NE(copy->GetSoundController(), nullptr);
    EXPECT_FALSE(copy->GetSoundController()->IsSpatialized());
    EXPECT_EQ(copy->GetSoundController()->GetSpatializationReferenceDistance(), 1.0f);
    EXPECT_EQ(old.GetCursor(), old.GetSize());
    copy->Release();

    // A bank that cannot be had: the object drops the controller and its flag.
    sound->SetSoundBank(nullptr);
    File without;
    Open(without);
    source->Save(without);
    copy = Load(without);
    EXPECT_EQ(copy->GetSoundController(), nullptr);
    // The flag has to go together with the controller, because it announces a sound block: saved
    // with the flag alone, the object would promise a block it has no controller for.
    EXPECT_EQ(copy->flags & Object::kFlagHasSoundController, 0u);
    copy->Release();
    source->Release();
    bank->Release();
}
