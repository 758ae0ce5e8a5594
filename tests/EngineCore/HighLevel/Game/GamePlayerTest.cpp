// Game player: a new user, its object slots, scene changes with the presence events,
// preloading, environment variables and their host operations, the diffusion list and the
// microphone data.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFileBytes.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Game/GameUserEvents.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/PlatformStorage.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

// Exercises a game's users: their cameras and objects, their moves between scenes, their
// environment variables and their microphone data. The fixture makes a game, an AI model with the
// two presence handlers and two scenes. Tests move users with SetScene, or with SetSceneID for
// remote ones, then run the game's scene sync and read what was posted to its message queue. The
// current game, the storage busy flag and the sound device are shared beyond one test, so tests
// and TearDown put back what they change there where it would carry over.
class GamePlayerTest : public GameFileFixture
{
  protected:
    void SetUp() override
    {
        GameFileFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        // The last part of this name, "Brain", is what the expected event lines show as the AI
        // model.
        model = static_cast<AIModel *>(
            kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String("Models/Brain")));
        // The handler names are enough for the events to be posted; no script stands behind them.
        model->handlers.AddKey(String("onUserEnterScene"));
        model->handlers.AddKey(String("onUserLeaveScene"));
        hall = WorldContext::Get().sceneFactory->GetScene(String("Hall"));
        yard = WorldContext::Get().sceneFactory->GetScene(String("Yard"));
    }
    void TearDown() override
    {
        // Gives back the reference each object was created with. Objects that a user or a scene
        // still holds live on until those let go.
        for (Object *object : objects)
            object->Release();
        game->Release();
        hall->Release();
        yard->Release();
        model->Release();
        // A test may end with the storage marked busy, as the one on destruction does, and the
        // flag is static, so the next test would find its storage operations refused.
        PlatformStorage::SetEnvironmentStorageBusy(false);
        GameFileFixture::TearDown();
    }
    // A local user whose AI has the presence handlers.
    GamePlayer *AddUser(u32 id)
    {
        GamePlayer *user = game->CreatePlayer(id, 0x80000000u, 0x80000000u);
        // Without this instance the user would have no handler, and scene changes around it would
        // leave the queue empty.
        user->GetAIController()->AddInstance(model);
        return user;
    }
    Object *NewObject(u32 attributeMask)
    {
        Object *object = WorldContext::Get().objectFactory->CreateObject(attributeMask, 0);
        // Recorded so that TearDown releases it. The count of a new object is 1, the base for the
        // reference counts the tests check.
        objects.push_back(object);
        return object;
    }
    // Empties the queue as it reads, so each call returns just what was posted since the one
    // before. A line such as "0 Brain onUserEnterScene 1" names the user told, its model, the
    // handler and the user it is about.
    std::vector<std::string> Events() { return GameUserEvents::Drain(game->GetMessageQueue()); }

    Game *game = nullptr;
    AIModel *model = nullptr;
    Scene *hall = nullptr;
    Scene *yard = nullptr;
    std::vector<Object *> objects;
};

TEST_F(GamePlayerTest, NewUserDefaults)
{
    GamePlayer *user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    EXPECT_STREQ(user->environmentName.GetBuffer(), "Default");
    EXPECT_EQ(user->viewport[0], 0.0f);
    EXPECT_EQ(user->viewport[1], 0.0f);
    EXPECT_EQ(user->viewport[2], 1.0f);
    EXPECT_EQ(user->viewport[3], 1.0f);
    EXPECT_EQ(user->renderPriority, 127);
    EXPECT_EQ(user->flags, (u32)kGamePlayerRenderingEnabled);
    EXPECT_EQ(user->clearMode, 0);
    ASSERT_NE(user->GetHUDTree(), nullptr);
    EXPECT_EQ(user->GetHUDTree()->ownerUser, user);
    EXPECT_EQ(user->GetAIController()->user, user);
    EXPECT_EQ(user->GetGame(), game);
    // A status of -1 means that no preloading is under way, as opposed to 0 for one that has not
    // advanced.
    EXPECT_EQ(user->GetScenePreloadingStatus(), -1.0f);
    // Negative sound distances and factors are raised to zero, not refused.
    user->SetLocalSoundSourceRolloffFactor(-2.0f);
    user->SetLocalSoundSourceReferenceDistance(-0.5f);
    EXPECT_EQ(user->localSoundSourceRolloffFactor, 0.0f);
    EXPECT_EQ(user->localSoundSourceReferenceDistance, 0.0f);
    const f32 rect[4] = {0.5f, 0.25f, 0.5f, 0.75f};
    user->SetViewport(rect);
    EXPECT_EQ(user->viewport[3], 0.75f);
    // A null rectangle restores the full viewport of 0, 0, 1, 1.
    user->SetViewport(nullptr);
    EXPECT_EQ(user->viewport[0], 0.0f);
    user->EnableRendering(false);
    EXPECT_EQ(user->flags, 0u);
}

