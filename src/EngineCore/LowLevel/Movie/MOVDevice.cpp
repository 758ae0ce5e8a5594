// MOVDevice: construction, the platform overlay player and movie creation.
#include "EngineCore/LowLevel/Movie/MOVDevice.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "Platform/PlatformMoviePlayer.h"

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
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel ? kernel->GetResourceFactory() : nullptr;
    if (!factory)
        return nullptr;
    const String path = String::Concat(kernel->GetResourceFolder(), name);
    return static_cast<MOVMovie *>(factory->GetResource(kResourceMovie, path));
}

MOVMovie *MOVDevice::CreateExternalMovie(const String &path)
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel ? kernel->GetResourceFactory() : nullptr;
    MOVMovie *movie =
        factory ? static_cast<MOVMovie *>(factory->CreateTemporaryResource(kResourceMovie)) : nullptr;
    if (movie && !movie->OpenExternal(path))
    {
        movie->Release();
        movie = nullptr;
    }
    return movie;
}
