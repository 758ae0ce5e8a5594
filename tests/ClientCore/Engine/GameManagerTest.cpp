// GameManager: the game identifier, binding and unbinding with the callbacks, the pending
// environment document and the loading of environment documents.
#include "ClientCore/Engine/GameManager.h"

#include <unistd.h>

#include <cstdlib>

#include <string>

#include <gtest/gtest.h>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/TestContentRoot.h"

namespace
{
class GameManagerTest : public KernelFixture
{
  protected:
    void TearDown() override
    {
        delete manager;
        for (Game *game : games)
            game->Release();
        KernelFixture::TearDown();
    }
    Game *NewGame(const char *name, u32 identifier = 0)
    {
        Game *game = Game::Create();
        game->name = name;
        game->SetIdentifier(identifier);
        games.push_back(game);
        return game;
    }

    GameManager *manager = new GameManager();
    std::vector<Game *> games;
};
} // namespace

TEST_F(GameManagerTest, IdentifierFromTheGameFileOrFromTheName)
{
    const struct
    {
        const char *name;
        u32 stored;
        u32 identifier;
    } cases[] = {
        {"Demo", 0, CRC32::Compute(4, "Demo") ^ 0x203Cu},
        {"", 0, 0x203Cu},
        {"Demo", 0x00C0FFEEu, 0x00C0FFEEu},
    };
    for (const auto &c : cases)
    {
        manager->SetGame(NewGame(c.name, c.stored), String("file:///p/QelMain.qmk"));
        EXPECT_EQ(manager->GetGameIdentifier(), c.identifier) << c.name;
        char text[16];
        std::snprintf(text, sizeof(text), "%.8x", c.identifier);
        EXPECT_STREQ(manager->GetGameIdentifierText().GetBuffer(), text);
    }
    // Leading zeros are kept.
    EXPECT_STREQ(manager->GetGameIdentifierText().GetBuffer(), "00c0ffee");
    EXPECT_STREQ(manager->GetPackName().GetBuffer(),
                 GetLegacyCacheEntryFileName(String("file:///p/QelMain.qmk")).GetBuffer());
    EXPECT_EQ(std::string(manager->GetSaveRoot().GetBuffer()), dir.Path() + "/Saves");
    EXPECT_STREQ(manager->GetSaveFolder().GetBuffer(), manager->GetSaveRoot().GetBuffer());
}

TEST_F(GameManagerTest, BindingRestartsTheGameWithTheCallbacksAndUnbindingForgetsIt)
{
    Game *game = NewGame("Demo");
    ASSERT_TRUE(game->Start());
    manager->SetGame(game, String());
    EXPECT_TRUE(game->IsRunning());
    EXPECT_EQ(manager->GetGame(), game);
    EXPECT_EQ(game->GetUserSceneChangedCallbackUser(), manager);
    // Started once more: its default user exists again.
    EXPECT_NE(game->GetCurrentPlayer(), nullptr);

    manager->SetGame(nullptr, String());
    EXPECT_EQ(manager->GetGame(), nullptr);
    EXPECT_EQ(manager->GetGameIdentifier(), 0u);

    // Destroyed while bound: the game keeps none of its callbacks.
    manager->SetGame(game, String());
    delete manager;
    manager = nullptr;
    EXPECT_EQ(game->GetUserSceneChangedCallback(), nullptr);
    EXPECT_EQ(game->GetUserSceneChangedCallbackUser(), nullptr);
}

