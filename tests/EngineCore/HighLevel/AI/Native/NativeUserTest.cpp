// The native callbacks of the user package: their edge cases as a plug-in calls them through
// its table, and each beside its script twin from Lua on the same users. The fixture's user
// 7 runs the model "Api" (onHit traces its arguments); user 9 stands for a remote player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

namespace
{
// The environment service of a host that saves and loads at once; it lists the users.
bool UserNativeSaveOrLoad(GamePlayer *player, const String *, void *calls)
{
    // The pointer is the one given at registration and must be a vector of u32. Saves and loads
    // add to the same list, so two entries of 7 mean two services for user 7.
    static_cast<std::vector<u32> *>(calls)->push_back(player->GetUserID());
    return true;
}
} // namespace

// Adds just the remote user 9 to the plug-in fixture. The tests use user 7 for the cases that work
// and user 9 for those where a callback looks at whether the user is local.
class NativeUserTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        // Must come first, since game is used below and comes from the base fixture.
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetUserPackage(), AIScriptAPI::GetApplicationPackage()});
        remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
        ASSERT_NE(remote, nullptr);
        // What makes user 9 remote; the callbacks with a local test give their neutral result from
        // here on.
        remote->SetLocal(false);
    }
    // The kind must match what the pointer points to, as the void pointer hides the type. Handles
    // end with the outermost AI call, so a test that has run a script must make new ones.
    QelX::AIVariable HandleOn(u8 kind, void *target)
    {
        return NativeHandle(engine->CreateHandle(kind, target, false));
    }
    QelX::AIVariable UserHandle(GamePlayer *target) { return HandleOn(kAIHandleUser, target); }
    // The slot number as text, used both in the Lua source passed to qeltest.call and in failure
    // messages.
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }
    // Sets a variable of the user's model "Api" from C++.
    AIVariable &ApiVariable(const char *name) { return Variable(userInstance, name); }

    GamePlayer *remote = nullptr;
};

