// FileContext: the confinement of content to the running game's folder, whatever form a path
// takes, and the data path's form.
#include "EngineCore/LowLevel/Core/FileContext.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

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
