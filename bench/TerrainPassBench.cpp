// The renderer's terrain pass drawing the 256 leaves of a 16 x 16 chunk grid on a 64 x 64
// headless target, and in the same run the same DrawGeometry calls (same matrices, material,
// buffers and light) issued in a plain loop: both in microseconds a frame, and their ratio
// (the goal is at most 1.3).
#include <benchmark/benchmark.h>
#include <time.h>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "HeadlessSceneSupport.h"
#include "TerrainBenchSupport.h"

namespace
{
const u16 kSide = 64;

// Processor time of the calling thread alone, so waiting for a core adds nothing. Seconds and
// nanoseconds both become microseconds: 2 s and 500,000 ns give 2,000,500.
double ThreadMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec * 1e-3;
}

// The node meshes' subset of each drawn entry with its translation, as the pass draws them.
struct PlainDraw
{
    Matrix44 model;
    Matrix44 inverse;
    // Borrowed from the node's mesh, so these pointers hold only while the tree keeps that mesh.
    GFXMeshSubset *subset;
    GFXIndexBuffer *indices;
};

void BM_TerrainPass(benchmark::State &state)
{
    // Each step runs only if the one before gave a pointer, so the test of `scene` covers the
    // device and renderer too.
    GFXDevice *device = StartHeadlessKernel(kSide, kSide);
    Renderer *renderer = device ? RenderingContext::Get().GetRenderer() : nullptr;
    Scene *scene = renderer ? WorldContext::Get().sceneFactory->CreateScene(String()) : nullptr;
    if (!scene || !scene->CreateTerrain())
    {
        state.SkipWithError("no headless device");
        return;
    }
    // 16 x 16 chunks of 8 units with 9 x 9 samples, seen whole from above; a threshold of 0
    // refines every node down to its leaves.
    Terrain *terrain = scene->GetTerrain();
    AddRollingChunks(*terrain, 16, 8.0f, 9, true, [](u32) {});
    terrain->ComputeBounds();
    terrain->SetFlags(0x110);
    terrain->SetNodeMeshResolution(8);
    terrain->SetLODSwitchThreshold(0.0f);
    terrain->GetChunkTree().Build(terrain);
    // The grid spans 0 to 16 * 8 = 128 on X and Z, so this point is above its middle.
    Object *camera = AddCamera(scene, {64.0f, 150.0f, 64.0f});
    // The target lies one unit off in Z: looking straight down would make the view direction
    // parallel to the up vector and leave the roll undefined.
    camera->transform.LookAt({64.0f, 0.0f, 63.0f}, {0.0f, 1.0f, 0.0f}, 1.0f, Transform::kGlobalSpace);
    AddDirectionalLight(scene, 0x1 | 0x4);
    scene->UpdateObjectTransforms();
    ObjectCameraAttributes *attributes =
        static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    attributes->UpdateProjection(1.0f, 0);
    // One whole frame runs untimed before the draw entries and their meshes are read below.
    renderer->RenderFrame(scene, true);
    const TerrainChunkTree &tree = terrain->GetChunkTree();

    // The loop calls RenderTerrain directly, outside RenderFrame, so the scene, view and visible
    // objects are set up by hand first.
    renderer->scene = scene;
    renderer->SetupView(camera, nullptr, nullptr);
    renderer->CollectVisibleObjects(camera, true);
    Array<PlainDraw> plain;
    const Vector3 eye = camera->transform.GetGlobalTranslation();
    for (u32 i = 0; i < tree.GetDrawEntryCount(); ++i)
    {
        Object *object = tree.GetNode(tree.GetDrawEntry(i).node)->object;
        const ObjectShapeAttributes *shape =
            static_cast<const ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
        if (!shape || !shape->GetMesh())
            continue;
        PlainDraw draw;
        const Vector3 p = object->transform.GetGlobalTranslation();
        // A pure translation, so negating it gives the inverse: an object at X = 12 puts 12 in
        // `model.m[12]` and -12 in `inverse.m[12]`.
        draw.model.SetIdentity();
        draw.inverse.SetIdentity();
        draw.model.m[12] = p.x, draw.model.m[13] = p.y, draw.model.m[14] = p.z;
        draw.inverse.m[12] = -p.x, draw.inverse.m[13] = -p.y, draw.inverse.m[14] = -p.z;
        draw.subset = shape->GetMesh()->GetSubset(0);
        // The camera stays still, so an index buffer picked once serves every frame, and the plain
        // loop's time excludes this choice.
        draw.indices = draw.subset->GetLODIndexBuffer(
            Renderer::ComputeScreenSize(object->worldBox, eye, attributes->inverseViewPlaneScale));
        plain.Add(draw);
    }
    const GFXLight light = {2, 0, {0.0f, -1.0f, 0.0f}, 0.0f, 0xFFFFFFFFu};

    double passTime = 0.0, plainTime = 0.0;
    for (auto _ : state)
    {
        // Frame setup stays outside both timings, and both ways of drawing share one frame and one
        // camera.
        device->BeginFrame(true, true, true);
        device->SetViewProjection(attributes->viewMatrix, &attributes->inverseViewMatrix);
        device->projectionMatrix = attributes->projectionMatrix;
        double t0 = ThreadMicroseconds();
        renderer->RenderTerrain(camera, true);
        passTime += ThreadMicroseconds() - t0;

        t0 = ThreadMicroseconds();
        // State common to all the draws is set once, inside the timing, without relying on what
        // the pass left behind.
        device->SetColorWriteEnable(true);
        device->SetDepthState(true, true);
        device->SetMaterial(renderer->terrainMaterial);
        for (u32 i = 0; i < plain.count; ++i)
        {
            const PlainDraw &draw = plain.items[i];
            device->SetModelMatrix(draw.model, &draw.inverse);
            // Cleared for each draw, so lights do not pile up from one chunk to the next.
            device->ClearLights();
            device->AddLight(&light);
            device->primitiveType = u8(draw.subset->GetPrimitiveType());
            device->SetVertexBuffer(draw.subset->GetVertexBuffer());
            device->SetIndexBuffer(draw.indices);
            device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f);
        }
        plainTime += ThreadMicroseconds() - t0;
        device->EndFrame();
    }
    const double frames = (double)state.iterations();
    state.counters["leaves"] = plain.count;
    state.counters["pass_us"] = passTime / frames;
    state.counters["plain_us"] = plainTime / frames;
    // Pass over plain: 260 against 200 microseconds gives 1.3. A zero plain time reports 0 instead
    // of dividing.
    state.counters["ratio"] = plainTime > 0.0 ? passTime / plainTime : 0.0;
    // The renderer must not keep a pointer to the scene released next.
    renderer->scene = nullptr;
    scene->Release();
    StopHeadlessKernel();
}
BENCHMARK(BM_TerrainPass)->Unit(benchmark::kMillisecond);
} // namespace
