// Text to number, as tonumber, arithmetic on strings and lua_tonumber read it: whole decimal
// numbers take a short way in the VM, so texts around its edges (signs, spaces, zero, the
// float's exact range, 19 and 20 digits, anything that is not a plain integer) are checked
// bit for bit against the C library's strtof.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/External/Lua/lua.h"
#include "LuaTestHelper.h"

namespace
{
// What the text means to the C library: the float, and whether all of it was read (spaces
// may follow the number).
bool ReferenceNumber(const std::string &text, float &value)
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    const char *s = text.c_str();
    char *end;
    value = strtof_l(s, &end, c);
    if (end == s)
        return false;
    while (*end == ' ' || (*end >= '\t' && *end <= '\r'))
        end++;
    return *end == '\0';
}

void ExpectSameAsLibrary(lua_State *L, const std::string &text)
{
    float expected = 0;
    bool valid = ReferenceNumber(text, expected);
    lua_pushlstring(L, text.data(), text.size());
    ASSERT_EQ(lua_isnumber(L, -1) != 0, valid) << "[" << text << "]";
    if (valid)
    {
        float got = lua_tonumber(L, -1);
        uint32_t gotBits, expectedBits;
        memcpy(&gotBits, &got, sizeof(got));
        memcpy(&expectedBits, &expected, sizeof(expected));
        EXPECT_EQ(gotBits, expectedBits) << "[" << text << "] " << got << " vs " << expected;
    }
    lua_pop(L, 1);
}
} // namespace

TEST(LuaNumberText, TextsAroundTheIntegerWay)
{
    const char *const texts[] = {
        "0", "-0", "+0", "00", "7", "-7", "+15", "007", " 42", "42 ", "\t-7\n", " \v\f\r12\r",
        // the float holds every integer up to 2^24 exactly; past it, the nearest even
        "16777215", "16777216", "16777217", "16777219", "-16777217", "33554433", "123456789", "2147483647",
        "2147483649", "4294967297", "9007199254740993", "9223372036854775807", "9223372036854775809",
        "9999999999999999999", "-9999999999999999999",
        // more digits than 64 bits hold exactly, and the float's overflow
        "18446744073709551615", "18446744073709551617", "99999999999999999999",
        "340282356779733661637539395458142568448", "340282366920938463463374607431768211456",
        "0000000000000000000000000001", "1000000000000000000000",
        // not plain integers
        "1e3", "1E+2", "1.5", "12.", ".5", "-.5", "0x10", "0X1f", "-0x8", "inf", "-inf", "nan", "1e40",
        "1e-50",
        // not numbers
        "", " ", "-", "+", "+-1", "--1", "- 5", "1 2", "12a", "a12", "0x", "1e", "1..2", "\v"};
    lua_State *L = lua_open();
    for (const char *text : texts)
        ExpectSameAsLibrary(L, text);
    // a text with a NUL byte is read up to it
    ExpectSameAsLibrary(L, std::string("5\0"
                                       "9",
                                       3));
    lua_close(L);
}

TEST(LuaNumberText, RandomDigitRuns)
{
    std::mt19937 random(66);
    lua_State *L = lua_open();
    for (int i = 0; i < 4000; i++)
    {
        int digits = 1 + int(random() % 21);
        std::string text;
        if (random() % 4 == 0)
            text += (random() % 2) ? '-' : '+';
        for (int d = 0; d < digits; d++)
            text += char('0' + random() % 10);
        if (random() % 8 == 0)
            text += ' ';
        ExpectSameAsLibrary(L, text);
    }
    lua_close(L);
}

// Scripts see the same numbers: tonumber, arithmetic on strings, and "%g" of the result.
TEST(LuaNumberText, ScriptsReadIntegerTexts)
{
    LuaRunResult r = RunLua("print(tonumber('-0'), tonumber(' 12 '), tonumber('16777217'), '10' + 1, "
                            "tonumber('1e2'), tonumber('0x10'), tonumber('12a'), tonumber(''), "
                            "tonumber('99999999999999999999'))");
    EXPECT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "-0\t12\t1.67772e+07\t11\t100\t16\tnil\tnil\t1e+20\n");
}

// Number to text: whole numbers below a million are written by the VM itself; every digit
// count and sign, the edges around a million and numbers that are not whole come out as
// the C library's "%g" writes them.
TEST(LuaNumberText, WholeNumbersPrintAsPercentG)
{
    std::vector<float> values = {0.0f,       -0.0f,      1.0f,        -1.0f,      9.0f,       -9.0f,
                                 10.0f,      -10.0f,     99.0f,       100.0f,     -100.0f,    9999.0f,
                                 10000.0f,   99999.0f,   -99999.0f,   100000.0f,  -100000.0f, 999999.0f,
                                 -999999.0f, 1000000.0f, -1000000.0f, 1000001.0f, 999999.5f,  -999999.5f,
                                 0.5f,       -0.5f,      12.25f,      1e-7f,      3.0e9f,     16777217.0f};
    for (int i = -1000000; i <= 1000000; i += 997)
        values.push_back(float(i));
    lua_State *L = lua_open();
    for (float value : values)
    {
        char expected[64];
        snprintf(expected, sizeof(expected), "%g", double(value));
        lua_pushnumber(L, value);
        size_t length = lua_strlen(L, -1);
        EXPECT_STREQ(lua_tostring(L, -1), expected) << "value " << double(value);
        EXPECT_EQ(length, strlen(expected)) << "value " << double(value);
        lua_pop(L, 1);
    }
    lua_close(L);
}
