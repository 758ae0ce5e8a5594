// Scene objects: 1024 bare objects created and released through the factory's pool beside
// plain heap new and delete of the same class, and UpdateTransforms over trees of
// branching 4 with one leaf moved or with every transform out of date.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"

namespace
{
const u32 kBatch = 1024;

ObjectFactory *Factory()
{
    static bool started = Kernel::GetInstance()->Init(1);
    (void)started;
    return Kernel::GetInstance()->GetObjectFactory();
}

void CreateAndReleasePooled(Object **objects)
{
    ObjectFactory *factory = Factory();
    for (u32 i = 0; i < kBatch; ++i)
        objects[i] = factory->CreateObject(0, 0);
    for (u32 i = 0; i < kBatch; ++i)
        objects[i]->Release();
}

void NewAndDeleteOnTheHeap(Object **objects)
{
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
    explicit Tree(u32 levels)
    {
        root = Add(nullptr, levels - 1, 0);
        root->UpdateTransforms(true);
    }
    ~Tree() { root->Release(); }

    Object *Add(Object *parent, u32 below, u32 index)
    {
        Object *object = Factory()->CreateObject(below ? (u32)Object::kAttributeGroup : 0u, 0);
        object->transform.SetTranslation({1.0f + index, 0.5f * below, -0.25f * index},
                                         Transform::kParentSpace);
        Quaternion turn;
        turn.SetFromAxisAngle({0.0f, 1.0f, 0.2f * index}, 0.3f + 0.1f * below);
        object->transform.SetRotation(turn, Transform::kParentSpace);
        objects.push_back(object);
        for (u32 i = 0; below && i < 4; ++i)
            Add(object, below - 1, i);
        if (parent)
        {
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
    Object *leaf = tree.objects.back();
    f32 x = 0;
    for (auto _ : state)
    {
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
    state.counters["ns_per_object"] =
        benchmark::Counter((f64)state.iterations() * (f64)tree.objects.size(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateTransformsAllDirty)->Arg(4)->Arg(5)->Arg(6);
} // namespace
