// ClientEngine frames: the state machine from the restart to the running game, the pack and
// its continuation packs, configurations, the "QelOption." variables and failed loads.
#include "ClientCore/Engine/ClientEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Engine/SystemInfo.h"
#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/SystemPlatform.h"
#include "EngineCore/LowLevel/Core/TestFileSizeLimit.h"
#include "EngineCore/LowLevel/Core/TestSandbox.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
typedef std::vector<std::pair<std::string, std::string>> Entries;

std::vector<std::string> &Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

void Capture(u32, const char *text)
{
    Lines().push_back(text);
}

// An engine started in a private working directory and HOME, headless; the game file
// "Games/Demo.gam" is written by the game writer, then removed from the disk so that only
// the packs hold it.
struct ClientEngineFrameTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.IsReady());
        PlatformSettings::Get().headless = true;
        PlatformEvents::Init();
        Lines().clear();
        Log::SetMessageCallback(Capture);
        Log::SetWarningCallback(Capture);
        Log::SetErrorCallback(Capture);
    }
    void TearDown() override
    {
        delete engine;
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        PlatformEvents::Shutdown();
    }

    ClientEngine &Start(u32 mode)
    {
        engine = new ClientEngine();
        engine->SetMode(mode);
        EXPECT_TRUE(engine->Init());
        // As the launcher sets it up: no host window, full screen.
        engine->SetViewport(nullptr, 0, 0, 0, 0);
        engine->SetFullScreen(true);
        mkdir((home + "/Games").c_str(), 0755);
        // Content reaches no file while no game runs: the writer writes it as a game's own.
        FileContext::Get().SetContentRoot(String(home.c_str()));
        Game *game = Game::Create();
        game->name = "Demo";
        EXPECT_TRUE(game->Save());
        game->Release();
        FileContext::Get().SetContentRoot(String());
        gameFile = TestTempDir::ReadFile(home + "/Games/Demo.gam");
        unlink((home + "/Games/Demo.gam").c_str());
        rmdir((home + "/Games").c_str());
        return *engine;
    }
    // A pack written by the pack writer as `file` in the working directory.
    std::string Pack(const std::string &file, const Entries &entries)
    {
        PakFile pack;
        pack.SetPath(String("built"));
        for (const auto &entry : entries)
        {
            Buffer bytes;
            bytes.Append(static_cast<u32>(entry.second.size()), entry.second.data());
            pack.AddSourceData(String(entry.first.c_str()), bytes, false);
        }
        String folder(work.c_str());
        EXPECT_TRUE(pack.Build(String(), folder, false, true));
        const std::string path = work + "/" + file;
        EXPECT_EQ(rename((work + "/built.qmk").c_str(), path.c_str()), 0);
        return path;
    }
    std::string GamePack(const std::string &file) { return Pack(file, {{"Games/Demo.gam", gameFile}}); }
    static String URI(const std::string &path) { return String(("file://" + path).c_str()); }
    static bool Logged(const std::string &line)
    {
        for (const std::string &l : Lines())
            if (l == line)
                return true;
        return false;
    }
    static size_t IndexOf(const std::string &line)
    {
        for (size_t i = 0; i < Lines().size(); ++i)
            if (Lines()[i] == line)
                return i;
        return Lines().size();
    }
    // A restart frame unloads what runs; the pack loads in the next frame.
    int Launch(const String &packURI, const char *config = "none", bool fromHost = true)
    {
        engine->RequestRestart();
        EXPECT_EQ(engine->RunOneFrame(), 0);
        EXPECT_EQ(engine->GetGame(), nullptr);
        if (fromHost)
            engine->LaunchPackFromHost(packURI, String(config));
        else
            ClientEngine::OnLaunchPack(packURI, String(config), engine);
        return engine->RunOneFrame();
    }

    TestSandbox sandbox;
    const std::string &home = sandbox.Home();
    const std::string &work = sandbox.Work();
    std::string gameFile;
    ClientEngine *engine = nullptr;
};
} // namespace

