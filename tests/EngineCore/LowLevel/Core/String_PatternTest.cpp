// String::MatchWildcard and String::FindPattern: the documented cases, bounds and the
// wildcard matcher's agreement with the plain recursive definition.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// Larger than any text length here; FindPattern cuts the end of the range to the length of the
// text.
const u32 kToEnd = 0xFFFFFFFFu;

// The wildcard rules written as plain recursion: at the end of the text only stars may be
// left; literals compare one by one; a star run tries every position where the next
// literal occurs.
bool ReferenceWildcard(const char *text, const char *pattern, bool caseSensitive)
{
    // Only the letters a to z are folded, by the distance of 32 between the two cases in ASCII.
    // Other bytes must be equal as they stand.
    auto same = [caseSensitive](char a, char b)
    {
        if (caseSensitive)
            return a == b;
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        return up(a) == up(b);
    };
    for (;;)
    {
        if (!*text)
        {
            if (!*pattern)
                return true;
            while (*pattern == '*')
                ++pattern;
            return !*pattern;
        }
        if (*pattern == '*')
        {
            // A run of stars means the same as one star. After the skip the pattern stands at a
            // literal or at its end, and at the end the star takes the rest of the text.
            while (*pattern == '*')
                ++pattern;
            if (!*pattern)
                return true;
            // Starting at the current character lets the star match nothing. For "abcbc" and
            // "a*bc", the try at index 1 fails because text is left over, and the one at index 3
            // succeeds.
            for (const char *q = text; *q; ++q)
                if (same(*q, *pattern) && ReferenceWildcard(q, pattern, caseSensitive))
                    return true;
            return false;
        }
        // A pattern used up before the text is a mismatch: the whole text has to be covered, not
        // just its beginning.
        if (!*pattern || !same(*text, *pattern))
            return false;
        ++text;
        ++pattern;
    }
}

// The log callback is a plain function without a context argument, so the messages are collected
// in a variable at file scope.
std::vector<std::string> patternWarnings;
void OnPatternWarning(u32, const char *text)
{
    patternWarnings.push_back(text);
}
} // namespace

TEST(StringPattern, MatchWildcard)
{
    const struct
    {
        const char *text;
        const char *pattern;
        u32 position;
        bool caseSensitive;
        bool matches;
    } cases[] = {
        {"Data.XML", "*.xml", 0, false, true},
        {"Data.XML", "*.xml", 0, true, false},
        {"a", "a*", 0, false, true},
        {"a", "a**", 0, true, true},
        {"abc", "abc", 0, true, true},
        {"abcd", "abc", 0, true, false},
        {"ab", "abc", 0, true, false},
        {"abc", "a*c", 0, true, true},
        {"abcbc", "a*bc", 0, true, true},
        {"abcbd", "a*bc", 0, true, false},
        {"user.score", "user.*", 0, true, true},
        {"user.score", "*score", 5, true, true},
        {"user.score", "score", 5, true, true},
        {"user.score", "score", 4, true, false},
        {"abc", "*", 3, true, true},
        {"abc", "c", 3, true, false},
        {"abc", "*", 4, true, false},
        {"a?c", "a?c", 0, true, true},
        {"abc", "a?c", 0, true, false},
        // The empty text is matched as the end of a text is: by stars only.
        {"", "*", 0, true, true},
        {"", "**", 0, false, true},
        {"", "*a", 0, true, false},
        {"", "a", 0, true, false},
        {"", "", 0, true, false},
        {"", "*", 1, true, false},
        {"abc", "", 0, true, false},
    };
    // Matching starts at the position and must reach the end of the text. A position equal to the
    // length leaves an empty rest that stars match; one beyond it fails even for "*". '?' is an
    // ordinary character.
    for (const auto &c : cases)
        EXPECT_EQ(String(c.text).MatchWildcard(c.pattern, c.position, c.caseSensitive), c.matches)
            << '"' << c.text << "\" / \"" << c.pattern << "\" at " << c.position;
    EXPECT_FALSE(String("abc").MatchWildcard(nullptr, 0, true));
    // A String without a buffer must behave like the empty text.
    EXPECT_TRUE(String().MatchWildcard("*", 0, true));
    EXPECT_FALSE(String().MatchWildcard(nullptr, 0, true));
}

TEST(StringPattern, MatchWildcardAgreesWithTheRecursiveRules)
{
    // The fixed seed gives the same cases on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Few different letters make partial matches and backtracking frequent. The remainders 4 and 7
    // used below leave out the NUL that ends each array.
    const char textAlphabet[] = "abAB";
    const char patternAlphabet[] = "abAB***";
    for (u32 i = 0; i < 20000; ++i)
    {
        std::string text, pattern;
        for (u32 n = 1 + random() % 10; n; --n)
            text += textAlphabet[random() % 4];
        // The pattern has at least one character. For an empty pattern at the end of the text the
        // two functions differ: the reference accepts it, MatchWildcard does not.
        for (u32 n = 1 + random() % 7; n; --n)
            pattern += patternAlphabet[random() % 7];
        const bool caseSensitive = random() & 1;
        // The position may equal the text length, so matching an empty rest is covered too.
        const u32 position = random() % (text.size() + 1);
        EXPECT_EQ(String(text.c_str()).MatchWildcard(pattern.c_str(), position, caseSensitive),
                  ReferenceWildcard(text.c_str() + position, pattern.c_str(), caseSensitive))
            << text << " / " << pattern << " at " << position;
    }
}

