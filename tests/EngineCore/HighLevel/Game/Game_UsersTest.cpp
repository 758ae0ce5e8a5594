// Game users and runtime objects: user IDs, the update and render lists, renaming, the
// default user's models, runtime object IDs, deferred deletion, groups and lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFileBytes.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Game/GameUserEvents.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"

// Puts games through their public calls and checks return values, user and object IDs, list
// orders, logged lines and drained script events. The fixture gives each test a fresh game and
// holds the models a test makes until that game is gone. The user tests create, rename, turn
// remote and destroy users, then compare the table with its lists. The event tests first drain
// what their setup queued, so that later drains show just what the step under test caused. The
// object tests do the same for runtime objects, whose IDs carry the 0x80000000 bit.
class GameUsersTest : public GameFileFixture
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
        // The game goes before the models its objects were made from, and the base comes last
        // because both releases still run engine code.
        game->Release();
        for (ObjectModel *model : models)
            model->Release();
        GameFileFixture::TearDown();
    }
    // The returned reference belongs to the fixture: TearDown releases it, so a test must not
    // release the model itself.
    ObjectModel *NewModel(u32 attributeMask)
    {
        ObjectModel *model = WorldContext::Get().objectModelFactory->NewModel(attributeMask);
        models.push_back(model);
        return model;
    }
    // A model whose default object is a group of two plain children.
    ObjectModel *NewGroupModel()
    {
        ObjectModel *model = NewModel(Object::kAttributeGroup);
        for (int i = 0; i < 2; ++i)
        {
            // CreateObject hands over one reference and the group keeps its own, so the local one
            // is dropped once the child is in.
            Object *child = WorldContext::Get().objectFactory->CreateObject(0, 0);
            model->GetDefaultObject()->GetGroupAttributes()->AddChild(child, false,
                                                                      ObjectGroupAttributes::kAppend);
            child->Release();
        }
        return model;
    }
    // Copies the IDs out, so the result keeps the old order even after the game changes or
    // rebuilds the list.
    std::vector<u32> IDs(const Array<GamePlayer *> &list) const
    {
        std::vector<u32> ids;
        for (u32 i = 0; i < list.count; ++i)
            ids.push_back(list.items[i]->GetUserID());
        return ids;
    }
    size_t Logged(const std::string &line) const { return LogCapture::Count(log.messages, line); }

    Game *game = nullptr;
    std::vector<ObjectModel *> models;
};

// The game tries the number of its users as the first ID and steps down while that ID is taken.
// With n users there are n + 1 candidates from n to 0, so one is free: users 0 and 2 make it try
// 2, which is taken, then 1; users 5, 6 and 7 leave 3 free at the first try.
TEST_F(GameUsersTest, FreeUserIDsCountDownFromTheNumberOfUsers)
{
    struct Case
    {
        std::vector<u32> existing;
        u32 chosen;
    };
    const Case cases[] = {{{}, 0}, {{0, 1}, 2}, {{1}, 0}, {{0, 2}, 1}, {{2, 1}, 0}, {{5, 6, 7}, 3}};
    for (const Case &c : cases)
    {
        Game *fresh = Game::Create();
        for (u32 id : c.existing)
            ASSERT_NE(fresh->CreatePlayer(id, 0x80000000u, 0x80000000u), nullptr);
        log.Clear();
        // 0xFFFFFFFF as the user ID asks the game to choose. The log was cleared before, so
        // exactly one creation line is expected.
        GamePlayer *user = fresh->CreatePlayer(0xFFFFFFFFu, 0x80000000u, 0x80000000u);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->GetUserID(), c.chosen) << c.existing.size();
        EXPECT_EQ(log.messages, std::vector<std::string>{"Created player " + std::to_string(c.chosen)});
        EXPECT_EQ(fresh->CreatePlayer(c.chosen, 0x80000000u, 0x80000000u), user)
            << "an existing user comes back";
        EXPECT_EQ(log.messages.size(), 1u);
        fresh->Release();
    }
}

