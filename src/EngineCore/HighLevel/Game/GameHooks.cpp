// GameHooks: the current game and its users, as the layers below the game see them.
#include "EngineCore/HighLevel/Game/GameHooks.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace
{
// Constant-initialised, so it is made before any code runs and destroyed after every object
// of dynamic initialisation, the kernel among them, whose teardown may still ask it.
GameHooks hooks;

// Null unless a game has been set through GameContext::SetCurrentGame. The frame loop sets one
// only around the draw of each game, so every hook built on this must cope with null.
Game *CurrentGame()
{
    return GameContext::Get().GetCurrentGame();
}

// Null both without a current game and when that game has no queue; the callers treat the two
// cases alike.
MessageQueue *CurrentQueue()
{
    Game *game = CurrentGame();
    return game ? game->GetMessageQueue() : nullptr;
}

// The address is only compared, never followed, so a stale one is harmless to pass. It is widened
// to 64 bits to compare the same way on platforms with shorter pointers.
bool IsObjectAt(const Object *object, u64 address)
{
    return object && static_cast<u64>(reinterpret_cast<uintptr_t>(object)) == address;
}
} // namespace

GameHooks &GameHooks::Get()
{
    return hooks;
}

// Without a queue there is nothing to park, which counts as success. False means that a queue
// exists and the extraction failed.
bool GameHooks::ParkObjectMessages(Buffer &parked)
{
    MessageQueue *queue = CurrentQueue();
    return !queue || queue->ExtractObjectMessages(parked);
}

// Without a queue the call does nothing and the buffer keeps its records.
void GameHooks::PostParkedMessages(Buffer &parked)
{
    if (MessageQueue *queue = CurrentQueue())
        queue->PostRecords(parked);
}

bool GameHooks::CanSendSensorEvents()
{
    return CurrentQueue() != nullptr;
}

// The sender is tested in steps: a queue, an object, its controller flag, then the controller
// itself. If one is missing the event is dropped silently.
void GameHooks::SendSensorEvent(Object *object, const char *handler, u8 ownSensor, Object *other,
                                u8 otherSensor)
{
    MessageQueue *queue = CurrentQueue();
    if (!queue || !object || !(object->flags & Object::kFlagHasAIController))
        return;
    if (const AIController *controller = AIController::Of(object))
        controller->SendSensorEvent(*queue, handler, ownSensor, other, otherSensor);
}

// On false the size is left as the caller set it, so a default placed there beforehand survives.
bool GameHooks::GetMaxLightmapSize(u32 &size)
{
    Game *game = CurrentGame();
    if (!game)
        return false;
    size = game->GetOption(kOptionMaxLightmapSize);
    return true;
}

// Asks the first game of the factory's list instead of the current one, so it can answer outside a
// game's draw as well. The option is cut to its low 8 bits: 258 would give 2.
bool GameHooks::GetTerrainsQuality(u8 &quality)
{
    GameFactory *games = GameContext::Get().gameFactory;
    const Game *first = games ? games->GetGame(0) : nullptr;
    if (!first)
        return false;
    quality = (u8)first->GetOption(kOptionTerrainsQuality);
    return true;
}

bool GameHooks::HasCurrentGame()
{
    return CurrentGame() != nullptr;
}

AIEngine *GameHooks::GetCurrentEngine()
{
    Game *game = CurrentGame();
    return game ? game->GetAIEngine() : nullptr;
}

MessageQueue *GameHooks::GetCurrentMessageQueue()
{
    return CurrentQueue();
}

Object *GameHooks::FindObject(u32 objectID, u32 sceneID)
{
    Game *game = CurrentGame();
    return game ? game->FindObject(objectID, sceneID) : nullptr;
}

// Goes from game to user to controller and gives null at the first missing link.
AIController *GameHooks::FindUserController(u32 userID)
{
    Game *game = CurrentGame();
    GamePlayer *user = game ? game->GetPlayer(userID) : nullptr;
    return user ? user->GetAIController() : nullptr;
}

u32 GameHooks::GetUserID(const GamePlayer *user)
{
    return user ? user->GetUserID() : 0;
}

// Like the terrain quality, this depends on the list and not on the current game: it answers as
// long as one game is loaded.
AIEngine *GameHooks::GetFirstGameEngine()
{
    GameFactory *games = GameContext::Get().gameFactory;
    Game *first = games ? games->GetGame(0) : nullptr;
    return first ? first->GetAIEngine() : nullptr;
}

u32 GameHooks::GetUserCount()
{
    Game *game = CurrentGame();
    return game ? game->GetUserCount() : 0;
}

