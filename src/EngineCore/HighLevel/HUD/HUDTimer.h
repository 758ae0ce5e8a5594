// HUDTimer: a timer of a user's HUD tree that ticks its on-tick action every tick time.
#pragma once

#include "EngineCore/HighLevel/HUD/HUDAction.h"

class HUDTree;

// Created and destroyed only by its tree. Main thread only.
class HUDTimer
{
  public:
    static constexpr u32 kRunning = 0x1;
    static constexpr u32 kPaused = 0x2;

    HUDTimer() : elapsed(0.0f), flags(0), tickTime(1.0f), owner(nullptr) {}
    // Scripts' handles on the timer read as bad once it is gone.
    ~HUDTimer();
    HUDTimer(const HUDTimer &) = delete;
    HUDTimer &operator=(const HUDTimer &) = delete;

    // Counts `dt` seconds while running; true on a tick, which starts counting again from 0
    // (the time beyond the tick time is dropped, so it ticks at most once a frame).
    bool Update(f32 dt);
    // A stopped timer starts from 0, a paused one goes on from where it stood.
    void Start();
    void Pause();
    // The elapsed time stays until the next start.
    void Stop();

    void SetOwner(HUDTree *tree) { owner = tree; }
    HUDTree *GetOwner() const { return owner; }
    // Creation serial given by the tree, checked by the handle arguments of action streams.
    void SetSerial(u64 value) { serial = value; }
    u64 GetSerial() const { return serial; }

    f32 elapsed;
    u32 flags;
    f32 tickTime;
    HUDActionLink onTickAction;

  private:
    HUDTree *owner;
    u64 serial = 0;
};