TEST_F(GameUsersTest, DefaultUserTakesTheGameModelsAndEnvironment)
{
    AIModel *brain = static_cast<AIModel *>(
        kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String("Brain")));
    game->AddUserAIModel(brain);
    brain->Release();
    game->SetUserMainObjectModel(NewModel(0));
    game->SetUserMainCameraModel(NewModel(Object::kAttributeCamera));
    AIVariable score;
    score.SetType(AIVariable::kTypeNumber);
    score.number = 3.0f;
    game->SetEnvironmentVariable(String("score"), score);

    // User 4 is not the default user, whose ID is 0 in a new game, so it gets no AI, main object
    // or variable. Being created first, it also shows that it uses up no runtime ID.
    GamePlayer *other = game->CreatePlayer(4, 0x80000000u, 0x80000000u);
    EXPECT_EQ(other->GetAIController()->GetInstanceCount(), 0u);
    EXPECT_EQ(other->GetMainObject(), nullptr);
    EXPECT_EQ(other->GetEnvironmentVariableCount(), 0u);

    GamePlayer *user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    ASSERT_EQ(user->GetAIController()->GetInstanceCount(), 1u);
    ASSERT_NE(user->GetMainObject(), nullptr);
    ASSERT_NE(user->GetMainCamera(), nullptr);
    // The main object is made before the camera: they draw consecutive IDs from the game's runtime
    // counter, which starts at 0x80000008.
    EXPECT_EQ(user->GetMainObject()->GetID(), 0x80000008u);
    EXPECT_EQ(user->GetMainCamera()->GetID(), 0x80000009u);
    EXPECT_TRUE(user->GetMainObject()->flags & Object::kFlagUserObject);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 2u);
    ASSERT_EQ(user->GetEnvironmentVariableCount(), 1u);
    EXPECT_EQ(user->GetEnvironmentVariableAt(0)->number, 3.0f);
    EXPECT_NE(user->GetEnvironmentVariableAt(0), game->GetEnvironmentVariableAt(0)) << "a copy of its own";

    // Destroying the user takes its objects but not its scene.
    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String("Hall"));
    // Setting the scene brings the user's main object and camera into it, hence the two objects.
    user->SetScene(scene);
    EXPECT_EQ(scene->GetObjectCount(), 2u);
    log.Clear();
    game->DestroyPlayer(0);
    EXPECT_EQ(log.messages, std::vector<std::string>{"Destroyed player 0"});
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_TRUE(scene->HasUser(0)) << "the scene is not told; its user set catches up at the next sync";
    EXPECT_EQ(scene->GetRefCount(), 1u) << "the user's reference went with it";
    scene->Release();
}

// The update list follows the order of creation; the render list goes by priority from high to
// low, then by ID. With 200 for user 2 and 0 for user 3, user 1 keeps its initial priority and
// falls between them: 2, 1, 3.
TEST_F(GameUsersTest, RenderOrderAndRemoteUsers)
{
    for (u32 id : {3u, 1u, 2u})
        game->CreatePlayer(id, 0x80000000u, 0x80000000u);
    EXPECT_EQ(IDs(game->GetUpdateUsers()), (std::vector<u32>{3, 1, 2}));
    EXPECT_EQ(IDs(game->GetRenderUsers()), (std::vector<u32>{1, 2, 3})) << "equal priorities: lower ID first";
    game->GetPlayer(2)->SetRenderPriority(200);
    game->GetPlayer(3)->SetRenderPriority(0);
    EXPECT_EQ(IDs(game->GetRenderUsers()), (std::vector<u32>{2, 1, 3}));
    EXPECT_EQ(IDs(game->GetUpdateUsers()), (std::vector<u32>{3, 1, 2}))
        << "the update order stays the table's";
    // Turning remote takes the user out of both lists but keeps its table entry and priority, so
    // it returns to its old place in the render order once it is local again.
    game->GetPlayer(1)->SetLocal(false);
    EXPECT_EQ(IDs(game->GetUpdateUsers()), (std::vector<u32>{3, 2}));
    EXPECT_EQ(IDs(game->GetRenderUsers()), (std::vector<u32>{2, 3}));
    EXPECT_EQ(game->GetUserCount(), 3u) << "a remote user stays in the table";
    game->GetPlayer(1)->SetLocal(true);
    EXPECT_EQ(IDs(game->GetRenderUsers()), (std::vector<u32>{2, 1, 3}));
}