// The index is checked against the current game's user count before the lookup, so an index past
// the end gives null, as does a user without a scene.
Scene *GameHooks::GetUserScene(u32 index)
{
    Game *game = CurrentGame();
    GamePlayer *user = game && index < game->GetUserCount() ? game->GetUserAt(index) : nullptr;
    return user ? user->GetScene() : nullptr;
}

// The table is built on the first call and lives as long as the process, so the caller may keep
// the pointer.
u32 GameHooks::GetNativeRegistrations(const NativeCallback::RegistrationList *&lists)
{
    static const NativeCallback::RegistrationList kGameLayerLists[] = {
        NativeCallback::GetInputRegistrations(),
        NativeCallback::GetMicrophoneRegistrations(),
        NativeCallback::GetUserRegistrations(),
        NativeCallback::GetApplicationRegistrations(),
        NativeCallback::GetDebugRegistrations(),
        NativeCallback::GetSceneRegistrations(),
        // The hud package, one list per file of its callbacks.
        HUDNative::GetTreeRegistrations(),
        HUDNative::GetComponentRegistrations(),
        HUDNative::GetTextRegistrations(),
        HUDNative::GetListRegistrations(),
        HUDNative::GetMediaRegistrations(),
        HUDNative::GetActionRegistrations(),
        HUDNative::GetLookupRegistrations(),
        HUDNative::GetSettingRegistrations(),
        HUDNative::GetResourceRegistrations(),
        NativeCallback::GetSceneWorldRegistrations(),
        NativeCallback::GetEventRegistrations(),
        NativeCallback::GetUserAIRegistrations(),
        NativeCallback::GetEnvironmentVariableRegistrations(),
        NativeCallback::GetSceneRayRegistrations(),
        NativeCallback::GetSceneChangeRegistrations(),
    };
    lists = kGameLayerLists;
    // Derived from the array itself, so a list added to the table is counted without further
    // change.
    return sizeof(kGameLayerLists) / sizeof(kGameLayerLists[0]);
}

bool GameHooks::UsesAutomaticVirtualKeyboard()
{
    GameFactory *games = GameContext::Get().gameFactory;
    Game *game = games ? games->GetGame(0) : nullptr;
    return game && game->GetOption(kOptionAutomaticVirtualKeyboard) != 0;
}

// A null user counts as not remote.
bool GameHooks::IsRemoteUser(const GamePlayer *user)
{
    return user && user->IsRemote();
}

Object *GameHooks::GetUserMainObject(const GamePlayer *user)
{
    return user ? user->GetMainObject() : nullptr;
}

Object *GameHooks::GetUserMainCamera(const GamePlayer *user)
{
    return user ? user->GetMainCamera() : nullptr;
}

Object *GameHooks::GetUserViewCamera(const GamePlayer *user)
{
    return user ? user->GetViewCamera() : nullptr;
}

AIController *GameHooks::GetUserAIController(const GamePlayer *user)
{
    return user ? user->GetAIController() : nullptr;
}

// Finds the object that has both this ID and this address. An ID can be met in several scenes, so
// an ID match at another address does not end the search. If the user's scene holds ID 7 at
// another address and a later loaded scene holds it at the wanted one, the later object is
// returned.
Object *GameHooks::FindUserObject(const GamePlayer *user, u32 id, u64 address)
{
    if (!user)
        return nullptr;
    if (Scene *scene = user->GetScene())
    {
        Object *object = scene->GetObjectByID(id);
        if (IsObjectAt(object, address))
            return object;
    }
    const Game *game = user->GetGame();
    if (!game)
        return nullptr;
    // The second place to look, after the user's own scene, is the game's own lookup with scene ID
    // 0.
    Object *object = game->FindObject(id, 0);
    if (IsObjectAt(object, address))
        return object;
    // The last resort walks every scene of the game; empty entries and scenes not loaded are
    // passed over.
    for (u32 i = 0; i < game->GetSceneCount(); ++i)
    {
        Scene *candidate = game->GetSceneAt(i);
        if (!candidate || !candidate->IsLoaded())
            continue;
        object = candidate->GetObjectByID(id);
        if (IsObjectAt(object, address))
            return object;
    }
    return nullptr;
}

// A user outside a game can only be answered with itself, whatever ID is asked for. A null user
// gives null.
GamePlayer *GameHooks::FindUser(GamePlayer *user, u32 userID)
{
    const Game *game = user ? user->GetGame() : nullptr;
    return game ? game->GetPlayer(userID) : user;
}
