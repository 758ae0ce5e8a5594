// The script package "scene": its record and constant tables, the scene's objects and tags
// listed and set, runtime objects created, destroyed and combined, events sent to every
// AI-driven object and every user, and the neutral results of handles of other kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/SceneScriptFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/LowLevel/Core/ByteOrder.h"

namespace
{
// staleHandle ( ): a handle past every entry of the table.
int PushSceneStaleHandle(lua_State *L)
{
    // The number is stored as a pointer value only to pass as a handle; nothing lies at that
    // address.
    lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(100000)));
    return 1;
}

// Adds objects that run AI models and a reader for the raw message queue, so events can be checked
// both as queued records and as traces from the handlers.
class AIScriptAPI_SceneTest : public SceneScriptFixture
{
  protected:
    // A new object in the scene running an instance of each model.
    Object *AddReceiver(std::initializer_list<AIModel *> models)
    {
        Object *receiver = AddObject();
        EXPECT_TRUE(receiver->CreateAIController());
        // Instances are added in the order given, and the expected deliveries to one object follow
        // that same order.
        for (AIModel *model : models)
            EXPECT_NE(AIController::Of(receiver)->AddInstance(model), nullptr);
        return receiver;
    }
    // A model whose handler onTick traces the model, the receiver's tag and its three
    // arguments.
    AIModel *NewReceiverModel(const char *name)
    {
        // The caller gets a reference and releases it once the instances have been made.
        AIModel *model = NewModel(name);
        // Leaving a, b and c to tostring makes an argument that was not sent show as "nil", so a
        // trace has the same five parts however many arguments arrived.
        AddHandler(model, "onTick",
                   std::string("trace ( '") + name +
                       "', scene.getObjectTag ( sceneHandle ( ), this.getObject ( ) ), "
                       "tostring ( a ), tostring ( b ), tostring ( c ) )",
                   0, "a, b, c");
        return model;
    }
    // The kind and target ID of each record in the immediate queue.
    std::vector<std::pair<u32, u32>> QueuedRecords() const
    {
        // A record starts with a two-byte little-endian length that does not count itself, then
        // the kind in byte 2. A length of 20 therefore moves on 22 bytes. Kinds below 16 hold the
        // target ID at byte 7, the others at byte 3.
        std::vector<std::pair<u32, u32>> records;
        Buffer &bytes = game->GetMessageQueue()->GetRecords();
        for (u32 at = 0; at + 7 <= bytes.GetSize();)
        {
            const u8 *record = bytes.GetData() + at;
            const u8 kind = record[2];
            records.emplace_back(kind, ByteOrder::LoadU32LE(record + (kind < 16 ? 7 : 3)));
            at += 2 + (record[0] | (record[1] << 8));
        }
        return records;
    }
};
} // namespace

// The order of the records is part of what is checked, so a function added in the middle would
// shift the later landmarks and fail here even if it worked.
TEST_F(AIScriptAPI_SceneTest, RecordsAndConstantsInTheirFixedOrder)
{
    const AIScriptPackage *package = AIScriptAPI::GetScenePackage();
    ASSERT_EQ(package->GetFunctionCount(), 145u);
    ASSERT_EQ(package->GetConstantCount(), 11u);
    // Mostly the first and last records of runs of related functions, such as 41 and 85 for the
    // ocean. With the total of 145 they pin the runs without listing the whole table.
    const struct
    {
        u32 index;
        const char *name;
    } landmarks[] = {
        {0, "getName"},
        {10, "setObjectTag"},
        {11, "setRuntimeObjectTag"},
        {14, "combineRuntimeObjectsGroup"},
        {15, "setBackgroundColor"},
        {40, "getHeightFogDensityFactor"},
        {41, "createOcean"},
        {85, "getOceanUseFramebufferAsRefractionMap"},
        {86, "setColorLevels"},
        {101, "getBloomMotionBlurFactor"},
        {102, "getObjectCount"},
        {103, "getObjectAt"},
        {104, "getFirstHitCollider"},
        {111, "getFirstHitTerrainChunk"},
        {112, "getTerrainHeight"},
        {127, "setPaused"},
        {128, "setPerPixelLightingMinScreenSize"},
        {143, "getPotentiallyOccludedObjectMaxSize"},
        {144, "launchRay"},
    };
    for (const auto &landmark : landmarks)
        EXPECT_STREQ(package->GetFunction(landmark.index)->name, landmark.name) << landmark.index;
    // Only the two hidden records are hidden, and the runtime tag setter is the tag setter.
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
        EXPECT_EQ(package->GetFunction(i)->hidden, u32(i == 11 || i == 144)) << package->GetFunction(i)->name;
    // Both names lead to the same C function, so a change to one of them also changes the other.
    EXPECT_EQ(package->GetFunction(11)->function, package->GetFunction(10)->function);

    // Some names share a value, such as kAddressingModeRepeat and kFilteringModeNearest, both 0,
    // so the constants are told apart by name and not by number.
    EXPECT_EQ(
        RunOne("trace ( scene.kAddressingModeClamp, scene.kAddressingModeRepeat, "
               "scene.kFilteringModeNearest, scene.kFilteringModeBilinear, scene.kFilteringModeTrilinear, "
               "scene.kSkyBoxFaceFront, scene.kSkyBoxFaceRight, scene.kSkyBoxFaceBack, "
               "scene.kSkyBoxFaceLeft, scene.kSkyBoxFaceTop, scene.kSkyBoxFaceBottom )"),
        "1 0 0 1 2 0 1 2 3 4 5");
    // The values above say nothing about positions in the table, so its two ends are checked by
    // index.
    EXPECT_STREQ(package->GetConstant(0)->name, "kAddressingModeClamp");
    EXPECT_STREQ(package->GetConstant(10)->name, "kSkyBoxFaceBottom");
}

