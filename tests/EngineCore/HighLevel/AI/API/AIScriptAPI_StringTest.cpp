// The script package "string" run from Lua by a running instance: the records, the cases of
// each function, the formatter beside the C library's printf, the pattern searches beside
// Debian's lua5.1 interpreter, and the digests and codings beside Python's modules, each
// peer run by the test on the same inputs.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/HighLevel/AI/API/ScriptCaseFixture.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
// Runs Lua snippets inside the scripting VM and compares the lines they trace with expected lines,
// given either as literals or by another program. The fixture registers the package, a table
// variable and a helper function, then each test hands Lua code to Lua or RunCases. Where a peer
// is used, the test writes the shared inputs to a file, reads the peer's output line by line and
// requires the engine's lines to be equal. The digest test must fill the list behind PeerTexts
// before its script runs, because the script fetches its inputs from there by number.
typedef std::vector<std::string> Lines;

// The lines a command prints; empty when it cannot run.
Lines RunPeer(const std::string &command)
{
    Lines lines;
    // popen starts a shell, so a null pipe means that the pipe or process could not be made. An
    // interpreter the shell cannot find still opens a pipe, and the shell's message arrives as a
    // line because callers add 2>&1.
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    std::string line;
    // The character is held in an int so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(pipe)) != EOF;)
    {
        if (c == '\n')
        {
            // A line is stored when its newline arrives, so text after the last newline is not
            // returned. The peers end each record with a newline.
            lines.push_back(line);
            line.clear();
        }
        else
            line += char(c);
    }
    // The exit status is dropped; callers detect a failed peer by the number of lines it gave.
    pclose(pipe);
    return lines;
}

// Writes the text to a file of that name in the test's own folder; its path.
std::string WriteTempFile(const TestTempDir &folder, const char *name, const std::string &text)
{
    const std::string path = folder / name;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot stand
    // in a function that returns a string. The path is returned even when the write failed.
    EXPECT_TRUE(TestTempDir::WriteFile(path, text)) << path;
    return path;
}

// The texts the peer tests share, handed to scripts by peerText ( i ).
std::vector<std::string> &PeerTexts()
{
    // A function-local static, because PeerText is a plain C callback that cannot capture a test's
    // variables. The contents outlive a test, so whoever fills the list clears it first.
    static std::vector<std::string> texts;
    return texts;
}
// The index counts from 1, as Lua does. An index of 0, a value that is no number (read as 0) or
// one past the end pushes no result, which a script reads as nil.
int PeerText(lua_State *L)
{
    const size_t i = size_t(lua_tonumber(L, 1));
    if (i < 1 || i > PeerTexts().size())
        return 0;
    // The length is passed explicitly, so the text is not cut at a NUL byte. Lua makes its own
    // copy, which leaves the list free to change later.
    lua_pushlstring(L, PeerTexts()[i - 1].data(), PeerTexts()[i - 1].size());
    return 1;
}

class AIScriptAPI_StringTest : public ScriptCaseFixture
{
  protected:
    void SetUp() override
    {
        // The base class sets up first; the steps after it add to the state and the object model
        // it works with.
        ScriptCaseFixture::SetUp();
        InstallTestPackage();
        RegisterPackages({AIScriptAPI::GetStringPackage()});
        // The table variable is what scripts reach as this.items ( ) and what the explode test
        // reads back from C++.
        InstallApiModel({{"items", Typed(AIVariable::kTypeTable)}});
        lua_register(L, "peerText", PeerText);
    }
};
} // namespace

