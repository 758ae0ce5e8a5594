// Mesh split: a subset of 21,845 triangles (65,535 vertices of layout 1) with every second
// triangle selected, split into two new meshes, and in the same run the same vertices copied
// triangle by triangle into two plain buffers with memcpy: microseconds per split and per
// copy, and their ratio (the goal is at most 5). The split's time includes making and zeroing
// the new buffers and rebuilding the three meshes' indices, partitions and bounds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
const u32 kSplitTriangles = 21845;

// Microseconds since `start`.
double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// A shape object, outside any scene, showing one subset of the triangles' vertices.
Object *SplitSource()
{
    GFXMesh *mesh = static_cast<GFXMesh *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
    GFXVertexBuffer *vertices = nullptr;
    Object *object = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeShape, 0);
    if (!mesh || !object || !GFXVertexBuffer::Create(1, 0, 0, 3 * kSplitTriangles, &vertices))
        return nullptr;
    for (u32 i = 0; i < vertices->GetVertexCount(); ++i)
    {
        const f32 position[3] = {f32(i % 181), f32(i % 7), f32(i / 181)};
        std::memcpy(vertices->GetData() + i * vertices->GetStride(), position, sizeof(position));
    }
    mesh->AddSubset()->SetVertexBuffer(vertices);
    vertices->Release();
    static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))->SetMesh(mesh);
    mesh->Release();
    return object;
}

void SplitMesh(benchmark::State &run)
{
    RenderingContext::Install(*Kernel::GetInstance());
    Object *object = Kernel::GetInstance()->Init(0) ? SplitSource() : nullptr;
    if (!object)
    {
        run.SkipWithError("no kernel or source mesh");
        return;
    }
    const GFXMesh *edited =
        static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))->GetMesh();
    {
        SceneEditorState editor;
        editor.meshEditObject = object;
        editor.pickedSubset = 0;
        for (u32 t = 0; t < kSplitTriangles; t += 2)
            editor.selectedTriangles.Add(t);
        const u32 triangleBytes = 3 * edited->GetSubset(0)->GetVertexBuffer()->GetStride();
        std::vector<u8> selectedCopy(size_t(kSplitTriangles) * triangleBytes);
        std::vector<u8> restCopy(size_t(kSplitTriangles) * triangleBytes);
        double splitTime = 0.0, copyTime = 0.0;
        for (auto _ : run)
        {
            GFXMesh *rest = nullptr, *selected = nullptr;
            auto t0 = std::chrono::steady_clock::now();
            const bool split = editor.SplitMesh(&rest, &selected, String("Rest"), String("Selected"));
            splitTime += Since(t0);
            if (!split)
            {
                run.SkipWithError("the split failed");
                break;
            }
            rest->Release();
            selected->Release();
            // The split left the subset indexed in order; without that index buffer every
            // split starts from the same plain triangle list.
            edited->GetSubset(0)->SetIndexBuffer(nullptr);

            t0 = std::chrono::steady_clock::now();
            const u8 *from = edited->GetSubset(0)->GetVertexBuffer()->GetData();
            u8 *toSelected = selectedCopy.data(), *toRest = restCopy.data();
            for (u32 t = 0; t < kSplitTriangles; ++t, from += triangleBytes)
            {
                u8 *&to = t % 2 == 0 ? toSelected : toRest;
                std::memcpy(to, from, triangleBytes);
                to += triangleBytes;
            }
            benchmark::DoNotOptimize(selectedCopy.data());
            benchmark::DoNotOptimize(restCopy.data());
            copyTime += Since(t0);
        }
        const double splits = double(run.iterations());
        run.counters["split_us"] = splitTime / splits;
        run.counters["memcpy_us"] = copyTime / splits;
        run.counters["ratio"] = copyTime > 0.0 ? splitTime / copyTime : 0.0;
        editor.meshEditObject = nullptr;
    }
    object->Release();
    Kernel::GetInstance()->Shutdown();
}
} // namespace

BENCHMARK(SplitMesh)->Iterations(20)->Unit(benchmark::kMillisecond);
