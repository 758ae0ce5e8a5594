// SNDDevice: the microphone: its rate, level and spectrum, recordings and voice diffusion.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/FFTransform.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDCaptureSource.h"
#include "EngineCore/LowLevel/Sound/SNDSamples.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

namespace
{
// The analyser's largest transform, and the samples a block is analysed over at most.
constexpr s32 kSpectrumCapacity = 2048;
constexpr u32 kLargestAnalysis = 1024;
// Blocks of this many samples or fewer give no spectrum.
constexpr u32 kSmallestAnalysis = 128;
// Where the microphone rate does not open, the capture tries these in turn.
constexpr u32 kFallbackRates[] = {44100, 22050, 11025, 8000, 5000};
} // namespace

void SNDDevice::SetMicrophoneRate(u32 rate)
{
    if (!IsReady())
        return;
    static const u32 kRates[] = {44100, 22050, 11025, 8000};
    microphoneRate = 5000;
    for (u32 snapped : kRates)
    {
        if (rate >= snapped)
        {
            microphoneRate = snapped;
            break;
        }
    }
}

bool SNDDevice::EnableMicrophone(bool enable)
{
    if (!IsReady())
        return false;
    if (!enable && capturing)
        StopMicrophoneCapture();
    return backEnd == kBackEndOpenAL && EnableCapture(enable);
}

bool SNDDevice::OpenCapture(SNDCaptureSource &source)
{
    // Samples of two rates would be joined under one: a recording or diffusion that runs
    // at a rate is captured at that rate or not at all.
    u32 rate = capturing ? recordingRate : 0;
    if (rate != 0)
    {
        if (!source.Open(rate))
            return false;
    }
    else
    {
        rate = microphoneRate;
        bool opened = source.Open(rate);
        for (u32 i = 0; !opened && i < sizeof(kFallbackRates) / sizeof(kFallbackRates[0]); ++i)
        {
            rate = kFallbackRates[i];
            opened = source.Open(rate);
        }
        if (!opened)
            return false;
        microphoneRate = rate;
    }
    captureRate = rate;
    if (spectrumTransform && spectrumTransform->GetSampleRate() != rate)
        spectrumTransform->Init(rate, kSpectrumCapacity);
    if (capturing && recordingRate == 0)
        SetRecordingRate(rate);
    return true;
}

void SNDDevice::SetMicrophoneSpectrumWidth(u32 width)
{
    microphoneSpectrumWidth = width < kSpectrumBands ? width : kSpectrumBands;
}

bool SNDDevice::EnableMicrophoneSpectrumAnalyzer(bool enable)
{
    if (!enable)
    {
        QEL_DELETE(spectrumTransform);
        QEL_DELETE(spectrumInput);
        spectrumTransform = nullptr;
        spectrumInput = nullptr;
        return true;
    }
    if (!capabilities.canCapture)
        return false;
    if (spectrumTransform)
        return true;
    spectrumTransform = QEL_NEW(FFTransform, kMemSounds);
    spectrumInput = QEL_NEW(SampleCursor, kMemSounds);
    if (!spectrumTransform || !spectrumInput)
    {
        EnableMicrophoneSpectrumAnalyzer(false);
        return false;
    }
    spectrumTransform->Init(GetRateOfNextSamples(), kSpectrumCapacity);
    *spectrumInput = SampleCursor{3, nullptr, 0, 2, 0, 0};
    return true;
}

void SNDDevice::AnalyzeMicrophoneSamples(const void *samples, u32 bytes)
{
    const u32 count = bytes / 2;
    if (count == 0)
    {
        microphoneActivityLevel = 0.0f;
        return;
    }
    const u8 *pcm = static_cast<const u8 *>(samples);
    microphoneActivityLevel = (f32)SNDSamples::Peak(pcm, count) * (1.0f / 32768.0f);
    if (!spectrumTransform || count < kSmallestAnalysis)
        return;

    u32 analysed = kLargestAnalysis;
    while (analysed > count)
        analysed /= 2;
    *spectrumInput = SampleCursor{2, pcm, (s32)(2 * analysed), 2, 0, 0};
    if (!spectrumTransform->Compute(*spectrumInput, true))
        return;

    // Bands are runs of `group` bins, each keeping its largest (integral) value; the first
    // run holds the constant term and is left out, the bins after the last whole run make
    // one more band.
    const f32 *bins = spectrumTransform->GetOutput();
    const u32 binCount = analysed / 2;
    const u32 width = microphoneSpectrumWidth;
    const u32 group = binCount / (width + 1) + 1;
    s32 bands[kSpectrumBands] = {};
    s32 band = -1;
    s32 largest = 0;
    u32 inGroup = 0;
    for (u32 j = 0; j < binCount; ++j)
    {
        if (bins[j] > (f32)largest)
            largest = (s32)bins[j];
        if (++inGroup < group)
            continue;
        if (band >= 0)
            bands[band] = largest;
        ++band;
        largest = 0;
        inGroup = 0;
    }
    if (inGroup != 0 && band >= 0)
        bands[band] = largest;
    for (u32 j = 0; j < width; ++j)
        microphoneSpectrumLevels[j] = (f32)bands[j] / 255.0f;
}