TEST_F(AIScriptAPI_StringTest, RecordsFollowTheirTableInOrder)
{
    // The order is part of the check: record i must carry the name at place i, with the 24 visible
    // names first and the 9 hidden ones after them. A new function needs its name at the matching
    // place here.
    const char *visible[] = {"isEmpty",    "getLength", "getByte",           "format",      "replace",
                             "contains",   "findFirst", "findFirstMatching", "explode",     "lower",
                             "upper",      "toNumber",  "getSubString",      "crc32",       "md5",
                             "sha1",       "hmacsha1",  "reverse",           "compare",     "encodeHTML",
                             "decodeHTML", "encodeURL", "decodeURL",         "encodeBase64"};
    const char *hidden[] = {"len", "sub", "char", "rep", "byte", "dump", "find", "gfind", "gsub"};
    const AIScriptPackage *package = AIScriptAPI::GetStringPackage();
    EXPECT_STREQ(package->GetName(), "string");
    EXPECT_EQ(package->GetConstantCount(), 0u);
    const u32 visibleCount = sizeof(visible) / sizeof(visible[0]);
    // Fatal on a mismatch, because the loop below runs to the package's own count and would index
    // past the end of the hidden names if the package held more than 33 records.
    ASSERT_EQ(package->GetFunctionCount(), visibleCount + sizeof(hidden) / sizeof(hidden[0]));
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        const AIFunctionRecord *record = package->GetFunction(i);
        // Past the visible names the index is shifted back: record 24 is compared with hidden[0],
        // "len".
        EXPECT_STREQ(record->name, i < visibleCount ? visible[i] : hidden[i - visibleCount]);
        EXPECT_EQ(record->hidden, i < visibleCount ? 0u : 1u) << record->name;
        if (i >= visibleCount)
        {
            EXPECT_STREQ(record->results, "") << record->name;
        }
    }
    // Places 7 and 8 are findFirstMatching and explode in the table above, so these two numbers
    // must move if a name is inserted before them.
    EXPECT_STREQ(package->GetFunction(7)->results, "nIndex, nLength");
    EXPECT_STREQ(package->GetFunction(8)->arguments, "sString, tResult, sDelimiter");
}

