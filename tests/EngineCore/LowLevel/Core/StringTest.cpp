// String: representation, assignment, editing, comparison, formatting and conversions.
#include "EngineCore/LowLevel/Core/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "EngineCore/LowLevel/Core/StringManager.h"

namespace
{
// A String that holds only the NUL, as erasing every character leaves it.
String JustTheNul()
{
    // The buffer stays in place with length 1, the NUL alone. That differs from a default String,
    // which has length 0 and no buffer, so the tests feed this form in wherever an operand may be
    // empty.
    String s("ab");
    s.Erase(0, 2);
    return s;
}

u32 PooledInUse()
{
    // Sums the used entries over the 16-, 32- and 64-byte pools. Tests take the sum before and
    // after some work: an equal sum means that every pool entry taken was given back.
    const StringManager *manager = StringManager::GetInstance();
    u32 used = 0;
    for (u32 i = 0; i < manager->GetPools16().count; ++i)
        used += manager->GetPools16().items[i].usedCount;
    for (u32 i = 0; i < manager->GetPools32().count; ++i)
        used += manager->GetPools32().items[i].usedCount;
    for (u32 i = 0; i < manager->GetPools64().count; ++i)
        used += manager->GetPools64().items[i].usedCount;
    return used;
}
} // namespace

TEST(StringTest, EmptyStringsHaveNoBuffer)
{
    const String fromEmpty("");
    const String fromNull(nullptr);
    const String byDefault;
    // Empty text, null and default construction must end in the same state: GetData gives null,
    // while GetBuffer still gives a readable "". GetData is non-const, hence the cast.
    for (const String *s : {&fromEmpty, &fromNull, &byDefault})
    {
        EXPECT_EQ(s->GetLength(), 0u);
        EXPECT_EQ(const_cast<String *>(s)->GetData(), nullptr);
        EXPECT_STREQ(s->GetBuffer(), "");
        EXPECT_TRUE(s->IsEmpty());
    }
    String s("abc");
    // GetLength counts the NUL and GetCharCount does not, so "abc" gives 4 and 3.
    EXPECT_EQ(s.GetLength(), 4u);
    EXPECT_EQ(s.GetCharCount(), 3u);
    // Assigning empty or null text drops the buffer and returns to length 0, unlike Erase, which
    // leaves length 1.
    s.AssignText("");
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_EQ(s.GetData(), nullptr);
    s = "x";
    s.AssignText(nullptr);
    EXPECT_EQ(s.GetLength(), 0u);
}

TEST(StringTest, AssignmentKeepsTheBufferForAnEqualLength)
{
    String s("xyz");
    // "xyz", "abc" and "def" all need 4 bytes, so both ways of assigning must write into the
    // buffer that is already there.
    const char *buffer = s.GetData();
    s.AssignText("abc");
    EXPECT_EQ(s.GetData(), buffer);
    EXPECT_STREQ(s.GetBuffer(), "abc");

    const String same("def");
    s.Assign(same);
    EXPECT_EQ(s.GetData(), buffer);
    EXPECT_STREQ(s.GetBuffer(), "def");

    const String other("a much longer text");
    s.Assign(other);
    // The text is copied, not shared: two Strings owning one buffer would both release it.
    EXPECT_NE(s.GetData(), other.GetBuffer());
    EXPECT_STREQ(s.GetBuffer(), "a much longer text");
    EXPECT_EQ(s.GetLength(), other.GetLength());

    s.Assign(String());
    EXPECT_EQ(s.GetLength(), 0u);
    // Assigning a String that holds only the NUL gives length 0, not a copy with length 1.
    s.Assign(JustTheNul());
    EXPECT_EQ(s.GetLength(), 0u);

    String copy(other);
    EXPECT_STREQ(copy.GetBuffer(), "a much longer text");
    // Assigns the String to itself through a second name. An operator that released its buffer
    // before copying would lose the text here.
    const String &alias = copy;
    copy = alias;
    EXPECT_STREQ(copy.GetBuffer(), "a much longer text");
}

