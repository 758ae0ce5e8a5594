// The script package "user", called from Lua by a running AI: the package object, the user
// handle and the model lookup, identity and scenes, queued and immediate events, the view
// and the local sound source, the environment and the AI models. The game holds the local
// users 7 (the fixture's) and 8 and the remote user 9; the scenes "Arena" (empty on file)
// and "Land" (a terrain); user 7 runs "Api", "Folder/Chat" (its handlers trace the Lua type
// and value of every argument) and "Hero" (a variable of each type).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptUserScenes.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"

namespace
{
// The objects scripts reach with userTestObject ( i ).
std::vector<Object *> &UserTestObjects()
{
    // A function-local static, because the Lua callbacks below are plain functions without access
    // to the fixture. It outlives each test, so SetUp empties it. It stores bare pointers and
    // takes no reference on the objects.
    static std::vector<Object *> objects;
    return objects;
}

// userTestUser ( nID ): a new handle on the game's user of that ID; nil without one.
int UserTestUser(lua_State *L)
{
    // Without a current game the answer is nil, the same as for an unknown ID, so a script sees
    // one kind of failure. GetUnsignedArgument reads the Lua number as an unsigned ID.
    Game *game = GameContext::Get().GetCurrentGame();
    GamePlayer *player = game ? game->GetPlayer(AIScriptAPI::GetUnsignedArgument(L, 1)) : nullptr;
    if (!player)
        return AIScriptAPI::PushNil(L);
    AIScriptAPI::PushHandle(L, kAIHandleUser, player);
    return 1;
}

// userTestObject ( i ): a new handle on the test's object i (1-based).
int UserTestObject(lua_State *L)
{
    // The index is unsigned and counts from 1, so 0 has to be refused before 1 is subtracted:
    // otherwise index - 1 would wrap round to a huge position. With two objects registered, 1 and
    // 2 give handles, while 0 and 3 give nil.
    const u32 index = AIScriptAPI::GetUnsignedArgument(L, 1);
    if (index < 1 || index > UserTestObjects().size())
        return AIScriptAPI::PushNil(L);
    AIScriptAPI::PushHandle(L, kAIHandleObject, UserTestObjects()[index - 1]);
    return 1;
}

// userTestName ( h ): the name of the scene a scene handle names, the ID of the object an
// object handle names, the item count of a table handle; "nil" for nil, "?" for anything
// else.
int UserTestName(lua_State *L)
{
    // nil is answered before any handle is resolved, so that a function returning nil traces as
    // "nil" and stays distinct from "?", which stands for a value that is there but resolves to
    // none of the three kinds. The test on destroyed instances depends on that difference.
    if (lua_isnil(L, 1))
        return AIScriptAPI::PushText(L, "nil");
    // ResolveHandle gives an untyped pointer, so the kind asked for has to match the type cast to.
    // A null result means that the value is no live handle of this kind, and the next kind is
    // tried.
    if (auto *scene = static_cast<Scene *>(AIScriptAPI::ResolveHandle(L, 1, kAIHandleScene)))
        return AIScriptAPI::PushString(L, scene->name);
    // The ID goes out as a 32-bit float, which holds whole numbers exactly up to 2^24. Keeping the
    // low 24 bits (at most 16777215) makes the number come back unrounded. IDOf masks in the same
    // way, so the two texts can be compared.
    if (auto *object = static_cast<Object *>(AIScriptAPI::ResolveHandle(L, 1, kAIHandleObject)))
        return AIScriptAPI::PushNumber(L, f32(object->GetID() & 0xFFFFFF));
    if (auto *table = static_cast<AIVariable::Table *>(AIScriptAPI::ResolveHandle(L, 1, kAIHandleTable)))
        return AIScriptAPI::PushNumber(L, f32(table->count));
    return AIScriptAPI::PushText(L, "?");
}

// Traces the handler's name, its argument count, then each argument's Lua type and value
// (for a handle, what userTestName gives).
constexpr const char kUserTestTraceArguments[] =
    "local t = { name, arg.n } for i = 1, arg.n do local v = arg[i] "
    "if type ( v ) == 'userdata' then v = userTestName ( v ) end "
    "t[i + 2] = type ( arg[i] ) .. ':' .. tostring ( v ) end trace ( unpack ( t ) )";

// The tests work from both sides: they run Lua text inside user 7's "Api" instance through Lua or
// Eval and compare the traced text, then check the same state on the C++ objects. Expected values
// are therefore mostly strings, with a function's results separated by spaces.
class AIScriptAPI_UserTest : public HeadlessDevice<ScriptAPIFixture>
{
  protected:
    void SetUp() override
    {
        // The base class has to run first, since everything below uses the Lua state, the game and
        // the user it prepares. A failed ASSERT inside it leaves that function alone and control
        // returns here, which is why the next line asks for a fatal failure before going on.
        HeadlessDevice<ScriptAPIFixture>::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        InstallTestPackage();
        RegisterPackages({AIScriptAPI::GetUserPackage()});
        // These become Lua globals. The tracing handlers added to "Folder/Chat" call userTestName,
        // and its onQuit and onDrop call userTestUser, so the names must be registered before any
        // of those handlers run.
        lua_register(L, "userTestUser", UserTestUser);
        lua_register(L, "userTestObject", UserTestObject);
        lua_register(L, "userTestName", UserTestName);
        // Objects left by the previous test must go: their pointers belong to a game that is no
        // longer the current one, and they would shift the numbering, so that userTestObject ( 1 )
        // would not name the first object this test adds.
        UserTestObjects().clear();
        // "Api" is installed first, which gives it index 0 among the user's models; "Folder/Chat"
        // and "Hero" follow as 1 and 2. The test of getAIModelNameAt relies on this order.
        AIModel *api = NewApiModel({});
        Install(api);
        api->Release();

        // "Folder/Chat": handlers that trace their arguments; onQuit removes its own model.
        AIModel *chat = NewModel("Folder/Chat");
        // The "..." parameter list makes the handlers take any number of arguments, with their
        // count in arg.n. For onHit called with ( 1, 's' ) the trace reads "onHit 2 number:1
        // string:s". Each argument is turned into text before it is stored, so a nil argument
        // becomes "nil:nil" and leaves no hole in the table for unpack to stop at.
        for (const char *handler : {"onHit", "onPing"})
            AddHandler(chat, handler,
                       "local name = '" + std::string(handler) + "' " + kUserTestTraceArguments, 0, "...");
        // The removal takes the full resource name 'Folder/Chat', the lookup after it the short
        // name 'Chat'. The trace after the removal also shows that the handler's own code goes on
        // running to its end.
        AddHandler(chat, "onQuit",
                   "user.removeAIModel ( userTestUser ( 7 ), 'Folder/Chat' ) "
                   "trace ( 'stays', tostring ( user.hasAIModel ( userTestUser ( 7 ), 'Chat' ) ) )");
        // onDrop removes the model whose call is waiting for it to return.
        AddHandler(chat, "onDrop", "user.removeAIModel ( userTestUser ( 7 ), 'Api' )");
        // The instance is what keeps the model in use from here on: the Release that follows gives
        // up the reference NewModel returned. The pointer must be taken before that.
        chatInstance = user->GetAIController()->AddInstance(chat);
        chat->Release();
        ASSERT_NE(chatInstance, nullptr);

        // "Hero": a variable of each type, and a state.
        AIModel *hero = NewModel("Hero");
        AIVariable number, text, flag, table, object, hashtable, xml;
        // SetType comes before any write to a value, because it selects which member of the
        // variable is in use; table.table, for one, is followed straight after the type is set.
        number.SetType(AIVariable::kTypeNumber);
        number.number = 12.0f;
        text.SetString(String("hi"));
        flag.SetType(AIVariable::kTypeBoolean);
        table.SetType(AIVariable::kTypeTable);
        // "bag" starts with one item, the number 12. Later tests read that count as "1" through
        // userTestName, so adding an item here changes their expected text.
        table.table->Add(number);
        object.SetType(AIVariable::kTypeObject);
        hashtable.SetType(AIVariable::kTypeHashtable);
        xml.SetType(AIVariable::kTypeXML);
        AddVariable(hero, "score", number);
        AddVariable(hero, "name", text);
        AddVariable(hero, "alive", flag);
        AddVariable(hero, "bag", table);
        AddVariable(hero, "target", object);
        AddVariable(hero, "map", hashtable);
        AddVariable(hero, "doc", xml);
        AddState(hero, "Idle");
        // The hero pointer is released just below, but the test on remote users reads
        // heroInstance->model much later, so the model has to stay alive through its instance.
        heroInstance = user->GetAIController()->AddInstance(hero);
        hero->Release();
        ASSERT_NE(heroInstance, nullptr);

        // Both users are made by the same call with the same settings apart from the ID. Being
        // remote comes solely from SetLocal ( false ) below, so where u8 and u9 answer differently
        // from equal state, that flag is the reason.
        second = game->CreatePlayer(8, 0x80000000u, 0x80000000u);
        remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(remote, nullptr);
        remote->SetLocal(false);

        // The scenes: "Arena" empty on file, "Land" with a terrain.
        ASSERT_TRUE(WriteData("Scenes/keep", ""));
        // The helper reports problems as fatal test failures of its own, which do not stop this
        // function; the check that follows does.
        AddArenaAndLandScenes(game);
        ASSERT_FALSE(HasFatalFailure());
    }

