// The script package "log": one string is logged whole, anything else becomes one line of
// all the arguments by their types, on the scripting channel at the function's level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"

namespace
{
class AIScriptAPI_LogTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        InstallApiModel();
        // The model registers at its first call, with a line of its own.
        Run(objectInstance, "");
    }
    // The lines the code logged at every level, with their channels.
    std::vector<std::pair<u32, std::string>> Logged(const std::string &code)
    {
        log.Clear();
        Run(objectInstance, code);
        return log.channels;
    }
};

typedef std::vector<std::pair<u32, std::string>> LoggedLines;
} // namespace

TEST_F(AIScriptAPI_LogTest, ArgumentsBecomeOneLine)
{
    const std::string s600(600, 'q');
    struct Case
    {
        std::string code;
        std::string line;
    };
    const Case cases[] = {
        {"log.message ( 'a', 1, true, nil )", "a1truenil"},
        {"log.message ( 1000000, 0.5, false )", "1e+060.5false"},
        {"log.message ( '" + s600 + "' )", s600},
        {"log.message ( '" + s600 + "', '' )", s600.substr(0, 512)},
        {"log.message ( { } )", ""},
        {"log.message ( )", ""},
        {"log.message ( 'x', { }, print, 'y' )", "xy"},
        {"log.message ( this.getObject ( ) )", "0x80000008"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Logged(c.code), (LoggedLines{{kLogScripting, c.line}})) << c.code.substr(0, 60);
}

TEST_F(AIScriptAPI_LogTest, EachFunctionLogsAtItsLevel)
{
    Logged("log.warning ( 0.1 ) log.error ( 'x' ) log.message ( 'm' )");
    EXPECT_EQ(log.warnings, std::vector<std::string>{"0.1"});
    EXPECT_EQ(log.errors, std::vector<std::string>{"x"});
    EXPECT_EQ(log.messages, std::vector<std::string>{"m"});
    for (const auto &line : log.channels)
        EXPECT_EQ(line.first, u32(kLogScripting)) << line.second;
}

TEST_F(AIScriptAPI_LogTest, ALineNeverGrowsPastItsBuffer)
{
    // Five strings of 512 characters: 2,560 characters asked for, 2,047 written.
    const std::string s512(512, 'w');
    std::string code = "log.message ( 1";
    for (int i = 0; i < 5; ++i)
        code += ", '" + s512 + "'";
    code += " )";
    const LoggedLines lines = Logged(code);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "1" + std::string(2046, 'w'));
    // The next line starts empty.
    EXPECT_EQ(Logged("log.message ( 2, 3 )"), (LoggedLines{{kLogScripting, "23"}}));
}