// The lists are kept in step user by user; after each step they are what a rebuild from
// the whole table makes of it.
TEST_F(GameUsersTest, UserListsAreWhatARebuildMakes)
{
    struct Step
    {
        const char *what;
        std::function<void(Game *)> apply;
    };
    const Step steps[] = {
        {"users come out of order",
         [](Game *g)
         {
             for (u32 id : {5u, 2u, 9u, 7u, 1u})
                 g->CreatePlayer(id, 0x80000000u, 0x80000000u);
         }},
        {"priorities change",
         [](Game *g)
         {
             g->GetPlayer(9)->SetRenderPriority(200);
             g->GetPlayer(2)->SetRenderPriority(0);
             g->GetPlayer(7)->SetRenderPriority(200);
         }},
        {"a user turns remote", [](Game *g) { g->GetPlayer(7)->SetLocal(false); }},
        {"renamed users move to the end of the table, then a user comes",
         [](Game *g)
         {
             // A rename puts the user at the end of the table: 5, 2, 9, 7, 1 becomes 2, 9, 7, 1,
             // 6, and the second rename, of a remote user, makes it 2, 9, 1, 6, 3. User 4 then
             // follows.
             g->ChangeUserID(5, 6);
             g->ChangeUserID(7, 3);
             g->CreatePlayer(4, 0x80000000u, 0x80000000u);
         }},
        {"the remote user turns local again", [](Game *g) { g->GetPlayer(3)->SetLocal(true); }},
        {"a local and a remote user go, a remote one comes",
         [](Game *g)
         {
             g->DestroyPlayer(9);
             // Turned remote first, so that this removal is of a user that is in neither list.
             g->GetPlayer(1)->SetLocal(false);
             g->DestroyPlayer(1);
             g->CreatePlayer(8, 0x80000000u, 0x80000000u)->SetLocal(false);
         }},
    };
    for (const Step &step : steps)
    {
        step.apply(game);
        // Both lists are copied before RebuildUserLists replaces them, since the comparison needs
        // the state that the single updates left.
        const std::vector<u32> update = IDs(game->GetUpdateUsers());
        const std::vector<u32> render = IDs(game->GetRenderUsers());
        game->RebuildUserLists();
        EXPECT_EQ(update, IDs(game->GetUpdateUsers())) << step.what;
        EXPECT_EQ(render, IDs(game->GetRenderUsers())) << step.what;
    }
    // A rebuild would agree with a wrong table, so the final order is spelled out too. The table
    // was 2, 9, 1, 6, 3, 4 and lost 9 and 1; user 8 came last but is remote and stays out.
    EXPECT_EQ(IDs(game->GetUpdateUsers()), (std::vector<u32>{2, 6, 3, 4}));
}

// A rename must carry along what refers to the user by ID: the default user ID, the game's lookup,
// the scene's user set and the messages waiting in the queue.
TEST_F(GameUsersTest, ChangingAUserIDMovesItsMessagesAndItsPlaceInTheScene)
{
    GamePlayer *user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    game->CreatePlayer(9, 0x80000000u, 0x80000000u);
    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String("Hall"));
    user->SetScene(scene);
    MessageQueue *queue = game->GetMessageQueue();
    // Arguments are pushed before the call that queues the message. One message is sent and one
    // posted with no delay, so the rename has to reach both kinds.
    queue->PushStringArgument("onPing");
    queue->SendMessage(user, "Brain", MessageQueue::kKindUserEvent);
    queue->PushStringArgument("onLater");
    queue->PostMessage(user, "Brain", MessageQueue::kKindUserEvent, 0.0f);

    log.Clear();
    EXPECT_TRUE(game->ChangeUserID(0, 0x40));
    EXPECT_EQ(game->GetDefaultUserID(), 0x40u);
    EXPECT_EQ(game->GetPlayer(0x40), user);
    EXPECT_EQ(game->GetPlayer(0), nullptr);
    EXPECT_EQ(user->GetUserID(), 0x40u);
    EXPECT_TRUE(scene->HasUser(0x40));
    EXPECT_FALSE(scene->HasUser(0));
    EXPECT_EQ(log.messages, std::vector<std::string>{"Changed default user ID from 00000000 to 0x00000040"});
    // The lines give the receiver in decimal, so 0x40 appears as 64, although both messages were
    // queued for user 0.
    EXPECT_EQ(GameUserEvents::Drain(queue),
              (std::vector<std::string>{"64 Brain onPing", "64 Brain onLater"}));

    EXPECT_FALSE(game->ChangeUserID(0x40, 9)) << "the new ID is taken";
    EXPECT_EQ(game->GetDefaultUserID(), 0x40u) << "a refused change leaves the default user as it was";
    EXPECT_EQ(game->GetPlayer(9)->GetUserID(), 9u);
    EXPECT_TRUE(game->ChangeUserID(7, 8)) << "no user of the old ID: nothing to do";
    EXPECT_TRUE(game->SetDefaultUserID(0x40)) << "already the default";
    EXPECT_FALSE(game->SetDefaultUserID(9)) << "moving the user of the old default ID onto a taken ID";
    user->SetScene(nullptr);
    scene->Release();
}

