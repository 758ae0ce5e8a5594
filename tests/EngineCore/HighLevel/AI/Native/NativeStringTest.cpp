// The native callbacks of the string package: their edge cases as a plug-in calls them
// through its table, the digests and Base64 against the system's tools, and each beside its
// script twin from Lua on the same arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Feeds hand-built values to the string callbacks and compares the results, written as short text,
// with expected ones. These come from three places: fixed rows, the output of shell tools and
// lua5.1 read through a pipe, and the script function of the same name run on the same arguments.
// Calls from C++ go through the plug-in's table by identifier, while the twin tests build a Lua
// script that calls the same slot and traces both results. The last test looks at the memory
// behind a returned text as well as its characters.
class NativeStringTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        // The table package is needed too: the explode twins build and read their tables from Lua
        // with table.newInstance, table.add and table.getAt.
        RegisterPackages({AIScriptAPI::GetStringPackage(), AIScriptAPI::GetTablePackage()});
    }
    // The first line a shell command prints; empty when it cannot run.
    static std::string FirstLine(const std::string &command)
    {
        std::string line;
        if (FILE *pipe = popen(command.c_str(), "r"))
        {
            // c stays an int so that EOF differs from a byte 0xFF. Reading ends at the newline or
            // at the end of the output; base64 -w0, for one, prints no newline.
            for (int c; (c = std::fgetc(pipe)) != EOF && c != '\n';)
                line += char(c);
            pclose(pipe);
        }
        return line;
    }
};

