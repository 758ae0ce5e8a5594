// SceneOceanUpdaterThread: the worker that runs the ocean evolution of scenes off the main
// thread; one per process, made by the kernel and started by its first request.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Queue.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class Scene;

// One evolution to run: the scene, the camera position (kept, not used by the evolution)
// and the ocean clock copied when the request was made, so the worker never reads the clock
// the main thread keeps advancing.
struct OceanUpdateRequest
{
    Scene *scene;
    Vector3 cameraPosition;
    f32 time;
};

// A ring of four requests. The mutex guards the ring; its count is mirrored in an atomic
// that both sides poll between 1 ms sleeps. A scene's state passes to the worker with its
// pending flag, set before the request is queued and cleared by the evolution at its end.
class SceneOceanUpdaterThread : public Thread
{
  public:
    static constexpr u32 kRingCapacity = 4;

    SceneOceanUpdaterThread();
    // Asks the thread to stop and waits, 1 ms at a time, until its body has returned; the
    // scenes of requests it never ran get their pending flag cleared, so that no scene
    // waits for them.
    ~SceneOceanUpdaterThread() override;

    // Main thread only. Starts the thread when it does not run; false, leaving the scene's
    // pending flag clear, when it cannot start or four requests wait already.
    bool PushRequest(Scene *scene, const Vector3 &cameraPosition, f32 time);
    // Sleeps 1 ms at a time while the thread runs and requests wait.
    void WaitUntilIdle();
    u32 GetRequestCount() const { return requestCount.load(std::memory_order_acquire); }
    // Test seam: while held, the worker takes no request, so requests wait in the ring.
    void HoldRequests(bool hold) { held.store(hold, std::memory_order_release); }

  protected:
    void Run() override;

  private:
    std::atomic<bool> stopRequested;
    std::atomic<bool> held;
    Mutex queueMutex;
    Queue<OceanUpdateRequest, kMemOcean> requests;
    std::atomic<u32> requestCount;
};
