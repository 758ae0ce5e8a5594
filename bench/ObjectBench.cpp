// Scene objects: 1024 bare objects created and released through the factory's pool beside
// plain heap new and delete of the same class, and UpdateTransforms over trees of
// branching 4 with one leaf moved or with every transform out of date; and
// CombineChildMeshes of a group of 100 children, each a 24-vertex box mesh of one material,
// in ms per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Measures object creation, transform updates and mesh combining on objects from one factory,
// which Factory() makes available by starting the kernel on first use. The creation benchmarks
// push batches of this many objects through two helpers with the same loop shape, so only the way
// of allocating differs. The transform benchmarks build a Tree outside the timed loop and dirty
// part or all of it before each update from the root. The combining benchmark shares one mesh and
// one material among the children of a group and merges them into a new target each time.
const u32 kBatch = 1024;

ObjectFactory *Factory()
{
    // The static's initializer installs the game context before the kernel's Init and runs only
    // once, however many benchmarks call this.
    static bool started = []
    {
        GameContext::Install(*Kernel::GetInstance());
        return Kernel::GetInstance()->Init(1);
    }();
    (void)started;
    return WorldContext::Get().objectFactory;
}

void CreateAndReleasePooled(Object **objects)
{
    ObjectFactory *factory = Factory();
    // The whole batch is alive before the first release, so the pool has to supply 1024 objects at
    // once rather than hand the same one back each time.
    for (u32 i = 0; i < kBatch; ++i)
        objects[i] = factory->CreateObject(0, 0);
    for (u32 i = 0; i < kBatch; ++i)
        objects[i]->Release();
}

void NewAndDeleteOnTheHeap(Object **objects)
{
    // Keeps the order of the pooled version, all created and then all destroyed from first to
    // last, so the allocator sees the same pattern of live objects.
    for (u32 i = 0; i < kBatch; ++i)
        objects[i] = QEL_NEW(Object, kMemObjects);
    for (u32 i = 0; i < kBatch; ++i)
        QEL_DELETE(objects[i]);
}

