// Picking: Scene::PickObject among 1024 shapes whose mesh has 1000 triangles, with a segment
// that crosses 4 shapes and one that crosses 64. Only the shapes whose spheres the segment
// meets are tested triangle by triangle, so the short pick costs a small fraction of the
// long one.
#include <benchmark/benchmark.h>

#include <cstring>

#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// 25 x 20 quads of 0.04 x 0.05 over [-0.5, 0.5] x [-0.5, 0.5] at z = 0, facing +Z.
const u32 kColumns = 25, kRows = 20;
// 16 columns of 64 shapes along z, 4 units apart.
const u32 kShapeColumns = 16, kShapeRows = 64;
// The mesh is 1 unit wide, so its bounding sphere has a radius of about 0.71 and neighbours 4
// units apart never overlap. The number of shapes a segment meets can then be worked out from its
// length.
const f32 kSpacing = 4.0f;

GFXMesh *MakeGrid(Kernel *kernel)
{
    GFXMesh *mesh =
        static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateResource(kResourceMesh, String("Grid")));
    GFXVertexBuffer *vertices = nullptr;
    // There is one more line of vertices than of quads each way: 26 * 21 = 546 vertices, which fit
    // 16-bit indices.
    const u32 vertexCount = (kColumns + 1) * (kRows + 1);
    GFXVertexBuffer::Create(1, 0, 0, vertexCount, &vertices);
    const s8 offset = vertices->GetComponentOffset(kGFXVertexPosition);
    for (u32 y = 0; y <= kRows; ++y)
        for (u32 x = 0; x <= kColumns; ++x)
        {
            const f32 p[3] = {-0.5f + (f32)x / kColumns, -0.5f + (f32)y / kRows, 0.0f};
            // The address is built from the buffer's own stride and position offset, so the loop
            // does not depend on the vertex layout.
            std::memcpy(vertices->GetData() + (size_t)(y * (kColumns + 1) + x) * vertices->GetStride() +
                            offset,
                        p, sizeof(p));
        }
    GFXIndexBuffer *indices = nullptr;
    GFXIndexBuffer::Create(2, 0, 0, kColumns * kRows * 6, &indices);
    u16 *out = (u16 *)indices->GetData();
    for (u32 y = 0; y < kRows; ++y)
        for (u32 x = 0; x < kColumns; ++x)
        {
            // a, b, c and d run counter-clockwise seen from +Z, starting at the corner with the
            // smallest x and y. The first quad is 0, 1, 27, 26, and the largest index is 518 + 27
            // = 545, the last vertex.
            const u16 a = (u16)(y * (kColumns + 1) + x), b = (u16)(a + 1), c = (u16)(a + kColumns + 2),
                      d = (u16)(a + kColumns + 1);
            // Two triangles share the diagonal from a to c. 500 quads give 1000 triangles.
            const u16 quad[6] = {a, b, c, a, c, d};
            std::memcpy(out, quad, sizeof(quad));
            out += 6;
        }
    GFXMeshSubset *subset = mesh->AddSubset();
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    // Drops the references from Create once the subset has been given both buffers.
    vertices->Release();
    indices->Release();
    // Must follow the filling and attaching of the vertices, since the volumes come from them and
    // picking rejects shapes by their spheres.
    mesh->UpdateBoundingVolumes();
    return mesh;
}

struct Setup
{
    Scene *scene = nullptr;

    Setup()
    {
        Kernel *kernel = Kernel::GetInstance();
        GameContext::Install(*kernel);
        kernel->Init(1);
        scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
        GFXMesh *mesh = MakeGrid(kernel);
        for (u32 column = 0; column < kShapeColumns; ++column)
            for (u32 row = 0; row < kShapeRows; ++row)
            {
                Object *object = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeShape, 0);
                static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))->SetMesh(mesh);
                // Rows run towards -z: column 5, row 3 stands at (20, 0, -12). The row is made a
                // float before the minus, as negating the unsigned value would wrap.
                object->transform.SetTranslation({column * kSpacing, 0.0f, -(f32)row * kSpacing},
                                                 Transform::kParentSpace);
                // Brings the transforms up to date with the new translation before the scene
                // receives the object.
                object->UpdateTransforms(true);
                scene->AddObject(object);
                object->Release();
            }
        // The creator's reference goes only after all 1024 shapes have been given the mesh.
        mesh->Release();
    }
};

Setup &Get()
{
    static Setup setup;
    return setup;
}

// Along column 5, from in front of the first shape through `crossed` of them.
void Pick(benchmark::State &state, u32 crossed)
{
    Scene *scene = Get().scene;
    const f32 x = 5 * kSpacing + 0.1f;
    // Starts 1 unit in front of row 0 and ends 1 unit past the last shape wanted, 3 short of the
    // next. For 4 shapes the end is z = 1 - 4 * 3.5 = -13, behind the shape at -12; for 64 it is
    // -253, behind the one at -252.
    const Segment segment = {{x, 0.1f, 1.0f}, {x, 0.1f, 1.0f - kSpacing * (crossed - 0.5f)}};
    Array<Object *, kMemObjects> met;
    // Done once outside the timed loop. The count is reported so that a reader can check it
    // against the 4 or 64 intended.
    scene->CollectObjectsOnSegment(Object::kAttributeShape, segment, met);
    state.counters["shapes met"] = met.count;
    for (auto _ : state)
    {
        // Cleared for each pick, so no result carries over from the previous one.
        Object *hit = nullptr;
        Vector3 point;
        benchmark::DoNotOptimize(scene->PickObject(Object::kAttributeShape, segment, hit, &point, nullptr));
    }
}

void BM_PickAcross4(benchmark::State &state)
{
    Pick(state, 4);
}
BENCHMARK(BM_PickAcross4)->Unit(benchmark::kMicrosecond);

void BM_PickAcross64(benchmark::State &state)
{
    Pick(state, 64);
}
BENCHMARK(BM_PickAcross64)->Unit(benchmark::kMicrosecond);
} // namespace
