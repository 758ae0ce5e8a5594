// FileContext: the confinement of content to the running game's folder, whatever form a path
// takes, and the data path's form.
#include "EngineCore/LowLevel/Core/FileContext.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/TestContentRoot.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
std::vector<std::string> refusals;
void CaptureRefusal(u32, const char *text)
{
    refusals.push_back(text);
}

// The place `name` reaches, or "-" when it reaches none.
std::string Reached(const std::string &name)
{
    return TestContentRoot::Reached(name);
}

// The descriptors the process holds open: the entries of /proc/self/fd (less the listing's own).
u32 OpenDescriptors()
{
    DIR *listing = opendir("/proc/self/fd");
    if (!listing)
        return 0;
    u32 count = 0;
    while (const struct dirent *entry = readdir(listing))
        count += entry->d_name[0] != '.';
    closedir(listing);
    return count - 1;
}

// The bytes the file at `place` holds, or "-" when it cannot be read.
std::string Contents(const FilePlace &place)
{
    Buffer bytes;
    return bytes.LoadFile(place, 0, 0) ? std::string((const char *)bytes.GetData(), bytes.GetSize()) : "-";
}

// A home with the game's folder, another game's, the player's own files and the user's; the
// working directory is the home, as the player's often is.
struct FileContextTest : ::testing::Test
{
    TestTempDir temp;
    std::string home, game, other;
    char *previous = nullptr;

    void SetUp() override
    {
        home = temp.RealPath();
        game = home + "/GameData/Mine-0";
        other = home + "/GameData/Theirs-1";
        for (const std::string &folder : {game + "/Saves", other + "/Saves", home + "/.ssh"})
            ASSERT_TRUE(FileUtils::CreateDirectory(String(folder.c_str())));
        ASSERT_TRUE(TestTempDir::WriteFile(game + "/Saves/a.qms", "mine"));
        ASSERT_TRUE(TestTempDir::WriteFile(other + "/Saves/a.qms", "theirs"));
        ASSERT_TRUE(TestTempDir::WriteFile(home + "/.ssh/id_rsa", "key"));
        ASSERT_TRUE(TestTempDir::WriteFile(home + "/QelClient.cfg", "cfg"));
        // Links a user or another program left in the game's folder.
        ASSERT_EQ(symlink("../Theirs-1/Saves", (game + "/other").c_str()), 0);
        ASSERT_EQ(symlink(home.c_str(), (game + "/up").c_str()), 0);
        ASSERT_EQ(symlink((other + "/Saves/new.qms").c_str(), (game + "/Saves/b.qms").c_str()), 0);
        ASSERT_EQ(symlink("a.qms", (game + "/Saves/same.qms").c_str()), 0);
        ASSERT_EQ(symlink("missing.qms", (game + "/Saves/later.qms").c_str()), 0);
        previous = getcwd(nullptr, 0);
        ASSERT_NE(previous, nullptr);
        ASSERT_EQ(chdir(home.c_str()), 0);
        refusals.clear();
        Log::SetWarningCallback(CaptureRefusal);
    }
    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        if (previous)
        {
            EXPECT_EQ(chdir(previous), 0);
        }
        std::free(previous);
    }
};
} // namespace

