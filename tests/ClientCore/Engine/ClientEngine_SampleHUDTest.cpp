// The sample pack run headless: the HUD template's initial action "fadeIn" interpolates the
// title label's opacity from 0 to 255 over 200 ms, from the frame that instantiates the
// template; with frames of 0.05 s that is a quarter of the way per frame.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/SamplePack.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/TestSandbox.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
void NoSleep(u32) {}

// The next frame lasts 0.05 s whatever the clock says: the frame runs with the time recorded
// last, and the bounds hold the one it records at its end (the game's start resets them, so
// they are set again before every frame).
void FixFrameTime(Game *game)
{
    game->SetMinFrameTime(0.05f);
    game->SetMaxFrameTime(0.05f);
    game->RecordFrameTime(0.05f);
}

HUDElement *Title(ClientEngine *engine)
{
    Game *game = engine->GetGame();
    GamePlayer *user = game ? game->GetCurrentPlayer() : nullptr;
    HUDTree *tree = user ? user->GetHUDTree() : nullptr;
    return tree ? tree->GetComponent("sample.title") : nullptr;
}
} // namespace

TEST(ClientEngineSampleHUD, TheTitleFadesInOverFourFrames)
{
    const std::string pack = SamplePack();
    struct stat info;
    ASSERT_EQ(stat(pack.c_str(), &info), 0) << "the build writes " << pack;
    TestSandbox sandbox;
    ASSERT_TRUE(sandbox.IsReady());
    PlatformSettings::Get().headless = true;
    PlatformEvents::Init();
    Game::SetSleepFunction(NoSleep);
    // The game's first frame runs the user's onInit, which instantiates the template; the
    // initial action moves the title in that same frame, by the game's starting frame time.
    ClientEngine *engine = StartSampleEngine();
    ASSERT_NE(engine, nullptr);
    HUDElement *title = Title(engine);
    ASSERT_NE(title, nullptr);
    EXPECT_GT(title->opacity, 0) << "the fade runs from the first frame";
    EXPECT_LT(title->opacity, 255);

    // Started again from transparent, with frames of 0.05 s: a quarter of 200 ms each.
    Game *game = engine->GetGame();
    HUDTree *tree = game->GetCurrentPlayer()->GetHUDTree();
    HUDAction *fadeIn = tree->GetAction("sample.fadeIn");
    ASSERT_NE(fadeIn, nullptr);
    tree->StopAction(fadeIn, false);
    title->SetOpacity(0);
    ASSERT_TRUE(tree->CallAction(fadeIn));
    std::vector<int> opacities;
    for (int frame = 0; frame < 5; ++frame)
    {
        FixFrameTime(game);
        ASSERT_EQ(engine->RunOneFrame(), 1);
        opacities.push_back(title->opacity);
    }
    EXPECT_EQ(opacities, (std::vector<int>{63, 127, 191, 255, 255}));
    EXPECT_FALSE(fadeIn->IsRunning());

    engine->GetGame()->Stop();
    engine->RunOneFrame();
    delete engine;
    Game::SetSleepFunction(nullptr);
    PlatformEvents::Shutdown();
}
