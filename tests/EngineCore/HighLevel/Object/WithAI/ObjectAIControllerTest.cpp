// Objects with the AI layer installed: their AI controllers are made, copied, reset, told of
// scene changes and read from records beside the other controllers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/HighLevel/Object/ObjectRecordFixture.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// Checks what an object does with its controllers when they are made, copied, reset, moved between
// scenes, listed for resources or read from a record. The fixture supplies scenes, AI models and
// traced resources, and the tests release the references they receive. Attributes report events as
// trace lines such as "enter 7 #5 scene" (event, kind, object id, scene or none), so a tracing
// test sets up, clears the trace, takes its step and compares the lines. The controllers'
// reactions are read instead from flags and change masks that the test first presets to another
// value.
class ObjectAIFixture : public ObjectFixture
{
  protected:
    Scene *NewScene(const char *name) { return WorldContext::Get().sceneFactory->GetScene(String(name)); }
    AIModel *NewAIModel(const char *name)
    {
        return static_cast<AIModel *>(
            kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String(name)));
    }
    TracedResource *NewResource(u32 type, const char *name)
    {
        // The reference made here belongs to the caller, so a kept resource counts one more than
        // the objects keeping it.
        return QEL_NEW(TracedResource, kMemResources, type, name);
    }
    // Turns each entry into "type:name", in list order, so that one vector comparison checks
    // types, names and order together. A kept texture named "a" would read "1:a".
    static std::vector<std::string> Names(const ResourceReferenceList &list)
    {
        std::vector<std::string> names;
        for (u32 i = 0; i < list.count; ++i)
            names.push_back(std::to_string(list.items[i].type) + ":" + list.items[i].name.GetBuffer());
        return names;
    }
};

// Adds nothing of its own: googletest names a suite after the fixture class, so an empty class
// gives these tests their suite name and still the helpers of ObjectAIFixture.
class ObjectTest : public ObjectAIFixture
{
};
class ObjectCopyTest : public ObjectAIFixture
{
};
class ObjectFrameTest : public ObjectAIFixture
{
};
} // namespace

TEST_F(ObjectTest, ControllersSetAndClearTheirFlags)
{
    // Pointers to members let one loop put each kind of controller through the same steps. A new
    // kind needs only a row with its create, its destroy and its flag.
    struct Case
    {
        bool (Object::*create)();
        void (Object::*destroy)();
        u32 flag;
    };
    const Case cases[] = {
        {&Object::CreateAIController, &Object::DestroyAIController, Object::kFlagHasAIController},
        {&Object::CreateAnimController, &Object::DestroyAnimController, Object::kFlagHasAnimController},
        {&Object::CreateNAVController, &Object::DestroyNAVController, Object::kFlagHasNAVController},
        {&Object::CreateDYNController, &Object::DestroyDYNController, Object::kFlagHasDYNController},
        {&Object::CreateSoundController, &Object::DestroySoundController, Object::kFlagHasSoundController},
    };
    Object *object = Make(0, 0);
    for (const Case &c : cases)
    {
        EXPECT_TRUE((object->*c.create)());
        // The whole flag word is compared, not one bit. This works because the object starts with
        // no flags and each round ends with the word back at 0.
        EXPECT_EQ(object->flags, c.flag);
        (object->*c.destroy)();
        EXPECT_EQ(object->flags, 0u);

        // Set directly before the create, so that the one failing allocation falls within it. A
        // failed create has to return false and leave the flag clear, or the object would claim a
        // controller it lacks.
        Memory::FailNextAllocations(1);
        EXPECT_FALSE((object->*c.create)()) << "no memory";
        EXPECT_EQ(object->flags, 0u);

        // A flag without its controller is cleared by the destroy.
        object->flags = c.flag;
        (object->*c.destroy)();
        EXPECT_EQ(object->flags, 0u);
    }
    ASSERT_TRUE(object->CreateAnimController());
    // The animation and AI controllers each point back to the object that made them.
    EXPECT_EQ(object->GetAnimController()->owner, object);
    ASSERT_TRUE(object->CreateAIController());
    EXPECT_EQ(AIController::Of(object)->object, object);
    object->Release();
}

