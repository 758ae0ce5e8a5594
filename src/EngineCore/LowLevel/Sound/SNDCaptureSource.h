// SNDCaptureSource: where the sound device takes microphone samples from.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// 16-bit mono capture at one rate. The OpenAL back end captures through OpenAL's capture
// device (SNDCaptureSourceOpenAL) unless another source is installed on the device.
class SNDCaptureSource
{
  public:
    virtual ~SNDCaptureSource() = default;
    // Opens the default capture device at `rate` Hz and starts capturing; false when it
    // cannot be opened at that rate.
    virtual bool Open(u32 rate) = 0;
    // Samples captured and not yet taken.
    virtual s32 GetSamplesWaiting() = 0;
    // Moves `count` waiting samples into `out` (2 x count bytes).
    virtual void TakeSamples(void *out, s32 count) = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
};