// Positions count from 0 here, unlike Lua's own string functions. getSubString takes a start and a
// length: on 'abcdef', -2 and 5 start two from the end and give the two bytes left, 'ef', while -9
// on 'abc' starts at the front. With the flag set, encodeBase64 reads hexadecimal pairs: '
// fzz-1+f' splits into ' f', 'zz', '-1' and '+f', the bytes 0F 00 00 00, hence DwAAAA==; the odd
// length of '616' gives an empty text.
TEST_F(AIScriptAPI_StringTest, FunctionsGiveTheirResults)
{
    // The helper out puts brackets round each value so that empty texts and nil stay visible in
    // the traced line. It counts with arg.n, which includes nil arguments, where a walk that stops
    // at the first nil would lose the rest.
    RunCases(
        "local out = function ( ... ) for i = 1, arg.n do arg[i] = '[' .. tostring ( arg[i] ) .. ']' end "
        "trace ( "
        "unpack ( arg ) ) end",
        {
            {"out ( string.isEmpty ( nil ), string.isEmpty ( '' ), string.isEmpty ( 0 ), string.isEmpty ( { "
             "} ) )",
             {"[true] [true] [false] [true]"}},
            {"out ( string.getLength ( 'abc' ), string.getLength ( nil ), string.getLength ( 12.5 ) )",
             {"[3] [0] [4]"}},
            // Signed bytes; a negative index reads byte 0.
            {"out ( string.getByte ( 'abc', -1 ), string.getByte ( 'abc', 3 ), string.getByte ( '\\233', 0 "
             "), "
             "string.getByte ( nil, 0 ), string.getByte ( 'abc', 2.9 ) )",
             {"[97] [-1] [-23] [-1] [99]"}},
            {"out ( string.getSubString ( 'abcdef', -2, 5 ), string.getSubString ( 'abc', 1, 0 ), "
             "string.getSubString ( 'abcdef', 1, 3 ), string.getSubString ( 'abc', -9, 2 ), "
             "string.getSubString ( "
             "'abc', 3, 1 ) )",
             {"[ef] [] [bcd] [ab] []"}},
            {"out ( string.replace ( 'a-b-c', '-', '+' ), string.replace ( 'a-b', '-', nil ), string.replace "
             "( "
             "'abc', '', 'x' ), string.replace ( nil, 'a', 'b' ) )",
             {"[a+b+c] [ab] [abc] []"}},
            {"out ( string.contains ( 'abc', '' ), string.contains ( nil, '' ), string.contains ( 'abc', nil "
             "), "
             "string.contains ( 'abc', 'bc' ), string.contains ( 'abc', 'abc' ), string.contains ( 'ab', "
             "'abc' ), "
             "string.contains ( '', '' ), string.contains ( 'abc', 'abd' ) )",
             {"[true] [false] [true] [true] [true] [false] [true] [false]"}},
            {"out ( string.findFirst ( 'abcabc', 'bc', 0 ), string.findFirst ( 'abcabc', 'bc', 2 ), "
             "string.findFirst ( 'abc', 'BC', 0 ), string.findFirst ( 'abc', '', 0 ), string.findFirst ( "
             "'abc', "
             "'c', 3 ) )",
             {"[1] [4] [-1] [-1] [-1]"}},
            {"out ( string.findFirstMatching ( 'abc123', '%d+', 0 ) ) out ( string.findFirstMatching ( "
             "'abc', "
             "'%d', 0 ) )\n"
             "out ( string.findFirstMatching ( 'a1b22', '%d+', 2 ) )",
             {"[3] [3]", "[-1] [0]", "[3] [2]"}},
            {"out ( string.lower ( 'AbC-\\196\\228' ) == 'abc-\\196\\228', string.upper ( 'aBc-\\228' ) == "
             "'ABC-\\228', string.lower ( nil ) )",
             {"[true] [true] []"}},
            {"out ( string.toNumber ( '0x1A' ), string.toNumber ( ' 12' ), string.toNumber ( '12abc' ), "
             "string.toNumber ( '1e3' ), string.toNumber ( '-2.5' ), string.toNumber ( nil ), "
             "string.toNumber ( '' "
             ") )",
             {"[26] [nil] [nil] [1000] [-2.5] [nil] [nil]"}},
            // The hexadecimal value is clamped at 32 bits.
            {"out ( string.toNumber ( '0xFFFFFFFFFF' ) == string.toNumber ( '0xFFFFFFFF' ), string.toNumber "
             "( "
             "'0xFFFFFFFF' ) == 4294967295, string.toNumber ( '0x' ), string.toNumber ( '0X1' ) )",
             {"[true] [true] [0] [nil]"}},
            {"out ( string.crc32 ( '' ), string.crc32 ( nil ), string.crc32 ( '123456789' ) )",
             {"[00000000] [00000000] [cbf43926]"}},
            {"out ( string.reverse ( 'abc' ), string.reverse ( nil ), string.getLength ( string.reverse ( "
             "string.rep ( 'ab', 3000 ) ) ), string.getSubString ( string.reverse ( string.rep ( 'ab', 3000 "
             ") ), 0, "
             "3 ) )",
             {"[cba] [] [6000] [bab]"}},
            // Only the sign of a comparison counts; nil compares as "".
            {"local s = function ( n ) return n < 0 and -1 or ( n > 0 and 1 or 0 ) end\n"
             "out ( s ( string.compare ( 'a', 'b' ) ), s ( string.compare ( 'b', 'a' ) ), s ( string.compare "
             "( 'a', "
             "'a' ) ), s ( string.compare ( nil, '' ) ), s ( string.compare ( 'a', nil ) ) )",
             {"[-1] [1] [0] [0] [1]"}},
            {"out ( string.encodeURL ( 'a b&c' ), string.decodeURL ( 'a+b%26c' ), string.decodeURL ( '%zz%4' "
             ") )",
             {"[a+b%26c] [a b&c] [%zz%4]"}},
            {"out ( string.encodeHTML ( 'a  b' ), string.encodeHTML ( '<' ), string.encodeHTML ( "
             "'\\195\\169' ) )",
             {"[a &#160;b] [&#60;] [&#233;]"}},
            {"out ( string.decodeHTML ( '&lt;&amp;&gt;&quot;&nbsp;&#65;' ), string.decodeHTML ( '&euro;' ) "
             "== "
             "'\\128', string.decodeHTML ( '&mdash;' ) == '\\150', string.decodeHTML ( '&eacute;&copy;' ) == "
             "'\\233\\169', string.decodeHTML ( '&unknown; &x' ) )",
             {"[<&>\" A] [true] [true] [true] [&unknown; &x]"}},
            {"out ( string.encodeBase64 ( 'abc', false ), string.encodeBase64 ( '616263', true ), "
             "string.encodeBase64 ( '616', true ), string.encodeBase64 ( nil ), string.encodeBase64 ( 'ab' ) "
             ")",
             {"[YWJj] [YWJj] [] [] [YWI=]"}},
            // Pairs read as %x reads them: blanks first; anything else first gives 0.
            {"out ( string.encodeBase64 ( ' fzz-1+f', true ), string.encodeBase64 ( 'FF', true ) )",
             {"[DwAAAA==] [/w==]"}},
            // The VM's own library under the package.
            {"out ( string.len ( 'abc' ), string.sub ( 'abcdef', 2, 3 ), string.char ( 65, 66 ), string.rep "
             "( 'x', "
             "3 ), string.byte ( 'A' ), type ( string.dump ( function ( ) end ) ) )",
             {"[3] [bc] [AB] [xxx] [65] [string]"}},
        });
}

