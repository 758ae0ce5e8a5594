// A scene whose navigation mesh tests lay out as grids of nodes, and a file to store it in.
#pragma once

#include <string>

#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/File.h"

class NavigationMeshFixture : public SceneFixture
{
  protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        mesh = scene->GetNavigationManager();
        ASSERT_NE(mesh, nullptr);
    }

    // Adds a w x d grid of nodes at height y from (x0, z0), in a scrambled order so that the
    // build has to sort it, then builds.
    void Grid(u32 w, u32 d, f32 y = 0.0f, f32 x0 = 0.0f, f32 z0 = 0.0f, bool build = true)
    {
        const f32 s = mesh->GetSpacing();
        const u32 n = w * d;
        for (u32 k = 0; k < n; ++k)
        {
            const u32 i = (k * 7919u) % n;
            ASSERT_TRUE(
                mesh->AddNode({x0 + s * static_cast<f32>(i / d), y, z0 + s * static_cast<f32>(i % d)}));
        }
        if (build)
            mesh->Build();
    }
    // Index of the node at a grid position (exact match), -1 when none.
    s32 At(f32 x, f32 z, f32 y = 0.0f) const
    {
        for (u32 i = 0; i < mesh->GetNodeCount(); ++i)
        {
            const Vector3 &p = mesh->GetNode(static_cast<s32>(i))->position;
            if (p.x == x && p.z == z && p.y == y)
                return static_cast<s32>(i);
        }
        return -1;
    }
    void OpenFile(File &file)
    {
        ASSERT_TRUE(file.OpenForWrite(Data("nav" + std::to_string(++serial)).c_str(), true, 256));
    }

    SceneNavigationManager *mesh = nullptr;
    int serial = 0;
};
