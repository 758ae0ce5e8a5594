// The sample pack run headless: the HUD template's initial action "fadeIn" interpolates the
// title label's opacity from 0 to 255 over 200 ms, from the frame that instantiates the
// template; with frames of 0.05 s that is a quarter of the way per frame. The user AI draws
// on the pixel map of the component "canvas", whose texture then holds the map's pixels.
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
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"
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

HUDElement *SampleComponent(ClientEngine *engine, const char *tag)
{
    Game *game = engine->GetGame();
    GamePlayer *user = game ? game->GetCurrentPlayer() : nullptr;
    HUDTree *tree = user ? user->GetHUDTree() : nullptr;
    return tree ? tree->GetComponent(tag) : nullptr;
}

HUDElement *Title(ClientEngine *engine)
{
    return SampleComponent(engine, "sample.title");
}

// The texture reader of the texture tests, reached without their fixture.
struct SampleCanvasReader : TextureFixture
{
    using TextureFixture::ReadLevel;
};

// The sample engine started headless in a sandbox, after the game's first frame; stopped
// and deleted at the end.
class ClientEngineSampleHUD : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const std::string pack = SamplePack();
        struct stat info;
        ASSERT_EQ(stat(pack.c_str(), &info), 0) << "the build writes " << pack;
        ASSERT_TRUE(sandbox.IsReady());
        PlatformSettings::Get().headless = true;
        PlatformEvents::Init();
        Game::SetSleepFunction(NoSleep);
        engine = StartSampleEngine();
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override
    {
        if (engine)
        {
            engine->GetGame()->Stop();
            engine->RunOneFrame();
            delete engine;
        }
        Game::SetSleepFunction(nullptr);
        PlatformEvents::Shutdown();
    }

    TestSandbox sandbox;
    ClientEngine *engine = nullptr;
};
} // namespace

TEST_F(ClientEngineSampleHUD, TheTitleFadesInOverFourFrames)
{
    // The game's first frame runs the user's onInit, which instantiates the template; the
    // initial action moves the title in that same frame, by the game's starting frame time.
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
}

TEST_F(ClientEngineSampleHUD, TheCanvasTextureHoldsWhatTheUserAIDrew)
{
    HUDElement *canvas = SampleComponent(engine, "sample.canvas");
    ASSERT_NE(canvas, nullptr);
    GFXPixelMap *map = canvas->GetPixelMap();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->GetWidth(), 64);
    ASSERT_EQ(map->GetHeight(), 64);
    EXPECT_FALSE(map->IsLocked());
    // onInit filled the map and drew its diagonal in another colour.
    const u32 fill = 0x209080FFu, line = 0xFFE040FFu;
    for (u32 i = 0; i < 64; ++i)
    {
        EXPECT_EQ(map->GetPixel(i, i), line) << i;
        EXPECT_EQ(map->GetPixel(i, 63 - i), i == 63 - i ? line : fill) << i;
    }
    const Bytes texels = SampleCanvasReader::ReadLevel(map->GetTexture()->GetDeviceName(), 64, 64, 0);
    ASSERT_EQ(texels.size(), 64u * 64u * 4u);
    u32 wrong = 0;
    for (u32 y = 0; y < 64; ++y)
    {
        for (u32 x = 0; x < 64; ++x)
        {
            const u32 pixel = map->GetPixel(x, y);
            const u8 *texel = &texels[(y * 64 + x) * 4];
            const bool same = texel[0] == (pixel >> 24) && texel[1] == ((pixel >> 16) & 0xFF) &&
                              texel[2] == ((pixel >> 8) & 0xFF) && texel[3] == (pixel & 0xFF);
            if (!same && ++wrong <= 4)
                ADD_FAILURE() << "texel " << x << " " << y << " is not the map's pixel " << std::hex << pixel;
        }
    }
    EXPECT_EQ(wrong, 0u);
}