// Remote users as the client announces them (created, made remote, put in a scene), a
// batch a frame, each frame running the arrival and scene events. The work grows with the
// users announced, not with the users times the frames or times the users.
TEST_F(GameUsersTest, ManyRemoteUsersCostWorkInProportionToTheirNumber)
{
    struct Case
    {
        u32 users;
        u32 perFrame;
    };
    // One user a frame makes 3000 frames, 300 a frame make 10, and 6000 at once make a single
    // large one. Walking the whole table in each frame would cost the first case about 3000 * 3000
    // / 2 = 4.5 million visits, against the limit of 32 * 3000 = 96000 below.
    const Case cases[] = {{3000, 1}, {3000, 300}, {6000, 6000}};
    AIModel *brain = static_cast<AIModel *>(
        kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String("Brain")));
    // The model handles just this event, so the drained messages are scene arrivals and can be
    // counted against the users announced.
    brain->handlers.AddKey(String("onUserEnterScene"));
    Scene *hall = WorldContext::Get().sceneFactory->GetScene(String("Hall"));
    for (const Case &c : cases)
    {
        Game *many = Game::Create();
        ASSERT_NE(many, nullptr);
        GamePlayer *local = many->CreatePlayer(0, 0x80000000u, 0x80000000u);
        local->GetAIController()->AddInstance(brain);
        local->SetScene(hall);
        const u64 start = many->GetUserVisits();
        size_t arrivals = 0;
        // The outer loop has no step of its own: the inner one advances id until the batch or the
        // users run out, so a batch size must be above 0.
        for (u32 id = 1; id <= c.users;)
        {
            for (u32 end = id + c.perFrame; id < end && id <= c.users; ++id)
            {
                GamePlayer *remote = many->CreatePlayer(id, 0x80000000u, 0x80000000u);
                remote->SetLocal(false);
                remote->SetSceneID(hall->GetID());
            }
            many->SendUserEnterSessionEvents();
            many->SendUserSceneEvents();
            arrivals += GameUserEvents::Drain(many->GetMessageQueue()).size();
        }
        EXPECT_EQ(arrivals, c.users) << c.users << " by " << c.perFrame;
        // The extra one is the local user, which entered through SetScene.
        EXPECT_EQ(hall->GetUserCount(), c.users + 1);
        EXPECT_LE(many->GetUserVisits() - start, 32ull * c.users) << c.users << " by " << c.perFrame;

        // Frames in which nothing changed walk no user.
        const u64 settled = many->GetUserVisits();
        for (int frame = 0; frame < 10; ++frame)
        {
            many->SendUserEnterSessionEvents();
            many->SendUserSceneEvents();
        }
        // This is an equality, not a bound: a single user walked in the ten idle frames would fail
        // it.
        EXPECT_EQ(many->GetUserVisits(), settled) << c.users << " by " << c.perFrame;
        EXPECT_TRUE(GameUserEvents::Drain(many->GetMessageQueue()).empty());
        many->Release();
    }
    brain->Release();
    hall->Release();
}