// The tags are given so that the two orders differ: by object ID they read beta, Zed, alphabet, by
// tag Zed, beta, alphabet. Mixing up the two lists would show.
TEST_F(AIScriptAPI_SceneTest, ObjectsAndTagsAreListedInTheirOrder)
{
    Object *second = AddObject();
    Object *third = AddObject();
    ASSERT_TRUE(scene->SetObjectTag(String("beta"), object->GetID()));
    ASSERT_TRUE(scene->SetObjectTag(String("Zed"), second->GetID()));
    ASSERT_TRUE(scene->SetObjectTag(String("alphabet"), third->GetID()));
    ASSERT_EQ(scene->GetObjectCount(), 3u);

    // The index truncates toward zero (-1 is the first object); the count itself is past the
    // end. Objects come in ascending ID order.
    EXPECT_EQ(
        RunScene("local n = scene.getObjectCount ( s ) "
                 "trace ( n, scene.getObjectAt ( s, -1 ) == nil, scene.getObjectAt ( s, n ) ) "
                 "for i = 0, n - 1 do trace ( scene.getObjectTag ( s, scene.getObjectAt ( s, i ) ) ) end"),
        "3 false nil | beta | Zed | alphabet");
    // Tags: shorter first, then by bytes; an exact match, case included.
    EXPECT_EQ(RunScene("local n = scene.getTaggedObjectCount ( s ) trace ( n ) "
                       "for i = 0, n do trace ( scene.getTaggedObjectTagAt ( s, i ), "
                       "scene.getTaggedObjectAt ( s, i ) ~= nil ) end"),
              "3 | Zed true | beta true | alphabet true |  false");
    // 'zed' differs in case and 'ze' is only a prefix, so both find nothing, and nil as a tag
    // gives nil without stopping the script.
    EXPECT_EQ(RunScene("trace ( scene.getObjectTag ( s, scene.getTaggedObject ( s, 'Zed' ) ), "
                       "scene.getTaggedObject ( s, 'zed' ), scene.getTaggedObject ( s, nil ), "
                       "scene.getTaggedObject ( s, 'ze' ) )"),
              "Zed nil nil nil");
}

