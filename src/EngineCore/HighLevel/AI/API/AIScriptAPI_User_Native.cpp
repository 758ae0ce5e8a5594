// The native callbacks of the user package: a user's view, rendering, cameras, scene, sound
// listener and environment, its AI models and their variables, and events run at once. Each
// gives what its script function of the same name gives, through the operations both share.
// The first argument is a user handle; a handle that names no user, and for most callbacks a
// user added for a remote player, makes a getter write its neutral result and a setter change
// nothing.
#include <cstring>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Event_Native.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

using NativeCallback::Arguments;
namespace User = AIScriptAPI::User;

namespace
{
// The user of the first argument, any user or only a local one.
GamePlayer *AnyUser(const Arguments &a)
{
    return a.Handle<GamePlayer>(0, kAIHandleUser);
}

GamePlayer *LocalUser(const Arguments &a)
{
    GamePlayer *user = AnyUser(a);
    return user && !user->IsRemote() ? user : nullptr;
}

GamePlayer *UserOf(const Arguments &a, bool localOnly)
{
    return localOnly ? LocalUser(a) : AnyUser(a);
}

// A name argument: a string's text, a number's "%g" text, "" for any other value.
const char *NameAt(const Arguments &a, u32 index)
{
    const char *text = a.Text(index);
    return text ? text : "";
}

// The user's instance of the model named by the second argument; null for a remote user.
AIModelInstance *InstanceAt(const Arguments &a)
{
    const char *name = NameAt(a, 1);
    return User::FindInstance(LocalUser(a), name, u32(std::strlen(name)));
}

// Number getters: what `read` gives of the user, `neutral` for a bad handle (and, with
// `localOnly`, a remote user).
template <f32 (*read)(const GamePlayer &), bool localOnly, int neutral>
int UserNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GamePlayer *user = UserOf(Arguments(count, arguments), localOnly);
    return NativeCallback::Number(results[0], user ? read(*user) : f32(neutral));
}

f32 ID(const GamePlayer &user)
{
    return f32(user.GetUserID());
}
f32 RenderPriority(const GamePlayer &user)
{
    return f32(user.renderPriority);
}
f32 ClearMode(const GamePlayer &user)
{
    return f32(user.clearMode);
}
f32 AIModelCount(const GamePlayer &user)
{
    return user.GetAIController() ? f32(user.GetAIController()->GetInstanceCount()) : 0.0f;
}
f32 ReferenceDistance(const GamePlayer &user)
{
    return user.localSoundSourceReferenceDistance;
}
f32 RolloffFactor(const GamePlayer &user)
{
    return user.localSoundSourceRolloffFactor;
}
f32 EnvironmentStatus(const GamePlayer &user)
{
    return f32(user.environmentStatus);
}
f32 EnvironmentSaveResult(const GamePlayer &user)
{
    return f32(user.environmentSaveResult);
}
f32 EnvironmentLoadResult(const GamePlayer &user)
{
    return f32(user.environmentLoadResult);
}
f32 EnvironmentVariableCount(const GamePlayer &user)
{
    return f32(user.GetEnvironmentVariableCount());
}
f32 ScenePreloadingStatus(const GamePlayer &user)
{
    return user.GetScenePreloadingStatus();
}
// The number a plug-in keeps on the user: the slots of getMainObject and getMainCamera read
// and write it, so that is what plug-ins built for those slots see.
f32 PluginNumber(const GamePlayer &user)
{
    return user.pluginNumber;
}

int UserIsLocal(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return NativeCallback::Boolean(results[0], LocalUser(Arguments(count, arguments)) != nullptr);
}

int UserIsRenderingEnabled(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GamePlayer *user = LocalUser(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], user && (user->flags & kGamePlayerRenderingEnabled));
}

int UserGetViewport(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GamePlayer *user = LocalUser(Arguments(count, arguments));
    for (int i = 0; i < 4; ++i)
        NativeCallback::Number(results[i], user ? user->viewport[i] : 0.0f);
    return 4;
}

// The environment's name, title or description; "" for a remote user or a bad handle.
template <String GamePlayer::*field>
int UserEnvironmentText(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GamePlayer *user = LocalUser(Arguments(count, arguments));
    return user ? NativeCallback::Text(results[0], user->*field) : NativeCallback::Text(results[0], "");
}

