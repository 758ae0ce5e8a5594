// Game options: defaults, what applying each one changes, presets and refused values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
// Drives the game's option table through SetOption and compares the stored word with its effect on
// the graphics device, sound, input, message queue, renderer and shadow manager. Options are
// 32-bit words, so float options travel as the raw bit pattern that Bits copies out with memcpy.
// Storing and applying are separate: the last SetOption argument decides whether a change reaches
// its subsystem and the host callback. The fixture creates a fresh game for each test. Tests that
// touch renderer state must call StartRenderer first, because the renderer exists only after the
// device has its window.
u32 Bits(f32 value)
{
    u32 word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// One callback invocation as the host saw it; the tests count these to tell applied changes from
// stored ones.
struct OptionCall
{
    u32 id;
    u32 value;
};

// Owns the game under test and undoes its setup in reverse order. The device is borrowed from
// DeviceContext and is not released here.
class GameOptionsTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = DeviceContext::Get().graphicsDevice;
        ASSERT_NE(device, nullptr);
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        // Drops whatever creating the game logged, so a test that compares the whole warning list
        // sees only later messages.
        log.Clear();
    }
    void TearDown() override
    {
        // The game goes first, while the kernel it was created on is still up; the platform events
        // close last, and only if StartRenderer opened them.
        game->Release();
        KernelFixture::TearDown();
        if (windowOpened)
            PlatformEvents::Shutdown();
    }
    // The renderer exists once the graphics device has its (headless) window.
    RendererShadowManager *StartRenderer()
    {
        // The result is kept in the fixture, so TearDown shuts the events down even when the
        // device fails to start afterwards. Headless mode is set before the device's Init, which
        // creates the window. Null is returned on any failure, so callers assert on the result
        // before using it.
        windowOpened = PlatformEvents::Init();
        PlatformSettings::Get().headless = true;
        if (!windowOpened || !device->Init(0, 0, 64, 32, false, 1, 0, true, nullptr, false, false))
            return nullptr;
        Renderer *renderer = RenderingContext::Get().GetRenderer();
        return renderer ? renderer->GetShadowManager() : nullptr;
    }
    void InstallCallback()
    {
        // The lambda captures nothing, so the vector to fill travels through the user pointer.
        // That pointer refers to a fixture member, which outlives the game because TearDown
        // releases the game first.
        game->SetOptionCallback(
            [](Game *, u32 id, u32 value, void *user) {
                static_cast<std::vector<OptionCall> *>(user)->push_back({id, value});
            },
            &calls);
    }

    GFXDevice *device = nullptr;
    Game *game = nullptr;
    bool windowOpened = false;
    std::vector<OptionCall> calls;
};

TEST_F(GameOptionsTest, ConstructionAppliesTheDefaults)
{
    // Indexed by option id. Entries 31 and 32 are floats stored as bit patterns, so they are
    // compared as words and not as numbers.
    const u32 expected[42] = {
        0,           1,    0, 0, 0, 0, 0, 0, 0, 0, 1, 2,   0, 0, 0, 0,
        4,           1024, 1, 0, 0, 1, 0, 1, 0, 1, 0, 512, 0, 0, 0, Bits(0.045f),
        Bits(0.45f), 4096, 0, 0, 0, 1, 1, 1, 1, 0,
    };
    for (u32 id = 0; id < 42; ++id)
        EXPECT_EQ(game->GetOption(id), expected[id]) << "option " << id;
    // The range runs past 64, the first id the table refuses, so both the unused entries and reads
    // beyond the table must give 0.
    for (u32 id = 42; id < 70; ++id)
        EXPECT_EQ(game->GetOption(id), 0u) << "option " << id;
    EXPECT_EQ(game->GetMessageQueue()->GetMaxNewMessagesPerFlush(), 512u);
    // Compared with the device's own capability rather than a constant, since the default shader
    // quality passes that capability through.
    EXPECT_EQ(device->shaderSwitch2, device->capabilityC);
}

