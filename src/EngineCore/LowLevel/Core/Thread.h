// Thread: base class of every engine worker thread, started detached on demand.
#pragma once

#include <pthread.h>

#include <atomic>

#include "EngineCore/LowLevel/Core/Types.h"

// A subclass implements Run; Start launches it as a detached POSIX thread unless it is
// already running. There is no join: owners make the loop end (through a stop flag of
// their own, which must be atomic too) and call WaitUntilEnded before they destroy the
// object. The most-derived class does so in its own destructor, before any base part's
// destructor runs: the worker calls Run through the object's virtual table, which each
// base destructor changes, and a base destructor runs once the derived part is gone.
// Priority, processor hint and name are recorded for the owner only.
class Thread
{
  public:
    Thread();
    virtual ~Thread();
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    // True when the thread runs (already or now); false when the system refused to
    // create it, in which case it is not running.
    bool Start();
    bool IsRunning() const { return running.load(std::memory_order_acquire); }
    // Returns once Run has returned, testing every `pollMicroseconds`; at once when the
    // thread is not running. The owner must have made the loop end first.
    void WaitUntilEnded(u32 pollMicroseconds = 1000) const;

    // Clamped to [-1, 1].
    void SetPriority(f32 value);
    f32 GetPriority() const { return priority; }
    void SetProcessorHint(s32 hint) { processorHint = hint; }
    s32 GetProcessorHint() const { return processorHint; }
    // Keeps at most 63 characters.
    void SetName(const char *text);
    const char *GetName() const { return name; }

    static pthread_t GetCurrentThreadId() { return pthread_self(); }

    // Test seam: the next `count` calls to Start fail as if the system had refused.
    static void FailNextStarts(u32 count);

  protected:
    // The work; returning from it ends the thread.
    virtual void Run() = 0;

  private:
    static void *ThreadMain(void *object);

    std::atomic<bool> running{false};
    f32 priority = 0.0f;
    char name[64] = {};
    s32 processorHint = 0;
};
