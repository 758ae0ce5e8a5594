// The kernel frame and render: games paused, resumed, stopped and rendered by the window
// state and the exit request; rendering errors; the empty frame.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/TestLayers.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
std::vector<std::string> errors;
void OnError(u32, const char *text)
{
    errors.push_back(text);
}

void PushWindowState(u32 state)
{
    PlatformEvent event = {};
    event.domain = kPlatformDomainNavigator;
    event.code = kNavigatorEventWindowState;
    event.windowState = state;
    PlatformEvents::Push(event);
}

void PushNavigator(u32 code)
{
    PlatformEvent event = {};
    event.domain = kPlatformDomainNavigator;
    event.code = code;
    PlatformEvents::Push(event);
}

// A background load that finishes once the test allows it.
class PendingResource : public Resource
{
  public:
    PendingResource() : Resource(kResourceTexture) {}
    void Release() override { ReleaseReference(this); }
    bool Load() override { return true; }
    bool Reload() override { return true; }
    bool Save() override { return false; }
    bool FinishBackgroundLoad() override { return finished; }
    bool finished = false;
};

// A HUD tree that tells when it is destroyed.
class WatchedTree : public HUDTree
{
  public:
    explicit WatchedTree(bool *destroyedFlag) : destroyed(destroyedFlag) {}
    ~WatchedTree() override { *destroyed = true; }
    void Release() override { ReleaseReference(this); }

  private:
    bool *destroyed;
};

// A started kernel with a headless window as its main render target.
struct KernelFrameTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(PlatformEvents::Init());
        PlatformSettings::Get().headless = true;
        kernel = Kernel::GetInstance();
        InstallTestLayers(*kernel);
        ASSERT_TRUE(kernel->Init(1));
    }
    void TearDown() override
    {
        kernel->Shutdown();
        PlatformEvents::Shutdown();
    }
    void OpenWindow()
    {
        GFXDevice *device = DeviceContext::Get().graphicsDevice;
        ASSERT_TRUE(device->Init(0, 0, 64, 32, false, 1, 0, true, nullptr, false, false));
        DeviceContext::Get().SetMainRenderTarget(device->GetDefaultRenderTarget());
    }
    Game *AddRunningGame()
    {
        Game *game = QEL_NEW(Game, kMemMisc);
        GameContext::Get().gameFactory->AddGame(game);
        game->Start();
        return game;
    }
    Kernel *kernel = nullptr;
};
} // namespace

TEST_F(KernelFrameTest, TheMainRenderTargetsWindowTakesTheWakeLock)
{
    // A target without a platform window (an offscreen one) cannot change it.
    GFXRenderTarget offscreen;
    DeviceContext::Get().SetMainRenderTarget(&offscreen);
    System::SetWakeLock(false);
    EXPECT_TRUE(System::GetWakeLock());

    OpenWindow();
    System::SetWakeLock(false);
    EXPECT_FALSE(System::GetWakeLock());
    System::SetWakeLock(true);
    // Without a main render target there is no window any more.
    DeviceContext::Get().SetMainRenderTarget(nullptr);
    System::SetWakeLock(false);
    EXPECT_TRUE(System::GetWakeLock());
}

TEST_F(KernelFrameTest, WithoutGamesAFrameSucceedsAndDrawsNothing)
{
    OpenWindow();
    const u32 before = PlatformEvents::GetPresentedFrameCount();
    EXPECT_TRUE(kernel->RunOneFrame());
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), before);
    // The empty frame: a clear and a present.
    kernel->Render();
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), before + 1);
    EXPECT_NE(RenderingContext::Get().GetRenderer(), nullptr);
}