// Numbers are read as their text, so getLength of 1.5 is 3 and findFirst of 5 in 12.5 is 3. A
// boolean has no text: its length is 0, and contains finds nil in it but not an empty text.
// toNumber takes 0x1F as 31 but refuses 0X1F, and 0x1FFFFFFFF, past 32 bits, ends at about
// 4.29497e+09 instead of 8.58993e+09. encodeBase64 with true reads hex digits, so 616263 is abc,
// and the odd-length 616 gives an empty text.
TEST_F(NativeStringTest, EdgeCases)
{
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        // A letter for the type and then the value, with a space between two results: n4 n2 is a
        // match at index 4 of length 2, nil a nil value and a bare s an empty text.
        std::string results;
    };
    // 150 characters have to pass through %s uncut, and the lone y at the end of the 3001 must
    // come out first when reversed.
    const std::string long150(150, 'w'), long3001 = std::string(3000, 'x') + "y";
    const QelX::AIVariable yes = NativeBoolean(true), no = NativeBoolean(false);
    // Indices count from 0. getSubString of abcdef from -2 starts at 6 - 2 = 4 and gives ef; from
    // -10 it starts at 0. getByte reads a signed byte, so 0xe9 is 233 - 256 = -23, and an index
    // past the end gives -1. findFirst reports the place in the whole text, not from the start
    // given: bc in abcabc from 2 is 4. In findFirstMatching ^ anchors at the start given, so ^%d+
    // on key=42 fails from 0 and matches from 4.
    const Case cases[] = {
        {kNativeAPI_string_getLength, {NativeNumber(1.5f)}, "n3"},
        {kNativeAPI_string_getLength, {yes}, "n0"},
        {kNativeAPI_string_getLength, {NativeText("abcd")}, "n4"},
        {kNativeAPI_string_isEmpty, {yes}, "b1"},
        {kNativeAPI_string_isEmpty, {NativeText("")}, "b1"},
        {kNativeAPI_string_isEmpty, {NativeNumber(0)}, "b0"},
        {kNativeAPI_string_upper, {NativeText("abc")}, "sABC"},
        {kNativeAPI_string_upper, {NativeText("")}, "s"},
        {kNativeAPI_string_upper, {NativeText("a\xe9z")}, "sA\xe9Z"},
        {kNativeAPI_string_lower, {NativeText("AbC1")}, "sabc1"},
        {kNativeAPI_string_reverse, {NativeText("abc")}, "scba"},
        {kNativeAPI_string_reverse, {yes}, "s"},
        {kNativeAPI_string_reverse, {NativeText(long3001.c_str())}, "sy" + std::string(3000, 'x')},
        {kNativeAPI_string_compare, {NativeText("a"), NativeText("a")}, "n0"},
        {kNativeAPI_string_compare, {NativeText("a"), NativeText("b")}, "n-1"},
        {kNativeAPI_string_contains, {NativeText("hello"), NativeText("")}, "b1"},
        {kNativeAPI_string_contains, {NativeText("hello"), NativeText("hello")}, "b1"},
        {kNativeAPI_string_contains, {NativeText("hello"), NativeText("hello!")}, "b0"},
        {kNativeAPI_string_contains, {NativeText("hello"), NativeText("ll")}, "b1"},
        {kNativeAPI_string_contains, {yes, NativeNil()}, "b1"},
        {kNativeAPI_string_contains, {yes, NativeText("")}, "b0"},
        {kNativeAPI_string_replace, {NativeText("a-b-c"), NativeText("-"), NativeText("+")}, "sa+b+c"},
        {kNativeAPI_string_toNumber, {NativeText("0x1F")}, "n31"},
        {kNativeAPI_string_toNumber, {NativeText("0X1F")}, "nil"},
        {kNativeAPI_string_toNumber, {NativeText("abc")}, "nil"},
        {kNativeAPI_string_toNumber, {NativeText("1e3")}, "n1000"},
        {kNativeAPI_string_toNumber, {NativeText("0x1FFFFFFFF")}, "n4.29497e+09"},
        {kNativeAPI_string_toNumber, {NativeNumber(1.2345678f)}, "n1.23457"},
        {kNativeAPI_string_crc32, {NativeText("")}, "s00000000"},
        {kNativeAPI_string_crc32, {NativeText("abc")}, "s352441c2"},
        {kNativeAPI_string_encodeBase64, {NativeText("abc"), no}, "sYWJj"},
        {kNativeAPI_string_encodeBase64, {NativeText("616263"), yes}, "sYWJj"},
        {kNativeAPI_string_encodeBase64, {NativeText("616"), yes}, "s"},
        {kNativeAPI_string_encodeBase64, {NativeText(""), yes}, "s"},
        {kNativeAPI_string_encodeURL, {NativeText("a b/c~")}, "sa+b%2Fc%7E"},
        {kNativeAPI_string_decodeURL, {NativeText("a+b%2Fc%7E")}, "sa b/c~"},
        {kNativeAPI_string_encodeHTML, {NativeText("a  b")}, "sa &#160;b"},
        {kNativeAPI_string_format, {NativeText("%d%%"), NativeNumber(42.7f)}, "s42%"},
        {kNativeAPI_string_format, {NativeText("%5.2f"), NativeNumber(3.14159f)}, "s 3.14"},
        {kNativeAPI_string_format, {NativeText("%s"), NativeText(long150.c_str())}, "s" + long150},
        {kNativeAPI_string_format,
         {NativeText("%x|%s|%c"), NativeNumber(255), NativeNumber(2.5f), NativeNumber(65)},
         "sff|2.5|A"},
        // Conversions past the caller's arguments read nil; a "%" at the end adds nothing.
        {kNativeAPI_string_format, {NativeText("<%d%s>%")}, "s<0>"},
        // Slices: a negative start counts from the end, a long length stops at the end.
        {kNativeAPI_string_getSubString, {NativeText("abcdef"), NativeNumber(2), NativeNumber(3)}, "scde"},
        {kNativeAPI_string_getSubString, {NativeText("abcdef"), NativeNumber(4), NativeNumber(10)}, "sef"},
        {kNativeAPI_string_getSubString, {NativeText("abcdef"), NativeNumber(-2), NativeNumber(5)}, "sef"},
        {kNativeAPI_string_getSubString, {NativeText("abcdef"), NativeNumber(-10), NativeNumber(2)}, "sab"},
        {kNativeAPI_string_getSubString, {NativeText("abcdef"), NativeNumber(6), NativeNumber(1)}, "s"},
        {kNativeAPI_string_getSubString, {NativeText("abcdef"), NativeNumber(0), NativeNumber(0)}, "s"},
        {kNativeAPI_string_getSubString,
         {NativeText("abcdef"), NativeNumber(2), NativeNumber(2147483647.0f)},
         "scdef"},
        {kNativeAPI_string_getSubString, {NativeNumber(12.5f), NativeNumber(1), NativeNumber(2)}, "s2."},
        {kNativeAPI_string_getSubString, {yes, NativeNumber(0), NativeNumber(2)}, "s"},
        {kNativeAPI_string_getByte, {NativeText("A"), NativeNumber(0)}, "n65"},
        {kNativeAPI_string_getByte, {NativeText("A"), NativeNumber(1)}, "n-1"},
        {kNativeAPI_string_getByte, {NativeText("\xe9"), NativeNumber(0)}, "n-23"},
        {kNativeAPI_string_getByte, {NativeNil(), NativeNumber(0)}, "n-1"},
        {kNativeAPI_string_findFirst, {NativeText("abcabc"), NativeText("bc"), NativeNumber(0)}, "n1"},
        {kNativeAPI_string_findFirst, {NativeText("abcabc"), NativeText("bc"), NativeNumber(2)}, "n4"},
        {kNativeAPI_string_findFirst, {NativeText("abcabc"), NativeText("bc"), NativeNumber(5)}, "n-1"},
        {kNativeAPI_string_findFirst, {NativeText("abcabc"), NativeText(""), NativeNumber(0)}, "n-1"},
        {kNativeAPI_string_findFirst, {NativeText("ABC"), NativeText("abc"), NativeNumber(0)}, "n-1"},
        {kNativeAPI_string_findFirst, {NativeNumber(12.5f), NativeNumber(5), NativeNumber(0)}, "n3"},
        {kNativeAPI_string_findFirstMatching,
         {NativeText("key=42"), NativeText("%d+"), NativeNumber(0)},
         "n4 n2"},
        {kNativeAPI_string_findFirstMatching,
         {NativeText("key=42"), NativeText("^%d+"), NativeNumber(0)},
         "n-1 n0"},
        {kNativeAPI_string_findFirstMatching,
         {NativeText("key=42"), NativeText("^%d+"), NativeNumber(4)},
         "n4 n2"},
        {kNativeAPI_string_findFirstMatching,
         {NativeText("key=42"), NativeText(""), NativeNumber(0)},
         "n-1 n0"},
        {kNativeAPI_string_findFirstMatching,
         {NativeText("key"), NativeText("x*"), NativeNumber(9)},
         "n-1 n0"},
    };
    for (const Case &c : cases)
    {
        const u32 slot = PluginEngineAPITable::FindSlot(c.identifier);
        EXPECT_EQ(Call(c.identifier, c.arguments), c.results)
            << slot << " ( " << (c.arguments.empty() ? "" : NativeDescribe(c.arguments[0])) << " )";
    }
}

