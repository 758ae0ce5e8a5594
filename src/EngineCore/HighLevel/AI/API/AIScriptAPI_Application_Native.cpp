// The native callbacks of the application package: the running game's name, users, frame
// times and options, the current user with its scene, cameras, AI and environment, kept
// resources, overlay movies, plug-ins and screenshots. Each gives what its script function
// of the same name gives, through the operations both share. Without a current game, or a
// current user where one is read, a getter writes its neutral result and a setter changes
// nothing.
#include <cstring>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/PlatformStorage.h"
#include "EngineCore/LowLevel/Core/String.h"

using AIScriptAPI::Application::CurrentGame;
using AIScriptAPI::Application::CurrentUser;
using NativeCallback::Arguments;
namespace Application = AIScriptAPI::Application;

namespace
{
// A text argument: a string's text, a number's "%g" text, "" for any other value.
const char *NameAt(const Arguments &a, u32 index)
{
    const char *text = a.Text(index);
    return text ? text : "";
}

// Getters of the game: what `read` gives, `neutral` without a game.
template <f32 (*read)(const Game &), int neutral>
int GameNumber(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const Game *game = CurrentGame();
    return NativeCallback::Number(results[0], game ? read(*game) : f32(neutral));
}

f32 UserCount(const Game &game)
{
    return f32(game.GetUserCount());
}
f32 LastFrameTime(const Game &game)
{
    return game.GetLastFrameTime();
}
f32 AverageFrameTime(const Game &game)
{
    return game.GetAverageFrameTime();
}
f32 TotalFrameTime(const Game &game)
{
    return f32(game.GetTotalFrameTime());
}
f32 FrameTimeFactor(const Game &game)
{
    return game.GetFrameTimeFactor();
}

// Setters of the game from the number argument; nothing without a game.
template <typename T, void (Game::*set)(T)>
int GameSetNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Game *game = CurrentGame())
        (game->*set)(T(a.Number(0)));
    return 0;
}

int ApplicationResetAverageFrameTime(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Game *game = CurrentGame())
        game->ResetAverageFrameTime(a.Unsigned(0));
    return 0;
}

// Actions on the game; nothing without a game.
template <void (Game::*act)()> int GameAction(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    if (Game *game = CurrentGame())
        (game->*act)();
    return 0;
}

int ApplicationGetName(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const Game *game = CurrentGame();
    return game ? NativeCallback::Text(results[0], game->name) : NativeCallback::Text(results[0], "");
}

int ApplicationGetUniqueIdentifier(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const Game *game = CurrentGame();
    return game ? NativeCallback::Text(results[0], game->GetUniqueIdentifier())
                : NativeCallback::Text(results[0], "");
}

int ApplicationIsOverlayMoviePlaying(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const Game *game = CurrentGame();
    return NativeCallback::Boolean(results[0], game && !game->overlayMovieName.IsEmpty());
}

int ApplicationFlushAIEvents(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    Game *game = CurrentGame();
    if (game && game->GetMessageQueue())
        game->GetMessageQueue()->Flush();
    return 0;
}

int ApplicationCreateUser(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    Game *game = CurrentGame();
    return NativeCallback::Handle(results[0], kAIHandleUser,
                                  game ? game->CreatePlayer(GamePlayer::kNoUser, 0x80000000u, 0x80000000u)
                                       : nullptr);
}

int ApplicationGetOption(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Game *game = CurrentGame();
    return NativeCallback::Number(results[0],
                                  game ? Application::GetOptionNumber(*game, a.Unsigned(0)) : 0.0f);
}

int ApplicationSetOption(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Game *game = CurrentGame())
        Application::SetOptionNumber(*game, a.Unsigned(0), a.Number(1));
    return 0;
}

// A number of the engine's state with no argument.
template <f32 (*read)()> int StateNumber(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return NativeCallback::Number(results[0], read());
}

f32 LoadedModelCount()
{
    const ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    return factory ? f32(factory->GetModelCount()) : 0.0f;
}

int ApplicationGetLoadedResourceCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const ResourceFactory *factory = ResourceContext::Get().factory;
    return NativeCallback::Number(results[0], factory ? f32(factory->GetResourceCount(a.Unsigned(0))) : 0.0f);
}

