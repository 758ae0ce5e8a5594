// The sample pack run headless, answering clicks injected into the kernel's input device as
// the platform pump would give them: the user AI's onMouseButtonDown logs its button and the
// pointer position through the log package, at the message flush of the same frame; a click
// on the HUD's Button "next" gives the title label the text "Clicked", which the saved frame
// shows.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/SamplePack.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/TestSandbox.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"
#include "Platform/PlatformWindow.h"

namespace
{
std::vector<std::string> &Messages()
{
    static std::vector<std::string> lines;
    return lines;
}

void OnMessage(u32, const char *text)
{
    Messages().push_back(text ? text : "");
}

bool Logged(const std::string &line)
{
    for (const std::string &message : Messages())
    {
        if (message == line)
            return true;
    }
    return false;
}

// The pixels of a saved frame (an uncompressed TGA), header included; empty when unreadable.
std::string ReadFrameFile(const std::string &path)
{
    std::string bytes;
    if (FILE *file = std::fopen(path.c_str(), "rb"))
    {
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
            bytes.append(chunk, n);
        std::fclose(file);
    }
    return bytes;
}

class ClientEngineSampleClick : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        struct stat info;
        ASSERT_EQ(stat(SamplePack().c_str(), &info), 0) << "the build writes " << SamplePack();
        ASSERT_TRUE(sandbox.IsReady());
        PlatformSettings::Get().headless = true;
        PlatformEvents::Init();
        engine = StartSampleEngine();
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(engine->GetGame(), nullptr);
        input = DeviceContext::Get().inputDevice;
        ASSERT_NE(input, nullptr);
        // A headless player has no pointer of its own: the host offers one.
        input->EnableMouse();
        Messages().clear();
        Log::SetMessageCallback(OnMessage);
    }
    void TearDown() override
    {
        Log::SetMessageCallback(nullptr);
        if (engine)
        {
            if (Game *game = engine->GetGame())
                game->Stop();
            engine->RunOneFrame();
            delete engine;
        }
        PlatformEvents::Shutdown();
    }
    // A press and a release at a viewport point, one frame each.
    void Click(Vector2 p)
    {
        input->PushMouseMove(p);
        input->PushMouseButton(0, true);
        ASSERT_EQ(engine->RunOneFrame(), 1);
        input->PushMouseButton(0, false);
        ASSERT_EQ(engine->RunOneFrame(), 1);
    }

    HUDTree *Tree() const
    {
        GamePlayer *user = engine->GetGame() ? engine->GetGame()->GetCurrentPlayer() : nullptr;
        return user ? user->GetHUDTree() : nullptr;
    }
    // Saves the last presented frame into the sandbox; its bytes.
    std::string SaveFrame(const char *name)
    {
        const std::string path = sandbox.Root() + "/" + name;
        PlatformSettings::Get().frameCaptureFile = String(path.c_str());
        EXPECT_TRUE(PlatformWindow::SaveLastFrame());
        PlatformSettings::Get().frameCaptureFile = String();
        return ReadFrameFile(path);
    }

    TestSandbox sandbox;
    ClientEngine *engine = nullptr;
    InputDevice *input = nullptr;
};
} // namespace

TEST_F(ClientEngineSampleClick, UserAIHearsTheButtonDown)
{
    input->PushMouseMove({0.5f, -0.25f});
    input->PushMouseButton(0, true);
    ASSERT_EQ(engine->RunOneFrame(), 1);
    EXPECT_TRUE(Logged("SampleUser.onMouseButtonDown 0 0.5 -0.25")) << "logged in the frame of the press";
    input->PushMouseButton(0, false);
    ASSERT_EQ(engine->RunOneFrame(), 1);
    size_t lines = 0;
    for (const std::string &message : Messages())
        lines += message.rfind("SampleUser.onMouseButtonDown", 0) == 0;
    EXPECT_EQ(lines, 1u) << "the release is no button down";
}

TEST_F(ClientEngineSampleClick, TheNextButtonRetitlesTheLabel)
{
    HUDTree *tree = Tree();
    ASSERT_NE(tree, nullptr);
    HUDElement *title = tree->GetComponent("sample.title");
    HUDElement *next = tree->GetComponent("sample.next");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetType(), kHUDComponentButton);
    // The title's fade-in ends within 200 ms of game time, however fast the frames run
    // (a headless frame may take well under a millisecond); the terrain's leaves stream their
    // textures one a frame through the file manager's preloads, which take what time they take.
    Scene *scene = engine->GetGame()->GetCurrentPlayer()->GetScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->GetTerrain(), nullptr);
    for (int i = 0; i < 5000 && (title->opacity < 255 || scene->GetTerrain()->GetStatus() < 1.0f); ++i)
        ASSERT_EQ(engine->RunOneFrame(), 1);
    ASSERT_EQ(title->opacity, 255);
    ASSERT_EQ(scene->GetTerrain()->GetStatus(), 1.0f);
    // The objects' AI models stop (the cube turns under its own), so that only the click
    // changes the frame.
    for (u32 i = 0; i < scene->GetObjectCount(); ++i)
    {
        AIController *controller = AIController::Of(scene->GetObjectAt(i));
        for (u32 j = 0; controller && j < controller->GetInstanceCount(); ++j)
            controller->GetInstance(j)->flags &= ~AIModelInstance::kFlagActive;
    }
    ASSERT_EQ(engine->RunOneFrame(), 1);
    const std::string before = SaveFrame("before.tga");

    // Inside the button (x -0.25 to 0.25, y -0.8 to -0.6), at values the log prints exactly.
    EXPECT_STREQ(title->GetText().GetBuffer(), "Qel sample: set from Lua");
    Click({0.125f, -0.75f});
    EXPECT_STREQ(title->GetText().GetBuffer(), "Clicked");
    EXPECT_TRUE(Logged("SampleUser.onMouseButtonDown 0 0.125 -0.75"));
    ASSERT_EQ(engine->RunOneFrame(), 1);
    const std::string after = SaveFrame("after.tga");

    // 1024 x 600 at 3 or 4 bytes a pixel: the frames differ, and only within the title's box
    // (x -0.6 to 0.6, y 0.55 to 0.85 of the viewport), whichever way the rows run.
    ASSERT_GT(before.size(), 18u + 1024u * 600u * 3u);
    ASSERT_EQ(before.size(), after.size());
    const size_t pixelBytes = (before.size() - 18) / (1024u * 600u);
    size_t inside = 0, outside = 0;
    for (size_t i = 18; i + pixelBytes <= before.size(); i += pixelBytes)
    {
        if (before.compare(i, pixelBytes, after, i, pixelBytes) == 0)
            continue;
        const size_t pixel = (i - 18) / pixelBytes, x = pixel % 1024, row = pixel / 1024;
        const bool inX = x >= 200 && x <= 824;
        const bool inY = (row >= 40 && row <= 140) || (row >= 600 - 140 && row <= 600 - 40);
        (inX && inY ? inside : outside) += 1;
    }
    EXPECT_GT(inside, 100u) << "the new text shows";
    EXPECT_EQ(outside, 0u);
}