// Users that leave now and are destroyed later: gone at once for everything that looks
// for, counts or lists users (and for the scripts' session and scene events), released a
// few at a time with their lines; a user of the same ID that comes meanwhile is a new one,
// and to the scripts one that never left.
TEST_F(GameUsersTest, AUserDestroyedLaterIsGoneAtOnceAndReleasedWhenItsTurnComes)
{
    AIModel *brain = static_cast<AIModel *>(
        kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String("Brain")));
    // The scene arrival is left out on purpose, so no onUserEnterScene lines turn up in the drains
    // below.
    for (const char *handler : {"onUserEnterSession", "onUserLeaveSession", "onUserLeaveScene"})
        brain->handlers.AddKey(String(handler));
    Scene *hall = WorldContext::Get().sceneFactory->GetScene(String("Hall"));
    GamePlayer *local = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    local->GetAIController()->AddInstance(brain);
    local->SetScene(hall);
    for (u32 id = 1; id <= 5; ++id)
    {
        GamePlayer *remote = game->CreatePlayer(id, 0x80000000u, 0x80000000u);
        remote->SetLocal(false);
        remote->SetSceneID(hall->GetID());
    }
    // Announces the five arrivals and throws the messages away, so that the departures below are
    // of users the scripts already know.
    game->SendUserEnterSessionEvents();
    game->SendUserSceneEvents();
    GameUserEvents::Drain(game->GetMessageQueue());
    const u32 users = game->GetUserCount();

    log.Clear();
    for (u32 id : {2u, 4u, 5u})
        game->DestroyPlayerLater(id);
    EXPECT_EQ(game->GetPendingPlayerCount(), 3u);
    EXPECT_EQ(game->GetUserCount(), users - 3);
    for (u32 id : {2u, 4u, 5u})
        EXPECT_EQ(game->GetPlayer(id), nullptr) << id;
    EXPECT_EQ(game->GetUserIndex(4), kNoIndex);
    // The text after << is evaluated only when the check fails, so messages[0] is not read from an
    // empty list.
    EXPECT_TRUE(log.messages.empty()) << log.messages[0];
    game->SendUserEnterSessionEvents();
    // The order of the calls fixes the order of the lines: session departures first, then scene
    // departures, both in the order in which the users left.
    game->SendUserLeaveSessionEvents();
    game->SendUserSceneEvents();
    EXPECT_EQ(GameUserEvents::Drain(game->GetMessageQueue()),
              (std::vector<std::string>{"0 Brain onUserLeaveSession 2", "0 Brain onUserLeaveSession 4",
                                        "0 Brain onUserLeaveSession 5", "0 Brain onUserLeaveScene 2",
                                        "0 Brain onUserLeaveScene 4", "0 Brain onUserLeaveScene 5"}));

    // More left than a call destroys: that call destroys none, the next ones do.
    EXPECT_EQ(game->DestroyPendingPlayers(1), 3u);
    EXPECT_TRUE(log.messages.empty());
    // The return value is the number still waiting. The last to leave goes first, so 5 is
    // destroyed while 2 and 4 remain.
    EXPECT_EQ(game->DestroyPendingPlayers(1), 2u);
    EXPECT_EQ(log.messages, std::vector<std::string>{"Destroyed player 5"});
    // A user of a waiting ID comes: the one that left is destroyed first.
    log.Clear();
    GamePlayer *again = game->CreatePlayer(4, 0x80000000u, 0x80000000u);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(log.messages, (std::vector<std::string>{"Destroyed player 4", "Created player 4"}));
    EXPECT_EQ(game->GetPendingPlayerCount(), 1u);
    EXPECT_EQ(game->GetPlayer(4), again);
    // A user leaves and one of its ID comes before the next frame's events: neither event.
    game->DestroyPlayerLater(3);
    game->CreatePlayer(3, 0x80000000u, 0x80000000u);
    game->SendUserEnterSessionEvents();
    game->SendUserLeaveSessionEvents();
    // User 4 gets an arrival because its departure was reported in an earlier round; user 3 left
    // and came back between two rounds, so the two cancel out.
    EXPECT_EQ(GameUserEvents::Drain(game->GetMessageQueue()),
              (std::vector<std::string>{"0 Brain onUserEnterSession 4"}));
    // A renamed user takes the place of one that waits too.
    log.Clear();
    ASSERT_TRUE(game->ChangeUserID(1, 2));
    // The first line is what matters: the waiting user must be destroyed before the rename logs
    // anything.
    EXPECT_EQ(log.messages.front(), "Destroyed player 2");
    EXPECT_EQ(game->GetPendingPlayerCount(), 0u);

    // The game's end takes the users still waiting with it.
    game->DestroyPlayerLater(4);
    local->SetScene(nullptr);
    game->DestroyAllPlayers();
    EXPECT_EQ(game->GetPendingPlayerCount(), 0u);
    EXPECT_EQ(game->GetUserCount(), 0u);
    brain->Release();
    hall->Release();
}

