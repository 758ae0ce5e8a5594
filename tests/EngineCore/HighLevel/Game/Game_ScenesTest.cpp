// Game scenes, references and kept resources: the scene table and its flags, resource and
// model references, kept items, the user models and the collectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFileBytes.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"

// Checks what a Game records about the scenes, resources and models it uses, and which of them it
// keeps alive. The effects are read in three places: the game's own lists, the reference counts,
// and the factories, which no longer find an object once its last reference is released. Tests
// call SetModified(false) just before a step whose effect on the modified flag they measure.
// Objects a test creates itself carry a reference of its own, which it must release besides the
// one the game takes.
class GameScenesTest : public GameFileFixture
{
  protected:
    void SetUp() override
    {
        GameFileFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override
    {
        game->Release();
        GameFileFixture::TearDown();
    }
    // The cast relies on kResourceAIModel making the factory build an AIModel. The caller owns one
    // reference and must release it.
    AIModel *NewAIModel(const char *name)
    {
        return static_cast<AIModel *>(
            kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String(name)));
    }

    Game *game = nullptr;
};

TEST_F(GameScenesTest, SceneTableIsKeyedByTheNameHash)
{
    game->AddSceneReference(String("Level1"), 0);
    EXPECT_TRUE(game->IsModified());
    game->SetModified(false);
    game->AddSceneReference(String("Level1"), 1);
    EXPECT_FALSE(game->IsModified()) << "a present key changes nothing";
    ASSERT_EQ(game->GetSceneCount(), 1u);
    // The second add passed flags 1, but the entry keeps the 0 it was created with: adding a name
    // again does not update its flags.
    EXPECT_EQ(game->GetSceneFlagsAt(0), 0u);
    Scene *scene = game->GetSceneAt(0);
    EXPECT_EQ(scene->GetID(), CRC32::ComputeString("Level1"));
    // The lookup takes the hash, not the name, so the scene's ID serves as the key.
    EXPECT_EQ(game->FindScene(scene->GetID()), scene);
    EXPECT_EQ(scene->GetRefCount(), 1u) << "the game's reference; the factory holds none";
    EXPECT_STREQ(game->GetSceneNameAt(0)->GetBuffer(), "Level1");
    EXPECT_EQ(game->GetSceneNameAt(1), nullptr);

    game->SetSceneReferenceFlag(0, true);
    // The entry's flags were 0, so equality shows that the optional bit alone was set.
    EXPECT_EQ(game->GetSceneFlagsAt(0), (u32)Game::kSceneReferenceOptional);

    // A scene the factory cannot give still marks the game modified.
    game->SetModified(false);
    Memory::FailNextAllocations(1);
    game->AddSceneReference(String("Level2"), 0);
    // Turns the forced failure off again, so that it cannot hit a later allocation.
    Memory::FailNextAllocations(0);
    EXPECT_EQ(game->GetSceneCount(), 1u);
    EXPECT_TRUE(game->IsModified());

    // The failed add left no entry behind, so the same name can be added now, and the factory then
    // holds both scenes.
    game->AddSceneReference(String("Level2"), 0);
    EXPECT_EQ(WorldContext::Get().sceneFactory->GetSceneCount(), 2u);
    game->RemoveSceneReference(String("Level1"));
    ASSERT_EQ(game->GetSceneCount(), 1u);
    EXPECT_STREQ(game->GetSceneNameAt(0)->GetBuffer(), "Level2");
    EXPECT_EQ(WorldContext::Get().sceneFactory->GetSceneCount(), 1u) << "its last reference went";
    // Only one entry is left, so index 5 is past the end and must be ignored.
    game->RemoveSceneReferenceAt(5);
    game->ReleaseAllScenes();
    EXPECT_EQ(game->GetSceneCount(), 0u);
    EXPECT_EQ(WorldContext::Get().sceneFactory->GetSceneCount(), 0u);
}