// Tags written by Scene::Save come back in their order when the scene is loaded again, and
// scripts find each of them, also after tagging and untagging on the loaded scene.
TEST_F(AIScriptAPI_SceneTest, TagsOfASavedSceneAreFoundFromLuaAfterLoading)
{
    // Deliberately unsorted. In tag order they become b, a2, Zed, Hero, Tree: by length first, and
    // Hero before Tree because H comes before T.
    const char *const tags[] = {"Hero", "b", "Tree", "a2", "Zed"};
    for (const char *tag : tags)
    {
        Object *saved = WorldContext::Get().objectFactory->CreateObject(0, 0);
        ASSERT_NE(saved, nullptr);
        ASSERT_TRUE(scene->AddObject(saved));
        // The scene goes on using the object, so the reference from the factory can be dropped.
        saved->Release();
        ASSERT_TRUE(scene->SetObjectTag(String(tag), saved->GetID())) << tag;
    }
    ASSERT_TRUE(WriteData("Scenes/keep", ""));
    ASSERT_TRUE(scene->Save());
    // Emptied before loading, and checked to have no tags, so what is found afterwards can only
    // come from the saved data.
    scene->Clear();
    ASSERT_EQ(scene->GetTagCount(), 0u);
    ASSERT_TRUE(scene->Load());
    // Used twice, before and after the changes. It looks each listed tag up again and compares, so
    // the listing and the search have to agree with each other.
    const std::string listed =
        "local n = scene.getTaggedObjectCount ( s ) trace ( n ) "
        "for i = 0, n - 1 do local t = scene.getTaggedObjectTagAt ( s, i ) "
        "trace ( t, scene.getObjectTag ( s, scene.getTaggedObject ( s, t ) ) == t ) end";
    EXPECT_EQ(RunScene(listed), "5 | b true | a2 true | Zed true | Hero true | Tree true");
    EXPECT_EQ(RunScene("trace ( scene.getTaggedObject ( s, 'hero' ), scene.getTaggedObject ( s, 'Her' ) )"),
              "nil nil");
    // 'Tree' is replaced by 'Oak' and the empty string removes 'b', which leaves four tags. Oak
    // has three letters, so it moves ahead of Hero and sorts before Zed.
    EXPECT_EQ(RunScene("local o = scene.getTaggedObject ( s, 'Tree' ) "
                       "trace ( scene.setObjectTag ( s, o, 'Oak' ), scene.setObjectTag ( s, "
                       "scene.getTaggedObject ( s, 'b' ), '' ) ) " +
                       listed),
              "true true | 4 | a2 true | Oak true | Zed true | Hero true");
    // The old names must be gone from the search as well as from the list.
    EXPECT_EQ(RunScene("trace ( scene.getTaggedObject ( s, 'Tree' ), scene.getTaggedObject ( s, 'b' ) )"),
              "nil nil");
}