// The scene the game's scene table holds under the user's scene key; null without one.
Scene *SceneOf(const GamePlayer *user)
{
    Game *game = user ? user->GetGame() : nullptr;
    return game && user->GetSceneID() ? game->FindScene(user->GetSceneID()) : nullptr;
}

int UserGetScene(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return NativeCallback::Handle(results[0], kAIHandleScene,
                                  SceneOf(LocalUser(Arguments(count, arguments))));
}

int UserGetSceneName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Scene *scene = SceneOf(AnyUser(Arguments(count, arguments)));
    return scene ? NativeCallback::Text(results[0], scene->name) : NativeCallback::Text(results[0], "");
}

// An object of the user as an object handle: `localOnly` users only.
template <Object *(GamePlayer::*get)() const, bool localOnly>
int UserObject(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GamePlayer *user = UserOf(Arguments(count, arguments), localOnly);
    return NativeCallback::Handle(results[0], kAIHandleObject, user ? (user->*get)() : nullptr);
}

int UserSetRenderPriority(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GamePlayer *user = LocalUser(a))
        user->SetRenderPriority(AIScriptAPI::ToUnsigned8(a.Number(1)));
    return 0;
}

int UserSetClearMode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GamePlayer *user = LocalUser(a))
        user->SetClearMode(AIScriptAPI::ToUnsigned8(a.Number(1)));
    return 0;
}

int UserEnableRendering(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GamePlayer *user = LocalUser(a))
        user->EnableRendering(a.Boolean(1));
    return 0;
}

// The width and height must not be negative (NaN fails); the left and bottom are taken as
// given.
int UserSetViewport(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GamePlayer *user = LocalUser(a);
    const f32 rect[4] = {a.Number(1), a.Number(2), a.Number(3), a.Number(4)};
    if (!user || !(rect[2] >= 0.0f) || !(rect[3] >= 0.0f))
        return NativeCallback::Boolean(results[0], false);
    user->SetViewport(rect);
    return NativeCallback::Boolean(results[0], true);
}

// A remote user's listener is set too.
template <void (GamePlayer::*set)(f32)>
int UserSetListenerNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GamePlayer *user = AnyUser(a))
        (user->*set)(a.Number(1));
    return 0;
}

// A second argument that names no object clears the listener object.
int UserSetLocalSoundSourceObject(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GamePlayer *user = AnyUser(a))
        user->SetLocalSoundSourceObject(a.Handle<Object>(1, kAIHandleObject));
    return 0;
}

// Only an object with the camera attribute becomes the active camera.
int UserSetActiveCamera(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GamePlayer *user = LocalUser(a);
    Object *camera = user ? a.Handle<Object>(1, kAIHandleObject) : nullptr;
    if (!camera || !camera->HasAttributes(Object::kAttributeCamera))
        return NativeCallback::Boolean(results[0], false);
    user->SetActiveCamera(camera);
    return NativeCallback::Boolean(results[0], true);
}

// The optional second argument (fail when the environment exists) changes nothing on this
// platform, as for the script function.
int UserSaveEnvironment(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    GamePlayer *user = LocalUser(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], user && user->SaveEnvironment());
}

int UserClearEnvironment(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    GamePlayer *user = LocalUser(Arguments(count, arguments));
    if (user)
        user->ClearEnvironment();
    return NativeCallback::Boolean(results[0], user != nullptr);
}

int UserSetPluginNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GamePlayer *user = LocalUser(a))
        user->pluginNumber = a.Number(1);
    return 0;
}

int UserAddAIModel(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Boolean(results[0], User::AddAIModel(LocalUser(a), a.Text(1)));
}

int UserRemoveAIModel(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    const char *name = NameAt(a, 1);
    User::RemoveAIModel(LocalUser(a), name, u32(std::strlen(name)));
    return 0;
}

int UserHasAIModel(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return NativeCallback::Boolean(results[0], InstanceAt(Arguments(count, arguments)) != nullptr);
}

int UserHasAIEventHandler(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const AIModelInstance *instance = InstanceAt(a);
    u32 index;
    return NativeCallback::Boolean(results[0],
                                   instance && instance->model->handlers.FindText(NameAt(a, 2), index));
}

