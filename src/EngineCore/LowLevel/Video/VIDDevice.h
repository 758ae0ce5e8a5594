// VIDDevice: camera capture, owned by the kernel.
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
    bool IsCapturing() const { return capturing; }

  private:
    bool capturing;
};