TEST_F(AIScriptAPI_SceneTest, TaggingKeepsOneObjectPerTagWithinTheScene)
{
    Object *second = AddObject();
    Object *stranger = NewObject();
    ASSERT_TRUE(other->AddObject(stranger));
    // Gives scripts a function tagged ( name ) that returns the handle of a C++ object. These
    // names are separate from the scene's tags, so even an object of the other scene can be passed
    // in.
    ScriptTaggedObjects tagged(L);
    tagged.Tag("second", second);
    tagged.Tag("stranger", stranger);

    // The cases build on each other and must stay in this order. The fixture's object takes
    // 'hero', the second object is refused it, the first moves on to 'leader', and only then can
    // the second have 'hero'. Passing nil untags just as '' does.
    const struct
    {
        const char *code;
        const char *traced;
        const char *warning;
    } cases[] = {
        // Untagging an untagged object of the scene is true; one of another scene is false.
        {"scene.setObjectTag ( s, h, '' )", "true", nullptr},
        {"scene.setObjectTag ( s, tagged ( 'stranger' ), '' )", "false", nullptr},
        {"scene.setObjectTag ( s, tagged ( 'stranger' ), 'x' )", "false", nullptr},
        {"scene.setObjectTag ( s, h, 'hero' )", "true", nullptr},
        {"scene.setObjectTag ( s, h, 'hero' )", "true", nullptr},
        {"scene.setRuntimeObjectTag ( s, tagged ( 'second' ), 'hero' )", "false",
         "Tag 'hero' already in use"},
        // Retagging moves the tag.
        {"scene.setObjectTag ( s, h, 'leader' )", "true", nullptr},
        {"scene.setObjectTag ( s, tagged ( 'second' ), 'hero' )", "true", nullptr},
        {"scene.setObjectTag ( s, h, nil )", "true", nullptr},
        {"scene.setObjectTag ( otherSceneHandle ( ), h, 'x' )", "false", nullptr},
        {"scene.setObjectTag ( h, h, 'x' )", "false", nullptr},
    };
    for (const auto &c : cases)
    {
        // Cleared for each case, so the warnings are those of one call. Only a tag already in use
        // is reported; the other refusals return false without a warning.
        log.Clear();
        EXPECT_EQ(RunScene(std::string("trace ( ") + c.code + " )"), c.traced) << c.code;
        EXPECT_EQ(log.warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
            << c.code;
    }
    // One tag is left after the sequence: 'leader' was removed by the nil and the refused calls
    // added none.
    EXPECT_EQ(scene->GetTagCount(), 1u);
    EXPECT_EQ(scene->GetTaggedObject(String("hero")), second);
    EXPECT_EQ(scene->GetObjectTag(object), nullptr);
    // An object without a tag and an object of another scene both read as the empty string, so the
    // text is two empty parts, their separating spaces and then hero.
    EXPECT_EQ(RunScene("trace ( scene.getObjectTag ( s, h ), scene.getObjectTag ( otherSceneHandle ( ), "
                       "tagged ( 'second' ) ), scene.getObjectTag ( s, tagged ( 'second' ) ) )"),
              "  hero");
}

TEST_F(AIScriptAPI_SceneTest, RuntimeObjectsAreCreatedVisibleWithConsecutiveIDs)
{
    // Read before the script runs, since the two new objects are expected to take this ID and the
    // one after it.
    const u32 next = game->GetNextRuntimeObjectID();
    // The count of 3 is the fixture's own object and the two new ones.
    EXPECT_EQ(
        RunScene("local a, b = scene.createRuntimeObject ( s, '' ), scene.createRuntimeObject ( s, nil ) "
                 "trace ( scene.getObjectCount ( s ), a ~= nil, b ~= nil )"),
        "3 true true");
    Object *a = scene->GetObjectByID(next);
    Object *b = scene->GetObjectByID(next + 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The top bit of the ID marks a runtime object.
    EXPECT_NE(a->GetID() & 0x80000000u, 0u);
    EXPECT_NE(a->flags & Object::kFlagVisible, 0u);
    // An empty or nil model name is no error: it gives an object without a model.
    EXPECT_EQ(a->GetModel(), nullptr);
    EXPECT_EQ(b->GetScene(), scene);
}

TEST_F(AIScriptAPI_SceneTest, RuntimeObjectModelsAreNamedRelativeToTheRunningModel)
{
    // The model that runs the code decides the folder the factory is asked in.
    const struct
    {
        // The runner's folder is put before the requested name: 'Tree' asked for by Forest/Spawner
        // becomes Forest/Tree, while a runner without a folder leaves it as it is.
        const char *runner;
        const char *asked;
    } cases[] = {{"Forest/Spawner", "Cannot load object model 'Forest/Tree'"},
                 {"Spawner", "Cannot load object model 'Tree'"}};
    for (const auto &c : cases)
    {
        AIModel *model = NewModel(c.runner);
        AddHandler(model, "onRun", "trace ( scene.createRuntimeObject ( sceneHandle ( ), 'Tree' ) )");
        AIModelInstance *instance = AIController::Of(object)->AddInstance(model);
        model->Release();
        ASSERT_NE(instance, nullptr);
        log.Clear();
        Traced().clear();
        // Called on the instance itself, so that the model under test is the one running; its
        // folder is what decides the name.
        EXPECT_TRUE(instance->CallHandler("onRun", 0, nullptr));
        EXPECT_EQ(Traced(), std::vector<std::string>{"nil"}) << c.runner;
        // The message names the path that was tried, which is how the test sees it. It may be
        // logged as a warning or an error, but exactly once in all.
        EXPECT_EQ(LogCapture::Count(log.warnings, c.asked) + LogCapture::Count(log.errors, c.asked), 1u)
            << c.runner;
        // The next runner then starts with the object as it was before.
        AIController::Of(object)->RemoveInstance(model);
    }
    // The failed creations must not leave an empty object in the scene.
    EXPECT_EQ(scene->GetObjectCount(), 1u);
}

TEST_F(AIScriptAPI_SceneTest, DestroyedRuntimeObjectsLeaveTheirTagAndGroupAtOnce)
{
    Object *parent = AddObject();
    ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, true));
    Object *child = NewObject();
    auto *group = static_cast<ObjectGroupAttributes *>(parent->GetAttribute(Object::kKindGroup));
    ASSERT_TRUE(scene->AddObject(child));
    ASSERT_TRUE(group->AddChild(child, false, 0));
    ASSERT_TRUE(scene->SetObjectTag(String("leaf"), child->GetID()));
    // Kept aside so the object can be looked up by ID after the script has destroyed it.
    const u32 childID = child->GetID();
    ScriptTaggedObjects tagged(L);
    tagged.Tag("child", child);

    log.Clear();
    // The tag is gone at once, but the count is still 3: the child stays in the scene until its
    // pending deletion is carried out.
    EXPECT_EQ(RunScene("scene.destroyRuntimeObject ( s, tagged ( 'child' ) ) "
                       "trace ( scene.getTaggedObjectCount ( s ), scene.getObjectCount ( s ) )"),
              "0 3");
    EXPECT_EQ(scene->GetObjectByID(childID), child);
    EXPECT_EQ(child->GetParent(), nullptr);
    // The child was the only one in the group, and the parent loses its group attribute along with
    // it.
    EXPECT_FALSE(parent->HasAttributes(Object::kAttributeGroup));
    EXPECT_EQ(game->GetPendingObjectDeletionCount(), 1u);
    EXPECT_TRUE(log.warnings.empty());

    // An object without the runtime bit is left alone, silently.
    Object *persistent = scene->CreateObject(0);
    ASSERT_NE(persistent, nullptr);
    ASSERT_FALSE(persistent->IsRuntimeObject());
    tagged.Tag("persistent", persistent);
    ASSERT_TRUE(scene->SetObjectTag(String("kept"), persistent->GetID()));
    log.Clear();
    // The second call passes an object handle as the scene, which must do nothing either.
    RunScene("scene.destroyRuntimeObject ( s, tagged ( 'persistent' ) ) scene.destroyRuntimeObject ( h, h )");
    EXPECT_EQ(scene->GetTaggedObject(String("kept")), persistent);
    // Still the one deletion from the child, so neither call queued another.
    EXPECT_EQ(game->GetPendingObjectDeletionCount(), 1u);
    EXPECT_TRUE(log.channels.empty());
}

