// The project's own plug-in, linked into this program and entered in the registry of
// statically linked plug-ins: a started game registers it, scripts call its package, and
// it calls the engine through its own table.
#include <gtest/gtest.h>

#include "QelTestPluginFixture.h"

class QelTestPluginTest : public QelTestPluginFixture
{
};

TEST_F(QelTestPluginTest, AStartedGameRegistersItAndAModelCallsItsPackage)
{
    EXPECT_EQ(LogCapture::Count(log.messages, "Registered statically linked native plugin 0 (QelTest)"), 1u);
    InstallTestPackage();
    EXPECT_EQ(Run(objectInstance,
                  "local h = testPackage.handle ( 2 )\n"
                  "trace ( qeltest.number ( ), qeltest.text ( ), tostring ( qeltest.boolean ( ) ),\n"
                  "        tostring ( qeltest.nothing ( ) == nil ), tostring ( qeltest.echo ( h ) == h ), "
                  "qeltest.kAnswer,\n"
                  "        qeltest.kName )\n"
                  "local n, s, b, z, e = qeltest.echo ( 1.5, 'two', false, nil, h )\n"
                  "trace ( n, s, tostring ( b ), tostring ( z ), tostring ( e == h ) )"),
              (std::vector<std::string>{"42 qel true true true 42 qeltest", "1.5 two false nil true"}));
}

TEST_F(QelTestPluginTest, ItCallsTheEngineThroughItsOwnTable)
{
    ASSERT_NE(PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_math_vectorCrossProduct)),
              nullptr);
    EXPECT_EQ(Run(objectInstance, "trace ( qeltest.call ( 685, 1, 0, 0, 0, 1, 0 ) )\n"
                                  "trace ( qeltest.call ( 685, 2, 3, 4, 5, 6, 7 ) )\n"
                                  "trace ( qeltest.call ( 275 ) )"),
              (std::vector<std::string>{"0 0 1", "-3 6 -3", "empty slot 275"}));
}

// Plug-ins switched on are registered into the stopped game's Lua state at once; switched
// off again they are unregistered while that state stays, and the package's generated
// functions then give nothing, since their record numbers are past the engine's count.
TEST_F(QelTestPluginTest, UnregisteredWhileTheLuaStateStaysItsFunctionsGiveNothing)
{
    game->Stop();
    ASSERT_TRUE(game->EnableNativePlugins(true));
    GameContext::Get().SetCurrentGame(game);
    lua_register(engine->GetLuaState(), "trace", Trace);
    EXPECT_EQ(RunGlobal("trace ( qeltest.number ( ) )"), (std::vector<std::string>{"42"}));
    EXPECT_FALSE(game->EnableNativePlugins(false));
    EXPECT_EQ(engine->GetNativePluginFunctionCount(), 0u);
    EXPECT_EQ(RunGlobal("local values = { qeltest.number ( ) }\n"
                        "trace ( type ( qeltest.number ), tostring ( next ( values ) == nil ) )"),
              (std::vector<std::string>{"function true"}));

    log.Clear();
    StartGame();
    EXPECT_EQ(LogCapture::Count(log.messages, "Registered statically linked native plugin 0 (QelTest)"), 1u);
    EXPECT_EQ(RunGlobal("trace ( qeltest.number ( ) )"), (std::vector<std::string>{"42"}));
}

TEST_F(QelTestPluginTest, ItsSDKVersionIsTheOneATestSets)
{
    QelTestPluginSetSDKVersion(NativePlugin::kEngineSDKVersion + 1);
    game->Stop();
    log.Clear();
    StartGame();
    EXPECT_EQ(LogCapture::Count(log.warnings,
                                "Statically linked native plugin file 0 (QelTest) has been compiled "
                                "with a more recent SDK version"),
              1u);
    EXPECT_EQ(RunGlobal("trace ( qeltest.number ( ) )"), (std::vector<std::string>{"42"}));
}
