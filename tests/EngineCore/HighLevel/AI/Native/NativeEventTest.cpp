// The native event callbacks as a plug-in calls them through its table: the tail of event
// arguments, the warnings for what a message cannot carry, delays, the scene-wide events,
// events run at once, and each beside its script twin on the same targets. The fixture's
// object and user 7 run the model "Api"; the object and a second object of the scene run
// "Probe", the second object also "Folder/Deep".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Core/ByteOrder.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

class NativeEventTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetObjectPackage(), AIScriptAPI::GetUserPackage(),
                          AIScriptAPI::GetScenePackage(), AIScriptAPI::GetApplicationPackage()});
        lua_register(L, "eventScene", PushEventScene);
        scene = EventScene() = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        ASSERT_NE(scene, nullptr);
        game->AddSceneReference(String("Level"), 0);
        scene->flags |= Scene::kSceneLoaded;
        second = NewObject();
        ASSERT_TRUE(second->CreateAIController());
        ASSERT_TRUE(scene->AddObject(object));
        ASSERT_TRUE(scene->AddObject(second));

        AIModel *probe = NewModel("Probe");
        AddHandler(probe, "onAll",
                   "trace ( 'Probe', a, b, tostring ( c ), tostring ( d ), tostring ( e ~= nil ) )", 0,
                   "a, b, c, d, e");
        AddHandler(probe, "onMany", "trace ( arg.n, arg[arg.n] )", 0, "...");
        AIModel *deep = NewModel("Folder/Deep");
        AddHandler(deep, "onAll", "trace ( 'Deep', a )", 0, "a, b, c, d, e");
        ASSERT_NE(AIController::Of(object)->AddInstance(probe), nullptr);
        ASSERT_NE(AIController::Of(second)->AddInstance(probe), nullptr);
        ASSERT_NE(AIController::Of(second)->AddInstance(deep), nullptr);
        ASSERT_NE(user->GetAIController()->AddInstance(probe), nullptr);
        probe->Release();
        deep->Release();
        game->GetMessageQueue()->Clear();
    }
    void TearDown() override
    {
        scene->Clear();
        scene->Release();
        EventScene() = nullptr;
        QelTestPluginFixture::TearDown();
    }
    QelX::AIVariable HandleOn(u8 kind, void *target)
    {
        return NativeHandle(engine->CreateHandle(kind, target, false));
    }
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }
    // Delivers what is queued (the delayed records after `elapsed` seconds); what the
    // handlers traced.
    std::vector<std::string> Deliver(f32 elapsed = 0.0f)
    {
        Traced().clear();
        if (elapsed > 0.0f)
            game->GetMessageQueue()->AdvanceDelayed(elapsed);
        game->GetMessageQueue()->Flush();
        return Traced();
    }
    // The kind and target (object or scene ID, user ID) of each queued record.
    std::vector<std::pair<u32, u32>> EventRecords() const
    {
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
    static Scene *&EventScene()
    {
        static Scene *held = nullptr;
        return held;
    }
    static int PushEventScene(lua_State *state)
    {
        AIScriptAPI::PushHandle(state, kAIHandleScene, EventScene());
        return 1;
    }

    Scene *scene = nullptr;
    Object *second = nullptr;
};

