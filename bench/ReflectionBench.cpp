// One frame of 500 lit cubes on a 64 x 64 headless target with a visible mirror (its
// reflection and refraction maps, 64 x 64 each, drawn before the frame) against the same
// frame with the mirror hidden, in the same run. The extra time per map is
// (with - without) / 2 and should stay near the cost of one more view of the scene, which
// the third benchmark measures: the scene's view drawn into one render map.
#include <benchmark/benchmark.h>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererReflectionManager.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "HeadlessSceneSupport.h"

namespace
{
const u16 kSide = 64;
const u32 kCubes = 500;

// A started kernel on the headless device with a scene of lit cubes, a light, a camera at
// z = 20 and a 20 x 20 mirror at z = -5 facing the camera, with both maps.
struct World
{
    bool ready = false;
    Renderer *renderer = nullptr;
    Scene *scene = nullptr;
    Object *mirror = nullptr;
    GFXRenderMap *cameraMap = nullptr;

    World()
    {
        if (!StartHeadlessKernel(kSide, kSide))
            return;
        renderer = RenderingContext::Get().GetRenderer();
        GFXMesh *mesh = NewBoxMesh({0.1f, 0.1f, 0.1f});
        GFXMaterial *material = NewLitMaterial(0x808080FFu, 0x1000);
        scene = WorldContext::Get().sceneFactory->CreateScene(String());
        if (!renderer || !mesh || !material || !scene)
            return;

        AddCamera(scene, {0.0f, 0.0f, 20.0f});
        AddDirectionalLight(scene, 0x1 | 0x4);
        for (u32 i = 0; i < kCubes; ++i)
            AddShape(scene, mesh, material, {f32(i % 25) * 0.25f - 3.0f, f32(i / 25) * 0.25f - 2.5f, 0.0f});
        mesh->Release();
        material->Release();

        mirror = scene->CreateObject(Object::kAttributeReflector);
        mirror->flags |= Object::kFlagVisible;
        Quaternion turn;
        turn.SetFromEulerAngles(0.0f, 3.14159265f, 0.0f);
        mirror->transform.SetTranslation({0.0f, 0.0f, -5.0f}, Transform::kGlobalSpace);
        mirror->transform.SetRotation(turn, Transform::kGlobalSpace);
        mirror->transform.scale = {10.0f, 10.0f, 1.0f};
        mirror->transform.flags |= Transform::kHasScale;
        mirror->transform.InvalidateHierarchy();
        ObjectReflectorAttributes *reflector =
            static_cast<ObjectReflectorAttributes *>(mirror->GetAttribute(Object::kKindReflector));
        for (u32 i = 0; i < 3; ++i)
        {
            GFXRenderMap *map = NewTemporary<GFXRenderMap>(kResourceRenderMap);
            if (!map)
                return;
            map->SetWidth(kSide);
            map->SetHeight(kSide);
            map->Recreate();
            if (i == 0)
                reflector->SetReflectionMap(map);
            else if (i == 1)
                reflector->SetRefractionMap(map);
            else
            {
                cameraMap = map;
                continue;
            }
            map->Release();
        }
        scene->UpdateObjectTransforms();
        mirror->UpdateBoundingVolumes();
        // A first frame with the mirror compiles every program the runs use.
        renderer->RenderFrame(scene, true);
        ready = true;
    }
    ~World()
    {
        if (cameraMap)
            cameraMap->Release();
        if (scene)
            scene->Release();
        StopHeadlessKernel();
    }
};

World &Shared()
{
    static World world;
    return world;
}

// range(0): 1 with the mirror visible (two maps per frame), 0 with it hidden.
void BM_FrameWithMirror(benchmark::State &state)
{
    World &world = Shared();
    if (!world.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    if (state.range(0))
        world.mirror->flags |= Object::kFlagVisible;
    else
        world.mirror->flags &= ~Object::kFlagVisible;
    for (auto _ : state)
        world.renderer->RenderFrame(world.scene, true);
    state.counters["drawn"] = world.renderer->opaqueList.count;
    state.counters["reflectors"] = world.renderer->GetReflectionManager()->GetReflectors().count;
    world.mirror->flags &= ~Object::kFlagVisible;
}
BENCHMARK(BM_FrameWithMirror)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One more view of the scene: the camera's view drawn into a render map, as a camera map is.
void BM_OneMoreView(benchmark::State &state)
{
    World &world = Shared();
    if (!world.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    Object *camera = world.scene->GetActiveCamera();
    ObjectCameraAttributes *attributes =
        static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    world.mirror->flags &= ~Object::kFlagVisible;
    world.renderer->scene = world.scene;
    for (auto _ : state)
    {
        attributes->SetRenderMap(world.cameraMap);
        world.renderer->RenderCameraMaps();
        attributes->SetRenderMap(nullptr);
    }
}
BENCHMARK(BM_OneMoreView)->Unit(benchmark::kMillisecond);
} // namespace