    // Runs the text as user 7's "Api" model, with u7, u8 and u9 the users' handles.
    std::vector<std::string> Lua(const std::string &code)
    {
        // The text is put together as the trace set-up, then the three locals, then the caller's
        // code on a new line. The handles are made afresh for every run, so a test cannot carry
        // u7, u8 or u9 from one run to the next. What comes back is the list of lines traced by
        // the run, including those traced by handlers it calls immediately.
        return Run(userInstance,
                   std::string(kTraceAsText) +
                       "local u7, u8, u9 = userTestUser ( 7 ), userTestUser ( 8 ), userTestUser ( 9 )\n" +
                       code);
    }
    // The values of an expression list, as tostring gives them, joined by " ".
    std::string Eval(const std::string &expressions)
    {
        // Only the first traced line is returned, so expressions whose handlers trace something
        // themselves need Lua instead. "(nothing)" tells a script that never reached trace from
        // one that traced an empty result. In a list of calls, Lua cuts each call but the last to
        // one value; a last call returning four values, such as getViewport, gives all four.
        const std::vector<std::string> lines = Lua("trace ( " + expressions + " )");
        return lines.empty() ? "(nothing)" : lines[0];
    }
    // A new object (with the camera attribute when asked) reached by userTestObject ( n ).
    Object *AddObject(bool camera)
    {
        Object *object = NewObject();
        if (camera)
        {
            // EXPECT and not ASSERT: a fatal assertion returns without a value and does not
            // compile in a function that returns a pointer.
            EXPECT_TRUE(object->CreateAttributes(Object::kAttributeCamera, false));
        }
        // An object's number in Lua is its place in the order of AddObject calls: the first is
        // userTestObject ( 1 ), the second userTestObject ( 2 ). Tests that write these numbers
        // into their scripts depend on that order.
        UserTestObjects().push_back(object);
        return object;
    }
    // The masked ID as decimal text, the form userTestName gives for an object handle, ready to
    // compare with traced output.
    std::string IDOf(const Object *object) const { return std::to_string(object->GetID() & 0xFFFFFF); }
    // Gives a reference into the running instance, not into the model, so a change made here is
    // seen by the next script call, as the preloading test does with "bag".
    AIVariable &HeroVariable(const char *name) { return Variable(heroInstance, name); }

    AIModelInstance *chatInstance = nullptr;
    // Neither instance pointer owns anything. Once a script has removed the model from user 7, the
    // pointer names a destroyed instance and must not be used, nor may HeroVariable, which goes
    // through it.
    AIModelInstance *heroInstance = nullptr;
    GamePlayer *second = nullptr;
    GamePlayer *remote = nullptr;
};
} // namespace

// The position of each record is part of what is checked, so a function added in the middle of the
// package moves the index limits 52 and 55 and the single indices 4, 17, 28 and 36 used further
// down.
TEST_F(AIScriptAPI_UserTest, PackageHoldsItsRecordsAndConstantsInOrder)
{
    AIScriptPackage *package = AIScriptAPI::GetUserPackage();
    EXPECT_STREQ(package->GetName(), "user");
    const std::vector<std::string> names = {"getSceneName",
                                            "isLocal",
                                            "getID",
                                            "sendEvent",
                                            "sendEventImmediate",
                                            "postEvent",
                                            "setLocalSoundSourceObject",
                                            "getLocalSoundSourceObject",
                                            "setLocalSoundSourceRolloffFactor",
                                            "getLocalSoundSourceRolloffFactor",
                                            "setLocalSoundSourceReferenceDistance",
                                            "getLocalSoundSourceReferenceDistance",
                                            "getAIModelCount",
                                            "getAIModelNameAt",
                                            "hasAIModel",
                                            "hasAIEventHandler",
                                            "setViewport",
                                            "getViewport",
                                            "setClearMode",
                                            "getClearMode",
                                            "enableRendering",
                                            "isRenderingEnabled",
                                            "setRenderPriority",
                                            "getRenderPriority",
                                            "getActiveCamera",
                                            "setActiveCamera",
                                            "getScene",
                                            "setScene",
                                            "startScenePreloading",
                                            "getScenePreloadingStatus",
                                            "getAIVariable",
                                            "setAIVariable",
                                            "getAIState",
                                            "addAIModel",
                                            "removeAIModel",
                                            "clearEnvironment",
                                            "saveEnvironment",
                                            "loadEnvironment",
                                            "getEnvironmentStatus",
                                            "getEnvironmentSaveResult",
                                            "getEnvironmentLoadResult",
                                            "setEnvironmentName",
                                            "getEnvironmentName",
                                            "setEnvironmentTitle",
                                            "getEnvironmentTitle",
                                            "setEnvironmentDescription",
                                            "getEnvironmentDescription",
                                            "getEnvironmentVariableCount",
                                            "getEnvironmentVariableNameAt",
                                            "setEnvironmentVariable",
                                            "getEnvironmentVariable",
                                            "unsetEnvironmentVariable",
                                            "saveEnvironmentVariable",
                                            "loadEnvironmentVariable",
                                            "getEnvironmentVariableStatus",
                                            "getMainCamera",
                                            "getMainObject"};
    // The functions that give no results have no results text at all.
    const std::vector<std::string> withoutResults = {"sendEvent",
                                                     "postEvent",
                                                     "setLocalSoundSourceObject",
                                                     "setLocalSoundSourceRolloffFactor",
                                                     "setClearMode",
                                                     "enableRendering",
                                                     "setRenderPriority",
                                                     "setLocalSoundSourceReferenceDistance",
                                                     "removeAIModel",
                                                     "getMainCamera",
                                                     "getMainObject"};
    // A fatal check, because the loop asks for records by index and must not run past the end of
    // the package when the counts differ.
    ASSERT_EQ(package->GetFunctionCount(), names.size());
    for (u32 i = 0; i < names.size(); ++i)
    {
        const AIFunctionRecord *record = package->GetFunction(i);
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(record->name, names[i]);
        // Records 52 to 56 are the hidden ones: the three functions that save, load and report a
        // single environment variable, then getMainCamera and getMainObject. The loop still finds
        // each of them as a function in Lua, so hidden does not mean uncallable.
        EXPECT_EQ(record->hidden, i >= 52 ? 1u : 0u);
        EXPECT_EQ(record->note, nullptr);
        const bool noResults =
            std::find(withoutResults.begin(), withoutResults.end(), names[i]) != withoutResults.end();
        // getMainCamera and getMainObject are in the list although they do return a value, as the
        // camera test shows: their records carry no text for results. They are also the last two
        // records, 55 and 56, which have no arguments text either.
        EXPECT_EQ(record->results == nullptr, noResults);
        EXPECT_EQ(record->arguments == nullptr, i >= 55);
        if (record->arguments)
        {
            // rfind with position 0 can match at the very start and nowhere else, so a result of 0
            // means that the text begins with "hUser": every documented function takes the user
            // handle first.
            EXPECT_EQ(std::string(record->arguments).rfind("hUser", 0), 0u);
        }
        EXPECT_EQ(Eval("type ( user." + names[i] + " )"), "function");
    }
    EXPECT_STREQ(package->GetFunction(4)->results, "...");
    EXPECT_STREQ(package->GetFunction(17)->results, "nLeft, nBottom, nWidth, nHeight");
    EXPECT_STREQ(package->GetFunction(28)->arguments,
                 "hUser, sSceneName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1");
    EXPECT_STREQ(package->GetFunction(36)->arguments, "hUser, bFailIfExists = false");

    // Listed in the package's order, which is not numeric order. Note that kStatusReady is 0 and
    // kStatusNone is 1, the value given for users that have no usable environment, such as nil or
    // a remote one.
    const std::vector<std::pair<std::string, f32>> constants = {{"kClearModeDefault", 0.0f},
                                                                {"kClearModeNothing", 1.0f},
                                                                {"kStatusSaving", 3.0f},
                                                                {"kStatusLoading", 2.0f},
                                                                {"kStatusReady", 0.0f},
                                                                {"kStatusNone", 1.0f},
                                                                {"kResultNone", 0.0f},
                                                                {"kResultSuccess", 1.0f},
                                                                {"kResultSuccessNotOwner", 2.0f},
                                                                {"kResultError", -1.0f},
                                                                {"kResultErrorNotSignedIn", -2.0f},
                                                                {"kResultErrorNoStorageDevice", -3.0f},
                                                                {"kResultErrorNotEnoughSpace", -4.0f},
                                                                {"kResultErrorAccessDenied", -5.0f},
                                                                {"kResultErrorCorrupt", -6.0f},
                                                                {"kResultErrorNotFound", -7.0f},
                                                                {"kResultErrorAlreadyExists", -8.0f}};
    ASSERT_EQ(package->GetConstantCount(), constants.size());
    for (u32 i = 0; i < constants.size(); ++i)
    {
        const AIConstantRecord *record = package->GetConstant(i);
        EXPECT_EQ(record->name, constants[i].first);
        EXPECT_EQ(record->type, AIConstantRecord::kTypeNumber);
        // Exact comparison of floats is sound here, because whole numbers this small have an exact
        // representation.
        EXPECT_EQ(record->value.number, constants[i].second) << constants[i].first;
        // Both sides pass through Eval, so Lua formats both numbers and the formatting cannot make
        // them differ. The conversion to int turns -8.0f into "-8" rather than "-8.000000" in the
        // script text.
        EXPECT_EQ(Eval("user." + constants[i].first), Eval(std::to_string(int(constants[i].second))));
    }
}

