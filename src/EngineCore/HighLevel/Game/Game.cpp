// Game: life-cycle flags, options and the factory's list.
#include "EngineCore/HighLevel/Game/Game.h"

#include <cstring>

#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"

namespace
{
u32 FloatBits(f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

Game::Game() : overlayMovie(nullptr), running(false), paused(false)
{
    std::memset(options, 0, sizeof(options));
    options[kOptionTexturesQuality] = 1;
    options[kOptionNetworkStreams] = 1;
    options[kOptionShadersQuality] = 2;
    options[kOptionDynamicShadowsBufferCount] = 4;
    options[kOptionDynamicShadowsBufferSize] = 1024;
    options[kOptionDynamicShadowsScreenSpaceBlur] = 1;
    options[kOptionHardwareOcclusion] = 1;
    options[kOptionTexturesAnisotropyLevel] = 1;
    options[kOptionRenderingEnabled] = 1;
    options[kOptionMaxEventBouncesPerFrame] = 512;
    options[kOptionStereoscopic3DSeparation] = FloatBits(0.045f);
    options[kOptionStereoscopic3DConvergence] = FloatBits(0.45f);
    options[kOptionMaxLightmapSize] = 4096;
    options[kOptionDynamicShadowsScreenSpaceBlurPassCount] = 1;
    options[kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU] = 1;
    options[kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV] = 1;
    options[kOptionUseAutomaticRuntimeBatching] = 1;
}

Game::~Game()
{
    GameFactory *factory = Kernel::GetInstance()->GetGameFactory();
    if (factory)
        factory->RemoveGame(this);
}

bool Game::Start()
{
    running = true;
    paused = false;
    return true;
}

void Game::Stop()
{
    running = false;
    paused = false;
}

void Game::Pause()
{
    if (running)
    {
        running = false;
        paused = true;
    }
}

void Game::Resume()
{
    if (paused)
    {
        paused = false;
        running = true;
    }
}

bool Game::Update()
{
    return true;
}

void Game::UpdateFrameTime() {}

void Game::SendPluginEvent(u32) {}

void Game::StopOverlayMovie()
{
    overlayMovieName.Clear();
}

void Game::SetOption(u32 id, u32 value, bool)
{
    if (id < kOptionCount)
        options[id] = value;
}
