// Game: the loaded game, its users, options and frame state; reference counted.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/String.h"

class GamePlayer;
class MOVMovie;

// Game option identifiers; the words of 24, 31, 32 and 36 hold float bit patterns, 10 a
// signed integer, the others unsigned integers.
enum GameOption : u32
{
    kOptionFullscreen = 0,
    kOptionTexturesQuality = 1,
    kOptionDynamicShadowsQuality = 2,
    kOptionSwapInterval = 4,
    kOptionTerrainsQuality = 9,
    kOptionNetworkStreams = 10,
    kOptionShadersQuality = 11,
    kOptionViewportRotation = 12,
    kOptionAutomaticVirtualKeyboard = 13,
    kOptionFullscreenWidth = 14,
    kOptionFullscreenHeight = 15,
    kOptionDynamicShadowsBufferCount = 16,
    kOptionDynamicShadowsBufferSize = 17,
    kOptionDynamicShadowsScreenSpaceBlur = 18,
    kOptionDynamicShadowsPCFSampleCount = 19,
    kOptionDynamicShadowsConstantSampling = 20,
    kOptionHardwareOcclusion = 21,
    kOptionAudioMasterVolume = 22,
    kOptionTexturesAnisotropyLevel = 23,
    kOptionTexturesMipmapBias = 24,
    kOptionRenderingEnabled = 25,
    kOptionNetworkStreamsUseBrowser = 26,
    kOptionMaxEventBouncesPerFrame = 27,
    kOptionPrioritizeEventBounces = 28,
    kOptionDumpShaders = 29,
    kOptionStereoscopic3DMode = 30,
    kOptionStereoscopic3DSeparation = 31,
    kOptionStereoscopic3DConvergence = 32,
    kOptionMaxLightmapSize = 33,
    kOptionUseSoftParticles = 34,
    kOptionUseAntialiasingFilter = 35,
    kOptionDynamicShadowsDepthBias = 36,
    kOptionDynamicShadowsScreenSpaceBlurPassCount = 37,
    kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU = 38,
    kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV = 39,
    kOptionUseAutomaticRuntimeBatching = 40,
    kOptionUseSlopeScaleDepthBias = 41,
    kOptionCount = 42,
};

// Native plug-in events the render sends around the users' views.
enum PluginEvent : u32
{
    kPluginEventFrameRenderBegin = 0x7d99beb9,
    kPluginEventFrameRenderEnd = 0x5eccbef5,
};

class Game : public RefCounted
{
  public:
    Game();
    ~Game() override;
    void Release() override { ReleaseReference(this); }

    bool IsRunning() const { return running; }
    bool IsPaused() const { return paused; }
    bool Start();
    void Stop();
    void Pause();
    void Resume();
    // One frame of game logic; false when it failed.
    bool Update();
    // Frame time measurement after a rendered frame.
    void UpdateFrameTime();
    void SendPluginEvent(u32 event);
    // Stops the overlay movie that plays full screen, if any.
    void StopOverlayMovie();

    // Stores the option word; applying it to the devices belongs to the option handling.
    void SetOption(u32 id, u32 value, bool apply);
    u32 GetOption(u32 id) const { return id < kOptionCount ? options[id] : 0; }

    String name;
    // The overlay movie playing full screen: its name (empty when none) and its object.
    String overlayMovieName;
    MOVMovie *overlayMovie;
    // Users in render-priority order.
    Array<GamePlayer *> renderUsers;

  private:
    bool running;
    bool paused;
    u32 options[kOptionCount];
};