TEST_F(AIScriptAPI_UserTest, IdentityAnswersForRemoteUsersTooAndBadHandlesAreRefused)
{
    // User 7 has to be in a scene before the cases run: it supplies the scene handle used as a
    // wrong kind of handle, and the scene ID that the next line gives to the remote user.
    ASSERT_EQ(Eval("user.setScene ( u7, 'Arena' )") != "nil", true);
    // Set directly in C++, since the script function refuses to move a remote user. From then on
    // getSceneName answers "Arena" for u9 from the ID, while getScene still gives nil.
    remote->SetSceneID(user->GetSceneID());
    // Handles of other kinds are no users: an object, a scene, a table, nil and a number.
    const std::string scene = "user.getScene ( u7 )";
    struct Case
    {
        std::string handle;
        const char *expected;
    };
    // The expected text is isLocal, getID, getSceneName and the scene, in that order. User 8 is in
    // no scene, so its name is empty and two spaces stand together in "true 8  nil". Handles that
    // are no user answer false and ID 0.
    const Case cases[] = {
        {"u7", "true 7 Arena Arena"}, {"u8", "true 8  nil"},
        {"u9", "false 9 Arena nil"},  {"testPackage.handle ( 2 )", "false 0  nil"},
        {scene, "false 0  nil"},      {"testPackage.handle ( 8 )", "false 0  nil"},
        {"nil", "false 0  nil"},      {"7", "false 0  nil"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lua("local h = " + c.handle +
                      "\ntrace ( user.isLocal ( h ), user.getID ( h ), user.getSceneName ( h ), "
                      "userTestName ( user.getScene ( h ) ) )"),
                  std::vector<std::string>{c.expected})
            << c.handle;

    // A remote user stays where it is and gets its scene back.
    log.Clear();
    // The result is the scene the user is in after the call, not the one asked for. For a remote
    // user, setScene hands back a scene handle even though getScene gives nil for the same user.
    EXPECT_EQ(Eval("userTestName ( user.setScene ( u9, 'Land' ) )"), "Arena");
    EXPECT_EQ(remote->GetSceneID(), user->GetSceneID());
    EXPECT_TRUE(log.channels.empty());
}

TEST_F(AIScriptAPI_UserTest, SceneChangesByName)
{
    // The log is cleared before each step whose messages matter, so that the lines left by SetUp
    // or by an earlier step cannot satisfy or spoil the check.
    log.Clear();
    EXPECT_EQ(Eval("userTestName ( user.setScene ( u7, 'Arena' ) )"), "Arena");
    EXPECT_TRUE(log.Logged(kLogScripting, "Changing user 7 scene to : 'Arena'"));
    // Kept as a pointer, so that the steps below can show by identity that user 8 joins this very
    // scene object and that user 7 remains in it.
    Scene *arena = user->GetScene();
    ASSERT_NE(arena, nullptr);
    EXPECT_TRUE(arena->IsLoaded());

    // The scene the user is in: nothing changes and nothing is logged.
    log.Clear();
    // The scene check comes before the data folder is looked at: even with a third argument the
    // call returns the current scene and leaves no line in the log.
    EXPECT_EQ(Eval("userTestName ( user.setScene ( u7, 'Arena', 'Data/Elsewhere' ) )"), "Arena");
    EXPECT_TRUE(log.channels.empty());

    // A second user joins the scene another user is in.
    EXPECT_EQ(Eval("userTestName ( user.setScene ( u8, 'Arena' ) )"), "Arena");
    EXPECT_EQ(second->GetScene(), arena);
    EXPECT_TRUE(log.errors.empty());

    // A name the game's table does not hold takes the user out of its scene.
    log.Clear();
    // Leaving for an unknown scene is not undone: the result is nil, the scene pointer null and
    // the scene ID 0, which stands for being in no scene.
    EXPECT_EQ(Eval("user.setScene ( u8, 'Unknown' )"), "nil");
    EXPECT_TRUE(log.Logged(kLogScripting, "Changing user 8 scene to : 'Unknown'"));
    EXPECT_EQ(second->GetScene(), nullptr);
    EXPECT_EQ(second->GetSceneID(), 0u);
    EXPECT_EQ(user->GetScene(), arena) << "the other user stays";

    // A name with '/' joins the scene table first, with the kind of a scene added at run
    // time that may fail to load.
    const u32 before = game->GetSceneCount();
    EXPECT_EQ(Eval("user.setScene ( u8, 'Sub/Missing' )"), "nil");
    ASSERT_EQ(game->GetSceneCount(), before + 1);
    // The entry is searched for by name, so the check does not depend on where in the table a new
    // scene is placed.
    for (u32 i = 0; i < game->GetSceneCount(); ++i)
    {
        if (std::string(game->GetSceneNameAt(i)->GetBuffer()) == "Sub/Missing")
        {
            EXPECT_EQ(game->GetSceneFlagsAt(i), 3u);
        }
    }

    // The terrain's data folder: a third argument names it, a safe relative path only; two
    // arguments leave it as it is.
    struct Case
    {
        const char *arguments;
        const char *folder;
    };
    // The rows depend on one another, since the terrain keeps its folder while the user is away.
    // The first row sets "Data/Land/", the next three expect it unchanged, because the folder is
    // omitted or refused, and the last replaces it. The slash at the end is added by the call:
    // 'Maps' becomes "Maps/".
    const Case cases[] = {
        {"'Land', 'Data/Land'", "Data/Land/"},
        {"'Land'", "Data/Land/"},
        {"'Land', '../Outside'", "Data/Land/"},
        {"'Land', '/etc'", "Data/Land/"},
        {"'Land', 'Maps'", "Maps/"},
    };
    for (const Case &c : cases)
    {
        // Moves the user out of "Land" first. Asking for the scene the user is already in changes
        // nothing, so without this step the rows after the first would not reach the code that
        // handles the folder.
        Lua("user.setScene ( u7, 'Arena' )");
        EXPECT_EQ(Eval(std::string("userTestName ( user.setScene ( u7, ") + c.arguments + " ) )"), "Land");
        ASSERT_NE(user->GetScene(), nullptr);
        ASSERT_NE(user->GetScene()->GetTerrain(), nullptr);
        EXPECT_STREQ(user->GetScene()->GetTerrain()->GetDataFolder().GetBuffer(), c.folder) << c.arguments;
    }
}

TEST_F(AIScriptAPI_UserTest, PreloadingStartsForOtherScenes)
{
    // -1 means that no preloading is under way. The loop below checks that the value is a
    // different one while a scene is being preloaded.
    EXPECT_EQ(Eval("user.getScenePreloadingStatus ( u7 )"), "-1");
    Lua("user.setScene ( u7, 'Arena' )");
    log.Clear();
    // The answer is true although nothing is started: the scene is already there, so the script
    // need not treat this as a failure. An unknown scene and a remote user both give false.
    EXPECT_EQ(Eval("user.startScenePreloading ( u7, 'Arena' )"), "true");
    EXPECT_EQ(user->GetPreloadingScene(), nullptr) << "the user's own scene: nothing starts";
    EXPECT_TRUE(log.channels.empty());
    EXPECT_EQ(Eval("user.startScenePreloading ( u7, 'Unknown' )"), "false");
    EXPECT_EQ(Eval("user.startScenePreloading ( u9, 'Land' )"), "false") << "a remote user";

    // The files a frame: 1 up to a number above 1, then its whole part, at most 255. The
    // further models: the string items of a table handle, each once.
    struct Case
    {
        std::string arguments;
        u32 filesPerFrame;
        std::vector<std::string> models;
    };
    // 0.5 is not above 1 and leaves one file per frame, 12.7 is cut to 12 and 300 is held at 255.
    // The last two rows pass handles that are not used as a list of models: the call still
    // succeeds, with no further models, and the number of files is still honoured.
    const Case cases[] = {
        {"", 1, {}},
        {", nil, 0.5", 1, {}},
        {", nil, 12.7", 12, {}},
        {", nil, 300", 255, {}},
        {", user.getAIVariable ( u7, 'Hero', 'bag' ), 3", 3, {"Tree", "Rock"}},
        {", testPackage.handle ( 11 ), 3", 3, {}},
        {", testPackage.handle ( 2 )", 1, {}},
    };
    // Replaces the number SetUp put into "bag". "Tree" is added twice to show that a repeated name
    // is kept once, at its first place, and the number added last shows that items other than
    // strings are skipped. The script reads this same table through getAIVariable.
    AIVariable &bag = HeroVariable("bag");
    bag.table->Clear(false);
    for (const char *item : {"Tree", "", "Rock", "Tree"})
    {
        AIVariable text;
        text.SetString(String(item));
        bag.table->Add(text);
    }
    AIVariable number;
    number.SetType(AIVariable::kTypeNumber);
    bag.table->Add(number);
    for (const Case &c : cases)
    {
        log.Clear();
        EXPECT_EQ(Eval("user.startScenePreloading ( u7, 'Land'" + c.arguments + " )"), "true") << c.arguments;
        EXPECT_TRUE(log.Logged(kLogScripting, "Preloading scene: 'Land'")) << c.arguments;
        Scene *land = user->GetPreloadingScene();
        ASSERT_NE(land, nullptr) << c.arguments;
        EXPECT_EQ(land->GetPreloadFilesPerFrame(), c.filesPerFrame) << c.arguments;
        std::vector<std::string> models;
        for (u32 i = 0; i < land->GetPreloadModels().count; ++i)
            models.push_back(land->GetPreloadModels().items[i].GetBuffer());
        std::vector<std::string> expected = c.models;
        // The string added between "Tree" and "Rock" is expected as well, at index 1, so the list
        // keeps the order of the table. The rows name just the two models to stay readable.
        if (!expected.empty())
            expected.insert(expected.begin() + 1, "");
        EXPECT_EQ(models, expected) << c.arguments;
        EXPECT_NE(Eval("user.getScenePreloadingStatus ( u7 )"), "-1");
        // A null scene ends the preloading, so that the next row starts from none and its scene,
        // models and file count cannot be left over from this one.
        user->StartScenePreloading(nullptr, Array<String>(), 1);
    }
}

TEST_F(AIScriptAPI_UserTest, QueuedEventsCarryTheirArgumentsToTheUsersModel)
{
    // A fatal check, as the pointer is used throughout. The queue belongs to the game; the tests
    // drive it by hand with Flush and AdvanceDelayed, so that they decide when a queued handler
    // runs.
    MessageQueue *queue = game->GetMessageQueue();
    ASSERT_NE(queue, nullptr);
    log.Clear();
    // The arguments are converted when the event is sent, so the warning for the table is already
    // in the log before anything is delivered.
    Lua("user.sendEvent ( u7, 'Chat', 'onHit', 1, 's', true, nil, { } )");
    EXPECT_EQ(log.warnings, std::vector<std::string>{
                                "Unsupported argument : please contact support (because it should be)"});
    EXPECT_TRUE(log.Logged(kLogScripting, log.warnings[0]));
    // Traced is one list shared by all runs, so it is emptied before each Flush whose output is
    // compared.
    Traced().clear();
    ASSERT_TRUE(queue->Flush());
    // Four arguments arrive out of five: the table is gone and arg.n says 4. The nil was sent as
    // an argument in its own right and still counts.
    EXPECT_EQ(Traced(), std::vector<std::string>{"onHit 4 number:1 string:s boolean:true nil:nil"});

    // An object handle travels as the object; a handle of another kind, and numbers that
    // are no handle, are left out with a warning.
    Object *crate = AddObject(false);
    log.Clear();
    // Of four arguments, two are refused. The ones that remain move together: the handler gets the
    // object and the number 2 as its first and second arguments, not a gap between them.
    Lua("user.sendEvent ( u7, 'Chat', 'onHit', userTestObject ( 1 ), testPackage.handle ( 11 ), u8, 2 )");
    EXPECT_EQ(log.warnings,
              std::vector<std::string>(2, "Unsupported handle argument type : only use object handles"));
    Traced().clear();
    ASSERT_TRUE(queue->Flush());
    EXPECT_EQ(Traced(), std::vector<std::string>{"onHit 2 userdata:" + IDOf(crate) + " number:2"});

    // A posted event waits for its delay; the delay is the second argument.
    Lua("user.postEvent ( u7, 0.5, 'Chat', 'onPing', 'late' )");
    // The first Flush must deliver nothing, as no time has passed. Advancing by 0.6 goes beyond
    // the delay of 0.5, but the handler still needs a second Flush to run: AdvanceDelayed does not
    // call it.
    Traced().clear();
    ASSERT_TRUE(queue->Flush());
    EXPECT_TRUE(Traced().empty());
    ASSERT_TRUE(queue->AdvanceDelayed(0.6f));
    ASSERT_TRUE(queue->Flush());
    EXPECT_EQ(Traced(), std::vector<std::string>{"onPing 1 string:late"});

    // A remote user still gets queued events; a bad handle queues nothing.
    log.Clear();
    // The table would cause a warning if it were converted. The empty log therefore shows that the
    // user handle is checked before the arguments are looked at.
    Lua("user.sendEvent ( testPackage.handle ( 2 ), 'Chat', 'onHit', { } )"
        "user.postEvent ( nil, 0, 'Chat', 'onHit' )");
    EXPECT_TRUE(log.channels.empty());
    Traced().clear();
    ASSERT_TRUE(queue->Flush());
    EXPECT_TRUE(Traced().empty());
}

TEST_F(AIScriptAPI_UserTest, ImmediateEventsRunTheHandlerBeforeReturning)
{
    // The handler's line stands between "before" and "results", so it ran inside the call. The
    // inner function counts what the call returns: nothing, although the package describes the
    // results of sendEventImmediate as "...".
    EXPECT_EQ(Lua("local function count ( ... ) return arg.n end trace ( 'before' ) "
                  "trace ( 'results', count ( user.sendEventImmediate ( u7, 'Chat', 'onHit', 1, 'x', false, "
                  "nil ) ) ) "
                  "trace ( 'after' )"),
              (std::vector<std::string>{"before", "onHit 4 number:1 string:x boolean:false nil:nil",
                                        "results 0", "after"}));

    // A model the user does not run, the model's folder name and a remote user: nothing runs
    // and nothing is logged.
    log.Clear();
    EXPECT_TRUE(Lua("user.sendEventImmediate ( u7, 'Folder/Chat', 'onHit' )"
                    "user.sendEventImmediate ( u7, 'Missing', 'onHit' )"
                    "user.sendEventImmediate ( u9, 'Chat', 'onHit' )")
                    .empty());
    EXPECT_TRUE(log.channels.empty());

    // Arguments that cannot travel are left out with an error; the others stay packed.
    log.Clear();
    // Five arguments go in and three arrive, in order and without gaps. Unlike sendEvent, this
    // function reports each refused argument as an error, with its own name in front.
    EXPECT_EQ(Lua("user.sendEventImmediate ( u7, 'Chat', 'onHit', 1, { }, 2, u8, 3 )"),
              std::vector<std::string>{"onHit 3 number:1 number:2 number:3"});
    EXPECT_EQ(
        log.errors,
        (std::vector<std::string>{
            "user.sendEventImmediate ( ) : Unsupported argument : please contact support (because it should "
            "be)",
            "user.sendEventImmediate ( ) : Unsupported handle argument type : only use object handles"}));

    // At most 64 arguments are converted; later ones are not read.
    log.Clear();
    // The table holds 70 values, with one that cannot travel at place 66. As conversion ends after
    // 64, that value is never reached and no error is logged. The first 8 characters, "onHit 64",
    // are the handler's name and the argument count, which is all this check needs.
    EXPECT_EQ(Lua("local t = { } for i = 1, 70 do t[i] = i end t[66] = { } "
                  "user.sendEventImmediate ( u7, 'Chat', 'onHit', unpack ( t ) )")[0]
                  .substr(0, 8),
              "onHit 64");
    EXPECT_TRUE(log.errors.empty());
}

// An event for a handler that the user's model does not have reaches nothing and logs
// nothing, queued, posted or sent at once (the call found no function under the name and
// logged "attempt to call a nil value", naming neither the model nor the handler).
TEST_F(AIScriptAPI_UserTest, AnEventForAHandlerTheModelDoesNotHaveIsNotLogged)
{
    MessageQueue *queue = game->GetMessageQueue();
    ASSERT_NE(queue, nullptr);
    Lua("user.sendEvent ( u7, 'Chat', 'onNothing', 1 ) user.postEvent ( u7, 0.5, 'Chat', 'onNothing' )");
    // One second is more than the delay of 0.5, so the posted event becomes due and the single
    // Flush below handles it together with the sent one. The log is cleared only after this, so
    // the checks concern delivery alone.
    ASSERT_TRUE(queue->AdvanceDelayed(1.0f));
    log.Clear();
    Traced().clear();
    ASSERT_TRUE(queue->Flush());
    EXPECT_TRUE(Traced().empty());
    // Compared with an empty list instead of asking whether it is empty, so that a failure prints
    // the lines that were logged.
    EXPECT_EQ(log.warnings, std::vector<std::string>{});
    EXPECT_EQ(log.errors, std::vector<std::string>{});
    log.Clear();
    EXPECT_EQ(Lua("user.sendEventImmediate ( u7, 'Chat', 'onNothing', 1 ) trace ( 'after' )"),
              std::vector<std::string>{"after"});
    EXPECT_EQ(log.warnings, std::vector<std::string>{});
    EXPECT_EQ(log.errors, std::vector<std::string>{});
}

TEST_F(AIScriptAPI_UserTest, ViewportClearModeAndRendering)
{
    EXPECT_EQ(Eval("user.getViewport ( u7 )"), "0 0 1 1");
    struct Case
    {
        const char *arguments;
        const char *result;
        const char *viewport;
    };
    // The rows run in order, and a refused one must leave the viewport of the row before: the
    // negative height and 0/0, which is not a number in Lua, both keep "0.25 0.5 0.5 0.25".
    // Positions below 0, sizes above 1 and a width of 0 are accepted.
    const Case cases[] = {
        {"0.25, 0.5, 0.5, 0.25", "true", "0.25 0.5 0.5 0.25"},
        {"0, 0, 1, -0.5", "false", "0.25 0.5 0.5 0.25"},
        {"0, 0, 0/0, 1", "false", "0.25 0.5 0.5 0.25"},
        {"-0.5, -1, 2, 1", "true", "-0.5 -1 2 1"},
        {"0, 0, 0, 1", "true", "0 0 0 1"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Eval(std::string("user.setViewport ( u7, ") + c.arguments + " )"), c.result) << c.arguments;
        EXPECT_EQ(Eval("user.getViewport ( u7 )"), c.viewport) << c.arguments;
    }
    // The width is the third of the four values. The last row set it to 0, and the field holds it
    // as given, without a minimum.
    EXPECT_EQ(user->viewport[2], 0.0f);

    // Clear mode and priority keep the low 8 bits of the number.
    EXPECT_EQ(Eval("user.getClearMode ( u7 ), user.getRenderPriority ( u7 ), user.isRenderingEnabled ( u7 )"),
              "0 127 true");
    // 300 is 256 + 44, so 44 remains, and 256 gives 0. A negative number becomes 0 before the bits
    // are taken: -5 reads back as 0 and not as 251.
    const std::pair<const char *, const char *> bytes[] = {
        {"1", "1"}, {"300", "44"}, {"-5", "0"}, {"256", "0"}};
    for (const auto &b : bytes)
    {
        Lua(std::string("user.setClearMode ( u7, ") + b.first + " ) user.setRenderPriority ( u7, " + b.first +
            " )");
        EXPECT_EQ(Eval("user.getClearMode ( u7 ), user.getRenderPriority ( u7 )"),
                  std::string(b.second) + " " + b.second)
            << b.first;
    }
    Lua("user.enableRendering ( u7, false )");
    EXPECT_EQ(user->flags & kGamePlayerRenderingEnabled, 0u);
    EXPECT_EQ(Eval("user.isRenderingEnabled ( u7 )"), "false");
    // The number 1 switches rendering on just as true would, so the argument need not be a
    // boolean.
    Lua("user.enableRendering ( u7, 1 )");
    EXPECT_EQ(Eval("user.isRenderingEnabled ( u7 )"), "true");
}

TEST_F(AIScriptAPI_UserTest, RenderPriorityOrdersTheRenderList)
{
    // Reads the game's list again at every call, so a comparison right after a script call shows
    // that the list was put in its new order by that call.
    auto order = [this]()
    {
        std::vector<u32> ids;
        for (u32 i = 0; i < game->GetRenderUsers().count; ++i)
            ids.push_back(game->GetRenderUsers().items[i]->GetUserID());
        return ids;
    };
    // Equal priorities in ascending IDs; the remote user is never listed.
    EXPECT_EQ(order(), (std::vector<u32>{7, 8}));
    // User 8 moves ahead because 200 is above the 127 user 7 still has. When user 7 gets 200 too,
    // the tie is settled by ID again and the order returns to 7, 8.
    Lua("user.setRenderPriority ( u8, 200 )");
    EXPECT_EQ(order(), (std::vector<u32>{8, 7})) << "the higher priority first, drawn under the other";
    Lua("user.setRenderPriority ( u7, 200 )");
    EXPECT_EQ(order(), (std::vector<u32>{7, 8}));
    Lua("user.setRenderPriority ( u9, 255 )");
    EXPECT_EQ(order(), (std::vector<u32>{7, 8}));
    EXPECT_EQ(remote->renderPriority, 127) << "a remote user is refused";
}

TEST_F(AIScriptAPI_UserTest, ActiveCameraAndLocalSoundSource)
{
    // The order of these calls fixes the numbers used in the scripts below: own is object 1, eye
    // is object 2 and crate, which has no camera, is object 3.
    Object *own = AddObject(true);
    Object *eye = AddObject(true);
    Object *crate = AddObject(false);
    EXPECT_EQ(Eval("user.getActiveCamera ( u7 ), user.getMainCamera ( u7 ), user.getMainObject ( u7 )"),
              "nil nil nil");
    // With a main camera and no active one, getActiveCamera in Lua answers with the main camera.
    // The C++ GetActiveCamera does not do this: in the first rows below it is still null although
    // the main camera is set.
    user->SetMainCamera(own);
    user->SetMainObject(crate);
    EXPECT_EQ(Eval("userTestName ( user.getActiveCamera ( u7 ) ), userTestName ( user.getMainCamera ( u7 ) ),"
                   " userTestName ( user.getMainObject ( u7 ) )"),
              IDOf(own) + " " + IDOf(own) + " " + IDOf(crate));

    // Only an object handle on a camera becomes the active camera.
    struct Case
    {
        const char *camera;
        const char *result;
        Object *active;
    };
    // The rows build on one another. Until the third row no camera has been accepted and the field
    // stays null; after it every refusal, nil included, leaves eye in place. So a script cannot
    // clear the active camera by passing nil.
    const Case cases[] = {
        {"userTestObject ( 3 )", "false", nullptr}, {"u8", "false", nullptr},
        {"userTestObject ( 2 )", "true", eye},      {"nil", "false", eye},
        {"userTestObject ( 3 )", "false", eye},     {"testPackage.handle ( 8 )", "false", eye},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Eval(std::string("user.setActiveCamera ( u7, ") + c.camera + " )"), c.result) << c.camera;
        EXPECT_EQ(user->GetActiveCamera(), c.active) << c.camera;
    }
    EXPECT_EQ(Eval("userTestName ( user.getActiveCamera ( u7 ) )"), IDOf(eye));
    EXPECT_EQ(Eval("user.setActiveCamera ( u9, userTestObject ( 2 ) )"), "false");

    // The local sound source works for remote users too; it holds a reference on its object.
    const u32 references = crate->GetRefCount();
    EXPECT_EQ(Eval("user.getLocalSoundSourceObject ( u9 )"), "nil");
    Lua("user.setLocalSoundSourceObject ( u9, userTestObject ( 3 ) )");
    EXPECT_EQ(remote->GetLocalSoundSourceObject(), crate);
    EXPECT_EQ(crate->GetRefCount(), references + 1);
    EXPECT_EQ(Eval("userTestName ( user.getLocalSoundSourceObject ( u9 ) )"), IDOf(crate));
    // A handle of another kind changes nothing; nil and numbers that name no entry clear it.
    Lua("user.setLocalSoundSourceObject ( u9, u8 ) user.setLocalSoundSourceObject ( u9, testPackage.handle ( "
        "8 ) )");
    EXPECT_EQ(remote->GetLocalSoundSourceObject(), crate);
    Lua("user.setLocalSoundSourceObject ( u9, nil )");
    EXPECT_EQ(remote->GetLocalSoundSourceObject(), nullptr);
    EXPECT_EQ(crate->GetRefCount(), references);
    // Sets the object again and then passes the number 12, which names no entry. That clears the
    // source as nil does, whereas the live handles of another kind tried above left it alone.
    Lua("user.setLocalSoundSourceObject ( u9, userTestObject ( 3 ) ) user.setLocalSoundSourceObject ( u9, 12 "
        ")");
    EXPECT_EQ(remote->GetLocalSoundSourceObject(), nullptr);

    EXPECT_EQ(
        Eval(
            "user.getLocalSoundSourceRolloffFactor ( u9 ), user.getLocalSoundSourceReferenceDistance ( u9 )"),
        "1 1");
    // The two calls together show that each setter holds negative numbers at 0 and stores others
    // as they are: the factor goes from -2 to 0 and then to 2, the distance from 4.5 to 0.
    Lua("user.setLocalSoundSourceRolloffFactor ( u9, -2 ) user.setLocalSoundSourceReferenceDistance ( u9, "
        "4.5 )");
    EXPECT_EQ(
        Eval(
            "user.getLocalSoundSourceRolloffFactor ( u9 ), user.getLocalSoundSourceReferenceDistance ( u9 )"),
        "0 4.5");
    Lua("user.setLocalSoundSourceRolloffFactor ( u9, 2 ) user.setLocalSoundSourceReferenceDistance ( u9, -1 "
        ")");
    EXPECT_EQ(
        Eval(
            "user.getLocalSoundSourceRolloffFactor ( u9 ), user.getLocalSoundSourceReferenceDistance ( u9 )"),
        "2 0");
    // A handle that names no user gives the factor 0, not the starting value 1. User 7 still has
    // no sound source after all the changes made to user 9, so the source belongs to the single
    // user.
    EXPECT_EQ(Eval("user.getLocalSoundSourceRolloffFactor ( nil ), user.getLocalSoundSourceObject ( u7 )"),
              "0 nil");
}