TEST_F(ObjectTest, SceneChangesNotifyLeaveThenEnter)
{
    // Kinds 0 and 7 are the camera and the collider, the two attributes the object is made with
    // below.
    Trace({0, 7});
    Scene *first = NewScene("First");
    Scene *second = NewScene("Second");
    Object *object = Make(Object::kAttributeCamera | Object::kAttributeCollider, 5);
    ASSERT_TRUE(object->CreateAIController());
    ASSERT_TRUE(object->CreateDYNController());
    ASSERT_TRUE(object->CreateSoundController());
    AIModel *brain = NewAIModel("Brain");
    AIModelInstance *instance = AIController::Of(object)->AddInstance(brain);
    brain->Release();
    // Marked as initialised by hand, and the dynamics changes set to 0 below, so that the later
    // checks pass only if entering the scene itself resets both.
    instance->flags |= AIModelInstance::kFlagInitialised;
    object->GetDYNController()->changes = 0;
    trace.lines.clear();

    // The id is kept, so the lines still say #5. Although the object was in no scene, it is told
    // to leave "none" first, and both attributes hear the leave before either hears the enter.
    first->AddObjectKeepID(object);
    // Adding ends with the forced transform update, which the attributes hear.
    EXPECT_EQ(trace.lines,
              (std::vector<std::string>{"leave 0 #5 none", "leave 7 #5 none", "enter 0 #5 scene",
                                        "enter 7 #5 scene", "transform 0 #5", "transform 7 #5"}));
    EXPECT_EQ(instance->flags & AIModelInstance::kFlagInitialised, 0u) << "onInit runs again";
    EXPECT_EQ(object->GetDYNController()->changes, (u32)DYNController::kDYNChangeAll) << "dynamics reset";
    // One reference is the test's, the other the scene's.
    EXPECT_EQ(object->GetRefCount(), 2u);

    // A move to another scene goes through none.
    trace.lines.clear();
    // The move makes ten lines: four for going from the first scene to none, four for going from
    // none to the second, and two for the transform update that ends the adding. The removal alone
    // brings no transform line.
    first->RemoveObject(object, true);
    second->AddObjectKeepID(object);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{
                               "leave 0 #5 scene", "leave 7 #5 scene", "enter 0 #5 none", "enter 7 #5 none",
                               "leave 0 #5 none", "leave 7 #5 none", "enter 0 #5 scene", "enter 7 #5 scene",
                               "transform 0 #5", "transform 7 #5"}));
    EXPECT_EQ(object->GetScene(), second);
    // Still 2: the first scene gave its reference back and the second took one.
    EXPECT_EQ(object->GetRefCount(), 2u);
    second->RemoveObject(object, true);
    object->Release();
    first->Release();
    second->Release();
}

TEST_F(ObjectCopyTest, ControllersAttributesAndKeptResourcesFollowTheSource)
{
    TraceAllButGroup();
    Object *source = Make(Object::kAttributeLight | Object::kAttributeShape, 1);
    ASSERT_TRUE(source->CreateAIController());
    AIModel *brain = NewAIModel("Brain");
    AIController::Of(source)->AddInstance(brain);
    ASSERT_TRUE(source->CreateSoundController());
    SoundBank *bank = QEL_NEW(SoundBank, kMemResources);
    SoundController *sound = source->GetSoundController();
    // From here the bank has two references, the test's and this controller's; the copy's
    // controller brings the third that is checked below.
    sound->SetSoundBank(bank);
    sound->EnableSpatialization(true);
    sound->SetSpatializationReferenceDistance(4);
    sound->SetSpatializationRolloffFactor(0.5f);
    TracedResource *a = NewResource(kResourceTexture, "a");
    TracedResource *b = NewResource(kResourceMesh, "b");
    source->KeepResource(a);
    source->KeepResource(b);

    // The copy starts with a camera the source lacks, a light both have, and no shape. Copying
    // must therefore destroy kind 0, attach kind 4 and leave the light in place, which is why the
    // light appears in neither the destroy nor the attach lines.
    Object *copy = Make(Object::kAttributeCamera | Object::kAttributeLight, 2);
    ASSERT_TRUE(copy->CreateDYNController());
    ASSERT_TRUE(copy->CreateNAVController());
    // The copy already keeps b, which the source keeps too. Its list has to go from {b} to {a, b},
    // in the source's order, with b at 3 references; a count of 4 would mean the earlier reference
    // had leaked.
    copy->KeepResource(b);
    trace.lines.clear();
    copy->CopyFrom(*source, false);
    EXPECT_EQ(trace.Starting("destroy"), std::vector<std::string>{"destroy 0 #2"});
    EXPECT_EQ(trace.Starting("attach"), std::vector<std::string>{"attach 4 #2"});
    EXPECT_EQ(copy->attributeMask, source->attributeMask);
    EXPECT_EQ(copy->flags, (u32)(Object::kFlagHasAIController | Object::kFlagHasSoundController));
    // Controllers that the source lacks are removed from the copy, not merged with the copied
    // ones.
    EXPECT_EQ(copy->GetDYNController(), nullptr);
    EXPECT_EQ(copy->GetNAVController(), nullptr);
    ASSERT_EQ(AIController::Of(copy)->GetInstanceCount(), 1u);
    EXPECT_EQ(AIController::Of(copy)->GetInstance(0)->model, brain);
    // The model is shared but the instance is not, so each object has an AI state of its own.
    EXPECT_NE(AIController::Of(copy)->GetInstance(0), AIController::Of(source)->GetInstance(0));
    const SoundController *copied = copy->GetSoundController();
    EXPECT_EQ(copied->GetSoundBank(), bank);
    EXPECT_TRUE(copied->IsSpatialized());
    EXPECT_EQ(copied->GetSpatializationReferenceDistance(), 4.0f);
    EXPECT_EQ(copied->GetSpatializationRolloffFactor(), 0.5f);
    EXPECT_EQ(bank->GetRefCount(), 3u);
    ASSERT_EQ(copy->GetKeptResourceCount(), 2u);
    EXPECT_EQ(copy->GetKeptResource(0), a);
    EXPECT_EQ(copy->GetKeptResource(1), b);
    EXPECT_EQ(a->GetRefCount(), 3u) << "creator, source, copy";
    EXPECT_EQ(b->GetRefCount(), 3u) << "once each";

    copy->Release();
    // Releasing the copy gives back its references to the kept resource and, through its sound
    // controller, to the bank: each falls from 3 to 2.
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(bank->GetRefCount(), 2u);
    source->Release();
    a->Release();
    b->Release();
    bank->Release();
    brain->Release();
}

