// GamePlayer: one user of a game, with its view, HUD, scene and cameras.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class HUDTree;
class Object;
class Scene;

enum GamePlayerFlag : u32
{
    kGamePlayerRemote = 2,
    kGamePlayerRenderingEnabled = 8,
};

class GamePlayer
{
  public:
    GamePlayer();
    ~GamePlayer();
    GamePlayer(const GamePlayer &) = delete;
    GamePlayer &operator=(const GamePlayer &) = delete;

    // Brings the user's camera up to date before its view is drawn.
    void PrepareSceneCamera();
    // The active camera, or the main camera when there is none.
    Object *GetViewCamera() const { return activeCamera ? activeCamera : mainCamera; }

    u32 flags;
    // {left, bottom, width, height} in 0..1 units of the target.
    f32 viewport[4];
    // 0 is user.kClearModeDefault.
    u32 clearMode;
    HUDTree *hudTree;
    Scene *scene;
    Object *activeCamera;
    Object *mainCamera;
};