TEST(ClientEngineContinuationNames, LastCharactersOverwritten)
{
    const struct
    {
        u32 index;
        const char *name;
    } cases[] = {{1, "file:///d/QelMain.q01"},
                 {9, "file:///d/QelMain.q09"},
                 {10, "file:///d/QelMain.q10"},
                 {42, "file:///d/QelMain.q42"},
                 {100, "file:///d/QelMainq100"}};
    for (const auto &c : cases)
        EXPECT_STREQ(
            ClientEngine::MakeContinuationPackName(String("file:///d/QelMain.qmk"), c.index).GetBuffer(),
            c.name);
    EXPECT_TRUE(ClientEngine::MakeContinuationPackName(String("ab"), 1).IsEmpty());
}

TEST_F(ClientEngineFrameTest, PackAndContinuationPacksLoadedThenTheGameRuns)
{
    ClientEngine &client = Start(kClientModePlayer);
    const std::string main = GamePack("QelMain.qmk");
    const std::string first = Pack("QelMain.q01", {{"Resources/One.txt", "one"}});
    const std::string second = Pack("QelMain.q02", {{"Resources/Two.txt", "two"}});
    // A fourth without a third: the search stops at the first missing one.
    Pack("QelMain.q04", {{"Resources/Four.txt", "four"}});

    EXPECT_EQ(Launch(URI(main)), 1);
    EXPECT_EQ(client.GetState(), kClientStateRunning);
    ASSERT_NE(client.GetGame(), nullptr);
    EXPECT_TRUE(client.GetGame()->IsRunning());
    EXPECT_EQ(client.GetKernel()->GetFileManager()->GetPackCount(), 3u);

    const std::string uri = URI(main).GetBuffer();
    const size_t loading = IndexOf("Loading " + uri);
    const size_t loaded = IndexOf(uri + " loaded");
    const size_t firstLoaded = IndexOf(first + " loaded");
    const size_t secondLoaded = IndexOf(second + " loaded");
    const size_t game = IndexOf("Loading game 'Demo'");
    const size_t path = IndexOf("Application Pack Path : " + work + "/ (from " + uri + ")");
    EXPECT_LT(loading, loaded);
    EXPECT_LT(loaded, firstLoaded);
    EXPECT_LT(firstLoaded, secondLoaded);
    EXPECT_LT(secondLoaded, game);
    EXPECT_LT(game, path);
    EXPECT_LT(path, Lines().size());
    EXPECT_FALSE(Logged(work + "/QelMain.q04 loaded"));
    EXPECT_STREQ(client.GetGame()->GetPackDirectory().GetBuffer(), (work + "/").c_str());

    // Frames run until the game ends; the next frame unloads it.
    EXPECT_EQ(client.RunOneFrame(), 1);
    client.GetGame()->Stop();
    EXPECT_EQ(client.RunOneFrame(), 0);
    EXPECT_TRUE(client.HasStopped());
    EXPECT_EQ(client.RunOneFrame(), 0);
    EXPECT_EQ(client.GetGame(), nullptr);
}