// A pool buffer stays while the new length lies in its size class (and is then given back
// with either length); any other change of length takes a new buffer.
TEST(StringTest, ChangesOfLengthKeepAPoolBufferWithinItsSizeClass)
{
    // The lengths with the NUL run 4, 5, 9, 10, 12 and 11. All fit the 16-byte class, so the
    // pointer taken here has to survive five edits.
    String s("xyz");
    char *buffer = s.GetData();
    s.AssignText("abcd");
    s.AppendText("efgh");
    s.AppendChar('i');
    s.Insert(String("01"), 0);
    s.Erase(0, 1);
    EXPECT_EQ(s.GetData(), buffer);
    EXPECT_STREQ(s.GetBuffer(), "1abcdefghi");
    EXPECT_EQ(s.GetLength(), 11u);

    // Ten characters plus fourteen plus the NUL make the 25 bytes, which no longer fit in 16.
    s.AppendText("jklmnopqrstuvw"); // 25 bytes: the 32-byte class
    EXPECT_NE(s.GetData(), buffer);
    EXPECT_STREQ(s.GetBuffer(), "1abcdefghijklmnopqrstuvw");
    buffer = s.GetData();
    s.Erase(0, 8); // 17 bytes: still the 32-byte class
    EXPECT_EQ(s.GetData(), buffer);
    s.Erase(0, 1); // 16 bytes: the 16-byte class
    EXPECT_NE(s.GetData(), buffer);
    EXPECT_STREQ(s.GetBuffer(), "ijklmnopqrstuvw");

    // Heap buffers are exactly their length: every change takes a new one.
    String heap(std::string(300, 'h').c_str());
    // The lengths go from 301 bytes to 302 and back to 301. Comparing addresses works only because
    // the new block is taken while the old one is still held; freed first, the old address could
    // be handed out again.
    buffer = heap.GetData();
    heap.AppendChar('!');
    EXPECT_NE(heap.GetData(), buffer);
    buffer = heap.GetData();
    heap.Erase(0, 1);
    EXPECT_NE(heap.GetData(), buffer);
    EXPECT_EQ(heap.GetCharCount(), 300u);
}

TEST(StringTest, AssigningPartOfItselfIsSafe)
{
    String s("hello world");
    // The source lies inside the String's own buffer. Both lengths, 12 and 6 bytes, belong to the
    // 16-byte class, so the text moves down within one buffer and the copy has to cope with
    // overlap.
    s.AssignText(s.GetBuffer() + 6);
    EXPECT_STREQ(s.GetBuffer(), "world");
    s.AssignText(s.GetBuffer());
    EXPECT_STREQ(s.GetBuffer(), "world");
    // The result needs 11 bytes and stays in the same buffer, so the copy overwrites the NUL that
    // ends its own source. The source length must therefore be known before the first byte is
    // written.
    s.AppendText(s.GetBuffer());
    EXPECT_STREQ(s.GetBuffer(), "worldworld");
    // Now 21 bytes are needed and the buffer changes class, so the old buffer must live until its
    // text has been copied.
    s.Append(s);
    EXPECT_STREQ(s.GetBuffer(), "worldworldworldworld");
    // The argument points into the buffer that the result replaces, so the text has to be complete
    // before that buffer is touched or released.
    s.Format("%s!", s.GetBuffer());
    EXPECT_STREQ(s.GetBuffer(), "worldworldworldworld!");
}

TEST(StringTest, MovingTakesTheBuffer)
{
    String a("moved text");
    const char *buffer = a.GetData();
    // The cast does what std::move does. The buffer changes owner without a copy, and the source
    // is left empty so that it has nothing to release.
    String b(static_cast<String &&>(a));
    EXPECT_EQ(b.GetData(), buffer);
    EXPECT_EQ(a.GetLength(), 0u);
    String c("other");
    // The target already owns a buffer here. It is not swapped into the source, which ends with
    // none.
    c = static_cast<String &&>(b);
    EXPECT_EQ(c.GetData(), buffer);
    EXPECT_EQ(b.GetData(), nullptr);
}

