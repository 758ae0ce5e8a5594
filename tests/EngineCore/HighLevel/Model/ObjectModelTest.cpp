// ObjectModel: the model file written and read back, old versions rewritten, damaged
// headers, looping references mended, models made from objects, and the resources a model
// file lists in its header, read without loading it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"

namespace
{
// Tests model files in both directions: bytes built by hand are read through ObjectModelFactory,
// and models saved by the engine are inspected as bytes and loaded again. ModelFile builds a
// file's bytes; Read stores them in the data folder and asks for the references alone. Tests that
// save and then load release their models first, so that what they check comes from the file. The
// captured log is shared state, cleared where an earlier message could satisfy a later check.
class ObjectModelTest : public KernelFixture
{
  protected:
    // A model file that lists `references` ({type, name}) in its references chunk.
    static std::string ModelFile(const std::string &signature, u8 version,
                                 const std::vector<std::pair<u8, std::string>> &references)
    {
        // With a three-letter signature the fixed head takes 15 bytes: a u32 length and 3 letters
        // (0 to 6), a u32 (7 to 10), the version (11), one byte (12) and two zero bytes (13, 14).
        // The references chunk starts at 15.
        FileBytes file;
        file.Text(signature).U32(0).Byte(version).Byte(0).Raw(std::string(2, '\0'));
        file.BeginChunk().U32((u32)references.size());
        for (const auto &reference : references)
            file.Byte(reference.first).Text(reference.second);
        // After the references come a u32 of flags, here 0, and the chunk of the default object's
        // record, here empty.
        return file.EndChunk().U32(0).BeginChunk().EndChunk().bytes;
    }
    // Opens the bytes as a model file and reads its references, from a cursor that is not 0.
    bool Read(const std::string &bytes, ResourceReferenceList &list)
    {
        EXPECT_TRUE(WriteData("Models/m.mdo", bytes));
        File file;
        EXPECT_TRUE(file.OpenForRead(Data("Models/m.mdo").c_str(), true, " ", true, 0, false));
        // Offset 3 lies inside the signature's length field, so the references are found only if
        // the function seeks to the head itself; the check below then wants the cursor back at 3.
        file.SetCursor(3);
        const bool read = ObjectModelFactory::ReadFileReferences(file, list);
        EXPECT_EQ(file.GetCursor(), 3u) << "the read position comes back";
        file.Close();
        return read;
    }
};
} // namespace

// New entries are appended without duplicates: the list starts with Rock, the first file offers
// Hit, Rock, Hit, Tree, and just Hit and Tree are added, giving 3. The result tells whether
// something was added, so a file that lists only Rock returns false.
TEST_F(ObjectModelTest, ReferencedResourcesAreReadOnceEachFromVersionSixOn)
{
    ResourceReferenceList list;
    ResourceReference known;
    known.type = 1;
    known.name = String("Rock");
    list.Add(known);
    EXPECT_TRUE(Read(ModelFile("NcX", 6, {{12, "Hit"}, {1, "Rock"}, {12, "Hit"}, {2, "Tree"}}), list));
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.items[1].type, 12);
    EXPECT_STREQ(list.items[1].name.GetBuffer(), "Hit");
    EXPECT_STREQ(list.items[2].name.GetBuffer(), "Tree");
    EXPECT_FALSE(Read(ModelFile("NcP", 7, {{1, "Rock"}}), list)) << "nothing new to append";
    EXPECT_TRUE(Read(ModelFile("NcI", 7, {{3, "Stone"}}), list)) << "later versions list them too";
}

TEST_F(ObjectModelTest, OldVersionsBadSignaturesAndOverlongCountsGiveNothing)
{
    // The chunk holds 10 bytes: 4 for the count, 1 for the type and 5 for the name "A" with its
    // length. That leaves 6 bytes after the count, the number quoted in the warning, far too few
    // for a million entries.
    const std::string overlong = FileBytes()
                                     .Text("NcX")
                                     .U32(0)
                                     .Byte(6)
                                     .Byte(0)
                                     .Raw(std::string(2, '\0'))
                                     .BeginChunk()
                                     .U32(1000000)
                                     .Byte(1)
                                     .Text("A")
                                     .EndChunk()
                                     .bytes;
    // A null warning means that the log is not checked. The truncated file is cut at 27 bytes: the
    // type is at 23 and the name's length begins at 24, so the cut leaves three of its four bytes.
    const struct
    {
        const char *what;
        std::string bytes;
        const char *warning;
    } cases[] = {
        {"version 5", ModelFile("NcX", 5, {{12, "Hit"}}), nullptr},
        {"lower-case signature", ModelFile("ncx", 6, {{12, "Hit"}}),
         "Trying to load a model file with a bad magic number"},
        {"count past the chunk", overlong,
         "Model file lists 1000000 resources in 6 bytes: references ignored"},
        {"truncated name", ModelFile("NcX", 6, {{12, "Hit"}}).substr(0, 27), nullptr},
        {"no model file", std::string("abc"), "Trying to load a model file with a bad magic number"},
    };
    for (const auto &c : cases)
    {
        // Two cases expect the same signature message, so without clearing the log the second
        // could pass on the first one's warning.
        log.Clear();
        ResourceReferenceList list;
        EXPECT_FALSE(Read(c.bytes, list)) << c.what;
        EXPECT_EQ(list.count, 0u) << c.what;
        if (c.warning)
        {
            EXPECT_TRUE(log.Logged(kLogLoadSave, c.warning)) << c.what;
        }
    }
}