TEST_F(ClientEngineFrameTest, EachGameRunsInAFolderOfItsOwnBelowThePlayers)
{
    ClientEngine &client = Start(kClientModePlayer);
    const String first = URI(GamePack("First.qmk"));
    // The same game from another pack file is another game: a local pack's origin is its file.
    const String second = URI(GamePack("Second.qmk"));
    const struct
    {
        String uri;
        std::string folder;
    } runs[] = {
        {first, home + "/" + SystemInfo::GetApplicationDataFolder(first, String("Demo")).GetBuffer()},
        {second, home + "/" + SystemInfo::GetApplicationDataFolder(second, String("Demo")).GetBuffer()},
        {first, home + "/" + SystemInfo::GetApplicationDataFolder(first, String("Demo")).GetBuffer()},
    };
    EXPECT_NE(runs[0].folder, runs[1].folder);
    // A run killed during a save left its temporary file: it goes when the game loads.
    const std::string stale =
        runs[0].folder + "Saves/Slot.qms.qel-" + std::to_string(EndedProcessId()) + "-0.tmp";
    ASSERT_TRUE(FileUtils::CreateDirectory(String((runs[0].folder + "Saves").c_str())));
    ASSERT_TRUE(TestTempDir::WriteFile(stale, "left"));
    for (const auto &run : runs)
    {
        // Launched by the running game, as a start pack launches the next.
        if (client.GetGame())
        {
            EXPECT_TRUE(client.GetKernel()->LaunchPack(run.uri, String("none")));
            EXPECT_EQ(client.RunOneFrame(), 1);
        }
        else
        {
            EXPECT_EQ(Launch(run.uri), 1);
        }
        ASSERT_NE(client.GetGame(), nullptr);
        EXPECT_EQ(run.folder.rfind(home + "/GameData/Demo-", 0), 0u) << run.folder;
        EXPECT_STREQ(client.GetKernel()->GetDataPath().GetBuffer(), run.folder.c_str());
        EXPECT_STREQ(client.GetCacheManager()->GetDirectory().GetBuffer(), (run.folder + "Cache/").c_str());
        EXPECT_STREQ(client.GetGameManager()->GetSaveFolder().GetBuffer(), (run.folder + "Saves").c_str());
        EXPECT_TRUE(Logged("Application Data Folder : " + run.folder));
        // The device is one for every game: its properties stay in the player's folder.
        String properties;
        EXPECT_TRUE(SystemPlatform::GetDevicePropertiesPath(properties));
        EXPECT_STREQ(properties.GetBuffer(), (home + "/DeviceProperties").c_str());
        EXPECT_NE(access(stale.c_str(), F_OK), 0);
        // The packs the player starts stay in its own cache; the packs of the game before
        // are shut.
        EXPECT_STREQ(client.GetPackCache()->GetDirectory().GetBuffer(), (home + "/Cache/").c_str());
        EXPECT_EQ(client.GetKernel()->GetFileManager()->GetPackCount(), 1u);
    }

    // Without a game the data path is the player's folder again.
    client.GetGame()->Stop();
    EXPECT_EQ(client.RunOneFrame(), 0);
    EXPECT_EQ(client.RunOneFrame(), 0);
    EXPECT_EQ(client.GetGame(), nullptr);
    EXPECT_STREQ(client.GetKernel()->GetDataPath().GetBuffer(), (home + "/").c_str());
}

// With the option to empty the cache on quit, the game's cache files go when the game ends,
// reached in the game's folder before the player leaves it.
TEST_F(ClientEngineFrameTest, AGamesCacheIsEmptiedWhenItEndsIfTheOptionsSaySo)
{
    ClientEngine &client = Start(kClientModePlayer);
    const String uri = URI(GamePack("Emptied.qmk"));
    for (const bool empty : {false, true})
    {
        client.GetOptions()->SetEmptyCacheOnQuit(empty);
        EXPECT_EQ(Launch(uri), 1);
        ASSERT_NE(client.GetGame(), nullptr);
        Buffer data;
        ASSERT_TRUE(data.Append(4, "kept"));
        ASSERT_TRUE(client.GetKernel()->StoreCacheFile(String("notes.xyz"), data));
        const std::string entry = std::string(client.GetCacheManager()->GetDirectory().GetBuffer()) +
                                  GetCacheEntryFileName(String("notes.xyz")).GetBuffer();
        ASSERT_EQ(TestTempDir::ReadFile(entry), "SEC2kept");
        client.GetGame()->Stop();
        EXPECT_EQ(client.RunOneFrame(), 0);
        EXPECT_EQ(client.RunOneFrame(), 0);
        EXPECT_EQ(client.GetGame(), nullptr);
        EXPECT_EQ(access(entry.c_str(), F_OK) == 0, !empty) << (empty ? "emptied" : "kept");
    }
}

