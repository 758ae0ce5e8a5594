// A started kernel with one terrain for the chunk tree's tests: square grids of chunks with
// their objects at the chunk centres, cameras that see everything or nothing, textures as
// uncompressed DDS files, and packs written by the engine's pack writer.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Terrain/TerrainFixture.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Core/TestWait.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

class TerrainTreeFixture : public TerrainFixture
{
  protected:
    void TearDown() override
    {
        for (Object *camera : cameras)
            camera->Release();
        cameras.clear();
        TerrainFixture::TearDown();
        if (deviceOpen)
            PlatformEvents::Shutdown();
    }

    // Textures need the graphics device: the headless one, for the tests that load them.
    void OpenDevice()
    {
        PlatformSettings::Get().headless = true;
        ASSERT_TRUE(PlatformEvents::Init());
        deviceOpen = true;
        ASSERT_TRUE(DeviceContext::Get().graphicsDevice->Init(0, 0, 64, 64, false, 1, 0, true, nullptr, false,
                                                              false));
        log.Clear();
    }

    TerrainChunkTree &Tree() { return terrain->GetChunkTree(); }
    const TerrainChunkTreeNode &Node(u32 index) { return *Tree().GetNode(index); }

    // columns x rows chunks of `size` units from the origin, row by row, boxes from y -1 to
    // 1, each object at its chunk's centre (y 0), every chunk an n x n block of height(x, z)
    // in world units when n is not 0.
    template <typename Height>
    void CentredGrid(u32 columns, u32 rows, f32 size, u8 n, Height height, Terrain *to = nullptr)
    {
        Terrain *target = to ? to : terrain;
        ASSERT_TRUE(target->ReserveChunks(target->GetChunkCount() + columns * rows));
        for (u32 r = 0; r < rows; ++r)
        {
            for (u32 c = 0; c < columns; ++c)
            {
                const u32 index =
                    AddChunk({{c * size, -1.0f, r * size}, {(c + 1) * size, 1.0f, (r + 1) * size}}, target);
                target->SetChunkPosition(index, {(c + 0.5f) * size, 0.0f, (r + 0.5f) * size});
                if (n == 0)
                    continue;
                TerrainChunkHeights &block = target->GetChunk(index)->heights;
                ASSERT_TRUE(block.SetResolution(n));
                for (u32 x = 0; x < n; ++x)
                {
                    for (u32 z = 0; z < n; ++z)
                        block.SetHeight(z, x,
                                        height(c * size + x * size / (n - 1), r * size + z * size / (n - 1)));
                }
                block.ComputeNormals(false);
            }
        }
        target->ComputeBounds();
    }
    void FlatGrid(u32 columns, u32 rows, f32 size = 16.0f, Terrain *to = nullptr)
    {
        CentredGrid(
            columns, rows, size, 0, [](f32, f32) { return 0.0f; }, to);
    }

    // A camera at the position whose frustum takes in everything (or nothing), turning a
    // diagonal over a distance into a screen size with `scale`.
    Object *Camera(const Vector3 &position, f32 scale = 1.0f, bool seesAll = true)
    {
        Object *camera = Make(Object::kAttributeCamera, 0);
        camera->transform.SetTranslation(position, Transform::kGlobalSpace);
        ObjectCameraAttributes *attributes = CameraOf(camera);
        for (Plane &plane : attributes->frustum.planes)
            plane = {0.0f, 0.0f, 0.0f, seesAll ? 1.0f : -1.0f};
        attributes->inverseViewPlaneScale = scale;
        cameras.push_back(camera);
        return camera;
    }
    static ObjectCameraAttributes *CameraOf(Object *camera)
    {
        return static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    }
    void Update(std::initializer_list<Object *> list)
    {
        Array<Object *> array;
        for (Object *camera : list)
            array.Add(camera);
        Tree().Update(array);
    }
    // The drawn nodes, sorted.
    std::vector<u32> Drawn()
    {
        std::vector<u32> drawn;
        for (u32 i = 0; i < Tree().GetDrawEntryCount(); ++i)
            drawn.push_back(Tree().GetDrawEntry(i).node);
        std::sort(drawn.begin(), drawn.end());
        return drawn;
    }

    // An uncompressed 32-bit DDS of one colour (0xRRGGBBAA), the pixels stored B, G, R, A.
    static std::string DDS(u32 width, u32 height, u32 rgba)
    {
        std::string bytes(128, '\0');
        auto put = [&bytes](u32 offset, u32 value)
        {
            for (int i = 0; i < 4; ++i)
                bytes[offset + i] = (char)(value >> (8 * i));
        };
        bytes.replace(0, 4, "DDS ");
        put(4, 124);
        put(8, 0x100F);
        put(12, height);
        put(16, width);
        put(20, width * 4);
        put(76, 32);
        put(80, 0x41);
        put(88, 32);
        put(92, 0x00FF0000);
        put(96, 0x0000FF00);
        put(100, 0x000000FF);
        put(104, 0xFF000000);
        put(108, 0x1000);
        const char pixel[4] = {(char)(rgba >> 8), (char)(rgba >> 16), (char)(rgba >> 24), (char)rgba};
        for (u32 i = 0; i < width * height; ++i)
            bytes.append(pixel, 4);
        return bytes;
    }

    // Builds a pack of (entry path, contents) pairs with the engine's pack writer and hands it
    // to the file manager.
    void AddPack(const std::vector<std::pair<std::string, std::string>> &files)
    {
        static int serial = 0;
        const std::string base = "pack" + std::to_string(++serial);
        {
            PakFile writer;
            writer.SetPath(String(base.c_str()));
            for (const auto &file : files)
            {
                Buffer bytes;
                bytes.Append((u32)file.second.size(), file.second.data());
                ASSERT_TRUE(writer.AddSourceData(String(file.first.c_str()), bytes, false));
            }
            String folder(packs.Path().c_str());
            ASSERT_TRUE(writer.Build(String(), folder, false, true));
        }
        PakFile *pack = QEL_NEW(PakFile, kMemGeneral);
        ASSERT_TRUE(pack->Open(String((packs / (base + ".qmk")).c_str()), false, nullptr, String("gam"), 0,
                               nullptr, false));
        pack->SetEnabled(true);
        kernel->GetFileManager()->AddPack(pack);
    }
    // Polls until done, running the file manager's frame step (the tests' bound at most).
    template <typename Done> bool Pump(Done done)
    {
        return testwait::Until(done, [&] { kernel->GetFileManager()->Update(); });
    }

    std::vector<Object *> cameras;
    TestTempDir packs;
    bool deviceOpen = false;
};