// The users of a link that leave together leave as they would one by one: the same users
// stay in the same order, the same wait for their destruction, and the scripts hear the
// same departures (in the same order when the list follows its link's order); local users,
// IDs the game lacks and users named out of the link's order are handed back, for the
// caller to have leave one by one. An update after more departures than it destroys
// destroys none.
TEST_F(GameUsersTest, ALinksUsersLeaveTogetherAsTheyWouldOneByOne)
{
    struct Case
    {
        const char *what;
        // The link's list, its last user first.
        std::vector<u32> list;
        // IDs that must be handed back, and one that must not.
        std::vector<u32> handedBack;
        u32 leftTogether;
        // Whether the order of events and destructions must match too, and not just their
        // contents.
        bool inOrder;
    };
    std::vector<u32> link;
    // Runs from 399 down to 100, which is 300 users in the reverse of the order in which they are
    // created below.
    for (u32 id = 399; id >= 100; --id)
        link.push_back(id);
    std::vector<u32> mixed = link;
    // The local user, registered on the link before its users came; an ID the game lacks;
    // two named out of the link's order.
    mixed.push_back(0);
    // The stranger goes in at index 5 and shifts the rest by one, so indexes 20 and 40 hold 380
    // and 360 when they are swapped.
    mixed.insert(mixed.begin() + 5, 77777);
    std::swap(mixed[20], mixed[40]);
    // The mixed list has 302 entries, of which 261 leave together. The other 41 are the local
    // user, the stranger and 39 users of the link, 360 among them, which leave one by one
    // afterwards; that is why the order may differ in this case.
    const Case cases[] = {
        {"the link's users, after every other", link, {}, 300, true},
        {"with a local user, a stranger and two out of order", mixed, {0, 77777, 360}, 261, false},
        {"none of the game's", {70000, 70001}, {70000, 70001}, 0, true},
    };
    AIModel *brain = static_cast<AIModel *>(
        kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String("Brain")));
    brain->handlers.AddKey(String("onUserLeaveSession"));
    // Takes the lines by value, so the unsorted originals remain for the exact comparison.
    const auto sorted = [](std::vector<std::string> lines)
    {
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // The same game twice: in one the users leave together, in the other one by one.
        Game *games[2] = {Game::Create(), Game::Create()};
        std::vector<std::string> seen[2];
        std::vector<u32> stay[2];
        for (int g = 0; g < 2; ++g)
        {
            Game *each = games[g];
            GamePlayer *local = each->CreatePlayer(0, 0x80000000u, 0x80000000u);
            local->GetAIController()->AddInstance(brain);
            // The link's users, with another link's among them and after them.
            for (u32 id = 100; id < 400; ++id)
            {
                each->CreatePlayer(id, 0x80000000u, 0x80000000u)->SetLocal(false);
                // Users 1100, 1150 and so on up to 1350 land between the link's users in the
                // table, so the joint departure has to pick its users out from among others.
                if (id % 50 == 0)
                    each->CreatePlayer(id + 1000, 0x80000000u, 0x80000000u)->SetLocal(false);
            }
            each->CreatePlayer(5000, 0x80000000u, 0x80000000u)->SetLocal(false);
            each->SendUserEnterSessionEvents();
            GameUserEvents::Drain(each->GetMessageQueue());
            log.Clear();
            Array<u32> list;
            for (u32 id : c.list)
                list.Add(id);
            Array<u32> rest;
            if (g == 0)
            {
                // The joint call fills rest with what it hands back; for the other game the swap
                // below puts the whole list there. From then on one loop serves both games.
                each->DestroyPlayersLater(list, rest);
                const std::vector<u32> back(rest.items, rest.items + rest.count);
                for (u32 id : c.handedBack)
                    EXPECT_NE(std::find(back.begin(), back.end(), id), back.end()) << id;
                EXPECT_EQ(each->GetPendingPlayerCount(), c.leftTogether);
                if (c.leftTogether)
                {
                    EXPECT_EQ(std::find(back.begin(), back.end(), 100u), back.end());
                }
            }
            else
            {
                list.Swap(rest);
            }
            // The caller has the others leave one by one, as it did them all.
            for (u32 i = 0; i < rest.count; ++i)
            {
                // GetPlayer gives null for an ID the game lacks, and the local user fails
                // IsRemote, so the stranger and user 0 are passed over in both games.
                const GamePlayer *user = each->GetPlayer(rest.items[i]);
                if (user && user->IsRemote())
                    each->DestroyPlayerLater(rest.items[i]);
            }
            EXPECT_TRUE(log.messages.empty()) << "none is destroyed yet";
            for (u32 i = 0; i < each->GetUserCount(); ++i)
                stay[g].push_back(each->GetUserAt(i)->GetUserID());
            // In the third case the list names none of the link's users, who therefore stay; its
            // first ID, 70000, turns this check off. Testing for an empty list first keeps list[0]
            // valid.
            for (u32 id = 100; id < 400 && !c.list.empty() && c.list[0] != 70000; ++id)
                EXPECT_EQ(each->GetPlayer(id), nullptr) << id;
            each->SendUserLeaveSessionEvents();
            seen[g] = GameUserEvents::Drain(each->GetMessageQueue());
        }
        EXPECT_EQ(stay[0], stay[1]);
        EXPECT_EQ(sorted(seen[0]), sorted(seen[1]));
        if (c.inOrder)
        {
            EXPECT_EQ(seen[0], seen[1]);
        }
        const u32 waiting = games[0]->GetPendingPlayerCount();
        EXPECT_EQ(waiting, games[1]->GetPendingPlayerCount());
        // The update of a departure of many destroys none; the next ones destroy them all.
        std::vector<std::string> ends[2];
        for (int g = 0; g < 2; ++g)
        {
            log.Clear();
            // With 300 waiting and a limit of 10 the call destroys none and returns 300; with
            // nobody waiting, as in the third case, it returns 0.
            const u32 now = waiting > 10 ? 0 : waiting;
            EXPECT_EQ(games[g]->DestroyPendingPlayers(10), waiting - now);
            EXPECT_EQ(log.messages.size(), now);
            games[g]->DestroyPendingPlayers(0xFFFFFFFFu);
            // Copied before the release, so that nothing the release logs gets mixed in.
            ends[g] = log.messages;
            games[g]->Release();
        }
        EXPECT_EQ(sorted(ends[0]), sorted(ends[1]));
        if (c.inOrder)
        {
            EXPECT_EQ(ends[0], ends[1]);
        }
    }
    brain->Release();
}