// The formatter's three warnings on the scripting channel; the offending conversion adds
// nothing and uses up its argument. A third digit is taken as the conversion character, so
// the letter after it is text.
TEST_F(NativeStringTest, FormatWarnings)
{
    struct Case
    {
        const char *format;
        const char *warning;
        const char *result;
    };
    // In %123d|%d the width takes 12, the 3 becomes the bad conversion and uses up the argument 1,
    // d| is plain text and %d prints 2. The last row has 20 flag characters before its d, and that
    // whole conversion is dropped, leaving |2.
    const Case cases[] = {
        {"%q", "invalid option to `format'", "s"},
        {"%123d|%d", "invalid format (width or precision too long)", "sd|2"},
        {"%1.123f|%d", "invalid format (width or precision too long)", "sf|2"},
        {"%-+ #0-+ #0-+ #0-+ #0d|%d", "invalid format (too long)", "s|2"},
    };
    for (const Case &c : cases)
    {
        // Two rows expect the same warning, so the log is emptied before each call; otherwise an
        // earlier row's message could satisfy a later one.
        log.Clear();
        EXPECT_EQ(Call(kNativeAPI_string_format, {NativeText(c.format), NativeNumber(1), NativeNumber(2)}),
                  c.result)
            << c.format;
        EXPECT_TRUE(log.Logged(kLogScripting, c.warning)) << c.format;
    }
}