TEST_F(GameOptionsTest, TheCallbackSeesOnlyAppliedChanges)
{
    InstallCallback();
    game->SetOption(kOptionSwapInterval, 3, false);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(device->GetSwapInterval(), 0) << "stored without applying";
    game->SetOption(kOptionSwapInterval, 3, true);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, (u32)kOptionSwapInterval);
    EXPECT_EQ(device->GetSwapInterval(), 3);
    // The word and the device can disagree: after this call the option reads 7 while the device
    // still swaps at interval 3.
    game->SetOption(kOptionSwapInterval, 7, true);
    EXPECT_EQ(device->GetSwapInterval(), 3) << "values outside 0 to 4 change nothing";
    EXPECT_EQ(game->GetOption(kOptionSwapInterval), 7u) << "but the word is stored";
}

TEST_F(GameOptionsTest, IdentifiersOutsideTheTableAreIgnored)
{
    InstallCallback();
    game->SetOption(64, 5, true);
    // The largest u32 would pass as -1 in a signed range check, so it is tried besides 64, the
    // first id out of range.
    game->SetOption(0xFFFFFFFFu, 5, true);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(game->GetOption(64), 0u);
}

TEST_F(GameOptionsTest, TexturesQualitySetsTheAnisotropyLevel)
{
    device->caps.maxAnisotropy = 4;
    // Preset 3 writes 8 into the anisotropy option, and the device then uses min(8, 4) = 4. The
    // option keeps the requested level, not the capped one.
    game->SetOption(kOptionTexturesQuality, 3, true);
    EXPECT_EQ(game->GetOption(kOptionTexturesAnisotropyLevel), 8u);
    EXPECT_EQ(device->textureAnisotropy, 4u) << "capped by the device";
    device->caps.maxAnisotropy = 16;
    game->SetOption(kOptionTexturesAnisotropyLevel, 16, true);
    EXPECT_EQ(device->textureAnisotropy, 16u);
    // 3 is not an accepted level: the word is stored, but the device stays at 16. Preset 5 below
    // is unknown as well and leaves that stored 3 alone.
    game->SetOption(kOptionTexturesAnisotropyLevel, 3, true);
    EXPECT_EQ(device->textureAnisotropy, 16u);
    game->SetOption(kOptionTexturesQuality, 5, true);
    EXPECT_EQ(game->GetOption(kOptionTexturesAnisotropyLevel), 3u);
}

TEST_F(GameOptionsTest, RotationReachesTheDeviceAndTheInput)
{
    // Indexed by option value; 1 and 3 are the quarter turns in opposite directions. Value 4 is
    // refused later, so the device keeps the 90 left by the last pass of the loop.
    const s16 degrees[4] = {0, -90, 180, 90};
    for (u32 value = 0; value < 4; ++value)
    {
        game->SetOption(kOptionViewportRotation, value, true);
        EXPECT_EQ(device->screenRotation, degrees[value]);
        EXPECT_EQ(DeviceContext::Get().inputDevice->GetScreenRotation(), degrees[value]);
    }
    game->SetOption(kOptionViewportRotation, 4, true);
    EXPECT_EQ(device->screenRotation, 90);
}

TEST_F(GameOptionsTest, ShadersQualityFollowsTheCapabilities)
{
    struct Case
    {
        u8 a, b, c;
        u32 quality;
        u8 switch1, switch2;
    };
    // With capabilityA at 0, the switches copy capabilityB and capabilityC. With it at 1,
    // qualities 0 and 1 turn both off, as in the second row, where B and C are 1 yet the result is
    // 0, 0. The last two rows set B and C apart to show that each switch follows its own
    // capability.
    const Case cases[] = {
        {0, 1, 1, 0, 1, 1}, {1, 1, 1, 0, 0, 0}, {0, 1, 1, 1, 1, 1},
        {1, 0, 1, 1, 0, 0}, {0, 1, 0, 2, 1, 0}, {0, 0, 1, 2, 0, 1},
    };
    for (const Case &c : cases)
    {
        device->capabilityA = c.a;
        device->capabilityB = c.b;
        device->capabilityC = c.c;
        game->SetOption(kOptionShadersQuality, c.quality, true);
        EXPECT_EQ(device->shaderSwitch1, c.switch1);
        EXPECT_EQ(device->shaderSwitch2, c.switch2);
    }
    // The last row left the second switch at 1, which an unknown quality must not disturb.
    game->SetOption(kOptionShadersQuality, 3, true);
    EXPECT_EQ(device->shaderSwitch2, 1) << "other values change nothing";
}

