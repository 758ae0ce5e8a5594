// ProgressObject: position, texts, sub-steps and the cancel flag of long-running work.
#include "EngineCore/LowLevel/Core/ProgressObject.h"

#include <unistd.h>

ProgressObject::ProgressObject()
    : position(0), total(0), parent(nullptr), busy(0), cancelled(0), onProgress(nullptr)
{
    Reset();
}

ProgressObject::~ProgressObject()
{
    Cancel();
    steps.Clear(true);
    title.Clear();
    detail.Clear();
}

void ProgressObject::WaitWhileBusy() const
{
    while (busy.load(std::memory_order_acquire))
        usleep(0);
}

void ProgressObject::Notify() const
{
    if (onProgress)
        onProgress();
}

void ProgressObject::Reset()
{
    WaitWhileBusy();
    cancelled.store(0, std::memory_order_release);
    position = 0;
    total = 0;
    detail.Clear();
    title.Clear();
    steps.Clear(true);
}

void ProgressObject::Cancel()
{
    WaitWhileBusy();
    ProgressObject *target = steps.count ? steps.items[steps.count - 1] : this;
    target->cancelled.store(1, std::memory_order_release);
}

void ProgressObject::PushStep(ProgressObject *step)
{
    if (!step)
        return;
    busy.store(1, std::memory_order_release);
    step->parent = this;
    steps.Add(step);
    busy.store(0, std::memory_order_release);
}

void ProgressObject::PopStep()
{
    busy.store(1, std::memory_order_release);
    if (steps.count)
    {
        ProgressObject *step = steps.items[steps.count - 1];
        cancelled.store(step->cancelled.load(std::memory_order_acquire), std::memory_order_release);
        steps.RemoveAt(steps.count - 1);
    }
    busy.store(0, std::memory_order_release);
}

void ProgressObject::SetPosition(u32 value)
{
    position = value;
    Notify();
}

void ProgressObject::SetTotal(u32 value)
{
    total = value;
    Notify();
}

void ProgressObject::SetTitle(const char *text)
{
    busy.store(1, std::memory_order_release);
    title.AssignText(text);
    busy.store(0, std::memory_order_release);
    Notify();
}

void ProgressObject::SetDetail(const char *text)
{
    busy.store(1, std::memory_order_release);
    detail.AssignText(text);
    busy.store(0, std::memory_order_release);
    Notify();
}