TEST_F(ClientEngineFrameTest, MissingCorruptAndGamelessPacksEndTheLoop)
{
    ClientEngine &client = Start(kClientModePlayer);
    const String missing = URI(work + "/Nowhere.qmk");
    EXPECT_EQ(Launch(missing), 0);
    EXPECT_TRUE(Logged(std::string(missing.GetBuffer()) + " failed to load"));
    EXPECT_TRUE(client.HasStopped());
    EXPECT_EQ(client.GetGame(), nullptr);

    ASSERT_TRUE(TestTempDir::WriteFile(work + "/Corrupt.qmk", "this is no pack"));
    const String corrupt = URI(work + "/Corrupt.qmk");
    EXPECT_EQ(Launch(corrupt), 0);
    EXPECT_TRUE(Logged(std::string(corrupt.GetBuffer()) + " failed to load"));
    EXPECT_EQ(client.GetGame(), nullptr);

    // Names that are no pack's, present or not, files or folders, fail the same way at once
    // (the cache would serve them as plain files that never complete as packs).
    ASSERT_TRUE(TestTempDir::WriteFile(work + "/notes.txt", "no pack"));
    mkdir((work + "/folder").c_str(), 0755);
    for (const std::string &path : {work + "/notes.txt", work + "/folder", work + "/.", std::string("/")})
    {
        const String uri = URI(path);
        Lines().clear();
        EXPECT_EQ(Launch(uri), 0) << path;
        EXPECT_TRUE(Logged("Loading " + std::string(uri.GetBuffer()))) << path;
        EXPECT_TRUE(Logged(std::string(uri.GetBuffer()) + " failed to load")) << path;
        EXPECT_TRUE(client.HasStopped());
    }

    const String gameless = URI(Pack("Gameless.qmk", {{"Resources/a.txt", "a"}}));
    EXPECT_EQ(Launch(gameless), 0);
    EXPECT_TRUE(Logged(std::string(gameless.GetBuffer()) + " loaded"));
    EXPECT_TRUE(Logged("Cannot load Application : "));
    EXPECT_EQ(client.GetGame(), nullptr);
}

// The URLs the engine logs (the start pack's document, a pack's) show no password; the
// document the game gets keeps them whole.
TEST_F(ClientEngineFrameTest, ItsLogShowsNoPasswordOfAURL)
{
    ClientEngine &client = Start(kClientModePlayer);
    client.SetStartURL(URI(GamePack("Start.qmk")));
    client.SetStartUpXML(
        String("<QelStartUp><VE i=\"0\" n=\"Startup\">"
               "<V t=\"2\" n=\"QelStartUpOptions.PackURI\">http://player:SECRET1@h:8410/p.qmk</V>"
               "<V t=\"2\" n=\"QelStartUpOptions.ConfigURI\">//player:SECRET2@h/c.xml</V>"
               "</VE></QelStartUp>"));
    client.RequestRestart();
    EXPECT_EQ(client.RunOneFrame(), 0);
    EXPECT_EQ(client.RunOneFrame(), 1);
    EXPECT_EQ(client.GetState(), kClientStateStartPackRunning);
    EXPECT_TRUE(Logged("<QelStartUp><VE i=\"0\" n=\"Startup\">"
                       "<V t=\"2\" n=\"QelStartUpOptions.PackURI\">http://***@h:8410/p.qmk</V>"
                       "<V t=\"2\" n=\"QelStartUpOptions.ConfigURI\">//***@h/c.xml</V></VE></QelStartUp>"));
    client.RunOneFrame();
    ASSERT_NE(client.GetGame(), nullptr);
    const AIVariable *pack =
        client.GetGame()->GetCurrentPlayer()->GetEnvironmentVariable(String("QelStartUpOptions.PackURI"));
    ASSERT_NE(pack, nullptr);
    EXPECT_STREQ(pack->stringBuffer, "http://player:SECRET1@h:8410/p.qmk");

    client.SetStartURL(String());
    const std::string missing = "file://player:SECRET3@" + work + "/Nowhere.qmk";
    EXPECT_EQ(Launch(String(missing.c_str())), 0);
    EXPECT_TRUE(Logged("Loading file://***@" + work + "/Nowhere.qmk"));
    EXPECT_TRUE(Logged("file://***@" + work + "/Nowhere.qmk failed to load"));
    for (const std::string &line : Lines())
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

// The open of a FIFO waits for a writer, for ever: a pack path that is no regular file
// fails to load at once, as a missing one does.
TEST_F(ClientEngineFrameTest, APackPathThatIsNoRegularFileFailsToLoadAtOnce)
{
    ClientEngine &client = Start(kClientModePlayer);
    const std::string fifo = work + "/Pipe.qmk";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    paktest::FifoRescue rescue(fifo, 5);
    const String uri = URI(fifo);
    EXPECT_EQ(Launch(uri), 0);
    EXPECT_FALSE(rescue.Release()) << "the pack's open waited on the FIFO";
    EXPECT_TRUE(Logged("Cache : '" + fifo + "' is not a regular file"));
    EXPECT_TRUE(Logged(std::string(uri.GetBuffer()) + " failed to load"));
    EXPECT_TRUE(client.HasStopped());
    EXPECT_EQ(client.GetGame(), nullptr);
}

TEST_F(ClientEngineFrameTest, ConfigurationTextAppliedBeforeTheGameRuns)
{
    ClientEngine &client = Start(kClientModePlayer);
    const String uri = URI(GamePack("QelMain.qmk"));
    EXPECT_EQ(Launch(uri,
                     "<Env><VE i=\"0\" n=\"Saved\"><V t=\"1\" n=\"score\">12</V><V t=\"2\" n=\"who\">Ann</V>"
                     "</VE></Env>"),
              1);
    // The text is the document: it is applied in the frame that loads the pack.
    EXPECT_EQ(client.GetState(), kClientStateRunning);
    GamePlayer *player = client.GetGame()->GetCurrentPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->environmentName.GetBuffer(), "Saved");
    EXPECT_FLOAT_EQ(player->GetEnvironmentVariable(String("score"))->number, 12.0f);
    EXPECT_STREQ(player->GetEnvironmentVariable(String("who"))->stringBuffer, "Ann");

    // "LOCAL" means none: straight to the running state.
    EXPECT_EQ(Launch(uri, "LOCAL"), 1);
    EXPECT_EQ(client.GetState(), kClientStateRunning);
}