TEST_F(ObjectCopyTest, ResourcesAreListedFromModelControllersAttributesAndKeptOnes)
{
    ObjectModel *model = WorldContext::Get().objectModelFactory->NewModel(0);
    TracedResource *modelTexture = NewResource(kResourceTexture, "modelTexture");
    // Kept by the model's default object, not by the object under test, so the listing finds it
    // only by going through the model.
    model->GetDefaultObject()->KeepResource(modelTexture);
    modelTexture->Release();

    Object *object = Make(Object::kAttributeGroup, 1);
    object->SetModel(model);
    model->Release();
    ASSERT_TRUE(object->CreateAIController());
    AIModel *brain = NewAIModel("Brain");
    AIController::Of(object)->AddInstance(brain);
    brain->Release();
    ASSERT_TRUE(object->CreateSoundController());
    SoundBank *bank = QEL_NEW(SoundBank, kMemResources);
    bank->SetName(String("Bank"));
    object->GetSoundController()->SetSoundBank(bank);
    bank->Release();
    Object *child = Child(object, 0, 2);
    TracedResource *childMesh = NewResource(kResourceMesh, "childMesh");
    // Kept by the child alone, so it is reached through the parent's group attribute.
    child->KeepResource(childMesh);
    childMesh->Release();
    TracedResource *texture = NewResource(kResourceTexture, "texture");
    // The only resource marked as modified, which lets the modified-only listing below be told
    // from the full one.
    texture->SetModified(true);
    object->KeepResource(texture);
    texture->Release();

    ResourceReferenceList all;
    EXPECT_TRUE(object->ListReferencedResources(Resource::kAllTypes, all, false, false));
    // The order is part of the check: the model's resources, the AI model, the sound bank, those
    // of the child, and last the object's own kept ones.
    EXPECT_EQ(Names(all),
              (std::vector<std::string>{"1:modelTexture", "8:Brain", "18:Bank", "2:childMesh", "1:texture"}));
    ResourceReferenceList again;
    // The second list already holds the first entry. Listing adds the other four, so the count is
    // 5 and not 6.
    again.AddUnique(all.items[0]);
    EXPECT_TRUE(object->ListReferencedResources(Resource::kAllTypes, again, false, false));
    EXPECT_EQ(again.count, all.count) << "each once";

    ResourceReferenceList textures;
    // The last argument leaves out the model, so modelTexture is missing although its type
    // matches; the mesh and the controllers' resources fail the type filter.
    EXPECT_TRUE(object->ListReferencedResources(kResourceTexture, textures, false, true));
    EXPECT_EQ(Names(textures), std::vector<std::string>{"1:texture"}) << "the model skipped";
    ResourceReferenceList modified;
    // The third argument keeps only modified resources, whatever their type.
    object->ListReferencedResources(Resource::kAllTypes, modified, true, true);
    EXPECT_EQ(Names(modified), std::vector<std::string>{"1:texture"});
    ResourceReferenceList none;
    // False tells the caller that nothing of the type was found.
    EXPECT_FALSE(object->ListReferencedResources(kResourceMusic, none, false, false));
    object->Release();
}

