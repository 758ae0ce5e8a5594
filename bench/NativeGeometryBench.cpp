// Geometry and image callbacks of the native plug-in interface, called through an engine API
// table filled as a plug-in's is. pixelmap.setPixel over every pixel of a locked 256 x 256
// map beside one pixelmap.setPixels of the same image (ns per pixel of both and their ratio);
// and mesh.setSubsetVertexPosition over the 10,000 vertices of a locked buffer beside its
// script twin called from Lua in the same run (ns per call and the ratio; goal: at most 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"
#include "ScriptBenchSupport.h"

namespace
{
// The side is used in both directions, so the image has 256 * 256 = 65,536 pixels and, at four
// bytes each, 262,144 bytes.
const u16 kSide = 256;
// The vertex buffer made by script, the native loop and the Lua loop all take their length from
// this one value, so the vertex indices stay inside the buffer when it changes.
const long kVertices = 10000;

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The table is indexed by slot and not by identifier, so the identifier is first turned into its
// slot.
NativeAPICallback SlotOf(const PluginEngineAPITable &table, NativeAPIIdentifier identifier)
{
    return table.GetSlot(PluginEngineAPITable::FindSlot(identifier));
}

QelX::AIVariable Number(f32 value)
{
    QelX::AIVariable v;
    v.SetNumberValue(value);
    return v;
}

// The variable is cleared first and then given its type and handle by hand. The handle is an entry
// in the engine's handle table, so the engine must be running before this is called.
QelX::AIVariable HandleOn(u8 kind, void *object)
{
    QelX::AIVariable v;
    v.SetNil();
    v.type = QelX::AIVariable::kTypeHandle;
    v.handleValue = AIScriptAPI::GetEngine()->CreateHandle(kind, object, false);
    return v;
}

void BM_NativeGeometry(benchmark::State &state)
{
    ScriptBench bench;
    PlatformSettings::Get().headless = true;
    // The order matters: the game starts first, then the platform events, then the graphics device
    // that the map and mesh are made with. The || chain stops at the first failure, so no step
    // runs on top of one that failed.
    if (!bench.Start({AIScriptAPI::GetMeshPackage(), AIScriptAPI::GetPixelMapPackage()}) ||
        !PlatformEvents::Init() ||
        !DeviceContext::Get().graphicsDevice->Init(0, 0, 64, 64, false, 1, 0, true, nullptr, false, false))
    {
        state.SkipWithError("no headless device");
        return;
    }
    PluginEngineAPITable table;
    AIEngine::RegisterNativeAPIFunctions(&table);
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    GFXPixelMap *map =
        static_cast<GFXPixelMap *>(factory->CreateResource(kResourcePixelMap, String("Bench/Map")));
    // The scripts below find the mesh by this name, so the name here and the one in the Lua text
    // must stay the same.
    GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateResource(kResourceMesh, String("Bench/Mesh")));
    if (!map || !map->Resize(kSide, kSide) || !mesh || !mesh->AddSubset())
    {
        state.SkipWithError("no map or mesh");
        return;
    }
    const QelX::AIVariable m = HandleOn(kAIHandlePixelMap, map), h = HandleOn(kAIHandleMesh, mesh);
    const NativeAPICallback setPixel = SlotOf(table, kNativeAPI_pixelmap_setPixel),
                            setPixels = SlotOf(table, kNativeAPI_pixelmap_setPixels),
                            setPosition = SlotOf(table, kNativeAPI_mesh_setSubsetVertexPosition);
    std::vector<u8> image(size_t(kSide) * kSide * 4);
    // The cast keeps the low eight bits, so the values wrap: byte 36 is 252 and byte 37 is 259 -
    // 256 = 3. Neighbouring pixels therefore differ.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = u8(i * 7);
    QelX::AIVariable buffer;
    buffer.SetNil();
    buffer.type = QelX::AIVariable::kTypeHandle;
    // This variable carries the raw address of the image instead of a table handle. The vector
    // must keep its size and outlive the calls that use it, or the address would dangle.
    buffer.pointerValue = image.data();
    // The vertex buffer is created and locked once, before the timing, so both vertex loops
    // measure the writes without the cost of a lock.
    bench.Run("local h = mesh.getResourceHandle ( 'Bench/Mesh' )\n"
              "mesh.createSubsetVertexBuffer ( h, 0, " +
              std::to_string(kVertices) + " ) mesh.lockSubsetVertexBuffer ( h, 0, mesh.kLockModeWrite )");
    map->Lock();
    for (auto _ : state)
    {
        // The four entries are, in order, setPixel, setPixels, the native vertex call and the
        // script vertex call. The huge start value lets the first run replace each one.
        double best[4] = {1e30, 1e30, 1e30, 1e30};
        // Disturbance from the rest of the machine mostly adds time, so the smallest of five runs
        // is kept. Native and script loops take turns within a run and so meet similar conditions.
        for (int run = 0; run < 5; ++run)
        {
            // Argument 0 is the map and stays in place; 1 and 2 are the coordinates and 3 to 6 the
            // four bytes of the pixel.
            QelX::AIVariable arguments[7] = {m};
            auto start = std::chrono::steady_clock::now();
            for (u32 y = 0; y < kSide; ++y)
            {
                for (u32 x = 0; x < kSide; ++x)
                {
                    // Rows follow each other without padding, four bytes to a pixel: x = 2, y = 1
                    // starts at byte (256 + 2) * 4 = 1032.
                    const u8 *p = &image[(size_t(y) * kSide + x) * 4];
                    arguments[1] = Number(f32(x));
                    arguments[2] = Number(f32(y));
                    for (int c = 0; c < 4; ++c)
                        arguments[3 + c] = Number(p[c]);
                    setPixel(7, arguments, nullptr);
                }
            }
            // The time covers filling the arguments as well as the calls. A pass of 6.5536 ms
            // would give 100 ns per pixel.
            const double pixels = SecondsSince(start) * 1e9 / (double(kSide) * kSide);
            const QelX::AIVariable whole[2] = {m, buffer};
            // The clock restarts after the two arguments are built, so what is measured is the
            // single call and the fetch of the pixel pointer.
            start = std::chrono::steady_clock::now();
            setPixels(2, whole, nullptr);
            benchmark::DoNotOptimize(map->GetPixels());
            const double once = SecondsSince(start) * 1e9 / (double(kSide) * kSide);

            // The handle and subset 0 are fixed; the loop fills in the vertex index and then the
            // position (i, 0, 1), the same values the Lua loop passes.
            QelX::AIVariable vertex[6] = {h, Number(0)};
            start = std::chrono::steady_clock::now();
            for (long i = 0; i < kVertices; ++i)
            {
                vertex[2] = Number(f32(i));
                vertex[3] = Number(f32(i));
                vertex[4] = Number(0.0f);
                vertex[5] = Number(1.0f);
                setPosition(6, vertex, nullptr);
            }
            const double native = SecondsSince(start) * 1e9 / kVertices;
            // A Lua for loop includes its upper bound, hence kVertices - 1: 0 to 9999 makes 10,000
            // calls. The one handle lookup is timed too, but its cost is spread over all of them.
            const double script = bench.Best("local h = mesh.getResourceHandle ( 'Bench/Mesh' ) for i = 0, " +
                                             std::to_string(kVertices - 1) +
                                             " do mesh.setSubsetVertexPosition ( h, 0, i, i, 0, 1 ) end") *
                                  1e9 / kVertices;
            const double got[4] = {pixels, once, native, script};
            // Each minimum is kept on its own, so a printed ratio may pair times from different
            // runs.
            for (int k = 0; k < 4; ++k)
                best[k] = got[k] < best[k] ? got[k] : best[k];
        }
        // The framework expects seconds. It is given the native vertex time alone; the other three
        // results appear just in the printed lines.
        state.SetIterationTime(best[2] * 1e-9);
        std::printf("pixelmap.setPixel over %u x %u pixels through the table: %.2f ns per pixel; one "
                    "pixelmap.setPixels: %.3f ns per pixel; ratio %.1f\n",
                    kSide, kSide, best[0], best[1], best[1] > 0 ? best[0] / best[1] : 0.0);
        std::printf("mesh.setSubsetVertexPosition over %ld vertices through the table: %.2f ns per call; its "
                    "script twin from Lua: %.2f ns; ratio %.2f (goal: at most 0.5)\n",
                    kVertices, best[2], best[3], best[3] > 0 ? best[2] / best[3] : 0.0);
    }
    // The lock taken before the loop ends here, and both resources are released while the engine
    // that made them is still running.
    map->Unlock();
    map->Release();
    mesh->Release();
    bench.Stop();
}
} // namespace

// One iteration is enough because the body repeats its own measurements, and manual time makes the
// framework report the value set there instead of the length of the whole body.
BENCHMARK(BM_NativeGeometry)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