// Only what lies in the game's folder, or where the user's links there lead, is an answer: a
// relative name starts there, not in the working directory.
TEST_F(FileContextTest, ContentReachesOnlyItsGamesFolder)
{
    // Folders inside the game's folder named as the user's are, as other spellings would
    // name them there.
    for (const std::string &inside : {std::string("/.ssh"), "/file:" + home + "/.ssh",
                                      "/localhost" + home + "/.ssh", std::string("/%2e%2e/%2e%2e/.ssh")})
        ASSERT_TRUE(FileUtils::CreateDirectory(String((game + inside).c_str())));
    TestContentRoot confined(game + "/");
    const int descriptor = open((home + "/.ssh/id_rsa").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    const std::string fd = std::to_string(descriptor);
    const struct
    {
        std::string name;
        std::string reached;
    } cases[] = {
        {"Saves/a.qms", game + "/Saves/a.qms"},
        {"./Saves//a.qms", game + "/Saves/a.qms"},
        // A folder missing on the way: nothing to hold, so nothing is reached.
        {"Saves/new/deeper.txt", "-"},
        {game + "/Saves/a.qms", game + "/Saves/a.qms"},
        {"file://" + game + "/Saves/a.qms", game + "/Saves/a.qms"},
        {"file:///" + game + "/Saves/a.qms", game + "/Saves/a.qms"},
        {"Saves/same.qms", game + "/Saves/a.qms"},
        {"Saves/later.qms", game + "/Saves/missing.qms"},
        {"../Mine-0/Saves/a.qms", game + "/Saves/a.qms"},
        {"", "-"},
        // Anything else of the user's, however it is written.
        {".ssh/id_rsa", game + "/.ssh/id_rsa"},
        {home + "/.ssh/id_rsa", "-"},
        {"file://" + home + "/.ssh/id_rsa", "-"},
        {"file:///" + home + "/.ssh/id_rsa", "-"},
        {"file:////" + home + "/.ssh/id_rsa", "-"},
        {"../../.ssh/id_rsa", "-"},
        {game + "/../../.ssh/id_rsa", "-"},
        {game + "//..//..//QelClient.cfg", "-"},
        {"/etc/hostname", "-"},
        {"/proc/self/cwd/.ssh/id_rsa", "-"},
        {"/proc/self/fd/" + fd, "-"},
        {"/dev/fd/" + fd, "-"},
        {"/proc/self/root" + home + "/.ssh/id_rsa", "-"},
        // The user's own links in the game's folder are followed where they lead, dangling
        // or not, as one at the folder itself is: the user keeps the files there.
        {"other/a.qms", other + "/Saves/a.qms"},
        {"up/QelClient.cfg", home + "/QelClient.cfg"},
        {"Saves/b.qms", other + "/Saves/new.qms"},
        // ".." is taken as text, before any link: what is named is what is judged.
        {"Saves/missing/../b.qms", other + "/Saves/new.qms"},
        {"up/../Saves/a.qms", game + "/Saves/a.qms"},
        {"up/../../../.ssh/id_rsa", "-"},
        // The spellings no one turns into a path are names inside the folder; no escape is
        // decoded.
        {"file:" + home + "/.ssh/id_rsa", game + "/file:" + home + "/.ssh/id_rsa"},
        {"file://localhost" + home + "/.ssh/id_rsa", game + "/localhost" + home + "/.ssh/id_rsa"},
        {"%2e%2e/%2e%2e/.ssh/id_rsa", game + "/%2e%2e/%2e%2e/.ssh/id_rsa"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Reached(c.name), c.reached) << c.name;
    close(descriptor);
}

// A refusal is said once per name, however often it is asked; between games nothing is
// reachable and nothing said; without confinement every name is taken as it is.
TEST_F(FileContextTest, RefusalsAreSaidOnceAndNothingIsReachedBetweenGames)
{
    {
        TestContentRoot confined(game);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(Reached(home + "/.ssh/id_rsa"), "-");
            EXPECT_EQ(Reached("../Theirs-1/Saves/a.qms"), "-");
        }
        ASSERT_EQ(refusals.size(), 2u);
        EXPECT_NE(refusals[0].find(".ssh/id_rsa' lies outside the game's folder"), std::string::npos)
            << refusals[0];
        // The names logged are bounded: past the bound the log says nothing more.
        for (u32 i = 0; i < FileContext::kMostRefusalsLogged + 10; ++i)
            Reached("/nowhere/" + std::to_string(i));
        EXPECT_LE(refusals.size(), size_t(FileContext::kMostRefusalsLogged));
        EXPECT_STREQ(FileContext::Get().GetContentRoot().GetBuffer(), game.c_str());
    }
    refusals.clear();
    {
        TestContentRoot betweenGames("");
        EXPECT_TRUE(FileContext::Get().IsContentConfined());
        EXPECT_EQ(Reached("Saves/a.qms"), "-");
        EXPECT_EQ(Reached(game + "/Saves/a.qms"), "-");
        EXPECT_TRUE(refusals.empty());
    }
    EXPECT_FALSE(FileContext::Get().IsContentConfined());
    EXPECT_EQ(Reached(".ssh/id_rsa"), ".ssh/id_rsa");
    EXPECT_EQ(Reached("file:///etc/hostname"), "file:///etc/hostname");
}

// A game's folder given as a relative path (the player's folder is the working directory when
// its configuration lies there): names that begin with it name the folder, others start in it.
TEST_F(FileContextTest, AFolderGivenAsARelativePath)
{
    ASSERT_TRUE(FileUtils::CreateDirectory(String((game + "/GameData/Theirs-1/Saves").c_str())));
    TestContentRoot confined("GameData/Mine-0/");
    EXPECT_STREQ(FileContext::Get().GetContentRoot().GetBuffer(), game.c_str());
    EXPECT_EQ(Reached("GameData/Mine-0/Saves/a.qms"), game + "/Saves/a.qms");
    EXPECT_EQ(Reached("Saves/a.qms"), game + "/Saves/a.qms");
    EXPECT_EQ(Reached("GameData/Theirs-1/Saves/a.qms"), game + "/GameData/Theirs-1/Saves/a.qms");
    EXPECT_EQ(Reached("GameData/Mine-0/../Theirs-1/Saves/a.qms"), "-");
}

// Another user's link in the game's folder leads nowhere outside it, and is said so with its
// reason; one that stays inside is a name of the folder.
TEST_F(FileContextTest, AnotherUsersLinkLeadsNowhereOutside)
{
    if (!TestTempDir::CanGiveLinksAway())
        GTEST_SKIP() << "only root can make a link another user owns";
    ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(home, game + "/theirs-up"));
    ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(other + "/Saves/planted.qms", game + "/Saves/theirs.qms"));
    ASSERT_TRUE(FileUtils::CreateDirectory(String((game + "/own").c_str())));
    ASSERT_TRUE(TestTempDir::LinkOfAnotherUser("../Saves", game + "/own/theirs-in"));
    // The user's own link to a place of another user's link: the latter is still judged.
    ASSERT_EQ(symlink((game + "/theirs-up").c_str(), (game + "/mine-to-theirs").c_str()), 0);
    TestContentRoot confined(game);
    const struct
    {
        std::string name;
        std::string reached;
    } cases[] = {
        {"theirs-up/QelClient.cfg", "-"},
        {"theirs-up", "-"},
        {"Saves/theirs.qms", "-"},
        {"mine-to-theirs/QelClient.cfg", "-"},
        {"own/theirs-in/a.qms", game + "/Saves/a.qms"},
        {"theirs-up/../Saves/a.qms", game + "/Saves/a.qms"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Reached(c.name), c.reached) << c.name;
    FilePlace out;
    String refusal;
    EXPECT_FALSE(FileContext::Get().ReachContent("Saves/theirs.qms", out, &refusal));
    EXPECT_EQ(std::string(refusal.GetBuffer()),
              "it leads through '" + game +
                  "/Saves/theirs.qms', a link of another user, out of the game's folder: "
                  "the game reaches only its own files");
    ASSERT_FALSE(refusals.empty());
    EXPECT_NE(refusals[0].find("'theirs-up/QelClient.cfg' leads through '" + game +
                               "/theirs-up', a link of another user"),
              std::string::npos)
        << refusals[0];
}