TEST(StringTest, Appending)
{
    String s;
    // Appending to a String without a buffer has to add the NUL as well, so one character takes
    // the length from 0 to 2.
    s.AppendChar('x');
    EXPECT_STREQ(s.GetBuffer(), "x");
    EXPECT_EQ(s.GetLength(), 2u);

    const char *buffer = s.GetData();
    // None of these calls adds a character, so neither buffer nor length may change. In the last
    // one the count is 2, but the bytes start with a NUL, and AppendBytes stops there.
    s.Append(JustTheNul());
    s.Append(String());
    s.AppendText("");
    s.AppendText(nullptr);
    s.AppendBytes(0, "abc");
    s.AppendBytes(3, nullptr);
    s.AppendBytes(2, "\0b");
    EXPECT_EQ(s.GetData(), buffer);
    EXPECT_EQ(s.GetLength(), 2u);

    s.Append(String("yz"));
    EXPECT_STREQ(s.GetBuffer(), "xyz");
    EXPECT_EQ(s.GetLength(), 4u);
    s.AppendText("12");
    // The count is an upper limit: only "34" is taken from the longer text, which makes seven
    // characters and the NUL.
    s.AppendBytes(2, "34567");
    EXPECT_STREQ(s.GetBuffer(), "xyz1234");
    EXPECT_EQ(s.GetLength(), 8u);

    String fromEmpty;
    fromEmpty.AppendBytes(3, "abcdef");
    EXPECT_STREQ(fromEmpty.GetBuffer(), "abc");
    EXPECT_EQ(fromEmpty.GetLength(), 4u);
    String nul = JustTheNul();
    // The new text overwrites the lone NUL, so the length becomes 2. Appending behind it would
    // give length 3 and a text that reads as empty.
    nul.AppendText("q");
    EXPECT_STREQ(nul.GetBuffer(), "q");
    EXPECT_EQ(nul.GetLength(), 2u);
}

TEST(StringTest, InsertEraseAndReplaceChar)
{
    struct Case
    {
        const char *text;
        const char *inserted;
        u32 position;
        const char *expected;
    } inserts[] = {
        {"world", "hello ", 0, "hello world"},
        {"held", "ll", 2, "hellld"},
        {"ab", "c", 2, "abc"},
        {"ab", "c", 99, "abc"},
        {"", "new", 0, "new"},
        {"ab", "", 1, "ab"},
    };
    // The text goes in before the character at the position: "held" with "ll" at 2 becomes "he" +
    // "ll" + "ld". A position at or past the end appends, so 2 and 99 give the same result for
    // "ab".
    for (const Case &c : inserts)
    {
        String s(c.text);
        s.Insert(String(c.inserted), c.position);
        EXPECT_STREQ(s.GetBuffer(), c.expected) << c.text << " + " << c.inserted;
        EXPECT_EQ(s.GetLength(), std::strlen(c.expected) ? std::strlen(c.expected) + 1 : 0);
    }

    String s("abcdef");
    // The arguments are position and count: two characters from index 1, "bc", go.
    s.Erase(1, 2);
    EXPECT_STREQ(s.GetBuffer(), "adef");
    EXPECT_EQ(s.GetLength(), 5u);
    // A count that reaches past the end is cut to what is left, here "ef".
    s.Erase(2, 100);
    EXPECT_STREQ(s.GetBuffer(), "ad");
    // A position past the end and a count of zero both leave the text alone.
    s.Erase(5, 1);
    s.Erase(0, 0);
    EXPECT_STREQ(s.GetBuffer(), "ad");

    String path("a\\b\\c");
    path.ReplaceChar('\\', '/');
    EXPECT_STREQ(path.GetBuffer(), "a/b/c");
}

TEST(StringTest, ErasingEveryCharacterLeavesAStringThatActsEmpty)
{
    String s = JustTheNul();
    // The length is 1 although the String counts as empty, so a test of GetLength() against 0 does
    // not recognise this state, while IsEmpty does.
    EXPECT_EQ(s.GetLength(), 1u);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetCharCount(), 0u);
    // Both kinds of empty String must compare equal, whichever side they stand on and with or
    // without case sensitivity.
    EXPECT_EQ(s.Compare(String(), true), 0);
    EXPECT_EQ(s.Compare(String(), false), 0);
    EXPECT_EQ(String().Compare(s, false), 0);
    EXPECT_TRUE(s.Equals(""));
    EXPECT_TRUE(s.Equals(nullptr));
    EXPECT_TRUE(s.BeginsWith(String()));
    // An empty prefix or suffix fits any text. The lone NUL must not be compared as if it were a
    // character.
    EXPECT_TRUE(String("x").BeginsWith(s));
    EXPECT_TRUE(String("x").EndsWith(s));
    EXPECT_FALSE(s.ToFloat(nullptr));
    EXPECT_FALSE(s.ToUInt(nullptr));
    s.Append(String("x"));
    EXPECT_STREQ(s.GetBuffer(), "x");
    EXPECT_EQ(s.GetLength(), 2u);
}

