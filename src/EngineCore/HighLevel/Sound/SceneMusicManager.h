// SceneMusicManager: the music of a scene: its list of pieces and the fades between them.
// Not yet: the list stays empty, so it plays, fades, saves and lists nothing.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class Scene;

// Owned by its scene, which makes it, tells it the scene and destroys it.
class SceneMusicManager
{
  public:
    SceneMusicManager();
    ~SceneMusicManager();
    SceneMusicManager(const SceneMusicManager &) = delete;
    SceneMusicManager &operator=(const SceneMusicManager &) = delete;

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    // Fades and cross-fades; the last step of every scene update, paused scenes included.
    void Update(f32 dt);
    // No current or next music, no channels, fades and volumes back to their defaults.
    void Reset();
    // Empties the music list.
    void Clear();

  private:
    Scene *scene;
    // Sound device channels of the current and the next piece, -1 none.
    s32 channel;
    s32 nextChannel;
};