namespace
{
// The game's environment services for the test: what they were handed, what they answer.
struct UserTestEnvironmentServices
{
    // The game takes a plain function with an untyped pointer, so each of these four is static and
    // casts that pointer back to the object the test registered with it. All four then go through
    // Call, which records and answers in one place.
    static bool Save(GamePlayer *player, const String *name, void *self)
    {
        return static_cast<UserTestEnvironmentServices *>(self)->Call("save", player, name, nullptr);
    }
    static bool Load(GamePlayer *player, const String *name, void *self)
    {
        return static_cast<UserTestEnvironmentServices *>(self)->Call("load", player, name, nullptr);
    }
    static bool SaveVariable(GamePlayer *player, const String *name, const String *variable, void *self)
    {
        return static_cast<UserTestEnvironmentServices *>(self)->Call("saveVariable", player, name, variable);
    }
    static bool LoadVariable(GamePlayer *player, const String *name, const String *variable, void *self)
    {
        return static_cast<UserTestEnvironmentServices *>(self)->Call("loadVariable", player, name, variable);
    }
    bool Call(const char *what, GamePlayer *player, const String *name, const String *variable)
    {
        // One line per call, such as "save 7 Other" or "saveVariable 7 Third v". The variable is
        // null for the calls that concern the whole environment and is then left out; the player
        // and the name are used without a check.
        calls.push_back(std::string(what) + " " + std::to_string(player->GetUserID()) + " " +
                        name->GetBuffer() +
                        (variable ? std::string(" ") + variable->GetBuffer() : std::string()));
        return answer;
    }
    std::vector<std::string> calls;
    // What the services report to the game. The test changes it between script runs to see how
    // success and failure appear in the results.
    bool answer = true;
};
} // namespace