TEST_F(GameOptionsTest, DeviceSwitchesAndVolume)
{
    SNDDevice *sound = DeviceContext::Get().soundDevice;
    // The volume is read back from the sound device, so it needs a running back end; the silent
    // one needs no audio output.
    ASSERT_TRUE(sound->SetBackEnd(SNDDevice::kBackEndSilent) && sound->Init());
    game->SetOption(kOptionAudioMasterVolume, 20, true);
    EXPECT_FLOAT_EQ(DeviceContext::Get().soundDevice->GetMasterVolume(), 0.2f);
    game->SetOption(kOptionAudioMasterVolume, 50, true);
    EXPECT_FLOAT_EQ(DeviceContext::Get().soundDevice->GetMasterVolume(), 0.5f);
    // The option is a percentage: 20 gives 0.2, while 250 would give 2.5 and is clamped to 1.0.
    game->SetOption(kOptionAudioMasterVolume, 250, true);
    EXPECT_FLOAT_EQ(DeviceContext::Get().soundDevice->GetMasterVolume(), 1.0f);

    device->caps.maxMipmapBias = 2.0f;
    // The device limit applies to both signs, so -3.5 with a limit of 2 becomes -2.
    game->SetOption(kOptionTexturesMipmapBias, Bits(-3.5f), true);
    EXPECT_FLOAT_EQ(device->mipmapBias, -2.0f);
    game->SetOption(kOptionTexturesMipmapBias, Bits(0.5f), true);
    EXPECT_FLOAT_EQ(device->mipmapBias, 0.5f);

    game->SetOption(kOptionUseSlopeScaleDepthBias, 1, true);
    EXPECT_TRUE(device->slopeScaleDepthBias);
    game->SetOption(kOptionDumpShaders, 1, true);
    EXPECT_TRUE(device->dumpShaders);
    game->SetOption(kOptionMaxEventBouncesPerFrame, 10, true);
    EXPECT_EQ(game->GetMessageQueue()->GetMaxNewMessagesPerFlush(), 10u);
    game->SetOption(kOptionPrioritizeEventBounces, 1, true);
    EXPECT_TRUE(game->GetMessageQueue()->GetPrioritizeNewMessages());

    ASSERT_NE(StartRenderer(), nullptr);
    // GLES2 cannot suspend rendering: the option leaves the device drawing.
    game->SetOption(kOptionRenderingEnabled, 0, true);
    EXPECT_FALSE(device->IsRenderingDisabled());
    // The same option value now takes effect, so the capability alone decides whether 0 suspends
    // drawing. Any value but 0, such as 2, resumes it.
    device->caps.canSuspendRendering = 1;
    game->SetOption(kOptionRenderingEnabled, 0, true);
    EXPECT_TRUE(device->IsRenderingDisabled());
    game->SetOption(kOptionRenderingEnabled, 2, true);
    EXPECT_FALSE(device->IsRenderingDisabled());
}

TEST_F(GameOptionsTest, FullscreenIsLeftToAnInstalledHost)
{
    // 0x10400 is 66560, more than 16 bits can hold; it is only stored here, not applied.
    game->SetOption(kOptionFullscreenWidth, 0x10400, false);
    game->SetOption(kOptionFullscreen, 1, true);
    EXPECT_EQ(game->GetOption(kOptionFullscreen), 1u);
    InstallCallback();
    game->SetOption(kOptionFullscreen, 0, true);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, (u32)kOptionFullscreen);
}