TEST_F(ClientEngineFrameTest, LocalConfigurationFilesOnlyFromTheHostOrTheDataDirectory)
{
    ClientEngine &client = Start(kClientModePlayer);
    const String uri = URI(GamePack("QelMain.qmk"));
    const std::string document = "<Env><VE i=\"0\"><V t=\"3\" n=\"on\">true</V></VE></Env>";
    const std::string outside = work + "/config.xml";
    // The game's own folder is its data directory; the player's, above it, is not the game's.
    const std::string folder =
        home + "/" + SystemInfo::GetApplicationDataFolder(uri, String("Demo")).GetBuffer();
    const std::string inside = folder + "config.xml";
    const std::string player = home + "/config.xml";
    ASSERT_TRUE(FileUtils::CreateDirectory(String(folder.c_str())));
    ASSERT_TRUE(TestTempDir::WriteFile(outside, document));
    ASSERT_TRUE(TestTempDir::WriteFile(inside, document));
    ASSERT_TRUE(TestTempDir::WriteFile(player, document));
    const struct
    {
        std::string config;
        bool fromHost;
        bool applied;
    } cases[] = {
        {"file://" + outside, true, true},
        {"file://" + outside, false, false},
        {"file://" + inside, false, true},
        {"file://" + player, false, false},
        {"file://" + folder + "../../../work/config.xml", false, false},
        {"file://" + work + "/missing.xml", true, false},
    };
    for (const auto &c : cases)
    {
        Launch(uri, c.config.c_str(), c.fromHost);
        // An unreadable or refused configuration is reported and the game goes on.
        for (int frame = 0; frame < 3 && client.GetState() != kClientStateRunning; ++frame)
            client.RunOneFrame();
        EXPECT_EQ(client.GetState(), kClientStateRunning) << c.config;
        ASSERT_NE(client.GetGame(), nullptr);
        GamePlayer *player = client.GetGame()->GetCurrentPlayer();
        ASSERT_NE(player, nullptr);
        const AIVariable *on = player->GetEnvironmentVariable(String("on"));
        EXPECT_EQ(on && on->type == AIVariable::kTypeBoolean, c.applied) << c.config << " " << c.fromHost;
    }
}

