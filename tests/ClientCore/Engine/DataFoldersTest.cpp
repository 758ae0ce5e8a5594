// DataFolders: the origin of a pack, each game's folder, and the paths kept from content.
#include "ClientCore/Engine/DataFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/TestContentRoot.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
String S(const std::string &text)
{
    return String(text.c_str());
}
} // namespace

TEST(DataFolders, OriginsOfServersAndOfLocalPacks)
{
    TestTempDir dir;
    const std::string folder = dir.RealPath();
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

// Two (origin, name) pairs never share a folder, whatever bytes they hold: a local pack's
// origin (its path) may hold a line feed, which once joined origin and name alike. The
// folders of origins without one keep their names, where users' saves lie.
TEST(DataFolders, NoTwoGamesShareAFolder)
{
    TestTempDir dir;
    const std::string folder = dir.RealPath();
    const std::string a32(32, 'a'), a40(40, 'a');
    ASSERT_EQ(mkdir((folder + "/nl").c_str(), 0755), 0);
    ASSERT_TRUE(TestTempDir::WriteFile(folder + "/nl/p", "pack"));
    ASSERT_TRUE(TestTempDir::WriteFile(folder + "/nl/p\n" + a32, "pack"));
    const String first = DataFolders::GetGameFolder(S(folder + "/nl/p"), S(a32 + "\n" + a40));
    const String second = DataFolders::GetGameFolder(S(folder + "/nl/p\n" + a32), S(a40));
    EXPECT_FALSE(first.Equals(second.GetBuffer())) << first.GetBuffer();
    // The SHA-256 of "http://127.0.0.1:8001", a line feed and "QelSample" (sha256sum's).
    EXPECT_STREQ(
        DataFolders::GetGameFolder(S("http://127.0.0.1:8001/QelMain.qmk"), S("QelSample")).GetBuffer(),
        "GameData/QelSample-4462ffbb175ac23d5aea4cbbac846c1b/");
}

// Installed, the folders confine content to the running game's folder (nothing between
// games), through the file layer's test; the confinement goes with its owner.
TEST(DataFolders, ContentReachesOnlyTheRunningGamesFolder)
{
    TestTempDir dir;
    const std::string home = dir.RealPath();
    const std::string mine = home + "/GameData/Mine-0/";
    const std::string theirs = home + "/GameData/Theirs-1/";
    for (const std::string &folder : {mine + "Saves", theirs + "Saves"})
        ASSERT_TRUE(FileUtils::CreateDirectory(S(folder)));
    ASSERT_TRUE(TestTempDir::WriteFile(mine + "Saves/a.qms", "mine"));
    ASSERT_TRUE(TestTempDir::WriteFile(theirs + "Saves/a.qms", "theirs"));
    ASSERT_TRUE(TestTempDir::WriteFile(home + "/notes.txt", "the user's"));
    const FileContext &files = FileContext::Get();
    {
        DataFolders folders;
        folders.Install();
        EXPECT_TRUE(files.IsContentConfined());
        FilePlace out;
        EXPECT_FALSE(files.ReachContent((mine + "Saves/a.qms").c_str(), out));
        folders.SetGameFolder(S(mine));
        const struct
        {
            std::string path;
            bool reachable;
        } cases[] = {
            {mine + "Saves/a.qms", true},
            {"Saves/a.qms", true},
            {mine + "../Mine-0/Saves/x", true},
            {theirs + "Saves/a.qms", false},
            {mine + "../Theirs-1/Saves/a.qms", false},
            {home + "/notes.txt", false},
            {home + "/QelClient.cfg", false},
            {home + "/Cache/0123", false},
            {"/etc/hostname", false},
        };
        for (const auto &c : cases)
            EXPECT_EQ(files.ReachContent(c.path.c_str(), out), c.reachable) << c.path;
        File file;
        EXPECT_TRUE(file.OpenForRead("Saves/a.qms", true, " ", true, 0, false));
        file.Close();
        EXPECT_FALSE(file.OpenForRead((theirs + "Saves/a.qms").c_str(), true, " ", true, 0, false));
        folders.SetGameFolder(String());
        EXPECT_FALSE(files.ReachContent((mine + "Saves/a.qms").c_str(), out));
    }
    EXPECT_FALSE(files.IsContentConfined());
}

// The data folder is the user's to place, through any link; at "GameData" and at the game's
// folder the user's own links are followed too, another user's are not: such a game's folder
// reaches nothing.
TEST(DataFolders, TheGamesFolderThroughTheUsersLinksOnly)
{
    if (!TestTempDir::CanGiveLinksAway())
        GTEST_SKIP() << "only root can make a link another user owns";
    TestTempDir dir;
    const std::string base = dir.RealPath();
    const std::string real = base + "/real";
    ASSERT_TRUE(FileUtils::CreateDirectory(S(real + "/GameData/G-0/Saves")));
    ASSERT_TRUE(FileUtils::CreateDirectory(S(real + "/elsewhere/G-0")));
    const auto link = [](const std::string &target, const std::string &name, bool others)
    {
        return symlink(target.c_str(), name.c_str()) == 0 &&
               (!others || lchown(name.c_str(), 65534, 65534) == 0);
    };
    // Homes whose layout differs only in whose link lies where.
    for (const char *home : {"h1", "h2", "h3", "h4", "h5"})
        ASSERT_TRUE(FileUtils::CreateDirectory(S(base + "/" + home)));
    ASSERT_TRUE(link(real, base + "/theirs-home", true));
    ASSERT_TRUE(link(real + "/GameData", base + "/h1/GameData", false));
    ASSERT_TRUE(link(real + "/GameData", base + "/h2/GameData", true));
    ASSERT_TRUE(FileUtils::CreateDirectory(S(base + "/h3/GameData")));
    ASSERT_TRUE(link(real + "/elsewhere/G-0", base + "/h3/GameData/G-0", false));
    ASSERT_TRUE(FileUtils::CreateDirectory(S(base + "/h4/GameData")));
    ASSERT_TRUE(link(real + "/elsewhere/G-0", base + "/h4/GameData/G-0", true));
    ASSERT_TRUE(FileUtils::CreateDirectory(S(base + "/h5/GameData")));
    ASSERT_TRUE(link("G-1", base + "/h5/GameData/G-0", true));
    ASSERT_TRUE(FileUtils::CreateDirectory(S(base + "/h5/GameData/G-1")));
    const struct
    {
        std::string folder;
        std::string resolved;
    } cases[] = {
        {base + "/theirs-home/GameData/G-0/", real + "/GameData/G-0"},
        {base + "/h1/GameData/G-0/", real + "/GameData/G-0"},
        {base + "/h2/GameData/G-0/", "-"},
        {base + "/h3/GameData/G-0/", real + "/elsewhere/G-0"},
        {base + "/h4/GameData/G-0/", "-"},
        {base + "/h5/GameData/G-0/", "-"},
    };
    for (const auto &c : cases)
    {
        FilePlace held;
        EXPECT_EQ(DataFolders::HoldGameFolder(S(c.folder), held) ? held.Describe().GetBuffer() : "-",
                  c.resolved)
            << c.folder;
    }
    // Such a folder reaches nothing; the user's linked one everything inside.
    ASSERT_TRUE(TestTempDir::WriteFile(real + "/GameData/G-0/Saves/a.qms", "mine"));
    DataFolders folders;
    folders.Install();
    folders.SetGameFolder(S(base + "/h2/GameData/G-0/"));
    EXPECT_EQ(TestContentRoot::Reached("Saves/a.qms"), "-");
    EXPECT_EQ(TestContentRoot::Reached(real + "/GameData/G-0/Saves/a.qms"), "-");
    folders.SetGameFolder(S(base + "/h1/GameData/G-0/"));
    for (const std::string &name : {std::string("Saves/a.qms"), base + "/h1/GameData/G-0/Saves/a.qms",
                                    real + "/GameData/G-0/Saves/a.qms"})
        EXPECT_EQ(TestContentRoot::Reached(name), real + "/GameData/G-0/Saves/a.qms") << name;
}
