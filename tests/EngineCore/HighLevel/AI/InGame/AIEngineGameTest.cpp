// The AI engine a game owns: the registry and table it binds and its resets.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AITestSupport.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/KernelFixture.h"

namespace
{
// Compares the AI engines of two games that exist side by side, then starts the first to see what
// its Lua state keeps.
class AIEngineTest : public KernelFixture
{
};
} // namespace

TEST_F(AIEngineTest, TheGameBindsTheKernelsRegistryAndTableAndResetsAtEveryStart)
{
    Game *game = Game::Create();
    ASSERT_NE(game, nullptr);
    AIEngine *engine = game->GetAIEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->GetPackageRegistry(), AIContext::Get().scriptPackageRegistry);
    EXPECT_EQ(engine->GetPluginEngineAPITable(), kernel->GetPluginEngineAPITable());
    EXPECT_EQ(GlobalType(engine->GetLuaState(), "ai"), LUA_TTABLE);

    Game *other = Game::Create();
    ASSERT_NE(other, nullptr);
    // The first game already has the kernel's table, so the second gets none.
    EXPECT_EQ(other->GetAIEngine()->GetPluginEngineAPITable(), nullptr);

    // Marks the state before the start: the reset must remove this global, yet the ai table has to
    // be there again afterwards.
    ASSERT_TRUE(engine->RunString("leftover = 1"));
    ASSERT_TRUE(game->Start());
    EXPECT_EQ(GlobalType(engine->GetLuaState(), "leftover"), LUA_TNIL);
    EXPECT_EQ(GlobalType(engine->GetLuaState(), "ai"), LUA_TTABLE);
    game->Stop();
    other->Release();
    game->Release();
}