TEST_F(ObjectFrameTest, ResetReachesControllersThenAttributes)
{
    Trace({2, 5});
    Object *reset = Make(Object::kAttributeLight | Object::kAttributeSensor, 2);
    ASSERT_TRUE(reset->CreateAIController());
    ASSERT_TRUE(reset->CreateDYNController());
    AIModel *brain = static_cast<AIModel *>(
        kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String("Brain")));
    AIModelInstance *instance = AIController::Of(reset)->AddInstance(brain);
    brain->Release();
    ASSERT_NE(instance, nullptr);
    // Both values are preset to what a reset must change, since the trace below shows only the
    // attributes being reset.
    instance->flags |= AIModelInstance::kFlagInitialised;
    reset->GetDYNController()->changes = 0;
    trace.lines.clear();
    reset->Reset();
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"reset 2 #2", "reset 5 #2"}));
    EXPECT_EQ(instance->flags & AIModelInstance::kFlagInitialised, 0u);
    EXPECT_EQ(reset->GetDYNController()->changes, (u32)DYNController::kDYNChangeAll);
    reset->Release();
}

TEST_F(ObjectRecordTest, ControllerBlocksAreReadOrSteppedOver)
{
    // An AI block of no model: the object ends without AI controller.
    {
        File file;
        Open(file);
        OldRecord r{50};
        // The flag announces an AI block, so the loader has to read one even though it holds no
        // instances.
        r.flags = Object::kFlagHasAIController | Object::kFlagVisible;
        WriteOld(file, r,
                 [](File &f)
                 {
                     AIController empty;
                     empty.Save(f);
                 });
        Object *object = Load(file);
        EXPECT_EQ(object->GetAIController(), nullptr);
        EXPECT_EQ(object->flags, (u32)Object::kFlagVisible);
        // The cursor at the end shows that the block was consumed even though no controller
        // remained.
        EXPECT_EQ(file.GetCursor(), file.GetSize());
        object->Release();
    }
    // A navigation controller that cannot be made: warned, its (non-empty) block stepped
    // over, and the dynamics block and light block after it read in place.
    {
        File file;
        Open(file);
        OldRecord r{50};
        r.mask = Object::kAttributeLight;
        r.flags = Object::kFlagHasNAVController | Object::kFlagHasDYNController;
        WriteOld(file, r,
                 [](File &f)
                 {
                     // The blocks stand in the order they are read: navigation, dynamics, light.
                     // The two words give this chunk a length, so a loader that did not step over
                     // it would take them for the dynamics block.
                     f.BeginWriteChunk();
                     f.WriteUInt32(0x12345678);
                     f.WriteUInt32(0x9ABCDEF0);
                     f.EndWriteChunk();
                     f.WriteEmptyChunk();
                     ObjectLightAttributes light;
                     // A colour that is easy to recognise: it comes back intact only if the light
                     // block is read from its true start.
                     light.color = 0xA0B0C0D0u;
                     light.Save(f);
                 });
        // The load is done here in separate steps, so that the allocation failure can be armed
        // between the header and the body.
        file.SetCursor(0);
        Object *object = Make(0, 0);
        log.Clear();
        // The light attribute is made from the header; the first allocation of the body is
        // the navigation controller's.
        Object::RecordHeader header;
        Object::ReadRecordHeader(file, header);
        object->CreateAttributes(header.attributeMask, false);
        Memory::FailNextAllocations(1);
        // The header is already read, so the body is told the version the header gave.
        object->Load(file, header.version);
        EXPECT_EQ(object->GetNAVController(), nullptr);
        EXPECT_NE(object->GetDYNController(), nullptr);
        // The record had this flag set; it must not outlive the failed creation.
        EXPECT_EQ(object->flags & Object::kFlagHasNAVController, 0u);
        EXPECT_TRUE(log.Logged(kLogLoadSave, "Unable to create NAVController when loading object ''"));
        auto *light = static_cast<ObjectLightAttributes *>(object->GetAttribute(Object::kKindLight));
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->color, 0xA0B0C0D0u);
        EXPECT_EQ(file.GetCursor(), file.GetSize());
        object->Release();
    }
}