TEST_F(GamePlayerTest, CameraSlotsTakeOnlyCameras)
{
    GamePlayer *user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    Object *camera = NewObject(Object::kAttributeCamera);
    Object *plain = NewObject(0);
    // Clears the state first, so that the active bit checked below can come only from
    // SetActiveCamera.
    camera->state = 0;
    user->SetMainCamera(camera);
    EXPECT_EQ(user->GetMainCamera(), camera);
    EXPECT_EQ(camera->GetRefCount(), 2u);
    EXPECT_TRUE(camera->flags & Object::kFlagUserObject);
    user->SetActiveCamera(camera);
    EXPECT_TRUE(camera->state & Object::kStateActive);
    // One reference from creation, one from the main camera slot and one from the active camera
    // slot.
    EXPECT_EQ(camera->GetRefCount(), 3u);
    user->SetMainCamera(plain);
    EXPECT_EQ(user->GetMainCamera(), nullptr) << "not a camera: the slot empties";
    user->SetActiveCamera(plain);
    EXPECT_EQ(user->GetActiveCamera(), nullptr);
    EXPECT_EQ(camera->GetRefCount(), 1u) << "both slots let go of the camera";
    user->SetMainObject(plain);
    user->SetLocalSoundSourceObject(plain);
    // Creation and two slots make 3. The camera slots that turned this object down therefore kept
    // no reference to it.
    EXPECT_EQ(plain->GetRefCount(), 3u);
    game->DestroyPlayer(0);
    EXPECT_EQ(plain->GetRefCount(), 1u) << "a destroyed user lets go of its objects";
}

TEST_F(GamePlayerTest, EnteringASceneAnnouncesTheUserToTheOthersThere)
{
    // Static because the callback is a lambda without captures and so cannot reach a local
    // variable. It is set to zero separately because the initial value is given once per process,
    // not once per run of the test.
    static int changes;
    changes = 0;
    game->SetUserSceneChangedCallback([](GamePlayer *, void *) { ++changes; }, nullptr);
    GamePlayer *first = AddUser(0);
    GamePlayer *second = AddUser(1);
    GamePlayer *outside = AddUser(2);
    outside->SetScene(yard);
    first->SetScene(hall);
    EXPECT_TRUE(Events().empty()) << "nobody else is there";
    second->SetScene(hall);
    // The newcomer gets no event about itself or about the user it finds there; the one who was
    // there first is told.
    EXPECT_EQ(Events(), std::vector<std::string>{"0 Brain onUserEnterScene 1"})
        << "posted to the one already there";
    EXPECT_TRUE(hall->HasUser(0) && hall->HasUser(1));
    EXPECT_FALSE(hall->HasUser(2));
    // One change for each of the three users that entered a scene.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(second->GetSceneID(), hall->GetID());

    // The same scene again: only the preload pointer is cleared.
    Array<String> none;
    second->StartScenePreloading(yard, none, 1);
    EXPECT_NE(second->GetPreloadingScene(), nullptr);
    second->SetScene(hall);
    EXPECT_EQ(second->GetPreloadingScene(), nullptr);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(Events().empty());

    // Leaving: the scene's user set is brought in step by the sync, the other user hears it.
    second->SetScene(nullptr);
    EXPECT_EQ(second->GetSceneID(), 0u);
    // Leaving posts nothing by itself. The sync compares the scene's user set with where the users
    // are now, tells the user who stays and removes the one who left, so a second sync finds
    // nothing to tell.
    game->SendUserSceneEvents();
    EXPECT_EQ(Events(), std::vector<std::string>{"0 Brain onUserLeaveScene 1"});
    EXPECT_FALSE(hall->HasUser(1));
    game->SendUserSceneEvents();
    EXPECT_TRUE(Events().empty()) << "announced once";
}

