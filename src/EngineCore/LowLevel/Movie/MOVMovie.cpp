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
