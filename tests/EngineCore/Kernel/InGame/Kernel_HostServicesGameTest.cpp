// Kernel host services that need a loaded game: the client options.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/KernelFixture.h"

namespace
{
class KernelHostServicesTest : public KernelFixture
{
};
} // namespace

TEST_F(KernelHostServicesTest, ClientOptionsNeedALoadedGameAndKeepTheirFirstValue)
{
    // No game has been added yet, so the call must leave the count at zero. The refusal has to
    // show up exactly once among the warnings and also as a debug entry.
    kernel->SetClientOption(String("lang"), String("fr"));
    EXPECT_EQ(
        LogCapture::Count(log.warnings, "Kernel::SetClientOption called while no game is loaded, ignored."),
        1u);
    EXPECT_TRUE(log.Logged(kLogDebug, "Kernel::SetClientOption called while no game is loaded, ignored."));
    EXPECT_EQ(kernel->GetClientOptionCount(), 0u);

    Game *game = Game::Create();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(GameContext::Get().gameFactory->AddGame(game));
    // Three calls make two entries: a later value does not replace the stored "fr", and an empty
    // value still gets an entry of its own, hence the count of 2 below.
    kernel->SetClientOption(String("lang"), String("fr"));
    kernel->SetClientOption(String("lang"), String("en"));
    kernel->SetClientOption(String("empty"), String());
    EXPECT_EQ(LogCapture::Count(log.messages, "Client option: lang = fr"), 1u);
    EXPECT_EQ(LogCapture::Count(log.messages, "Client option: lang = en"), 1u) << "logged, not stored";
    EXPECT_TRUE(log.Logged(kLogNone, "Client option: empty = "));
    ASSERT_NE(kernel->FindClientOption(String("lang")), nullptr);
    EXPECT_STREQ(kernel->FindClientOption(String("lang"))->GetBuffer(), "fr");
    EXPECT_EQ(kernel->FindClientOption(String("other")), nullptr);
    EXPECT_EQ(kernel->GetClientOptionCount(), 2u);
    game->Release();

    kernel->Shutdown();
    EXPECT_EQ(kernel->GetClientOptionCount(), 0u) << "Shutdown empties the options";
    // The kernel went down in mid-test, so it is started again, with the test layers installed
    // before Init, and the test ends with a running kernel.
    InstallTestLayers(*kernel);
    ASSERT_TRUE(kernel->Init(1));
}