TEST_F(AIScriptAPI_UserTest, EnvironmentVariablesInTheirOrder)
{
    EXPECT_EQ(Eval("user.getEnvironmentName ( u7 ), user.getEnvironmentStatus ( u7 ), "
                   "user.getEnvironmentSaveResult ( u7 ), user.getEnvironmentLoadResult ( u7 )"),
              "Default 0 0 0");
    // Both a nil handle and a remote user give status 1, which is kStatusNone. The name of the
    // remote user comes back empty to the script, hence the space at the end of the expected text,
    // although its own field holds "Default".
    EXPECT_EQ(Eval("user.getEnvironmentStatus ( nil ), user.getEnvironmentStatus ( u9 ), "
                   "user.getEnvironmentName ( u9 )"),
              "1 1 ");
    EXPECT_EQ(
        Eval("user.setEnvironmentVariable ( u7, 'abc', 1 ), user.setEnvironmentVariable ( u7, 'a', 'x' ), "
             "user.setEnvironmentVariable ( u7, 'ab', true )"),
        "true true true");
    // The names were set as abc, a, ab and are listed as a, ab, abc, so the order is not that of
    // setting. The loop runs from -1 to the count, 3: a negative index gives the first name, as 0
    // does, and the index equal to the count gives an empty one.
    EXPECT_EQ(Lua("for i = -1, user.getEnvironmentVariableCount ( u7 ) do "
                  "trace ( '[' .. user.getEnvironmentVariableNameAt ( u7, i ) .. ']' ) end"),
              (std::vector<std::string>{"[a]", "[a]", "[ab]", "[abc]", "[]"}));
    EXPECT_EQ(Eval("user.getEnvironmentVariable ( u7, 'a' ), user.getEnvironmentVariable ( u7, 'ab' ), "
                   "user.getEnvironmentVariable ( u7, 'abc' ), user.getEnvironmentVariable ( u7, 'none' )"),
              "x true 1 nil");

    // A number variable set with a string becomes a string variable; a value of another
    // type leaves a new variable nil, with a warning.
    EXPECT_EQ(
        Eval("user.setEnvironmentVariable ( u7, 'abc', 'text' ), user.getEnvironmentVariable ( u7, 'abc' )"),
        "true text");
    // FindEnvironmentVariable looks up without adding anything. GetEnvironmentVariable, by
    // contrast, makes a variable that is missing, which the test on remote users makes use of.
    EXPECT_EQ(user->FindEnvironmentVariable(String("abc"))->type, AIVariable::kTypeString);
    log.Clear();
    // The call for 'n' fails and yet leaves a variable behind, which is why the count is 4: a, ab,
    // abc and n. A script therefore cannot take false to mean that nothing was added.
    EXPECT_EQ(
        Eval("user.setEnvironmentVariable ( u7, 'n', nil ), user.setEnvironmentVariable ( u7, 'ab', { } ), "
             "user.getEnvironmentVariable ( u7, 'n' ), user.getEnvironmentVariableCount ( u7 )"),
        "false false nil 4");
    EXPECT_EQ(log.warnings,
              std::vector<std::string>(2, "user.setEnvironmentVariable : invalid variable type."));
    EXPECT_EQ(Eval("user.getEnvironmentVariable ( u7, 'ab' )"), "true")
        << "an existing variable keeps its value";
    EXPECT_EQ(Eval("user.getEnvironmentVariableStatus ( u7, 'absent' ), user.getEnvironmentVariableStatus ( "
                   "u7, 'a' )"),
              "1 0");
    // The refusal for a remote user comes before the variable is made, so its count stays 0,
    // unlike the failed call for 'n' above.
    EXPECT_EQ(Eval("user.setEnvironmentVariable ( u9, 'r', 1 )"), "false");
    EXPECT_EQ(remote->GetEnvironmentVariableCount(), 0u);

    // An empty name names no variable: none is made under it.
    EXPECT_EQ(user->GetEnvironmentVariable(String("")), nullptr);
    EXPECT_EQ(Eval("user.setEnvironmentVariable ( u7, '', 1 ), user.getEnvironmentVariableCount ( u7 )"),
              "false 4");
    // Removal: an absent name and a pattern matching nothing are true; '*' takes every
    // variable.
    EXPECT_EQ(
        Eval("user.unsetEnvironmentVariable ( u7, 'absent' ), user.unsetEnvironmentVariable ( u7, 'z*' ), "
             "user.getEnvironmentVariableCount ( u7 )"),
        "true true 4");
    // The pattern takes a, ab and abc at once and leaves n as the one remaining variable. Lua
    // evaluates the arguments of trace from left to right, so the count is read after the removal.
    EXPECT_EQ(Eval("user.unsetEnvironmentVariable ( u7, 'a*' ), user.getEnvironmentVariableCount ( u7 )"),
              "true 1");
    EXPECT_EQ(Eval("user.unsetEnvironmentVariable ( u7, 'n' ), user.getEnvironmentVariableCount ( u7 )"),
              "true 0");
    Lua("user.setEnvironmentVariable ( u7, 'x', 1 ) user.setEnvironmentVariable ( u7, 'yy', 2 )");
    EXPECT_EQ(Eval("user.unsetEnvironmentVariable ( u7, '*' ), user.getEnvironmentVariableCount ( u7 )"),
              "true 0");
    Lua("user.setEnvironmentVariable ( u7, 'x', 1 )");
    EXPECT_EQ(Eval("user.clearEnvironment ( u7 ), user.getEnvironmentVariableCount ( u7 ), "
                   "user.clearEnvironment ( u9 )"),
              "true 0 false");
}