TEST_F(AIScriptAPI_StringTest, ExplodeAppendsThePiecesBetweenDelimiters)
{
    // A reference to the live variable, so what the script appends through this.items ( ) can be
    // read here without fetching it again.
    AIVariable &items = Variable(objectInstance, "items");
    items.table->Clear(false);
    // An entry is put in first to show that explode appends and does not clear the table.
    items.table->Add(Number(1.0f));
    // 'a,,b,' gives 'a', an empty piece and 'b'. The end of the text after the last comma adds no
    // fourth piece.
    EXPECT_EQ(Lua("trace ( tostring ( string.explode ( 'a,,b,', this.items ( ), ',' ) ) )"), Lines{"true"});
    // One entry from before plus three pieces. It is fatal because the loop reads items 1 to 3.
    ASSERT_EQ(items.table->count, 4u);
    const char *pieces[] = {"a", "", "b"};
    for (u32 i = 0; i < 3; ++i)
    {
        const AIVariable &item = items.table->items[i + 1];
        ASSERT_EQ(item.type, AIVariable::kTypeString);
        // An empty text may have a null buffer, and building a std::string from null is undefined,
        // so null is read as "".
        EXPECT_EQ(std::string(item.stringBuffer ? item.stringBuffer : ""), pieces[i]);
    }
    // Without the delimiter, with empty texts or a handle of another kind: false, unchanged.
    EXPECT_EQ(Lua("trace ( tostring ( string.explode ( 'abc', this.items ( ), ',' ) ), tostring ( "
                  "string.explode ( '', this.items ( ), ',' ) ), tostring ( string.explode ( 'a,b', "
                  "this.items ( ), "
                  "'' ) ), tostring ( string.explode ( 'a,b', testPackage.handle ( 11 ), ',' ) ), tostring ( "
                  "string.explode ( 'a,b', testPackage.handle ( 2 ), ',' ) ) )"),
              Lines{"false false false false false"});
    // Still the four entries from the first call, so none of the five refused calls added or
    // removed anything.
    EXPECT_EQ(items.table->count, 4u);
    // A leading delimiter gives an empty first piece; delimiters of several bytes.
    items.table->Clear(false);
    EXPECT_EQ(Lua("trace ( tostring ( string.explode ( '::x::yy', this.items ( ), '::' ) ) )"),
              Lines{"true"});
    ASSERT_EQ(items.table->count, 3u);
    // The empty first piece is checked by its length, which does not depend on whether it has a
    // buffer.
    EXPECT_EQ(items.table->items[0].stringLength, 0u);
    EXPECT_EQ(std::string(items.table->items[2].stringBuffer), "yy");
}

