// ProgressObject: progress, texts and cancellation shared between a worker and its watcher.
#include "EngineCore/LowLevel/Core/ProgressObject.h"

#include <unistd.h>

ProgressObject::ProgressObject()
{
    // Runs after the member initialisers, so the busy flag is already false when Reset takes the
    // lock.
    Reset();
}

ProgressObject::~ProgressObject()
{
    Cancel();
    steps.Clear(true);
    title.Clear();
    detail.Clear();
}

void ProgressObject::LockFields()
{
    // The acquire pairs with the release store in UnlockFields. The lock is not recursive: a
    // holder that calls a locking method here waits for itself for ever.
    while (busy.exchange(true, std::memory_order_acquire))
        usleep(0);
}

void ProgressObject::Reset()
{
    LockFields();
    cancelled.store(false, std::memory_order_release);
    position.store(0, std::memory_order_relaxed);
    total.store(0, std::memory_order_relaxed);
    currentStep.store(0, std::memory_order_relaxed);
    detail.Clear();
    title.Clear();
    steps.Clear(true);
    UnlockFields();
}

void ProgressObject::Cancel()
{
    LockFields();
    // Only the last step's flag is raised, not this object's own; PopStep copies it up when that
    // step ends.
    ProgressObject *target = steps.count ? steps.items[steps.count - 1] : this;
    target->cancelled.store(true, std::memory_order_release);
    UnlockFields();
}

bool ProgressObject::PushStep(ProgressObject *step)
{
    LockFields();
    const bool added = steps.Add(step) != kNoIndex;
    // A step that could not be added keeps its former parent.
    if (added)
        step->parent = this;
    UnlockFields();
    return added;
}

void ProgressObject::PopStep()
{
    LockFields();
    if (steps.count)
    {
        // Read the flag before RemoveAt takes the step off the list.
        cancelled.store(steps.items[steps.count - 1]->IsCancelled(), std::memory_order_release);
        steps.RemoveAt(steps.count - 1);
    }
    UnlockFields();
}

void ProgressObject::SetTitle(const char *text)
{
    LockFields();
    title.AssignText(text);
    UnlockFields();
    // Notify comes after the unlock, so a callback may take the lock to read the texts.
    Notify();
}

void ProgressObject::SetDetail(const char *text)
{
    LockFields();
    detail.AssignText(text);
    UnlockFields();
    Notify();
}

void ProgressObject::SetTotal(u32 value)
{
    total.store(value, std::memory_order_relaxed);
    Notify();
}

void ProgressObject::SetPosition(u32 value)
{
    position.store(value, std::memory_order_relaxed);
    Notify();
}