TEST_F(AIScriptAPI_UserTest, EnvironmentNamesAndServices)
{
    EXPECT_EQ(Eval("user.setEnvironmentName ( u7, 'Profile' ), user.setEnvironmentTitle ( u7, 'T' ), "
                   "user.setEnvironmentDescription ( u7, 'D' )"),
              "true true true");
    EXPECT_EQ(Eval("user.getEnvironmentName ( u7 ), user.getEnvironmentTitle ( u7 ), "
                   "user.getEnvironmentDescription ( u7 )"),
              "Profile T D");
    EXPECT_EQ(Eval("user.setEnvironmentTitle ( u7, nil ), user.getEnvironmentTitle ( u7 ) == ''"),
              "true true");

    // Without services: false, status and results unchanged; a load still takes the name.
    EXPECT_EQ(Eval("user.saveEnvironment ( u7 ), user.loadEnvironment ( u7, 'Other' ), "
                   "user.saveEnvironmentVariable ( u7, 'v' ), user.loadEnvironmentVariable ( u7, 'v' )"),
              "false false false false");
    // The failed load has already renamed the environment to "Other". That is the name the
    // services receive with the first save below.
    EXPECT_EQ(Eval("user.getEnvironmentName ( u7 ), user.getEnvironmentStatus ( u7 ), "
                   "user.getEnvironmentSaveResult ( u7 ), user.getEnvironmentLoadResult ( u7 )"),
              "Other 0 0 0");

    // The game is given the address of this object with each callback, so it has to be alive
    // whenever a script saves or loads.
    UserTestEnvironmentServices services;
    game->SetSaveEnvironmentCallback(UserTestEnvironmentServices::Save, &services);
    game->SetLoadEnvironmentCallback(UserTestEnvironmentServices::Load, &services);
    game->SetSaveEnvironmentVariableCallback(UserTestEnvironmentServices::SaveVariable, &services);
    game->SetLoadEnvironmentVariableCallback(UserTestEnvironmentServices::LoadVariable, &services);
    // The service answers before the call returns, so the status is back at 0 and the result is 1,
    // kResultSuccess. The second argument does not reach the callback, whose parameters are just
    // the user, the name and its own pointer: this save and the plain one below are recorded as
    // the same line.
    EXPECT_EQ(Eval("user.saveEnvironment ( u7, true ), user.getEnvironmentStatus ( u7 ), "
                   "user.getEnvironmentSaveResult ( u7 )"),
              "true 0 1");
    services.answer = false;
    // A service that answers false gives the result -1, kResultError, and the status returns to 0
    // all the same, so the status alone does not tell success from failure.
    EXPECT_EQ(Eval("user.saveEnvironment ( u7 ), user.getEnvironmentStatus ( u7 ), "
                   "user.getEnvironmentSaveResult ( u7 )"),
              "false 0 -1");
    // The name changes to "Third" before the service is asked and stays so although the load
    // fails. The calls for the variables v and w that follow are therefore recorded under "Third".
    EXPECT_EQ(Eval("user.loadEnvironment ( u7, 'Third' ), user.getEnvironmentLoadResult ( u7 ), "
                   "user.saveEnvironmentVariable ( u7, 'v' ), user.loadEnvironmentVariable ( u7, 'w' )"),
              "false -1 false false");
    services.answer = true;
    EXPECT_EQ(Eval("user.loadEnvironment ( u7, 'Fourth' ), user.getEnvironmentLoadResult ( u7 ), "
                   "user.saveEnvironmentVariable ( u7, 'v' ), user.saveEnvironment ( u9 ), "
                   "user.loadEnvironment ( u9, 'x' )"),
              "true 1 true false false");
    // The complete list in order. It holds nothing for user 9, so its save and load were refused
    // before any service was asked, and nothing from the calls made before the services were set.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"save 7 Other", "save 7 Other", "load 7 Third",
                                                        "saveVariable 7 Third v", "loadVariable 7 Third w",
                                                        "load 7 Fourth", "saveVariable 7 Fourth v"}));
    EXPECT_STREQ(remote->environmentName.GetBuffer(), "Default");
}