namespace
{
// The version byte of a model file: after the signature (4 + 3 bytes) and a u32.
constexpr size_t kVersionOffset = 11;
} // namespace

TEST_F(ObjectModelTest, SavedFileIsVersionSixWithReferencesAndANamelessRecord)
{
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    ASSERT_TRUE(WriteData("Parts/Models/keep", ""));
    Resource *glass = kernel->GetResourceFactory()->CreateResource(kResourceTexture, String("Glass"));
    ASSERT_NE(glass, nullptr);
    ObjectModel *lamp = factory->NewModel(Object::kAttributeLight);
    lamp->SetName(String("Parts/Lamp"));
    lamp->flags = 0x1234;
    Object *object = lamp->GetDefaultObject();
    ASSERT_TRUE(object->KeepResource(glass));
    // The ID 9 makes the reset visible: after the save the default object's ID is 0.
    object->SetID(9);
    ASSERT_TRUE(lamp->SaveFile());
    EXPECT_EQ(object->GetModel(), lamp) << "the link comes back after the save";
    EXPECT_EQ(object->GetID(), 0u);
    // No live model may remain under this name, so that LoadModel further down has to read the
    // file.
    lamp->Release();
    glass->Release();

    // Written where the load reads it: the head, then "Models/".
    const std::string bytes = ReadData("Parts/Models/Lamp.mdo");
    ASSERT_GT(bytes.size(), kVersionOffset);
    EXPECT_EQ(bytes.substr(0, 7), std::string("\3\0\0\0NcX", 7));
    EXPECT_EQ((u8)bytes[kVersionOffset], 6);
    ResourceReferenceList list;
    EXPECT_TRUE(Read(bytes, list));
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.items[0].type, kResourceTexture);
    EXPECT_STREQ(list.items[0].name.GetBuffer(), "Glass");

    // The record names no model; loading gives the model back with its flags and light.
    File file;
    ASSERT_TRUE(file.OpenForRead(Data("Parts/Models/Lamp.mdo").c_str(), true, " ", true, 0, false));
    u8 kind, version;
    // ReadHeader leaves the cursor at the references chunk, which is skipped to reach the flags
    // and then the chunk of the record. These steps have to follow the order of the file.
    ASSERT_TRUE(ObjectModel::ReadHeader(file, kind, version));
    ASSERT_TRUE(file.SkipChunk());
    u32 flags = 0;
    file.ReadUInt32(&flags);
    EXPECT_EQ(flags, 0x1234u);
    ASSERT_TRUE(file.BeginReadChunk());
    // Created without attributes, so the light found afterwards must have come from the record.
    Object *record = WorldContext::Get().objectFactory->CreateObject(0, 1);
    record->LoadRecord(file);
    EXPECT_EQ(record->GetModel(), nullptr);
    EXPECT_TRUE(record->HasAttributes(Object::kAttributeLight));
    record->Release();
    file.EndReadChunk();
    file.Close();

    ObjectModel *loaded = factory->LoadModel(String("Parts/Lamp"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->flags, 0x1234u);
    ASSERT_NE(loaded->GetDefaultObject(), nullptr);
    EXPECT_TRUE(loaded->GetDefaultObject()->HasAttributes(Object::kAttributeLight));
    EXPECT_EQ(loaded->GetDefaultObject()->GetModel(), loaded);
    loaded->Release();
    EXPECT_EQ(factory->GetModelCount(), 0u);
}

