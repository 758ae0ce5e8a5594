// Lightmaps: reading a scene file's lightmap block of 64 lightmaps of 256 x 256 (RGB, zlib
// at level 9), each made into a texture on a device whose texture calls are only recorded,
// against zlib's own uncompress of the same 64 payloads. The goal is at most 1.2 times
// the plain inflate.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "BenchTempFolder.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureBackEnd.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
// One uncompressed lightmap is 256 * 256 * 3 = 196608 bytes, so all 64 together come to 12 MiB.
// Both benchmarks handle that amount in one iteration, which makes their times comparable.
const u32 kLightmaps = 64;
const u32 kSide = 256;
const u32 kBytes = kSide * kSide * 3;

// A device that only counts what it is asked to do.
class CountingBackEnd : public GFXTextureBackEnd
{
  public:
    // Returns 1 for the first call and counts up, so a caller gets a distinct value that is not
    // zero. Render buffers draw from the same counter and never share a number with a texture.
    u32 CreateTexture(u8, u32, u32, u32, const void *) override { return ++created; }
    bool UpdateTexture(u32, s32, u32, u32, u32, u32, const void *, u8) override { return true; }
    void DestroyTexture(u32) override {}
    u32 CreateRenderBuffer(u32, u32) override { return ++created; }
    void DestroyRenderBuffer(u32) override {}
    u32 created = 0;
};

struct Setup
{
    Scene *scene = nullptr;
    CountingBackEnd backEnd;
    std::vector<std::string> payloads;
    File block;
    BenchTempFolder folder{"lightmap-bench"};
    // Stays false when the constructor returns early, so the load benchmark can skip instead of
    // using a scene that is still null.
    bool ready = false;

    Setup()
    {
        if (!folder.Made())
            return;
        Kernel *kernel = Kernel::GetInstance();
        GameContext::Install(*kernel);
        kernel->Init(1);
        kernel->SetDataPath(String(folder.Path().c_str()));
        // Set before the platform events and the device are initialised, the two steps that
        // follow.
        PlatformSettings::Get().headless = true;
        if (!PlatformEvents::Init() || !DeviceContext::Get().graphicsDevice->Init(
                                           0, 0, 64, 64, false, 1, 0, true, nullptr, false, false))
            return;
        // The device keeps a pointer to a member of this struct, so the Setup must stay where it
        // is. The static in Get() sees to that.
        DeviceContext::Get().graphicsDevice->SetTextureBackEnd(&backEnd);
        scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
        GFXMesh *mesh = static_cast<GFXMesh *>(
            kernel->GetResourceFactory()->CreateResource(kResourceMesh, String("LitMesh")));
        mesh->AddSubset();
        // One shape object for each lightmap, because each record in the block names its object by
        // ID.
        for (u32 i = 0; i < kLightmaps; ++i)
        {
            Object *object = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeShape, 0);
            static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))->SetMesh(mesh);
            scene->AddObject(object);
            object->Release();
        }
        mesh->Release();

        // Smooth light with a little grain, as baked lightmaps look.
        block.OpenForWrite((folder / "block").c_str(), true, 64);
        block.WriteByte(2);
        block.WriteUInt32(kLightmaps);
        std::vector<u8> pixels(kBytes);
        // The seed is fixed and carried from one lightmap to the next: every run gets the same
        // pixels, while the grain differs between lightmaps.
        u32 seed = 7;
        for (u32 i = 0; i < kLightmaps; ++i)
        {
            for (u32 p = 0; p < kSide * kSide; ++p)
            {
                seed = seed * 1664525u + 1013904223u;
                const u32 x = p % kSide, y = p / kSide;
                // The three channels rise with x at different rates, and the top two bits of the
                // seed add 0 to 3. For i = 2, x = 100, y = 50, c = 1: 106 * 2 / 3 = 70, plus 25 is
                // 95, halved is 47, so the byte is 47 to 50.
                for (u32 c = 0; c < 3; ++c)
                    pixels[p * 3 + c] = (u8)(((x + i * 3) * (c + 1) / 3 + y / 2) / 2 + (seed >> 30));
            }
            // compress2 reads this as the room in the buffer and overwrites it with the length it
            // wrote, hence the worst-case bound first and the resize afterwards.
            uLongf packed = compressBound(kBytes);
            std::string payload(packed, '\0');
            compress2((Bytef *)&payload[0], &packed, pixels.data(), kBytes, 9);
            payload.resize(packed);
            payloads.push_back(payload);
            // A record is the object's ID, a byte, the two sides, the unpacked size, the packed
            // size and then the packed bytes. Both sizes come before the data they describe.
            block.WriteUInt32(scene->GetObjectAt(i)->GetID());
            block.WriteByte(0);
            block.WriteUInt16(kSide);
            block.WriteUInt16(kSide);
            block.WriteUInt32(kBytes);
            block.WriteUInt32((u32)payload.size());
            block.WriteBytes(payload.data(), 1, (u32)payload.size());
        }
        ready = true;
    }
};

Setup &Get()
{
    // Built on the first call and shared by both benchmarks. They call this before their timed
    // loops, so the setup is not measured.
    static Setup setup;
    return setup;
}

void BM_LightmapBlockLoad(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
    {
        state.SkipWithError("no device");
        return;
    }
    SceneLightmapManager *manager = setup.scene->GetLightmapManager();
    for (auto _ : state)
    {
        // Each iteration starts from an empty manager. The clearing is part of the measured time.
        manager->Clear();
        // Writing left the cursor at the end of the block, and each load moves it again, so it
        // goes back to the start every time.
        setup.block.SetCursor(0);
        manager->Load(setup.block);
    }
    // Checked once after the loop, on what the last load left, so that a load that dropped
    // lightmaps is not reported as a fast one.
    if (manager->GetLightmapCount() != kLightmaps)
        state.SkipWithError("lightmaps missing");
    state.counters["lightmaps"] = manager->GetLightmapCount();
}
BENCHMARK(BM_LightmapBlockLoad)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State &state)
{
    Setup &setup = Get();
    // One buffer takes every payload in turn, which keeps allocation out of the measured time.
    std::vector<u8> out(kBytes);
    for (auto _ : state)
    {
        for (const std::string &payload : setup.payloads)
        {
            // uncompress takes the buffer's room from this variable and stores the unpacked length
            // in it, so it is set afresh for each payload.
            uLongf length = kBytes;
            uncompress(out.data(), &length, (const Bytef *)payload.data(), payload.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
} // namespace
