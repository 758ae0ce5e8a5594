// Scene factory and scene: scenes by name, their IDs, objects and users, loading and clearing.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/CRC32.h"

// Runs the scene registry and the scenes it gives out on a started kernel, with the log captured
// so that tests can compare messages exactly. SetUp starts the kernel first and only then takes
// the two factories from the world context. GetScene finds or makes a scene by name and adds a
// reference for its caller, so a test must release a scene as often as it asked for it. The last
// release takes the scene off the list, which the tests watch through GetSceneCount.
class SceneFactoryTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        factory = WorldContext::Get().sceneFactory;
        objects = WorldContext::Get().objectFactory;
    }
    SceneFactory *factory = nullptr;
    ObjectFactory *objects = nullptr;
};

TEST_F(SceneFactoryTest, ScenesAreSharedByName)
{
    Scene *level = factory->GetScene(String("Level1"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetRefCount(), 1u);
    // The ID is the CRC32 of the name's characters, passed as length and text: six for "Level1",
    // without the terminating zero.
    EXPECT_EQ(level->GetID(), CRC32::Compute(6, "Level1"));
    EXPECT_EQ(factory->GetScene(String("Level1")), level);
    EXPECT_EQ(level->GetRefCount(), 2u);
    // The refused create leaves the two references as they were, so the two releases below are
    // enough to close the scene.
    EXPECT_EQ(factory->CreateScene(String("Level1")), nullptr) << "a name is taken once";
    EXPECT_EQ(factory->GetSceneCount(), 1u);
    level->Release();
    level->Release();
    EXPECT_EQ(factory->GetSceneCount(), 0u);
    EXPECT_EQ(log.messages.back(), "Closed Scene 'Level1'");

    log.Clear();
    factory->Dump();
    EXPECT_EQ(log.messages, (std::vector<std::string>{
                                "========================", "Dumping Scene Factory :",
                                "========================", "Scenes (0) :", "========================"}));
}

TEST_F(SceneFactoryTest, NamesAreUniqueAndScenesLeaveWhenDestroyed)
{
    Scene *level = factory->GetScene(String("Level1"));
    Scene *hall = factory->GetScene(String("Hall"));
    EXPECT_FALSE(level->SetName(String("Level1"))) << "its own name is taken, by itself";
    EXPECT_FALSE(level->SetName(String("Hall")));
    // A rename that succeeds must bring the ID along, since the ID is derived from the name.
    ASSERT_TRUE(level->SetName(String("Level2")));
    EXPECT_EQ(level->GetID(), CRC32::Compute(6, "Level2"));
    EXPECT_TRUE(level->flags & Scene::kSceneRenamed);

    // Outside the registry: any name, no list entry.
    const String name("Hall");
    // NewScene takes a pointer so that null can mean no name, which gives ID 0 below. As the scene
    // is not registered, it may repeat a listed name and the count stays at two.
    Scene *loose = factory->NewScene(&name);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetID(), CRC32::Compute(4, "Hall"));
    EXPECT_EQ(factory->GetSceneCount(), 2u);
    Scene *unnamed = factory->NewScene(nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->GetID(), 0u);
    log.Clear();
    unnamed->Release();
    EXPECT_TRUE(log.messages.empty()) << "an unnamed scene closes silently";
    loose->Release();
    EXPECT_TRUE(log.Logged(kLogNone, "Closed Scene 'Hall'"));
    // This lookup takes a second reference, hence the (2) beside 'Hall' in the dump and the two
    // releases further down.
    EXPECT_EQ(factory->GetScene(String("Hall")), hall) << "the registered one is untouched";

    Scene *empty = factory->GetScene(String());
    ASSERT_NE(empty, nullptr);
    log.Clear();
    factory->Dump();
    EXPECT_EQ(log.messages, (std::vector<std::string>{
                                "========================", "Dumping Scene Factory :",
                                "========================", "Scenes (3) :", "    -> 'Level2' (1)",
                                "    -> 'Hall' (2)", "    -> 'Unknown' (1)", "========================"}));
    for (const auto &line : log.channels)
        EXPECT_EQ(line.first, (u32)kLogNone) << line.second;

    // Released to nothing, a scene leaves the list and its name makes a fresh one.
    hall->Release();
    hall->Release();
    EXPECT_EQ(factory->GetSceneCount(), 2u);
    Scene *again = factory->GetScene(String("Hall"));
    EXPECT_EQ(again->GetRefCount(), 1u);
    EXPECT_EQ(factory->GetSceneCount(), 3u);
    again->Release();
    empty->Release();
    level->Release();
    EXPECT_EQ(factory->GetSceneCount(), 0u);
}

