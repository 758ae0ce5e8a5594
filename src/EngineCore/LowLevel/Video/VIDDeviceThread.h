// VIDDeviceThread: the capture worker of the video device; it holds the platform capture's
// state and settings. Nothing starts it on this platform, whose capture layer has no camera.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Core/Timer.h"

class VIDDeviceThread : public Thread
{
  public:
    VIDDeviceThread();
    // Stops the thread, waiting for it 1 ms at a time.
    ~VIDDeviceThread() override;

    // The platform capture is open.
    bool IsOpened() const { return opened; }
    void SetOpened(bool value) { opened = value; }
    bool GetMirror() const { return mirror; }
    void SetMirror(bool value) { mirror = value; }

  protected:
    // Sleeps in steps of 100 ms until the stop is requested.
    void Run() override;

  private:
    std::atomic<bool> stopRequested{false};
    bool opened = false;
    bool mirror = true;
    f32 frameInterval = 0.2f;
    Timer timer;
    Mutex frameMutex;
    Array<u8, kMemVideo> frame;
};
