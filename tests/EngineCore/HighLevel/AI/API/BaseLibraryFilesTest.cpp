// The base library's file functions (loadfile, dofile, require) in the engine's scripts: once
// content is confined to the game's folder they read only what lies there, relative names from
// there, and anything else fails as a missing file does, naming the path as the script gave it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/TestContentRoot.h"

namespace
{
class BaseLibraryFilesTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        InstallApiModel();
        char *real = realpath(dir.Path().c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        root = real;
        std::free(real);
        game = root + "/GameData/Mine-0";
        ASSERT_TRUE(FileUtils::CreateDirectory(String((game + "/lib").c_str())));
        ASSERT_TRUE(FileUtils::CreateDirectory(String((root + "/.config").c_str())));
        ASSERT_TRUE(TestTempDir::WriteFile(game + "/lib/own.lua", "token = 'own' return 'own'\n"));
        ASSERT_TRUE(
            TestTempDir::WriteFile(root + "/.config/secrets.lua", "token = 'secret' return 'secret'\n"));
        ASSERT_TRUE(TestTempDir::WriteFile(root + "/shadow", "*\n"));
        // Another user's link in the game's folder (where one can be made), and the user's own.
        if (TestTempDir::CanGiveLinksAway())
        {
            ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(root + "/.config", game + "/config"));
        }
        ASSERT_EQ(symlink((root + "/.config").c_str(), (game + "/myconfig").c_str()), 0);
        previous = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
    void TearDown() override
    {
        if (previous)
        {
            EXPECT_EQ(chdir(previous), 0);
        }
        std::free(previous);
        ScriptAPIFixture::TearDown();
    }
    std::string RunOne(const std::string &code) { return JoinedLines(Run(objectInstance, code)); }

    std::string root, game;
    char *previous = nullptr;
};

// What a missing file gives: the message names the path as the script gave it.
std::string Missing(const std::string &name)
{
    return "cannot read " + name + ": No such file or directory";
}
} // namespace

TEST_F(BaseLibraryFilesTest, ChunkFilesComeOnlyFromTheGamesFolder)
{
    TestContentRoot confined(game);
    // The game's own files, by a relative name (from its folder, not the working directory) or
    // a full one.
    EXPECT_EQ(RunOne("trace ( dofile ( 'lib/own.lua' ), token )"), "own own");
    EXPECT_EQ(RunOne("trace ( type ( loadfile ( '" + game + "/lib/own.lua' ) ) )"), "function");
    EXPECT_EQ(RunOne("LUA_PATH = 'lib/?.lua' trace ( require ( 'own' ) )"), "own");
    // A link the user made there leads where the user pointed it.
    EXPECT_EQ(RunOne("trace ( dofile ( 'myconfig/secrets.lua' ), token )"), "secret secret");
    // Anything else, however it is named, is as a file that is not there: nothing of it runs,
    // and its bytes and its existence stay unknown.
    for (const std::string &name :
         {root + "/.config/secrets.lua", std::string(".config/secrets.lua"),
          std::string("../../.config/secrets.lua"), std::string("config/secrets.lua"), root + "/shadow",
          std::string("/proc/self/cwd/shadow"), root + "/nothing.lua", std::string("/etc/hostname")})
    {
        EXPECT_EQ(RunOne("token = nil local f, e = loadfile ( [[" + name + "]] ) trace ( f, e, token )"),
                  "nil " + Missing(name) + " nil")
            << name;
        EXPECT_EQ(
            RunOne("local ok, e = pcall ( dofile, [[" + name + "]] ) trace ( tostring ( ok ), e, token )"),
            "false " + Missing(name) + " nil")
            << name;
    }
    // require goes on to its next template and ends as it does when none is found.
    const std::string path = root + "/.config/?.lua;config/?.lua;lib/?.lua";
    EXPECT_EQ(RunOne("LUA_PATH = [[" + path +
                     "]] local ok, e = pcall ( require, 'secrets' ) trace ( tostring ( ok ), e, token )"),
              "false could not load package `secrets' from path `" + path + "' nil");
    // Standard input is no file of the game's either.
    EXPECT_EQ(RunOne("trace ( loadfile ( ) )"), "nil " + Missing("stdin"));
}

// Between games nothing is reachable; without confinement (a tool) names are taken as they are.
TEST_F(BaseLibraryFilesTest, NothingBetweenGamesAndEverythingUnconfined)
{
    {
        TestContentRoot betweenGames("");
        EXPECT_EQ(RunOne("trace ( loadfile ( '" + game + "/lib/own.lua' ) )"),
                  "nil " + Missing(game + "/lib/own.lua"));
    }
    EXPECT_EQ(RunOne("trace ( dofile ( '.config/secrets.lua' ) )"), "secret");
}