TEST_F(AIScriptAPI_SceneTest, CombiningAGroupThatDoesNotQualifyLeavesNothingBehind)
{
    // Both numbers are taken before the calls, to show that a refused combination neither adds a
    // runtime object to the game nor puts one into the scene under the next ID.
    const u32 runtimeObjects = game->GetRuntimeObjectCount();
    const u32 next = game->GetNextRuntimeObjectID();
    EXPECT_EQ(RunScene("trace ( scene.combineRuntimeObjectsGroup ( s, h ), "
                       "scene.combineRuntimeObjectsGroup ( s, nil ), scene.getObjectCount ( s ) )"),
              "nil nil 1");
    EXPECT_EQ(game->GetRuntimeObjectCount(), runtimeObjects);
    EXPECT_EQ(scene->GetObjectByID(next), nullptr);
}

// The receivers cover the different ways to be passed over: Deaf has no onTick handler, and the
// plain object has no AI at all.
TEST_F(AIScriptAPI_SceneTest, ObjectEventsReachEverySelectedInstanceInObjectIDOrder)
{
    AIModel *receiver = NewReceiverModel("Receiver");
    AIModel *listener = NewReceiverModel("Forest/Listener");
    AIModel *deaf = NewModel("Deaf");
    Object *first = AddReceiver({receiver, listener});
    Object *second = AddReceiver({deaf, receiver});
    Object *plain = AddObject();
    receiver->Release();
    listener->Release();
    deaf->Release();
    ASSERT_TRUE(scene->SetObjectTag(String("first"), first->GetID()));
    ASSERT_TRUE(scene->SetObjectTag(String("second"), second->GetID()));
    ASSERT_TRUE(scene->SetObjectTag(String("plain"), plain->GetID()));
    // The expected lists put first before second, which holds only while their IDs ascend.
    ASSERT_LT(first->GetID(), second->GetID());

    // A nil argument keeps its place, so nil, 2 arrives as nil and 2. The model name must match in
    // full: 'Listener' without its folder selects nothing, and neither does nil, which is not
    // taken for '*'.
    const struct
    {
        const char *call;
        std::vector<std::string> delivered;
    } cases[] = {
        {"scene.sendEventToAllObjects ( s, '*', 'onTick', 1 )",
         {"Receiver first 1 nil nil", "Forest/Listener first 1 nil nil", "Receiver second 1 nil nil"}},
        {"scene.sendEventToAllObjects ( s, 'Receiver', 'onTick', 'x', true )",
         {"Receiver first x true nil", "Receiver second x true nil"}},
        // A model in a folder is selected by its resource name and hears the event.
        {"scene.sendEventToAllObjects ( s, 'Forest/Listener', 'onTick', nil, 2 )",
         {"Forest/Listener first nil 2 nil"}},
        {"scene.sendEventToAllObjects ( s, 'Listener', 'onTick' )", {}},
        {"scene.sendEventToAllObjects ( s, nil, 'onTick' )", {}},
        {"scene.sendEventToAllObjects ( s, '*', 'onMissing' )", {}},
        {"scene.sendEventToAllObjects ( h, '*', 'onTick' )", {}},
    };
    for (const auto &c : cases)
    {
        // The call only queues the events; the handlers run in the flush below. Clearing the trace
        // in between leaves just what they wrote.
        RunScene(c.call);
        Traced().clear();
        game->GetMessageQueue()->Flush();
        EXPECT_EQ(Traced(), c.delivered) << c.call;
    }
}