TEST_F(GamePlayerTest, RemoteArrivalIsAnnouncedBeforeTheSetChanges)
{
    AddUser(0)->SetScene(hall);
    AddUser(1)->SetScene(hall);
    // Throws away the events of the two local arrivals.
    Events();
    GamePlayer *remote = game->CreatePlayer(7, 0x80000000u, 0x80000000u);
    remote->SetLocal(false);
    // Sets just the ID, as for a user whose moves are made elsewhere. The hall's user set does not
    // hold 7 until the sync runs.
    remote->SetSceneID(hall->GetID());
    game->SendUserSceneEvents();
    // Both local users are told because the sync first announces for all of them and changes the
    // set afterwards. If user 0 added 7 to the set at once, user 1 would find it there and stay
    // silent.
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"0 Brain onUserEnterScene 7", "1 Brain onUserEnterScene 7"}));
    EXPECT_TRUE(hall->HasUser(7)) << "added by the second pass";
    remote->SetSceneID(0);
    game->SendUserSceneEvents();
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"0 Brain onUserLeaveScene 7", "1 Brain onUserLeaveScene 7"}));
    EXPECT_FALSE(hall->HasUser(7));
}

// The frame's scene sync checks only the users whose scene may have changed: after every
// step of a session, its events and the scenes' user sets are those of a sync that walks
// every user, run on a twin game that took the same steps.
TEST_F(GamePlayerTest, TheFramesSceneSyncAgreesWithAWalkOfEveryUser)
{
    struct World
    {
        Game *game;
        Scene *hall;
        Scene *yard;
    };
    Game *twin = Game::Create();
    ASSERT_NE(twin, nullptr);
    // The twin has scenes of its own because a scene holds its user set, and both games use the
    // same user IDs. The events name users and not scenes, so the results can still be compared.
    World worlds[2] = {{game, hall, yard},
                       {twin, WorldContext::Get().sceneFactory->GetScene(String("Hall2")),
                        WorldContext::Get().sceneFactory->GetScene(String("Yard2"))}};
    // A remote user is given a scene ID and nothing more, so the sync has to discover the arrival.
    auto remote = [](World &w, u32 id, Scene *scene)
    {
        GamePlayer *user = w.game->CreatePlayer(id, 0x80000000u, 0x80000000u);
        user->SetLocal(false);
        user->SetSceneID(scene ? scene->GetID() : 0);
    };
    // A local user enters through SetScene, which updates the scene and posts its events at once.
    auto local = [this](World &w, u32 id, Scene *scene)
    {
        GamePlayer *user = w.game->CreatePlayer(id, 0x80000000u, 0x80000000u);
        user->GetAIController()->AddInstance(model);
        user->SetScene(scene);
    };
    struct Step
    {
        const char *what;
        std::function<void(World &)> apply;
    };
    const Step steps[] = {
        {"two local users in the hall, one in the yard",
         [&](World &w)
         {
             local(w, 0, w.hall);
             local(w, 1, w.hall);
             local(w, 2, w.yard);
         }},
        {"remote users arrive, in reverse ID order",
         [&](World &w)
         {
             // Remainders of 3 spread the users: multiples of 3 such as 12 and 15 start in the
             // yard, the others such as 11 and 14 in the hall. The falling order makes sure that
             // results do not depend on users arriving in ID order.
             for (u32 id = 130; id >= 10; --id)
                 remote(w, id, id % 3 ? w.hall : w.yard);
         }},
        {"remote users move and leave",
         [&](World &w)
         {
             // User 11 goes from hall to yard, 12 leaves the yard for no scene, 13 vanishes
             // altogether and 15 goes from yard to hall.
             w.game->GetPlayer(11)->SetSceneID(w.yard->GetID());
             w.game->GetPlayer(12)->SetSceneID(0);
             w.game->DestroyPlayer(13);
             w.game->GetPlayer(15)->SetSceneID(w.hall->GetID());
         }},
        {"a user moves away and back before the frame",
         [&](World &w)
         {
             // User 14 ends where it began, in the hall, so it is touched without having moved,
             // while 16 really moves.
             w.game->GetPlayer(14)->SetSceneID(w.yard->GetID());
             w.game->GetPlayer(14)->SetSceneID(w.hall->GetID());
             w.game->GetPlayer(16)->SetSceneID(w.yard->GetID());
         }},
        {"remote users are renamed, one onto a freed ID",
         [&](World &w)
         {
             // The ID 3 was not used before; 13 was freed two steps earlier, so the sync must not
             // confuse the new holder with the old one.
             w.game->ChangeUserID(17, 3);
             w.game->ChangeUserID(19, 13);
         }},
        {"a local user changes scenes", [&](World &w) { w.game->GetPlayer(1)->SetScene(w.yard); }},
        {"a local user turns remote and a remote one local",
         [&](World &w)
         {
             // User 2 stops being one that is told of others, and user 20 joins the walk of local
             // users without having entered through SetScene.
             w.game->GetPlayer(2)->SetLocal(false);
             w.game->GetPlayer(20)->SetLocal(true);
         }},
        {"the hall's user set is emptied behind the game's back",
         [&](World &w) { w.hall->RemoveAllUsers(); }},
        {"nothing changes", [&](World &) {}},
        {"a remote user leaves and another of the same ID comes",
         [&](World &w)
         {
             // User 22 was in the hall and its namesake appears in the yard before the next sync,
             // so one ID both leaves and arrives. User 0, a local one, goes as well.
             w.game->DestroyPlayer(22);
             remote(w, 22, w.yard);
             w.game->DestroyPlayer(0);
         }},
        {"many come to the yard while others leave it",
         [&](World &w)
         {
             // Users 24, 27 and 30 were in the yard. Their leaving falls together with 101
             // arrivals, 200 to 300, and with 5, whose ID lies below most others.
             w.game->DestroyPlayer(24);
             w.game->DestroyPlayer(27);
             w.game->GetPlayer(30)->SetSceneID(0);
             for (u32 id = 300; id >= 200; --id)
                 remote(w, id, w.yard);
             remote(w, 5, w.yard);
         }},
    };
    // Keeps the order of the scene's own list, so the two sets must agree in order as well as in
    // content.
    auto users = [](Scene *scene)
    {
        std::vector<u32> ids;
        for (u32 i = 0; i < scene->GetUserCount(); ++i)
            ids.push_back(scene->GetUserAt(i));
        return ids;
    };
    for (const Step &step : steps)
    {
        std::vector<std::string> events[2];
        for (int i = 0; i < 2; ++i)
        {
            World &w = worlds[i];
            step.apply(w);
            // Throws away what the step itself posted, such as the events of a local SetScene, so
            // that the lists compared hold the sync's events alone.
            GameUserEvents::Drain(w.game->GetMessageQueue());
            if (i == 0)
            {
                w.game->SendUserSceneEvents();
            }
            else
            {
                const Array<GamePlayer *> &locals = w.game->GetUpdateUsers();
                // The reference result. All local users make the announcing pass before any makes
                // the updating one; joining the two loops would hide arrivals from the later
                // users.
                for (u32 k = 0; k < locals.count; ++k)
                    locals.items[k]->SyncSceneUsers(true);
                for (u32 k = 0; k < locals.count; ++k)
                    locals.items[k]->SyncSceneUsers(false);
            }
            events[i] = GameUserEvents::Drain(w.game->GetMessageQueue());
        }
        EXPECT_EQ(events[0], events[1]) << step.what;
        EXPECT_EQ(users(worlds[0].hall), users(worlds[1].hall)) << step.what;
        EXPECT_EQ(users(worlds[0].yard), users(worlds[1].yard)) << step.what;
    }
    // Guards against an empty agreement: two games without users in their scenes would match as
    // well.
    EXPECT_FALSE(users(hall).empty());
    EXPECT_FALSE(users(yard).empty());
    // The users go before the scenes they stand in are released. The twin's scenes were obtained
    // in this test, so they are released here and not in TearDown.
    twin->DestroyAllPlayers();
    twin->Release();
    worlds[1].hall->Release();
    worlds[1].yard->Release();
    game->DestroyAllPlayers();
}

