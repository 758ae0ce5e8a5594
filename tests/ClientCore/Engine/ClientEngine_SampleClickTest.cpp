// The sample pack run headless, answering a click injected into the kernel's input device as
// the platform pump would give it: the user AI's onMouseButtonDown logs its button and the
// pointer position through the log package, at the message flush of the same frame.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/SamplePack.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/TestSandbox.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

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
        input = Kernel::GetInstance()->GetInputDevice();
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