TEST_F(AIScriptAPI_SceneTest, EventArgumentsThatAMessageCannotCarryAreLeftOutWithAWarning)
{
    AIModel *receiver = NewReceiverModel("Receiver");
    Object *target = AddReceiver({receiver});
    receiver->Release();
    ASSERT_TRUE(scene->SetObjectTag(String("target"), target->GetID()));

    // A dropped argument leaves no gap. In { }, 'a', 'b' the table is skipped, so the handler gets
    // a and b as its first two arguments and nil as its third. This differs from a real nil, which
    // is sent.
    const struct
    {
        const char *arguments;
        const char *delivered;
        const char *warning;
    } cases[] = {
        {"{ }, 'a', 'b'", "Receiver target a b nil",
         "Unsupported argument : please contact support (because it should be)"},
        {"print, 1, 2, 3", "Receiver target 1 2 3",
         "Unsupported argument : please contact support (because it should be)"},
        {"s, 'a', 'b'", "Receiver target a b nil",
         "Unsupported handle argument type : only use object handles"},
        {"testPackage.handle ( 3 ), 'a'", "Receiver target a nil nil",
         "Unsupported handle argument type : only use object handles"},
        {"staleHandle ( ), 'a'", "Receiver target a nil nil",
         "Unsupported handle argument type : only use object handles"},
    };
    lua_register(L, "staleHandle", PushSceneStaleHandle);
    for (const auto &c : cases)
    {
        log.Clear();
        RunScene(std::string("scene.sendEventToAllObjects ( s, 'Receiver', 'onTick', ") + c.arguments + " )");
        Traced().clear();
        game->GetMessageQueue()->Flush();
        EXPECT_EQ(Traced(), std::vector<std::string>{c.delivered}) << c.arguments;
        EXPECT_TRUE(log.Logged(kLogScripting, c.warning)) << c.arguments;
        // One unsupported argument gives one warning, and the arguments that follow it add none.
        EXPECT_EQ(log.warnings.size(), 1u) << c.arguments;
    }
    // An object handle travels as the object.
    RunScene(
        "scene.sendEventToAllObjects ( s, 'Receiver', 'onTick', scene.getTaggedObject ( s, 'target' ) )");
    Traced().clear();
    game->GetMessageQueue()->Flush();
    ASSERT_EQ(Traced().size(), 1u);
    // The text of a handle varies, so only the 16 characters before it are compared; the next
    // check then makes sure that what arrived was not nil.
    EXPECT_EQ(Traced()[0].substr(0, 16), "Receiver target ");
    EXPECT_NE(Traced()[0], "Receiver target nil nil nil");
}