// Checks both the model in memory and the version byte left on disk. That byte changes only for
// Two, from 2 to 6; Zero keeps its 0, and Lower and Empty keep their 6.
TEST_F(ObjectModelTest, HeadersByVersion)
{
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    // Version 2 holds a name and four floats before the record; the load rewrites it as 6.
    const std::string version2 = FileBytes()
                                     .Text("NcI")
                                     .U32(0)
                                     .Byte(2)
                                     .Byte(0)
                                     .Raw(std::string(2, '\0'))
                                     .U32(0)
                                     .U32(0x77)
                                     .Text("Old name")
                                     .Raw(std::string(16, '\0'))
                                     .BeginChunk()
                                     .EndChunk()
                                     .bytes;
    const struct
    {
        const char *name;
        std::string bytes;
        const char *warning;
        u8 versionAfter;
    } cases[] = {
        {"Two", version2, nullptr, 6},
        {"Zero", ModelFile("NcX", 0, {}), "Trying to load a model with an unknown file version number", 0},
        {"Lower", ModelFile("ncp", 6, {}), "Trying to load a model file with a bad magic number", 6},
        {"Empty", ModelFile("NcX", 6, {{1, "Unused"}}), nullptr, 6},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteData(std::string("Models/") + c.name + ".mdo", c.bytes));
        log.Clear();
        ObjectModel *model = factory->LoadModel(String(c.name));
        ASSERT_NE(model, nullptr) << "a damaged file stays registered";
        if (c.warning)
        {
            EXPECT_TRUE(log.Logged(kLogLoadSave, c.warning));
        }
        // Holds for the rejected files too: their model still has a default object, just one
        // without attributes.
        ASSERT_NE(model->GetDefaultObject(), nullptr);
        EXPECT_EQ(model->GetDefaultObject()->attributeMask, 0u) << "an empty record leaves no attribute";
        EXPECT_EQ((u8)ReadData(std::string("Models/") + c.name + ".mdo")[kVersionOffset], c.versionAfter);
        model->Release();
    }
    // This second load reads the file that the first one rewrote, so 0x77 and the signature must
    // have survived the conversion from version 2.
    ObjectModel *two = factory->LoadModel(String("Two"));
    EXPECT_EQ(two->flags, 0x77u);
    EXPECT_EQ(two->GetSignatureKind(), kSignatureNcI) << "the rewrite keeps the signature";
    two->Release();
}

// While Loop is being loaded, its child and grandchild name Loop again, which would make the model
// hold references on itself and keep its count above 0. The load cuts both links, so the warning
// is expected twice.
TEST_F(ObjectModelTest, LoopingReferencesAreCutOnLoadWithOneWarningEach)
{
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    ObjectFactory *objects = WorldContext::Get().objectFactory;
    // A group whose child and grandchild were made from the model "Loop" itself.
    ObjectModel *stand = factory->NewModel(0);
    stand->SetName(String("Loop"));
    Object *root = objects->CreateObject(Object::kAttributeGroup, 1);
    Object *child = objects->CreateObject(Object::kAttributeGroup, 2);
    Object *grandchild = objects->CreateObject(0, 3);
    ASSERT_TRUE(root->GetGroupAttributes()->AddChild(child, false, 0));
    ASSERT_TRUE(child->GetGroupAttributes()->AddChild(grandchild, false, 0));
    child->SetModel(stand);
    grandchild->SetModel(stand);
    ASSERT_TRUE(WriteData("Models/keep", ""));
    File file;
    ASSERT_TRUE(file.OpenForWrite(Data("Models/Loop.mdo").c_str(), true, 1024));
    // Same layout as ModelFile: signature, u32, version 6, three zero bytes, empty references,
    // flags 0, then the record chunk, here filled by root->Save.
    file.WriteString(String("NcX"));
    file.WriteUInt32(0);
    file.WriteByte(6);
    file.WriteByte(0);
    file.WriteUInt16(0);
    file.WriteEmptyChunk();
    file.WriteUInt32(0);
    file.BeginWriteChunk();
    root->Save(file);
    file.EndWriteChunk();
    ASSERT_TRUE(file.Close());
    child->Release();
    grandchild->Release();
    root->Release();
    stand->Release();
    ASSERT_EQ(factory->GetModelCount(), 0u);

    log.Clear();
    ObjectModel *loop = factory->LoadModel(String("Loop"));
    ASSERT_NE(loop, nullptr);
    const std::string warning = "Model 'Loop' had an integrity problem (looping references): fixed.";
    EXPECT_EQ(LogCapture::Count(log.warnings, warning), 2u);
    EXPECT_TRUE(log.Logged(kLogLoadSave, warning));
    Object *loaded = loop->GetDefaultObject();
    ASSERT_EQ(loaded->GetGroupAttributes()->GetChildCount(), 1u);
    Object *loadedChild = loaded->GetGroupAttributes()->GetChildAt(0);
    EXPECT_EQ(loadedChild->GetModel(), nullptr);
    EXPECT_EQ(loadedChild->GetGroupAttributes()->GetChildAt(0)->GetModel(), nullptr);
    EXPECT_EQ(loop->GetRefCount(), 1u) << "the tree holds no reference on its own model";
    EXPECT_EQ(loop->FixLoopingReferences(), 0u);
    loop->Release();
    EXPECT_EQ(factory->GetModelCount(), 0u);
}