TEST_F(AIScriptAPI_UserTest, ModelsAreFoundByShortNameAndRemovedByResourceName)
{
    // An index below 0 gives the first model, and an index equal to the count, here 3, gives an
    // empty name. The names are the full resource names, folder included, unlike the short names
    // that hasAIModel expects.
    EXPECT_EQ(Eval("user.getAIModelCount ( u7 ), user.getAIModelNameAt ( u7, -1 ), "
                   "user.getAIModelNameAt ( u7, 1 ), user.getAIModelNameAt ( u7, 3 ) == ''"),
              "3 Api Folder/Chat true");
    // The short name is the part after the last folder, compared with upper and lower case told
    // apart: 'Chat' is found, 'chat' is not, and neither is the full name.
    EXPECT_EQ(
        Eval("user.hasAIModel ( u7, 'Chat' ), user.hasAIModel ( u7, 'Folder/Chat' ), "
             "user.hasAIModel ( u7, 'chat' ), user.hasAIModel ( u7, nil ), user.hasAIModel ( u9, 'Chat' )"),
        "true false false false false");
    EXPECT_EQ(Eval("user.hasAIEventHandler ( u7, 'Chat', 'onPing' ), user.hasAIEventHandler ( u7, 'Chat', "
                   "'onRun' ), "
                   "user.hasAIEventHandler ( u7, 'Folder/Chat', 'onPing' )"),
              "true false false");

    // The instance whose code runs stays, also when it removes its own model, and so does one
    // whose call waits for a handler to return.
    EXPECT_EQ(Lua("user.sendEventImmediate ( u7, 'Chat', 'onQuit' )"),
              std::vector<std::string>{"stays true"});
    // "Api" is calling and waits while onDrop in "Folder/Chat" tries to remove it; afterwards
    // "Api" tries to remove itself. Both attempts leave it in place, so the count is still 3.
    // Destroying it in either case would take away the code that is about to continue.
    Lua("user.sendEventImmediate ( u7, 'Chat', 'onDrop' ) user.removeAIModel ( u7, 'Api' )");
    EXPECT_EQ(user->GetAIController()->GetInstanceCount(), 3u) << "the caller waiting below stays";
    // Neither call removes anything: removeAIModel compares full resource names, so 'Chat' matches
    // no model, and user 9 is remote. With the full name and user 7 the next call succeeds, as no
    // handler of that model is running any more.
    Lua("user.removeAIModel ( u7, 'Chat' ) user.removeAIModel ( u9, 'Folder/Chat' )");
    EXPECT_EQ(user->GetAIController()->GetInstanceCount(), 3u);
    Lua("user.removeAIModel ( u7, 'Folder/Chat' )");
    EXPECT_EQ(user->GetAIController()->GetInstanceCount(), 2u);
    EXPECT_EQ(Eval("user.hasAIModel ( u7, 'Chat' )"), "false");

    // Adding a model by name: once, however often it is asked for.
    AIModel *chat = NewModel("Folder/Chat");
    EXPECT_EQ(Eval("user.addAIModel ( u7, 'Folder/Chat' ), user.addAIModel ( u7, 'Folder/Chat' ), "
                   "user.getAIModelCount ( u7 )"),
              "true true 3");
    chat->Release();
    EXPECT_EQ(
        Eval(
            "user.addAIModel ( u7, 'Nowhere' ), user.addAIModel ( u7, nil ), user.addAIModel ( u9, 'Hero' ), "
            "user.getAIModelCount ( u7 )"),
        "false false false 3");
}

