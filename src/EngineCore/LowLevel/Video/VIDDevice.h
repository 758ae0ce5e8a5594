// VIDDevice: camera capture, owned by the kernel: capture settings, reset and update.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class VIDDevice
{
  public:
    VIDDevice();
    ~VIDDevice();
    VIDDevice(const VIDDevice &) = delete;
    VIDDevice &operator=(const VIDDevice &) = delete;

    // Stops the capture when one runs.
    void Shutdown();
    // Stops the capture and restores the capture settings (320 by 240 at 15 frames a second).
    void Reset();
    // The per-frame capture step: copies a new camera frame into the target when one is due.
    void UpdateCapture();
    bool IsCapturing() const { return capturing; }
    // One more user of the camera capture (a HUD capture view), counted whether or not the
    // capture starts, so every add has its remove. Starts the capture when it is not running;
    // false when it cannot start, which is always the case without a camera source.
    bool AddCaptureUser();
    // One user less; the last one stops the capture. Never goes below 0.
    void RemoveCaptureUser();
    u32 GetCaptureUserCount() const { return captureUsers; }

    u16 captureWidth;
    u16 captureHeight;
    u16 captureRate;

  private:
    bool capturing;
    u32 captureUsers;
};
