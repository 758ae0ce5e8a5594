// ProgressObject: base of long-running work that others watch and may cancel.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

// The work sets `total`, then `position` before each item, and the texts, calling the
// callback after each change; between items it polls IsCancelled and stops when asked.
// `busy` is set around each change of the texts or the step stack, and Reset and Cancel
// wait for it to clear, so another thread may cancel while the work runs.
class ProgressObject
{
  public:
    typedef void (*Callback)();

    ProgressObject();
    virtual ~ProgressObject();
    ProgressObject(const ProgressObject &) = delete;
    ProgressObject &operator=(const ProgressObject &) = delete;

    // Clears the cancel flag, position, total, texts and the step stack.
    void Reset();
    // Cancels the innermost pushed step, or the object itself when there is none.
    void Cancel();
    // The step's parent becomes this object; the step is not owned.
    void PushStep(ProgressObject *step);
    // The object takes over the innermost step's cancel flag, then drops that step.
    void PopStep();

    bool IsCancelled() const { return cancelled.load(std::memory_order_acquire) != 0; }
    u32 GetPosition() const { return position; }
    u32 GetTotal() const { return total; }
    const String &GetTitle() const { return title; }
    const String &GetDetail() const { return detail; }
    ProgressObject *GetParent() const { return parent; }
    u32 GetStepCount() const { return steps.count; }
    void SetCallback(Callback callback) { onProgress = callback; }

  protected:
    // Reports of the work; each calls the callback afterwards.
    void SetPosition(u32 value);
    void SetTotal(u32 value);
    void SetTitle(const char *text);
    void SetDetail(const char *text);

  private:
    void WaitWhileBusy() const;
    void Notify() const;

    u32 position;
    u32 total;
    String detail;
    String title;
    Array<ProgressObject *> steps;
    ProgressObject *parent;
    std::atomic<u8> busy;
    std::atomic<u8> cancelled;
    Callback onProgress;
};
