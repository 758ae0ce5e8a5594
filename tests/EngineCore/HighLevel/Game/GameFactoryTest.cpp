// Game factory: loading games by name, the list of live games, the forwards to all games and
// the dump at shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GameFileBytes.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/ResourceFactory.h"

// Runs the GameFactory of GameContext on game files written to disk. A load returns the listed
// game of that name or reads its file, a game drops out of the list when its last reference goes,
// and the AllGames calls act on the listed games. WriteEmptyGame builds files by hand, while the
// last test has Game::Save write one. Every successful load gives the caller a reference, so tests
// pair loads with releases, except where shutdown is meant to find games still alive.
class GameFactoryTest : public GameFileFixture
{
  protected:
    void SetUp() override
    {
        GameFileFixture::SetUp();
        factory = GameContext::Get().gameFactory;
        ASSERT_NE(factory, nullptr);
    }
    // The smallest game of the current layout: no users' models, no scenes.
    void WriteEmptyGame(const std::string &name)
    {
        FileBytes file;
        file.Header("NcX", 16).U32(0).Text("").Byte(0).U32(0).Text("").Text("").U32(0).U32(0).U32(0);
        // Four chunks follow the header: a single zero, fifteen zeros, nothing at all, and a
        // single zero. The empty one is still opened and closed, since the chunks are told apart
        // by their order. The second is opened here and closed after the loop.
        file.BeginChunk().U32(0).EndChunk().BeginChunk();
        for (int i = 0; i < 15; ++i)
            file.U32(0);
        file.EndChunk().BeginChunk().EndChunk().BeginChunk().U32(0).EndChunk();
        WriteGame(name, file);
    }

    GameFactory *factory = nullptr;
};

TEST_F(GameFactoryTest, GamesAreFoundByNameOrLoaded)
{
    WriteEmptyGame("Demo");
    WriteEmptyGame("Demo2");
    Game *demo = factory->LoadGame(String("Demo"));
    ASSERT_NE(demo, nullptr);
    EXPECT_STREQ(demo->name.GetBuffer(), "Demo");
    EXPECT_FALSE(demo->IsModified()) << "the load clears the bit the factory set";
    // A second load of a listed name returns the same object with one more reference, here 2, and
    // adds no second entry.
    EXPECT_EQ(factory->LoadGame(String("Demo")), demo);
    EXPECT_EQ(demo->GetRefCount(), 2u);
    EXPECT_EQ(factory->GetGameCount(), 1u);
    Game *longer = factory->LoadGame(String("Demo2"));
    ASSERT_NE(longer, nullptr);
    EXPECT_NE(longer, demo) << "names compare by length first";
    EXPECT_EQ(factory->GetGame(1), longer);

    // No file of this name has been written yet, and an empty name is refused as well.
    EXPECT_EQ(factory->LoadGame(String("Later")), nullptr);
    EXPECT_EQ(factory->LoadGame(String("")), nullptr);
    EXPECT_EQ(factory->GetGameCount(), 2u) << "failed loads leave no entry";
    WriteEmptyGame("Later");
    Game *later = factory->LoadGame(String("Later"));
    ASSERT_NE(later, nullptr) << "the file is tried again";

    // One release for each of the two loads. The list itself holds no reference, so the second
    // release destroys the game and the count falls from 3 to 2.
    demo->Release();
    demo->Release();
    EXPECT_EQ(factory->GetGameCount(), 2u) << "a destroyed game leaves the list";
    EXPECT_EQ(factory->GetGame(0), longer) << "the others keep their order";
    longer->Release();
    later->Release();
    EXPECT_EQ(factory->GetGameCount(), 0u);
}