TEST(StringTest, LeftAndConcat)
{
    const String source("abcdef");
    EXPECT_STREQ(String::Left(source, 3).GetBuffer(), "abc");
    // Zero characters give length 0, not a buffer with only the NUL.
    EXPECT_EQ(String::Left(source, 0).GetLength(), 0u);
    EXPECT_EQ(String::Left(String(), 2).GetLength(), 0u);
    EXPECT_STREQ(String::Left(source, 6).GetBuffer(), "abcdef");
    // A count larger than the text takes the whole text and no more.
    EXPECT_STREQ(String::Left(source, 60).GetBuffer(), "abcdef");

    EXPECT_STREQ(String::Concat(String("ab"), String("cd")).GetBuffer(), "abcd");
    // Each operand has length 3, but the result keeps a single NUL: 3 + 3 - 1 = 5.
    EXPECT_EQ(String::Concat(String("ab"), String("cd")).GetLength(), 5u);
    EXPECT_STREQ(String::Concat(String(), String("cd")).GetBuffer(), "cd");
    EXPECT_STREQ(String::Concat(String("ab"), JustTheNul()).GetBuffer(), "ab");
    EXPECT_EQ(String::Concat(String(), String()).GetLength(), 0u);
    EXPECT_STREQ(String::ConcatCString(String("Games/"), "Demo.gam").GetBuffer(), "Games/Demo.gam");
    EXPECT_STREQ(String::ConcatCString(String("a"), nullptr).GetBuffer(), "a");
}

TEST(StringTest, Comparison)
{
    // The table gives the sign of the result, seen from the first text: -1 when it sorts before
    // the second, 1 when after.
    struct Case
    {
        const char *a;
        const char *b;
        bool caseSensitive;
        s32 sign;
    } cases[] = {
        {"abc", "ABD", false, -1},
        {"ab", "AB", false, 0},
        {"abc", "ab", false, 1},
        {"ab", "abc", false, -1},
        {"POST", "post", false, 0},
        {"", "", false, 0},
        {"", "a", false, -1},
        {"a", "", false, 1},
        {"abc", "abc", true, 0},
        {"abc", "abd", true, -1},
        {"b", "a", true, 1},
        {"ab", "AB", true, 1},
        {"", "a", true, -1},
        {"[", "a", false, 1},
        {"_", "a", false, 1},
        // Bytes above 0x7F compare as negative values without case sensitivity.
        {"\xE9", "a", false, -1},
    };
    // The '[' and '_' rows show that letters are folded to upper case: '[' is 91, above 'A' at 65
    // but below 'a' at 97. Folding to lower case would turn the sign round.
    for (const Case &c : cases)
    {
        const s32 result = String(c.a).Compare(String(c.b), c.caseSensitive);
        // The expression reduces the result to -1, 0 or 1, because the case-sensitive comparison
        // is held to its sign only. Without case sensitivity the value itself must be one of these
        // three.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
        if (!c.caseSensitive)
        {
            EXPECT_EQ(result, c.sign);
        }
    }
}

