// Deep nesting, 1,000 to 30,000 levels: reading nested chunks of a File (a value read at
// each level), a chain of groups assembled bottom-up as the loader assembles one and then
// added to a scene, and Scene::Load of a scene file holding such a chain (object records
// nested one inside the other, deeper ones dropped past the record bound). The time per
// level should stay flat from 1,000 to 30,000 levels: no step may walk what lies above or
// below it.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "EngineCore/HighLevel/Object/NestedGroupRecords.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace
{
Kernel *StartedKernel()
{
    static bool started = []
    {
        WorldContext::Install(*Kernel::GetInstance());
        return Kernel::GetInstance()->Init(1);
    }();
    (void)started;
    return Kernel::GetInstance();
}

// A folder of its own, the kernel's data path.
const std::string &BenchFolder()
{
    static std::string folder = []
    {
        char pattern[] = "/tmp/qelnestedbench.XXXXXX";
        const std::string made = mkdtemp(pattern) ? pattern : "/tmp";
        mkdir((made + "/Scenes").c_str(), 0755);
        return made;
    }();
    return folder;
}

void CountLevels(benchmark::State &state, u32 levels)
{
    state.counters["levels"] = levels;
    state.counters["ns_per_level"] =
        benchmark::Counter((double)state.iterations() * levels * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Chunks nested `levels` deep, each holding a u32 before the next: each level opens its
// chunk and reads its value, then every chunk is closed.
void BM_NestedChunkRead(benchmark::State &state)
{
    StartedKernel();
    const u32 levels = (u32)state.range(0);
    File file;
    file.OpenForWrite((BenchFolder() + "/chunks").c_str(), true, levels * 8 + 16);
    for (u32 level = 0; level < levels; ++level)
    {
        file.BeginWriteChunk();
        file.WriteUInt32(level);
    }
    for (u32 level = 0; level < levels; ++level)
        file.EndWriteChunk();
    u64 sum = 0;
    for (auto _ : state)
    {
        file.SetCursor(0);
        for (u32 level = 0; level < levels; ++level)
        {
            u32 value = 0;
            file.BeginReadChunk();
            file.ReadUInt32(&value);
            sum += value;
        }
        for (u32 level = 0; level < levels; ++level)
            file.EndReadChunk();
    }
    benchmark::DoNotOptimize(sum);
    CountLevels(state, levels);
}
BENCHMARK(BM_NestedChunkRead)->Arg(1000)->Arg(8000)->Arg(30000)->Unit(benchmark::kMillisecond);

// A chain of `levels` groups, each attached to its new parent once its own subtree is
// whole, as the group loader attaches what it read, then the root added to a scene with
// its kind sets filled in one merge, as the scene reader adds it.
void BM_NestedGroupsEnterScene(benchmark::State &state)
{
    StartedKernel();
    const u32 levels = (u32)state.range(0);
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    Scene *scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
    for (auto _ : state)
    {
        Object *root = factory->CreateObject(Object::kAttributeGroup, 0);
        for (u32 level = 1; level < levels; ++level)
        {
            Object *parent = factory->CreateObject(Object::kAttributeGroup, 0);
            parent->GetGroupAttributes()->AddChild(root, false, ObjectGroupAttributes::kAppend);
            root->Release();
            root = parent;
        }
        scene->BeginKindSetBatch();
        scene->AddObject(root);
        scene->EndKindSetBatch();
        state.PauseTiming();
        // Taken apart from the top, one level at a time: removing or releasing the root
        // whole would recurse once per level.
        while (root)
        {
            ObjectGroupAttributes *group = root->GetGroupAttributes();
            Object *child = group->GetChildCount() ? group->GetChildAt(0) : nullptr;
            if (child)
                child->AddRef();
            // The children it lets go of stay in the scene as top-level objects.
            scene->RemoveObject(root, false);
            root->Release();
            root = child;
        }
        state.ResumeTiming();
    }
    scene->Release();
    CountLevels(state, levels);
}
BENCHMARK(BM_NestedGroupsEnterScene)->Arg(1000)->Arg(8000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Scene::Load of "Scenes/NestedN.scn": every section in its least form but the objects, a
// chain of N groups whose records lie one inside the other.
void BM_NestedSceneLoad(benchmark::State &state)
{
    Kernel *kernel = StartedKernel();
    const u32 levels = (u32)state.range(0);
    kernel->SetDataPath(String((BenchFolder() + "/").c_str()));
    const std::string name = "Nested" + std::to_string(levels);
    Scene *source = WorldContext::Get().sceneFactory->GetScene(String(name.c_str()));
    bool written = source->Save();
    source->Release();
    // The saved scene's objects section is its count 0 followed by the camera's 0xFFFFFFFF:
    // that count is replaced by the chain.
    File saved;
    const std::string path = BenchFolder() + "/Scenes/" + name + ".scn";
    written = written && saved.OpenForRead(path.c_str(), true, " ", true, 0, false);
    const std::string bytes(reinterpret_cast<const char *>(saved.GetData()), saved.GetSize());
    saved.Close();
    const std::string empty("\0\0\0\0\xff\xff\xff\xff", 8);
    const size_t objects = bytes.find(empty);
    File file;
    written = written && objects != std::string::npos && objects == bytes.rfind(empty) &&
              file.OpenForWrite(path.c_str(), true, levels * 128);
    if (written)
    {
        file.WriteBytes(bytes.data(), 1, (u32)objects);
        file.WriteUInt32(1);
        written = WriteNestedGroupRecords(file, levels, 1);
        file.WriteBytes(bytes.data() + objects + 4, 1, (u32)(bytes.size() - objects - 4));
        written = file.Close() && written;
    }
    if (!written)
    {
        state.SkipWithError("cannot write the scene");
        return;
    }
    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String(name.c_str()));
    for (auto _ : state)
    {
        if (!scene->Load() || scene->GetObjectCount() == 0)
            state.SkipWithError("the load failed");
        state.PauseTiming();
        state.counters["objects"] = scene->GetObjectCount();
        scene->flags &= ~Scene::kSceneLoaded;
        scene->Clear();
        state.ResumeTiming();
    }
    scene->Release();
    CountLevels(state, levels);
}
BENCHMARK(BM_NestedSceneLoad)->Arg(1000)->Arg(8000)->Arg(30000)->Unit(benchmark::kMillisecond);
} // namespace
