// A started kernel with one terrain, and chunks laid out on it row by row.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

class TerrainFixture : public ObjectFixture
{
  protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        terrain = QEL_NEW(Terrain, kMemTerrain);
        ASSERT_NE(terrain, nullptr);
    }
    void TearDown() override
    {
        QEL_DELETE(terrain);
        ObjectFixture::TearDown();
    }

    // A chunk at the end of the grid with that box.
    u32 AddChunk(const BoundingBox &box, Terrain *to = nullptr)
    {
        Terrain *target = to ? to : terrain;
        u32 index = 0;
        EXPECT_TRUE(target->AddChunk(index));
        target->SetChunkBoundingBox(index, box);
        return index;
    }
    // columns x rows chunks of `size` units, row by row from the origin along X, then Z;
    // each chunk's object stands at its box's corner. The grid is counted afterwards.
    void Grid(u32 columns, u32 rows, f32 size, Terrain *to = nullptr)
    {
        Terrain *target = to ? to : terrain;
        for (u32 r = 0; r < rows; ++r)
        {
            for (u32 c = 0; c < columns; ++c)
            {
                const u32 index =
                    AddChunk({{c * size, -1.0f, r * size}, {(c + 1) * size, 1.0f, (r + 1) * size}}, target);
                target->SetChunkPosition(index, {c * size, 0.0f, r * size});
            }
        }
        target->ComputeBounds();
    }
    // Gives the chunk an n x n block whose sample (z, x) is height(z, x).
    template <typename Height> void Heights(u32 chunk, u8 n, Height height, Terrain *in = nullptr)
    {
        TerrainChunkHeights &block = (in ? in : terrain)->GetChunk(chunk)->heights;
        ASSERT_TRUE(block.SetResolution(n));
        for (u32 x = 0; x < n; ++x)
        {
            for (u32 z = 0; z < n; ++z)
                block.SetHeight(z, x, height(z, x));
        }
    }

    // Preloads a file below the data path into the file manager's memory, waiting for its
    // loader thread; with a cache budget it is read there once, so the cache keeps it.
    void Preload(const char *name)
    {
        FileManager *files = kernel->GetFileManager();
        ASSERT_TRUE(WriteData(name, "abcd"));
        ASSERT_TRUE(files->PreloadFile(String(name)));
        testwait::Until([&] { return Preloaded(name); }, [&] { files->Update(); });
        ASSERT_TRUE(Preloaded(name));
        if (files->GetCacheBudget())
        {
            Buffer read;
            ASSERT_TRUE(files->ReadCachedFile(String(name), read, 0, 0));
        }
    }
    bool Preloaded(const char *name) { return kernel->GetFileManager()->IsFilePreloaded(String(name)); }

    Terrain *terrain = nullptr;
};
