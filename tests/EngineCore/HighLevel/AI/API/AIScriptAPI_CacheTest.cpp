// The script package "cache" from running scripts: each function reaches the kernel's cache
// service with the names and URIs the script gave (a recording service notes every call),
// answers what the service answers, answers neutrally without a service, and reads plain
// files of the packs and the data path only by safe relative names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/TestContentRoot.h"

namespace
{
// Host cache services that note each call as one line and answer fixed values.
struct CacheServiceRecorder
{
    static std::vector<std::string> &Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    static void Note(const std::string &line) { Calls().push_back(line); }
    static std::string Text(const String &text) { return "'" + std::string(text.GetBuffer()) + "'"; }

    static void AddFile(const String &name, const String &uri, const String &header, bool stream, void *)
    {
        Note("add " + Text(name) + " " + Text(uri) + " " + Text(header) + (stream ? " streamed" : " whole"));
    }
    static f32 Status(const String &name, void *)
    {
        Note("status " + Text(name));
        return 0.25f;
    }
    static f32 SendStatus(const String &name, void *)
    {
        Note("send status " + Text(name));
        return 0.5f;
    }
    static void Pause(const String &name, void *) { Note("pause " + Text(name)); }
    static void Resume(const String &name, void *) { Note("resume " + Text(name)); }
    static bool Store(const String &name, const Buffer &, void *)
    {
        Note("store " + Text(name));
        return true;
    }
    static bool Remove(const String &name, void *)
    {
        Note("remove " + Text(name));
        return true;
    }
    static bool Send(const String &name, const String &url, void *)
    {
        Note("send " + Text(name) + " " + Text(url));
        return true;
    }
    static void Empty(void *) { Note("empty"); }

    // Fills every cache slot of the kernel, or clears them all.
    static void Install(Kernel &kernel, bool on)
    {
        kernel.SetCacheAddFileService(on ? AddFile : nullptr, nullptr);
        kernel.SetCacheStatusService(on ? Status : nullptr, nullptr);
        kernel.SetCacheSendStatusService(on ? SendStatus : nullptr, nullptr);
        kernel.SetCachePauseService(on ? Pause : nullptr, nullptr);
        kernel.SetCacheResumeService(on ? Resume : nullptr, nullptr);
        kernel.SetCacheStoreService(on ? Store : nullptr, nullptr);
        kernel.SetCacheRemoveService(on ? Remove : nullptr, nullptr);
        kernel.SetCacheSendService(on ? Send : nullptr, nullptr);
        kernel.SetCacheEmptyService(on ? Empty : nullptr, nullptr);
        Calls().clear();
    }
};

class AIScriptAPI_CacheTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        InstallApiModel();
        RegisterPackages({AIScriptAPI::GetCachePackage()});
        lua_register(L, "byteCount", ByteCount);
    }
    void TearDown() override
    {
        CacheServiceRecorder::Install(*kernel, false);
        ScriptAPIFixture::TearDown();
    }
    // What one script traced, joined by " | " when it traced several lines.
    std::string RunOne(const std::string &code) { return JoinedLines(Run(objectInstance, code)); }
    // The kernel's cache name of a script's name, as the service receives it.
    std::string CacheName(const char *name) { return kernel->MakeCacheFileName(String(name)).GetBuffer(); }
};
} // namespace