// Many stars over a long text that never ends as they need: exponential for the recursion,
// a few million steps here.
TEST(StringPattern, MatchWildcardStaysBoundedOnHostilePatterns)
{
    std::string text(2000, 'a');
    String subject(text.c_str());
    // The text has no 'b', so the matcher must exhaust its search before it can refuse. The second
    // pattern ends in a star and succeeds.
    EXPECT_FALSE(subject.MatchWildcard("*a*a*a*a*a*a*a*a*a*a*a*a*b", 0, true));
    EXPECT_TRUE(subject.MatchWildcard("*a*a*a*a*a*a*a*a*a*a*a*a*", 0, true));
}

TEST(StringPattern, FindPattern)
{
    const struct
    {
        const char *text;
        const char *pattern;
        u32 from;
        u32 to;
        bool found;
        // The found range is half open and counted from the start of the text, not from `from`:
        // "%d+" in "ab123c" gives 2 and 5.
        u32 start;
        u32 end;
    } cases[] = {
        {"ab123c", "%d+", 0, kToEnd, true, 2, 5},
        {"ab", "^b", 0, kToEnd, false, 0, 0},
        {"ba", "a$", 0, kToEnd, true, 1, 2},
        {"x(a(b)c)y", "%b()", 0, kToEnd, true, 1, 8},
        {"ab=ab", "(%a+)=%1", 0, kToEnd, true, 0, 5},
        {"ab=cd", "(%a+)=%1", 0, kToEnd, false, 0, 0},
        {"12 abc", "%f[%a]%a+", 0, kToEnd, true, 3, 6},
        {"abc", "%f(ab)c", 0, kToEnd, true, 2, 3},
        {"  hi ", "[^%s]+", 0, kToEnd, true, 2, 4},
        {"aa", "^a", 1, kToEnd, true, 1, 2},
        {"abc", "c", 0, 2, false, 0, 0},
        // The subject ends at `to`: '$' and greedy runs stop there.
        {"abc", "b$", 0, 2, true, 1, 2},
        {"aaaa", "a+", 1, 3, true, 1, 3},
        {"abc", "c", 0, 100, true, 2, 3},
        {"abc", "x*", 3, kToEnd, true, 3, 3},
        {"abc", "a", 4, kToEnd, false, 0, 0},
        {"abc", "a", 2, 1, false, 0, 0},
        {"abc", "", 0, kToEnd, false, 0, 0},
    };
    // '^' binds to `from`, so "^a" matches the second 'a' of "aa" when the search starts at 1.
    // "x*" at the very end finds an empty range, 3 to 3, while an empty pattern is refused.
    for (const auto &c : cases)
    {
        // 99 marks outputs that were not written: a search without a match must leave both alone.
        u32 start = 99, end = 99;
        const bool found = String(c.text).FindPattern(c.pattern, &start, &end, c.from, c.to);
        EXPECT_EQ(found, c.found) << '"' << c.text << "\" / \"" << c.pattern << '"';
        if (found && c.found)
        {
            EXPECT_EQ(start, c.start) << '"' << c.text << "\" / \"" << c.pattern << '"';
            EXPECT_EQ(end, c.end) << '"' << c.text << "\" / \"" << c.pattern << '"';
        }
        else
        {
            EXPECT_EQ(start, 99u);
            EXPECT_EQ(end, 99u);
        }
    }
    EXPECT_FALSE(String("abc").FindPattern(nullptr, nullptr, nullptr, 0, kToEnd));
    // An empty String finds nothing, even with a pattern that can match no characters.
    EXPECT_FALSE(String().FindPattern("x*", nullptr, nullptr, 0, kToEnd));
    // Either output may be left out.
    u32 end = 0;
    EXPECT_TRUE(String("abc").FindPattern("b", nullptr, &end, 0, kToEnd));
    EXPECT_EQ(end, 2u);
}

TEST(StringPattern, FindPatternLogsPatternErrors)
{
    // The list outlives a single run of the test, so messages from an earlier run have to go
    // first.
    patternWarnings.clear();
    Log::SetWarningCallback(OnPatternWarning);
    EXPECT_FALSE(String("abc").FindPattern("[a", nullptr, nullptr, 0, kToEnd));
    EXPECT_FALSE(String("ab").FindPattern("%b", nullptr, nullptr, 0, kToEnd));
    u32 start = 0, end = 0;
    // The bad capture index is logged, but the search goes on and succeeds, with its end at 3.
    EXPECT_TRUE(String("abab").FindPattern("(a)b%2", &start, &end, 0, kToEnd));
    // Removed before the checks, so warnings from later tests no longer reach the list.
    Log::SetWarningCallback(nullptr);
    EXPECT_EQ(end, 3u);
    // One message comes from "[a", three from "%b" and one from "%2". The three match the possible
    // starts 0, 1 and 2 in "ab", the end of the text included.
    const std::vector<std::string> expected = {"malformed pattern (missing `]')", "unbalanced pattern",
                                               "unbalanced pattern", "unbalanced pattern",
                                               "invalid capture index"};
    EXPECT_EQ(patternWarnings, expected);
}
