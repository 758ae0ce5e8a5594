// Fixtures of the tests that run the engine in-process through the flat client API: a
// private working directory and HOME for each test, and the sample pack, built once per
// suite by the project's tool.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ClientAPI.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

// A private working directory and HOME, headless; the client is stopped and destroyed at
// the end.
class ClientHomeFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        home = temp / "home";
        work = temp / "work";
        mkdir(home.c_str(), 0755);
        mkdir(work.c_str(), 0755);
        ASSERT_EQ(getcwd(previous, sizeof(previous)), previous);
        ASSERT_EQ(chdir(work.c_str()), 0);
        const char *oldHome = std::getenv("HOME");
        savedHome = oldHome ? oldHome : "";
        setenv("HOME", home.c_str(), 1);
        // A test machine may have no sound card.
        setenv("ALSOFT_DRIVERS", "null", 1);
        PlatformSettings::Get().headless = true;
        PlatformEvents::Init();
    }
    void TearDown() override
    {
        Client_Stop();
        Client_Destroy();
        Client_SetLogCallbacks(nullptr, nullptr, nullptr);
        PlatformEvents::Shutdown();
        setenv("HOME", savedHome.c_str(), 1);
        ASSERT_EQ(chdir(previous), 0);
    }
    std::string LogText() const { return TestTempDir::ReadFile(home + "/QelClient.log"); }

    TestTempDir temp;
    std::string home, work, savedHome;
    char previous[1024];
};

// A player started on a pack holding one game, written by the engine's own game and pack
// writers, and run until the game plays.
class OneGamePackFixture : public ClientHomeFixture
{
  protected:
    void StartOneGamePack()
    {
        // The game file is written into the data directory (HOME), then only the pack holds it.
        ASSERT_TRUE(Client_Create(""));
        mkdir((home + "/Games").c_str(), 0755);
        // Content reaches no file while no game runs: the writer writes it as a game's own.
        FileContext::Get().SetContentRoot(String(home.c_str()));
        Game *written = Game::Create();
        written->name = "Demo";
        const bool saved = written->Save();
        written->Release();
        FileContext::Get().SetContentRoot(String());
        ASSERT_TRUE(saved);
        const std::string gameFile = TestTempDir::ReadFile(home + "/Games/Demo.gam");
        unlink((home + "/Games/Demo.gam").c_str());
        rmdir((home + "/Games").c_str());

        PakFile pack;
        pack.SetPath(String("built"));
        Buffer bytes;
        bytes.Append(static_cast<u32>(gameFile.size()), gameFile.data());
        pack.AddSourceData(String("Games/Demo.gam"), bytes, false);
        String folder(work.c_str());
        ASSERT_TRUE(pack.Build(String(), folder, false, true));

        Client_SetViewport(nullptr, 0, 0, 0, 0);
        Client_SetFullScreen(true);
        Client_SetMode(1);
        Client_Start(nullptr, ("file://" + work + "/built.qmk").c_str(), nullptr);
        // The first frame restarts the engine; the pack loads in one of the next.
        engine = Client_GetEngine();
        for (int frame = 0; frame < 3 && !engine->GetGame(); ++frame)
            Client_RunOneFrame();
        game = engine->GetGame();
        ASSERT_NE(game, nullptr);
    }

    ClientEngine *engine = nullptr;
    Game *game = nullptr;
};

// The sample pack, for the suite.
class SamplePackFixture : public ClientHomeFixture
{
  protected:
    static void SetUpTestSuite()
    {
        packFolder = new TestTempDir();
        const std::string make = std::string(QEL_MAKE_SAMPLE) + " " + QEL_SAMPLE_FOLDER + " " +
                                 (*packFolder / "QelMain.qmk") + " > /dev/null";
        packBuilt = std::system(make.c_str()) == 0;
    }
    static void TearDownTestSuite()
    {
        delete packFolder;
        packFolder = nullptr;
    }

    void SetUp() override
    {
        ClientHomeFixture::SetUp();
        ASSERT_TRUE(packBuilt) << "the sample pack could not be built";
    }

    // Creates the client and starts it on the sample pack, as the launcher does.
    static bool StartClient()
    {
        if (!Client_Create(""))
            return false;
        Client_SetViewport(nullptr, 0, 0, 0, 0);
        Client_SetFullScreen(true);
        Client_SetMode(1);
        Client_Start(nullptr, PackURI().c_str(), nullptr);
        return true;
    }
    static std::string PackURI() { return "file://" + (*packFolder / "QelMain.qmk"); }

    static inline TestTempDir *packFolder = nullptr;
    static inline bool packBuilt = false;
};