TEST_F(AIScriptAPI_SceneTest, UserEventsGoToTheSceneAndThenToEachUserInIt)
{
    MessageQueue *queue = game->GetMessageQueue();
    // Starting from an empty queue, the records read below come from the one call alone.
    queue->Clear();
    // No user has joined the scene yet, so the only record is the one addressed to the scene, kind
    // 34 with the scene's ID.
    RunScene("scene.sendEventToAllUsers ( s, 'Api', 'onHit', 1 )");
    EXPECT_EQ(QueuedRecords(), (std::vector<std::pair<u32, u32>>{{34u, scene->GetID()}}));
    // Delivery skips the scene-addressed record.
    Traced().clear();
    queue->Flush();
    EXPECT_TRUE(Traced().empty());

    // A third user stays out of the scene.
    GamePlayer *second = game->CreatePlayer(3, 0x80000000u, 0x80000000u);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(game->CreatePlayer(5, 0x80000000u, 0x80000000u), nullptr);
    // Being a player of the game is not enough to get the event: users join a scene by their ID,
    // and the third one is left out here.
    scene->AddUser(user->GetUserID());
    scene->AddUser(second->GetUserID());
    // With two users the index 2 is one past the end and gives nil, while -1 still finds a user.
    EXPECT_EQ(RunScene("trace ( scene.getUserCount ( s ), scene.getUserAt ( s, 0 ) ~= nil, "
                       "scene.getUserAt ( s, 2 ), scene.getUserAt ( s, -1 ) ~= nil )"),
              "2 true nil true");
    queue->Clear();
    // A nil model name is sent as "".
    RunScene("scene.sendEventToAllUsers ( s, nil, 'onHit', 1 )");
    // The record for the scene comes first, then one of kind 17 for each user in it, in the order
    // of the game's user list and not in the order they joined.
    std::vector<std::pair<u32, u32>> expected = {{34u, scene->GetID()}};
    for (u32 i = 0; i < game->GetUserCount(); ++i)
    {
        if (scene->HasUser(game->GetUserAt(i)->GetUserID()))
            expected.emplace_back(17u, game->GetUserAt(i)->GetUserID());
    }
    // Guards the list built above: one scene and two users. If a user were missed in the loop, the
    // comparison alone might not explain why.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(QueuedRecords(), expected);
    queue->Clear();
    // An object handle names no scene, so not even the record for the scene is queued. The queue
    // was emptied just before, or the older records would still be there.
    RunScene("scene.sendEventToAllUsers ( h, 'Api', 'onHit' )");
    EXPECT_TRUE(QueuedRecords().empty());
}

TEST_F(AIScriptAPI_SceneTest, HandlesOfOtherKindsGiveTheNeutralResults)
{
    // The real scene is given a group object and the tag 'a', so there is something to find.
    // Neutral results then come from the handle and not from an empty scene.
    object->CreateAttributes(Object::kAttributeGroup, true);
    const std::string reads =
        "trace ( scene.getName ( s ), scene.getUserCount ( s ), scene.getUserAt ( s, 0 ), "
        "scene.getTaggedObjectCount ( s ), scene.getTaggedObjectAt ( s, 0 ), scene.getTaggedObjectTagAt ( s, "
        "0 ), "
        "scene.getTaggedObject ( s, 'a' ), scene.getObjectTag ( s, h ), scene.setObjectTag ( s, h, 'b' ), "
        "scene.createRuntimeObject ( s, '' ), scene.combineRuntimeObjectsGroup ( s, h ), "
        "scene.getObjectCount ( s ), scene.getObjectAt ( s, 0 ) ) "
        "scene.destroyRuntimeObject ( s, h ) scene.sendEventToAllUsers ( s, 'Api', 'onHit' ) "
        "scene.sendEventToAllObjects ( s, '*', 'onRun' )";
    scene->SetObjectTag(String("a"), object->GetID());
    const std::vector<std::string> handles = HandlesOfNoScene();
    // The scene of an object in no scene is a handle all the same.
    EXPECT_EQ(RunOne("trace ( type ( " + handles.back() + " ) )"), "userdata");
    for (const std::string &handle : handles)
    {
        // Thirteen results in one trace. The name, the tag at 0 and the object's tag are empty
        // strings, which is why the text starts with a space and has two double spaces.
        EXPECT_EQ(RunOne("local s = " + handle + " " + reads), " 0 nil 0 nil  nil  false nil nil 0 nil")
            << handle;
    }
    // The script also tried to create, tag, destroy and send for each handle. The real scene must
    // still hold one object and one tag, with no message queued.
    EXPECT_EQ(scene->GetObjectCount(), 1u);
    EXPECT_EQ(scene->GetTagCount(), 1u);
    EXPECT_EQ(game->GetMessageQueue()->GetRecords().GetSize(), 0u);
    // A scene handle where an object is expected is no object.
    EXPECT_EQ(RunScene("trace ( scene.getObjectTag ( s, s ), scene.setObjectTag ( s, s, 'c' ), "
                       "scene.combineRuntimeObjectsGroup ( s, s ) ) scene.destroyRuntimeObject ( s, s )"),
              " false nil");
    // The real handle still works after all this, so the neutral answers were not due to a damaged
    // scene.
    EXPECT_EQ(RunScene("trace ( scene.getName ( s ) )"), "Level");
}