TEST_F(KernelFrameTest, InactiveWindowPausesOnceWithOneLastFrameAndActiveResumes)
{
    OpenWindow();
    Game *game = AddRunningGame();
    const u32 start = PlatformEvents::GetPresentedFrameCount();
    EXPECT_TRUE(kernel->RunOneFrame());
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), start + 1);

    PushWindowState(kWindowStateThumbnail);
    EXPECT_TRUE(kernel->RunOneFrame());
    EXPECT_TRUE(game->IsPaused());
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), start + 2) << "one frame shows the paused state";
    EXPECT_EQ(GameContext::Get().GetCurrentGame(), nullptr);

    // Still inactive: the pump waits for this event, and nothing is drawn.
    PushNavigator(99);
    EXPECT_TRUE(kernel->RunOneFrame());
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), start + 2);

    PushWindowState(kWindowStateFullScreen);
    EXPECT_TRUE(kernel->RunOneFrame());
    EXPECT_TRUE(game->IsRunning());
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), start + 3);
}

TEST_F(KernelFrameTest, ExitRequestStopsEveryGame)
{
    OpenWindow();
    Game *first = AddRunningGame();
    Game *second = AddRunningGame();
    PushNavigator(kNavigatorEventExit);
    const u32 start = PlatformEvents::GetPresentedFrameCount();
    EXPECT_TRUE(kernel->RunOneFrame());
    EXPECT_FALSE(first->IsRunning());
    EXPECT_FALSE(second->IsRunning());
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), start);
    EXPECT_TRUE(kernel->RunOneFrame());
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), start);
}

TEST_F(KernelFrameTest, ShutdownRequestStopsGamesAndSilencesRendering)
{
    OpenWindow();
    Game *game = AddRunningGame();
    kernel->RequestShutdown();
    EXPECT_FALSE(kernel->RunOneFrame());
    EXPECT_FALSE(game->IsRunning());
    const u32 before = PlatformEvents::GetPresentedFrameCount();
    kernel->Render();
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), before);
}

TEST_F(KernelFrameTest, RenderWithoutTargetOrDeviceLogsTheMissingPiece)
{
    errors.clear();
    Log::SetErrorCallback(OnError);
    kernel->Render();
    // A target without an initialised device: no renderer can be made.
    GFXRenderTarget *target = QEL_NEW(GFXRenderTarget, kMemMisc);
    DeviceContext::Get().SetMainRenderTarget(target);
    target->Release();
    kernel->Render();
    Log::SetErrorCallback(nullptr);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Kernel::Render ( ) failed : main render target not set");
    EXPECT_EQ(errors[1], "Kernel::Render ( ) failed : main renderer not set");
}

TEST_F(KernelFrameTest, UsersAreDrawnInTheirViewportsAndTheTargetViewportIsRestored)
{
    OpenWindow();
    Game *game = AddRunningGame();
    Scene scene;
    GamePlayer shown, hidden;
    ASSERT_NE(shown.hudTree, nullptr);
    HUDTree &hud = *shown.hudTree;
    shown.viewport[2] = 0.5f;
    shown.scene = &scene;
    hidden.viewport[2] = 0.0f;
    hidden.scene = &scene;
    // Only these two: the game's own default user leaves the list for this frame.
    game->renderUsers.Clear(false);
    game->renderUsers.Add(&shown);
    game->renderUsers.Add(&hidden);
    game->SetOption(kOptionViewportRotation, 1, false);
    GFXRenderTarget *target = DeviceContext::Get().GetMainRenderTarget();
    target->viewport = {0.1f, 0.2f, 0.3f, 0.4f};

    const u32 start = PlatformEvents::GetPresentedFrameCount();
    EXPECT_TRUE(kernel->RunOneFrame());
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), start + 1) << "presented even with a hidden user";
    EXPECT_EQ(hud.GetViewport()[2], 0.5f);
    EXPECT_EQ(RenderingContext::Get().GetRenderer()->GetHUDManager()->GetTreeCount(), 0u)
        << "the HUD pass let go of it";
    EXPECT_EQ(hud.GetRefCount(), 1u);
    EXPECT_EQ(target->viewport.x, 0.1f);
    EXPECT_EQ(target->viewport.width, 0.3f);
    game->renderUsers.Clear(true);
    // A user holds a reference on its scene; this one was lent, not given.
    shown.scene = hidden.scene = nullptr;
}