TEST_F(AIScriptAPI_StringTest, FormatMatchesPrintfAndWarnsOnBadConversions)
{
    // Each case lists the traced line first and the log messages after it. A bad conversion does
    // not stop the script: '%123d' logs two messages and leaves the letter 'd' as plain text.
    // Numbers are brought into the range of the conversion, so -2.7 under %d gives -2 and -1 under
    // %x gives 0. In the long case the length is 9000 + 3, as %s without an argument adds nothing
    // and %d adds 0.
    RunCases(
        "",
        {
            {"trace ( string.format ( '%5.2f|%d|%x', 3.14159, -2.7, -1 ) )", {" 3.14|-2|0"}},
            {"trace ( '[' .. string.format ( '%q', 'a' ) .. ']' )",
             {"[]", "log: invalid option to `format'"}},
            {"trace ( string.format ( '%123d', 5 ) )",
             {"d", "log: invalid format (width or precision too long)", "log: invalid option to `format'"}},
            {"trace ( string.format ( '%1.234f', 5 ) )",
             {"f", "log: invalid format (width or precision too long)", "log: invalid option to `format'"}},
            // A trailing % adds nothing; %% is one %.
            {"trace ( string.format ( '100%% and %', 1 ) )", {"100% and "}},
            // Conversions longer than 18 characters add nothing.
            {"trace ( '[' .. string.format ( '%-+ #0-+ #0-+ #0-+ #0-12.3f|', 1 ) .. ']' )",
             {"[|]", "log: invalid format (too long)"}},
            // Arguments are taken by position even by invalid conversions; nil and tables
            // give nothing to %s; a %c of 0 ends the text.
            {"trace ( string.format ( '%F%d|%s|%s|', 1, 2, nil, { } ) )",
             {"2|||", "log: invalid option to `format'"}},
            {"trace ( string.format ( 'a%cb', 0 ) .. '|' )", {"ab|"}},
            {"trace ( '[' .. string.format ( nil ) .. ']', string.format ( 12 ) )", {"[] 12"}},
            // Missing arguments stay missing when the result is long enough to spill
            // pieces onto the stack above the arguments.
            {"local r = string.format ( string.rep ( 'x', 9000 ) .. '%s|%d|' ) trace ( string.len ( r ), "
             "string.sub ( r, 9001 ) )",
             {"9003 |0|"}},
        });
    // A text of 150 bytes under a plain %s comes back whole; with a precision it is cut.
    const std::string long150(150, 'x');
    EXPECT_EQ(Lua("trace ( string.format ( '<%s>', string.rep ( 'x', 150 ) ) )"), Lines{"<" + long150 + ">"});
    EXPECT_EQ(Lua("trace ( string.format ( '<%.3s>', string.rep ( 'x', 150 ) ) )"), Lines{"<xxx>"});

    // The C library's printf of the same conversion, the argument converted as scripts see it.
    struct Peer
    {
        // Pasted between single quotes in the script, so a conversion must hold no quote and no
        // backslash.
        const char *conversion;
        // Lua source rather than a value: a text needs its own quotes, as in "'abc'", and 0/0 is
        // worked out by the VM.
        const char *argument;
        // Owns its text, because every call of print writes to the same buffer.
        std::string expected;
    };
    // The longest result is %99.99f of -3.4e38: a sign, 39 digits, the point and 99 decimals, 140
    // characters in all.
    char buffer[512];
    // The value keeps its own type, since printf reads its arguments by the conversion: double for
    // %f, int for %d, unsigned for %x and a char pointer for %s.
    auto print = [&](const char *conversion, auto value)
    {
        std::snprintf(buffer, sizeof(buffer), conversion, value);
        return std::string(buffer);
    };
    // Decimal values pass through float before double, because script numbers have single
    // precision and a plain double would print other digits. Integer conversions expect truncation
    // toward zero and clamping: 42.9 gives 42, 3e10 gives INT_MAX, -5 under %u gives 0, and 0/0
    // gives 0. 3e9 is exact as a float, so its peer can be written as an integer.
    const Peer peers[] = {
        {"%5.2f", "3.14159", print("%5.2f", double(3.14159f))},
        {"%-12.3e|", "-12345.678", print("%-12.3e|", double(-12345.678f))},
        {"%+g", "0.0001", print("%+g", double(0.0001f))},
        {"%G", "1e-5", print("%G", double(1e-5f))},
        {"%#10.4E", "6.02e23", print("%#10.4E", double(6.02e23f))},
        {"%08.3f", "-3.5", print("%08.3f", -3.5)},
        {"%+d", "42.9", print("%+d", 42)},
        {"% i", "-7.9", print("% i", -7)},
        {"%d", "3e10", print("%d", INT_MAX)},
        {"%d", "-3e10", print("%d", INT_MIN)},
        {"%d", "0/0", print("%d", 0)},
        {"%05d", "-42", print("%05d", -42)},
        {"%c", "65", print("%c", 65)},
        {"%x", "255", print("%x", 255u)},
        {"%#o", "8", print("%#o", 8u)},
        {"%X", "3e9", print("%X", 3000000000u)},
        {"%u", "-5", print("%u", 0u)},
        {"%u", "1e20", print("%u", 4294967295u)},
        {"%#x", "0/0", print("%#x", 0u)},
        {"%10s|", "'abc'", print("%10s|", "abc")},
        {"%-6s|", "'ab'", print("%-6s|", "ab")},
        {"%.2s", "'abcdef'", print("%.2s", "abcdef")},
        {"%s", "1.5", print("%s", "1.5")},
        {"%99.99f", "-3.4e38", print("%99.99f", double(-3.4e38f))},
    };
    for (const Peer &peer : peers)
    {
        EXPECT_EQ(
            Lua(std::string("trace ( string.format ( '") + peer.conversion + "', " + peer.argument + " ) )"),
            Lines{peer.expected})
            << peer.conversion << " " << peer.argument;
    }
}

