// AIContext: the AI layer's script package registry, and what the AI layer asks of the game
// that runs it above (the current game's AI engine, message queue, objects and users) and of
// the kernel below. The AI layer fills it when the kernel starts; the game layer sets its
// hooks when it is installed.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class AIController;
class AIEngine;
class AIScriptPackageRegistry;
class GamePlayer;
class Kernel;
class MessageQueue;
class Object;
class Scene;
namespace NativeCallback
{
struct RegistrationList;
}

// What the AI layer asks of the current game, which lives above it. The game layer
// implements it.
class AIGameHooks
{
  public:
    virtual ~AIGameHooks() = default;

    // Whether a game is current: AI model instances run only then.
    virtual bool HasCurrentGame() = 0;
    // The current game's AI engine and message queue; null without them.
    virtual AIEngine *GetCurrentEngine() = 0;
    virtual MessageQueue *GetCurrentMessageQueue() = 0;
    // The object of the current game with that identity (scene 0: any scene); null for none.
    virtual Object *FindObject(u32 objectID, u32 sceneID) = 0;
    // The AI controller of the current game's user with that identifier; null for none.
    virtual AIController *FindUserController(u32 userID) = 0;
    virtual u32 GetUserID(const GamePlayer *user) = 0;
    // The AI engine of the first game the game factory holds; null for none.
    virtual AIEngine *GetFirstGameEngine() = 0;
    // The current game's users in the game's order, and the scene the user at `index` is in
    // (null for a user without scene, an index past the last user or no current game).
    virtual u32 GetUserCount() = 0;
    virtual Scene *GetUserScene(u32 index) = 0;
    // The native callbacks of the script packages that live in the game layer, one list per
    // package: their count, and the lists in `lists`.
    virtual u32 GetNativeRegistrations(const NativeCallback::RegistrationList *&lists) = 0;
};

// Main thread only.
struct AIContext
{
    // The one context of the process: empty until someone fills it.
    static AIContext &Get();

    // Installs into the kernel the layers below (devices, world) and the AI layer, in that
    // order; installing again changes nothing.
    static void Install(Kernel &kernel);

    // Null before the AI layer starts or when it could not be allocated.
    AIScriptPackageRegistry *scriptPackageRegistry = nullptr;
    // Null without a game above.
    AIGameHooks *game = nullptr;
    // The kernel that started the layer; null without one.
    Kernel *kernel = nullptr;

  private:
    // Creates the registry of the AI layer's script packages, gives the resource factory the
    // AI layer's resource classes and the objects the maker of their AI controllers.
    static void Start(Kernel &kernel);
    // Ends what scripts were running.
    static void End(Kernel &kernel);
    // Destroys what Start made.
    static void Stop(Kernel &kernel);
};
