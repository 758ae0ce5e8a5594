// SceneOceanUpdaterThread: the request ring and the worker loop.
#include "EngineCore/HighLevel/Scene/SceneOceanUpdaterThread.h"

#include <unistd.h>

#include "EngineCore/HighLevel/Scene/Scene.h"

SceneOceanUpdaterThread::SceneOceanUpdaterThread()
    : stopRequested(false), held(false), requests(kRingCapacity), requestCount(0)
{
    SetName("SceneOceanUpdaterThread");
    SetProcessorHint(3);
    SetPriority(-0.3f);
}

SceneOceanUpdaterThread::~SceneOceanUpdaterThread()
{
    stopRequested.store(true, std::memory_order_release);
    WaitUntilEnded();
    while (const OceanUpdateRequest *left = requests.Front())
    {
        if (left->scene)
            left->scene->SetOceanUpdatePending(false);
        requests.PopFront();
    }
    requestCount.store(0, std::memory_order_release);
}

bool SceneOceanUpdaterThread::PushRequest(Scene *scene, const Vector3 &cameraPosition, f32 time)
{
    if (!scene)
        return false;
    if (!IsRunning() && !Start())
        return false;
    // Only this thread adds requests, so a ring seen not full stays so until the push.
    if (requestCount.load(std::memory_order_acquire) >= requests.capacity)
        return false;
    scene->SetOceanUpdatePending(true);
    const OceanUpdateRequest request = {scene, cameraPosition, time};
    queueMutex.Lock();
    const bool queued = requests.Push(request);
    if (queued)
        requestCount.store(requests.count, std::memory_order_release);
    queueMutex.Unlock();
    if (!queued)
        scene->SetOceanUpdatePending(false);
    return queued;
}

void SceneOceanUpdaterThread::WaitUntilIdle()
{
    while (IsRunning() && GetRequestCount())
        usleep(1000);
}

void SceneOceanUpdaterThread::Run()
{
    while (!stopRequested.load(std::memory_order_acquire))
    {
        if (!requestCount.load(std::memory_order_acquire) || held.load(std::memory_order_acquire))
        {
            usleep(1000);
            continue;
        }
        // The front request is copied under the mutex; it leaves the ring only after its
        // evolution has run, so a full ring keeps refusing meanwhile.
        queueMutex.Lock();
        const OceanUpdateRequest *front = requests.Front();
        const OceanUpdateRequest request = front ? *front : OceanUpdateRequest{};
        queueMutex.Unlock();
        if (request.scene)
            request.scene->EvolveOcean(request.time);
        queueMutex.Lock();
        requests.PopFront();
        requestCount.store(requests.count, std::memory_order_release);
        queueMutex.Unlock();
        usleep(0);
    }
}
