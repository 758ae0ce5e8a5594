// MOVMovie: creation and loading of movie files.
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

bool MOVMovie::Create(Resource **out)
{
    return CreateInstance<MOVMovie>(out, "movie");
}

MOVMovie::MOVMovie() : Resource(kResourceMovie) {}

MOVMovie::~MOVMovie()
{
    if (texture)
        texture->Release();
}

GFXTexture *MOVMovie::GetTexture()
{
    if (!texture)
        texture = GFXTexture::CreateTemporary();
    return texture;
}

bool MOVMovie::Load()
{
    return LoadFileOnly(true);
}

bool MOVMovie::Reload()
{
    return Load();
}

bool MOVMovie::Save()
{
    // Nothing writes movie files back yet; refusing keeps the file on disk intact.
    return false;
}

bool MOVMovie::Play()
{
    playbackFlags = u8(playbackFlags & ~kFlagPaused);
    return true;
}

void MOVMovie::Pause()
{
    playbackFlags = u8(playbackFlags | kFlagPaused);
}

void MOVMovie::Stop()
{
    playbackFlags = u8(playbackFlags | kFlagPaused | kFlagRewind);
}

f32 MOVMovie::GetPlaybackProgress() const
{
    // A movie that cannot play is at its end.
    return 1.0f;
}

void MOVMovie::ClearAudio()
{
    audioReady.store(false, std::memory_order_release);
    audioSamples.count = 0;
}

void MOVMovie::SetAudioFormat(u32 channels, u32 rate)
{
    audioChannels = channels;
    audioRate = rate;
}

bool MOVMovie::QueueAudio(const s16 *samples, u32 count)
{
    LockAudio();
    bool stored = true;
    for (u32 i = 0; i < count && stored; ++i)
        stored = audioSamples.Add(samples[i]) != kNoIndex;
    if (audioSamples.count)
        audioReady.store(true, std::memory_order_release);
    UnlockAudio();
    return stored;
}