// The tail arrives in order, nil as an empty object; a scene handle and a value of no plug-in
// type are left out with the warning of each row, at its level and with its prefix.
TEST_F(NativeEventTest, QueuedEventsCarryTheirTailInOrder)
{
    QelX::AIVariable odd = NativeNumber(1);
    odd.type = 4;
    struct Case
    {
        NativeAPIIdentifier identifier;
        bool toUser, post;
        const char *prefix;
        bool asError;
    };
    const Case cases[] = {
        {kNativeAPI_object_sendEvent, false, false, "object.sendEvent: ", true},
        {kNativeAPI_object_postEvent, false, true, "", true},
        {kNativeAPI_user_sendEvent, true, false, "", false},
        {kNativeAPI_user_postEvent, true, true, "", false},
    };
    // Handles last as long as the outermost AI call, which each delivery ends: each call
    // makes its own.
    for (const Case &c : cases)
    {
        const auto tail = [&](u32 t) -> std::vector<QelX::AIVariable>
        {
            std::vector<QelX::AIVariable> arguments = {c.toUser ? HandleOn(kAIHandleUser, user)
                                                                : HandleOn(kAIHandleObject, object)};
            if (c.post)
                arguments.push_back(NativeText("0.5"));
            arguments.push_back(NativeText("Probe"));
            arguments.push_back(NativeText("onAll"));
            const std::vector<QelX::AIVariable> tails[] = {
                {},
                {NativeNumber(1.5f), NativeText("text"), NativeBoolean(true), NativeNil(),
                 HandleOn(kAIHandleObject, second)},
                {HandleOn(kAIHandleScene, scene), NativeNumber(2), odd, NativeText("after")},
            };
            arguments.insert(arguments.end(), tails[t].begin(), tails[t].end());
            return arguments;
        };
        const std::vector<std::string> delivered[] = {
            {"Probe nil nil nil nil false"},
            {"Probe 1.5 text true nil true"},
            {"Probe 2 after nil nil false"},
        };
        for (u32 t = 0; t < 3; ++t)
        {
            log.Clear();
            EXPECT_EQ(Call(c.identifier, tail(t)), "");
            if (c.post)
            {
                EXPECT_TRUE(Deliver(0.4f).empty()) << Slot(c.identifier);
                EXPECT_EQ(Deliver(0.2f), delivered[t]) << Slot(c.identifier) << " " << t;
            }
            else
                EXPECT_EQ(Deliver(), delivered[t]) << Slot(c.identifier) << " " << t;
            const std::vector<std::string> &level = c.asError ? log.errors : log.warnings;
            const std::string prefix = c.prefix;
            const size_t expected = t == 2 ? 1 : 0;
            EXPECT_EQ(LogCapture::Count(
                          level, prefix + "Unsupported handle argument type : only use object handles"),
                      expected)
                << Slot(c.identifier);
            EXPECT_EQ(
                LogCapture::Count(
                    level, prefix + "Unsupported argument : please contact support (because it should be)"),
                expected)
                << Slot(c.identifier);
            // On the scripting channel.
            EXPECT_EQ(
                log.Logged(kLogScripting,
                           prefix + "Unsupported argument : please contact support (because it should be)"),
                t == 2);
        }
    }

    // A delay given as a boolean is 0.
    Call(kNativeAPI_object_postEvent,
         {HandleOn(kAIHandleObject, object), NativeBoolean(true), NativeText("Probe"), NativeText("onAll")});
    EXPECT_EQ(Deliver(0.01f), (std::vector<std::string>{"Probe nil nil nil nil false"}));
}

// A message keeps the event name and 254 values; the queue warns for each further one.
TEST_F(NativeEventTest, AMessageKeepsItsFirst255Arguments)
{
    std::vector<QelX::AIVariable> arguments = {HandleOn(kAIHandleUser, user), NativeText("Probe"),
                                               NativeText("onMany")};
    for (int i = 0; i < 300; ++i)
        arguments.push_back(NativeNumber(f32(i)));
    log.Clear();
    Call(kNativeAPI_user_sendEvent, arguments);
    EXPECT_EQ(LogCapture::Count(log.warnings, "Too many message arguments (max 255)"), 46u);
    EXPECT_EQ(Deliver(), (std::vector<std::string>{"254 253"}));
}

// A handle that names nothing, or another kind, sends nothing and logs nothing; a remote user
// still gets its user events.
TEST_F(NativeEventTest, RefusedHandlesSendNothingAndRemoteUsersStillHear)
{
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 40);
    const QelX::AIVariable wrongKind = HandleOn(kAIHandleUser, user);
    const NativeAPIIdentifier identifiers[] = {kNativeAPI_object_sendEvent,
                                               kNativeAPI_object_postEvent,
                                               kNativeAPI_object_sendEventImmediate,
                                               kNativeAPI_user_sendEvent,
                                               kNativeAPI_user_postEvent,
                                               kNativeAPI_scene_sendEventToAllObjects,
                                               kNativeAPI_scene_sendEventToAllUsers};
    for (const NativeAPIIdentifier identifier : identifiers)
    {
        for (const QelX::AIVariable &first : {bad, NativeHandle(0), NativeNumber(1)})
        {
            Traced().clear();
            log.Clear();
            Call(identifier, {first, NativeText("*"), NativeText("onAll"), NativeText("x"), NativeNumber(1)});
            EXPECT_TRUE(EventRecords().empty()) << Slot(identifier);
            EXPECT_TRUE(Traced().empty()) << Slot(identifier);
            EXPECT_TRUE(log.warnings.empty() && log.errors.empty()) << Slot(identifier);
        }
    }
    Call(kNativeAPI_object_sendEventImmediate, {wrongKind, NativeText("Probe"), NativeText("onAll")});
    EXPECT_TRUE(Traced().empty());

    GamePlayer *remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
    ASSERT_NE(remote, nullptr);
    remote->SetLocal(false);
    Call(kNativeAPI_user_sendEvent,
         {HandleOn(kAIHandleUser, remote), NativeText("Probe"), NativeText("onAll"), NativeNumber(9)});
    EXPECT_EQ(EventRecords(), (std::vector<std::pair<u32, u32>>{{17u, 9u}}));
}