TEST_F(GameScenesTest, LoadAllScenesHonoursTheFlags)
{
    WriteScene("Present");
    // This scene has a file, so when it stays unloaded below the cause is its run-time flag and
    // not a missing file.
    WriteScene("Later");
    struct Case
    {
        const char *missing;
        u32 flags;
        bool result;
    };
    // Neither name has a scene file. The optional one leaves the result true, the one with flags 0
    // turns it false.
    const Case cases[] = {{"Optional", Game::kSceneReferenceOptional, true}, {"Required", 0, false}};
    for (const Case &c : cases)
    {
        Game *g = Game::Create();
        g->AddSceneReference(String("Present"), 0);
        g->AddSceneReference(String(c.missing), c.flags);
        g->AddSceneReference(String("Later"), Game::kSceneReferenceRuntime);
        EXPECT_EQ(g->LoadAllScenes(), c.result) << c.missing;
        EXPECT_TRUE(g->GetSceneAt(0)->IsLoaded()) << "every reference is tried";
        EXPECT_FALSE(g->GetSceneAt(2)->IsLoaded()) << "run-time references are not loaded";
        // Clearing unloads the scenes but keeps the references, which is why index 0 can still be
        // read afterwards.
        g->ClearScenes();
        EXPECT_FALSE(g->GetSceneAt(0)->IsLoaded());
        g->Release();
    }
}

TEST_F(GameScenesTest, ScenesNoUserIsInAreClearedAtTheEndOfTheFrame)
{
    WriteScene("Hall");
    WriteScene("Yard");
    ObjectModel *model = WorldContext::Get().objectModelFactory->NewModel(0);
    ASSERT_TRUE(game->Start());
    game->AddSceneReference(String("Hall"), 3);
    game->AddSceneReference(String("Yard"), 3);
    Scene *hall = game->GetSceneAt(0);
    Scene *yard = game->GetSceneAt(1);
    ASSERT_TRUE(hall->Load());
    ASSERT_TRUE(yard->Load());
    // Being this player's scene is what spares the hall below; both scenes are loaded and
    // scheduled alike.
    game->GetCurrentPlayer()->SetScene(hall);
    Object *left = game->CreateRuntimeObject(model, 0x80000000u);
    ASSERT_TRUE(yard->AddObject(left));
    // The ID is saved now because the object goes away with its scene during Update, after which
    // the pointer must not be used.
    const u32 leftID = left->GetID();

    game->ScheduleSceneRelease(hall->GetID());
    game->ScheduleSceneRelease(yard->GetID());
    // Scheduling the same scene twice must do no harm when the requests are carried out.
    game->ScheduleSceneRelease(yard->GetID());
    game->Update();
    EXPECT_TRUE(hall->IsLoaded()) << "a user is in it";
    EXPECT_FALSE(yard->IsLoaded());
    EXPECT_EQ(game->FindObject(leftID, 0), nullptr) << "its runtime objects went with it";
    EXPECT_EQ(game->GetSceneCount(), 2u) << "the reference stays";
    // The game stops before the test gives up its own reference to the model from which the
    // runtime object was made.
    game->Stop();
    model->Release();
}

TEST_F(GameScenesTest, ResourceAndModelReferences)
{
    game->AddResourceReference(3, String("Stone"));
    game->SetModified(false);
    game->AddResourceReference(3, String("Stone"));
    EXPECT_TRUE(game->IsModified()) << "set even when the entry was there";
    // An entry is the pair of type and name, so "Stone" under types 3 and 1 makes two entries,
    // while the repeated add made none.
    game->AddResourceReference(1, String("Stone"));
    EXPECT_EQ(game->GetReferencedResourceList().count, 2u);
    EXPECT_TRUE(game->IsResourceReferenced(1, String("Stone")));
    EXPECT_FALSE(game->IsResourceReferenced(2, String("Stone")));
    // The whole name has to match; a prefix is not enough.
    EXPECT_FALSE(game->IsResourceReferenced(3, String("Ston")));
    game->RemoveResourceReference(3, String("Stone"));
    EXPECT_FALSE(game->IsResourceReferenced(3, String("Stone")));
    // One entry is left, so index 4 removes nothing; index 0 then empties the list.
    game->RemoveResourceReferenceAt(4);
    game->RemoveResourceReferenceAt(0);
    EXPECT_EQ(game->GetReferencedResourceList().count, 0u);

    game->AddModelReference(String("Tree"));
    game->AddModelReference(String("Tree"));
    game->AddModelReference(String("Trees"));
    EXPECT_EQ(game->GetReferencedModelList().count, 2u);
    // Removing "Tree" must leave "Trees" alone, although one name begins with the other.
    game->RemoveModelReference(String("Tree"));
    EXPECT_FALSE(game->IsModelReferenced(String("Tree")));
    EXPECT_TRUE(game->IsModelReferenced(String("Trees")));
    game->SetModified(false);
    // Only index 0 exists now. The call removes nothing, yet it still marks the game modified.
    game->RemoveModelReferenceAt(1);
    EXPECT_TRUE(game->IsModified());
    EXPECT_EQ(game->GetReferencedModelList().count, 1u);
}