TEST_F(GamePlayerTest, TheLastLocalUserToLeaveDeactivatesTheScene)
{
    Object *object = NewObject(0);
    // This object belongs to no user. Its active bit shows whether the scene as a whole is still
    // active.
    ASSERT_TRUE(hall->AddObject(object));
    GamePlayer *first = AddUser(0);
    GamePlayer *second = AddUser(1);
    Object *body = NewObject(0);
    first->SetMainObject(body);
    first->SetScene(hall);
    second->SetScene(hall);
    EXPECT_EQ(body->GetScene(), hall) << "the main object enters with its user";
    first->SetScene(yard);
    EXPECT_EQ(body->GetScene(), yard);
    EXPECT_TRUE(object->state & Object::kStateActive) << "another user stays";
    // The hall has lost its last local user, so its objects are deactivated.
    second->SetScene(yard);
    EXPECT_FALSE(object->state & Object::kStateActive);
    first->SetScene(nullptr);
    second->SetScene(nullptr);
}

TEST_F(GamePlayerTest, CamerasFollowTheScene)
{
    GamePlayer *user = AddUser(0);
    Object *sceneCamera = NewObject(Object::kAttributeCamera);
    hall->SetActiveCamera(sceneCamera);
    user->SetScene(hall);
    EXPECT_EQ(user->GetActiveCamera(), sceneCamera) << "without a camera of its own";
    Object *own = NewObject(Object::kAttributeCamera);
    // The camera was borrowed from the scene, so it does not stay with the user on leaving.
    user->SetScene(nullptr);
    EXPECT_EQ(user->GetActiveCamera(), nullptr);
    // With a main camera set, the influence goes the other way on entry: the scene takes over the
    // user's camera.
    user->SetMainCamera(own);
    user->SetScene(hall);
    EXPECT_EQ(hall->GetActiveCamera(), own);
    // Something else changes the scene's camera while the user is there; PrepareSceneCamera puts
    // the user's own back.
    hall->SetActiveCamera(sceneCamera);
    user->PrepareSceneCamera();
    EXPECT_EQ(hall->GetActiveCamera(), own) << "the main camera when there is no active one";
    user->SetScene(nullptr);
}

