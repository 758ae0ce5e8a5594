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

SNDMusic::~SNDMusic()
{
    DestroyStream();
}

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
    fileImage.SetSize(0);
    const bool copied = fileImage.Append(file.GetSize(), file.GetData());
    file.Close();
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
    DestroyStream();
    return Load();
}

bool SNDMusic::Save()
{
    SetModified(false);
    return true;
}
