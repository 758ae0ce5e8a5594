// The native callbacks that move a user to another scene or start preloading one:
// user.setScene, user.startScenePreloading and application.setCurrentUserScene. They find the
// scene, release the one the user leaves, load the new one and hand the streaming location to
// its terrain through the same operations as their script twins. A handle that names no user,
// a remote user and the absence of a current game change nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

using NativeCallback::Arguments;
namespace Application = AIScriptAPI::Application;

namespace
{
// A scene name or streaming location: the argument's text, "" for one without a text.
String SceneTextAt(const Arguments &a, u32 index)
{
    const char *text = a.Text(index);
    return String(text ? text : "");
}

// The streaming location when the call has exactly `count` arguments and the last gives a
// text; null otherwise.
const String *StreamingFolderAt(const Arguments &a, u32 count, String &folder)
{
    if (a.GetCount() != count || !a.Text(count - 1))
        return nullptr;
    folder = SceneTextAt(a, count - 1);
    return &folder;
}

// The local user of the handle at 0 with its game; null for anything else.
GamePlayer *UserAt(const Arguments &a)
{
    GamePlayer *user = a.Handle<GamePlayer>(0, kAIHandleUser);
    return user && user->GetGame() ? user : nullptr;
}

// The user's scene after the call, nil when it has none: a remote user keeps its scene.
int UserSetScene(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GamePlayer *user = UserAt(a);
    if (!user)
        return NativeCallback::Nil(results[0]);
    if (!user->IsRemote())
    {
        const String name = SceneTextAt(a, 1);
        Scene *scene = Application::FindSceneEntry(user->GetGame(), name);
        if (scene != user->GetScene())
        {
            Log::MessageF(kLogScripting, "Changing user %d scene to : '%s'", int(user->GetUserID()),
                          name.GetBuffer());
            String folder;
            Application::MoveUserToScene(user->GetGame(), user, scene, StreamingFolderAt(a, 3, folder));
        }
    }
    return NativeCallback::Handle(results[0], kAIHandleScene, user->GetScene());
}

// True when the user ends in the named scene, including when it was there already.
int ApplicationSetCurrentUserScene(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Game *game = Application::CurrentGame();
    GamePlayer *user = game ? Application::CurrentUser() : nullptr;
    if (!user)
        return NativeCallback::Boolean(results[0], false);
    const String name = SceneTextAt(a, 0);
    Scene *scene = Application::FindSceneEntry(game, name);
    if (scene == user->GetScene())
        return NativeCallback::Boolean(results[0], true);
    Log::MessageF(kLogScripting, "Changing current user scene to : '%s'", name.GetBuffer());
    String folder;
    return NativeCallback::Boolean(
        results[0], Application::MoveUserToScene(game, user, scene, StreamingFolderAt(a, 2, folder)));
}

// Preloading starts for a scene the user is not in, with the string items of a table handle
// as further models (each once) and 1 to 255 files a frame; a remote user gets false.
int UserStartScenePreloading(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GamePlayer *user = UserAt(a);
    if (!user || user->IsRemote())
        return NativeCallback::Boolean(results[0], false);
    const AIVariable::Table *models = a.Handle<AIVariable::Table>(2, kAIHandleTable);
    const u32 filesPerFrame = a.Has(3) ? Application::GetPreloadFilesPerFrame(a.Number(3)) : 1;
    return NativeCallback::Boolean(
        results[0], Application::PreloadUserSceneByName(
                        user->GetGame(), user, SceneTextAt(a, 1), models ? models->items : nullptr,
                        models ? models->count : 0, filesPerFrame, "Preloading scene: '%s'"));
}

const NativeCallback::Registration kSceneChangeRegistrations[] = {
    {kNativeAPI_user_setScene, UserSetScene},
    {kNativeAPI_user_startScenePreloading, UserStartScenePreloading},
    {kNativeAPI_application_setCurrentUserScene, ApplicationSetCurrentUserScene},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetSceneChangeRegistrations()
{
    return {kSceneChangeRegistrations,
            sizeof(kSceneChangeRegistrations) / sizeof(kSceneChangeRegistrations[0])};
}