TEST_F(AIScriptAPI_CacheTest, EveryFunctionReachesItsServiceWithTheScriptsNamesAndAnswersWhatItAnswers)
{
    CacheServiceRecorder::Install(*kernel, true);
    // A movie is the one kind the kernel lets stream.
    const std::string movie = "'" + CacheName("clip.ogg") + "'";
    ASSERT_NE(movie, "'clip.ogg'");
    struct Case
    {
        const char *code;
        const char *traced;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"cache.addFile ( 'a.xyz', 'http://127.0.0.1/a.tga' )",
         "",
         {"add 'a.xyz' 'http://127.0.0.1/a.tga' '' whole"}},
        {"cache.addFile ( 'a.xyz', 'http://127.0.0.1/a.tga', nil )",
         "",
         {"add 'a.xyz' 'http://127.0.0.1/a.tga' '' whole"}},
        {"cache.addFile ( 'a.xyz', 'http://h/post', 'key=1&b=2' )",
         "",
         {"add 'a.xyz' 'http://h/post' 'key=1&b=2' whole"}},
        {"cache.addStreamFile ( 'clip.ogg', 'http://h/clip.ogg' )",
         "",
         {"add " + movie + " 'http://h/clip.ogg' '' streamed"}},
        {"cache.pauseFileReceiving ( 'a.xyz' )", "", {"pause 'a.xyz'"}},
        {"cache.resumeFileReceiving ( 'a.xyz' )", "", {"resume 'a.xyz'"}},
        // Cancelling removes a file that is not complete yet.
        {"cache.cancelFileReceiving ( 'a.xyz' )", "", {"status 'a.xyz'", "remove 'a.xyz'"}},
        {"cache.removeFile ( 'a.xyz' )", "", {"remove 'a.xyz'"}},
        {"cache.empty ( )", "", {"empty"}},
        {"trace ( tostring ( cache.sendFile ( 'b.xyz', 'http://h/up?x=1' ) ) )",
         "true",
         {"send 'b.xyz' 'http://h/up?x=1'"}},
        {"trace ( cache.getFileStatus ( 'a.xyz' ) )", "0.25", {"status 'a.xyz'"}},
        {"trace ( cache.getFileSendStatus ( 'b.xyz' ) )", "0.5", {"send status 'b.xyz'"}},
        // Functions without results push nothing.
        {"local function n ( ... ) return arg.n end trace ( n ( cache.empty ( ) ), n ( cache.removeFile ( "
         "'a.xyz' ) ) )",
         "0 0",
         {"empty", "remove 'a.xyz'"}},
    };
    for (const Case &c : cases)
    {
        CacheServiceRecorder::Calls().clear();
        log.Clear();
        EXPECT_EQ(RunOne(c.code), c.traced) << c.code;
        EXPECT_EQ(CacheServiceRecorder::Calls(), c.calls) << c.code;
        EXPECT_TRUE(log.warnings.empty() && log.errors.empty()) << c.code;
        EXPECT_TRUE(Logged().empty()) << c.code;
    }
}

TEST_F(AIScriptAPI_CacheTest, WithoutACacheServiceOnlyTheKernelSpeaks)
{
    CacheServiceRecorder::Install(*kernel, false);
    const std::string code =
        "cache.addFile ( 'a.xyz', 'http://h/a' ) cache.addStreamFile ( 'clip.ogg', 'http://h/c' )\n"
        "cache.pauseFileReceiving ( 'a.xyz' ) cache.resumeFileReceiving ( 'a.xyz' )\n"
        "cache.cancelFileReceiving ( 'a.xyz' ) cache.removeFile ( 'a.xyz' ) cache.empty ( )\n"
        "trace ( tostring ( cache.sendFile ( 'a.xyz', 'http://h/up' ) ), cache.getFileStatus ( 'a.xyz' ),\n"
        "  cache.getFileSendStatus ( 'a.xyz' ), cache.getFileProperty ( 'a.tga', cache.kPropertyWidth ),\n"
        "  '[' .. cache.getFileContentAsString ( 'a.xyz' ) .. ']' )";
    // The status functions answer the kernel's -1 for "unknown".
    EXPECT_EQ(RunOne(code), "false -1 -1 nil []");
    const std::vector<std::string> unavailable(5, "Cache system not available...");
    EXPECT_EQ(log.warnings, unavailable) << "pause, resume, cancel's status, status and send status";
    EXPECT_TRUE(Logged().empty());
}

