// The script package "user": scripts address one user of the running game through a user
// handle as user.name: its identity, its scene and the preloading of its next one, events to
// its AI models, its view, its environment and its AI models. This file holds the package
// object with its records, the user handle, the model lookup and the identity, scene and
// event functions.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"

#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Log.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::User;

// Binds script calls on a user handle to the running game's users and lists the bindings in two
// constant tables. Each binding here resolves argument 1 through GetUserArgument and then reads
// its own arguments from stack index 2 on. Whether it asks for local users only decides if a
// remote user counts as a bad handle. A null user is not a script error: getters push a neutral
// value (nil, empty text, 0, -1 or false) and the event functions push nothing. The package object
// at the end serves both tables by index, including functions defined with the other families.
GamePlayer *AIScriptAPI::User::GetUserArgument(lua_State *L, bool localOnly)
{
    // The cast from the untyped pointer holds only because the kind requested here is the user
    // kind; the two must change together.
    GamePlayer *user = static_cast<GamePlayer *>(ResolveHandle(L, 1, kAIHandleUser));
    // A remote user is folded into null, so callers handle it and a bad handle with one test.
    return user && (!localOnly || !user->IsRemote()) ? user : nullptr;
}

AIModelInstance *AIScriptAPI::User::FindInstance(lua_State *L, GamePlayer *user, int index)
{
    // Lua yields null for anything but a string or number, and turns a number into a string in its
    // stack slot: 12 is looked up as "12". The pointer belongs to Lua and is used only while the
    // argument is still on the stack.
    const char *name = lua_tostring(L, index);
    return FindInstance(user, name ? name : "", name ? u32(lua_strlen(L, index)) : 0);
}

AIModelInstance *AIScriptAPI::User::FindInstance(GamePlayer *user, const char *name, u32 length)
{
    // A null user is accepted, so callers can pass the result of GetUserArgument straight in.
    AIController *controller = user ? user->GetAIController() : nullptr;
    if (!controller)
        return nullptr;
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i)
    {
        AIModelInstance *instance = controller->GetInstance(i);
        // Entries without a model are skipped, so a caller that gets an instance back can use its
        // model without another test.
        if (!instance || !instance->model)
            continue;
        const String &shortName = instance->model->GetModelName();
        // Lengths are compared first, which keeps memcmp inside both buffers and rules out prefix
        // matches: "Main" (4) does not match "MainMenu" (8). Comparing bytes rather than C strings
        // lets a name contain a NUL.
        if (shortName.GetCharCount() == length && std::memcmp(shortName.GetBuffer(), name, length) == 0)
            return instance;
    }
    return nullptr;
}

// The pointer is untyped, so the caller must pair `kind` with the object's real type; nothing here
// can check it. Both paths leave exactly one value, so bindings can return the result directly.
int AIScriptAPI::User::PushHandleOrNil(lua_State *L, u8 kind, void *object)
{
    if (!object)
        return PushNil(L);
    PushHandle(L, kind, object);
    return 1;
}

namespace
{
// The scene the game's scene table holds under the user's scene ID; null without one.
Scene *SceneOf(const GamePlayer *user)
{
    // A scene ID of 0 counts as having no scene and skips the table lookup. The caller must pass a
    // non-null user.
    Game *game = user->GetGame();
    return game && user->GetSceneID() ? game->FindScene(user->GetSceneID()) : nullptr;
}

// Answers for remote users as well. A bad handle, a user without a scene and an ID missing from
// the table all give the empty text.
int GetSceneName(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, false);
    const Scene *scene = user ? SceneOf(user) : nullptr;
    return scene ? PushString(L, scene->name) : PushText(L, "");
}

int IsLocal(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, false);
    // Remote users are let through the lookup and rejected here; a bad handle also gives false, so
    // false alone does not prove that the user is remote.
    return PushBoolean(L, user && !user->IsRemote());
}

int GetID(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, false);
    // The ID travels as a single-precision number, which is exact for whole numbers up to
    // 16777216; beyond that, neighbouring IDs can become equal. A bad handle gives 0.
    return PushNumber(L, user ? f32(user->GetUserID()) : 0.0f);
}

// Queues a user event for the model named at `modelIndex`: the event name at `modelIndex`
// + 1, then every further argument. Arguments that cannot travel are left out with a
// warning.
void QueueEvent(lua_State *L, int modelIndex, bool post, f32 delay)
{
    // Remote users are accepted here, unlike in SendEventImmediate, which needs an instance it can
    // call at once.
    QueueUserEventFromArguments(L, GetUserArgument(L, false), modelIndex, post, delay);
}

