// The script package "user" saving and loading a user's environment through the client
// game manager's own environment services: local .qms files below a temporary data folder.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "ClientCore/Engine/GameManager.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIGameFixture.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"

namespace
{
class AIScriptAPI_UserEnvironmentTest : public AIGameFixture
{
  protected:
    void SetUp() override
    {
        AIGameFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        manager = new GameManager();
        // The game starts again under the manager, with a new Lua state, and is the current
        // game again.
        manager->SetGame(game, String("file:///p/QelMain.qmk"));
        GameContext::Get().SetCurrentGame(game);
        engine = game->GetAIEngine();
        L = engine->GetLuaState();
        lua_register(L, "trace", Trace);
        player = game->GetCurrentPlayer();
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(engine->RegisterPackage(AIScriptAPI::GetUserPackage()));
        AIModel *model = NewModel("Saver");
        AddHandler(model, "onRun", "assert ( loadstring ( code ) ) ( )", 0, "code");
        instance = player->GetAIController()->AddInstance(model);
        model->Release();
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override
    {
        delete manager;
        AIGameFixture::TearDown();
    }
    // Runs the text as the user's AI, with h its handle; what it traced, each value as text.
    std::vector<std::string> Lua(const std::string &code)
    {
        Traced().clear();
        AIVariable argument;
        argument.SetString(
            String(("local h = this.getUser ( ) local trace = function ( ... ) local t = { } "
                    "for i = 1, arg.n do t[i] = tostring ( arg[i] ) end _G.trace ( unpack ( t ) ) "
                    "end\n" +
                    code)
                       .c_str()));
        EXPECT_TRUE(instance->CallHandler("onRun", 1, &argument)) << code;
        return Traced();
    }

    GameManager *manager = nullptr;
    GamePlayer *player = nullptr;
    AIModelInstance *instance = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_UserEnvironmentTest, SavedValuesComeBackAfterAClear)
{
    EXPECT_EQ(Lua("user.setEnvironmentVariable ( h, 'score', 3.5 ) user.setEnvironmentVariable ( h, 'name', "
                  "'Ann' ) "
                  "user.setEnvironmentVariable ( h, 'alive', true )\n"
                  "trace ( user.saveEnvironment ( h ), user.getEnvironmentStatus ( h ), "
                  "user.getEnvironmentSaveResult ( h ) )"),
              std::vector<std::string>{"true 0 1"});
    EXPECT_EQ(access(Data("Saves/Default.qms").c_str(), F_OK), 0);
    EXPECT_EQ(
        Lua("trace ( user.clearEnvironment ( h ), user.getEnvironmentVariableCount ( h ) )\n"
            "trace ( user.loadEnvironment ( h, 'Default' ), user.getEnvironmentStatus ( h ), "
            "user.getEnvironmentLoadResult ( h ) )\n"
            "trace ( user.getEnvironmentVariable ( h, 'score' ), user.getEnvironmentVariable ( h, 'name' ), "
            "user.getEnvironmentVariable ( h, 'alive' ), user.getEnvironmentVariableCount ( h ) )"),
        (std::vector<std::string>{"true 0", "true 0 1", "3.5 Ann true 3"}));
}

TEST_F(AIScriptAPI_UserEnvironmentTest, RefusedNamesAndMissingFilesFail)
{
    // A name the services refuse: nothing is written, the save fails with -1, and so does
    // the next one.
    EXPECT_EQ(Lua("user.setEnvironmentVariable ( h, 'v', 1 ) user.setEnvironmentName ( h, '../x' )\n"
                  "trace ( user.saveEnvironment ( h ), user.getEnvironmentStatus ( h ), "
                  "user.getEnvironmentSaveResult ( h ) )\n"
                  "trace ( user.saveEnvironment ( h ), user.getEnvironmentStatus ( h ), "
                  "user.getEnvironmentSaveResult ( h ) )"),
              (std::vector<std::string>{"false 0 -1", "false 0 -1"}));
    EXPECT_NE(access(Data("x.qms").c_str(), F_OK), 0);
    EXPECT_NE(access(Data("Saves").c_str(), F_OK), 0) << "no save folder made for a refused name";

    // A load of a refused name fails too, and the name is the new one already.
    EXPECT_EQ(Lua("trace ( user.loadEnvironment ( h, '../y' ), user.getEnvironmentLoadResult ( h ), "
                  "user.getEnvironmentName ( h ), user.getEnvironmentVariable ( h, 'v' ) )"),
              std::vector<std::string>{"false -1 ../y 1"});
}