TEST_F(GameOptionsTest, ShadowBufferOptionsWarnAboutBadValuesAndKeepThem)
{
    RendererShadowManager *shadows = StartRenderer();
    ASSERT_NE(shadows, nullptr);
    game->SetOption(kOptionDynamicShadowsBufferSize, 2048, true);
    EXPECT_EQ(shadows->requestedBufferSize, 2048);
    // 300 is not one of the accepted sizes: the word is kept, a warning is logged and the manager
    // stays at 2048.
    game->SetOption(kOptionDynamicShadowsBufferSize, 300, true);
    EXPECT_EQ(game->GetOption(kOptionDynamicShadowsBufferSize), 300u);
    EXPECT_EQ(shadows->requestedBufferSize, 2048);
    game->SetOption(kOptionDynamicShadowsBufferCount, 5, true);
    // The whole list is compared, so starting the renderer and applying the valid size must not
    // have warned either.
    EXPECT_EQ(
        log.warnings,
        (std::vector<std::string>{
            "kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, 512, 1024, 2048 or 4096)",
            "kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)"}));
    game->SetOption(kOptionDynamicShadowsBufferCount, 3, true);
    EXPECT_TRUE(shadows->enabled);
    EXPECT_EQ(shadows->requestedCascadeCount, 2) << "GLES2 keeps at most two cascades";
    game->SetOption(kOptionDynamicShadowsBufferCount, 0, true);
    EXPECT_FALSE(shadows->enabled);
}

TEST_F(GameOptionsTest, ShadowPresetsRewriteTheFourOptions)
{
    RendererShadowManager *shadows = StartRenderer();
    ASSERT_NE(shadows, nullptr);
    InstallCallback();
    // Stored without applying, so the 1 read back after quality 0 shows that this preset disables
    // shadows without rewriting the count.
    game->SetOption(kOptionDynamicShadowsBufferCount, 1, false);
    game->SetOption(kOptionDynamicShadowsQuality, 0, true);
    EXPECT_FALSE(shadows->enabled);
    EXPECT_EQ(game->GetOption(kOptionDynamicShadowsBufferCount), 1u) << "quality 0 leaves the settings";

    struct Row
    {
        u32 quality, count, blur, pcf, size;
    };
    // Preset 5, for example, stores 4 buffers, blur on, 8 samples and size 1024, while the manager
    // receives 2 cascades because of the device limit.
    const Row rows[] = {
        {1, 3, 0, 0, 1024}, {2, 3, 1, 0, 1024}, {3, 4, 1, 0, 1024}, {4, 4, 1, 4, 1024}, {5, 4, 1, 8, 1024}};
    for (const Row &row : rows)
    {
        // Cleared for each row, so the count of one proves that the four options a preset rewrites
        // raise no callbacks of their own.
        calls.clear();
        game->SetOption(kOptionDynamicShadowsQuality, row.quality, true);
        EXPECT_EQ(calls.size(), 1u) << "only the preset itself reaches the host";
        EXPECT_TRUE(shadows->enabled);
        EXPECT_EQ(game->GetOption(kOptionDynamicShadowsBufferCount), row.count);
        EXPECT_EQ(game->GetOption(kOptionDynamicShadowsScreenSpaceBlur), row.blur);
        EXPECT_EQ(game->GetOption(kOptionDynamicShadowsPCFSampleCount), row.pcf);
        EXPECT_EQ(game->GetOption(kOptionDynamicShadowsBufferSize), row.size);
        EXPECT_EQ(shadows->requestedPCF, row.pcf);
        EXPECT_EQ(shadows->screenSpaceBlurRequested, row.blur);
        EXPECT_EQ(shadows->requestedCascadeCount, 2) << "GLES2 keeps at most two cascades";
        EXPECT_EQ(shadows->requestedBufferSize, 1024);
    }
    // Relies on the last row, preset 5, having left 8 samples in the manager.
    game->SetOption(kOptionDynamicShadowsPCFSampleCount, 5, true);
    EXPECT_EQ(shadows->requestedPCF, 8) << "5 is not a sample count: unchanged";
    game->SetOption(kOptionDynamicShadowsScreenSpaceBlurPassCount, 4, true);
    EXPECT_EQ(shadows->blurPassCount, 4);
    game->SetOption(kOptionDynamicShadowsScreenSpaceBlurPassCount, 5, true);
    EXPECT_EQ(shadows->blurPassCount, 4);
    game->SetOption(kOptionDynamicShadowsDepthBias, Bits(0.25f), true);
    EXPECT_FLOAT_EQ(shadows->depthBias, 0.25f);
    // The option's 32 bits reach the bias unchanged, a NaN pattern included.
    game->SetOption(kOptionDynamicShadowsDepthBias, 0x7FC00001u, true);
    u32 bits;
    // Compared as bits because a NaN is unequal even to itself, so a float comparison would fail
    // with the right value in place.
    std::memcpy(&bits, &shadows->depthBias, 4);
    EXPECT_EQ(bits, 0x7FC00001u);
    // Pass counts above 4 and downscale factors above 3 are ignored.
    const struct
    {
        // The rows run in order and each builds on the one before: 2 is accepted for U, then 4 is
        // refused and U stays 2; 3 is accepted for V, then 9 is refused. A pass count of 0 is
        // valid and replaces the 4 set earlier.
        u32 id, value, pass, u, v;
    } ignored[] = {{kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU, 2, 4, 2, 1},
                   {kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU, 4, 4, 2, 1},
                   {kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV, 3, 4, 2, 3},
                   {kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV, 9, 4, 2, 3},
                   {kOptionDynamicShadowsScreenSpaceBlurPassCount, 0, 0, 2, 3}};
    for (const auto &row : ignored)
    {
        game->SetOption(row.id, row.value, true);
        EXPECT_EQ(shadows->blurPassCount, row.pass);
        EXPECT_EQ(shadows->requestedDownScaleU, row.u);
        EXPECT_EQ(shadows->requestedDownScaleV, row.v);
    }
    game->SetOption(kOptionDynamicShadowsPCFSampleCount, 0, true);
    EXPECT_EQ(shadows->requestedPCF, 0);
    // Any value but 0 is stored as 1, so 7 does not reach the manager as it is.
    game->SetOption(kOptionDynamicShadowsConstantSampling, 7, true);
    EXPECT_EQ(shadows->constantSampling, 1);
}