TEST_F(GamePlayerTest, PreloadingRules)
{
    WriteScene("Yard");
    GamePlayer *user = AddUser(0);
    user->SetScene(hall);
    Array<String> none;
    EXPECT_FALSE(user->StartScenePreloading(hall, none, 1)) << "the current scene";
    EXPECT_TRUE(user->StartScenePreloading(yard, none, 0));
    // Asking again for the scene already being preloaded counts as success.
    EXPECT_TRUE(user->StartScenePreloading(yard, none, 0)) << "already preloading it";
    EXPECT_EQ(user->GetScenePreloadingStatus(), 0.0f) << "the scene file is awaited";
    // A null scene returns false but still has an effect: it ends the preloading, and the status
    // goes from 0 back to -1.
    EXPECT_FALSE(user->StartScenePreloading(nullptr, none, 1));
    EXPECT_EQ(user->GetScenePreloadingStatus(), -1.0f);
    user->SetScene(nullptr);
}

TEST_F(GamePlayerTest, EnvironmentVariablesAreOrderedAndCopied)
{
    GamePlayer *user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    // Reading an unknown name creates a nil variable under it, so the result is not null and the
    // variable counts from then on.
    AIVariable *created = user->GetEnvironmentVariable(String("zzz"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->type, AIVariable::kTypeNil);
    EXPECT_EQ(user->GetEnvironmentVariable(String("zzz")), created);
    AIVariable text;
    text.SetString(String("hello"));
    AIVariable *stored = user->SetEnvironmentVariable(String("ab"), text);
    text.SetString(String("changed"));
    EXPECT_STREQ(stored->stringBuffer, "hello") << "a copy of its own";
    user->SetEnvironmentVariable(String("aaa"), text);
    // The three are "zzz", created by the read above, "ab" and "aaa". Sorted by length and then by
    // bytes, they stand as "ab", "aaa", "zzz".
    ASSERT_EQ(user->GetEnvironmentVariableCount(), 3u);
    EXPECT_STREQ(user->GetEnvironmentVariableNameAt(0).GetBuffer(), "ab") << "shorter names first";
    EXPECT_STREQ(user->GetEnvironmentVariableNameAt(1).GetBuffer(), "aaa");

    // An object reference is taken as it resolves in the current game: a missing object
    // gives an empty reference.
    AIVariable reference;
    reference.SetType(AIVariable::kTypeObject);
    reference.objectId = 0x80000042u;
    // The reference is resolved through the current game, so one has to be set for the call. It is
    // unset afterwards because the context is shared beyond this test.
    GameContext::Get().SetCurrentGame(game);
    EXPECT_EQ(user->SetEnvironmentVariable(String("obj"), reference)->objectId, 0u);
    GameContext::Get().SetCurrentGame(nullptr);

    user->RemoveEnvironmentVariable(String("ab"));
    user->RemoveEnvironmentVariable(String("none"));
    user->RemoveEnvironmentVariableAt(9);
    // Of "ab", "aaa", "obj" and "zzz" only "ab" is gone; the unknown name and the index past the
    // end change nothing.
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 3u);
    user->ClearEnvironment();
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 0u);
}