TEST_F(AIScriptAPI_UserTest, VariablesAndStates)
{
    EXPECT_EQ(Eval("user.getAIState ( u7, 'Hero' ) == '', user.getAIState ( u7, 'Missing' ) == ''"),
              "true true");
    // The state is changed on the instance in C++; the script then reads the name of the current
    // state from that same instance.
    ASSERT_TRUE(heroInstance->ChangeState("Idle"));
    EXPECT_EQ(Eval("user.getAIState ( u7, 'Hero' ), user.getAIState ( u9, 'Hero' ) == ''"), "Idle true");

    struct Case
    {
        const char *write;
        const char *result;
    };
    // The type of the variable decides. A number takes the string '12' and a string takes the
    // number 5, but a boolean takes no number and a number no boolean. An object variable takes an
    // object handle or nil. Handles of the wrong kind and variables the model does not have are
    // refused.
    const Case writes[] = {
        {"'score', '12'", "true"},
        {"'score', true", "false"},
        {"'name', 5", "true"},
        {"'alive', 1", "false"},
        {"'alive', true", "true"},
        {"'target', userTestObject ( 1 )", "true"},
        {"'target', nil", "true"},
        {"'bag', u8", "false"},
        {"'map', testPackage.handle ( 8 )", "false"},
        {"'absent', 1", "false"},
        {"'score', testPackage.handle ( 2 )", "false"},
    };
    // Has to come before the rows run. Without it userTestObject ( 1 ) would give nil, which
    // 'target' accepts too, and the row meant for an object handle would pass without testing one.
    AddObject(false);
    for (const Case &write : writes)
        EXPECT_EQ(Eval(std::string("user.setAIVariable ( u7, 'Hero', ") + write.write + " )"), write.result)
            << write.write;
    // The values after all rows: 'name' reads 5, 'alive' took the true that followed the refused
    // 1, and 'target' is nil because nil was the last value written. The refused writes to 'score'
    // left 12.
    EXPECT_EQ(Eval("user.getAIVariable ( u7, 'Hero', 'score' ), user.getAIVariable ( u7, 'Hero', 'name' ), "
                   "user.getAIVariable ( u7, 'Hero', 'alive' ), user.getAIVariable ( u7, 'Hero', 'target' )"),
              "12 5 true nil");
    // The number 5 was turned into text for the variable; the variable did not change its type to
    // suit the value, as an environment variable does.
    EXPECT_EQ(HeroVariable("name").type, AIVariable::kTypeString);
    EXPECT_EQ(
        Eval("user.setAIVariable ( u9, 'Hero', 'score', 3 ), user.getAIVariable ( u9, 'Hero', 'score' )"),
        "false nil");

    // A table is copied: later changes to the source do not reach the variable.
    EXPECT_EQ(
        Lua("local t = testPackage.handle ( 8 ) "
            "local h = user.getAIVariable ( u7, 'Hero', 'bag' ) "
            "trace ( userTestName ( h ), user.setAIVariable ( u7, 'Hero', 'bag', t ), userTestName ( h ) )"),
        std::vector<std::string>{"1 true 0"});
    // The handle taken before the write reads 1 item and then 0, so it follows the variable's own
    // table instead of a snapshot. The C++ side agrees that the variable now has the source's 0
    // items.
    EXPECT_EQ(HeroVariable("bag").table->count, 0u);
}

// "Api" is the code that runs, so "Hero" is free to be removed at once. The script still holds its
// handle value, which is why the second reading is "?" and not "nil": the value exists but no
// longer resolves to a table.
TEST_F(AIScriptAPI_UserTest, HandlesOnVariablesEndWithTheirInstance)
{
    // A handle on a table variable of the user's instance names nothing once removeAIModel
    // has destroyed the instance, within the same call.
    EXPECT_EQ(Lua("local h = user.getAIVariable ( u7, 'Hero', 'bag' ) "
                  "trace ( userTestName ( h ) ) "
                  "user.removeAIModel ( u7, 'Hero' ) "
                  "trace ( userTestName ( h ), user.hasAIModel ( u7, 'Hero' ) )"),
              (std::vector<std::string>{"1", "? false"}));
}

TEST_F(AIScriptAPI_UserTest, RemoteUsersAndOtherHandlesGetTheNeutralResults)
{
    // Puts user 7 into a scene so that user.getScene ( u7 ) gives a real scene handle in the list
    // of wrong handles below; otherwise it would be nil.
    Lua("user.setScene ( u7, 'Arena' )");
    // The object has a camera, so when setActiveCamera is refused, the reason is the user handle
    // and not the object passed with it.
    AddObject(true);
    // This line and the next two give the remote user a scene, a running "Hero" and a variable
    // "v". The neutral results then come from the refusal and not from there being nothing to
    // find.
    remote->SetSceneID(user->GetSceneID());
    ASSERT_NE(remote->GetAIController()->AddInstance(heroInstance->model), nullptr);
    ASSERT_NE(remote->GetEnvironmentVariable(String("v")), nullptr);
    // Every function that refuses a remote user, with its arguments and neutral results.
    const std::pair<const char *, const char *> calls[] = {
        {"user.sendEventImmediate ( h, 'Hero', 'onRun', 'trace ( 1 )' )", ""},
        {"user.getScene ( h )", "nil"},
        {"user.startScenePreloading ( h, 'Land' )", "false"},
        {"user.getScenePreloadingStatus ( h )", "-1"},
        {"user.getMainCamera ( h )", "nil"},
        {"user.getMainObject ( h )", "nil"},
        {"user.setViewport ( h, 0, 0, 0.5, 0.5 )", "false"},
        {"user.getViewport ( h )", "0 0 0 0"},
        {"user.setClearMode ( h, 1 )", ""},
        {"user.getClearMode ( h )", "0"},
        {"user.enableRendering ( h, false )", ""},
        {"user.isRenderingEnabled ( h )", "false"},
        {"user.setRenderPriority ( h, 3 )", ""},
        {"user.getRenderPriority ( h )", "0"},
        {"user.getActiveCamera ( h )", "nil"},
        {"user.setActiveCamera ( h, userTestObject ( 1 ) )", "false"},
        {"user.clearEnvironment ( h )", "false"},
        {"user.saveEnvironment ( h )", "false"},
        {"user.loadEnvironment ( h, 'x' )", "false"},
        {"user.getEnvironmentStatus ( h )", "1"},
        {"user.getEnvironmentSaveResult ( h )", "0"},
        {"user.getEnvironmentLoadResult ( h )", "0"},
        {"user.setEnvironmentName ( h, 'x' )", "false"},
        {"user.getEnvironmentName ( h )", ""},
        {"user.setEnvironmentTitle ( h, 'x' )", "false"},
        {"user.getEnvironmentTitle ( h )", ""},
        {"user.setEnvironmentDescription ( h, 'x' )", "false"},
        {"user.getEnvironmentDescription ( h )", ""},
        {"user.getEnvironmentVariableCount ( h )", "0"},
        {"user.getEnvironmentVariableNameAt ( h, 0 )", ""},
        {"user.setEnvironmentVariable ( h, 'v', 1 )", "false"},
        {"user.getEnvironmentVariable ( h, 'v' )", "nil"},
        {"user.unsetEnvironmentVariable ( h, '*' )", "false"},
        {"user.saveEnvironmentVariable ( h, 'v' )", "false"},
        {"user.loadEnvironmentVariable ( h, 'v' )", "false"},
        {"user.getEnvironmentVariableStatus ( h, 'v' )", "1"},
        {"user.getAIModelCount ( h )", "0"},
        {"user.getAIModelNameAt ( h, 0 )", ""},
        {"user.hasAIModel ( h, 'Hero' )", "false"},
        {"user.hasAIEventHandler ( h, 'Hero', 'onRun' )", "false"},
        {"user.addAIModel ( h, 'Api' )", "false"},
        {"user.removeAIModel ( h, 'Hero' )", ""},
        {"user.getAIVariable ( h, 'Hero', 'score' )", "nil"},
        {"user.setAIVariable ( h, 'Hero', 'score', 1 )", "false"},
        {"user.getAIState ( h, 'Hero' )", ""},
    };
    // The remote user, an object, a scene and a table where a user is expected.
    for (const char *handle :
         {"u9", "userTestObject ( 1 )", "user.getScene ( u7 )", "testPackage.handle ( 8 )"})
    {
        // Cleared once for each kind of handle, so the check after the inner loop covers all the
        // calls made with it: refusing a handle is silent, also for the functions that would log
        // on success.
        log.Clear();
        // The handle expression is put into a local and evaluated anew for each call. For
        // functions without results trace gets no arguments and still adds an empty line, so the
        // expected text is "" and the list has one entry. In the first row a second line would
        // appear if the handler ran.
        for (const auto &call : calls)
            EXPECT_EQ(Lua(std::string("local h = ") + handle + " trace ( " + call.first + " )"),
                      std::vector<std::string>{call.second})
                << handle << ": " << call.first;
        EXPECT_TRUE(log.channels.empty()) << handle;
    }
    // The remaining checks look past the script's answers at the objects. The remote user still
    // has the instance and the variable given above, and nothing was added or removed by the
    // calls.
    EXPECT_EQ(remote->GetAIController()->GetInstanceCount(), 1u);
    EXPECT_EQ(remote->GetEnvironmentVariableCount(), 1u);
    EXPECT_STREQ(remote->environmentName.GetBuffer(), "Default");
    // The real width is 1 and the real priority 127, while the script was told 0 for both. The
    // neutral results thus do not describe the user's state, and a script cannot tell a refusal
    // from a stored 0 by the value alone.
    EXPECT_EQ(remote->viewport[2], 1.0f);
    EXPECT_EQ(remote->renderPriority, 127);
    EXPECT_EQ(remote->clearMode, 0);
    EXPECT_EQ(remote->GetActiveCamera(), nullptr);
    EXPECT_EQ(remote->GetPreloadingScene(), nullptr);
    // Rendering is still on for the remote user, although the script asked to switch it off and
    // isRenderingEnabled answered false.
    EXPECT_NE(remote->flags & kGamePlayerRenderingEnabled, 0u);
    // User 7 keeps its three models: none of the calls made with a wrong handle fell back to the
    // user whose model was running them.
    EXPECT_EQ(user->GetAIController()->GetInstanceCount(), 3u);
}