TEST_F(KernelFrameTest, TheHUDListHoldsEachLiveTreeOnlyForItsFrame)
{
    OpenWindow();
    Game *game = AddRunningGame();
    RendererHUDManager *huds = nullptr;
    bool destroyed = false;
    {
        // A user without a scene: its frame still clears and passes its HUD.
        GamePlayer user;
        user.hudTree->Release();
        user.hudTree = QEL_NEW(WatchedTree, kMemHUD, &destroyed);
        game->renderUsers.Clear(false);
        game->renderUsers.Add(&user);
        const u32 start = PlatformEvents::GetPresentedFrameCount();
        for (u32 frame = 0; frame < 3; ++frame)
        {
            ASSERT_TRUE(kernel->RunOneFrame());
            huds = RenderingContext::Get().GetRenderer()->GetHUDManager();
            EXPECT_EQ(huds->GetTreeCount(), 0u) << "frame " << frame;
            EXPECT_EQ(user.hudTree->GetRefCount(), 1u) << "frame " << frame;
        }
        EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), start + 3);

        // Both eyes of a stereo frame share the registration; it ends with the frame.
        game->SetOption(kOptionStereoscopic3DMode, 1, false);
        ASSERT_TRUE(kernel->RunOneFrame());
        EXPECT_EQ(huds->GetTreeCount(), 0u);
        EXPECT_EQ(user.hudTree->GetRefCount(), 1u);

        // Registered twice within a frame: listed once, one reference.
        EXPECT_TRUE(huds->AddTree(user.hudTree));
        EXPECT_TRUE(huds->AddTree(user.hudTree));
        EXPECT_TRUE(huds->AddTree(nullptr));
        EXPECT_EQ(huds->GetTreeCount(), 1u);
        EXPECT_EQ(user.hudTree->GetRefCount(), 2u);
        game->renderUsers.Clear(false);
    }
    // The user is gone while its tree is registered: the list's reference keeps the tree
    // alive until the pass lets go of it, and nothing is left pointing at it.
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(kernel->RunOneFrame());
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(huds->GetTreeCount(), 0u);
    EXPECT_TRUE(kernel->RunOneFrame());
}

TEST_F(KernelFrameTest, RenderCompletesFinishedBackgroundLoads)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    PendingResource *resource = QEL_NEW(PendingResource, kMemResources);
    resource->finished = true;
    ASSERT_TRUE(factory->AddPendingResource(resource));
    // No device to draw with: the frame stops before it gets there.
    kernel->Render();
    EXPECT_EQ(factory->GetPendingResourceCount(), 1u);

    OpenWindow();
    PendingResource *later = QEL_NEW(PendingResource, kMemResources);
    ASSERT_TRUE(factory->AddPendingResource(later));
    kernel->Render();
    EXPECT_EQ(factory->GetPendingResourceCount(), 1u) << "the unfinished one waits";
    EXPECT_EQ(resource->GetRefCount(), 1u);
    later->finished = true;
    kernel->Render();
    EXPECT_EQ(factory->GetPendingResourceCount(), 0u);
    resource->Release();
    later->Release();
}

TEST_F(KernelFrameTest, AUserWithoutASceneHasItsViewClearedToo)
{
    OpenWindow();
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    // Something else on screen first, then the game's frame in the renderer's background
    // colour for a view without a scene.
    device->Clear(true, true, true, true, 0x00FF00FFu, true, true, true, true);
    Game *game = AddRunningGame();
    ASSERT_NE(game->GetCurrentPlayer(), nullptr);
    ASSERT_EQ(game->GetCurrentPlayer()->scene, nullptr);
    RenderingContext::Get().GetRenderer()->SetDefaultBackgroundColor(0xFF0000FFu);
    EXPECT_TRUE(kernel->RunOneFrame());
    u8 pixel[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0xFF);
    EXPECT_EQ(pixel[1], 0x00);
    EXPECT_EQ(pixel[2], 0x00);
}