// A bad handle and a remote user give each row's neutral result; the rows without the local
// test serve the remote user too.
TEST_F(NativeUserTest, BadHandlesAndRemoteUsersGiveNeutralResults)
{
    // These values differ from the neutral results on purpose. A priority of 9 that reads as "n0"
    // shows that the remote user was not served, and a distance of 3 that reads as "n3" shows that
    // it was.
    remote->localSoundSourceReferenceDistance = 3.0f;
    remote->localSoundSourceRolloffFactor = 2.0f;
    remote->renderPriority = 9;
    // The neutral status is 1, so 0 here tells the neutral result from the user's real one.
    remote->environmentStatus = 0;
    Object *listener = NewObject();
    remote->SetLocalSoundSourceObject(listener);
    // Well past the handles that exist, so that the handle made on the next line does not turn it
    // into a valid one.
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 100);
    const QelX::AIVariable far = UserHandle(remote);
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::string bad, remote;
    };
    // The calls pass the user and nothing else, so the rows that need more arguments also show
    // what happens when those are missing. Neutral is not zero everywhere: the two status rows
    // give 1 and the preloading status gives -1. The viewport gives four numbers even for a bad
    // handle.
    const Case cases[] = {
        {kNativeAPI_user_getID, "n0", "n9"},
        {kNativeAPI_user_isLocal, "b0", "b0"},
        {kNativeAPI_user_getRenderPriority, "n0", "n0"},
        {kNativeAPI_user_isRenderingEnabled, "b0", "b0"},
        {kNativeAPI_user_getClearMode, "n0", "n0"},
        {kNativeAPI_user_getViewport, "n0 n0 n0 n0", "n0 n0 n0 n0"},
        {kNativeAPI_user_getAIModelCount, "n0", "n0"},
        {kNativeAPI_user_getLocalSoundSourceReferenceDistance, "n0", "n3"},
        {kNativeAPI_user_getLocalSoundSourceRolloffFactor, "n0", "n2"},
        {kNativeAPI_user_getEnvironmentStatus, "n1", "n1"},
        {kNativeAPI_user_getEnvironmentSaveResult, "n0", "n0"},
        {kNativeAPI_user_getEnvironmentVariableCount, "n0", "n0"},
        {kNativeAPI_user_getEnvironmentName, "s", "s"},
        {kNativeAPI_user_getScenePreloadingStatus, "n-1", "n-1"},
        {kNativeAPI_user_getMainObject, "n0", "n0"},
        {kNativeAPI_user_getScene, "nil", "nil"},
        {kNativeAPI_user_getSceneName, "s", "s"},
        {kNativeAPI_user_getActiveCamera, "nil", "nil"},
        {kNativeAPI_user_getLocalSoundSourceObject, "nil", "h"},
        {kNativeAPI_user_saveEnvironment, "b0", "b0"},
        {kNativeAPI_user_clearEnvironment, "b0", "b0"},
        {kNativeAPI_user_setEnvironmentName, "b0", "b0"},
        {kNativeAPI_user_loadEnvironment, "b0", "b0"},
        {kNativeAPI_user_unsetEnvironmentVariable, "b0", "b0"},
        {kNativeAPI_user_getEnvironmentVariableStatus, "n1", "n1"},
        {kNativeAPI_user_hasAIModel, "b0", "b0"},
        {kNativeAPI_user_addAIModel, "b0", "b0"},
        {kNativeAPI_user_setAIVariable, "b0", "b0"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Call(c.identifier, {bad}), c.bad) << Slot(c.identifier);
        const std::string remoteResult = Call(c.identifier, {far});
        // Compared by its beginning, because the text of a handle goes on after the "h" and that
        // part is not fixed. The result for the bad handle is compared whole.
        EXPECT_EQ(remoteResult.substr(0, c.remote.size()), c.remote) << Slot(c.identifier);
    }

    // The setters with the local test change nothing on a remote user; the listener's do.
    Call(kNativeAPI_user_setRenderPriority, {far, NativeNumber(3)});
    Call(kNativeAPI_user_setViewport,
         {far, NativeNumber(0), NativeNumber(0), NativeNumber(2), NativeNumber(2)});
    // This slot writes the plug-in number of the user, as the camera test below shows. On the
    // remote user the 5 must not arrive, so pluginNumber stays 0.
    Call(kNativeAPI_user_getMainCamera, {far, NativeNumber(5)});
    Call(kNativeAPI_user_setLocalSoundSourceReferenceDistance, {far, NativeNumber(6)});
    // A negative rolloff is stored as 0 and not refused, which also shows that the setter reached
    // the remote user: the factor was 2 before.
    Call(kNativeAPI_user_setLocalSoundSourceRolloffFactor, {far, NativeNumber(-1)});
    Call(kNativeAPI_user_setLocalSoundSourceObject, {far, NativeNil()});
    EXPECT_EQ(remote->renderPriority, 9);
    // The third viewport value is the width. It is still 1, not the 2 that was passed.
    EXPECT_EQ(remote->viewport[2], 1.0f);
    EXPECT_EQ(remote->pluginNumber, 0.0f);
    EXPECT_EQ(remote->localSoundSourceReferenceDistance, 6.0f);
    EXPECT_EQ(remote->localSoundSourceRolloffFactor, 0.0f);
    EXPECT_EQ(remote->GetLocalSoundSourceObject(), nullptr);
}