TEST_F(GameOptionsTest, RendererSwitches)
{
    ASSERT_NE(StartRenderer(), nullptr);
    Renderer *renderer = RenderingContext::Get().GetRenderer();
    RendererOcclusionManager *occlusion = renderer->GetOcclusionManager();
    ASSERT_NE(occlusion, nullptr);
    // Any value but 0 switches on; each setter stores its flag and nothing else.
    const struct
    {
        u32 value;
        bool on;
    } rows[] = {{0, false}, {1, true}, {2, true}, {0xFFFFFFFFu, true}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.value);
        game->SetOption(kOptionUseSoftParticles, row.value, true);
        game->SetOption(kOptionHardwareOcclusion, row.value, true);
        game->SetOption(kOptionUseAutomaticRuntimeBatching, row.value, true);
        EXPECT_EQ(renderer->IsSoftParticlesEnabled(), row.on);
        EXPECT_EQ(occlusion->IsQueriesEnabled(), row.on);
        EXPECT_EQ(renderer->IsAutomaticBatchingEnabled(), row.on);
        // These two settings belong to no option set here; they would change if a setter wrote
        // beyond its own flag.
        EXPECT_EQ(renderer->GetDefaultBackgroundColor(), 0x000000FFu);
        EXPECT_EQ(renderer->GetEditorViewMode(), 0u);
    }
    // A new game applies its defaults: occlusion on, soft particles off, batching on.
    game->SetOption(kOptionUseSoftParticles, 1, true);
    // All three switches are first set against their defaults, so the checks below pass only if
    // creating the second game really applies them. Both games share the one renderer.
    game->SetOption(kOptionHardwareOcclusion, 0, true);
    game->SetOption(kOptionUseAutomaticRuntimeBatching, 0, true);
    Game *second = Game::Create();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(renderer->IsSoftParticlesEnabled());
    EXPECT_TRUE(occlusion->IsQueriesEnabled());
    EXPECT_TRUE(renderer->IsAutomaticBatchingEnabled());
    second->Release();
}
} // namespace