int SendEvent(lua_State *L)
{
    // Stack layout: user 1, model 2, event 3, event arguments from 4.
    QueueEvent(L, 2, false, 0.0f);
    return 0;
}

int PostEvent(lua_State *L)
{
    // The delay takes slot 2, which moves the model to 3, the event to 4 and the event's arguments
    // to 5 and up.
    QueueEvent(L, 3, true, GetNumberArgument(L, 2));
    return 0;
}

// The handler runs before this returns; a model the user does not run gets nothing, and
// nothing is logged.
int SendEventImmediate(lua_State *L)
{
    // A bad handle or a remote user passes through as null and finds no instance, so one test
    // covers every miss. The event name is argument 3 and the handler's own arguments start at 4.
    if (AIModelInstance *instance = FindInstance(L, GetUserArgument(L, true), 2))
        CallHandlerFromArguments(L, instance, 3, 4, "user.sendEventImmediate ( ) : ");
    return 0;
}

int GetScene(lua_State *L)
{
    // A remote user gives nil here, although getSceneName still reports the name of its scene.
    GamePlayer *user = GetUserArgument(L, true);
    return PushHandleOrNil(L, kAIHandleScene, user ? SceneOf(user) : nullptr);
}

// A remote user stays where it is. A scene the game's table does not hold, or one that
// fails to load, takes the user out of its scene. With exactly three arguments the third
// names the new scene's terrain's data folder, when it is a safe relative path.
int SetScene(lua_State *L)
{
    // Remote users are let in on purpose, so that the branch below can answer with their present
    // scene instead of nil.
    GamePlayer *user = GetUserArgument(L, false);
    Game *game = user ? user->GetGame() : nullptr;
    if (!game)
        return PushNil(L);
    if (user->IsRemote())
        return PushHandleOrNil(L, kAIHandleScene, SceneOf(user));
    String name;
    Application::GetNameArgument(L, 2, name);
    Scene *scene = Application::FindSceneEntry(game, name);
    // Asking for the scene the user is already in does nothing, so it does not restart that scene.
    // The same holds when the lookup gives null and the user has no scene.
    if (scene != user->GetScene())
    {
        Log::MessageF(kLogScripting, "Changing user %d scene to : '%s'", int(user->GetUserID()),
                      name.GetBuffer());
        String folder;
        // The count must be exactly 3: with four arguments the folder is ignored. The count is
        // tested first, so argument 3 is read only when present. `folder` is declared outside this
        // test because its address is passed to the move below.
        const bool streaming = lua_gettop(L) == 3 && Application::GetNameArgument(L, 3, folder);
        Application::MoveUserToScene(game, user, scene, streaming ? &folder : nullptr);
    }
    // The scene is read back from the user rather than taken from `scene`, because the move can
    // fail and leave the user without one; the script then gets nil.
    return PushHandleOrNil(L, kAIHandleScene, user->GetScene());
}

int StartScenePreloading(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, true);
    Game *game = user ? user->GetGame() : nullptr;
    if (!game)
        return PushBoolean(L, false);
    String name;
    Application::GetNameArgument(L, 2, name);
    Scene *scene = Application::FindSceneEntry(game, name);
    if (!scene)
        return PushBoolean(L, false);
    // The current scene needs no preloading: this reports success without starting anything or
    // reading the optional arguments.
    if (scene == user->GetScene())
        return PushBoolean(L, true);
    // 3 is the stack index where the optional arguments begin: the table of additional model
    // names, then the file limit per frame at 4.
    if (!Application::StartUserScenePreloading(L, user, scene, 3))
        return PushBoolean(L, false);
    Log::MessageF(kLogScripting, "Preloading scene: '%s'", name.GetBuffer());
    return PushBoolean(L, true);
}

int GetScenePreloadingStatus(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, true);
    // -1 stands for a bad handle or a remote user.
    return PushNumber(L, user ? user->GetScenePreloadingStatus() : -1.0f);
}

int GetMainCamera(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, true);
    return PushHandleOrNil(L, kAIHandleObject, user ? user->GetMainCamera() : nullptr);
}

int GetMainObject(lua_State *L)
{
    GamePlayer *user = GetUserArgument(L, true);
    return PushHandleOrNil(L, kAIHandleObject, user ? user->GetMainObject() : nullptr);
}