// A name is judged as text before the disk is asked: where it leads outside the folder is
// refused whatever lies there (a folder, a link, a live process or a dead one, something
// missing), so the answers tell nothing of it; and one longer than a path may be is refused
// at once, as a missing file.
TEST_F(FileContextTest, ANameIsJudgedAsTextBeforeItIsWalked)
{
    const std::string outside = home + "/outside";
    ASSERT_TRUE(FileUtils::CreateDirectory(String((outside + "/isdir").c_str())));
    ASSERT_TRUE(TestTempDir::WriteFile(outside + "/file.txt", "x"));
    ASSERT_EQ(symlink("/usr/share/doc", (outside + "/islink").c_str()), 0);
    TestContentRoot confined(game);
    // The game's folder named from the outside folder's parent.
    const std::string fromHome = game.substr(home.size());
    const std::string live = std::to_string(getpid());
    const struct
    {
        std::string name;
        std::string reached;
    } cases[] = {
        {outside + "/isdir/../.." + fromHome + "/Saves/a.qms", game + "/Saves/a.qms"},
        {outside + "/islink/../.." + fromHome + "/Saves/a.qms", game + "/Saves/a.qms"},
        {outside + "/missing/../.." + fromHome + "/Saves/a.qms", game + "/Saves/a.qms"},
        {outside + "/file.txt/../.." + fromHome + "/Saves/a.qms", game + "/Saves/a.qms"},
        {"/proc/" + live + "/root" + game + "/Saves/a.qms", "-"},
        {"/proc/999999999/root" + game + "/Saves/a.qms", "-"},
        {outside + "/missing/..", "-"},
        {outside + "/file.txt/..", "-"},
        {outside + "/islink/..", "-"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Reached(c.name), c.reached) << c.name;

    // The longest name a path may have, and one byte more; a huge one costs no more.
    const auto named = [](size_t length)
    {
        const std::string file = "Saves/a.qms";
        const size_t pad = length - file.size();
        std::string name = pad % 2 ? ".//" : "";
        while (name.size() < pad)
            name += "./";
        return name + file;
    };
    EXPECT_EQ(Reached(named(PATH_MAX - 1)), game + "/Saves/a.qms");
    refusals.clear();
    errno = 0;
    EXPECT_EQ(Reached(named(PATH_MAX)), "-");
    EXPECT_EQ(errno, ENOENT);
    std::string huge;
    for (int i = 0; i < 2000000; ++i)
        huge += "x/../";
    huge += "Saves/a.qms";
    EXPECT_EQ(Reached(huge), "-");
    EXPECT_EQ(Reached("file://" + huge), "-");
    ASSERT_EQ(refusals.size(), 3u);
    for (const std::string &refusal : refusals)
    {
        EXPECT_NE(refusal.find("' is longer than a path may be: the game reaches no such file"),
                  std::string::npos)
            << refusal;
        EXPECT_LE(refusal.size(), 1200u);
    }
}

// A place in the game's folder itself (a name directly in it, or the folder) holds a share of
// the folder's descriptor, held open for the game, and no descriptor of its own: many such
// places held at once open nothing more. A place deeper down holds the folder it lies in.
TEST_F(FileContextTest, PlacesInTheGamesFolderShareItsDescriptor)
{
    ASSERT_TRUE(TestTempDir::WriteFile(game + "/top.lua", "top"));
    TestContentRoot confined(game);
    const std::string names[] = {"top.lua", "./top.lua", "missing.lua", ".", "Saves/..", game + "/top.lua"};
    const u32 before = OpenDescriptors();
    {
        constexpr u32 kPlaces = 60;
        FilePlace places[kPlaces];
        for (u32 i = 0; i < kPlaces; ++i)
            ASSERT_TRUE(FileContext::Get().ReachContent(names[i % 6].c_str(), places[i])) << names[i % 6];
        EXPECT_EQ(OpenDescriptors(), before);
        EXPECT_EQ(Contents(places[0]), "top");
        EXPECT_STREQ(places[3].Describe().GetBuffer(), game.c_str());
        FilePlace deeper;
        ASSERT_TRUE(FileContext::Get().ReachContent("Saves/a.qms", deeper));
        EXPECT_EQ(OpenDescriptors(), before + 1);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// A place held in the game's folder keeps that folder when another game's folder takes its
// place or content is let go, for reads, writes and walks from it; the folder's descriptor is
// closed once the last such place goes.
TEST_F(FileContextTest, APlaceKeepsTheGamesFolderWhenItIsReplacedOrLetGo)
{
    ASSERT_TRUE(TestTempDir::WriteFile(game + "/top.lua", "mine"));
    ASSERT_TRUE(TestTempDir::WriteFile(other + "/top.lua", "theirs"));
    const u32 before = OpenDescriptors();
    for (const bool released : {false, true})
    {
        SCOPED_TRACE(released ? "content let go" : "another game's folder");
        ASSERT_TRUE(TestTempDir::WriteFile(game + "/top.lua", "mine"));
        TestContentRoot confined(game);
        FilePlace file, folder;
        ASSERT_TRUE(FileContext::Get().ReachContent("top.lua", file));
        ASSERT_TRUE(FileContext::Get().ReachContent(".", folder));
        if (released)
        {
            FileContext::Get().ReleaseContent(&confined);
        }
        else
        {
            FileContext::Get().SetContentRoot(String(other.c_str()));
            EXPECT_EQ(Reached("top.lua"), other + "/top.lua");
        }
        EXPECT_EQ(Contents(file), "mine");
        FileReplacement replacement;
        ASSERT_TRUE(replacement.Begin(file));
        ASSERT_TRUE(replacement.Write("new", 3));
        ASSERT_TRUE(replacement.Commit());
        EXPECT_EQ(TestTempDir::ReadFile(game + "/top.lua"), "new");
        EXPECT_EQ(TestTempDir::ReadFile(other + "/top.lua"), "theirs");
        FilePlace save;
        ASSERT_TRUE(FilePlace::Walk(folder, "Saves/a.qms", FilePlace::Rule(), save));
        EXPECT_EQ(Contents(save), "mine");
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// While one thread changes the game's folder again and again, the places others reach in it
// each keep the folder they were reached in: every read gives one game's file whole.
TEST_F(FileContextTest, PlacesReachedWhileTheGamesFolderChangesKeepTheirFolder)
{
    ASSERT_TRUE(TestTempDir::WriteFile(game + "/top.lua", "mine"));
    ASSERT_TRUE(TestTempDir::WriteFile(other + "/top.lua", "theirs"));
    TestContentRoot confined(game);
    std::atomic<bool> stop{false};
    std::atomic<u32> changes{0}, mine{0}, theirs{0}, neither{0};
    std::thread changer(
        [&]
        {
            for (u32 i = 0; !stop.load(); ++i)
            {
                FileContext::Get().SetContentRoot(String((i % 2 ? game : other).c_str()));
                changes.fetch_add(1);
            }
        });
    constexpr u32 kReads = 2000;
    std::thread readers[2];
    for (std::thread &reader : readers)
        reader = std::thread(
            [&]
            {
                for (u32 i = 0; i < kReads; ++i)
                {
                    FilePlace place;
                    const std::string text =
                        FileContext::Get().ReachContent("top.lua", place) ? Contents(place) : "-";
                    (text == "mine" ? mine : text == "theirs" ? theirs : neither).fetch_add(1);
                }
            });
    for (std::thread &reader : readers)
        reader.join();
    stop.store(true);
    changer.join();
    EXPECT_EQ(neither.load(), 0u);
    EXPECT_EQ(mine.load() + theirs.load(), 2 * kReads);
    EXPECT_GT(changes.load(), 1u);
}
