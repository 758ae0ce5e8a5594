// XMLText: the parser's scanners, bounded by the end of their text.
#include "EngineCore/HighLevel/XML/XMLText.h"

#include <cstring>
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/String.h"

namespace
{
const char *End(const char *text)
{
    return text + std::strlen(text);
}
} // namespace

TEST(XMLText, SkipBlanksStopsAtTheFirstOtherCharacterOrTheEnd)
{
    const char *text = "\t\r\n\v\f x";
    EXPECT_EQ(XMLText::SkipBlanks(text, End(text)), text + 6);
    const char *blanks = " \t\r\n";
    EXPECT_EQ(XMLText::SkipBlanks(blanks, End(blanks)), End(blanks));
    EXPECT_EQ(XMLText::SkipBlanks(nullptr, nullptr), nullptr);
}

TEST(XMLText, ScanToHonoursTheEscapeAndTheEnd)
{
    const char *text = "a\\>b>";
    EXPECT_EQ(XMLText::ScanTo(text, End(text), '>', '\\'), text + 4);
    EXPECT_EQ(XMLText::ScanTo(text, End(text), '>', 0), text + 2);
    // An escape as the last character stops at the end, never beyond it.
    const char *trailing = "ab\\";
    EXPECT_EQ(XMLText::ScanTo(trailing, End(trailing), '>', '\\'), End(trailing));
    // A doubled escape hides only itself.
    const char *doubled = "a\\\\>";
    EXPECT_EQ(XMLText::ScanTo(doubled, End(doubled), '>', '\\'), doubled + 3);
    // The end bounds the scan even before a NUL: the bytes past it are never read.
    const char unterminated[4] = {'a', 'b', 'c', '>'};
    EXPECT_EQ(XMLText::ScanTo(unterminated, unterminated + 3, '>', '\\'), unterminated + 3);
    EXPECT_EQ(XMLText::ScanTo(unterminated, unterminated + 3, '>', 0), unterminated + 3);
}

TEST(XMLText, ScanToAnyTestsTheCharacterAfterAnEscape)
{
    const char *text = "ab\\>c";
    // The escape itself is skipped, but the '>' after it is tested like any other.
    EXPECT_EQ(XMLText::ScanToAny(text, End(text), "\\>", '\\'), text + 3);
    const char *doubled = "a\\\\b";
    // The second of two escapes follows a skipped one, so it can match.
    EXPECT_EQ(XMLText::ScanToAny(doubled, End(doubled), "\\", '\\'), doubled + 2);
    EXPECT_EQ(XMLText::ScanToAny(text, End(text), "xyz", 0), End(text));
}

TEST(XMLText, CompareNIgnoresCaseAndSkipsEscapes)
{
    struct Case
    {
        const char *text;
        const char *pattern;
        u32 n;
        char escape;
        s32 expected;
    };
    const Case cases[] = {
        {"<!DocType html", "<!DOCTYPE", 9, 0, 0},
        {"<!DOC", "<!DOCTYPE", 9, 0, -1},  // the text ends first
        {"<!DOCX", "<!DOCTYPE", 9, 0, 1},  // 'X' > 'T'
        {"<!DOCA", "<!DOCTYPE", 9, 0, -1}, // 'A' < 'T'
        {"-\\->", "-->", 3, '\\', 0},      // the escape is not compared
        {"-\\->", "-->", 3, 0, 1},         // without escape it is: '\\' > '-'
        {"abc", "abd", 2, 0, 0},           // only n characters count
    };
    for (const Case &c : cases)
    {
        s32 result = XMLText::CompareN(c.text, End(c.text), c.pattern, c.n, c.escape);
        EXPECT_EQ(result, c.expected) << c.text << " / " << c.pattern;
    }
}

TEST(XMLText, FindSkipsEscapedStarts)
{
    const char *text = "a -\\-> b";
    EXPECT_EQ(XMLText::Find(text, End(text), "-->", 3, '\\'), text + 2);
    const char *escaped = "\\-->";
    EXPECT_EQ(XMLText::Find(escaped, End(escaped), "-->", 3, '\\'), escaped + 1);
    const char *none = "a -- b";
    EXPECT_EQ(XMLText::Find(none, End(none), "-->", 3, '\\'), End(none));
    EXPECT_EQ(XMLText::FindZ(text, End(text), "b", 0), text + 7);
}

TEST(XMLText, CountAndCopyDropTheEscapeCharacter)
{
    const char *text = "a\\b\\\\c";
    EXPECT_EQ(XMLText::CountChars(0, text, nullptr), 6u);
    EXPECT_EQ(XMLText::CountChars('\\', text, nullptr), 4u);
    EXPECT_EQ(XMLText::CountChars(0, text, text + 2), 2u);
    char out[16];
    XMLText::CopyChars(out, '\\', text, nullptr);
    EXPECT_STREQ(out, "ab\\c");
    XMLText::CopyChars(out, 0, nullptr, nullptr);
    EXPECT_STREQ(out, "");
}

TEST(XMLText, ExtractTrimsLineBlanksAndOptionallySpaces)
{
    struct Case
    {
        const char *text;
        bool trimSpaces;
        const char *expected;
    };
    const Case cases[] = {
        {"\t  hello world \r\n", false, "  hello world "},
        {"\t  hello world \r\n", true, "hello world"},
        {"   ", false, ""},
        {" \t\n ", false, " \t\n "}, // not only spaces once the ends are trimmed
        {"\n line\none \n", false, " line\none "},
        {"", false, ""},
    };
    for (const Case &c : cases)
    {
        String out("previous");
        XMLText::Extract(c.text, End(c.text), out, c.trimSpaces);
        EXPECT_STREQ(out.GetBuffer(), c.expected) << '[' << c.text << ']';
    }
    String out("previous");
    const char *text = "abc";
    XMLText::Extract(text + 2, text + 1, out, false);
    EXPECT_TRUE(out.IsEmpty());
}
