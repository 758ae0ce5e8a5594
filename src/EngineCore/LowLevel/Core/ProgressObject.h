// ProgressObject: base of long-running work that others watch or cancel (XML documents,
// packs, the sector manager).
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

// The working thread changes the fields; another thread may watch them and cancel. The
// busy flag is a one-byte spin lock: whoever changes or reads the texts or the step list
// holds it, waiting for it with usleep(0). Position, total and the cancel flag are atomic
// words that either side may read at any time.
class ProgressObject
{
  public:
    typedef void (*Callback)();

    ProgressObject();
    // Cancels the running step, so a worker still polling the flag stops.
    virtual ~ProgressObject();

    // Back to idle: not cancelled, position, total and current step 0, no texts, no steps.
    void Reset();
    // Asks the innermost step (this object when there is none) to stop.
    void Cancel();
    // `step` becomes the innermost sub-step; it is not owned. False (and nothing changed)
    // when the step list cannot grow.
    bool PushStep(ProgressObject *step);
    // Removes the innermost step, taking over its cancel flag.
    void PopStep();

    // The work's reports: each change is followed by the callback.
    void SetTitle(const char *text);
    void SetDetail(const char *text);
    void SetTotal(u32 value);
    void SetPosition(u32 value);

    bool IsCancelled() const { return cancelled.load(std::memory_order_acquire); }

    // Holding the busy flag; for readers of the texts and the step list.
    void LockFields();
    void UnlockFields() { busy.store(false, std::memory_order_release); }

    std::atomic<u32> position{0};
    std::atomic<u32> total{0};
    // Which stage of a work done in stages is running (0 the first).
    std::atomic<u32> currentStep{0};
    String detail;
    String title;
    Array<ProgressObject *> steps;
    ProgressObject *parent = nullptr;
    std::atomic<bool> busy{false};
    std::atomic<bool> cancelled{false};
    Callback onProgress = nullptr;

  private:
    ProgressObject(const ProgressObject &) = delete;
    ProgressObject &operator=(const ProgressObject &) = delete;

    void Notify() const
    {
        if (onProgress)
            onProgress();
    }
};