int ApplicationGetCurrentUserEnvironmentURL(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return CurrentGame() ? NativeCallback::Text(results[0], Game::GetCurrentUserEnvironmentURL())
                         : NativeCallback::Text(results[0], "");
}

// The local storage checks and actions of the platform.
template <bool (*check)()> int StorageCheck(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return NativeCallback::Boolean(results[0], check());
}

int ApplicationCloseStorageDevice(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    PlatformStorage::CloseLocalStorageDevice();
    return 0;
}

// The current user and its scene.
int ApplicationGetCurrentUser(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return NativeCallback::Handle(results[0], kAIHandleUser, CurrentUser());
}

int ApplicationDestroyUser(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    Application::DestroyLocalUser(CurrentGame(),
                                  Arguments(count, arguments).Handle<GamePlayer>(0, kAIHandleUser));
    return 0;
}

Scene *CurrentScene()
{
    const GamePlayer *user = CurrentUser();
    return user ? user->GetScene() : nullptr;
}

int ApplicationGetCurrentUserScene(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return NativeCallback::Handle(results[0], kAIHandleScene, CurrentScene());
}

int ApplicationGetCurrentUserSceneName(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const Scene *scene = CurrentScene();
    return scene ? NativeCallback::Text(results[0], scene->name) : NativeCallback::Text(results[0], "");
}

int ApplicationGetCurrentUserSceneTaggedObject(int count, const QelX::AIVariable *arguments,
                                               QelX::AIVariable *results)
{
    const Scene *scene = CurrentScene();
    return NativeCallback::Handle(results[0], kAIHandleObject,
                                  scene ? scene->GetTaggedObject(NameAt(Arguments(count, arguments), 0))
                                        : nullptr);
}

// Preloading starts for a scene the user is not in, with the string items of a table handle
// as further models (each once) and 1 to 255 files a frame.
int ApplicationStartCurrentUserScenePreloading(int count, const QelX::AIVariable *arguments,
                                               QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Game *game = CurrentGame();
    GamePlayer *user = CurrentUser();
    if (!user)
        return NativeCallback::Boolean(results[0], false);
    const AIVariable::Table *models = a.Handle<AIVariable::Table>(1, kAIHandleTable);
    const u32 filesPerFrame = a.Has(2) ? Application::GetPreloadFilesPerFrame(a.Number(2)) : 1;
    return NativeCallback::Boolean(
        results[0], Application::PreloadUserSceneByName(
                        game, user, String(NameAt(a, 0)), models ? models->items : nullptr,
                        models ? models->count : 0, filesPerFrame, "Preloading current user scene : '%s'"));
}

f32 CurrentUserScenePreloadingStatus()
{
    const GamePlayer *user = CurrentUser();
    return user ? user->GetScenePreloadingStatus() : -1.0f;
}

// An object of the current user as an object handle; nil without a user.
template <Object *(GamePlayer::*get)() const>
int CurrentUserObject(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const GamePlayer *user = CurrentUser();
    return NativeCallback::Handle(results[0], kAIHandleObject, user ? (user->*get)() : nullptr);
}

int ApplicationSetCurrentUserActiveCamera(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    GamePlayer *user = CurrentUser();
    Object *camera = Arguments(count, arguments).Handle<Object>(0, kAIHandleObject);
    if (user && camera && camera->HasAttributes(Object::kAttributeCamera))
        user->SetActiveCamera(camera);
    return 0;
}

int ApplicationResetCurrentUserActiveCamera(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    if (GamePlayer *user = CurrentUser())
        user->SetActiveCamera(nullptr);
    return 0;
}

// The current user's instance of the model named by the first argument.
AIModelInstance *CurrentUserInstance(const Arguments &a)
{
    const char *name = NameAt(a, 0);
    return Application::FindCurrentUserInstance(name, u32(std::strlen(name)));
}

// The variable named by the second argument in that instance; null when either is absent.
AIVariable *CurrentUserVariable(const Arguments &a)
{
    AIModelInstance *instance = CurrentUserInstance(a);
    u32 index;
    if (!instance || !instance->model->variables.FindText(NameAt(a, 1), index) ||
        index >= instance->variables.count)
        return nullptr;
    return &instance->variables.items[index];
}