TEST_F(ObjectModelTest, ModelsNamingModelsStopAtTheRecordBound)
{
    // The default object of model i is a group whose child was made from model i + 1, so
    // each model read inside another adds two records to the nesting: the default object of
    // model 128 would be the 257th.
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    ObjectFactory *objects = WorldContext::Get().objectFactory;
    // With a depth bound of 256 this gives 128 + 10 = 138 models, so the chain runs well past
    // model 128, where the load has to stop.
    const u32 count = Object::kMaxRecordDepth / 2 + 10;
    std::vector<ObjectModel *> models;
    for (u32 i = 0; i < count; ++i)
    {
        models.push_back(factory->NewModel(Object::kAttributeGroup));
        models.back()->SetName(String(("Chain" + std::to_string(i)).c_str()));
    }
    for (u32 i = 0; i + 1 < count; ++i)
    {
        Object *child = objects->CreateObject(0, 0);
        child->SetModel(models[i + 1]);
        ASSERT_TRUE(models[i]->GetDefaultObject()->GetGroupAttributes()->AddChild(
            child, false, ObjectGroupAttributes::kAppend));
        child->Release();
    }
    ASSERT_TRUE(WriteData("Models/keep", ""));
    for (ObjectModel *model : models)
        ASSERT_TRUE(model->SaveFile());
    for (ObjectModel *model : models)
        model->Release();
    ASSERT_EQ(factory->GetModelCount(), 0u);

    log.Clear();
    ObjectModel *first = factory->LoadModel(String("Chain0"));
    ASSERT_NE(first, nullptr);
    u32 reached = 0;
    const ObjectModel *last = first;
    // Follows first children from model to model. last is set before the step, so it keeps the
    // final model when the chain ends, and reached counts that one too.
    for (const ObjectModel *model = first; model; ++reached)
    {
        last = model;
        const ObjectGroupAttributes *group = model->GetDefaultObject()->GetGroupAttributes();
        model = group && group->GetChildCount() ? group->GetChildAt(0)->GetModel() : nullptr;
    }
    // Model i takes records 2i + 1 and 2i + 2: model 127 uses 255 and 256, model 128 would start
    // at 257. Models 0 to 128 are therefore reached, 129 in all, the last with an empty default
    // object.
    EXPECT_EQ(reached, Object::kMaxRecordDepth / 2 + 1);
    EXPECT_STREQ(last->GetName().GetBuffer(), "Chain128");
    EXPECT_EQ(last->GetDefaultObject()->attributeMask, 0u) << "its record was dropped";
    EXPECT_TRUE(log.Logged(kLogLoadSave,
                           "Object records nested deeper than 256 levels: 1 dropped with their contents"));
    EXPECT_EQ(factory->GetModelCount(), Object::kMaxRecordDepth / 2 + 1);
    // One release frees all 129 models, since each of the others is held just by the child in the
    // one before.
    first->Release();
    EXPECT_EQ(factory->GetModelCount(), 0u);
}

// CreateModel copies the attributes and the visible flag into the model's default object, while
// ID, user-object flag, translation and rotation go back to neutral there. The object then owns
// the model.
TEST_F(ObjectModelTest, ObjectMakesItsOwnModel)
{
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    Object *object = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeLight, 7);
    object->transform.SetTranslation({1.0f, 2.0f, 3.0f}, Transform::kParentSpace);
    // A quarter turn about y: 0.7071 is the sine and cosine of 45 degrees, half the angle. It
    // differs from the identity, so the reset in the copy shows.
    object->transform.SetRotation({0.0f, 0.70710677f, 0.0f, 0.70710677f}, Transform::kParentSpace);
    object->flags |= Object::kFlagUserObject | Object::kFlagVisible;
    ASSERT_TRUE(object->CreateModel());
    ObjectModel *model = object->GetModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetRefCount(), 1u) << "the object holds the first reference";
    const Object *copy = model->GetDefaultObject();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, object);
    EXPECT_TRUE(copy->HasAttributes(Object::kAttributeLight));
    EXPECT_EQ(copy->GetID(), 0u);
    EXPECT_EQ(copy->flags & Object::kFlagUserObject, 0u);
    EXPECT_NE(copy->flags & Object::kFlagVisible, 0u);
    EXPECT_EQ(copy->transform.translation.x, 0.0f);
    EXPECT_EQ(copy->transform.translation.z, 0.0f);
    EXPECT_EQ(copy->transform.rotation.w, 1.0f);
    EXPECT_EQ(copy->transform.rotation.y, 0.0f);
    // The copy points back at its model without counting: GetRefCount above is 1, for the object
    // alone.
    EXPECT_EQ(copy->GetModel(), model);
    EXPECT_FALSE(object->CreateModel()) << "an object with a model keeps it";
    EXPECT_EQ(factory->GetModelCount(), 1u);
    object->Release();
    EXPECT_EQ(factory->GetModelCount(), 0u) << "the object's release frees the model";
}