int UserSetAIVariable(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    AIModelInstance *instance = InstanceAt(a);
    u32 index;
    if (!instance || !instance->model->variables.FindText(NameAt(a, 2), index) ||
        index >= instance->variables.count)
        return NativeCallback::Boolean(results[0], false);
    return NativeCallback::Boolean(results[0],
                                   StoreNativeValueByDeclaredType(instance->variables.items[index], a.At(3)));
}

// A new name is added first, as nil; a value other than a number, string or boolean then
// leaves it so, with a warning.
int UserSetEnvironmentVariable(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GamePlayer *user = LocalUser(a);
    String name;
    AIVariable *variable = user ? user->GetEnvironmentVariable(String::Borrow(name, NameAt(a, 1))) : nullptr;
    if (!variable)
        return NativeCallback::Boolean(results[0], false);
    if (NativeCallback::StoreEnvironmentValue(*variable, a.At(2)))
        return NativeCallback::Boolean(results[0], true);
    Log::Warning(kLogScripting, "user.setEnvironmentVariable : invalid variable type.");
    return NativeCallback::Boolean(results[0], false);
}

// A name holding '*' is a pattern; true also when nothing was removed.
int UserUnsetEnvironmentVariable(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GamePlayer *user = LocalUser(a);
    String name;
    if (user)
        user->RemoveEnvironmentVariables(String::Borrow(name, NameAt(a, 1)));
    return NativeCallback::Boolean(results[0], user != nullptr);
}

int UserGetEnvironmentVariableStatus(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GamePlayer *user = LocalUser(a);
    String name;
    const AIVariable *variable =
        user ? user->FindEnvironmentVariable(String::Borrow(name, NameAt(a, 1))) : nullptr;
    return NativeCallback::Number(results[0],
                                  variable ? f32(variable->reserved2) : f32(GamePlayer::kStatusNone));
}

// The name, title or description from the second argument; true.
template <String GamePlayer::*field>
int UserSetEnvironmentText(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GamePlayer *user = LocalUser(a);
    if (user)
        (user->*field).AssignText(NameAt(a, 1));
    return NativeCallback::Boolean(results[0], user != nullptr);
}

int UserLoadEnvironment(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GamePlayer *user = LocalUser(a);
    return NativeCallback::Boolean(results[0], user && user->LoadEnvironment(String(NameAt(a, 1))));
}

const char kImmediatePrefix[] = "user.sendEventImmediate ( ) : ";

// The handler runs before this returns; nothing is queued. Arguments past the 64 slots are
// dropped with one warning rather than written past the slots.
int UserSendEventImmediate(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIModelInstance *instance = InstanceAt(a);
    if (!instance)
        return 0;
    AIVariable slots[NativeCallback::kImmediateEventArgumentCount];
    bool overflow = false;
    const u32 filled =
        NativeCallback::FillImmediateEventArguments({&a, 3, kImmediatePrefix, false}, slots, overflow);
    if (overflow)
        Log::WarningF(kLogScripting, "%sToo many arguments : only the first %u are passed", kImmediatePrefix,
                      NativeCallback::kImmediateEventArgumentCount);
    instance->CallHandler(NameAt(a, 2), u8(filled), slots);
    return 0;
}