TEST_F(NativeEventTest, SceneEventsReachTheSelectedInstancesAndUsers)
{
    struct Case
    {
        QelX::AIVariable model;
        std::vector<std::string> delivered;
    };
    const Case cases[] = {
        {NativeText("*"), {"Probe 3 nil nil nil false", "Probe 3 nil nil nil false", "Deep 3"}},
        {NativeText("Folder/Deep"), {"Deep 3"}},
        {NativeText("Deep"), {}},
        {NativeText("Probe"), {"Probe 3 nil nil nil false", "Probe 3 nil nil nil false"}},
        {NativeNil(), {}},
    };
    for (const Case &c : cases)
    {
        Call(kNativeAPI_scene_sendEventToAllObjects,
             {HandleOn(kAIHandleScene, scene), c.model, NativeText("onAll"), NativeNumber(3)});
        EXPECT_EQ(Deliver(), c.delivered) << NativeDescribe(c.model);
    }
    // The wildcard asks for the handler: no model of the scene's objects has onMissing.
    Call(kNativeAPI_scene_sendEventToAllObjects,
         {HandleOn(kAIHandleScene, scene), NativeText("*"), NativeText("onMissing")});
    EXPECT_TRUE(EventRecords().empty());

    // One scene-addressed message, then one per user the scene holds; only the users' run.
    GamePlayer *other = game->CreatePlayer(3, 0x80000000u, 0x80000000u);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(game->CreatePlayer(5, 0x80000000u, 0x80000000u), nullptr);
    AIModel *probe = NewModel("Probe");
    ASSERT_NE(other->GetAIController()->AddInstance(probe), nullptr);
    probe->Release();
    scene->AddUser(user->GetUserID());
    scene->AddUser(other->GetUserID());
    log.Clear();
    Call(kNativeAPI_scene_sendEventToAllUsers,
         {HandleOn(kAIHandleScene, scene), NativeText("Probe"), NativeText("onAll"), NativeNumber(4),
          HandleOn(kAIHandleScene, scene)});
    std::vector<std::pair<u32, u32>> expected = {{34u, scene->GetID()}};
    for (u32 i = 0; i < game->GetUserCount(); ++i)
    {
        if (scene->HasUser(game->GetUserAt(i)->GetUserID()))
            expected.emplace_back(17u, game->GetUserAt(i)->GetUserID());
    }
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(EventRecords(), expected);
    // The scene handle in the tail is warned about once per message.
    EXPECT_EQ(LogCapture::Count(log.warnings, "Unsupported handle argument type : only use object handles"),
              3u);
    EXPECT_EQ(Deliver(),
              (std::vector<std::string>{"Probe 4 nil nil nil false", "Probe 4 nil nil nil false"}));
}

TEST_F(NativeEventTest, SendEventImmediateRunsTheHandlerBeforeReturning)
{
    // The instance is found by its model's name without folder; a scene handle is left out.
    Call(kNativeAPI_object_sendEventImmediate,
         {HandleOn(kAIHandleObject, second), NativeText("Deep"), NativeText("onAll"),
          HandleOn(kAIHandleScene, scene), NativeNumber(7)});
    EXPECT_EQ(Traced(), (std::vector<std::string>{"Deep 7"}));
    EXPECT_TRUE(log.Logged(kLogScripting,
                           "object.sendEventImmediate: Unsupported handle argument type : only "
                           "use object handles"));
    EXPECT_TRUE(EventRecords().empty());

    // A handler that calls the API and raises events at once itself.
    AIModel *relay = NewModel("Relay");
    AddHandler(relay, "onRelay",
               "trace ( 'relay', n )\n"
               "if n > 0 then qeltest.call ( " +
                   Slot(kNativeAPI_object_sendEventImmediate) +
                   ", o, 'Relay', 'onRelay', o, n - 1 ) end\n"
                   "trace ( 'back', n, object.getAIModelCount ( o ) )",
               0, "o, n");
    ASSERT_NE(AIController::Of(object)->AddInstance(relay), nullptr);
    relay->Release();
    Traced().clear();
    Call(kNativeAPI_object_sendEventImmediate,
         {HandleOn(kAIHandleObject, object), NativeText("Relay"), NativeText("onRelay"),
          HandleOn(kAIHandleObject, object), NativeNumber(2)});
    EXPECT_EQ(Traced(), (std::vector<std::string>{"relay 2", "relay 1", "relay 0", "back 0 3", "back 1 3",
                                                  "back 2 3"}));

    // Past 64 values the rest are left out, with one error.
    std::vector<QelX::AIVariable> many = {HandleOn(kAIHandleObject, object), NativeText("Probe"),
                                          NativeText("onMany")};
    for (int i = 0; i < 70; ++i)
        many.push_back(NativeNumber(f32(i)));
    Traced().clear();
    log.Clear();
    Call(kNativeAPI_object_sendEventImmediate, many);
    EXPECT_EQ(Traced(), (std::vector<std::string>{"64 63"}));
    EXPECT_EQ(log.errors,
              (std::vector<std::string>{"object.sendEventImmediate: Too many event arguments (max 64)"}));
    EXPECT_TRUE(log.warnings.empty());
}