TEST_F(GameFactoryTest, ForwardsReachEveryListedGame)
{
    EXPECT_TRUE(factory->StartAllGames()) << "an empty list starts";
    WriteEmptyGame("One");
    WriteEmptyGame("Two");
    Game *one = factory->LoadGame(String("One"));
    Game *two = factory->LoadGame(String("Two"));
    EXPECT_TRUE(factory->StartAllGames());
    EXPECT_TRUE(one->IsRunning() && two->IsRunning());
    factory->PauseAllGames();
    EXPECT_TRUE(one->IsPaused() && two->IsPaused());
    factory->ResumeAllGames();
    EXPECT_TRUE(one->IsRunning() && two->IsRunning());
    // The first start logged its players too. Without this the count below would include them.
    log.Clear();
    factory->RestartAllGames();
    EXPECT_TRUE(one->IsRunning() && two->IsRunning());
    // One line for each of the two games: a restart creates the player again.
    EXPECT_EQ(LogCapture::Count(log.messages, "Created player 0"), 2u);
    factory->StopAllGames();
    EXPECT_FALSE(one->IsRunning() || two->IsRunning());
    one->Release();
    two->Release();
}

TEST_F(GameFactoryTest, ShutdownDumpsAndReleasesWhatIsStillAlive)
{
    WriteEmptyGame("Held");
    Game *held = factory->LoadGame(String("Held"));
    ASSERT_NE(held, nullptr);
    // The returned pointer is dropped on purpose. Its reference stays, which is why the dump shows
    // 'Held' with 2.
    factory->LoadGame(String("Held"));
    Game *unnamed = Game::Create();
    // AddGame takes no reference of its own, so this game is dumped with 1, and as 'Unknown'
    // because it has no name.
    ASSERT_TRUE(factory->AddGame(unnamed));
    log.Clear();
    kernel->Shutdown();
    const std::vector<std::string> dump = {
        "========================", "Dumping Game Factory :", "========================", "Games (2) :",
        "    -> 'Held' (2)",        "    -> 'Unknown' (1)",   "========================"};
    // The search is for the title, as the ruler line occurs three times in the dump and could
    // match elsewhere. The checks that follow make sure one line before it and six from it on
    // exist, so that stepping back and taking seven lines stays inside the log.
    auto start = std::find(log.messages.begin(), log.messages.end(), dump[1]);
    ASSERT_NE(start, log.messages.end());
    ASSERT_NE(start, log.messages.begin());
    ASSERT_GE(log.messages.end() - start, (long)dump.size() - 1);
    --start;
    EXPECT_EQ(std::vector<std::string>(start, start + dump.size()), dump);
    // Neither game ran a frame: neither has a frame rate to report as it goes.
    for (const std::string &line : log.messages)
        EXPECT_NE(line.rfind("Average FPS : ", 0), 0u) << line;
}

TEST_F(GameFactoryTest, ASmallSavedGameLoadsAndStartsWithItsUser)
{
    // The model's file has to exist before the resource factory is asked for it by name.
    WriteAIModel("Player");
    mkdir(Data("Games").c_str(), 0755);
    Game *written = Game::Create();
    written->name = "Sample";
    Resource *player = kernel->GetResourceFactory()->GetResource(kResourceAIModel, String("Player"));
    ASSERT_NE(player, nullptr);
    written->AddUserAIModel(static_cast<AIModel *>(player));
    // Gives back the reference from GetResource; the written game keeps the model in its own list
    // for the save.
    player->Release();
    ASSERT_TRUE(written->Save());
    // The written game is gone before the load, so what LoadGame returns can only come from the
    // saved file.
    written->Release();

    Game *game = factory->LoadGame(String("Sample"));
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->Start());
    GamePlayer *user = game->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    // The single instance is the "Player" model, which shows that the user model list survived the
    // save and the load.
    EXPECT_EQ(user->GetAIController()->GetInstanceCount(), 1u);
    EXPECT_EQ(game->GetSceneCount(), 0u);
    // A frame must run even though the game has no scene.
    EXPECT_TRUE(game->Update());
    game->Stop();
    game->Release();
}