TEST_F(ClientEngineFrameTest, OptionsApplicationExchangesItsSettings)
{
    ClientEngine &client = Start(kClientModeOptions);
    const String uri = URI(GamePack("Options.qmk"));
    Pack("Options.q01", {{"Resources/a.txt", "a"}});
    client.SetStartURL(uri);
    client.RequestRestart();
    EXPECT_EQ(client.RunOneFrame(), 0);
    EXPECT_EQ(client.GetState(), kClientStateDownloadingStartURL);
    EXPECT_EQ(client.RunOneFrame(), 1);
    EXPECT_EQ(client.GetState(), kClientStateStartPackRunning);
    // Continuation packs belong to the player only.
    EXPECT_EQ(client.GetKernel()->GetFileManager()->GetPackCount(), 1u);

    GamePlayer *player = client.GetGame()->GetCurrentPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->GetEnvironmentVariable(String("QelOption.Mode"))->stringBuffer, "options");
    EXPECT_STREQ(player->GetEnvironmentVariable(String("QelOption.Engine"))->stringBuffer, "2.1.9.8");
    EXPECT_EQ(player->GetEnvironmentVariable(String("QelOption.FullWidth"))->number,
              client.GetOptions()->GetFullScreenWidth());
    EXPECT_EQ(player->GetEnvironmentVariable(String("QelOption.Message_QuitOnOK"))->boolean, 0);

    AIVariable value;
    value.SetType(AIVariable::kTypeNumber);
    value.number = 800.0f;
    player->SetEnvironmentVariable(String("QelOption.FullWidth"), value);
    value.number = -7.0f;
    player->SetEnvironmentVariable(String("QelOption.SoundLevel"), value);
    AIVariable yes;
    yes.SetType(AIVariable::kTypeBoolean);
    yes.boolean = 1;
    player->SetEnvironmentVariable(String("QelOption.Message_QuitOnOK"), yes);
    player->SetEnvironmentVariable(String("QelOption.Message_ClearCacheNow"), yes);
    // An entry file goes; a file of another name in the folder is not the cache's.
    const std::string cacheFolder = client.GetCacheManager()->GetDirectory().GetBuffer();
    const std::string stray = cacheFolder + GetCacheEntryFileName(String("stray")).GetBuffer();
    const std::string foreign = cacheFolder + "notes.txt";
    ASSERT_TRUE(FileUtils::CreateDirectory(client.GetCacheManager()->GetDirectory()));
    ASSERT_TRUE(TestTempDir::WriteFile(stray, "x"));
    ASSERT_TRUE(TestTempDir::WriteFile(foreign, "x"));

    EXPECT_EQ(client.RunOneFrame(), 1);
    EXPECT_EQ(client.GetOptions()->GetFullScreenWidth(), 800);
    EXPECT_EQ(client.GetOptions()->GetSoundLevel(), -7);
    EXPECT_EQ(player->GetEnvironmentVariable(String("QelOption.Message_QuitOnOK"))->boolean, 0);
    EXPECT_EQ(player->GetEnvironmentVariable(String("QelOption.Message_ClearCacheNow"))->boolean, 0);
    EXPECT_NE(access(stray.c_str(), F_OK), 0);
    EXPECT_EQ(access(foreign.c_str(), F_OK), 0);
}

TEST_F(ClientEngineFrameTest, QuitCallbackOnlyForTheRunningApplication)
{
    ClientEngine &client = Start(kClientModePlayer);
    static int quits = 0;
    quits = 0;
    client.SetQuitCallback([](void *) { ++quits; }, nullptr);
    ClientEngine::OnGameQuit(nullptr, &client);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(Launch(URI(GamePack("QelMain.qmk"))), 1);
    ClientEngine::OnGameQuit(client.GetGame(), &client);
    EXPECT_EQ(quits, 1);
    ClientEngine::OnGameQuit(client.GetGame(), nullptr);
    EXPECT_EQ(quits, 1);
}

TEST_F(ClientEngineFrameTest, RunningGameKeepsRunningWhenThePackItAsksForIsMissing)
{
    ClientEngine &client = Start(kClientModePlayer);
    EXPECT_EQ(Launch(URI(GamePack("QelMain.qmk"))), 1);
    Game *running = client.GetGame();
    const String missing = URI(work + "/Next.qmk");
    EXPECT_TRUE(client.GetKernel()->LaunchPack(missing, String("none")));
    EXPECT_EQ(client.GetState(), kClientStateLoadPack);
    EXPECT_EQ(client.RunOneFrame(), 1);
    EXPECT_TRUE(Logged(std::string(missing.GetBuffer()) + " failed to load"));
    EXPECT_EQ(client.GetState(), kClientStateRunning);
    EXPECT_EQ(client.GetGame(), running);
    EXPECT_TRUE(running->IsRunning());
    EXPECT_FALSE(client.HasStopped());
}

