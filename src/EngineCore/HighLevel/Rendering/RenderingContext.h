// RenderingContext: the renderer, made once the graphics device is initialised, and what the
// HUD asks of the users of the game above it. The rendering layer (rendering and HUD) fills
// it when the kernel starts; the game layer sets its hooks when it is installed.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class AIController;
class GamePlayer;
class Kernel;
class Object;
class Renderer;

// What the HUD asks of the game above it about the user who owns a tree. The current game,
// its message queue and the users' identifiers come from the AI layer's hooks. The game
// layer implements it.
class HUDGameHooks
{
  public:
    virtual ~HUDGameHooks() = default;

    // The first game's option: the virtual keyboard shows by itself.
    virtual bool UsesAutomaticVirtualKeyboard() = 0;
    // A user who plays on another device.
    virtual bool IsRemoteUser(const GamePlayer *user) = 0;
    virtual Object *GetUserMainObject(const GamePlayer *user) = 0;
    virtual Object *GetUserMainCamera(const GamePlayer *user) = 0;
    // The camera the user looks through.
    virtual Object *GetUserViewCamera(const GamePlayer *user) = 0;
    virtual AIController *GetUserAIController(const GamePlayer *user) = 0;
    // The object of that ID in the user's scene, among the game's runtime objects or in one
    // of the game's loaded scenes, when it lies at `address`; null otherwise.
    virtual Object *FindUserObject(const GamePlayer *user, u32 id, u64 address) = 0;
    // The user of that ID in the user's game (the user itself without a game); null for none.
    virtual GamePlayer *FindUser(GamePlayer *user, u32 userID) = 0;
};

// Main thread only.
struct RenderingContext
{
    // The one context of the process: empty until someone fills it.
    static RenderingContext &Get();

    // Installs into the kernel the layers below (devices, world, AI) and the rendering layer,
    // in that order; installing again changes nothing.
    static void Install(Kernel &kernel);

    // Made the first time it is asked for once the graphics device is initialised; null
    // before.
    Renderer *GetRenderer();

    // Null without a game above.
    HUDGameHooks *game = nullptr;

  private:
    static void Start(Kernel &kernel);
    static void End(Kernel &kernel);

    Renderer *renderer = nullptr;
};