TEST(StringTest, EqualsBeginsWithAndEndsWith)
{
    const String s("Resources/Textures");
    EXPECT_TRUE(s.Equals("Resources/Textures"));
    EXPECT_FALSE(s.Equals("Resources/Texture"));
    EXPECT_FALSE(s.Equals("resources/textures"));
    // Null counts as empty text, so it equals an empty String and no other.
    EXPECT_FALSE(s.Equals(nullptr));
    EXPECT_FALSE(s.Equals(""));
    EXPECT_TRUE(String().Equals(""));
    EXPECT_FALSE(String().Equals("a"));

    EXPECT_TRUE(s.BeginsWith(String("Resources/")));
    EXPECT_FALSE(s.BeginsWith(String("resources/")));
    EXPECT_TRUE(s.BeginsWith(s));
    // This prefix is longer than the text and must be refused. The next one has the same length
    // and differs only in its last character, so the comparison has to run to the end.
    EXPECT_FALSE(s.BeginsWith(String("Resources/Textures/x")));
    EXPECT_FALSE(s.BeginsWith(String("Resources/Texturez")));
    EXPECT_TRUE(s.EndsWith(String("Textures")));
    EXPECT_TRUE(s.EndsWith(s));
    EXPECT_FALSE(s.EndsWith(String("texture")));
    // Equal in length and different only in the first character, so EndsWith has to compare all
    // the way to the start.
    EXPECT_FALSE(s.EndsWith(String("Xesources/Textures")));
    EXPECT_FALSE(String().EndsWith(String("a")));
}

