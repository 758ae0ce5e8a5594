// SceneDynamicsManager: construction and the frame, reset and reinitialise steps.
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

SceneDynamicsManager::SceneDynamicsManager() : scene(nullptr) {}

SceneDynamicsManager::~SceneDynamicsManager() {}

void SceneDynamicsManager::Update(f32)
{
    // Without a world there is nothing to step.
}

void SceneDynamicsManager::ResetWorld()
{
    // Without a world there is nothing to rebuild.
}

void SceneDynamicsManager::Reinitialize()
{
    // No settings are held yet.
}

bool SceneDynamicsManager::RayTestColliders(const Vector3 &, const Vector3 &, f32, Vector3 &)
{
    // Without a world there is no collider geometry to hit.
    return false;
}
