// DataFolders: the origin of a pack, each game's folder, and the paths kept from content.
#include "ClientCore/Engine/DataFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
String S(const std::string &text)
{
    return String(text.c_str());
}

std::string Resolved(const std::string &path)
{
    String out;
    return FileUtils::ResolvePath(S(path), out) ? out.GetBuffer() : path;
}
} // namespace

TEST(DataFolders, OriginsOfServersAndOfLocalPacks)
{
    TestTempDir dir;
    const std::string folder = Resolved(dir.Path());
    ASSERT_TRUE(TestTempDir::WriteFile(folder + "/pack.qmk", "pack"));
    ASSERT_EQ(symlink((folder + "/pack.qmk").c_str(), (folder + "/link.qmk").c_str()), 0);
    const struct
    {
        std::string url;
        std::string origin;
    } cases[] = {
        {"http://127.0.0.1:8001/a/pack.qmk", "http://127.0.0.1:8001"},
        {"http://127.0.0.1/pack.qmk", "http://127.0.0.1:80"},
        {"HTTP://Example.COM:80/x.qmk?y#z", "http://example.com:80"},
        {"http://player:secret@example.com:8080/x.qmk", "http://example.com:8080"},
        {"https://example.com/x.qmk", "https://example.com:443"},
        {"ftp://example.com/x.qmk", "ftp://example.com:21"},
        {"file://" + folder + "/pack.qmk", "file://" + folder + "/pack.qmk"},
        {"file://" + folder + "/link.qmk", "file://" + folder + "/pack.qmk"},
        {"file://" + folder + "/../" + folder.substr(folder.rfind('/') + 1) + "/pack.qmk",
         "file://" + folder + "/pack.qmk"},
        {folder + "/pack.qmk", "file://" + folder + "/pack.qmk"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(DataFolders::GetOrigin(S(c.url)).GetBuffer(), c.origin.c_str()) << c.url;
}

TEST(DataFolders, AGameIsItsOriginAndItsName)
{
    const String sample = DataFolders::GetGameFolder(S("http://127.0.0.1:8001/QelMain.qmk"), S("QelSample"));
    EXPECT_EQ(std::string(sample.GetBuffer()).rfind("GameData/QelSample-", 0), 0u) << sample.GetBuffer();
    EXPECT_EQ(sample.GetCharCount(), std::string("GameData/QelSample-/").size() + 32);
    const struct
    {
        const char *url;
        const char *name;
        bool same;
    } cases[] = {
        // Another pack of the same origin is the same game; the origin's spelling does not count.
        {"http://127.0.0.1:8001/other/Next.qmk", "QelSample", true},
        {"HTTP://127.0.0.1:8001/QelMain.qmk", "QelSample", true},
        // Another port, host or scheme, or another name, is another game.
        {"http://127.0.0.1:8002/QelMain.qmk", "QelSample", false},
        {"http://localhost:8001/QelMain.qmk", "QelSample", false},
        {"http://127.0.0.1:8001/QelMain.qmk", "OtherGame", false},
        {"http://127.0.0.1:8001/QelMain.qmk", "QelSample ", false},
        {"file:///srv/QelMain.qmk", "QelSample", false},
    };
    for (const auto &c : cases)
    {
        const String folder = DataFolders::GetGameFolder(S(c.url), S(c.name));
        EXPECT_EQ(folder.Equals(sample.GetBuffer()), c.same) << c.url << " " << c.name;
    }
    // A name that is no plain file name shows only its plain characters, cut at 32.
    const std::string odd =
        DataFolders::GetGameFolder(S("http://h/x.qmk"), S("../a/b\\c\nd e" + std::string(40, 'f')))
            .GetBuffer();
    EXPECT_EQ(odd.substr(0, 9 + 33), "GameData/.._a_b_c_d_e" + std::string(20, 'f') + "-");
    EXPECT_EQ(odd.find('/', 9), odd.size() - 1);
}

// The player's own files and every game's folder but the running one's are kept from content:
// through the file layer's test, whatever form the path takes.
TEST(DataFolders, ContentReachesNothingOfThePlayersButItsGamesFolder)
{
    TestTempDir dir;
    const std::string home = Resolved(dir.Path());
    const std::string mine = home + "/GameData/Mine-0/";
    const std::string theirs = home + "/GameData/Theirs-1/";
    for (const std::string &folder : {mine + "Saves", theirs + "Saves", home + "/Cache", home + "/Documents"})
        ASSERT_TRUE(FileUtils::CreateDirectory(S(folder)));
    ASSERT_EQ(symlink((theirs + "Saves").c_str(), (home + "/Documents/link").c_str()), 0);
    DataFolders folders;
    folders.Install(S(home + "/"));
    folders.SetGameFolder(S(mine));
    const FileContext &files = FileContext::Get();
    const struct
    {
        std::string path;
        bool reachable;
    } cases[] = {
        {mine + "Saves/a.qms", true},
        {mine + "../Mine-0/Cache/x", true},
        {home + "/Documents/notes.txt", true},
        {home + "/notes.txt", true},
        {"/etc/hostname", true},
        {theirs + "Saves/a.qms", false},
        {mine + "../Theirs-1/Saves/a.qms", false},
        {home + "/Documents/link/a.qms", false},
        {home + "/GameData", false},
        {home + "/GameData/New-2/x", false},
        {home + "/Cache/0123", false},
        {home + "/Saves/SampleSave.qms", false},
        {home + "/QelClient.log", false},
        {home + "/QelClient-2.log", false},
        {home + "/QelClient.cfg", false},
        {home + "/DeviceProperties", false},
        {home + "//Cache/../Cache/x", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(files.IsReachable(c.path.c_str()), c.reachable) << c.path;

    // A name relative to a working directory inside the player's folder reaches as far.
    char *previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(home.c_str()), 0);
    EXPECT_FALSE(files.IsReachable("GameData/Theirs-1/Saves/a.qms"));
    EXPECT_TRUE(files.IsReachable("Documents/notes.txt"));
    ASSERT_TRUE(TestTempDir::WriteFile(theirs + "Saves/a.qms", "theirs"));
    File file;
    EXPECT_FALSE(file.OpenForRead("GameData/Theirs-1/Saves/a.qms", true, " ", true, 0, false));
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);

    // Without a game every game's folder is kept.
    folders.SetGameFolder(String());
    EXPECT_FALSE(files.IsReachable((mine + "Saves/a.qms").c_str()));
}

TEST(DataFolders, TheTestGoesWithItsOwner)
{
    {
        DataFolders folders;
        folders.Install(S("/nowhere/home/"));
        EXPECT_NE(FileContext::Get().reservedPathTest, nullptr);
        EXPECT_FALSE(FileContext::Get().IsReachable("/nowhere/home/Cache/x"));
    }
    EXPECT_EQ(FileContext::Get().reservedPathTest, nullptr);
    EXPECT_TRUE(FileContext::Get().IsReachable("/nowhere/home/Cache/x"));
}
