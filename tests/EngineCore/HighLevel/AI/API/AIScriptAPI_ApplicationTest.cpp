// The script package "application": the current user's scene changed by name, the same
// scene again, names the game does not reference, and names with "/" added to the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"

namespace
{
class AIScriptAPI_ApplicationTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        ASSERT_TRUE(game->SetDefaultUserID(7));
        AIModel *model = NewModel("Api");
        AddHandler(model, "onRun",
                   "local uses = { application.setCurrentUserScene }\nassert ( loadstring ( code ) ) ( )", 0,
                   "code");
        Install(model);
        model->Release();
        // A scene file the game references.
        ASSERT_TRUE(WriteData("Scenes/keep", ""));
        Scene *written = WorldContext::Get().sceneFactory->GetScene(String("Known"));
        ASSERT_TRUE(written->Save());
        written->Release();
        game->AddSceneReference(String("Known"), 0);
    }
    std::string Change(const char *sceneName)
    {
        log.Clear();
        const std::vector<std::string> lines =
            Run(userInstance, std::string("trace ( tostring ( application.setCurrentUserScene ( '") +
                                  sceneName + "' ) ) )");
        return lines.empty() ? "" : lines[0];
    }
};
} // namespace

TEST_F(AIScriptAPI_ApplicationTest, CurrentUserSceneChangesByName)
{
    EXPECT_EQ(Change("Known"), "true");
    EXPECT_TRUE(log.Logged(kLogScripting, "Changing current user scene to : 'Known'"));
    ASSERT_NE(user->GetScene(), nullptr);
    EXPECT_STREQ(user->GetScene()->name.GetBuffer(), "Known");
    EXPECT_TRUE(user->GetScene()->IsLoaded());

    EXPECT_EQ(Change("Known"), "true");
    EXPECT_TRUE(log.channels.empty()) << "the scene the user is in: nothing logged";

    EXPECT_EQ(Change("Unknown"), "false");
    EXPECT_EQ(user->GetScene(), nullptr) << "a name the game does not reference";

    const u32 before = game->GetSceneCount();
    EXPECT_EQ(Change("Sub/Missing"), "false");
    EXPECT_EQ(game->GetSceneCount(), before + 1) << "added although its load failed";
    EXPECT_EQ(user->GetScene(), nullptr);
    EXPECT_EQ(Change("../Known"), "false") << "a name that climbs out of the data root";
}
