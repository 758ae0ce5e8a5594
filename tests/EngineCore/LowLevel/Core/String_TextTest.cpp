// String text operations: searches, replace, trims, HTML and URL codecs, path splitting.
#include "EngineCore/LowLevel/Core/String.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Checks String against tables of inputs and expected results; each loop builds a fresh String for
// each row, so no row sees what another left behind. Index searches answer a position or -1 and
// are compared directly, while the editing calls change the String in place and the result is read
// back through Text. The rows of a table share one assertion, so its message carries the row's
// input to tell which one failed. kEnd is the `end` that means the whole rest of the text; Find
// refuses other values beyond the text.
const u32 kEnd = 0xFFFFFFFFu;

// Copies GetCharCount characters instead of stopping at the first zero byte, so a stray zero
// inside a result fails the comparison rather than cutting the text short unnoticed.
std::string Text(const String &s)
{
    return std::string(s.GetBuffer(), s.GetCharCount());
}
} // namespace

// `end` is exclusive, and apart from kEnd it must not pass the text: in "abc" an `end` of 3 finds
// "abc" at 0, but 4 gives -1. "abcabc" searched from 1 to 5 gives -1 because the occurrence at 3
// would need an `end` of 6. For whole words "_" counts as a boundary, so "b" is found in "a_b".
TEST(StringTextTest, Find)
{
    struct Case
    {
        const char *text;
        const char *what;
        u32 start;
        u32 end;
        bool caseSensitive;
        bool wholeWord;
        s32 expected;
    } cases[] = {
        {"ab cab", "ab", 0, kEnd, true, true, 0},
        {"xab ab", "ab", 0, kEnd, true, true, 4},
        {"xab abc", "ab", 0, kEnd, true, true, -1},
        // The character after an occurrence that ends at `end` is not looked at.
        {"xab abc", "ab", 0, 6, true, true, 4},
        {"hello", "LL", 0, kEnd, false, false, 2},
        {"hello", "LL", 0, kEnd, true, false, -1},
        {"abcabc", "abc", 1, kEnd, true, false, 3},
        {"abcabc", "abc", 0, 5, true, false, 0},
        {"abcabc", "abc", 1, 5, true, false, -1},
        {"abc", "abc", 0, 3, true, false, 0},
        {"abc", "abc", 0, 4, true, false, -1},
        {"abc", "c", 3, kEnd, true, false, -1},
        {"abc", "c", 9, kEnd, true, false, -1},
        {"abc", "", 0, kEnd, true, false, -1},
        {"", "a", 0, kEnd, true, false, -1},
        {"a_b", "b", 0, kEnd, true, true, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(String(c.text).Find(c.what, c.start, c.end, c.caseSensitive, c.wholeWord), c.expected)
            << c.text << " / " << c.what;
    EXPECT_EQ(String("abc").Find(nullptr, 0, kEnd, true, false), -1);
}

// The answer is the rightmost occurrence lying wholly before `end`: with an `end` of 3 the slash
// at 3 in "a/b/c" is out and the one at 1 wins. Unlike Find, an `end` beyond the text is accepted,
// as 99 for "abab" shows. In "ab abx" the whole-word check rejects the hit at 3 and the search
// goes on back to 0.
TEST(StringTextTest, FindLast)
{
    struct Case
    {
        const char *text;
        const char *what;
        u32 start;
        u32 end;
        bool caseSensitive;
        bool wholeWord;
        s32 expected;
    } cases[] = {
        {"a/b/c", "/", 0, kEnd, true, false, 3},    {"a/b/c", "/", 0, 3, true, false, 1},
        {"a/b/c", "/", 2, 3, true, false, -1},      {"abcABC", "abc", 0, kEnd, false, false, 3},
        {"abcABC", "abc", 0, kEnd, true, false, 0}, {"ab abx", "ab", 0, kEnd, true, true, 0},
        {"abab", "ab", 0, 99, true, false, 2},      {"ab", "abc", 0, kEnd, true, false, -1},
        {"", "a", 0, kEnd, true, false, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(String(c.text).FindLast(c.what, c.start, c.end, c.caseSensitive, c.wholeWord), c.expected)
            << c.text << " / " << c.what;
}

TEST(StringTextTest, FindFirstOfAndFindLastOf)
{
    // Positions used below: the slash is at 4, the backslash at 7, the first "e" at 11 and the
    // final "t" at 15.
    const String s("path/to\\file.ext");
    EXPECT_EQ(s.FindFirstOf("/\\", 0, kEnd, true), 4);
    EXPECT_EQ(s.FindFirstOf("/\\", 5, kEnd, true), 7);
    // `end` is exclusive here, so the backslash at 7 is just out of range.
    EXPECT_EQ(s.FindFirstOf("/\\", 5, 7, true), -1);
    EXPECT_EQ(s.FindFirstOf("/\\", 5, 999, true), 7);
    EXPECT_EQ(s.FindFirstOf("XE", 0, kEnd, true), -1);
    EXPECT_EQ(s.FindFirstOf("XE", 0, kEnd, false), 11);
    EXPECT_EQ(s.FindFirstOf("", 0, kEnd, true), -1);
    EXPECT_EQ(s.FindFirstOf(nullptr, 0, kEnd, true), -1);

    EXPECT_EQ(s.FindLastOf("/\\", 0, kEnd, true), 7);
    EXPECT_EQ(s.FindLastOf("/\\", 0, 6, true), 4);
    EXPECT_EQ(s.FindLastOf("/\\", 5, 6, true), -1);
    EXPECT_EQ(s.FindLastOf("T", 0, 999, false), 15);
    // FindLastOf does look at the character at `end`: with both bounds 0 it still finds index 0.
    // FindFirstOf leaves that character out, so equal bounds cover different ranges in the two
    // calls.
    EXPECT_EQ(s.FindLastOf("p", 0, 0, true), 0);
    EXPECT_EQ(String().FindLastOf("a", 0, kEnd, true), -1);
}

TEST(StringTextTest, Contains)
{
    EXPECT_TRUE(String("abc").Contains(String()));
    // Empty text is contained even in an empty String, whereas Find answers -1 for an empty
    // needle.
    EXPECT_TRUE(String().Contains(String()));
    EXPECT_TRUE(String("xaby").Contains(String("ab")));
    EXPECT_FALSE(String("ab").Contains(String("abc")));
    EXPECT_TRUE(String("abc").Contains(String("abc")));
    EXPECT_FALSE(String("abc").Contains(String("abd")));
    EXPECT_FALSE(String().Contains(String("a")));
}

// In "aaab" the first two letters match "aab" and the third does not; the scan goes on from index
// 2 and so passes over the occurrence that begins at 1. An empty `what` changes nothing, and an
// empty `with` deletes.
TEST(StringTextTest, Replace)
{
    struct Case
    {
        const char *text;
        const char *what;
        const char *with;
        const char *expected;
    } cases[] = {
        // After a partial match the scan resumes at the mismatch.
        {"aaab", "aab", "x", "aaab"},    {"aab aab", "aab", "x", "x x"},
        {"a.b.c", ".", "::", "a::b::c"}, {"abab", "ab", "", ""},
        {"hello", "l", "L", "heLLo"},    {"hello", "xyz", "q", "hello"},
        {"hello", "", "q", "hello"},     {"", "a", "b", ""},
        {"ab", "abc", "x", "ab"},        {"%s and %s", "%s", "value", "value and value"},
    };
    for (const Case &c : cases)
    {
        String s(c.text);
        s.Replace(String(c.what), String(c.with), false, String());
        EXPECT_EQ(Text(s), c.expected) << c.text << " / " << c.what;
    }

    String words("cat concat cat.");
    // The last argument lists the characters that make up words. The "n" before "cat" in "concat"
    // is one of them, so that occurrence stays; the space and the full stop are not, so the other
    // two are replaced.
    words.Replace(String("cat"), String("dog"), true, String("abcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(Text(words), "dog concat dog.");
    String unchecked("cat concat");
    // With an empty list no neighbour counts as part of a word, so the whole-word flag holds
    // nothing back.
    unchecked.Replace(String("cat"), String("dog"), true, String());
    EXPECT_EQ(Text(unchecked), "dog condog");
}

TEST(StringTextTest, Trim)
{
    String s("   ");
    s.TrimLeft(" ");
    EXPECT_EQ(s.GetLength(), 0u);
    s = "x \t";
    s.TrimRight(" \t");
    EXPECT_EQ(Text(s), "x");
    // GetLength counts the terminating zero, so one character gives 2, yet an empty String gives 0
    // and not 1. GetCharCount, which Text uses, leaves the terminator out.
    EXPECT_EQ(s.GetLength(), 2u);
    s = " \t";
    s.TrimRight(" \t");
    EXPECT_EQ(s.GetLength(), 0u);
    s = "\t\tx y ";
    s.TrimLeft("\t");
    EXPECT_EQ(Text(s), "x y ");
    // A null or empty set names nothing to strip, so the trailing space survives all four calls.
    s.TrimLeft(nullptr);
    s.TrimLeft("");
    s.TrimRight(nullptr);
    s.TrimRight("");
    EXPECT_EQ(Text(s), "x y ");
}

// In a run of spaces every second one becomes reference 160, which keeps HTML from collapsing the
// run. Other characters outside letters, digits, single spaces, tabs and newlines become the
// decimal code point: bytes C3 A9 give 3 * 64 + 41 = 233.
TEST(StringTextTest, EncodeHTML)
{
    struct Case
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"a  b", "a &#160;b"},
        {"a   b", "a &#160; b"},
        {"a    b", "a &#160; &#160;b"},
        {" x", " x"},
        {"\xC3\xA9", "&#233;"},
        {"<", "&#60;"},
        {"a&b", "a&#38;b"},
        {"\xE2\x82\xAC!", "&#8364;&#33;"},
        // Not UTF-8: the byte stands for itself.
        {"\xE9t\xE9", "&#233;t&#233;"},
        {"\xC3", "&#195;"},
        {"tab\there\n", "tab\there\n"},
        {"Plain123", "Plain123"},
    };
    for (const Case &c : cases)
    {
        String s(c.text);
        s.EncodeHTML();
        EXPECT_EQ(Text(s), c.expected) << c.text;
    }
}

// Numeric references yield UTF-8 but named ones a single byte: number 255 gives C3 BF, while
// "yuml" gives FF. Decoded text is not decoded again, and a hexadecimal reference is dropped
// without leaving a character.
TEST(StringTextTest, DecodeHTML)
{
    struct Case
    {
        const char *text;
        std::string expected;
    } cases[] = {
        {"&#8364;", "\xE2\x82\xAC"},
        {"&eacute;", "\xE9"},
        {"&#x41;", ""},
        {"a&#x41;b", "ab"},
        {"&Icirc;x", "\xCEx"},
        {"&Icircx;", "&Icircx;"},
        {"&amp;lt;", "&lt;"},
        {"&mdash;", "\x96"},
        {"&euro;", "\x80"},
        {"&#160;&nbsp;", "  "},
        {"&lt;b&gt; &quot;q&quot;", "<b> \"q\""},
        {"&#65;&#255;", std::string("A\xC3\xBF")},
        {"&#38;amp;", "&amp;"},
        {"&yuml;&AElig;&szlig;", "\xFF\xC6\xDF"},
        // The ';' must come within seven characters of the '&'.
        {"&verylongname;", "&verylongname;"},
        {"&unknown;", "&unknown;"},
        {"& ;", "& ;"},
        {"a & b", "a & b"},
        {"&", "&"},
        {"&amp", "&amp"},
        // A name is recognised by its letters; the character after it goes with it.
        {"&ampx;", "&;"},
        // After a reference that decodes to nothing the next character is not searched.
        {"&#0;&amp;", "&amp;"},
    };
    for (const Case &c : cases)
    {
        String s(c.text);
        s.DecodeHTML();
        EXPECT_EQ(Text(s), c.expected) << c.text;
    }
}

TEST(StringTextTest, EncodeAndDecodeURL)
{
    struct Case
    {
        const char *text;
        const char *expected;
    } encodes[] = {{"a b&", "a+b%26"}, {"x/y?z=1", "x%2Fy%3Fz%3D1"}, {"\xE9", "%E9"}, {"abc123", "abc123"}};
    for (const Case &c : encodes)
    {
        String s(c.text);
        s.EncodeURL();
        EXPECT_EQ(Text(s), c.expected) << c.text;
    }
    // A path keeps its slashes and unreserved characters; a space is %20.
    const Case paths[] = {
        {"a b/c-d_e.f~g", "a%20b/c-d_e.f~g"}, {"x?y#z%", "x%3Fy%23z%25"}, {"\xE9+", "%E9%2B"}, {"", ""}};
    for (const Case &c : paths)
    {
        String s(c.text);
        s.EncodeURIPath();
        EXPECT_EQ(Text(s), c.expected) << c.text;
    }

    // Decoding makes one pass, so "%2541" ends as "%41" and not as "A". An escape without two hex
    // digits stays as written, and a decoded zero byte is dropped.
    struct DecodeCase
    {
        const char *text;
        std::string expected;
    } decodes[] = {
        {"a+b%26", "a b&"}, {"x+", "x "},   {"%2541", "%41"}, {"%e9", "\xE9"},  {"100%", "100%"},
        {"%4", "%4"},       {"%zz", "%zz"}, {"a%00b", "ab"},  {"%41%42", "AB"},
    };
    for (const DecodeCase &c : decodes)
    {
        String s(c.text);
        s.DecodeURL();
        EXPECT_EQ(Text(s), c.expected) << c.text;
    }

    String roundTrip("key=a value & more/ü");
    roundTrip.EncodeURL();
    roundTrip.DecodeURL();
    EXPECT_EQ(Text(roundTrip), "key=a value & more/ü");
}

TEST(StringTextTest, Paths)
{
    // The old values make it visible when a successful split leaves an output unwritten.
    String head("old"), tail("old");
    EXPECT_TRUE(String("a/b/c").SplitAtLastSlash(head, tail, false));
    EXPECT_EQ(Text(head), "a/b/");
    EXPECT_EQ(Text(tail), "c");
    EXPECT_TRUE(String("a/b/c").SplitAtLastSlash(head, tail, true));
    EXPECT_EQ(Text(head), "a/b");
    EXPECT_TRUE(String("dir/").SplitAtLastSlash(head, tail, false));
    EXPECT_EQ(Text(head), "dir/");
    EXPECT_EQ(tail.GetLength(), 0u);
    EXPECT_FALSE(String("file").SplitAtLastSlash(head, tail, false));
    EXPECT_FALSE(String().SplitAtLastSlash(head, tail, false));

    // The head may be the String being split.
    String path("Scenes/Level1/Main.scn");
    // The tail has to be taken from the text before the head overwrites it, or "Main.scn" would be
    // lost.
    path.SplitAtLastSlash(path, tail, true);
    EXPECT_EQ(Text(path), "Scenes/Level1");
    EXPECT_EQ(Text(tail), "Main.scn");

    // The first flag drops the final slash. The second decides what a text without a slash gives:
    // nothing when true, the whole text when false.
    EXPECT_EQ(String("file").GetDirectoryPart(false, true).GetLength(), 0u);
    EXPECT_EQ(Text(String("file").GetDirectoryPart(false, false)), "file");
    EXPECT_EQ(Text(String("a/b/c").GetDirectoryPart(false, true)), "a/b/");
    EXPECT_EQ(Text(String("a/b/c").GetDirectoryPart(true, true)), "a/b");
    EXPECT_EQ(String("/x").GetDirectoryPart(true, true).GetLength(), 0u);
}
