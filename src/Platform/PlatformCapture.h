// The camera capture layer under the video device: four operations a platform offers.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// A source of camera frames. The video device opens it with its settings, asks for the size
// of the frames and copies the newest one (rows packed, 4 bytes a pixel) into its buffers.
class PlatformCaptureSource
{
  public:
    virtual ~PlatformCaptureSource() = default;
    virtual bool Open(u8 deviceIndex, u16 width, u16 height, u8 rate) = 0;
    virtual void Close() = 0;
    virtual bool GetFrameSize(u16 &width, u16 &height) = 0;
    virtual bool GetFrame(u8 *destination) = 0;
};

namespace PlatformCapture
{
// Linux offers no camera here: this source fails every call (0 x 0 frames).
PlatformCaptureSource *GetSource();
} // namespace PlatformCapture
