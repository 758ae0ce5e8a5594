// MOVDevice: construction, the platform overlay player and movie creation.
#include "EngineCore/LowLevel/Movie/MOVDevice.h"

#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "Platform/PlatformMoviePlayer.h"

// Passes the overlay calls straight to the static platform player without looking at the
// capability flags, and creates movies through the factory of the current resource context. Both
// ways of creating a movie give null when there is no factory.
MOVDevice::MOVDevice() : externalOverlayTexture(nullptr), stateFlags(0) {}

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
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!factory)
        return nullptr;
    // The name is joined directly to the folder text, with no separator added in between.
    const String path = String::Concat(ResourceContext::Get().GetFolder(), name);
    return static_cast<MOVMovie *>(factory->GetResource(kResourceMovie, path));
}

MOVMovie *MOVDevice::CreateExternalMovie(const String &path)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    MOVMovie *movie =
        factory ? static_cast<MOVMovie *>(factory->CreateTemporaryResource(kResourceMovie)) : nullptr;
    // The temporary movie is already referenced here, so a failed open has to release it before
    // null is returned, or it would leak.
    if (movie && !movie->OpenExternal(path))
    {
        movie->Release();
        movie = nullptr;
    }
    return movie;
}
