// SNDCaptureSourceOpenAL: microphone samples from OpenAL's default capture device.
#pragma once

#include "EngineCore/LowLevel/Sound/SNDCaptureSource.h"

class SNDCaptureSourceOpenAL final : public SNDCaptureSource
{
  public:
    ~SNDCaptureSourceOpenAL() override;
    bool Open(u32 rate) override;
    s32 GetSamplesWaiting() override;
    void TakeSamples(void *out, s32 count) override;
    void Stop() override;
    void Close() override;

  private:
    // The ALCdevice, null while closed.
    void *device = nullptr;
};
