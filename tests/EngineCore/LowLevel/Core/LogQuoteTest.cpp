// LogQuote: which bytes are escaped and how, and how a long run is cut with its mark.
#include "EngineCore/LowLevel/Core/LogQuote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "EngineCore/LowLevel/Core/String.h"

namespace
{
std::string Quote(const std::string &bytes)
{
    return LogQuote(bytes.data(), bytes.size()).GetText();
}

// Whether a quote holds only printable ASCII and well-formed UTF-8 without C1 controls.
bool IsSafe(const std::string &text)
{
    for (size_t i = 0; i < text.size();)
    {
        const u8 c = u8(text[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        const u32 length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (c < 0xC2 || c > 0xF4 || i + length > text.size() || (c == 0xC2 && u8(text[i + 1]) < 0xA0))
            return false;
        for (u32 k = 1; k < length; ++k)
            if ((u8(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}
} // namespace

TEST(LogQuoteTest, EscapesControlsAndWhatIsNotWellFormedUTF8)
{
    struct Case
    {
        std::string bytes;
        const char *quoted;
    };
    const Case cases[] = {
        {"plain text, with a \\ and 'quotes'", "plain text, with a \\ and 'quotes'"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        // Well-formed UTF-8 of two, three and four bytes stays, the no-break space too.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0"},
        // C1 controls: NEL and CSI, which terminals obey in their UTF-8 form.
        {"\xc2\x85\xc2\x9b"
         "2J",
         "\\xc2\\x85\\xc2\\x9b2J"},
        // A stray continuation byte, a cut sequence, bytes that never begin one.
        {"\x80", "\\x80"},
        {"x\xe2\x82", "x\\xe2\\x82"},
        {"\xe2\x82x", "\\xe2\\x82x"},
        {"\xfe\xff\xf5\x80", "\\xfe\\xff\\xf5\\x80"},
        // Overlong forms (of '/' and of a NUL), a surrogate, a code point past U+10FFFF.
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xe0\x80\x80", "\\xe0\\x80\\x80"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Quote(c.bytes), c.quoted) << c.quoted;

    EXPECT_STREQ(LogQuote(nullptr, 10).GetText(), "");
    EXPECT_STREQ(LogQuote(static_cast<const char *>(nullptr)).GetText(), "");
    EXPECT_STREQ(LogQuote("up to\x1b the NUL").GetText(), "up to\\x1b the NUL");
    // A String quotes every byte it holds, past a NUL.
    String withNul;
    withNul.AppendBytes(5, "ab\0cd");
    EXPECT_STREQ(LogQuote(withNul).GetText(), "ab\\x00cd");
}

// A run that does not fit is cut on a whole escape or character and ends with the count
// of the bytes left out; one that fits, to its last byte, has no mark.
TEST(LogQuoteTest, CutsALongRunWithAMarkOfWhatIsLeftOut)
{
    const u32 max = LogQuote::kMaxLength;
    EXPECT_EQ(Quote(std::string(max, 'a')), std::string(max, 'a'));
    EXPECT_EQ(Quote(std::string(max / 4, '\x1b')).size(), max);

    const std::string cut = Quote(std::string(300000, 'a'));
    EXPECT_LE(cut.size(), max);
    const size_t kept = cut.find('.');
    EXPECT_EQ(cut, std::string(kept, 'a') + "... (" + std::to_string(300000 - kept).insert(3, ",") +
                       " more bytes)");

    // Escapes and characters are never split: the text before the mark is the quote of
    // the bytes it stands for.
    const std::string mixed = std::string(300, '\x1b') + std::string(300, 'b') + std::string(300, '\n') +
                              std::string(100, 'c') + std::string(400, '\0');
    const std::string quoted = Quote(mixed);
    const size_t mark = quoted.rfind("... (");
    ASSERT_NE(mark, std::string::npos);
    std::string count = quoted.substr(mark + 5);
    count.erase(std::remove(count.begin(), count.end(), ','), count.end());
    unsigned long long left = 0;
    ASSERT_EQ(std::sscanf(count.c_str(), "%llu more bytes)", &left), 1) << quoted.substr(mark);
    EXPECT_EQ(quoted.substr(0, mark), Quote(mixed.substr(0, mixed.size() - left)));

    // Numbers of every size are grouped by thousands; one byte is a byte.
    struct Case
    {
        u64 size;
        const char *mark;
    };
    const Case marks[] = {{max + 1, "... (45 more bytes)"},
                          {max + 1000, "... (1,044 more bytes)"},
                          {5000000, "... (4,999,020 more bytes)"}};
    for (const Case &c : marks)
    {
        const std::string text = Quote(std::string(c.size, 'z'));
        EXPECT_EQ(text.substr(text.find('.')), c.mark) << c.size;
    }
    char small[8];
    EXPECT_EQ(LogQuote::Write("abcdefghij", 10, small, sizeof(small)), 7u);
    EXPECT_STREQ(small, "... (10");
    EXPECT_EQ(LogQuote::Write("ab", 2, small, sizeof(small)), 2u);
    EXPECT_EQ(LogQuote::Write("ab", 2, small, 0), 0u);
}

// Random bytes, the 300 KB binary answer of a server: a bounded text of printable ASCII
// and well-formed UTF-8.
TEST(LogQuoteTest, RandomBytesGiveABoundedSafeText)
{
    std::mt19937 random(162);
    std::string bytes(300 * 1024, '\0');
    for (char &c : bytes)
        c = char(random());
    for (size_t start = 0; start < 64; ++start)
    {
        const std::string text = LogQuote(bytes.data() + start, bytes.size() - start).GetText();
        EXPECT_LE(text.size(), LogQuote::kMaxLength);
        EXPECT_TRUE(IsSafe(text)) << text;
        EXPECT_NE(text.find(" more bytes)"), std::string::npos);
    }
}