// Each callback beside its script function on the same targets: what the handlers receive.
TEST_F(NativeEventTest, TwinsDeliverTheSameEvents)
{
    scene->AddUser(user->GetUserID());
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
        f32 elapsed;
    };
    const char *const o = "testPackage.handle ( 2 )";
    const Case cases[] = {
        {"object.sendEvent", kNativeAPI_object_sendEvent, "O, 'Probe', 'onAll', 1.5, 'x', true, nil, O", 0},
        {"object.sendEvent", kNativeAPI_object_sendEvent, "O, 'Probe', 'onAll', eventScene ( ), 2", 0},
        {"object.postEvent", kNativeAPI_object_postEvent, "O, 0.25, 'Probe', 'onAll', 'y'", 0.5f},
        {"object.sendEventImmediate", kNativeAPI_object_sendEventImmediate, "O, 'Probe', 'onAll', 3, 'z'", 0},
        {"object.sendEventImmediate", kNativeAPI_object_sendEventImmediate, "O, 'Api', 'onHit', 3", 0},
        {"user.sendEvent", kNativeAPI_user_sendEvent, "application.getUser ( 7 ), 'Probe', 'onAll', 4, O", 0},
        {"user.postEvent", kNativeAPI_user_postEvent, "application.getUser ( 7 ), 1, 'Api', 'onHit', 5",
         2.0f},
        {"scene.sendEventToAllObjects", kNativeAPI_scene_sendEventToAllObjects,
         "eventScene ( ), '*', 'onAll', 6", 0},
        {"scene.sendEventToAllObjects", kNativeAPI_scene_sendEventToAllObjects,
         "eventScene ( ), 'Folder/Deep', 'onAll', 6", 0},
        {"scene.sendEventToAllUsers", kNativeAPI_scene_sendEventToAllUsers,
         "eventScene ( ), 'Api', 'onHit', 8", 0},
    };
    InstallTestPackage();
    for (const Case &c : cases)
    {
        std::string arguments = c.arguments;
        for (size_t at = arguments.find('O'); at != std::string::npos; at = arguments.find('O', at + 1))
        {
            if ((at == 0 || arguments[at - 1] == ' ') &&
                (at + 1 == arguments.size() || arguments[at + 1] == ','))
                arguments.replace(at, 1, o);
        }
        std::vector<std::string> heard[2];
        const std::string calls[2] = {"qeltest.call ( " + Slot(c.identifier) + ", " + arguments + " )",
                                      std::string(c.function) + " ( " + arguments + " )"};
        for (int side = 0; side < 2; ++side)
        {
            heard[side] = Run(objectInstance, calls[side]);
            const std::vector<std::string> later = Deliver(c.elapsed);
            heard[side].insert(heard[side].end(), later.begin(), later.end());
        }
        EXPECT_FALSE(heard[0].empty()) << calls[0];
        EXPECT_EQ(heard[0], heard[1]) << calls[0];
    }
}

// End to end: a game's user AI hands its user to the project's plug-in in onInit, the plug-in
// sends that user an event through its table, and the user AI's handler logs what arrived.
TEST_F(NativeEventTest, APlugInsEventReachesTheUserAIOfTheGame)
{
    AIModel *greeter = NewModel("Greeter");
    AddHandler(greeter, "onInit",
               "qeltest.call ( " + Slot(kNativeAPI_user_sendEvent) +
                   ", application.getCurrentUser ( ), 'Greeter', 'onGreet', 1.5, 'text', true )");
    AddHandler(greeter, "onGreet", "log.message ( 'greeted ', n, ' ', s, ' ', b )", 0, "n, s, b");
    ASSERT_TRUE(game->AddUserAIModel(greeter));
    greeter->Release();
    // The game's current user, made afresh, runs the game's user AI.
    const u32 id = game->GetDefaultUserID();
    game->DestroyPlayer(id);
    ASSERT_NE(game->CreatePlayer(id, 0x80000000u, 0x80000000u), nullptr);
    log.Clear();
    // onInit runs in the first frame; the event is delivered in the next.
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_TRUE(game->Update());
    EXPECT_EQ(LogCapture::Count(log.messages, "greeted 1.5 text true"), 1u)
        << (log.messages.empty() ? std::string("(nothing logged)") : log.messages.back());
}