// A table, hash table or xml variable that holds no value gives nil.
int ApplicationGetCurrentUserAIVariable(int count, const QelX::AIVariable *arguments,
                                        QelX::AIVariable *results)
{
    const AIVariable *variable = CurrentUserVariable(Arguments(count, arguments));
    if (!variable)
        return NativeCallback::Nil(results[0]);
    NativeResultFromAIVariable(results[0], *variable);
    return 1;
}

int ApplicationSetCurrentUserAIVariable(int count, const QelX::AIVariable *arguments,
                                        QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    AIVariable *variable = CurrentUserVariable(a);
    return NativeCallback::Boolean(results[0],
                                   variable && StoreNativeValueByDeclaredType(*variable, a.At(2)));
}

int ApplicationGetCurrentUserAIState(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const AIModelInstance *instance = CurrentUserInstance(Arguments(count, arguments));
    return NativeCallback::Text(results[0], instance ? instance->GetStateName() : "");
}

// The current user's environment.
int ApplicationGetCurrentUserEnvironmentName(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const GamePlayer *user = CurrentUser();
    return user ? NativeCallback::Text(results[0], user->environmentName)
                : NativeCallback::Text(results[0], "");
}

template <String GamePlayer::*field>
int SetCurrentUserEnvironmentText(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (GamePlayer *user = CurrentUser())
        (user->*field).AssignText(NameAt(Arguments(count, arguments), 0));
    return 0;
}

f32 CurrentUserEnvironmentVariableCount()
{
    const GamePlayer *user = CurrentUser();
    return user ? f32(user->GetEnvironmentVariableCount()) : 0.0f;
}

// The environment variable named by the first argument; null without a user or that name.
AIVariable *CurrentUserEnvironmentVariable(int count, const QelX::AIVariable *arguments)
{
    GamePlayer *user = CurrentUser();
    String name;
    return user ? user->FindEnvironmentVariable(String::Borrow(name, NameAt(Arguments(count, arguments), 0)))
                : nullptr;
}

// Numbers, strings and booleans; nil for a variable of any other type.
int ApplicationGetCurrentUserEnvironmentVariable(int count, const QelX::AIVariable *arguments,
                                                 QelX::AIVariable *results)
{
    return NativeCallback::EnvironmentValue(results[0], CurrentUserEnvironmentVariable(count, arguments));
}

int ApplicationGetCurrentUserEnvironmentVariableStatus(int count, const QelX::AIVariable *arguments,
                                                       QelX::AIVariable *results)
{
    const AIVariable *variable = CurrentUserEnvironmentVariable(count, arguments);
    return NativeCallback::Number(results[0],
                                  variable ? f32(variable->reserved2) : f32(GamePlayer::kStatusNone));
}

// A name holding '*' is a pattern: every variable it matches goes.
int ApplicationUnsetCurrentUserEnvironmentVariable(int count, const QelX::AIVariable *arguments,
                                                   QelX::AIVariable *)
{
    String name;
    if (GamePlayer *user = CurrentUser())
        user->RemoveEnvironmentVariables(String::Borrow(name, NameAt(Arguments(count, arguments), 0)));
    return 0;
}

int ApplicationClearCurrentUserEnvironment(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    if (GamePlayer *user = CurrentUser())
        user->ClearEnvironment();
    return 0;
}

int ApplicationSaveCurrentUserEnvironment(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    GamePlayer *user = CurrentUser();
    return NativeCallback::Boolean(results[0], user && user->SaveEnvironment());
}

int ApplicationLoadCurrentUserEnvironment(int count, const QelX::AIVariable *arguments,
                                          QelX::AIVariable *results)
{
    GamePlayer *user = CurrentUser();
    return NativeCallback::Boolean(
        results[0], user && user->LoadEnvironment(String(NameAt(Arguments(count, arguments), 0))));
}

// The save or load of one variable; its answer is not passed on.
template <bool (GamePlayer::*service)(const String &)>
int CurrentUserVariableService(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (GamePlayer *user = CurrentUser())
        (user->*service)(String(NameAt(Arguments(count, arguments), 0)));
    return 0;
}