TEST_F(AIScriptAPI_StringTest, PatternSearchesAgreeWithLua51)
{
    // Patterns on which Lua 5.0 and 5.1 define the same results (no %f).
    const char *cases[][2] = {
        {"abc123def45", "%d+"},
        {"hello world", "o w"},
        {"hello world", "(o)(r)"},
        {"key = value", "(%w+)%s*=%s*(%w+)"},
        {"aaa", "a-"},
        {"aaa", "a-b"},
        {"[test]", "%[(.-)%]"},
        {"x = 1, y = 22", "%a+"},
        {"THE (quick) fox", "%((%a+)%)"},
        {"one two  three", "%s+"},
        {"abc", "^b"},
        {"abc", "^a"},
        {"abc", "c$"},
        {"a.b.c", "%."},
        {"a+b", "a+b"},
        {"hello", ""},
        {"hello", "l*"},
        {"f(a(b)c)", "%b()"},
        {"0x1F 0x2a", "0x(%x+)"},
        {"  trim  ", "^%s*(.-)%s*$"},
        {"abcabc", "(a)(b)(c)"},
        {"date 2024-05-06", "(%d+)-(%d+)-(%d+)"},
        {"a,b,,c", "[^,]*"},
        {"AbC", "[%u]+"},
        {"tab\there", "%c"},
        {"punct!?", "%p+"},
        {"caf\xE9", "[\x80-\xFF]"},
        {"aXbXc", "()X()"},
        {"mississippi", "ss"},
        {"mississippi", "i(s+)i"},
        {"x", "x?x?x"},
        {"abc", "."},
    };
    // Serves both as the bound of the Lua loop and as the number of lines wanted from the peer, so
    // each case must print exactly one line.
    const size_t count = sizeof(cases) / sizeof(cases[0]);
    // One Lua text for both interpreters: the engine traces, lua5.1 prints.
    std::string table = "local cases = {\n";
    for (const auto &c : cases)
    {
        std::string quoted[2];
        for (int k = 0; k < 2; ++k)
        {
            // Every byte becomes a decimal escape, so quotes, backslashes and control bytes cannot
            // disturb the Lua source. A short escape such as \9 for a tab cannot swallow a
            // following digit, because the next byte starts with its own backslash.
            for (const char *p = c[k]; *p; ++p)
            {
                char escaped[8];
                // The cast to u8 keeps high bytes positive: \xE9 is written as \233, where a
                // signed char would give -23.
                std::snprintf(escaped, sizeof(escaped), "\\%d", int(u8(*p)));
                quoted[k] += escaped;
            }
        }
        table += "{ '" + quoted[0] + "', '" + quoted[1] + "' },\n";
    }
    table += "}\n";
    // Each case joins the results of find, gsub and gfind into a single text, so the different
    // separators of print and trace do not matter. The guard leaves the gfind loop after 51
    // matches, so an iterator that does not advance fails the comparison and does not hang the
    // test. The names out and check are locals that the text put before the body must define.
    const std::string body =
        "for i = 1, " + std::to_string(count) +
        " do\n"
        "  local s, p = cases[i][1], cases[i][2]\n"
        "  local a, b, c1, c2, c3 = string.find ( s, p )\n"
        "  local line = 'find ' .. tostring ( a ) .. ' ' .. tostring ( b ) .. ' ' .. tostring ( c1 ) .. ' ' "
        ".. "
        "tostring ( c2 ) .. ' ' .. tostring ( c3 )\n"
        "  local r, n = string.gsub ( s, p, function ( x ) return '<' .. x .. '>' end )\n"
        "  line = line .. ' gsub ' .. r .. ' ' .. n .. ' gfind'\n"
        "  local guard = 0\n"
        "  for x, y in string.gfind ( s, p ) do line = line .. ' ' .. tostring ( x ) .. ',' .. tostring ( y "
        ") "
        "guard = guard + 1 if guard > 50 then break end end\n"
        "  out ( line )\n"
        "  check ( s, p, a, b )\n"
        "end\n";
    const TestTempDir folder;
    // The peer's check does nothing, since findFirstMatching exists only in the engine.
    const std::string path = WriteTempFile(
        folder, "string_patterns.lua", "local out = print\nlocal check = function ( ) end\n" + table + body);
    const Lines peer = RunPeer("lua5.1 " + path + " 2>&1");
    // An error in the peer changes the number of lines; its first line, kept by 2>&1, is then
    // shown as the reason.
    ASSERT_EQ(peer.size(), count) << (peer.empty() ? "lua5.1 did not run" : peer[0]);

    // In the engine, string.findFirstMatching agrees with string.find on the same text.
    const std::string check =
        "local check = function ( s, p, a, b )\n"
        "  local i, n = string.findFirstMatching ( s, p, 0 )\n"
        "  local ei, en = -1, 0\n"
        "  if a and p ~= '' then ei, en = a - 1, b - a + 1 end\n"
        "  if i ~= ei or n ~= en then trace ( 'findFirstMatching', p, i, n, ei, en ) end\n"
        "end\n";
    // The check turns find's 1-based first and last places into a 0-based index and a length: 'o
    // w' in 'hello world' is found at 5 to 7, so 4 and 3 are expected. An empty pattern expects -1
    // and 0 although find matches it. A disagreement traces an extra line, which breaks the
    // comparison with the peer.
    const Lines engine = Lua("local out = trace\n" + check + table + body);
    EXPECT_EQ(engine, peer);
}

