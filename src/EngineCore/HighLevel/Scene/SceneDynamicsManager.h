// SceneDynamicsManager: the physics world of a scene: its bodies' world, collision space,
// contacts and the fixed-step integration.
// Not yet: builds no world, so Update steps nothing and the resets have nothing to rebuild.
#pragma once

#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Types.h"

struct Vector3;

class Scene;

// Owned by its scene, which makes it, tells it the scene and destroys it.
class SceneDynamicsManager
{
  public:
    SceneDynamicsManager();
    ~SceneDynamicsManager();
    SceneDynamicsManager(const SceneDynamicsManager &) = delete;
    SceneDynamicsManager &operator=(const SceneDynamicsManager &) = delete;

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    // One frame of physics; the scene update calls it before any activation decision.
    void Update(f32 frameTime);
    // A fresh world, emptied of every geometry; the scene's clear calls it once its objects
    // are gone.
    void ResetWorld();
    // The stored settings back to their defaults, after every object of the scene was reset.
    void Reinitialize();

    // Casts a ray against each collider geometry whose box overlaps the ray's box and gives
    // the first contact's normal; true on a hit. Callers off the main thread hold the mutex.
    bool RayTestColliders(const Vector3 &origin, const Vector3 &direction, f32 length, Vector3 &normal);
    // Guards the world against the particle simulation's rays.
    Mutex &GetMutex() { return mutex; }

  private:
    Scene *scene;
    Mutex mutex;
};