int ApplicationSetCurrentUserEnvironmentURL(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (CurrentGame())
        Game::SetCurrentUserEnvironmentURL(String(NameAt(Arguments(count, arguments), 0)));
    return 0;
}

// Resources, models and the pack.
int ApplicationGetPackDirectory(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const Game *game = CurrentGame();
    return game ? NativeCallback::Text(results[0], Application::GetPackDirectoryText(*game))
                : NativeCallback::Text(results[0], "");
}

int ApplicationForceResourceToStayLoaded(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Game *game = CurrentGame())
        game->ForceResourceToStayLoaded(a.Unsigned(1), String(NameAt(a, 0)), a.Boolean(2));
    return 0;
}

int ApplicationForceModelToStayLoaded(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Game *game = CurrentGame())
        game->ForceModelToStayLoaded(String(NameAt(a, 0)), a.Boolean(1));
    return 0;
}

int ApplicationIsModelLoaded(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    String name;
    return NativeCallback::Boolean(results[0], factory && factory->FindModel(String::Borrow(
                                                              name, NameAt(Arguments(count, arguments), 0))));
}

int ApplicationIsModelReferenced(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Game *game = CurrentGame();
    String name;
    return NativeCallback::Boolean(results[0], game && game->IsModelReferenced(String::Borrow(
                                                           name, NameAt(Arguments(count, arguments), 0))));
}

int ApplicationIsResourceReferenced(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Game *game = CurrentGame();
    String name;
    return NativeCallback::Boolean(
        results[0], game && game->IsResourceReferenced(a.Unsigned(1), String::Borrow(name, NameAt(a, 0))));
}

// Movies, plug-ins and screenshots.
template <bool (Game::*play)(const String &)>
int ApplicationPlay(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    Game *game = CurrentGame();
    return NativeCallback::Boolean(results[0],
                                   game && (game->*play)(String(NameAt(Arguments(count, arguments), 0))));
}

int ApplicationIsPluginRegistered(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Game *game = CurrentGame();
    String name;
    return NativeCallback::Boolean(results[0], game && game->IsNativePluginRegistered(String::Borrow(
                                                           name, NameAt(Arguments(count, arguments), 0))));
}

// The view of the current user saved under the name of the first argument, at the size of
// the next two (their low 16 bits).
bool SaveView(int count, const QelX::AIVariable *arguments, bool toTexture)
{
    const Arguments a(count, arguments);
    Game *game = CurrentGame();
    return game && Application::SaveCurrentUserView(*game, String(NameAt(a, 0)), toTexture,
                                                    AIScriptAPI::ToUnsigned16(a.Number(1)),
                                                    AIScriptAPI::ToUnsigned16(a.Number(2)));
}

int ApplicationSaveCurrentUserViewportToTexture(int count, const QelX::AIVariable *arguments,
                                                QelX::AIVariable *results)
{
    return NativeCallback::Boolean(results[0], SaveView(count, arguments, true));
}