// explode appends behind the table's items; a text ending with the delimiter gets no empty
// last item, and a text without it adds nothing.
TEST_F(NativeStringTest, Explode)
{
    struct Case
    {
        const char *text;
        const char *result;
        const char *items;
    };
    // In a,b,,c the two commas in a row give an empty item, the bare s. The result is true only
    // where the delimiter was found, so abc and the empty text give false and leave the table at
    // its first item.
    const Case cases[] = {
        {"a,b,,c", "b1", "s0,sa,sb,s,sc"},
        {"a,b,", "b1", "s0,sa,sb"},
        {"abc", "b0", "s0"},
        {"", "b0", "s0"},
    };
    for (const Case &c : cases)
    {
        // A new table for each row, holding the text 0 up front so that appending can be told from
        // replacing.
        AIVariable::Table table;
        table.AddEmpty(true);
        table.items[0].SetStringCharacters("0", 1);
        // The handle leads to this local table, and the items are read from it after the call, so
        // the table has to outlive the handle's use.
        const QelX::AIVariable handle = NativeHandle(engine->CreateHandle(kAIHandleTable, &table, false));
        EXPECT_EQ(Call(kNativeAPI_string_explode, {NativeText(c.text), handle, NativeText(",")}), c.result)
            << c.text;
        std::string items;
        for (u32 i = 0; i < table.count; ++i)
        {
            QelX::AIVariable value;
            NativeResultFromAIVariable(value, table.items[i]);
            items += (i ? "," : "") + NativeDescribe(value);
        }
        EXPECT_EQ(items, c.items) << c.text;
    }
}

// The digests and Base64 give what md5sum, sha1sum, openssl and base64 print, the RFC 2202
// HMAC-SHA1 vectors among them.
TEST_F(NativeStringTest, DigestsMatchTheTools)
{
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::string text, key;
        // The shell pipeline that reads the text on its input.
        std::string tool;
    };
    // SHA-1 works on 64-byte blocks: the 20-byte key fits in one, while the 80-byte key is longer,
    // so HMAC hashes it first and uses the digest as the key.
    const std::string key20(20, '\x0b'), key80(80, '\xaa');
    // openssl is given these keys as hex, since their bytes are not printable; the loops below
    // write two digits a byte, 40 and 160 in all.
    const std::string hmac = "openssl dgst -sha1 -mac HMAC -macopt hexkey:";
    std::string hex20, hex80;
    for (int i = 0; i < 20; ++i)
        hex20 += "0b";
    for (int i = 0; i < 80; ++i)
        hex80 += "aa";
    const Case cases[] = {
        {kNativeAPI_string_md5, "", "", "md5sum | cut -c1-32"},
        {kNativeAPI_string_md5, "The quick brown fox jumps over the lazy dog", "", "md5sum | cut -c1-32"},
        {kNativeAPI_string_sha1, "abc", "", "sha1sum | cut -c1-40"},
        {kNativeAPI_string_sha1, std::string(200, 'q'), "", "sha1sum | cut -c1-40"},
        {kNativeAPI_string_encodeBase64, "The quick brown fox", "", "base64 -w0"},
        {kNativeAPI_string_encodeBase64, "ab", "", "base64 -w0"},
        {kNativeAPI_string_hmacsha1, "Hi There", key20, hmac + hex20},
        {kNativeAPI_string_hmacsha1, "what do ya want for nothing?", "Jefe", "openssl dgst -sha1 -hmac Jefe"},
        {kNativeAPI_string_hmacsha1, "Test Using Larger Than Block-Size Key - Hash Key First", key80,
         hmac + hex80},
    };
    for (const Case &c : cases)
    {
        std::string tool = c.tool;
        // openssl puts a label ending in "= " before the digest; sed cuts it so that the bare
        // digits remain.
        if (c.identifier == kNativeAPI_string_hmacsha1)
            tool += " | sed 's/.*= //'";
        // printf '%s' adds no newline, which would change the digest. The text stands between
        // single quotes in the shell command, so a row must not contain a single quote.
        const std::string expected = FirstLine("printf '%s' '" + c.text + "' | " + tool);
        // A missing tool yields an empty line, and the skip ends the whole test, not just this
        // row.
        if (expected.empty())
            GTEST_SKIP() << "the tool is missing: " << tool;
        std::vector<QelX::AIVariable> arguments = {NativeText(c.text.c_str())};
        if (c.identifier == kNativeAPI_string_hmacsha1)
            arguments.push_back(NativeText(c.key.c_str()));
        if (c.identifier == kNativeAPI_string_encodeBase64)
            arguments.push_back(NativeBoolean(false));
        EXPECT_EQ(Call(c.identifier, arguments), "s" + expected) << tool << " of " << c.text;
    }
}