TEST_F(GamePlayerTest, HostEnvironmentOperations)
{
    GamePlayer *user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    // Without a callback from the host the operations fail at once.
    EXPECT_FALSE(user->SaveEnvironment());
    EXPECT_FALSE(user->LoadEnvironment(String("Slot2")));
    EXPECT_STREQ(user->environmentName.GetBuffer(), "Slot2") << "stored even without a callback";
    EXPECT_FALSE(user->SaveEnvironmentVariable(String("v")));

    // Plays the host's side: the answer it gives, whether its work goes on after the call, and the
    // name it was handed.
    struct Host
    {
        bool answer = true;
        bool background = false;
        std::string seen;
    } host;
    auto call = [](GamePlayer *, const String *name, void *user)
    {
        Host *h = static_cast<Host *>(user);
        h->seen = name->GetBuffer();
        // With background set, the storage is still busy when the callback returns. That is how
        // the user tells an operation under way from one that is done.
        PlatformStorage::SetEnvironmentStorageBusy(h->background);
        return h->answer;
    };
    game->SetSaveEnvironmentCallback(call, &host);
    game->SetLoadEnvironmentCallback(call, &host);
    game->SetSaveEnvironmentVariableCallback([](GamePlayer *, const String *, const String *variable, void *)
                                             { return variable->Equals("ok"); },
                                             nullptr);
    EXPECT_TRUE(user->SaveEnvironmentVariable(String("ok")));
    EXPECT_FALSE(user->SaveEnvironmentVariable(String("no")));

    EXPECT_TRUE(user->SaveEnvironment());
    EXPECT_EQ(host.seen, "Slot2");
    // The storage was idle when the callback returned, so the operation ends within the call and
    // the answer becomes the result: 1 for success, -1 for failure.
    EXPECT_EQ(user->environmentStatus, (u32)GamePlayer::kStatusReady);
    EXPECT_EQ(user->environmentSaveResult, 1);
    EXPECT_TRUE(user->LoadEnvironment(String("Slot3")));
    EXPECT_EQ(user->environmentLoadResult, 1);
    host.answer = false;
    EXPECT_FALSE(user->LoadEnvironment(String("Slot3")));
    EXPECT_EQ(user->environmentLoadResult, -1);

    host.answer = true;
    host.background = true;
    EXPECT_TRUE(user->SaveEnvironment());
    EXPECT_EQ(user->environmentStatus, (u32)GamePlayer::kStatusSaving);
    // A result of 0 means that the outcome is still open. The true returned above says only that
    // the save was begun.
    EXPECT_EQ(user->environmentSaveResult, 0);
    EXPECT_FALSE(user->LoadEnvironment(String("Slot4"))) << "refused while the storage is busy";
    // Polling while the storage is busy leaves the status at saving; the first poll after it turns
    // idle closes the operation.
    user->PollEnvironmentStatus();
    EXPECT_EQ(user->environmentStatus, (u32)GamePlayer::kStatusSaving);
    PlatformStorage::SetEnvironmentStorageBusy(false);
    user->PollEnvironmentStatus();
    EXPECT_EQ(user->environmentStatus, (u32)GamePlayer::kStatusReady);
    EXPECT_EQ(user->environmentSaveResult, -1) << "no error reported is taken as a failure";
}