// The runtime flag alone, 0x80000000, asks for the next ID from the counter. An explicit ID above
// the counter moves it on, so 0x80000100 makes 0x80000101 the next one, while 0x80000010 lies
// below and changes nothing.
TEST_F(GameUsersTest, RuntimeObjectIDs)
{
    ObjectModel *model = NewModel(0);
    Object *first = game->CreateRuntimeObject(model, 0x80000000u);
    Object *second = game->CreateRuntimeObject(model, 0x80000000u);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetID(), 0x80000008u);
    EXPECT_EQ(second->GetID(), 0x80000009u);
    EXPECT_EQ(first->GetRefCount(), 1u) << "the table holds the only reference";
    EXPECT_EQ(first->GetModel(), model);

    Object *explicitID = game->CreateRuntimeObject(model, 0x80000100u);
    ASSERT_NE(explicitID, nullptr);
    EXPECT_EQ(game->GetNextRuntimeObjectID(), 0x80000101u);
    EXPECT_EQ(game->CreateRuntimeObject(model, 0x80000010u)->GetID(), 0x80000010u);
    EXPECT_EQ(game->GetNextRuntimeObjectID(), 0x80000101u) << "a lower ID leaves the counter alone";

    log.Clear();
    EXPECT_EQ(game->CreateRuntimeObject(model, 5), nullptr);
    EXPECT_EQ(log.warnings, std::vector<std::string>{
                                "Trying to create a runtime object without the ID runtime flag... ignored"});
    log.Clear();
    const u32 objectsBefore = WorldContext::Get().objectFactory->GetUsedCount();
    EXPECT_EQ(game->CreateRuntimeObject(model, 0x80000100u), nullptr);
    // The same warning is logged twice for a single refused call, and both belong to the expected
    // list.
    EXPECT_EQ(log.warnings,
              std::vector<std::string>(2, "Could not create a runtime object : ID already in use..."));
    EXPECT_EQ(WorldContext::Get().objectFactory->GetUsedCount(), objectsBefore) << "the new object went back";

    EXPECT_EQ(game->FindObject(0x80000009u, 0), second);
    EXPECT_EQ(game->FindObject(0x80000077u, 0), nullptr);
    game->DestroyAllRuntimeObjects();
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    // The counter goes back to its start, so IDs handed out before can come again; one remembered
    // from earlier may then name a different object.
    EXPECT_EQ(game->GetNextRuntimeObjectID(), Game::kFirstRuntimeObjectID);
}