TEST(StringTest, NumbersToText)
{
    struct IntCase
    {
        s32 value;
        const char *text;
    } ints[] = {{-45, "-45"}, {0, "0"}, {7, "7"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    // INT_MIN is the edge case: its magnitude, 2147483648, does not fit an s32, so plain negation
    // would overflow.
    for (const IntCase &c : ints)
    {
        const String s = String::FromInt(c.value);
        EXPECT_STREQ(s.GetBuffer(), c.text);
        EXPECT_EQ(s.GetLength(), std::strlen(c.text) + 1);
    }

    struct UIntCase
    {
        u32 value;
        u32 radix;
        const char *text;
    } uints[] = {{255, 16, "ff"},
                 {0, 16, "0"},
                 {4294967295u, 10, "4294967295"},
                 {0xDEADBEEF, 16, "deadbeef"},
                 {5, 2, "101"},
                 {4294967295u, 2, "11111111111111111111111111111111"},
                 {10, 1, ""},
                 {10, 17, ""}};
    // Radix 1 and radix 17 are refused with an empty text. The longest result is the largest u32
    // in base 2, with 32 digits and the NUL, which any buffer for the digits must hold.
    for (const UIntCase &c : uints)
        EXPECT_STREQ(String::FromUInt(c.value, c.radix).GetBuffer(), c.text)
            << c.value << " radix " << c.radix;

    EXPECT_STREQ(String::FromFloat(1.5f).GetBuffer(), "1.500000");
    EXPECT_STREQ(String::FromFloat(-0.25f).GetBuffer(), "-0.250000");
    // The largest float written out in full has 39 digits before the point and 6 after it, 46
    // characters with the point.
    EXPECT_STREQ(String::FromFloat(3.4028235e38f).GetBuffer(),
                 "340282346638528859811704183484516925440.000000");
}

TEST(StringTest, Format)
{
    String s;
    s.Format("%d items", 3);
    EXPECT_STREQ(s.GetBuffer(), "3 items");
    EXPECT_EQ(s.GetLength(), 8u);
    // An empty result gives length 0, as assigning "" does.
    s.Format("%s", "");
    EXPECT_EQ(s.GetLength(), 0u);
    // '#' adds the "0x" and the precision pads to eight digits, not counting the prefix.
    s.Format("%#.8x", 0xABu);
    EXPECT_STREQ(s.GetBuffer(), "0x000000ab");

    const std::string longText(3000, 'q');
    // Longer output is cut off, not refused. One byte of the format buffer goes to the NUL, so
    // kFormatBufferSize - 1 characters remain.
    s.Format("%s", longText.c_str());
    EXPECT_EQ(s.GetCharCount(), String::kFormatBufferSize - 1);
    EXPECT_EQ(std::string(s.GetBuffer()), longText.substr(0, String::kFormatBufferSize - 1));
}

TEST(StringTest, NumberTextIgnoresTheProcessLocale)
{
    // setlocale returns null when the system lacks the locale. Without its decimal comma there is
    // nothing to test.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    char check[16];
    std::snprintf(check, sizeof(check), "%.1f", 1.5);
    EXPECT_STREQ(check, "1,5") << "the locale is not in force, so the test proves nothing";

    // The three conversions run while the comma locale is in force; their results are checked
    // later.
    const String fromFloat = String::FromFloat(1.5f);
    String formatted;
    formatted.Format("%g %.2f", 0.5, 2.25);
    float parsed = 0;
    const bool read = String("2.5").ToFloat(&parsed);
    // The locale belongs to the whole process, so it is put back before the checks. Left in place,
    // it would reach the tests that run afterwards.
    std::setlocale(LC_ALL, "C");

    EXPECT_STREQ(fromFloat.GetBuffer(), "1.500000");
    EXPECT_STREQ(formatted.GetBuffer(), "0.5 2.25");
    EXPECT_TRUE(read);
    EXPECT_EQ(parsed, 2.5f);
}

TEST(StringTest, ToFloat)
{
    struct Case
    {
        const char *text;
        bool ok;
        float value;
    } cases[] = {
        {"1.5e-3", true, 0.0015f}, {"-2.5", true, -2.5f}, {"3-", false, 0},     {"+7", true, 7.0f},
        {"1+2", true, 12.0f},      {"", false, 0},        {"12", true, 12.0f},  {".5", true, 0.5f},
        {"1e2", true, 100.0f},     {"2E+1", true, 20.0f}, {"1.5.", true, 1.5f}, {"0-3", true, -3.0f},
        {"-", true, -0.0f},        {"1 ", false, 0},      {"0x10", false, 0},   {"nan", false, 0},
        {"1,5", false, 0},
    };
    // Signs are accepted between digits: "1+2" reads as 12 and "0-3" as -3. A '-' after the last
    // digit fails, yet a lone '-' counts as minus zero. A second point ends the value, so "1.5."
    // gives 1.5.
    for (const Case &c : cases)
    {
        // 99 is a marker: a failed conversion must leave the output as it was.
        float value = 99.0f;
        EXPECT_EQ(String(c.text).ToFloat(&value), c.ok) << c.text;
        if (c.ok)
            EXPECT_FLOAT_EQ(value, c.value) << c.text;
        else
            EXPECT_EQ(value, 99.0f) << c.text;
    }
    // Without an output only the characters are checked.
    EXPECT_TRUE(String("1.2.3--e").ToFloat(nullptr));
    // The 'f' suffix of a C++ literal is not among the accepted characters.
    EXPECT_FALSE(String("1.5f").ToFloat(nullptr));
    EXPECT_FALSE(String().ToFloat(nullptr));
    // A long exponent saturates instead of overflowing.
    float huge = 0;
    // The exponent is far beyond 32 bits. The call still reports success and the value becomes
    // infinity.
    EXPECT_TRUE(String("1e99999999999999").ToFloat(&huge));
    EXPECT_TRUE(std::isinf(huge));
}

TEST(StringTest, ToUIntAndToInt)
{
    struct UCase
    {
        const char *text;
        bool ok;
        u32 value;
    } uints[] = {
        {"0x1F", true, 31},
        {"0x", false, 0},
        {"12a", false, 0},
        {"", false, 0},
        {"0", true, 0},
        {"4294967295", true, 4294967295u},
        // Too large for 32 bits: the largest u32, as strtoul gives on a 32-bit system.
        {"4294967296", true, 4294967295u},
        {"99999999999999999999999", true, 4294967295u},
        {"0xFFFFFFFFF", true, 4294967295u},
        {"0xdeadBEEF", true, 0xDEADBEEFu},
        {"0X1F", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"0xg", false, 0},
    };
    // Only a lower-case "0x" selects hexadecimal, and at least one digit must follow it. Signs and
    // spaces are refused, since ToUInt reads nothing but digits.
    for (const UCase &c : uints)
    {
        u32 value = 12345;
        EXPECT_EQ(String(c.text).ToUInt(&value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345u) << c.text;
        // Without an output the verdict must be the same as with one.
        EXPECT_EQ(String(c.text).ToUInt(nullptr), c.ok) << c.text;
    }

    struct ICase
    {
        const char *text;
        bool ok;
        s32 value;
    } ints[] = {
        {"-7", true, -7},
        {"0xd0", true, 208},
        {"-", true, 0},
        {"-12", true, -12},
        {"2147483647", true, INT_MAX},
        {"2147483648", true, INT_MIN},
        {"-2147483648", true, INT_MIN},
        {"4294967295", true, -1},
        {"99999999999", true, -1},
        {"-99999999999", true, -1},
        {"0xffffffff", true, -1},
        {"--1", false, 0},
        {"1-", false, 0},
        {"-0x10", false, 0},
        {"", false, 0},
        {"0x", false, 0},
    };
    // Values wrap from u32 to s32, so 2147483648 reads as INT_MIN and 4294967295 as -1. Text too
    // large for 32 bits stops at 4294967295 and is not negated, so "-99999999999" also gives -1,
    // not 1. A minus sign cannot be combined with "0x".
    for (const ICase &c : ints)
    {
        s32 value = 12345;
        EXPECT_EQ(String(c.text).ToInt(&value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
    }
}

TEST(StringTest, ToBool)
{
    struct Case
    {
        const char *text;
        bool ok;
        bool value;
    } cases[] = {{"true", true, true}, {"false", true, false}, {"True", false, false},
                 {"", false, false},   {"1", false, false},    {"truex", false, false}};
    for (const Case &c : cases)
    {
        // Starts as the opposite of the table value, so a conversion that succeeds without writing
        // is noticed, as is a failed one that writes.
        bool value = !c.value;
        const bool untouched = value;
        EXPECT_EQ(String(c.text).ToBool(&value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : untouched) << c.text;
    }
    // The return value tells whether the text was recognised, not what it says: "false" gives
    // true.
    EXPECT_TRUE(String("false").ToBool(nullptr));
}

TEST(StringTest, AFailedAllocationLeavesTheStringAsItWas)
{
    // Longer than any pool class, so each change of length needs the heap.
    const std::string longText(300, 'a');
    String s(longText.c_str());
    // Built beforehand, so that the failure armed for Insert meets Insert alone.
    const String inserted("c");
    // Makes the next heap allocation fail. Each request uses up the one failure, so it is armed
    // again before every operation.
    Memory::FailNextAllocations(1);
    s.AppendText("b");
    EXPECT_EQ(std::string(s.GetBuffer()), longText);
    Memory::FailNextAllocations(1);
    s.Insert(inserted, 0);
    EXPECT_EQ(s.GetCharCount(), 300u);
    Memory::FailNextAllocations(1);
    // Shrinking from 301 to 291 bytes also needs a new heap block, so even Erase can fail, and
    // then it removes nothing.
    s.Erase(0, 10);
    EXPECT_EQ(s.GetCharCount(), 300u);
    Memory::FailNextAllocations(1);
    const String failed(std::string(400, 'z').c_str());
    // A constructor has no earlier text to keep, so failure shows as length 0, and GetBuffer still
    // gives a readable "".
    EXPECT_EQ(failed.GetLength(), 0u);
    EXPECT_EQ(failed.GetBuffer()[0], 0);
}

TEST(StringTest, StringsOfAWorkerThreadLiveOnTheHeap)
{
    // Both baselines are taken before the worker starts, so whatever it creates shows up against
    // them.
    const u32 pooledBefore = PooledInUse();
    const u32 blocksBefore = Memory::GetAllocationCount();
    String *handedOver = nullptr;
    std::thread worker(
        [&]
        {
            String s("worker");
            s.AppendText(" text");
            s.Format("%s %d", s.GetBuffer(), 42);
            EXPECT_STREQ(s.GetBuffer(), "worker text 42");
            // The text needs 15 bytes and would fit the 16-byte class. Finding it on the heap
            // shows that the thread decides here, not the size. The length recorded for the block
            // must match the String's.
            EXPECT_EQ(StringManager::GetHeapLength(s.GetData()), s.GetLength());
            EXPECT_EQ(PooledInUse(), pooledBefore);
            // This copy outlives the worker, while s is destroyed with the lambda. The pointer is
            // read only after join, which makes the write visible to the main thread.
            handedOver = new String(s);
        });
    worker.join();
    EXPECT_EQ(PooledInUse(), pooledBefore);
    // The main thread may release what a worker created.
    EXPECT_STREQ(handedOver->GetBuffer(), "worker text 42");
    // The release has to go by where the buffer came from, not by the calling thread: a heap block
    // must not end up in a pool.
    delete handedOver;
    EXPECT_EQ(Memory::GetAllocationCount(), blocksBefore);
}

TEST(StringTest, BorrowedTextIsNeverFreedOrWritten)
{
    String none, empty;
    String::Borrow(none, nullptr);
    EXPECT_EQ(none.GetLength(), 0u);
    EXPECT_EQ(none.GetData(), nullptr);
    const char blank[] = "";
    String::Borrow(empty, blank);
    // Borrowing "" keeps the pointer and counts the NUL, so the length is 1, whereas constructing
    // from "" gives 0.
    EXPECT_EQ(empty.GetLength(), 1u);
    EXPECT_TRUE(empty.IsBorrowed());
    EXPECT_EQ(static_cast<const String &>(empty).GetBuffer(), blank);

    // Each change of a String borrowing the text leaves the text as it was: a change copies
    // it first, and clearing or destroying the String only lets go.
    struct Change
    {
        const char *name;
        void (*apply)(String &s);
        const char *expected;
    };
    // The row of equal length matters because assignment otherwise reuses the buffer, which here
    // would overwrite the borrowed text. GetData hands out writable memory, so it must copy before
    // it returns.
    const Change changes[] = {
        {"Clear", [](String &s) { s.Clear(); }, ""},
        {"AssignText of the same length", [](String &s) { s.AssignText("PLUG-IN TEXT"); }, "PLUG-IN TEXT"},
        {"Assign", [](String &s) { s.Assign(String("other")); }, "other"},
        {"AppendChar", [](String &s) { s.AppendChar('!'); }, "plug-in text!"},
        {"AppendText", [](String &s) { s.AppendText(" more"); }, "plug-in text more"},
        {"Insert", [](String &s) { s.Insert(String(">"), 0); }, ">plug-in text"},
        {"Erase", [](String &s) { s.Erase(0, 8); }, "text"},
        {"ReplaceChar", [](String &s) { s.ReplaceChar('-', '_'); }, "plug_in text"},
        {"TrimRight", [](String &s) { s.TrimRight("xet"); }, "plug-in "},
        {"Format", [](String &s) { s.Format("%d", 7); }, "7"},
        {"EncodeURL", [](String &s) { s.EncodeURL(); }, "plug%2Din+text"},
        {"GetData", [](String &s) { s.GetData()[0] = 'P'; }, "Plug-in text"},
        {"moved away and cleared",
         [](String &s)
         {
             // The borrowed state has to move along with the pointer; otherwise clearing the new
             // owner would release text that no String owns.
             String taken(static_cast<String &&>(s));
             taken.Clear();
         },
         ""},
    };
    const u32 pooled = PooledInUse();
    for (const Change &change : changes)
    {
        // A fresh writable array for each row, so a stray write shows as changed text and cannot
        // affect the next row.
        char text[] = "plug-in text";
        {
            // The inner scope destroys s before the last two checks, so they cover the destructor
            // as well.
            String s;
            String::Borrow(s, text);
            EXPECT_EQ(static_cast<const String &>(s).GetBuffer(), text) << "no copy is made";
            EXPECT_EQ(s.GetLength(), 13u);
            change.apply(s);
            EXPECT_STREQ(s.GetBuffer(), change.expected) << change.name;
            EXPECT_STREQ(text, "plug-in text") << change.name;
            // A cleared String has no buffer left to compare with the text.
            if (s.GetLength() != 0)
            {
                EXPECT_NE(static_cast<const String &>(s).GetBuffer(), text) << change.name;
            }
        }
        EXPECT_STREQ(text, "plug-in text") << change.name;
        EXPECT_EQ(PooledInUse(), pooled) << change.name << ": the copy is given back, the text never";
    }
    // A borrowed String copied is a String of its own.
    char text[] = "kept";
    String borrowed;
    String::Borrow(borrowed, text);
    // The copy owns its characters, so it no longer depends on how long the borrowed text lives.
    String copy(borrowed);
    EXPECT_FALSE(copy.IsBorrowed());
    EXPECT_NE(static_cast<const String &>(copy).GetBuffer(), text);
    EXPECT_STREQ(copy.GetBuffer(), "kept");
}
