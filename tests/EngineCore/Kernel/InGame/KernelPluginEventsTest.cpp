// The engine events a native plug-in receives from the kernel frame: the frame update of
// the game, and the render events around the users' views when rendering is on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/StaticNativePluginRegistry.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/TestLayers.h"
#include "EngineCore/Kernel/TestNativePlugin.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
// A started kernel runs single frames with one game, and the calls recorded by a test plug-in are
// compared with the expected events in order. The fixture brings up platform, kernel, graphics
// device, plug-in and game in that order and takes them down afterwards. EventCall builds the text
// for an event hash, which must match what TestNativePlugin records character for character.
std::string EventCall(u32 eventHash)
{
    // The text has 14 characters, then "0x" and eight digits, 24 in all, so 40 is enough. A hash
    // of 0x1a becomes "0x0000001a".
    char text[40];
    std::snprintf(text, sizeof(text), "OnEngineEvent %#.8x", eventHash);
    return text;
}

// A started kernel with a headless window and one running game with a test plug-in.
struct KernelPluginEventsTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(PlatformEvents::Init());
        PlatformSettings::Get().headless = true;
        kernel = Kernel::GetInstance();
        InstallTestLayers(*kernel);
        ASSERT_TRUE(kernel->Init(1));
        // The device exists only once Init has created it, and the main render target comes from
        // the device, so these steps cannot move up.
        GFXDevice *device = DeviceContext::Get().graphicsDevice;
        ASSERT_TRUE(device->Init(0, 0, 64, 32, false, 1, 0, true, nullptr, false, false));
        DeviceContext::Get().SetMainRenderTarget(device->GetDefaultRenderTarget());
        StaticNativePluginRegistry::Clear();
        ASSERT_TRUE(StaticNativePluginRegistry::Register(&plugin, "Frames"));
        game = QEL_NEW(Game, kMemMisc);
        GameContext::Get().gameFactory->AddGame(game);
        ASSERT_TRUE(game->Start());
        // Starting the game may already reach the plug-in; those calls are dropped so that the
        // test sees only its own frames.
        plugin.calls.clear();
    }
    void TearDown() override
    {
        kernel->Shutdown();
        // The registry holds the address of a fixture member, so it is emptied before the fixture
        // is destroyed, but after the kernel has shut down.
        StaticNativePluginRegistry::Clear();
        PlatformEvents::Shutdown();
    }
    Kernel *kernel = nullptr;
    Game *game = nullptr;
    TestNativePlugin plugin;
};
} // namespace

TEST_F(KernelPluginEventsTest, FrameUpdateThenRenderEvents)
{
    EXPECT_TRUE(kernel->RunOneFrame());
    const std::vector<std::string> expected = {
        EventCall(kPluginEventFrameUpdateBegin), EventCall(kPluginEventFrameUpdateEnd),
        EventCall(kPluginEventFrameRenderBegin), EventCall(kPluginEventFrameRenderEnd)};
    EXPECT_EQ(plugin.calls, expected);

    // The record keeps growing from frame to frame, so it is emptied before the second one.
    plugin.calls.clear();
    game->SetOption(kOptionRenderingEnabled, 0, false);
    EXPECT_TRUE(kernel->RunOneFrame());
    const std::vector<std::string> updateOnly = {EventCall(kPluginEventFrameUpdateBegin),
                                                 EventCall(kPluginEventFrameUpdateEnd)};
    EXPECT_EQ(plugin.calls, updateOnly) << "no render events while rendering is off";
}