bool SNDDevice::StartMicrophoneRecordingAsMusic(const String &name)
{
    if (!IsReady() || capturing)
        return false;
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!factory)
        return false;
    recordingName.Clear();
    if (!name.IsEmpty())
    {
        recordingName = name;
        recordingName.AppendChar('.');
        recordingName.Append(factory->GetTypeExtension(kResourceMusic));
    }
    recordingEncoded.SetSize(0);
    recordingMutex.Lock();
    recordingPCM.SetSize(0);
    recordingMutex.Unlock();
    // Started with the microphone off, it takes the rate the microphone opens at.
    recordingRate = captureRate;
    capturing = true;
    return true;
}

bool SNDDevice::StartMicrophoneDiffusion()
{
    if (!IsReady() || capturing)
        return false;
    recordingName.Clear();
    recordingMutex.Lock();
    recordingPCM.SetSize(0);
    recordingMutex.Unlock();
    recordingEncoded.SetSize(0);
    if (!CreateDiffusionStream(GetRateOfNextSamples(), recordingQuality))
        return false;
    // Started with the microphone off, its stream is made again if the microphone opens at
    // another rate.
    recordingRate = captureRate;
    capturing = true;
    return true;
}

bool SNDDevice::CreateDiffusionStream(u32 rate, f32 quality)
{
    DestroyDiffusionStream();
    diffusionStream = QEL_NEW(SNDStream, kMemSounds);
    if (!diffusionStream)
        return false;
    diffusionStream->SetMode(SNDStream::kModeEncode);
    diffusionStream->SetChannelCount(1);
    diffusionStream->SetSampleRate((u16)rate);
    diffusionStream->SetQuality(quality);
    // A stream the converter cannot code (a quality of 0) would collect forever.
    if (AddSoundStream(diffusionStream))
        return true;
    DestroyDiffusionStream();
    return false;
}

void SNDDevice::SetRecordingRate(u32 rate)
{
    recordingRate = rate;
    // A diffusion's stream has coded nothing before its capture first runs: it is made
    // again at the capture's rate, so that the rate its frames carry is their samples'.
    if (!diffusionStream || diffusionStream->GetSampleRate() == rate)
        return;
    if (!CreateDiffusionStream(rate, diffusionStream->GetQuality()))
    {
        Log::WarningF(kLogSound, "Microphone : no voice stream at %u Hz, the diffusion ends", rate);
        capturing = false;
        recordingRate = 0;
    }
}

void SNDDevice::StopMicrophoneCapture()
{
    if (!IsReady() || !capturing)
        return;
    capturing = false;
    if (diffusionStream)
    {
        // The stream stays until the next diffusion or the shutdown.
        RemoveSoundStream(diffusionStream);
        recordingRate = 0;
        return;
    }
    StoreRecording();
    recordingRate = 0;
    recordingName.Clear();
    recordingMutex.Lock();
    recordingPCM.Empty(true);
    recordingMutex.Unlock();
    recordingEncoded.Empty(true);
}

void SNDDevice::StoreRecording()
{
    if (recordingName.IsEmpty() || recordingPCM.GetSize() == 0)
        return;
    NormalizeRecording();
    if (!EncodeRecording(recordingRate))
        return;
    recordingMutex.Lock();
    recordingPCM.Empty(true);
    recordingMutex.Unlock();
    ResourceContext::Get().StoreCacheFile(recordingName, recordingEncoded);
}

void SNDDevice::NormalizeRecording()
{
    const u32 count = recordingPCM.GetSize() / 2;
    u8 *pcm = recordingPCM.GetData();
    const u32 peak = SNDSamples::Peak(pcm, count);
    if (peak < 1 || peak > 32766)
        return;
    const f32 gain = 32767.0f / (f32)peak;
    for (u32 i = 0; i < count; ++i)
    {
        const f32 scaled = (f32)SNDSamples::Read(pcm + 2 * i) * gain;
        SNDSamples::Write(pcm + 2 * i, scaled <= -32767.0f  ? -32767
                                       : scaled >= 32768.0f ? 32767
                                                            : (s32)scaled);
    }
}

void SNDDevice::CollectMicrophoneSamples(const void *samples, u32 bytes)
{
    if (!capturing)
        return;
    if (diffusionStream)
    {
        diffusionStream->AppendInput(bytes, samples);
        return;
    }
    // A recording grows by a frame's block for as long as it runs: its room at least
    // doubles when it grows, or every block would copy all that was recorded before it.
    recordingMutex.Lock();
    if (recordingPCM.MakeRoom(bytes))
        recordingPCM.Append(bytes, samples);
    recordingMutex.Unlock();
}

void SNDDevice::DestroyDiffusionStream()
{
    if (!diffusionStream)
        return;
    RemoveSoundStream(diffusionStream);
    QEL_DELETE(diffusionStream);
    diffusionStream = nullptr;
}

void SNDDevice::LockMicrophoneBuffer()
{
    if (diffusionStream)
        diffusionStream->LockOutput();
    else
        recordingMutex.Lock();
}

void SNDDevice::UnlockMicrophoneBuffer()
{
    if (diffusionStream)
        diffusionStream->UnlockOutput();
    else
        recordingMutex.Unlock();
}

Buffer &SNDDevice::GetMicrophoneBuffer()
{
    return diffusionStream ? diffusionStream->GetOutput()->data : recordingPCM;
}

u32 SNDDevice::GetMicrophoneBufferRate() const
{
    return diffusionStream ? diffusionStream->GetSampleRate() : recordingRate;
}

void SNDDevice::ClearMicrophoneBuffer()
{
    if (diffusionStream)
        diffusionStream->Consume(diffusionStream->GetOutput()->data.GetSize());
    else
        recordingPCM.SetSize(0);
}