const NativeCallback::Registration kApplicationRegistrations[] = {
    {kNativeAPI_application_getName, ApplicationGetName},
    {kNativeAPI_application_getUniqueIdentifier, ApplicationGetUniqueIdentifier},
    {kNativeAPI_application_getUserCount, GameNumber<UserCount, 0>},
    {kNativeAPI_application_isOverlayMoviePlaying, ApplicationIsOverlayMoviePlaying},
    {kNativeAPI_application_stopOverlayMovie, GameAction<&Game::StopOverlayMovie>},
    {kNativeAPI_application_quit, GameAction<&Game::Quit>},
    {kNativeAPI_application_restart, GameAction<&Game::Restart>},
    {kNativeAPI_application_flushAIEvents, ApplicationFlushAIEvents},
    {kNativeAPI_application_createUser, ApplicationCreateUser},
    {kNativeAPI_application_getLastFrameTime, GameNumber<LastFrameTime, 0>},
    {kNativeAPI_application_getAverageFrameTime, GameNumber<AverageFrameTime, 0>},
    {kNativeAPI_application_getTotalFrameTime, GameNumber<TotalFrameTime, 0>},
    {kNativeAPI_application_getFrameTimeFactor, GameNumber<FrameTimeFactor, 1>},
    {kNativeAPI_application_setMinFrameTime, GameSetNumber<f32, &Game::SetMinFrameTime>},
    {kNativeAPI_application_setMaxFrameTime, GameSetNumber<f32, &Game::SetMaxFrameTime>},
    {kNativeAPI_application_setFrameTimeFactor, GameSetNumber<f32, &Game::SetFrameTimeFactor>},
    {kNativeAPI_application_resetTotalFrameTime, GameSetNumber<f32, &Game::ResetTotalFrameTime>},
    {kNativeAPI_application_resetAverageFrameTime, ApplicationResetAverageFrameTime},
    {kNativeAPI_application_getOption, ApplicationGetOption},
    {kNativeAPI_application_setOption, ApplicationSetOption},
    {kNativeAPI_application_getCurrentUserViewportWidth,
     StateNumber<Application::GetCurrentUserViewportWidth>},
    {kNativeAPI_application_getCurrentUserViewportHeight,
     StateNumber<Application::GetCurrentUserViewportHeight>},
    {kNativeAPI_application_getLoadedModelCount, StateNumber<LoadedModelCount>},
    {kNativeAPI_application_getLoadedResourceCount, ApplicationGetLoadedResourceCount},
    {kNativeAPI_application_getCurrentUserEnvironmentURL, ApplicationGetCurrentUserEnvironmentURL},
    {kNativeAPI_application_checkCurrentUserEnvironmentLocalStorageDevice,
     StorageCheck<PlatformStorage::CheckLocalStorageDevice>},
    {kNativeAPI_application_checkCurrentUserEnvironmentLocalStorageWriteAccess,
     StorageCheck<PlatformStorage::CheckLocalStorageWriteAccess>},
    {kNativeAPI_application_closeCurrentUserEnvironmentLocalStorageDevice, ApplicationCloseStorageDevice},
    {kNativeAPI_application_getCurrentUser, ApplicationGetCurrentUser},
    {kNativeAPI_application_destroyUser, ApplicationDestroyUser},
    {kNativeAPI_application_getCurrentUserScene, ApplicationGetCurrentUserScene},
    {kNativeAPI_application_getCurrentUserSceneName, ApplicationGetCurrentUserSceneName},
    {kNativeAPI_application_getCurrentUserSceneTaggedObject, ApplicationGetCurrentUserSceneTaggedObject},
    {kNativeAPI_application_startCurrentUserScenePreloading, ApplicationStartCurrentUserScenePreloading},
    {kNativeAPI_application_getCurrentUserScenePreloadingStatus,
     StateNumber<CurrentUserScenePreloadingStatus>},
    {kNativeAPI_application_getCurrentUserMainCamera, CurrentUserObject<&GamePlayer::GetMainCamera>},
    {kNativeAPI_application_getCurrentUserActiveCamera, CurrentUserObject<&GamePlayer::GetViewCamera>},
    {kNativeAPI_application_setCurrentUserActiveCamera, ApplicationSetCurrentUserActiveCamera},
    {kNativeAPI_application_resetCurrentUserActiveCamera, ApplicationResetCurrentUserActiveCamera},
    {kNativeAPI_application_getCurrentUserViewportAspectRatio,
     StateNumber<Application::GetCurrentUserViewportAspectRatio>},
    {kNativeAPI_application_getCurrentUserAIVariable, ApplicationGetCurrentUserAIVariable},
    {kNativeAPI_application_setCurrentUserAIVariable, ApplicationSetCurrentUserAIVariable},
    {kNativeAPI_application_getCurrentUserAIState, ApplicationGetCurrentUserAIState},
    {kNativeAPI_application_getCurrentUserEnvironmentName, ApplicationGetCurrentUserEnvironmentName},
    {kNativeAPI_application_setCurrentUserEnvironmentName,
     SetCurrentUserEnvironmentText<&GamePlayer::environmentName>},
    {kNativeAPI_application_setCurrentUserEnvironmentTitle,
     SetCurrentUserEnvironmentText<&GamePlayer::environmentTitle>},
    {kNativeAPI_application_setCurrentUserEnvironmentDescription,
     SetCurrentUserEnvironmentText<&GamePlayer::environmentDescription>},
    {kNativeAPI_application_getCurrentUserEnvironmentVariableCount,
     StateNumber<CurrentUserEnvironmentVariableCount>},
    {kNativeAPI_application_getCurrentUserEnvironmentVariable, ApplicationGetCurrentUserEnvironmentVariable},
    {kNativeAPI_application_getCurrentUserEnvironmentVariableStatus,
     ApplicationGetCurrentUserEnvironmentVariableStatus},
    {kNativeAPI_application_unsetCurrentUserEnvironmentVariable,
     ApplicationUnsetCurrentUserEnvironmentVariable},
    {kNativeAPI_application_clearCurrentUserEnvironment, ApplicationClearCurrentUserEnvironment},
    {kNativeAPI_application_saveCurrentUserEnvironment, ApplicationSaveCurrentUserEnvironment},
    {kNativeAPI_application_loadCurrentUserEnvironment, ApplicationLoadCurrentUserEnvironment},
    {kNativeAPI_application_saveCurrentUserEnvironmentVariable,
     CurrentUserVariableService<&GamePlayer::SaveEnvironmentVariable>},
    {kNativeAPI_application_loadCurrentUserEnvironmentVariable,
     CurrentUserVariableService<&GamePlayer::LoadEnvironmentVariable>},
    {kNativeAPI_application_setCurrentUserEnvironmentURL, ApplicationSetCurrentUserEnvironmentURL},
    {kNativeAPI_application_checkCurrentUserEnvironmentLocalStorageSpace,
     StorageCheck<PlatformStorage::CheckLocalStorageSpace>},
    {kNativeAPI_application_checkCurrentUserEnvironmentLocalStorageExistence,
     StorageCheck<PlatformStorage::CheckLocalStorageExistence>},
    {kNativeAPI_application_checkCurrentUserEnvironmentLocalStorageValidity,
     StorageCheck<PlatformStorage::CheckLocalStorageValidity>},
    {kNativeAPI_application_getPackDirectory, ApplicationGetPackDirectory},
    {kNativeAPI_application_forceResourceToStayLoaded, ApplicationForceResourceToStayLoaded},
    {kNativeAPI_application_forceModelToStayLoaded, ApplicationForceModelToStayLoaded},
    {kNativeAPI_application_isModelLoaded, ApplicationIsModelLoaded},
    {kNativeAPI_application_isModelReferenced, ApplicationIsModelReferenced},
    {kNativeAPI_application_isResourceReferenced, ApplicationIsResourceReferenced},
    {kNativeAPI_application_playOverlayMovie, ApplicationPlay<&Game::PlayOverlayMovie>},
    {kNativeAPI_application_playOverlayExternalMovie, ApplicationPlay<&Game::PlayOverlayExternalMovie>},
    {kNativeAPI_application_isPluginRegistered, ApplicationIsPluginRegistered},
    {kNativeAPI_application_saveCurrentUserViewportToTexture, ApplicationSaveCurrentUserViewportToTexture},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetApplicationRegistrations()
{
    return {kApplicationRegistrations,
            sizeof(kApplicationRegistrations) / sizeof(kApplicationRegistrations[0])};
}

int NativeCallback::ApplicationGetCurrentUserMainObject(int count, const QelX::AIVariable *arguments,
                                                        QelX::AIVariable *results)
{
    return CurrentUserObject<&GamePlayer::GetMainObject>(count, arguments, results);
}

int NativeCallback::ApplicationRegisterNativePlugin(int count, const QelX::AIVariable *arguments,
                                                    QelX::AIVariable *results)
{
    Game *game = CurrentGame();
    return NativeCallback::Boolean(
        results[0], game && game->LoadNativePlugin(String(NameAt(Arguments(count, arguments), 0))));
}

int NativeCallback::ApplicationSaveCurrentUserScreen(int count, const QelX::AIVariable *arguments,
                                                     QelX::AIVariable *)
{
    SaveView(count, arguments, false);
    return 0;
}