TEST_F(SceneFactoryTest, ObjectsAndUsers)
{
    Scene *scene = factory->GetScene(String("Hall"));
    Object *group = objects->CreateObject(Object::kAttributeGroup, 0);
    Object *child = objects->CreateObject(0, 0);
    group->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend);
    // The group holds the child from here on, so the test can give up its own reference and still
    // use the pointer.
    child->Release();
    Object *runtime = objects->CreateObject(0, 0x80000020u);
    ASSERT_TRUE(scene->AddObject(group));
    ASSERT_TRUE(scene->AddObject(runtime));
    // Group and child were created with ID 0, which AddObject replaces with the next free numbers.
    EXPECT_EQ(group->GetID(), 1u);
    EXPECT_EQ(child->GetID(), 2u) << "children follow their group";
    EXPECT_EQ(runtime->GetID(), 0x80000020u) << "a runtime ID stays";
    EXPECT_EQ(scene->GetObjectByID(2), child);
    EXPECT_FALSE(scene->AddObjectKeepID(runtime)) << "an ID already there";

    // The false limits the removal to the group itself: the child loses its parent but is still
    // found under ID 2.
    EXPECT_TRUE(scene->RemoveObject(group, false));
    EXPECT_EQ(scene->GetObjectByID(2), child) << "the children stay without their group";
    EXPECT_EQ(child->GetParent(), nullptr);
    log.Clear();
    EXPECT_FALSE(scene->RemoveObject(group, false));
    EXPECT_EQ(log.warnings,
              std::vector<std::string>{"Trying to remove an object which is not in the scene (ID:1)"});

    scene->AddUser(5);
    scene->AddUser(2);
    // A repeated user is ignored: adding 5, 2, 5 leaves 2 and 5.
    scene->AddUser(5);
    ASSERT_EQ(scene->GetUserCount(), 2u);
    EXPECT_EQ(scene->GetUserAt(0), 2u) << "ascending IDs";
    scene->RemoveUser(2);
    EXPECT_FALSE(scene->HasUser(2));

    scene->DeactivateAllObjects();
    EXPECT_FALSE(runtime->state & Object::kStateActive);
    // Clear gives up what the scene holds, while group and runtime live on through the test's own
    // references until released below.
    scene->Clear();
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(scene->GetUserCount(), 0u);
    group->Release();
    runtime->Release();
    scene->Release();
}

TEST_F(SceneFactoryTest, LoadingReadsTheSceneFile)
{
    Scene *scene = factory->GetScene(String("Sub/Level"));
    EXPECT_FALSE(scene->Load()) << "no file";
    // The folder Scenes goes in before the last part of the name, so "Sub/Level" is read from
    // "Sub/Scenes/Level.scn".
    ASSERT_TRUE(WriteData("Sub/Scenes/Level.scn", Header("NcI", 40)));
    ASSERT_TRUE(scene->Load());
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_EQ(scene->signatureKind, 2);
    EXPECT_EQ(log.messages.back(), "Scene 'Sub/Level' reinitialized");
    log.Clear();
    // Loading a loaded scene still returns true, with just a warning. Clear has to reset the
    // loaded state before the file is read anew.
    EXPECT_TRUE(scene->Load());
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Scene already loaded..."});
    scene->Clear();
    EXPECT_FALSE(scene->IsLoaded());

    // The signature letters are case-sensitive, so this header is refused and the warning gives
    // the full path.
    ASSERT_TRUE(WriteData("Sub/Scenes/Level.scn", Header("ncx", 40)));
    log.Clear();
    EXPECT_FALSE(scene->Load());
    EXPECT_EQ(log.warnings,
              std::vector<std::string>{"Trying to load scene file '" + Data("Sub/Scenes/Level.scn") +
                                       "' with a bad magic number"});
    scene->Release();
}
