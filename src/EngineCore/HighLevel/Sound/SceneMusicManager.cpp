// SceneMusicManager: construction and the per-frame and reset steps.
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"

SceneMusicManager::SceneMusicManager() : scene(nullptr), channel(-1), nextChannel(-1) {}

SceneMusicManager::~SceneMusicManager()
{
    Clear();
}

void SceneMusicManager::Update(f32)
{
    // Nothing plays, so no fade runs.
}

void SceneMusicManager::Reset()
{
    channel = -1;
    nextChannel = -1;
}

void SceneMusicManager::Clear()
{
    // The list holds no music to release.
}
