// MOVDevice: construction, the platform overlay player and movie creation.
#include "EngineCore/LowLevel/Movie/MOVDevice.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "Platform/PlatformMoviePlayer.h"

namespace
{
MOVMovie *RefuseMovie(const String &name)
{
    Log::WarningF(kLogSound, "Cannot load movie '%s' : no movie decoder", name.GetBuffer());
    return nullptr;
}
} // namespace

MOVDevice::MOVDevice() : externalOverlayTexture(nullptr), stateFlags(kPlatformPlayerAvailable) {}

MOVDevice::~MOVDevice() {}

bool MOVDevice::PlayPlatformOverlayMovie(const String &path)
{
    return PlatformMoviePlayer::Play(path.GetBuffer());
}

bool MOVDevice::IsPlatformOverlayMoviePlaying() const
{
    return PlatformMoviePlayer::IsPlaying();
}

void MOVDevice::StopPlatformOverlayMovie()
{
    PlatformMoviePlayer::Stop();
}

void MOVDevice::SetPlatformOverlayMoviePaused(bool paused)
{
    PlatformMoviePlayer::SetPaused(paused);
}

MOVMovie *MOVDevice::LoadMovie(const String &name)
{
    return RefuseMovie(name);
}

MOVMovie *MOVDevice::CreateExternalMovie(const String &path)
{
    return RefuseMovie(path);
}