void BM_PooledCreateRelease(benchmark::State &state)
{
    std::vector<Object *> objects(kBatch);
    for (auto _ : state)
    {
        CreateAndReleasePooled(objects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PooledCreateRelease);

void BM_HeapNewDelete(benchmark::State &state)
{
    std::vector<Object *> objects(kBatch);
    for (auto _ : state)
    {
        NewAndDeleteOnTheHeap(objects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_HeapNewDelete);

// Both, alternating in the same run: ns per create-and-release pair and their ratio (the
// goal is at most 1.0).
void BM_PooledAgainstHeap(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    std::vector<Object *> objects(kBatch);
    f64 pooledSeconds = 0, heapSeconds = 0;
    for (auto _ : state)
    {
        // One clock read in the middle ends the pooled half and starts the heap half. Alternating
        // them in every iteration spreads changes in machine speed over both sums.
        const Clock::time_point start = Clock::now();
        CreateAndReleasePooled(objects.data());
        const Clock::time_point middle = Clock::now();
        NewAndDeleteOnTheHeap(objects.data());
        const Clock::time_point end = Clock::now();
        pooledSeconds += std::chrono::duration<f64>(middle - start).count();
        heapSeconds += std::chrono::duration<f64>(end - middle).count();
    }
    const f64 pairs = (f64)state.iterations() * kBatch;
    state.counters["pooled_ns_per_pair"] = pooledSeconds * 1e9 / pairs;
    state.counters["heap_ns_per_pair"] = heapSeconds * 1e9 / pairs;
    state.counters["ratio"] = heapSeconds > 0 ? pooledSeconds / heapSeconds : 0;
}
BENCHMARK(BM_PooledAgainstHeap);

// A full tree of branching 4 with `levels` levels (85 objects for 4, 1365 for 6), all
// moved a little so every matrix does real work.
struct Tree
{
    // Levels must be at least 1, as levels - 1 is unsigned and would wrap at 0. Tree(4) makes 1 +
    // 4 + 16 + 64 = 85 objects.
    explicit Tree(u32 levels)
    {
        root = Add(nullptr, levels - 1, 0);
        // Brings all matrices up to date once, so the timed updates only meet what the benchmark
        // itself has dirtied.
        root->UpdateTransforms(true);
    }
    // The root is the one reference the tree keeps; Add gave up those to the other objects once
    // their parents held them.
    ~Tree() { root->Release(); }

    // Builds the subtree depth first and returns its top object. The caller owns the returned
    // reference only when parent is null; otherwise the object already belongs to the parent.
    Object *Add(Object *parent, u32 below, u32 index)
    {
        // Only objects with levels below them get the group attribute that AddChild needs; at
        // below = 0 the object is a plain leaf.
        Object *object = Factory()->CreateObject(below ? (u32)Object::kAttributeGroup : 0u, 0);
        object->transform.SetTranslation({1.0f + index, 0.5f * below, -0.25f * index},
                                         Transform::kParentSpace);
        Quaternion turn;
        turn.SetFromAxisAngle({0.0f, 1.0f, 0.2f * index}, 0.3f + 0.1f * below);
        object->transform.SetRotation(turn, Transform::kParentSpace);
        // Recorded before its children, so the root comes first and the last entry is a leaf on
        // the deepest level. These pointers hold no references and are valid only while the root
        // lives.
        objects.push_back(object);
        for (u32 i = 0; below && i < 4; ++i)
            Add(object, below - 1, i);
        if (parent)
        {
            // The child joins its parent after its own subtree is complete, and the creation
            // reference is then dropped.
            parent->GetGroupAttributes()->AddChild(object, false, ObjectGroupAttributes::kAppend);
            object->Release();
        }
        return object;
    }

    Object *root = nullptr;
    std::vector<Object *> objects;
};

void BM_UpdateTransformsOneLeafMoved(benchmark::State &state)
{
    Tree tree((u32)state.range(0));
    // The last object added is at the bottom of the tree, so its move has to be found through the
    // full depth: 5 links below the root with 6 levels.
    Object *leaf = tree.objects.back();
    f32 x = 0;
    for (auto _ : state)
    {
        // The position differs in every iteration, so no update is handed the value it already
        // has.
        x += 0.01f;
        leaf->transform.SetTranslation({x, 0, 0}, Transform::kParentSpace);
        SetObjectTransformDirty(leaf, true, true);
        benchmark::DoNotOptimize(tree.root->UpdateTransforms(false));
    }
    state.counters["objects"] = (f64)tree.objects.size();
}
BENCHMARK(BM_UpdateTransformsOneLeafMoved)->Arg(4)->Arg(5)->Arg(6);

void BM_UpdateTransformsAllDirty(benchmark::State &state)
{
    Tree tree((u32)state.range(0));
    for (auto _ : state)
    {
        tree.root->transform.InvalidateHierarchy();
        benchmark::DoNotOptimize(tree.root->UpdateTransforms(false));
    }
    state.counters["objects"] = (f64)tree.objects.size();
    // The inverted rate gives elapsed time divided by iterations times objects, so trees of 85,
    // 341 and 1365 objects can be compared per object.
    state.counters["ns_per_object"] =
        benchmark::Counter((f64)state.iterations() * (f64)tree.objects.size(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateTransformsAllDirty)->Arg(4)->Arg(5)->Arg(6);

// A box of 24 vertices (four per face) and 36 indices.
GFXMesh *BoxMesh(ResourceFactory *resources)
{
    // The caller owns the returned mesh and must release it.
    GFXMesh *mesh = static_cast<GFXMesh *>(resources->CreateTemporaryResource(kResourceMesh));
    GFXMeshSubset *subset = mesh->AddSubset();
    GFXVertexBuffer *vertices = nullptr;
    GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTex, 0, 0, 24, &vertices);
    for (u32 i = 0; i < 24; ++i)
    {
        // A vertex takes 32 bytes, eight floats: position at 0 to 2, normal at 3 to 5 and texture
        // coordinates at 6 and 7.
        f32 *v = reinterpret_cast<f32 *>(vertices->GetData() + i * 32);
        // Bits 0 and 1 of i pick the corner and i / 4 the face, which gives six parallel unit
        // quads stacked along z from 0 to 0.5. Vertex 5 is at (0.5, -0.5, 0.1).
        v[0] = (i & 1) ? 0.5f : -0.5f;
        v[1] = (i & 2) ? 0.5f : -0.5f;
        v[2] = f32(i / 4) * 0.1f;
        v[5] = 1.0f;
    }
    subset->SetVertexBuffer(vertices);
    // The subset keeps the buffer in use from here, so the local reference is dropped; the index
    // buffer below is handed over the same way.
    vertices->Release();
    GFXIndexBuffer *indices = nullptr;
    GFXIndexBuffer::Create(2, 0, 0, 36, &indices);
    for (u32 face = 0; face < 6; ++face)
    {
        // Two triangles share the edge between corners 1 and 2. Face 1 adds 4 to each entry and
        // gives 4, 5, 6, 6, 5, 7.
        const u16 quad[6] = {0, 1, 2, 2, 1, 3};
        for (u32 k = 0; k < 6; ++k)
        {
            const u16 index = u16(face * 4 + quad[k]);
            // Indices are two bytes each, matching the 2 passed to Create, and are copied in as
            // bytes at their offset.
            std::memcpy(indices->GetData() + (face * 6 + k) * 2, &index, 2);
        }
    }
    subset->SetIndexBuffer(indices);
    indices->Release();
    return mesh;
}

void BM_CombineChildMeshes(benchmark::State &state)
{
    ObjectFactory *objects = Factory();
    ResourceFactory *resources = Kernel::GetInstance()->GetResourceFactory();
    GFXMesh *box = BoxMesh(resources);
    GFXMaterial *material =
        static_cast<GFXMaterial *>(resources->CreateResource(kResourceMaterial, String("CombinedStone")));
    Object *group = objects->CreateObject(Object::kAttributeGroup, 0);
    for (u32 i = 0; i < 100; ++i)
    {
        Object *child = objects->CreateObject(Object::kAttributeShape, 0);
        ObjectShapeAttributes *shape =
            static_cast<ObjectShapeAttributes *>(child->GetAttribute(Object::kKindShape));
        shape->SetMesh(box);
        // The material is set on the child's own mesh instance, for subset 0, the only one the box
        // has.
        shape->GetMeshInstance()->SetSubsetMaterial(0, material);
        // Places the children on a 10 by 10 grid two units apart, so the unit-wide quads of
        // neighbours don't overlap. Child 23 is at x = 6, z = 4.
        child->transform.SetTranslation({f32(i % 10) * 2.0f, 0.0f, f32(i / 10) * 2.0f},
                                        Transform::kParentSpace);
        group->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend);
        child->Release();
    }
    for (auto _ : state)
    {
        // Each iteration combines into a new, bare object, so no result builds on the last one;
        // creating and releasing it is part of the measured time. The 100 children bring 2400
        // vertices and 3600 indices in total.
        Object *target = objects->CreateObject(0, Object::kRuntimeIDFlag | 1);
        benchmark::DoNotOptimize(group->CombineChildMeshes(target, String(), true));
        target->Release();
    }
    // The children's creation references were dropped in the loop, so releasing the group lets
    // them go before the shared material and box are released.
    group->Release();
    material->Release();
    box->Release();
}
BENCHMARK(BM_CombineChildMeshes)->Unit(benchmark::kMillisecond);
} // namespace