TEST_F(GameScenesTest, KeptModelsAndResourcesAreHeldOnce)
{
    // The mesh file has to exist before the resource is kept, because keeping it loads it by name.
    ASSERT_TRUE(WriteData("Resources/Meshes/Wall.msh", MeshFile()));
    WriteObjectModel("Tree");
    game->ForceResourceToStayLoaded(kResourceMesh, String("Wall"), true);
    game->ForceResourceToStayLoaded(kResourceMesh, String("Wall"), true);
    ASSERT_EQ(game->GetKeptResourceCount(), 1u);
    Resource *wall = kernel->GetResourceFactory()->FindResource(kResourceMesh, String("Wall"));
    ASSERT_NE(wall, nullptr);
    // FindResource adds no reference either, so there is nothing for the test to release. The
    // second keep call did not raise the count.
    EXPECT_EQ(wall->GetRefCount(), 1u) << "held by the kept list alone";
    game->ForceResourceToStayLoaded(kResourceMaterial, String("Wall"), false);
    EXPECT_EQ(game->GetKeptResourceCount(), 1u) << "another type is another item";

    game->ForceModelToStayLoaded(String("Tree"), true);
    game->ForceModelToStayLoaded(String("Tree"), true);
    ASSERT_EQ(game->GetKeptModelCount(), 1u);
    ObjectModel *tree = WorldContext::Get().objectModelFactory->FindModel(String("Tree"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetRefCount(), 1u);
    game->ForceModelToStayLoaded(String("Tree"), false);
    EXPECT_EQ(game->GetKeptModelCount(), 0u);
    EXPECT_EQ(WorldContext::Get().objectModelFactory->FindModel(String("Tree")), nullptr)
        << "its last holder let go";
    // A model that cannot be found is not entered in the kept list.
    game->ForceModelToStayLoaded(String("Missing"), true);
    EXPECT_EQ(game->GetKeptModelCount(), 0u);

    // The kept list was the mesh's only holder, so wall must not be used after this.
    game->ForceResourceToStayLoaded(kResourceMesh, String("Wall"), false);
    EXPECT_EQ(game->GetKeptResourceCount(), 0u);
}

TEST_F(GameScenesTest, UserModels)
{
    AIModel *a = NewAIModel("A");
    AIModel *b = NewAIModel("B");
    EXPECT_TRUE(game->AddUserAIModel(a));
    EXPECT_FALSE(game->AddUserAIModel(a));
    EXPECT_FALSE(game->AddUserAIModel(nullptr));
    EXPECT_TRUE(game->AddUserAIModel(b));
    // One reference is the test's and one the game's; the refused second add took none.
    EXPECT_EQ(a->GetRefCount(), 2u);
    game->SwapUserAIModels(0, 1);
    EXPECT_EQ(game->GetUserAIModelAt(0), b);
    // Index 7 is out of range, so the swap leaves the order as it was.
    game->SwapUserAIModels(0, 7);
    EXPECT_EQ(game->GetUserAIModelAt(0), b);

    // An index past the end releases nothing.
    game->RemoveUserAIModelAt(2);
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(b->GetRefCount(), 2u);
    // The swap left b at 0 and a at 1, so this releases a.
    game->RemoveUserAIModelAt(1);
    EXPECT_EQ(a->GetRefCount(), 1u);
    game->RemoveAllUserAIModels();
    EXPECT_EQ(game->GetUserAIModelCount(), 0u);
    EXPECT_EQ(b->GetRefCount(), 1u);
    a->Release();
    b->Release();

    ObjectModel *model = WorldContext::Get().objectModelFactory->NewModel(0);
    game->SetUserMainObjectModel(model);
    EXPECT_EQ(model->GetRefCount(), 2u);
    game->SetModified(false);
    // Setting the same model again must not take a second reference: the count returns to 1 after
    // the single reset to null below.
    game->SetUserMainObjectModel(model);
    EXPECT_FALSE(game->IsModified()) << "the current model changes nothing";
    game->SetUserMainObjectModel(nullptr);
    EXPECT_TRUE(game->IsModified());
    EXPECT_EQ(model->GetRefCount(), 1u);
    model->Release();
}

TEST_F(GameScenesTest, CollectorsListWhatTheGameUses)
{
    ASSERT_TRUE(WriteData("Resources/Meshes/Wall.msh", MeshFile()));
    AIModel *brain = NewAIModel("Brain");
    game->AddUserAIModel(brain);
    // The game's user model list now holds the only reference, which keeps the model alive for the
    // collector.
    brain->Release();
    game->AddResourceReference(kResourceMesh, String("Wall"));
    game->AddResourceReference(kResourceMesh, String("Missing"));
    ResourceReferenceList all;
    EXPECT_TRUE(game->GetReferencedResources(Resource::kAllTypes, all, false));
    // "Missing" is referenced but has no file, so it is left out: the two items are Brain, from
    // the user models, and Wall.
    ASSERT_EQ(all.count, 2u);
    EXPECT_EQ(all.items[0].type, kResourceAIModel);
    EXPECT_STREQ(all.items[0].name.GetBuffer(), "Brain");
    EXPECT_EQ(all.items[1].type, kResourceMesh);
    EXPECT_FALSE(game->GetReferencedResources(Resource::kAllTypes, all, false)) << "nothing new";
    ResourceReferenceList meshes;
    // The type limits the result: Brain is an AI model, so only Wall is collected.
    EXPECT_TRUE(game->GetReferencedResources(kResourceMesh, meshes, false));
    EXPECT_EQ(meshes.count, 1u);
    ResourceReferenceList modified;
    // With true as the last argument the same references add nothing, even to an empty list.
    EXPECT_FALSE(game->GetReferencedResources(Resource::kAllTypes, modified, true));

    ObjectModel *eye = WorldContext::Get().objectModelFactory->NewModel(Object::kAttributeCamera);
    ObjectModel *rock = WorldContext::Get().objectModelFactory->NewModel(0);
    game->SetUserMainCameraModel(eye);
    game->AddSceneReference(String("Hall"), 0);
    // Nothing sets rock on the game directly; the collector can reach it only through this object
    // in the scene.
    Object *placed = WorldContext::Get().objectFactory->CreateObjectFromModel(rock, 0);
    game->GetSceneAt(0)->AddObject(placed);
    // The scene keeps its own reference to the object, so the test can drop the one it got from
    // the factory.
    placed->Release();
    Array<ObjectModel *> models;
    EXPECT_TRUE(game->GetReferencedModels(0x7FFFFFFFu, models));
    ASSERT_EQ(models.count, 2u);
    // The main camera model comes before the models found through scenes, so the order of the
    // result is fixed here.
    EXPECT_EQ(models.items[0], eye);
    EXPECT_EQ(models.items[1], rock);
    // The array already holds both models, so nothing is added and the call returns false.
    EXPECT_FALSE(game->GetReferencedModels(0x7FFFFFFFu, models));
    eye->Release();
    rock->Release();
}
