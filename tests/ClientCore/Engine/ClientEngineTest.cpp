// ClientEngine: data directory choice, the log, one engine per process, device settings
// and teardown.
#include "ClientCore/Engine/ClientEngine.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/SystemInfo.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/TestFileSizeLimit.h"
#include "EngineCore/LowLevel/Core/TestNoDescriptors.h"
#include "EngineCore/LowLevel/Core/TestSandbox.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
// A file that cannot be opened gives an empty string, not an error. A check that some text is
// absent would then pass by itself, so it needs a check for present text beside it.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh working directory and HOME (not created: the engine makes it) for each test.
struct ClientEngineTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.IsReady());
        // Set before the events start and before any engine exists, so that the tests run without
        // a display.
        PlatformSettings::Get().headless = true;
        PlatformEvents::Init();
    }
    void TearDown() override { PlatformEvents::Shutdown(); }
    // The three references below bind to strings inside the sandbox, and members are initialised
    // in the order of declaration, so the sandbox has to stay above them.
    TestSandbox sandbox{false};
    const std::string &root = sandbox.Root();
    const std::string &home = sandbox.Home();
    const std::string &work = sandbox.Work();
};
} // namespace

TEST_F(ClientEngineTest, InitUsesHomeOpensTheLogAndLogsTheSystem)
{
    {
        // The inner scope destroys the engine before the checks below it, which look at the kernel
        // after shutdown and read the finished log.
        ClientEngine engine;
        ASSERT_TRUE(engine.Init());
        Kernel *kernel = engine.GetKernel();
        ASSERT_NE(kernel, nullptr);
        EXPECT_TRUE(kernel->IsInitialized());
        EXPECT_EQ(kernel->GetDataPath().GetBuffer(), home + "/");
        EXPECT_EQ(engine.GetCacheManager()->GetDirectory().GetBuffer(), home + "/Cache/");
        EXPECT_EQ(engine.GetOptions()->GetOptionsFileName().GetBuffer(), home + "/QelClient.cfg");
        EXPECT_EQ(engine.GetOptions()->GetFullScreenWidth(), PlatformSettings::Get().width);

        // The refused engine gets no kernel, and the first one carries on: its frames below still
        // run while the second object exists.
        ClientEngine second;
        EXPECT_FALSE(second.Init()) << "one engine per process";
        EXPECT_EQ(second.GetKernel(), nullptr);

        // The first frame restarts: with no start URL it waits for the pack.
        EXPECT_EQ(engine.RunOneFrame(), 0);
        EXPECT_EQ(engine.GetState(), u32(kClientStateLoadPack));
        EXPECT_EQ(engine.RunOneFrame(), 0) << "no game loaded";
    }
    EXPECT_FALSE(Kernel::GetInstance()->IsInitialized()) << "the engine shuts the kernel down";
    const std::string log = ReadFile(home + "/QelClient.log");
    // Each text starts at the closing bracket of the line's prefix, so whatever stands before it
    // does not matter. Where a text ends in a newline, the value is checked to its end: "N/A" must
    // be all there is.
    for (const char *line :
         {"] ... QelKernel initialized (memory used: ", "] ... Processor 0 :\n",
          "] ... Processor Type : N/A\n", "] ... Processor Speed : N/A\n", "] ... Display Settings : N/A\n",
          "] ... OSVersion : N/A\n", "] ... Plugin Version release : 2.1.9.8\n", "] ... No Loading Pack\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // This check alone would also pass on an empty log; the lines found above rule that out.
    EXPECT_EQ(log.find("Dumping"), std::string::npos) << "the kernel's shutdown lines stay out of the file";
}

TEST_F(ClientEngineTest, ConfigFileInTheWorkingDirectoryMakesItTheDataDirectory)
{
    // An empty file is enough, since only its presence counts. The data path is then empty too, so
    // names such as QelClient.log resolve against the working directory.
    std::ofstream(work + "/QelClient.cfg") << "";
    ClientEngine engine;
    ASSERT_TRUE(engine.Init());
    EXPECT_TRUE(engine.GetKernel()->GetDataPath().IsEmpty());
    EXPECT_TRUE(SystemInfo::GetConfigDirectory().IsEmpty());
    EXPECT_NE(ReadFile(work + "/QelClient.log").find("QelKernel initialized"), std::string::npos);
}

// The configuration file is never read: what lies at its name decides the data directory
// also when it cannot be opened (here no descriptor is left; a permission or an
// input/output error does the same), and a FIFO there holds nothing up. A link counts by the
// file it names, so a dangling one leaves the data directory in HOME.
TEST_F(ClientEngineTest, AConfigFileThatCannotBeOpenedStillMakesTheWorkingDirectoryTheDataDirectory)
{
    std::ofstream(work + "/QelClient.cfg") << "";
    {
        NoDescriptorsLeft none;
        ASSERT_TRUE(none.IsInEffect());
        // The answer is kept and checked only after Restore(), so that the test framework has
        // descriptors again if it must report a failure.
        const String directory = SystemInfo::GetConfigDirectory();
        none.Restore();
        ASSERT_TRUE(directory.IsEmpty()) << directory.GetBuffer();
    }
    // mkfifo fails when the name already exists, so the regular file has to go first.
    ASSERT_EQ(unlink((work + "/QelClient.cfg").c_str()), 0);
    // Opening a FIFO for reading normally blocks until a writer comes. Nothing writes to this one,
    // so an attempt to read it would hang the test here or in Init() below.
    ASSERT_EQ(mkfifo((work + "/QelClient.cfg").c_str(), 0644), 0);
    EXPECT_TRUE(SystemInfo::GetConfigDirectory().IsEmpty());
    {
        ClientEngine engine;
        ASSERT_TRUE(engine.Init());
        EXPECT_TRUE(engine.GetKernel()->GetDataPath().IsEmpty());
    }
    // A link counts by what it names: one to a file does, a dangling one does not.
    ASSERT_EQ(unlink((work + "/QelClient.cfg").c_str()), 0);
    std::ofstream(work + "/named.cfg") << "";
    // The relative target resolves from the folder of the link, so it names the file just made in
    // the working directory.
    ASSERT_EQ(symlink("named.cfg", (work + "/QelClient.cfg").c_str()), 0);
    EXPECT_TRUE(SystemInfo::GetConfigDirectory().IsEmpty());
    // Removing the target leaves the link itself in place but dangling, and the choice falls back
    // to HOME.
    ASSERT_EQ(unlink((work + "/named.cfg").c_str()), 0);
    EXPECT_EQ(SystemInfo::GetConfigDirectory().GetBuffer(), home + "/");
}

TEST_F(ClientEngineTest, WithoutHomeTheDataDirectoryIsTheWorkingDirectoryNotTheRoot)
{
    // Adding "/" to a missing HOME would give "/", the root of the file system. The path has to be
    // empty instead, and the log checked below has to lie in the working directory.
    unsetenv("HOME");
    EXPECT_TRUE(SystemInfo::GetConfigDirectory().IsEmpty());
    ClientEngine engine;
    ASSERT_TRUE(engine.Init());
    EXPECT_TRUE(engine.GetKernel()->GetDataPath().IsEmpty());
    struct stat info;
    EXPECT_EQ(stat((work + "/QelClient.log").c_str(), &info), 0);
}

TEST_F(ClientEngineTest, DataDirectoryTextIsUsedExceptEmbedded)
{
    // Given without a closing slash; the engine adds one, so that file names can be appended
    // directly to the data path.
    const std::string given = root + "/given";
    {
        ClientEngine engine;
        engine.SetDataDirectory(given.c_str());
        ASSERT_TRUE(engine.Init());
        EXPECT_EQ(engine.GetKernel()->GetDataPath().GetBuffer(), given + "/");
    }
    // The engine above had to be destroyed first, as a second one in the same process is refused.
    // In embedded mode the given text is passed over and the path comes from HOME.
    ClientEngine embedded;
    embedded.SetMode(kClientModeEmbedded);
    embedded.SetDataDirectory(given.c_str());
    ASSERT_TRUE(embedded.Init());
    EXPECT_EQ(embedded.GetKernel()->GetDataPath().GetBuffer(), home + "/");
}

// A run killed while it replaced a file leaves the temporary file beside it; the next
// start removes those that no writer holds any more from the folders the player writes (its
// data folder and the cache of its packs; a game's own folder when the game loads), and keeps
// those a player on the same data directory is still writing.
TEST_F(ClientEngineTest, StartUpRemovesTemporaryFilesLeftByEndedRuns)
{
    // The temporary names carry the process id of their writer. An id whose process has ended
    // marks these files as left behind.
    const std::string ended = std::to_string(EndedProcessId());
    const std::string cache = home + "/Cache/";
    for (const std::string &folder : {home, cache})
        mkdir(folder.c_str(), 0755);
    // One leftover lies in each folder. The second belongs to a target that exists, kept[1], which
    // shows that the clean-up takes the temporary file and leaves the file beside it.
    const std::string stale[] = {home + "/QelClient.log.qel-" + ended + "-0.tmp",
                                 cache + "0123456789abcdef1.qel-" + ended + "-4.tmp"};
    const std::string kept[] = {cache + "fedcba9876543210", cache + "0123456789abcdef1"};
    for (const std::string &path : stale)
        std::ofstream(path) << "left";
    for (const std::string &path : kept)
        std::ofstream(path) << "kept";
    // A write under way, whose temporary file its writer holds.
    FileReplacement writing;
    // From here until Commit() this object holds a temporary file in the cache folder, beside
    // kept[0], on behalf of a process that is still running.
    ASSERT_TRUE(writing.Begin(kept[0].c_str()));
    // Counts the names in the cache folder that contain ".qel-"; a folder that cannot be opened
    // counts as 0.
    const auto Temporaries = [&]()
    {
        size_t count = 0;
        if (DIR *folder = opendir(cache.c_str()))
        {
            while (const dirent *entry = readdir(folder))
                count += std::string(entry->d_name).find(".qel-") != std::string::npos;
            closedir(folder);
        }
        return count;
    };
    // One is the leftover and one the open write. The leftover in HOME lies outside this folder
    // and is not counted.
    ASSERT_EQ(Temporaries(), 2u);
    {
        ClientEngine engine;
        ASSERT_TRUE(engine.Init());
    }
    struct stat info;
    for (const std::string &path : stale)
        EXPECT_NE(stat(path.c_str(), &info), 0) << path;
    for (const std::string &path : kept)
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(Temporaries(), 1u) << "the write under way lost its temporary file";
    // The write must still work after another engine's clean-up: its 3 bytes go to the temporary
    // file, and the commit puts them in place of the old content of kept[0].
    EXPECT_TRUE(writing.Write("new", 3) && writing.Commit());
    EXPECT_EQ(ReadFile(kept[0]), "new");
    const std::string log = ReadFile(home + "/QelClient.log");
    // Each folder reports its own count, 1 in both. The cache folder is logged without a closing
    // slash, the data folder with one.
    EXPECT_NE(log.find("] ... Temporary files left by ended runs removed from '" + home + "/Cache': 1\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("removed from '" + home + "/': 1\n"), std::string::npos);
}

TEST_F(ClientEngineTest, GraphicsDeviceSoundAndNetworkSettings)
{
    ClientEngine engine;
    ASSERT_TRUE(engine.Init());
    ClientOptions *options = engine.GetOptions();
    engine.SetFullScreen(true);
    options->SetAntialiasLevel(3);
    options->SetViewportRotation(4);
    GFXDevice *device = engine.CreateGraphicsDevice(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsInitialized());
    // Creating the device also makes its default render target the main one of the shared device
    // context.
    EXPECT_EQ(DeviceContext::Get().GetMainRenderTarget(), device->GetDefaultRenderTarget());
    EXPECT_FALSE(options->IsFailSafe());
    EXPECT_EQ(device->screenRotation, 0) << "rotation kind 4 changes nothing";
    EXPECT_EQ(engine.CreateGraphicsDevice(nullptr), device) << "an initialised device is kept";

    // Kind 1 turns the picture by -90 degrees, and the input device has to follow with the same
    // angle, or positions would no longer match what is shown.
    engine.SetViewportRotation(1);
    EXPECT_EQ(device->screenRotation, -90);
    EXPECT_EQ(DeviceContext::Get().inputDevice->GetScreenRotation(), -90);

    SNDDevice *sound = DeviceContext::Get().soundDevice;
    // The silent back end is chosen before Init(), so the test needs no sound hardware.
    ASSERT_TRUE(sound->SetBackEnd(SNDDevice::kBackEndSilent) && sound->Init());
    // With both levels at 0 the master volume itself goes to 0.
    options->SetSoundLevel(0);
    options->SetMusicLevel(0);
    engine.ApplySoundLevels();
    EXPECT_EQ(sound->GetMasterVolume(), 0.0f);
    // Levels are percentages: 50 gives 0.5. The negative music level gives 0, not a negative
    // volume, and one audible level is enough to bring the master back to 1.
    options->SetSoundLevel(50);
    options->SetMusicLevel(-5);
    engine.ApplySoundLevels();
    EXPECT_EQ(sound->GetMasterVolume(), 1.0f);
    EXPECT_EQ(sound->GetSoundVolume(), 0.5f);
    EXPECT_EQ(sound->GetMusicVolume(), 0.0f);

    HTTPConnectionManager *http = engine.GetNetworkManager()->GetHTTPConnectionManager();
    // The handler is static and gets its engine as the last argument. The value travels as u32, so
    // -20 arrives wrapped to 4294967276 and has to be read as signed; the result is 8 connections
    // with the header check off.
    ClientEngine::OnGameOptionChanged(nullptr, 10, static_cast<u32>(-20), &engine);
    EXPECT_EQ(http->GetMaxConnections(), 8);
    EXPECT_FALSE(engine.GetCacheManager()->GetCheckHeaders());
    // A value of 0 still leaves one connection, so transfers remain possible.
    ClientEngine::OnGameOptionChanged(nullptr, 10, 0, &engine);
    EXPECT_EQ(http->GetMaxConnections(), 1);
    ClientEngine::OnGameOptionChanged(nullptr, 14, 640, &engine);
    EXPECT_EQ(options->GetFullScreenWidth(), 640);
}

TEST_F(ClientEngineTest, LaunchPackServiceSetsTheNextPack)
{
    ClientEngine engine;
    ASSERT_TRUE(engine.Init());
    // The call goes to the kernel, yet the engine's state and pack URI change at once, without a
    // frame being run. "none" as the second text stands for no configuration, so that URI stays
    // empty.
    EXPECT_TRUE(engine.GetKernel()->LaunchPack(String("file:///x.qmk"), String("none")));
    EXPECT_EQ(engine.GetState(), u32(kClientStateLoadPack));
    EXPECT_STREQ(engine.GetPackURI().GetBuffer(), "file:///x.qmk");
    EXPECT_TRUE(engine.GetConfigURI().IsEmpty());
    // Stopping also marks the kernel as shutting down, while both objects still exist and can be
    // asked.
    engine.Stop();
    EXPECT_TRUE(engine.HasStopped());
    EXPECT_TRUE(engine.GetKernel()->IsShuttingDown());
}