const NativeCallback::Registration kUserRegistrations[] = {
    {kNativeAPI_user_getID, UserNumber<ID, false, 0>},
    {kNativeAPI_user_isLocal, UserIsLocal},
    {kNativeAPI_user_getRenderPriority, UserNumber<RenderPriority, true, 0>},
    {kNativeAPI_user_isRenderingEnabled, UserIsRenderingEnabled},
    {kNativeAPI_user_getClearMode, UserNumber<ClearMode, true, 0>},
    {kNativeAPI_user_getViewport, UserGetViewport},
    {kNativeAPI_user_getAIModelCount, UserNumber<AIModelCount, true, 0>},
    {kNativeAPI_user_getLocalSoundSourceReferenceDistance, UserNumber<ReferenceDistance, false, 0>},
    {kNativeAPI_user_getLocalSoundSourceRolloffFactor, UserNumber<RolloffFactor, false, 0>},
    {kNativeAPI_user_getEnvironmentStatus, UserNumber<EnvironmentStatus, true, GamePlayer::kStatusNone>},
    {kNativeAPI_user_getEnvironmentSaveResult, UserNumber<EnvironmentSaveResult, true, 0>},
    {kNativeAPI_user_getEnvironmentLoadResult, UserNumber<EnvironmentLoadResult, true, 0>},
    {kNativeAPI_user_getEnvironmentVariableCount, UserNumber<EnvironmentVariableCount, true, 0>},
    {kNativeAPI_user_getEnvironmentName, UserEnvironmentText<&GamePlayer::environmentName>},
    {kNativeAPI_user_getEnvironmentTitle, UserEnvironmentText<&GamePlayer::environmentTitle>},
    {kNativeAPI_user_getEnvironmentDescription, UserEnvironmentText<&GamePlayer::environmentDescription>},
    {kNativeAPI_user_getScenePreloadingStatus, UserNumber<ScenePreloadingStatus, true, -1>},
    {kNativeAPI_user_getMainObject, UserNumber<PluginNumber, true, 0>},
    {kNativeAPI_user_getScene, UserGetScene},
    {kNativeAPI_user_getSceneName, UserGetSceneName},
    {kNativeAPI_user_getActiveCamera, UserObject<&GamePlayer::GetViewCamera, true>},
    {kNativeAPI_user_getLocalSoundSourceObject, UserObject<&GamePlayer::GetLocalSoundSourceObject, false>},
    {kNativeAPI_user_setRenderPriority, UserSetRenderPriority},
    {kNativeAPI_user_enableRendering, UserEnableRendering},
    {kNativeAPI_user_setClearMode, UserSetClearMode},
    {kNativeAPI_user_setViewport, UserSetViewport},
    {kNativeAPI_user_setLocalSoundSourceReferenceDistance,
     UserSetListenerNumber<&GamePlayer::SetLocalSoundSourceReferenceDistance>},
    {kNativeAPI_user_setLocalSoundSourceRolloffFactor,
     UserSetListenerNumber<&GamePlayer::SetLocalSoundSourceRolloffFactor>},
    {kNativeAPI_user_setLocalSoundSourceObject, UserSetLocalSoundSourceObject},
    {kNativeAPI_user_setActiveCamera, UserSetActiveCamera},
    {kNativeAPI_user_saveEnvironment, UserSaveEnvironment},
    {kNativeAPI_user_clearEnvironment, UserClearEnvironment},
    {kNativeAPI_user_getMainCamera, UserSetPluginNumber},
    {kNativeAPI_user_addAIModel, UserAddAIModel},
    {kNativeAPI_user_removeAIModel, UserRemoveAIModel},
    {kNativeAPI_user_hasAIModel, UserHasAIModel},
    {kNativeAPI_user_hasAIEventHandler, UserHasAIEventHandler},
    {kNativeAPI_user_setAIVariable, UserSetAIVariable},
    {kNativeAPI_user_setEnvironmentVariable, UserSetEnvironmentVariable},
    {kNativeAPI_user_unsetEnvironmentVariable, UserUnsetEnvironmentVariable},
    {kNativeAPI_user_getEnvironmentVariableStatus, UserGetEnvironmentVariableStatus},
    {kNativeAPI_user_setEnvironmentName, UserSetEnvironmentText<&GamePlayer::environmentName>},
    {kNativeAPI_user_setEnvironmentTitle, UserSetEnvironmentText<&GamePlayer::environmentTitle>},
    {kNativeAPI_user_setEnvironmentDescription, UserSetEnvironmentText<&GamePlayer::environmentDescription>},
    {kNativeAPI_user_loadEnvironment, UserLoadEnvironment},
    {kNativeAPI_user_sendEventImmediate, UserSendEventImmediate},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetUserRegistrations()
{
    return {kUserRegistrations, sizeof(kUserRegistrations) / sizeof(kUserRegistrations[0])};
}

int NativeCallback::UserGetMainObject(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return UserObject<&GamePlayer::GetMainObject, true>(count, arguments, results);
}

int NativeCallback::UserGetMainCamera(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return UserObject<&GamePlayer::GetMainCamera, true>(count, arguments, results);
}