// Each row starts with the script name, the function, the text for its results and the text for
// its arguments. GetFunction serves rows by position, so inserting or moving a row changes the
// index of those after it. The count follows the table by itself.
const AIFunctionRecord kFunctions[] = {
    {"getSceneName", GetSceneName, "sName", "hUser", nullptr, 0},
    {"isLocal", IsLocal, "bLocal", "hUser", nullptr, 0},
    {"getID", GetID, "nID", "hUser", nullptr, 0},
    {"sendEvent", SendEvent, nullptr, "hUser, sAIModel, sEvent, ...", nullptr, 0},
    {"sendEventImmediate", SendEventImmediate, "...", "hUser, sAIModel, sEvent, ...", nullptr, 0},
    {"postEvent", PostEvent, nullptr, "hUser, nDelay, sAIModel, sEvent, ...", nullptr, 0},
    {"setLocalSoundSourceObject", SetLocalSoundSourceObject, nullptr, "hUser, hObject", nullptr, 0},
    {"getLocalSoundSourceObject", GetLocalSoundSourceObject, "hObject", "hUser", nullptr, 0},
    {"setLocalSoundSourceRolloffFactor", SetLocalSoundSourceRolloffFactor, nullptr, "hUser, nFactor", nullptr,
     0},
    {"getLocalSoundSourceRolloffFactor", GetLocalSoundSourceRolloffFactor, "nFactor", "hUser", nullptr, 0},
    {"setLocalSoundSourceReferenceDistance", SetLocalSoundSourceReferenceDistance, nullptr,
     "hUser, nDistance", nullptr, 0},
    {"getLocalSoundSourceReferenceDistance", GetLocalSoundSourceReferenceDistance, "nDistance", "hUser",
     nullptr, 0},
    {"getAIModelCount", GetAIModelCount, "nCount", "hUser", nullptr, 0},
    {"getAIModelNameAt", GetAIModelNameAt, "sName", "hUser, nIndex", nullptr, 0},
    {"hasAIModel", HasAIModel, "bYes", "hUser, sAIModel", nullptr, 0},
    {"hasAIEventHandler", HasAIEventHandler, "bYes", "hUser, sAIModel, sHandler", nullptr, 0},
    {"setViewport", SetViewport, "bOK", "hUser, nLeft, nBottom, nWidth, nHeight", nullptr, 0},
    {"getViewport", GetViewport, "nLeft, nBottom, nWidth, nHeight", "hUser", nullptr, 0},
    {"setClearMode", SetClearMode, nullptr, "hUser, kClearMode", nullptr, 0},
    {"getClearMode", GetClearMode, "kClearMode", "hUser", nullptr, 0},
    {"enableRendering", EnableRendering, nullptr, "hUser, bEnable", nullptr, 0},
    {"isRenderingEnabled", IsRenderingEnabled, "bEnabled", "hUser", nullptr, 0},
    {"setRenderPriority", SetRenderPriority, nullptr, "hUser, nPriority", nullptr, 0},
    {"getRenderPriority", GetRenderPriority, "nPriority", "hUser", nullptr, 0},
    {"getActiveCamera", GetActiveCamera, "hCamera", "hUser", nullptr, 0},
    {"setActiveCamera", SetActiveCamera, "bOK", "hUser, hCamera", nullptr, 0},
    {"getScene", GetScene, "hScene", "hUser", nullptr, 0},
    {"setScene", SetScene, "hScene", "hUser, sSceneName", nullptr, 0},
    {"startScenePreloading", StartScenePreloading, "bOK",
     "hUser, sSceneName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1", nullptr, 0},
    {"getScenePreloadingStatus", GetScenePreloadingStatus, "nStatus", "hUser", nullptr, 0},
    {"getAIVariable", GetAIVariable, "vValue", "hUser, sAIModel, sVariable", nullptr, 0},
    {"setAIVariable", SetAIVariable, "bOK", "hUser, sAIModel, sVariable, vValue", nullptr, 0},
    {"getAIState", GetAIState, "sState", "hUser, sAIModel", nullptr, 0},
    {"addAIModel", AddAIModel, "bOK", "hUser, sAIModel", nullptr, 0},
    {"removeAIModel", RemoveAIModel, nullptr, "hUser, sAIModel", nullptr, 0},
    {"clearEnvironment", ClearEnvironment, "bOK", "hUser", nullptr, 0},
    {"saveEnvironment", SaveEnvironment, "bOK", "hUser, bFailIfExists = false", nullptr, 0},
    {"loadEnvironment", LoadEnvironment, "bOK", "hUser, sName", nullptr, 0},
    {"getEnvironmentStatus", GetEnvironmentStatus, "nStatus", "hUser", nullptr, 0},
    {"getEnvironmentSaveResult", GetEnvironmentSaveResult, "nResult", "hUser", nullptr, 0},
    {"getEnvironmentLoadResult", GetEnvironmentLoadResult, "nResult", "hUser", nullptr, 0},
    {"setEnvironmentName", SetEnvironmentName, "bOK", "hUser, sName", nullptr, 0},
    {"getEnvironmentName", GetEnvironmentName, "sName", "hUser", nullptr, 0},
    {"setEnvironmentTitle", SetEnvironmentTitle, "bOK", "hUser, sTitle", nullptr, 0},
    {"getEnvironmentTitle", GetEnvironmentTitle, "sTitle", "hUser", nullptr, 0},
    {"setEnvironmentDescription", SetEnvironmentDescription, "bOK", "hUser, sDescription", nullptr, 0},
    {"getEnvironmentDescription", GetEnvironmentDescription, "sDescription", "hUser", nullptr, 0},
    {"getEnvironmentVariableCount", GetEnvironmentVariableCount, "nCount", "hUser", nullptr, 0},
    {"getEnvironmentVariableNameAt", GetEnvironmentVariableNameAt, "sName", "hUser, nIndex", nullptr, 0},
    {"setEnvironmentVariable", SetEnvironmentVariable, "bOK", "hUser, sName, Value", nullptr, 0},
    {"getEnvironmentVariable", GetEnvironmentVariable, "vValue", "hUser, sName", nullptr, 0},
    {"unsetEnvironmentVariable", UnsetEnvironmentVariable, "bOK", "hUser, sName", nullptr, 0},
    {"saveEnvironmentVariable", SaveEnvironmentVariable, "bOK", "hUser, sName", nullptr, 1},
    {"loadEnvironmentVariable", LoadEnvironmentVariable, "bOK", "hUser, sName", nullptr, 1},
    {"getEnvironmentVariableStatus", GetEnvironmentVariableStatus, "nStatus", "hUser, sName", nullptr, 1},
    {"getMainCamera", GetMainCamera, nullptr, nullptr, nullptr, 1},
    {"getMainObject", GetMainObject, nullptr, nullptr, nullptr, 1},
};