// Follows one local user through viewport, priority, clear mode and cameras. The steps build on
// each other: later reads expect what earlier calls stored.
TEST_F(NativeUserTest, ViewRenderingCamerasAndPluginNumber)
{
    const QelX::AIVariable me = UserHandle(user);
    // Position values below zero and a height above 1 are accepted, so the viewport is not limited
    // to the range from 0 to 1.
    EXPECT_EQ(Call(kNativeAPI_user_setViewport,
                   {me, NativeNumber(-0.5f), NativeNumber(-1), NativeNumber(0.5f), NativeNumber(2)}),
              "b1");
    EXPECT_EQ(Call(kNativeAPI_user_getViewport, {me}), "n-0.5 n-1 n0.5 n2");
    // Each round has one negative size: a width of -0.25 goes with a height of 0.25, and a width
    // of 0.5 with a height of -0.5. Either one is enough for a refusal.
    for (const f32 width : {-0.25f, 0.5f})
    {
        EXPECT_EQ(Call(kNativeAPI_user_setViewport,
                       {me, NativeNumber(0), NativeNumber(0), NativeNumber(width), NativeNumber(-width)}),
                  "b0")
            << width;
    }
    // The earlier viewport must come back unchanged, position included, although the refused calls
    // passed 0 for it.
    EXPECT_EQ(Call(kNativeAPI_user_getViewport, {me}), "n-0.5 n-1 n0.5 n2");

    // Priority and clear mode keep the low eight bits of the number: 300 - 256 = 44. A larger
    // value wraps around and is not cut to the maximum.
    Call(kNativeAPI_user_setRenderPriority, {me, NativeNumber(300)});
    Call(kNativeAPI_user_setClearMode, {me, NativeNumber(300)});
    EXPECT_EQ(user->renderPriority, 44);
    EXPECT_EQ(user->clearMode, 44);
    EXPECT_EQ(Call(kNativeAPI_user_getRenderPriority, {me}), "n44");
    Call(kNativeAPI_user_enableRendering, {me, NativeBoolean(false)});
    EXPECT_EQ(Call(kNativeAPI_user_isRenderingEnabled, {me}), "b0");

    // The active camera falls back to the main camera; only a camera becomes active.
    Object *mainCamera = NewObject(), *camera = NewObject(), *plain = NewObject();
    // The camera attribute is what the setter looks for. The third object stays without it and
    // serves as the one to refuse.
    ASSERT_TRUE(mainCamera->CreateAttributes(Object::kAttributeCamera, false));
    ASSERT_TRUE(camera->CreateAttributes(Object::kAttributeCamera, false));
    user->SetMainCamera(mainCamera);
    QelX::AIVariable result;
    // Fetched once and called directly below, since the handle must be resolved to see which
    // camera it names.
    const NativeAPICallback getActive =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_user_getActiveCamera));
    ASSERT_EQ(getActive(1, &me, &result), 1);
    EXPECT_EQ(engine->ResolveHandle(result, kAIHandleObject), mainCamera);
    EXPECT_EQ(Call(kNativeAPI_user_setActiveCamera, {me, HandleOn(kAIHandleObject, plain)}), "b0");
    // The getter above gave the main camera while the user's own active camera is null. The
    // fallback is therefore made by the callback and not stored in the user, and the refused
    // object left nothing behind.
    EXPECT_EQ(user->GetActiveCamera(), nullptr);
    EXPECT_EQ(Call(kNativeAPI_user_setActiveCamera, {me, HandleOn(kAIHandleObject, camera)}), "b1");
    ASSERT_EQ(getActive(1, &me, &result), 1);
    EXPECT_EQ(engine->ResolveHandle(result, kAIHandleObject), camera);

    // The slots of getMainObject and getMainCamera read and write the user's plug-in
    // number; the real getters, in no slot, give the objects.
    EXPECT_EQ(Call(kNativeAPI_user_getMainObject, {me}), "n0");
    Call(kNativeAPI_user_getMainCamera, {me, NativeNumber(2.5f)});
    EXPECT_EQ(Call(kNativeAPI_user_getMainObject, {me}), "n2.5");
    // A second user shows that the plug-in number belongs to the user: it starts at 0 although
    // user 7 now holds 2.5.
    GamePlayer *fresh = game->CreatePlayer(GamePlayer::kNoUser, 0x80000000u, 0x80000000u);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Call(kNativeAPI_user_getMainObject, {UserHandle(fresh)}), "n0");
    Object *hero = NewObject();
    user->SetMainObject(hero);
    // Called by function and not through the table, because the slot of that name leads to the
    // plug-in number.
    ASSERT_EQ(NativeCallback::UserGetMainObject(1, &me, &result), 1);
    EXPECT_EQ(engine->ResolveHandle(result, kAIHandleObject), hero);
    ASSERT_EQ(NativeCallback::UserGetMainCamera(1, &me, &result), 1);
    EXPECT_EQ(engine->ResolveHandle(result, kAIHandleObject), mainCamera);
    const QelX::AIVariable far = UserHandle(remote);
    // The call still gives one result for a remote user, and that result is nil.
    ASSERT_EQ(NativeCallback::UserGetMainObject(1, &far, &result), 1);
    EXPECT_EQ(NativeDescribe(result), "nil");

    // The listener object is cleared by an argument that names no object.
    Call(kNativeAPI_user_setLocalSoundSourceObject, {me, HandleOn(kAIHandleObject, plain)});
    EXPECT_EQ(user->GetLocalSoundSourceObject(), plain);
    // Handle value 0 names no object. It clears the listener just as nil did for the remote user,
    // so a caller cannot use it to leave the listener as it is.
    Call(kNativeAPI_user_setLocalSoundSourceObject, {me, NativeHandle(0)});
    EXPECT_EQ(user->GetLocalSoundSourceObject(), nullptr);
}