TEST_F(AIScriptAPI_CacheTest, TheFileTextFallsBackOnThePlainFileSearchForSafeNamesOnly)
{
    // Data files below the data path, and one beside it that no script may read.
    const std::string data = dir.Path() + "/data/";
    kernel->SetDataPath(String(data.c_str()));
    ASSERT_TRUE(WriteData("data/notes.text", "line one\nline two\n"));
    ASSERT_TRUE(WriteData("data/Docs/readme", "read me"));
    ASSERT_TRUE(WriteData("data/plain.xyz", std::string("with\0zero", 9)));
    ASSERT_TRUE(WriteData("secret.text", "secret"));
    const std::string secret = dir.Path() + "/secret.text";
    // And a pack, built by the engine's writer and opened as the client opens one.
    PakFile written;
    written.SetPath(String("texts"));
    Buffer packed;
    const std::string inPack = "from the pack";
    ASSERT_TRUE(packed.Append(u32(inPack.size()), inPack.data()));
    ASSERT_TRUE(written.AddSourceData(String("Texts/pack.text"), packed, false));
    String folder(dir.Path().c_str());
    ASSERT_TRUE(written.Build(String(), folder, false, true));
    PakFile *opened = QEL_NEW(PakFile, kMemGeneral);
    ASSERT_TRUE(opened->Open(String((dir.Path() + "/texts.qmk").c_str()), false, nullptr, String("gam"), 0,
                             nullptr, false));
    opened->SetEnabled(true);
    kernel->GetFileManager()->AddPack(opened);
    struct Case
    {
        std::string name;
        std::string text;
        // Whether the kernel refuses the name as a cache name.
        bool refused;
    };
    const Case cases[] = {
        // Not of the "filename.ext" form: read as plain files.
        {"notes.text", "line one\nline two\n", true},
        {"Docs/readme", "read me", true},
        {"Texts/pack.text", "from the pack", true},
        // A cache name whose cache path is the name itself; its bytes whole, zero included.
        {"plain.xyz", std::string("with\0zero", 9), false},
        {"missing.xyz", "", false},
        {"", "", true},
        // Outside the data path, by any spelling.
        {"../secret.text", "", true},
        {secret, "", true},
        {"file://" + secret, "", true},
        {"..\\secret.text", "", true},
        {"Docs/../../secret.text", "", true},
    };
    for (const Case &c : cases)
    {
        log.Clear();
        // The trace shows the text up to its first zero byte, and its whole length.
        EXPECT_EQ(RunOne("local s = cache.getFileContentAsString ( [[" + c.name +
                         "]] ) trace ( byteCount ( s ), s )"),
                  std::to_string(c.text.size()) + " " + c.text.c_str())
            << c.name;
        const std::string warning =
            "Cache : invalid file name ( '" + c.name + "' ) : format must be 'filename.ext'";
        EXPECT_EQ(log.Logged(kLogDebug, warning), c.refused) << c.name;
        EXPECT_TRUE(Logged().empty()) << c.name;
    }

    // Without a data path the file layer would take any host path: the package still does not.
    kernel->SetDataPath(String(""));
    for (const std::string &name : {secret, "file://" + secret})
        EXPECT_EQ(RunOne("trace ( '[' .. cache.getFileContentAsString ( [[" + name + "]] ) .. ']' )"), "[]")
            << name;
}

// A game confined to its folder reads plain files from there: a relative name starts in it,
// not in the working directory (the user's home); another user's link there that leads out
// reads nothing, the user's own reads where it leads.
TEST_F(AIScriptAPI_CacheTest, AConfinedGamesPlainFilesLieInItsFolder)
{
    if (!TestTempDir::CanGiveLinksAway())
        GTEST_SKIP() << "only root can make a link another user owns";
    char *real = realpath(dir.Path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string home = real;
    std::free(real);
    const std::string game = home + "/GameData/Mine-0/";
    kernel->SetDataPath(String(game.c_str()));
    ASSERT_TRUE(WriteData("GameData/Mine-0/notes.text", "mine"));
    ASSERT_TRUE(WriteData(".ssh/id_rsa", "key"));
    ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(home + "/.ssh", game + "keys"));
    ASSERT_EQ(symlink((home + "/.ssh").c_str(), (game + "mykeys").c_str()), 0);
    char *previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(home.c_str()), 0);
    {
        TestContentRoot confined(game);
        for (const char *name : {".ssh/id_rsa", "keys/id_rsa"})
            EXPECT_EQ(RunOne(std::string("trace ( '[' .. cache.getFileContentAsString ( '") + name +
                             "' ) .. ']' )"),
                      "[]")
                << name;
        EXPECT_EQ(RunOne("trace ( cache.getFileContentAsString ( 'notes.text' ) )"), "mine");
        EXPECT_EQ(RunOne("trace ( cache.getFileContentAsString ( 'mykeys/id_rsa' ) )"), "key");
    }
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
}