// A deferred destruction lists the object and leaves the deletion to Update. In between, the
// game's lookup still finds the object while a script's reference gives null.
TEST_F(GameUsersTest, DeferredDeletionEndsWithTheFrame)
{
    ObjectModel *model = NewModel(0);
    ASSERT_TRUE(game->Start());
    Object *object = game->CreateRuntimeObject(model, 0x80000000u);
    // Kept apart from the object, whose pointer must not be used once the update has deleted it.
    const u32 id = object->GetID();
    AIVariable reference;
    reference.SetObject(object);
    GameContext::Get().SetCurrentGame(game);
    EXPECT_EQ(reference.GetObject(), object);

    EXPECT_TRUE(game->DestroyRuntimeObject(id, true, false));
    EXPECT_TRUE(game->DestroyRuntimeObject(id, true, false)) << "listed twice, deleted once";
    EXPECT_EQ(game->GetPendingObjectDeletionCount(), 2u);
    EXPECT_EQ(game->FindObject(id, 0), object) << "still there until the frame ends";
    EXPECT_EQ(reference.GetObject(), nullptr) << "but scripts no longer see it";
    GameContext::Get().SetCurrentGame(nullptr);
    game->Update();
    EXPECT_EQ(game->FindObject(id, 0), nullptr);
    EXPECT_EQ(game->GetPendingObjectDeletionCount(), 0u);

    log.Clear();
    // An unknown runtime ID succeeds when deferred and fails when not, without a warning either
    // way. The single warning expected comes from 12, which lacks the runtime flag.
    EXPECT_TRUE(game->DestroyRuntimeObject(0x80000500u, true, true)) << "deferred: nothing to do is fine";
    EXPECT_FALSE(game->DestroyRuntimeObject(0x80000500u, false, true));
    EXPECT_FALSE(game->DestroyRuntimeObject(12, false, true));
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Trying to delete a non-runtime object... ignored"});
    game->Stop();
}

// A group takes the next ID and its members the ones after it: 0x80000008 for the group, then
// 0x80000009 and 0x8000000A for the children, which leaves 0x8000000B as the next.
TEST_F(GameUsersTest, RuntimeGroupsNumberTheirMembers)
{
    ObjectModel *group = NewGroupModel();
    Object *object = game->CreateRuntimeObject(group, 0x80000000u);
    ASSERT_NE(object, nullptr);
    ObjectGroupAttributes *members = object->GetGroupAttributes();
    ASSERT_EQ(members->GetChildCount(), 2u);
    EXPECT_EQ(members->GetChildAt(0)->GetID(), 0x80000009u);
    EXPECT_EQ(members->GetChildAt(1)->GetID(), 0x8000000Au);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 3u);
    EXPECT_EQ(game->GetNextRuntimeObjectID(), 0x8000000Bu);

    EXPECT_TRUE(game->DestroyRuntimeObject(object->GetID(), false, true));
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u) << "recursive: the members go too";

    // Destroying the first group did not turn the counter back, so this group is 0x8000000B and
    // its members are 0x8000000C and 0x8000000D.
    object = game->CreateRuntimeObject(group, 0x80000000u);
    Object *member = object->GetGroupAttributes()->GetChildAt(0);
    EXPECT_TRUE(game->DestroyRuntimeObject(object->GetID(), false, false));
    EXPECT_EQ(game->GetRuntimeObjectCount(), 2u) << "not recursive: the members stay registered";
    EXPECT_EQ(member->GetParent(), nullptr) << "and detached";
    // The two members outlive their group, so the next ID must stay above 0x8000000D.
    game->UpdateNextRuntimeObjectID();
    EXPECT_EQ(game->GetNextRuntimeObjectID(), 0x8000000Eu);

    // Deferred and recursive: the members are scheduled and cut loose from the group.
    object = game->CreateRuntimeObject(group, 0x80000000u);
    EXPECT_TRUE(game->DestroyRuntimeObject(object->GetID(), true, true));
    // The group and its two new members make three; the two members left from the group before are
    // registered but not scheduled.
    EXPECT_EQ(game->GetPendingObjectDeletionCount(), 3u);
    EXPECT_EQ(object->GetGroupAttributes(), nullptr);
    EXPECT_TRUE(object->state & Object::kStateDestroyPending);
}

TEST_F(GameUsersTest, ObjectsInScenesAreFoundByTheSceneKey)
{
    // The scene file must exist for LoadAllScenes below; adding the reference alone leaves the
    // scene unloaded.
    WriteScene("Hall");
    game->AddSceneReference(String("Hall"), 0);
    Scene *scene = game->GetSceneAt(0);
    Object *object = WorldContext::Get().objectFactory->CreateObject(0, 0);
    ASSERT_TRUE(scene->AddObject(object));
    object->Release();
    EXPECT_EQ(object->GetID(), 1u);
    EXPECT_EQ(game->FindObject(1, scene->GetID()), nullptr) << "an unloaded scene";
    ASSERT_TRUE(game->LoadAllScenes());
    // The assignment sits inside the check so that the new pointer is still at hand for the
    // release and the lookup.
    ASSERT_TRUE(scene->AddObject(object = WorldContext::Get().objectFactory->CreateObject(0, 0)));
    object->Release();
    EXPECT_EQ(game->FindObject(object->GetID(), scene->GetID()), object);
    EXPECT_EQ(game->FindObject(object->GetID(), 0x1234), nullptr);
}
