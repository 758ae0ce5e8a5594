// Sensors: the scene's sensor pass over 1000 objects, each with an AI controller and one
// sphere sensor of radius 1, scattered over a 200 x 200 area, against testing every pair of
// the same objects with the same sphere test, in µs per pass.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"

namespace
{
// Builds one shared field of objects on first use and times two ways of finding the overlaps in
// it. BM_SensorPass refills the scene's candidate list, runs the scene's pass and empties the
// message queue in each iteration, while BM_EveryPair reads the same objects' world spheres
// directly. Both fetch the field before their timed loop, so starting the kernel and creating the
// objects is not measured.
const u32 kObjects = 1000;

struct SensorField
{
    SensorField()
    {
        Kernel *kernel = Kernel::GetInstance();
        GameContext::Install(*kernel);
        kernel->Init(1);
        game = Game::Create();
        GameContext::Get().SetCurrentGame(game);
        scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
        // The fixed seed gives the same layout in each run, so times and contact counts can be
        // compared.
        std::mt19937 random(7);
        std::uniform_real_distribution<f32> spread(-100.0f, 100.0f);
        for (u32 i = 0; i < kObjects; ++i)
        {
            Object *object = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeSensor, 0);
            object->CreateAIController();
            s32 index = -1;
            static_cast<ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor))
                ->AddSensor(index);
            object->transform.SetTranslation({spread(random), 0.0f, spread(random)}, Transform::kParentSpace);
            scene->AddObject(object);
            // Nothing later in this benchmark moves an object or updates its transforms, so this
            // call has to follow SetTranslation.
            object->UpdateTransforms(true);
            objects.push_back(object);
            // The vector keeps plain pointers without a reference of their own, so the objects
            // must stay in the scene while the field is used.
            object->Release();
        }
    }
    // The pass reads the candidates the scene update collects: every object here.
    void Collect()
    {
        // The getter returns a const list; the cast lets the benchmark fill it without running a
        // scene update.
        auto &list = const_cast<Array<Object *, kMemObjects> &>(scene->GetSensorObjects());
        list.Clear(false);
        for (Object *object : objects)
            list.Add(object);
    }

    Game *game = nullptr;
    Scene *scene = nullptr;
    std::vector<Object *> objects;
};

SensorField &Field()
{
    static SensorField field;
    return field;
}

void BM_SensorPass(benchmark::State &state)
{
    SensorField &field = Field();
    for (auto _ : state)
    {
        field.Collect();
        field.scene->UpdateSensors();
        // Dropped inside the loop so that messages do not pile up from pass to pass; this cost is
        // part of the measured time.
        field.game->GetMessageQueue()->GetRecords().Empty(false);
    }
    state.counters["contacts"] = field.scene->GetSensorContactCount();
}
BENCHMARK(BM_SensorPass)->Unit(benchmark::kMicrosecond);

void BM_EveryPair(benchmark::State &state)
{
    SensorField &field = Field();
    for (auto _ : state)
    {
        u32 overlapping = 0;
        for (size_t i = 0; i < field.objects.size(); ++i)
        {
            const auto *a = static_cast<const ObjectSensorAttributes *>(
                field.objects[i]->GetAttribute(Object::kKindSensor));
            // Starting at i + 1 visits each pair once: 1000 * 999 / 2 = 499,500 tests.
            for (size_t j = i + 1; j < field.objects.size(); ++j)
            {
                const auto *b = static_cast<const ObjectSensorAttributes *>(
                    field.objects[j]->GetAttribute(Object::kKindSensor));
                const BoundingSphere sa = a->GetSensorWorldSphere(0);
                const BoundingSphere sb = b->GetSensorWorldSphere(0);
                const f32 reach = sa.radius + sb.radius;
                // Comparing squares avoids a root. With radii of 1, reach is 2: centers 1.5 apart
                // count (2.25 < 4), centers exactly 2 apart do not.
                overlapping += (sa.center - sb.center).GetSquaredLength() < reach * reach;
            }
        }
        benchmark::DoNotOptimize(overlapping);
    }
}
BENCHMARK(BM_EveryPair)->Unit(benchmark::kMicrosecond);
} // namespace