TEST_F(ClientEngineFrameTest, ExitRequestWhileTheNextPackArrivesEndsTheClient)
{
    ClientEngine &client = Start(kClientModePlayer);
    EXPECT_EQ(Launch(URI(GamePack("QelMain.qmk"))), 1);
    Game *running = client.GetGame();
    // A listener that never answers: the pack the game asks for stays on its way.
    u16 port = 0;
    const int listener = loopback::Listen(port);
    ASSERT_GE(listener, 0);
    const String next(("http://127.0.0.1:" + std::to_string(port) + "/Next.qmk").c_str());
    EXPECT_TRUE(client.GetKernel()->LaunchPack(next, String("none")));
    EXPECT_EQ(client.RunOneFrame(), 1);
    EXPECT_EQ(client.GetState(), kClientStateLoadPack);
    EXPECT_EQ(client.GetGame(), running);
    EXPECT_TRUE(running->IsRunning());

    // The platform asks the player to exit (the window closed, the frame limit): the game
    // stops in its frame, and with it the client, though the pack is still arriving.
    PlatformEvents::RequestExit();
    EXPECT_EQ(client.RunOneFrame(), 0);
    EXPECT_FALSE(running->IsRunning());
    EXPECT_TRUE(client.HasStopped());
    EXPECT_EQ(client.RunOneFrame(), 0);
    EXPECT_EQ(client.GetGame(), nullptr);
    ::close(listener);
}

TEST_F(ClientEngineFrameTest, FramesWaitOnlyWhileNoByteOfThePackArrives)
{
    ClientEngine &client = Start(kClientModePlayer);
    // The raw server's gate sends the pack's first 16384 bytes, then holds the rest until
    // the files "open" and "open2" appear beside it; the pack is larger than that.
    const std::string served = loopback::MakeTempDir();
    ASSERT_FALSE(served.empty());
    const std::string pack = Pack(
        "Served.qmk", {{"Games/Demo.gam", gameFile}, {"Resources/Pad.bin", loopback::Pattern(48 * 1024, 1)}});
    ASSERT_EQ(rename(pack.c_str(), (served + "/QelMain.qmk").c_str()), 0);
    mkdir((served + "/log").c_str(), 0700);
    loopback::Process server;
    ASSERT_TRUE(server.Start("python3 -u " + loopback::Script(served, "raw.py", loopback::kRawServer) + " " +
                             served + " " + served + "/log"));
    const String url(("http://127.0.0.1:" + std::to_string(server.port) + "/gate/QelMain.qmk").c_str());
    EXPECT_EQ(Launch(url), 1);
    CacheEntry *entry = client.GetPackCache()->FindEntry(url);
    ASSERT_NE(entry, nullptr);

    // The frames that take bytes go on at once; the host may sleep after those that take none.
    u32 taking = 0;
    for (int frame = 0; frame < 5000 && entry->received.load() != 16384; ++frame)
    {
        const u32 before = entry->received.load();
        ASSERT_EQ(client.RunOneFrame(), 1);
        if (entry->received.load() != before)
        {
            ++taking;
            EXPECT_FALSE(client.IsWaiting());
        }
        usleep(1000);
    }
    ASSERT_EQ(entry->received.load(), 16384u);
    EXPECT_GE(taking, 1u);
    for (int frame = 0; frame < 5; ++frame)
    {
        EXPECT_EQ(client.RunOneFrame(), 1);
        EXPECT_TRUE(client.IsWaiting());
        EXPECT_EQ(client.GetGame(), nullptr);
    }

    // The rest comes, the pack loads and the game's frames run: no frame waits any more.
    loopback::WriteFile(served + "/open", "");
    loopback::WriteFile(served + "/open2", "");
    int ran = 1;
    testwait::Until(
        [&]
        {
            if (client.GetGame())
                return true;
            ran = client.RunOneFrame();
            return ran != 1;
        });
    ASSERT_EQ(ran, 1);
    ASSERT_NE(client.GetGame(), nullptr);
    EXPECT_TRUE(client.GetGame()->IsRunning());
    EXPECT_EQ(client.RunOneFrame(), 1);
    EXPECT_FALSE(client.IsWaiting());
    std::system(("rm -rf " + served).c_str());
}
