// The scenes the tests of the user-facing packages reference: "Arena", empty on file, and
// "Land", with a terrain of one chunk. The data path's Scenes folder must exist.
#pragma once

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

inline void AddArenaAndLandScenes(Game *game)
{
    SceneFactory *scenes = WorldContext::Get().sceneFactory;
    Scene *arena = scenes->GetScene(String("Arena"));
    ASSERT_TRUE(arena->Save());
    arena->Release();
    Scene *land = scenes->GetScene(String("Land"));
    ASSERT_TRUE(land->CreateTerrain());
    Terrain *terrain = land->GetTerrain();
    u32 index = 0;
    ASSERT_TRUE(terrain->AddChunk(index));
    terrain->SetChunkBoundingBox(index, {{0.0f, -1.0f, 0.0f}, {8.0f, 1.0f, 8.0f}});
    terrain->SetChunkPosition(index, {4.0f, 0.0f, 4.0f});
    ASSERT_TRUE(terrain->GetChunk(index)->heights.SetResolution(3));
    terrain->ComputeBounds();
    ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));
    ASSERT_TRUE(land->Save());
    land->Release();
    game->AddSceneReference(String("Arena"), 0);
    game->AddSceneReference(String("Land"), 0);
}
