// GamePlayer: one user of a game: its user AI, HUD, scene, cameras and viewport.
#pragma once

#include "EngineCore/LowLevel/Core/RefCounted.h"

class AIController;
class Game;
class HUDTree;
class Object;
class Scene;

enum GamePlayerFlag : u32
{
    kGamePlayerRemote = 2,
    kGamePlayerDiffusionChanged = 4,
    kGamePlayerRenderingEnabled = 8,
};

// The renderer, the HUD and the client read the public fields directly.
class GamePlayer : public RefCounted
{
  public:
    enum EnvironmentStatus : u32
    {
        kStatusReady = 0,
        kStatusLoading = 2,
        kStatusSaving = 3,
    };

    // Creates the user AI (owned by this user) and the HUD tree.
    GamePlayer();
    ~GamePlayer() override;
    void Release() override { ReleaseReference(this); }

    // Creates the HUD tree when the user has none; true when it has one afterwards.
    bool Create();

    void SetUserID(u32 id) { userID = id; }
    u32 GetUserID() const { return userID; }
    void SetGame(Game *owner) { game = owner; }
    Game *GetGame() const { return game; }
    bool IsRemote() const { return (flags & kGamePlayerRemote) != 0; }
    // Null restores {0, 0, 1, 1}.
    void SetViewport(const f32 *rect);
    // Leaves the current scene for `newScene`.
    void SetScene(Scene *newScene);
    // Sends the scene arrival and departure events (true) or updates the scenes' user sets.
    void SyncSceneUsers(bool sendEvents);
    // Ends a background environment load or save once the platform storage is idle.
    void PollEnvironmentStatus();
    // Brings the user's camera up to date before its view is drawn.
    void PrepareSceneCamera();
    // The active camera, or the main camera when there is none.
    Object *GetViewCamera() const { return activeCamera ? activeCamera : mainCamera; }

    AIController *GetAIController() const { return aiController; }
    HUDTree *GetHUDTree() const { return hudTree; }
    Scene *GetScene() const { return scene; }

    u32 flags;
    u32 userID;
    u32 sceneID;
    u32 environmentStatus;
    // {left, bottom, width, height} in 0..1 units of the target.
    f32 viewport[4];
    u8 renderPriority;
    // 0 is user.kClearModeDefault.
    u32 clearMode;
    HUDTree *hudTree;
    Scene *scene;
    Object *activeCamera;
    Object *mainCamera;

  private:
    Game *game;
    AIController *aiController;
};