TEST_F(GameManagerTest, PendingDocumentAppliedOnceToTheBoundGame)
{
    const char *document = "<Env><VE i=\"0\" n=\"Cfg\"><V t=\"1\" n=\"lives\">3</V>"
                           "<V t=\"4\" n=\"list\"><V t=\"2\">a</V><V t=\"3\">false</V></V></VE></Env>";
    // Without a game nothing happens, the document stays pending.
    ASSERT_TRUE(manager->Parse(document));
    manager->Update();
    EXPECT_FALSE(manager->IsEmpty());

    NetworkManager network;
    network.Init(kernel, manager);
    manager->SetNetworkManager(&network);
    Game *game = NewGame("Demo");
    manager->SetGame(game, String());
    GamePlayer *player = game->GetCurrentPlayer();
    ASSERT_NE(player, nullptr);
    manager->Update();
    EXPECT_TRUE(manager->IsEmpty());
    EXPECT_STREQ(player->environmentName.GetBuffer(), "Cfg");
    EXPECT_FLOAT_EQ(player->GetEnvironmentVariable(String("lives"))->number, 3.0f);
    // Tables are written for the server but not read back from it.
    ASSERT_EQ(player->GetEnvironmentVariableCount(), 1u);

    // A document naming no user of the game, or without "VE", is dropped all the same.
    ASSERT_TRUE(manager->Parse("<Env><VE i=\"7\"><V t=\"1\" n=\"x\">1</V></VE></Env>"));
    manager->Update();
    EXPECT_TRUE(manager->IsEmpty());
    ASSERT_TRUE(manager->Parse("<Env/>"));
    manager->Update();
    EXPECT_TRUE(manager->IsEmpty());
    EXPECT_EQ(player->GetEnvironmentVariableCount(), 1u);

    // A "VE" without children leaves a nil placeholder.
    ASSERT_TRUE(manager->Parse("<Env><VE userId=\"0\"/></Env>"));
    manager->Update();
    EXPECT_EQ(player->GetEnvironmentVariableCount(), 2u);
    EXPECT_EQ(player->GetEnvironmentVariable(String("__Dummy__"))->type, AIVariable::kTypeNil);
}

TEST_F(GameManagerTest, EnvironmentDocumentsFromFiles)
{
    EXPECT_FALSE(manager->LoadEnvironmentFromURL(String(), true));
    // A file that cannot be read is a failure, nothing pending.
    EXPECT_FALSE(manager->LoadEnvironmentFromURL(String("file:///nowhere/env.xml"), true));
    EXPECT_TRUE(manager->IsEmpty());

    ASSERT_TRUE(WriteData("env.xml", "<Env><VE i=\"0\"/></Env>"));
    const String inside(("file://" + Data("env.xml")).c_str());
    EXPECT_TRUE(manager->LoadEnvironmentFromURL(inside, false));
    EXPECT_FALSE(manager->IsEmpty());
    manager->Clear();

    // Outside the data directory only the host's own configuration is read; "file:/"
    // inside a URL makes nothing local.
    TestTempDir other;
    ASSERT_TRUE(TestTempDir::WriteFile(other / "env.xml", "<Env><VE i=\"0\"/></Env>"));
    const String outside(("file://" + (other / "env.xml")).c_str());
    EXPECT_FALSE(manager->LoadEnvironmentFromURL(outside, false));
    EXPECT_TRUE(manager->IsEmpty());
    EXPECT_TRUE(manager->LoadEnvironmentFromURL(outside, true));
    EXPECT_FALSE(manager->IsEmpty());
    manager->Clear();
    EXPECT_FALSE(
        manager->LoadEnvironmentFromURL(String(("http://host/?u=file:/" + Data("env.xml")).c_str()), false));
    EXPECT_TRUE(manager->IsEmpty());

    // Confined to the game's folder (the data directory, here named relative to the working
    // folder), a game's configuration is read there by its absolute path or a relative one,
    // and nothing outside it is, however named.
    String resolved;
    ASSERT_TRUE(FileUtils::ResolvePath(String(Data("").c_str()), resolved));
    const std::string game = resolved.GetBuffer();
    char *previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(game.substr(0, game.rfind('/')).c_str()), 0);
    const String dataPath = Kernel::GetInstance()->GetDataPath();
    Kernel::GetInstance()->SetDataPath(String((game.substr(game.rfind('/') + 1) + "/").c_str()));
    {
        TestContentRoot confined(game.substr(game.rfind('/') + 1));
        for (const std::string &url :
             {"file://" + game + "/env.xml", std::string("file://env.xml"),
              std::string("file://") + Kernel::GetInstance()->GetDataPath().GetBuffer() + "env.xml"})
        {
            EXPECT_TRUE(manager->LoadEnvironmentFromURL(String(url.c_str()), false)) << url;
            manager->Clear();
        }
        EXPECT_FALSE(manager->LoadEnvironmentFromURL(outside, false));
        EXPECT_FALSE(manager->LoadEnvironmentFromURL(
            String(("file://" + game + "/../" + (other / "env.xml")).c_str()), false));
        EXPECT_TRUE(manager->IsEmpty());
    }
    Kernel::GetInstance()->SetDataPath(dataPath);
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
}
