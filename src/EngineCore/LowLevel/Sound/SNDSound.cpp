// SNDSound: creation, loading, the background decode and the device buffer of sounds.
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <unistd.h>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Sound/OGGDecompressorThread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// The largest PCM block a sound may decode to (about 25 minutes of 44.1 kHz stereo): a
// file that claims more is refused rather than given a block of that size.
constexpr u64 kMaxDecodedBytes = 256ull << 20;

SNDDevice *Device()
{
    return DeviceContext::Get().soundDevice;
}
} // namespace

bool SNDSound::Create(Resource **out)
{
    return CreateInstance<SNDSound, kMemSounds>(out, "sound");
}

SNDSound::SNDSound() : Resource(kResourceSound), buffer(0), duration(0.0f), decoder(nullptr) {}

SNDSound::~SNDSound()
{
    WaitForDecode();
    DestroyBuffer();
}

void SNDSound::WaitForDecode()
{
    while (!FinishBackgroundLoad())
        usleep(1000);
}

void SNDSound::DestroyBuffer()
{
    SNDDevice *device = Device();
    if (buffer && device)
        device->DestroyBuffer(buffer);
    buffer = 0;
}

void SNDSound::AttachBuffer(u32 deviceBuffer, f32 seconds)
{
    DestroyBuffer();
    buffer = deviceBuffer;
    duration = seconds;
}

bool SNDSound::FinishBackgroundLoad()
{
    if (!decoder)
        return true;
    if (decoder->IsRunning())
        return false;
    SNDDevice *device = Device();
    if (device)
        device->CreateBuffer(buffer, decoder->GetOutput(), decoder->GetOutputSize(), true,
                             decoder->GetChannels(), decoder->GetRate());
    QEL_DELETE(decoder);
    decoder = nullptr;
    return true;
}

bool SNDSound::LoadOggInBackground(const u8 *data, u32 size, u32 channels, u32 rate, u64 pcmBytes)
{
    if (pcmBytes == 0)
        return false;
    // Buffers play mono or stereo: a sound of more channels would play garbled.
    if (channels > SNDDevice::kMaxChannels)
    {
        Log::WarningF(kLogLoadSave,
                      "Sound '%s': it has %u channels, more than sound devices play: it is not loaded",
                      name.GetBuffer(), channels);
        return false;
    }
    if (pcmBytes > kMaxDecodedBytes)
    {
        Log::WarningF(kLogLoadSave, "Sound '%s' decodes to too many bytes (%llu)", name.GetBuffer(),
                      (unsigned long long)pcmBytes);
        return false;
    }
    OGGDecompressorThread *thread = QEL_NEW(OGGDecompressorThread, kMemSounds);
    if (!thread || !thread->Prepare(data, size, (u32)pcmBytes, channels, rate))
    {
        if (thread)
            QEL_DELETE(thread);
        return false;
    }
    decoder = thread;
    if (!thread->Start())
    {
        // No thread to be had: the sound decodes here and now.
        thread->Decode();
        return FinishBackgroundLoad();
    }
    // The factory completes the sound on a later frame and keeps it alive meanwhile;
    // without a place on its list the sound is completed here, once decoded.
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!factory || !factory->AddPendingResource(this))
        WaitForDecode();
    return true;
}

bool SNDSound::Load()
{
    SNDDevice *device = Device();
    if (!device || !device->IsInitialized())
        return false;
    File file;
    if (!OpenFileForLoad(file, true, nullptr, false))
        return false;
    const u8 *data = file.GetData();
    const u32 size = file.GetSize();
    if (size > kBigFileBytes)
        Log::WarningF(kLogLoadSave, "Loading a big sound file : '%s' (%d bytes)", name.GetBuffer(),
                      (s32)size);
    bool loaded = false;
    u32 channels = 0, rate = 0;
    f32 probed = 0.0f;
    u64 pcmBytes = 0;
    if (!device->GetCapabilities().nativeOgg &&
        SNDDevice::ProbeOgg(data, size, channels, rate, probed, pcmBytes))
    {
        duration = probed;
        loaded = LoadOggInBackground(data, size, channels, rate, pcmBytes);
    }
    else if (device->CreateBuffer(buffer, data, size, false, 0, 0))
    {
        duration = device->GetBufferDuration(buffer);
        if (device->GetCapabilities().nativeOgg && duration == 0.0f &&
            SNDDevice::ProbeOgg(data, size, channels, rate, probed, pcmBytes))
            duration = probed;
        loaded = true;
    }
    file.Close();
    SetModified(false);
    return loaded;
}

bool SNDSound::Reload()
{
    WaitForDecode();
    DestroyBuffer();
    return Load();
}

bool SNDSound::Save()
{
    SetModified(false);
    return true;
}