// Goes from single variables through removal by pattern to the save and load services. The removal
// loop clears the environment, so the services start from what its last round left.
TEST_F(NativeUserTest, EnvironmentVariablesAndServices)
{
    const QelX::AIVariable me = UserHandle(user);
    // Status 1 stands for a name that does not exist; the nil variable made below has status 0.
    // The status thus tells the two apart where a read would give nil for both.
    EXPECT_EQ(Call(kNativeAPI_user_getEnvironmentVariableStatus, {me, NativeText("missing")}), "n1");

    // A nil value leaves a nil variable of that name, with the warning.
    log.Clear();
    // The answer is false, yet the call is not without effect: the variable exists afterwards.
    EXPECT_EQ(Call(kNativeAPI_user_setEnvironmentVariable, {me, NativeText("empty"), NativeNil()}), "b0");
    EXPECT_TRUE(log.Logged(kLogScripting, "user.setEnvironmentVariable : invalid variable type."));
    // Find does not create a variable, so a result here shows that the setter made it.
    const AIVariable *empty = user->FindEnvironmentVariable(String("empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->type, AIVariable::kTypeNil);
    EXPECT_EQ(Call(kNativeAPI_user_getEnvironmentVariableStatus, {me, NativeText("empty")}), "n0");

    // Numbers, strings and booleans are stored; a number names a variable by its text.
    EXPECT_EQ(Call(kNativeAPI_user_setEnvironmentVariable, {me, NativeNumber(7), NativeText("seven")}), "b1");
    // The number 7 became the name "7".
    EXPECT_STREQ(user->FindEnvironmentVariable(String("7"))->stringBuffer, "seven");

    // A pattern removes what it matches, case-sensitively; a plain name only itself.
    struct Case
    {
        const char *name;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"score*", {"Score1", "score", "scores", "high"}},
        {"score", {"Score1", "score1", "scoreMax", "scores", "high"}},
        {"nothing*", {"Score1", "score", "score1", "scoreMax", "scores", "high"}},
    };
    for (const Case &c : cases)
    {
        // Removal changes the set, so each round starts again from the same six names.
        user->ClearEnvironment();
        for (const char *name : {"Score1", "score", "score1", "scoreMax", "scores", "high"})
            Call(kNativeAPI_user_setEnvironmentVariable, {me, NativeText(name), NativeBoolean(true)});
        // The answer is true even for "nothing*", which matches none of the names. It says that
        // the request was carried out, not that something was removed.
        EXPECT_EQ(Call(kNativeAPI_user_unsetEnvironmentVariable, {me, NativeText(c.name)}), "b1") << c.name;
        std::vector<std::string> left;
        // Goes through the names in the order they were set, so the expected list does not depend
        // on how the environment orders its variables.
        for (const char *name : {"Score1", "score", "score1", "scoreMax", "scores", "high"})
        {
            if (user->FindEnvironmentVariable(String(name)))
                left.push_back(name);
        }
        if (std::string(c.name) == "score*")
            EXPECT_EQ(left, (std::vector<std::string>{"Score1", "high"})) << c.name;
        else
            EXPECT_EQ(left, c.left) << c.name;
    }

    // Saving with one argument saves (the fail-if-exists flag is false then).
    std::vector<u32> calls;
    // One list for both services. It is a local variable whose address is kept by the game, so
    // services must not be asked after this test ends.
    game->SetSaveEnvironmentCallback(UserNativeSaveOrLoad, &calls);
    game->SetLoadEnvironmentCallback(UserNativeSaveOrLoad, &calls);
    EXPECT_EQ(Call(kNativeAPI_user_saveEnvironment, {me}), "b1");
    // Set before the load on purpose. The service here reports success without reading anything,
    // so the title must still be there afterwards.
    EXPECT_EQ(Call(kNativeAPI_user_setEnvironmentTitle, {me, NativeText("Title")}), "b1");
    // The name passed to the load becomes the environment's name, as the read below shows.
    EXPECT_EQ(Call(kNativeAPI_user_loadEnvironment, {me, NativeText("Saved")}), "b1");
    // One save and one load, both for user 7. Setting the title asked no service.
    EXPECT_EQ(calls, (std::vector<u32>{7, 7}));
    EXPECT_EQ(Call(kNativeAPI_user_getEnvironmentName, {me}), "sSaved");
    EXPECT_EQ(Call(kNativeAPI_user_getEnvironmentTitle, {me}), "sTitle");
    EXPECT_EQ(Call(kNativeAPI_user_getEnvironmentSaveResult, {me}), "n1");
    // A name that is neither a string nor a number assigns the empty text.
    EXPECT_EQ(Call(kNativeAPI_user_setEnvironmentDescription, {me, NativeBoolean(true)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_user_getEnvironmentDescription, {me}), "s");
}

// A variable keeps the type its model declares, and setAIVariable converts a value to that type or
// refuses it. The test then looks at handlers and at adding and removing models on the same user.
TEST_F(NativeUserTest, AIModelsAndVariablesByTheirDeclaredType)
{
    AIModel *model = NewModel("Typed");
    AIVariable number, text, flag, target, table;
    number.SetType(AIVariable::kTypeNumber);
    // SetString gives the variable its type and its text together; the others get a type and keep
    // its starting value.
    text.SetString(String("x"));
    flag.SetType(AIVariable::kTypeBoolean);
    target.SetType(AIVariable::kTypeObject);
    table.SetType(AIVariable::kTypeTable);
    AddVariable(model, "n", number);
    AddVariable(model, "s", text);
    AddVariable(model, "b", flag);
    AddVariable(model, "o", target);
    AddVariable(model, "t", table);
    AddHandler(model, "onPing", "trace ( 'ping' )");
    AIModelInstance *typed = user->GetAIController()->AddInstance(model);
    // The test's own reference is no longer needed once the instance has been made from the model.
    model->Release();
    ASSERT_NE(typed, nullptr);
    const QelX::AIVariable me = UserHandle(user);
    Object *someone = NewObject();
    AIVariable::Hashtable *hashtable = nullptr;
    AIVariable holder;
    holder.SetType(AIVariable::kTypeHashtable);
    // Borrowed from holder, which must stay alive while the handle made on this table is in use.
    hashtable = holder.hashtable;
    struct Case
    {
        const char *variable;
        QelX::AIVariable value;
        // The first text is the callback's answer, the second what the variable holds afterwards.
        // The second is null when there is no variable to read.
        const char *result;
        const char *after;
    };
    // The rows run in order on one instance, so a refused row expects the value left by the row
    // before. "12" becomes the number 12, but "12a" is refused as a whole and leaves 12. The
    // string variable takes the number 4 as "4" and refuses a boolean; the boolean refuses a
    // number. Nil is accepted for an object and empties it. A table variable refuses a hashtable
    // handle.
    const Case cases[] = {
        {"n", NativeText("12"), "b1", "n12"},
        {"n", NativeText("12a"), "b0", "n12"},
        {"n", NativeNumber(3), "b1", "n3"},
        {"s", NativeNumber(4), "b1", "s4"},
        {"s", NativeBoolean(true), "b0", "s4"},
        {"b", NativeNumber(1), "b0", "b0"},
        {"b", NativeBoolean(true), "b1", "b1"},
        {"o", HandleOn(kAIHandleObject, someone), "b1", "h"},
        {"o", NativeNil(), "b1", "nil"},
        // A handle that names nothing is refused, for every handle-holding type.
        {"o", NativeHandle(engine->GetHandles().count + 50), "b0", "nil"},
        {"t", NativeHandle(engine->GetHandles().count + 50), "b0", "h"},
        {"t", HandleOn(kAIHandleHashtable, hashtable), "b0", "h"},
        {"missing", NativeNumber(1), "b0", nullptr},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(
            Call(kNativeAPI_user_setAIVariable, {me, NativeText("Typed"), NativeText(c.variable), c.value}),
            c.result)
            << c.variable << " " << NativeDescribe(c.value);
        if (!c.after)
            continue;
        QelX::AIVariable read;
        // Read from the instance and not through a getter callback, so an error there cannot hide
        // one in the setter. The type letter matters: "n12" shows that the text was converted.
        NativeResultFromAIVariable(read, Variable(typed, c.variable));
        // Compared by its beginning, since the part after "h" varies from handle to handle.
        EXPECT_EQ(NativeDescribe(read).substr(0, std::string(c.after).size()), c.after) << c.variable;
    }
    EXPECT_EQ(Call(kNativeAPI_user_hasAIModel, {me, NativeText("Typed")}), "b1");
    EXPECT_EQ(Call(kNativeAPI_user_hasAIEventHandler, {me, NativeText("Typed"), NativeText("onPing")}), "b1");
    EXPECT_EQ(Call(kNativeAPI_user_hasAIEventHandler, {me, NativeText("Typed"), NativeText("onPong")}), "b0");

    // Adding a model the user runs answers true and adds no instance; outside any handler
    // the name is taken as it is.
    const u32 instances = user->GetAIController()->GetInstanceCount();
    // True here means that the user has the model, not that it was added. An unknown name gives
    // false. The count below covers both calls.
    EXPECT_EQ(Call(kNativeAPI_user_addAIModel, {me, NativeText("Api")}), "b1");
    EXPECT_EQ(Call(kNativeAPI_user_addAIModel, {me, NativeText("Nowhere")}), "b0");
    EXPECT_EQ(user->GetAIController()->GetInstanceCount(), instances);

    // Removing the model whose handler runs keeps it; from elsewhere it goes.
    Run(userInstance,
        "qeltest.call ( " + Slot(kNativeAPI_user_removeAIModel) + ", application.getUser ( 7 ), 'Api' )");
    // The script ran in the "Api" instance and asked to remove that same model, so the instance
    // must still be at index 0.
    EXPECT_TRUE(user->GetAIController()->GetInstance(0) == userInstance);
    // The handles made before that call are gone with it.
    const QelX::AIVariable again = UserHandle(user);
    EXPECT_EQ(Call(kNativeAPI_user_hasAIModel, {again, NativeText("Typed")}), "b1");
    // Called from C++, where no handler of "Typed" is running, so this time the model is removed
    // before the next line looks for it.
    Call(kNativeAPI_user_removeAIModel, {again, NativeText("Typed")});
    EXPECT_EQ(Call(kNativeAPI_user_hasAIModel, {again, NativeText("Typed")}), "b0");
}

// The event must reach the handler before the call returns, so the traces are read directly after
// it without a flush of the message queue.
TEST_F(NativeUserTest, SendEventImmediateRunsTheHandlerAtOnce)
{
    HUDTree *tree = user->GetHUDTree();
    ASSERT_NE(tree, nullptr);
    // Its handle is of a kind that an event cannot carry; it serves the row with the unsupported
    // argument.
    void *label = tree->CreateComponent(kHUDComponentLabel, nullptr);
    // Handles last as long as the outermost AI call: each case makes its own.
    struct Case
    {
        GamePlayer *target;
        const char *model;
        // Puts the label's handle before the row's other arguments. It cannot stand in the table
        // itself, because handles do not last from one call to the next.
        bool labelFirst;
        std::vector<QelX::AIVariable> arguments;
        std::vector<std::string> traced;
    };
    // The handler traces three values. Missing ones arrive as nil, and the fourth of the first row
    // is not shown. The label leaves no gap: with it in front, 1 and "x" still come first and
    // second. A model the user does not run and a remote user give neither a trace nor an error.
    const Case cases[] = {
        {user,
         "Api",
         false,
         {NativeNil(), NativeNumber(3), NativeText("s"), NativeBoolean(true)},
         {"onHit nil 3 s"}},
        {user, "Api", false, {}, {"onHit nil nil nil"}},
        {user, "Api", true, {NativeNumber(1), NativeText("x")}, {"onHit 1 x nil"}},
        {user, "Missing", false, {NativeNumber(1)}, {}},
        {remote, "Api", false, {NativeNumber(1)}, {}},
    };
    for (const Case &c : cases)
    {
        // The user, the model and the event name come first; what follows is passed to the
        // handler.
        std::vector<QelX::AIVariable> arguments = {UserHandle(c.target), NativeText(c.model),
                                                   NativeText("onHit")};
        if (c.labelFirst)
            arguments.push_back(HandleOn(kAIHandleHUDComponent, label));
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Traces and warnings are cleared for each row, or a row could pass on what an earlier one
        // left.
        Traced().clear();
        log.Clear();
        EXPECT_EQ(Call(kNativeAPI_user_sendEventImmediate, arguments), "");
        EXPECT_EQ(Traced(), c.traced) << arguments.size();
        // The warning is expected for the label row and must be absent in the others.
        EXPECT_EQ(log.Logged(kLogScripting,
                             "user.sendEventImmediate ( ) : Unsupported handle argument type : "
                             "only use object handles"),
                  c.labelFirst);
    }
    // Nothing was queued: a flush delivers nothing.
    Traced().clear();
    game->GetMessageQueue()->Flush();
    EXPECT_TRUE(Traced().empty());

    // Nil arrives as an empty object reference (nil to the script), and every value in its
    // own slot.
    AIModel *probe = NewModel("Probe");
    // Five parameters for four values: the last shows that nothing is passed beyond what was sent.
    // The types are traced for a and e because nil would look the same as an empty reference in
    // plain text.
    AddHandler(probe, "onAll", "trace ( type ( a ), b, c, tostring ( d ), type ( e ) )", 0, "a, b, c, d, e");
    ASSERT_NE(user->GetAIController()->AddInstance(probe), nullptr);
    probe->Release();
    Traced().clear();
    Call(kNativeAPI_user_sendEventImmediate,
         {UserHandle(user), NativeText("Probe"), NativeText("onAll"), NativeNil(), NativeNumber(3),
          NativeText("s"), NativeBoolean(true)});
    EXPECT_EQ(Traced(), (std::vector<std::string>{"nil 3 s true nil"}));

    // Past the 64 slots the arguments are dropped with one warning.
    std::vector<QelX::AIVariable> many = {UserHandle(user), NativeText("Api"), NativeText("onHit")};
    // The values 0 to 69 are six more than 64 slots hold. The first three must still arrive as 0,
    // 1 and 2, so it is the end of the list that is lost.
    for (int i = 0; i < 70; ++i)
        many.push_back(NativeNumber(f32(i)));
    Traced().clear();
    log.Clear();
    Call(kNativeAPI_user_sendEventImmediate, many);
    EXPECT_EQ(Traced(), (std::vector<std::string>{"onHit 0 1 2"}));
    // One warning for the whole call and not one for each dropped argument.
    EXPECT_EQ(log.warnings.size(), 1u);
}

// The getters and actions against their script functions on the same users.
TEST_F(NativeUserTest, TwinsGiveTheSameResults)
{
    // Set to something of their own, so that the twins do not agree merely because both give a
    // default.
    user->environmentTitle = "T";
    user->localSoundSourceRolloffFactor = 0.5f;
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    // The rows share the users and run in order, so the getters stand before the rows that change
    // something. Within a row the callback runs first and the script function works on what it
    // left. With 'v*' the callback removes the variable and the script function finds none, and
    // the answers must still agree.
    const Case cases[] = {
        {"getID", kNativeAPI_user_getID, ""},
        {"isLocal", kNativeAPI_user_isLocal, ""},
        {"getRenderPriority", kNativeAPI_user_getRenderPriority, ""},
        {"isRenderingEnabled", kNativeAPI_user_isRenderingEnabled, ""},
        {"getClearMode", kNativeAPI_user_getClearMode, ""},
        {"getViewport", kNativeAPI_user_getViewport, ""},
        {"getAIModelCount", kNativeAPI_user_getAIModelCount, ""},
        {"getLocalSoundSourceReferenceDistance", kNativeAPI_user_getLocalSoundSourceReferenceDistance, ""},
        {"getLocalSoundSourceRolloffFactor", kNativeAPI_user_getLocalSoundSourceRolloffFactor, ""},
        {"getEnvironmentStatus", kNativeAPI_user_getEnvironmentStatus, ""},
        {"getEnvironmentSaveResult", kNativeAPI_user_getEnvironmentSaveResult, ""},
        {"getEnvironmentLoadResult", kNativeAPI_user_getEnvironmentLoadResult, ""},
        {"getEnvironmentVariableCount", kNativeAPI_user_getEnvironmentVariableCount, ""},
        {"getEnvironmentName", kNativeAPI_user_getEnvironmentName, ""},
        {"getEnvironmentTitle", kNativeAPI_user_getEnvironmentTitle, ""},
        {"getEnvironmentDescription", kNativeAPI_user_getEnvironmentDescription, ""},
        {"getScenePreloadingStatus", kNativeAPI_user_getScenePreloadingStatus, ""},
        {"getSceneName", kNativeAPI_user_getSceneName, ""},
        {"hasAIModel", kNativeAPI_user_hasAIModel, ", 'Api'"},
        {"hasAIModel", kNativeAPI_user_hasAIModel, ", 'Ap'"},
        {"hasAIEventHandler", kNativeAPI_user_hasAIEventHandler, ", 'Api', 'onHit'"},
        {"hasAIEventHandler", kNativeAPI_user_hasAIEventHandler, ", 'Api', 'onMiss'"},
        {"getEnvironmentVariableStatus", kNativeAPI_user_getEnvironmentVariableStatus, ", 'none'"},
        {"setViewport", kNativeAPI_user_setViewport, ", 0, 0, -1, 1"},
        {"setViewport", kNativeAPI_user_setViewport, ", 0.25, 0, 0.5, 1"},
        {"setActiveCamera", kNativeAPI_user_setActiveCamera, ", nil"},
        {"clearEnvironment", kNativeAPI_user_clearEnvironment, ""},
        {"saveEnvironment", kNativeAPI_user_saveEnvironment, ""},
        {"setEnvironmentName", kNativeAPI_user_setEnvironmentName, ", 'Env'"},
        {"setEnvironmentVariable", kNativeAPI_user_setEnvironmentVariable, ", 'v', 2"},
        {"unsetEnvironmentVariable", kNativeAPI_user_unsetEnvironmentVariable, ", 'v*'"},
        {"addAIModel", kNativeAPI_user_addAIModel, ", 'Nowhere'"},
    };
    // User 7 is local, 9 is remote, and 123 was not created, so its handle names no user. The last
    // two compare the neutral results of the twins.
    for (const char *who : {"7", "9", "123"})
    {
        for (const Case &t : cases)
        {
            // Put into the code twice, so each of the two calls fetches the user for itself.
            const std::string u = "application.getUser ( " + std::string(who) + " )";
            const std::vector<std::string> traced =
                Run(userInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                      Slot(t.identifier) + ", " + u + t.arguments + " ) )\ntrace ( user." +
                                      t.function + " ( " + u + t.arguments + " ) )");
            // Without two traces the comparison below would read past the end; a script that stops
            // with an error ends the test here.
            ASSERT_EQ(traced.size(), 2u) << t.function;
            EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << who << t.arguments << " )";
        }
    }
}