// Scripts compare these numbers with what the getters push, so they must agree with the values the
// user object stores: getEnvironmentStatus, for instance, pushes the stored status unchanged.
// Among the results, 0 is none, positive values are successes and negative ones errors, so a
// script can test the sign alone.
const AIConstantRecord kConstants[] = {
    {"kClearModeDefault", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kClearModeNothing", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kStatusSaving", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kStatusLoading", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kStatusReady", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kStatusNone", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kResultNone", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kResultSuccess", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kResultSuccessNotOwner", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kResultError", AIConstantRecord::kTypeNumber, -1.0f, 0},
    {"kResultErrorNotSignedIn", AIConstantRecord::kTypeNumber, -2.0f, 0},
    {"kResultErrorNoStorageDevice", AIConstantRecord::kTypeNumber, -3.0f, 0},
    {"kResultErrorNotEnoughSpace", AIConstantRecord::kTypeNumber, -4.0f, 0},
    {"kResultErrorAccessDenied", AIConstantRecord::kTypeNumber, -5.0f, 0},
    {"kResultErrorCorrupt", AIConstantRecord::kTypeNumber, -6.0f, 0},
    {"kResultErrorNotFound", AIConstantRecord::kTypeNumber, -7.0f, 0},
    {"kResultErrorAlreadyExists", AIConstantRecord::kTypeNumber, -8.0f, 0},
};

// A stateless view of the two tables; a new function or constant needs only a new row.
class AIScriptAPI_User final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "user"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    // Dividing the table's size by that of one row gives the row count, here 17, at compile time.
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    // The index is not checked; the caller must stay below GetFunctionCount(). The same goes for
    // GetConstant and its count.
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_User package;
} // namespace

// Returns the same static object on each call. It is not allocated, so the caller must not delete
// it.
AIScriptPackage *AIScriptAPI::GetUserPackage()
{
    return &package;
}
