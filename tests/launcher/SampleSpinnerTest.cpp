// The sample pack, built by the project's tool, run in-process through the flat client API:
// the cube's AI model SampleSpinner turns it by 0.1 degree about the global Y axis in every
// frame that runs its onEnterFrame, and logs its hash code once and its yaw every 100 frames.
#include "ClientAPI.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientFixtures.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace
{
struct SampleSpinnerTest : SamplePackFixture
{
    void SetUp() override
    {
        SamplePackFixture::SetUp();
        ASSERT_TRUE(StartClient());
    }
    // The cube: the scene's object that runs SampleSpinner, and its instance of it.
    AIModelInstance *Spinner(Object *&cube) const
    {
        ClientEngine *engine = Client_GetEngine();
        Game *game = engine ? engine->GetGame() : nullptr;
        GamePlayer *user = game ? game->GetCurrentPlayer() : nullptr;
        Scene *scene = user ? user->GetScene() : nullptr;
        for (u32 i = 0; scene && i < scene->GetObjectCount(); ++i)
        {
            Object *object = scene->GetObjectAt(i);
            AIController *controller = AIController::Of(object);
            for (u32 j = 0; controller && j < controller->GetInstanceCount(); ++j)
            {
                AIModelInstance *instance = controller->GetInstance(j);
                if (instance->model && instance->model->GetModelName().Equals("SampleSpinner"))
                {
                    cube = object;
                    return instance;
                }
            }
        }
        return nullptr;
    }
    // The texts after "SampleSpinner: " in the log, in order.
    std::vector<std::string> SpinnerLines() const
    {
        std::vector<std::string> lines;
        std::istringstream log(LogText());
        const std::string mark = "] ... SampleSpinner: ";
        for (std::string line; std::getline(log, line);)
        {
            const size_t at = line.find(mark);
            if (at != std::string::npos)
                lines.push_back(line.substr(at + mark.size()));
        }
        return lines;
    }
};
} // namespace

TEST_F(SampleSpinnerTest, TheCubeTurnsAboutTheGlobalYAxisByItsFrames)
{
    Object *cube = nullptr;
    AIModelInstance *spinner = nullptr;
    for (int frame = 0; frame < 400 && (!spinner || SpinnerLines().size() < 3); ++frame)
    {
        Client_RunOneFrame();
        spinner = Spinner(cube);
    }
    ASSERT_NE(spinner, nullptr);
    // The frames that ran onEnterFrame: 100 for each yaw line, and the count since the last.
    const std::vector<std::string> lines = SpinnerLines();
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[0].size(), 8u) << lines[0];
    EXPECT_EQ(lines[0].find_first_not_of("0123456789abcdef"), std::string::npos) << lines[0];
    u32 index = 0;
    ASSERT_TRUE(spinner->model->variables.Find(String("nFrame"), index));
    const f32 sinceLastLine = spinner->variables.items[index].number;
    const f32 frames = 200.0f + sinceLastLine;
    const std::string yaw = "yaw ";
    for (u32 i = 1; i < lines.size(); ++i)
    {
        ASSERT_EQ(lines[i].rfind(yaw, 0), 0u) << lines[i];
        EXPECT_NEAR(std::stof(lines[i].substr(yaw.size())), 10.0f * f32(i), 0.01f) << lines[i];
    }

    // The global axes turned by 0.1 degree per frame, right-handedly about +Y.
    cube->UpdateTransforms(true);
    const f32 turn = frames * 0.1f * 0.017453292f;
    const Vector3 x = cube->transform.GetXAxis(Transform::kGlobalSpace);
    const Vector3 y = cube->transform.GetYAxis(Transform::kGlobalSpace);
    EXPECT_NEAR(x.x, std::cos(turn), 1e-4f);
    EXPECT_NEAR(x.y, 0.0f, 1e-4f);
    EXPECT_NEAR(x.z, -std::sin(turn), 1e-4f);
    EXPECT_NEAR(y.y, 1.0f, 1e-4f);
}