TEST_F(AIScriptAPI_StringTest, DigestsAndBase64AgreeWithPython)
{
    // The test vectors of their standards first.
    RunCases("", {
                     {"trace ( string.md5 ( '' ), string.md5 ( 'abc' ) )",
                      {"d41d8cd98f00b204e9800998ecf8427e 900150983cd24fb0d6963f7d28e17f72"}},
                     {"trace ( string.sha1 ( 'abc' ) )", {"a9993e364706816aba3e25717850c26c9cd0d89d"}},
                     {"trace ( string.hmacsha1 ( 'what do ya want for nothing?', 'Jefe' ) )",
                      {"effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"}},
                     {"trace ( string.hmacsha1 ( 'Test Using Larger Than Block-Size Key - Hash Key First', "
                      "string.rep ( "
                      "'\\170', 80 ) ) )",
                      {"aa4ae5e15272d00e95705637ce8a3b55ed402112"}},
                     {"trace ( string.encodeBase64 ( 'f' ), string.encodeBase64 ( 'fo' ), "
                      "string.encodeBase64 ( 'foo' ), "
                      "string.encodeBase64 ( 'foob' ), string.encodeBase64 ( 'fooba' ), string.encodeBase64 "
                      "( 'foobar' ) "
                      ")",
                      {"Zg== Zm8= Zm9v Zm9vYg== Zm9vYmE= Zm9vYmFy"}},
                 });

    // Random texts without NUL, messages beyond 4032 bytes among them, and keys beyond a block.
    PeerTexts().clear();
    // A fixed seed, so every run tests the same texts and a failure can be repeated.
    u32 state = 12345;
    // A linear congruential step that relies on u32 wrapping. The low 8 bits are dropped because
    // they repeat after short periods in such a generator.
    auto next = [&]() { return state = state * 1103515245u + 12345u, state >> 8; };
    // Lengths sit on both sides of the block limits. MD5 and SHA-1 pad with one byte and an 8-byte
    // length, so 55 bytes fill a 64-byte block exactly and 56 need a second one. As HMAC keys, 64
    // bytes are used as they are and 65 are hashed first.
    const size_t lengths[] = {1, 3, 55, 56, 63, 64, 65, 200, 4031, 4032, 4033, 5000, 9001};
    for (size_t length : lengths)
    {
        std::string text;
        // The remainder is 0 to 254, so the byte is 1 to 255 and never NUL.
        for (size_t i = 0; i < length; ++i)
            text += char(1 + next() % 255);
        PeerTexts().push_back(text);
    }
    // Hexadecimal keeps one message to a line even though the texts may contain newline bytes.
    std::string lines;
    for (const std::string &text : PeerTexts())
    {
        for (char c : text)
        {
            char hex[3];
            // Without the u8 cast a negative char would widen to a value such as ffffffe9, and the
            // buffer has room for two digits only.
            std::snprintf(hex, sizeof(hex), "%02x", unsigned(u8(c)));
            lines += hex;
        }
        lines += "\n";
    }
    const TestTempDir folder;
    const std::string path = WriteTempFile(folder, "string_digests.txt", lines);
    // Each text is its own message and the key of the next one.
    const std::string python =
        "import sys, hashlib, hmac, zlib, base64\n"
        "t = [bytes.fromhex(l.strip()) for l in open(sys.argv[1])]\n"
        "for i, m in enumerate(t):\n"
        "    k = t[(i + 1) % len(t)]\n"
        "    print(hashlib.md5(m).hexdigest(), hashlib.sha1(m).hexdigest(), hmac.new(k, m, "
        "hashlib.sha1).hexdigest(), '%08x' % zlib.crc32(m), base64.b64encode(m).decode())\n";
    const std::string script = WriteTempFile(folder, "string_digests.py", python);
    // The script comes first and the data file second, which makes the data sys.argv[1] in Python.
    const Lines peer = RunPeer("python3 " + script + " " + path + " 2>&1");
    ASSERT_EQ(peer.size(), PeerTexts().size()) << (peer.empty() ? "python3 did not run" : peer[0]);
    // Five values go in one trace call, joined by single spaces as Python's print joins them.
    // Message i is keyed with text i + 1 and the last one with the first, the same pairing as (i +
    // 1) % len(t) from 0: the 64-byte message gets the 65-byte key, and the 9001-byte message the
    // 1-byte key.
    const Lines engine =
        Lua("local n = " + std::to_string(PeerTexts().size()) +
            "\n"
            "for i = 1, n do local m, k = peerText ( i ), peerText ( i < n and i + 1 or 1 )\n"
            "  trace ( string.md5 ( m ), string.sha1 ( m ), string.hmacsha1 ( m, k ), string.crc32 "
            "( m ), string.encodeBase64 ( m ) )\n"
            "end");
    EXPECT_EQ(engine, peer);
}