// findFirstMatching gives what Debian's lua5.1 gives for string.find (s, p, start + 1): the
// start one less and the length end - start + 1, on patterns both languages share (classes,
// sets, repetitions, captures, anchors, balances), from several starts.
TEST_F(NativeStringTest, FindFirstMatchingAgreesWithLua51)
{
    struct Case
    {
        const char *text, *pattern;
        u32 start;
    };
    const Case cases[] = {
        {"key=42", "%d+", 0},
        {"key=42", "^%d+", 4},
        {"key=42", "^%a+", 1},
        {"hello world", "o w", 0},
        {"hello world", "%a+", 5},
        {"abc123def", "[%d]+", 0},
        {"abc123def", "[^%a]+", 0},
        {"abc123def", "[b-d]+", 2},
        {"aaa", "a-", 0},
        {"aaab", "a*b", 1},
        {"aaab", "a?b", 0},
        {"x=1, y=22", "(%a)=(%d+)", 3},
        {"  trim  ", "^%s*(.-)%s*$", 0},
        {"THE (quick) fox", "%((%a+)%)", 0},
        {"abc", "c$", 0},
        {"abc", "b$", 0},
        {"a.b", "%.", 0},
        {"f(a,(b)) x", "%b()", 0},
        {"THE END", "%u+", 4},
        {"one two", "%s", 0},
        {"abc", "x*", 3},
        {"hello", "l+", 0},
        {"tab\there", "%c", 0},
        {"a1b2c3", "%w%d", 1},
        {"[x]", "[%[]", 0},
        {"xyzA", "%x", 0},
        {"mississippi", "i(s+)i", 2},
        {"abab", "(ab)%1", 0},
        {"no digits", "%d", 0},
        {"a,b;c", "%p", 0},
        {"end", ".$", 1},
    };
    // All rows go into one script with one print each, so lua5.1 runs once and its output lines
    // follow the order of the rows.
    std::string script;
    for (const Case &c : cases)
    {
        std::string text, pattern;
        // Writes each byte as a decimal escape, %d+ becoming \37\100\43, so quotes, backslashes
        // and tabs need no care of their own. Because the next character is escaped as well, no
        // digit can run into the escape before it.
        for (std::string *out : {&text, &pattern})
            for (const char *p = out == &text ? c.text : c.pattern; *p; ++p)
                *out += "\\" + std::to_string(int(u8(*p)));
        script += "print ( string.find ( '" + text + "', '" + pattern + "', " + std::to_string(c.start + 1) +
                  " ) )\n";
    }
    const TestTempDir folder;
    const std::string path = folder / "native_string_find.lua";
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(script.c_str(), file);
    // Closing flushes the script to disk; lua5.1 could otherwise read an incomplete file.
    std::fclose(file);
    // Error output goes into the pipe too, so that a Lua error shows up in the line printed with a
    // failure.
    FILE *pipe = popen(("lua5.1 " + path + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    for (const Case &c : cases)
    {
        // lua5.1 prints the start and end (and captures) separated by tabs, or nil.
        char line[256] = "";
        ASSERT_NE(std::fgets(line, sizeof(line), pipe), nullptr) << "lua5.1 did not run";
        long first = 0, last = 0;
        // Stands when the line is nil, where sscanf finds no numbers: index -1 and length 0.
        std::string expected = "n-1 n0";
        // Captures after the first two numbers are ignored. For x=1, y=22 from 3, Lua prints 6 and
        // 9, giving n5 n4. An empty match ends one before it starts: a- on aaa prints 1 and 0,
        // giving n0 n0, which differs from no match.
        if (std::sscanf(line, "%ld\t%ld", &first, &last) == 2)
            expected = "n" + std::to_string(first - 1) + " n" + std::to_string(last - first + 1);
        EXPECT_EQ(Call(kNativeAPI_string_findFirstMatching,
                       {NativeText(c.text), NativeText(c.pattern), NativeNumber(f32(c.start))}),
                  expected)
            << c.text << " " << c.pattern << " from " << c.start << ": " << line;
    }
    pclose(pipe);
}

// The slices and searches beside their script twins: every result, traced.
TEST_F(NativeStringTest, SlicesAndSearchesGiveWhatTheirTwinsGive)
{
    // The escape reaches Lua as '\233', the byte 0xe9. A start of 2 plus a length of 2147483647 no
    // longer fits in a signed 32-bit number, yet the slice has to stop at the end of the text on
    // both sides.
    const NativeTwinCase cases[] = {
        {"string.getSubString", kNativeAPI_string_getSubString, "'abcdef', -2, 5"},
        {"string.getSubString", kNativeAPI_string_getSubString, "'abcdef', 2, 2147483647"},
        {"string.getSubString", kNativeAPI_string_getSubString, "12.5, 1, 2"},
        {"string.getSubString", kNativeAPI_string_getSubString, "'abcdef', 6, 1"},
        {"string.getByte", kNativeAPI_string_getByte, "'\\233', 0"},
        {"string.getByte", kNativeAPI_string_getByte, "'A', 1"},
        {"string.findFirst", kNativeAPI_string_findFirst, "'abcabc', 'bc', 2"},
        {"string.findFirst", kNativeAPI_string_findFirst, "'abcabc', '', 0"},
        {"string.findFirstMatching", kNativeAPI_string_findFirstMatching, "'key=42', '%d+', 0"},
        {"string.findFirstMatching", kNativeAPI_string_findFirstMatching, "'key=42', '^%d+', 0"},
        {"string.findFirstMatching", kNativeAPI_string_findFirstMatching, "'a(b)c', '%b()', 0"},
    };
    for (const NativeTwinCase &c : cases)
    {
        const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
}

// URL and HTML codings come back through their decoders.
TEST_F(NativeStringTest, CodingsRoundTrip)
{
    // The texts mix characters that mean something in a URL or in HTML with runs of spaces, which
    // encodeHTML writes partly as &#160; and decodeHTML has to turn back into plain spaces.
    for (const char *text : {"a b&c<d>\"e' 100%", "x  y   z", "+/?=#~;:"})
    {
        struct Pair
        {
            NativeAPIIdentifier encode, decode;
        };
        for (const Pair &p : {Pair{kNativeAPI_string_encodeURL, kNativeAPI_string_decodeURL},
                              Pair{kNativeAPI_string_encodeHTML, kNativeAPI_string_decodeHTML}})
        {
            const std::string once = Call(p.encode, {NativeText(text)});
            // Makes sure a text came back before its type letter is skipped with once.c_str() + 1
            // and the rest is handed to the decoder.
            ASSERT_EQ(once.substr(0, 1), "s");
            EXPECT_EQ(Call(p.decode, {NativeText(once.c_str() + 1)}), std::string("s") + text) << once;
        }
    }
}

// Each callback through qeltest.call against its script function on the same arguments: the
// same value, traced.
TEST_F(NativeStringTest, TwinsGiveTheSameResults)
{
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    // Several rows pass a value of an unexpected kind or a bad format: true has no text, 12z is no
    // number, '%s %s' lacks its second argument and %q is no valid conversion. The string.rep row
    // makes 4000 characters to reverse.
    const Case cases[] = {
        {"isEmpty", kNativeAPI_string_isEmpty, "''"},
        {"isEmpty", kNativeAPI_string_isEmpty, "2"},
        {"getLength", kNativeAPI_string_getLength, "1.5"},
        {"getLength", kNativeAPI_string_getLength, "true"},
        {"upper", kNativeAPI_string_upper, "'aBc9'"},
        {"lower", kNativeAPI_string_lower, "'aBc9'"},
        {"reverse", kNativeAPI_string_reverse, "'hello'"},
        {"reverse", kNativeAPI_string_reverse, "string.rep ( 'ab', 2000 )"},
        {"compare", kNativeAPI_string_compare, "'abc', 'abd'"},
        {"compare", kNativeAPI_string_compare, "nil, ''"},
        {"contains", kNativeAPI_string_contains, "'hello', 'ell'"},
        {"contains", kNativeAPI_string_contains, "true, ''"},
        {"replace", kNativeAPI_string_replace, "'aXbXc', 'X', '--'"},
        {"toNumber", kNativeAPI_string_toNumber, "'0x1F'"},
        {"toNumber", kNativeAPI_string_toNumber, "' 12.5e1'"},
        {"toNumber", kNativeAPI_string_toNumber, "'12z'"},
        {"toNumber", kNativeAPI_string_toNumber, "0.1"},
        {"encodeURL", kNativeAPI_string_encodeURL, "'a b&c'"},
        {"decodeURL", kNativeAPI_string_decodeURL, "'a+b%26c'"},
        {"encodeHTML", kNativeAPI_string_encodeHTML, "'<a  b>'"},
        {"decodeHTML", kNativeAPI_string_decodeHTML, "'&lt;a&#160;&amp;'"},
        {"encodeBase64", kNativeAPI_string_encodeBase64, "'hello', false"},
        {"encodeBase64", kNativeAPI_string_encodeBase64, "'68656c6c6f', true"},
        {"md5", kNativeAPI_string_md5, "'abc'"},
        {"sha1", kNativeAPI_string_sha1, "'abc'"},
        {"hmacsha1", kNativeAPI_string_hmacsha1, "'message', 'key'"},
        {"crc32", kNativeAPI_string_crc32, "'hello'"},
        {"format", kNativeAPI_string_format, "'%d|%5.1f|%-4s|%x|%c', 42.7, 3.14159, 'ab', 255, 66"},
        {"format", kNativeAPI_string_format, "'%s %s', 1.5"},
        {"format", kNativeAPI_string_format, "'%q %d', 1, 2"},
        {"format", kNativeAPI_string_format, "'%.3s', 'abcdef'"},
    };
    for (const Case &c : cases)
    {
        const u32 slot = PluginEngineAPITable::FindSlot(c.identifier);
        // tostring turns booleans and nil into text, so each kind of result can be traced and
        // compared.
        const std::vector<std::string> traced =
            Run(objectInstance, "trace ( tostring ( qeltest.call ( " + std::to_string(slot) + ", " +
                                    c.arguments + " ) ) )\ntrace ( tostring ( string." + c.function + " ( " +
                                    c.arguments + " ) ) )");
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
    // explode: the same items appended behind the same first item.
    const std::string explode =
        "local t = table.newInstance ( ) table.add ( t, 'x' )\n"
        "local r = FN\n"
        "local s = tostring ( r )\n"
        "for i = 0, table.getSize ( t ) - 1 do s = s .. '|' .. table.getAt ( t, i ) end\n"
        "trace ( s )";
    const std::string slot = std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_string_explode));
    for (const char *text : {"'a,b,,c'", "'a,b,'", "'abc'", "12.5"})
    {
        // FN stands once in the script and is swapped for the native call in one copy and for the
        // script call in the other. The traced text starts with the result and lists the items, so
        // 'a,b,,c' gives true|x|a|b||c.
        std::string native = explode, script = explode;
        native.replace(native.find("FN"), 2, "qeltest.call ( " + slot + ", " + text + ", t, ',' )");
        script.replace(script.find("FN"), 2, std::string("string.explode ( ") + text + ", t, ',' )");
        const std::vector<std::string> a = Run(objectInstance, native), b = Run(objectInstance, script);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a, b) << text;
    }
}

// A plug-in may hand back a text the ring holds: string.getSubString on it copies into the
// ring again, and when the ring wraps the copy lands on the text it reads.
TEST_F(NativeStringTest, ASubStringOfARingTextSurvivesTheRingWrapping)
{
    std::string text(400000, 'a');
    text[1] = 'b';
    text.back() = 'z';
    // A request of the whole ring leaves it full, so the next one starts at its beginning.
    ASSERT_NE(QelX::AIVariable::StringPool(QelX::AIVariable::kStringPoolSize), nullptr);
    // The copy sits at the start of the ring, and what remains behind it has to be too short for a
    // second text of nearly this length.
    const char *held = QelX::AIVariable::StringPoolCopyText(text.c_str());
    ASSERT_NE(held, nullptr);
    // Index 1 and length 399999 ask for everything after the first character. The result goes to
    // held while its source starts at held + 1, so the two ranges overlap nearly in full, which
    // memcpy does not allow.
    const QelX::AIVariable arguments[] = {NativeText(held), NativeNumber(1), NativeNumber(399999)};
    QelX::AIVariable result;
    // Calls the slot itself because the test needs the returned pointer, which the text form of
    // Call would lose. The return value 1 is the number of results.
    ASSERT_EQ(PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_string_getSubString))(
                  3, arguments, &result),
              1);
    ASSERT_EQ(result.type, QelX::AIVariable::kTypeString);
    EXPECT_EQ(result.stringValue, held) << "the copy starts where the ring wrapped to";
    // Compared with text and not with held, whose characters the call has overwritten.
    EXPECT_EQ(std::string(result.stringValue), text.substr(1));
}
