// SNDCaptureSourceOpenAL: microphone samples from OpenAL's default capture device.
#include "EngineCore/LowLevel/Sound/SNDCaptureSourceOpenAL.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace
{
// Samples the capture device keeps between two services.
constexpr ALCsizei kCaptureBufferSamples = 16384;

ALCdevice *Device(void *device)
{
    return static_cast<ALCdevice *>(device);
}
} // namespace

SNDCaptureSourceOpenAL::~SNDCaptureSourceOpenAL()
{
    Close();
}

bool SNDCaptureSourceOpenAL::Open(u32 rate)
{
    // Closing first lets the source be reopened at another rate without losing the handle of the
    // device opened before.
    Close();
    const ALCchar *specifier = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
    // The buffer size counts samples, not bytes: 16384 hold about 1.5 s at 11025 Hz but only about
    // 0.37 s at 44100 Hz, so samples must be taken more often at higher rates.
    device = alcCaptureOpenDevice(specifier, rate, AL_FORMAT_MONO16, kCaptureBufferSamples);
    if (!device)
        return false;
    alcCaptureStart(Device(device));
    return true;
}

s32 SNDCaptureSourceOpenAL::GetSamplesWaiting()
{
    // Stays 0 while no device is open, so a closed source reports nothing waiting.
    ALCint samples = 0;
    if (device)
        alcGetIntegerv(Device(device), ALC_CAPTURE_SAMPLES, 1, &samples);
    return samples;
}

void SNDCaptureSourceOpenAL::TakeSamples(void *out, s32 count)
{
    if (device)
        alcCaptureSamples(Device(device), out, count);
}

void SNDCaptureSourceOpenAL::Stop()
{
    if (device)
        alcCaptureStop(Device(device));
}

void SNDCaptureSourceOpenAL::Close()
{
    if (device)
        alcCaptureCloseDevice(Device(device));
    // The null makes a second Close, such as the destructor's after an explicit one, do nothing.
    device = nullptr;
}