TEST_F(AIScriptAPI_StringTest, CaseChangesIgnoreTheProcessLocale)
{
    // A locale whose tables change Latin-1 letters too, when the host has one.
    const char *previous = setlocale(LC_CTYPE, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the earlier one
    // returned.
    const std::string saved = previous ? previous : "C";
    // The first locale the host accepts is kept and the others are not tried. Only LC_CTYPE
    // changes, so number formatting stays as it was. If none is accepted, the check still runs
    // under the locale in force.
    const bool changed = setlocale(LC_CTYPE, "en_US.ISO-8859-1") || setlocale(LC_CTYPE, "de_DE.ISO-8859-1") ||
                         setlocale(LC_CTYPE, "C.UTF-8");
    // Bytes 196 and 201 are capital letters in Latin-1, which a locale-aware tolower would turn
    // into 228 and 233; the expected texts keep them and change just the ASCII letters. The check
    // for upper does the reverse.
    EXPECT_EQ(Lua("trace ( tostring ( string.lower ( 'ABC\\196\\201' ) == 'abc\\196\\201' ), tostring ( "
                  "string.upper ( 'abc\\228\\233' ) == 'ABC\\228\\233' ) )"),
              Lines{"true true"})
        << (changed ? setlocale(LC_CTYPE, nullptr) : "C");
    // The locale belongs to the whole process, so it is put back for later tests. The check above
    // is not fatal, so its failure does not skip this step.
    setlocale(LC_CTYPE, saved.c_str());
}
