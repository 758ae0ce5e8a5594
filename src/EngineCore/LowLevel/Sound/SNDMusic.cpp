// SNDMusic: creation, loading and the device stream of musics.
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
SNDDevice *Device()
{
    return DeviceContext::Get().soundDevice;
}
} // namespace

bool SNDMusic::Create(Resource **out)
{
    return CreateInstance<SNDMusic, kMemSounds>(out, "music");
}

SNDMusic::SNDMusic() : Resource(kResourceMusic), stream(0), duration(0.0f) {}

// The body runs before the members are destroyed, so the device lets go of the stream while
// fileImage, which it decodes from, still exists.
SNDMusic::~SNDMusic()
{
    DestroyStream();
}

// Clears the handle even when there is no device to call, so a repeated call does nothing.
void SNDMusic::DestroyStream()
{
    SNDDevice *device = Device();
    if (stream && device)
        device->DestroyMusicStream(stream);
    stream = 0;
}

void SNDMusic::AttachStream(u32 deviceStream)
{
    DestroyStream();
    stream = deviceStream;
}

f32 SNDMusic::GetTime() const
{
    SNDDevice *device = Device();
    return stream && device ? device->GetMusicStreamTime(stream) : 0.0f;
}

bool SNDMusic::LoadStream(File &file)
{
    // Stream slots play mono or stereo: a music of more channels would play garbled.
    u32 channels = 0, rate = 0;
    f32 seconds = 0.0f;
    u64 pcmBytes = 0;
    // A file the probe cannot read is not refused here: it goes on to CreateMusicStream, whose
    // result decides.
    if (SNDDevice::ProbeOgg(file.GetData(), file.GetSize(), channels, rate, seconds, pcmBytes) &&
        channels > SNDDevice::kMaxChannels)
    {
        Log::WarningF(kLogLoadSave,
                      "Music '%s': it has %u channels, more than sound devices play: it is not loaded",
                      name.GetBuffer(), channels);
        file.Close();
        stream = 0;
        fileImage.Empty(true);
        return false;
    }
    // The stream needs bytes that outlive the file, so they are copied before it closes, and the
    // stream is made over the copy.
    fileImage.SetSize(0);
    const bool copied = fileImage.Append(file.GetSize(), file.GetData());
    file.Close();
    // Not tested for null here: Load returns early without an initialised device.
    SNDDevice *device = Device();
    if (copied && device->CreateMusicStream(stream, fileImage.GetData(), fileImage.GetSize()))
    {
        duration = device->GetMusicStreamDuration(stream);
        return true;
    }
    stream = 0;
    fileImage.Empty(true);
    return false;
}

bool SNDMusic::Load()
{
    SNDDevice *device = Device();
    if (!device || !device->IsInitialized())
        return false;
    // Must come before LoadStream, which overwrites the fileImage block an existing stream still
    // decodes from.
    DestroyStream();
    File file;
    if (!OpenFileForLoad(file, true, nullptr, false))
        return false;
    bool loaded = LoadStream(file);
    // The file found under the extra search path may not be a music: the data path's is
    // tried once more.
    if (!loaded && !FileContext::Get().extraSearchPath.IsEmpty() &&
        OpenFileForLoad(file, true, nullptr, true))
        loaded = LoadStream(file);
    SetModified(false);
    return loaded;
}

bool SNDMusic::Reload()
{
    // Load returns before its own DestroyStream when the device is not initialised; destroying
    // here drops the old stream in that case too.
    DestroyStream();
    return Load();
}

bool SNDMusic::Save()
{
    SetModified(false);
    return true;
}
