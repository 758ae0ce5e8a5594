// GFXParticleSystemUpdaterThread: the job lists and the worker loop.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdaterThread.h"

#include <unistd.h>

// Runs particle steps on a worker thread with two job lists that change roles. AddJob starts the
// thread on demand and appends a job with its copied snapshot to the write list; Run walks the
// read list, simulates its jobs and swaps the indices. The destructor raises the stop flag and
// waits for the thread before it frees the lists.
GFXParticleSystemUpdaterThread::GFXParticleSystemUpdaterThread()
    : stop(false), readIndex(0), writeIndex(1), randomState(1)
{
    SetName("GFXParticleSystemUpdaterThread");
    SetProcessorHint(2);
    SetPriority(-0.1f);
    jobLists[0].SetCapacity(256);
    jobLists[1].SetCapacity(256);
}

GFXParticleSystemUpdaterThread::~GFXParticleSystemUpdaterThread()
{
    stop.store(true, std::memory_order_release);
    WaitUntilEnded();
    jobLists[0].Clear(true);
    jobLists[1].Clear(true);
}

bool GFXParticleSystemUpdaterThread::AddJob(GFXParticleSystemInstance *instance, f32 dt, Scene *scene,
                                            const GFXParticleSnapshot &snapshot)
{
    if (!IsRunning() && !Start())
        return false;
    GFXParticleUpdateJob job;
    job.instance = instance;
    job.scene = scene;
    job.dt = dt;
    job.snapshot = snapshot;
    mutex.Lock();
    const bool added = jobLists[writeIndex].Add(job) != kNoIndex;
    mutex.Unlock();
    return added;
}

bool GFXParticleSystemUpdaterThread::HasJobs()
{
    mutex.Lock();
    // A list keeps its count until the worker has walked it, so a step still being simulated
    // counts as queued and WaitIdle waits for it too.
    const bool any = jobLists[0].count || jobLists[1].count;
    mutex.Unlock();
    return any;
}

bool GFXParticleSystemUpdaterThread::WaitIdle()
{
    while (IsRunning() && HasJobs())
        usleep(1000);
    return IsRunning();
}

void GFXParticleSystemUpdaterThread::Run()
{
    if (stop.load(std::memory_order_acquire))
        return;
    while (!stop.load(std::memory_order_acquire))
    {
        // Only this thread touches the read list between two swaps; its count is read under
        // the mutex all the same, since WaitIdle reads it too.
        mutex.Lock();
        Array<GFXParticleUpdateJob, kMemParticles> &jobs = jobLists[readIndex];
        const u32 n = jobs.count;
        mutex.Unlock();
        for (u32 i = 0; i < n; ++i)
        {
            GFXParticleUpdateJob &job = jobs.items[i];
            job.instance->Simulate(job.snapshot, job.dt, job.scene, &randomState);
            usleep(0);
        }
        if (!n)
            usleep(1000);
        mutex.Lock();
        // Emptied under the same lock as the swap: this list becomes the write list here, and
        // AddJob must find it empty. Indices 0 and 1 become 1 and 0.
        jobs.count = 0;
        const u32 oldWrite = writeIndex;
        readIndex = oldWrite;
        writeIndex = oldWrite > 1 ? 0 : 1 - oldWrite;
        mutex.Unlock();
    }
}
