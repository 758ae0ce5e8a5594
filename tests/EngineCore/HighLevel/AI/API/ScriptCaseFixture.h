// The script-test fixture for packages tested by tables of cases: each case's statements run
// in a call of the object's instance of its own, after a shared preamble, and what they
// traced and logged on the scripting channel is compared with the lines the case expects.
// Scripts can also hand numbers to the test exactly: record ( ... ) keeps each argument as
// the float the VM holds (nil as NaN), for comparisons bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"

class ScriptCaseFixture : public ScriptAPIFixture
{
  protected:
    typedef std::vector<std::string> Lines;
    struct Case
    {
        const char *code;
        Lines expected;
    };

    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        Recorded().clear();
        lua_register(L, "record", RecordNumbers);
    }

    // Runs the statements in the object's instance; the lines they traced and logged, in order.
    Lines Lua(const std::string &code)
    {
        log.Clear();
        Lines lines = Run(objectInstance, code);
        for (const std::string &line : Logged())
            lines.push_back("log: " + line);
        return lines;
    }
    void RunCases(const char *preamble, const std::vector<Case> &cases)
    {
        for (const Case &c : cases)
            EXPECT_EQ(Lua(std::string(preamble) + "\n" + c.code), c.expected) << c.code;
        EXPECT_TRUE(log.errors.empty()) << log.errors[0];
    }

    // What record ( ... ) kept since the last clear.
    static std::vector<float> &Recorded() { return RecordedNumbers(); }
};