TEST_F(GamePlayerTest, DestructionDoesNotWaitForeverForTheStorage)
{
    GamePlayer *user = game->CreatePlayer(3, 0x80000000u, 0x80000000u);
    // Stands for a load that does not finish: nothing in this test marks the storage idle again,
    // so waiting without a limit would hang here.
    user->environmentStatus = GamePlayer::kStatusLoading;
    PlatformStorage::SetEnvironmentStorageBusy(true);
    log.Clear();
    game->DestroyPlayer(3);
    EXPECT_EQ(game->GetPlayer(3), nullptr);
    EXPECT_EQ(log.warnings,
              std::vector<std::string>{"Environment operation of user 3 still running: not waited for"});
}

TEST_F(GamePlayerTest, DiffusionList)
{
    GamePlayer *user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    EXPECT_TRUE(user->AddUserToDiffusionList(4));
    EXPECT_TRUE(user->flags & kGamePlayerDiffusionChanged);
    // Cleared by hand before a step, so that the flag afterwards tells of that step alone.
    user->flags &= ~kGamePlayerDiffusionChanged;
    EXPECT_TRUE(user->AddUserToDiffusionList(4));
    EXPECT_FALSE(user->flags & kGamePlayerDiffusionChanged) << "already listed";
    EXPECT_TRUE(user->AddUserToDiffusionList(5));
    EXPECT_EQ(user->GetDiffusionListCount(), 2u);
    user->flags &= ~kGamePlayerDiffusionChanged;
    // A user who is not listed leaves the list and the flag as they are.
    user->RemoveUserFromDiffusionList(9);
    EXPECT_FALSE(user->flags & kGamePlayerDiffusionChanged);
    user->RemoveUserFromDiffusionList(4);
    EXPECT_TRUE(user->flags & kGamePlayerDiffusionChanged);
    // The entries close up: with 4 gone, 5 moves to index 0.
    EXPECT_EQ(user->GetDiffusionListAt(0), 5u);
    user->EmptyDiffusionList();
    user->flags &= ~kGamePlayerDiffusionChanged;
    user->EmptyDiffusionList();
    EXPECT_FALSE(user->flags & kGamePlayerDiffusionChanged) << "an empty list stays as it is";
}

TEST_F(GamePlayerTest, MicrophoneDataGoesToTheCallerOnce)
{
    GamePlayer *user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    SNDDevice *sound = DeviceContext::Get().soundDevice;
    Buffer out;
    // Starts with data of its own to show that the voice is appended and not written over it: "ab"
    // and "xyz" give "abxyz".
    out.Append(2, "ab");
    u8 channels = 0;
    u16 rate = 0;
    // With the microphone not running, the call fails and leaves the buffer, the channel count and
    // the rate untouched.
    EXPECT_FALSE(user->ReadMicrophoneData(out, channels, rate));
    EXPECT_EQ(out.GetSize(), 2u);
    EXPECT_EQ(channels, 0);

    ASSERT_TRUE(sound->SetBackEnd(SNDDevice::kBackEndSilent) && sound->Init());
    ASSERT_TRUE(sound->StartMicrophoneDiffusion());
    // A new rate waits for the next capture: the voice coded now was taken at the other.
    sound->SetMicrophoneRate(44100);
    EXPECT_FALSE(user->ReadMicrophoneData(out, channels, rate)) << "nothing coded yet";
    // Stands for the diffusion stream's coded voice.
    sound->LockMicrophoneBuffer();
    sound->GetMicrophoneBuffer().Append(3, "xyz");
    sound->UnlockMicrophoneBuffer();
    EXPECT_TRUE(user->ReadMicrophoneData(out, channels, rate));
    EXPECT_EQ(std::string((const char *)out.GetData(), out.GetSize()), "abxyz");
    EXPECT_EQ(channels, 1);
    // The rate is the one the voice was captured at, not the 44100 requested after the capture
    // began.
    EXPECT_EQ(rate, 11025);
    // Reading empties the device's buffer, so the same voice is not handed out twice.
    EXPECT_EQ(sound->GetMicrophoneBuffer().GetSize(), 0u);
    sound->StopMicrophoneCapture();
}
