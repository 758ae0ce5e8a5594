// The shared pattern matcher: searches from a position in both rule sets, the engine's
// look-behind and error recovery, captures, the depth bound, and reads that never leave the
// subject or the pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/External/Pattern/PatternMatch.h"

namespace
{
const unsigned kEngineRules = kPatternLookBehind | kPatternLenient;

struct Found
{
    bool found;
    long start;
    long end;
    int error;
    int reports;
};

void CountReport(void *data, int)
{
    (*static_cast<int *>(data))++;
}

// Searches `pattern` in `subject` from `from`; subject and pattern sit in blocks of exactly
// their size, so a read past either end is caught by the address sanitizer.
Found Search(const std::string &subject, const std::string &pattern, unsigned flags, size_t from = 0)
{
    std::vector<char> s(subject.begin(), subject.end());
    std::vector<char> p(pattern.begin(), pattern.end());
    PatternMatch ms;
    PatternMatch_Init(&ms, s.data(), s.size(), p.data(), p.size(), flags);
    Found f = {false, -1, -1, kPatternOk, 0};
    ms.onError = CountReport;
    ms.onErrorData = &f.reports;
    const char *start = nullptr;
    const char *end = PatternMatch_Find(&ms, ms.subject + from, &start);
    f.error = ms.error;
    if (end != nullptr)
    {
        f.found = true;
        f.start = start - ms.subject;
        f.end = end - ms.subject;
    }
    return f;
}

struct Case
{
    const char *pattern;
    const char *subject;
    size_t from;
    long start; // -1: no match
    long end;
};

void CheckCases(const Case *cases, size_t count, unsigned flags)
{
    for (size_t i = 0; i < count; i++)
    {
        const Case &c = cases[i];
        Found f = Search(c.subject, c.pattern, flags, c.from);
        EXPECT_EQ(f.found, c.start >= 0) << c.pattern << " on " << c.subject;
        if (c.start >= 0)
        {
            EXPECT_EQ(f.start, c.start) << c.pattern << " on " << c.subject;
            EXPECT_EQ(f.end, c.end) << c.pattern << " on " << c.subject;
        }
    }
}
} // namespace

TEST(PatternMatch, SearchesFromAPosition)
{
    const Case cases[] = {
        {"%d+", "ab123c", 0, 2, 5},
        {"^b", "ab", 0, -1, -1},
        {"a$", "ba", 0, 1, 2},
        {"%b()", "x(a(b)c)y", 0, 1, 8},
        {"(%a+)=%1", "ab=ab", 0, 0, 5},
        {"(%a+)=%1", "ab=cd", 0, -1, -1},
        {"%f[%a]%a+", "12 abc", 0, 3, 6},
        {"[^%s]+", "  hi ", 0, 2, 4},
        {"^a", "aa", 1, 1, 2},
        {"", "abc", 3, 3, 3},
        {"x*", "abc", 1, 1, 1},
        {"[%a_][%w_]*", "1 _id9 x", 0, 2, 6},
        {"%s*$", "ab  ", 0, 2, 4},
        {".-b", "aaab", 0, 0, 4},
        {"a$b", "a$b", 0, 0, 3},
    };
    CheckCases(cases, sizeof(cases) / sizeof(cases[0]), 0);
    CheckCases(cases, sizeof(cases) / sizeof(cases[0]), kEngineRules);
}

TEST(PatternMatch, LookBehindEndsWhereTheMatchStarts)
{
    const Case cases[] = {
        {"%f(ab)c", "abc", 0, 2, 3},  {"%f(ab)c", "acbc", 0, -1, -1}, {"%f(%d+)x", "a12x", 0, 3, 4},
        {"%f(^a)b", "ab", 0, -1, -1}, {"%f(^a)b", "x^ab", 0, 3, 4},   {"%f((a)(b))c", "abc", 0, 2, 3},
        {"%f(%))y", "(x)y", 0, 3, 4},
    };
    CheckCases(cases, sizeof(cases) / sizeof(cases[0]), kEngineRules);
    // without the engine's flag, %f must be followed by a set
    EXPECT_EQ(Search("abc", "%f(ab)c", 0).error, kPatternMissingFrontierSet);
}

TEST(PatternMatch, CapturesOfTheLastMatch)
{
    std::string subject = "key = value";
    std::string pattern = "(%w+)%s*=%s*()(%w+)";
    PatternMatch ms;
    PatternMatch_Init(&ms, subject.data(), subject.size(), pattern.data(), pattern.size(), 0);
    const char *start;
    ASSERT_NE(PatternMatch_Find(&ms, subject.data(), &start), nullptr);
    ASSERT_EQ(ms.level, 3);
    EXPECT_EQ(std::string(ms.capture[0].start, static_cast<size_t>(ms.capture[0].length)), "key");
    EXPECT_EQ(ms.capture[1].length, kPatternCapturePosition);
    EXPECT_EQ(ms.capture[1].start - subject.data(), 6);
    EXPECT_EQ(std::string(ms.capture[2].start, static_cast<size_t>(ms.capture[2].length)), "value");

    // At takes '^' as an ordinary character; an unclosed capture stays open
    std::string caret = "^k";
    std::string s2 = "a^k";
    PatternMatch_Init(&ms, s2.data(), s2.size(), caret.data(), caret.size(), 0);
    EXPECT_EQ(PatternMatch_At(&ms, s2.data() + 1), s2.data() + 3);
    std::string s3 = "ab";
    std::string open = "(a";
    PatternMatch_Init(&ms, s3.data(), s3.size(), open.data(), open.size(), 0);
    ASSERT_NE(PatternMatch_Find(&ms, s3.data(), &start), nullptr);
    EXPECT_EQ(ms.capture[0].length, kPatternCaptureOpen);
}

TEST(PatternMatch, StrictRulesEndAtTheFirstError)
{
    struct ErrorCase
    {
        const char *pattern;
        int error;
    };
    const ErrorCase cases[] = {
        {"a%", kPatternEndsWithPercent},
        {"[a", kPatternMissingBracket},
        {"[]", kPatternMissingBracket},
        {"[^]", kPatternMissingBracket},
        {"[a%", kPatternMissingBracket},
        {"%b", kPatternUnbalanced},
        {"%bx", kPatternUnbalanced},
        {"%f", kPatternMissingFrontierSet},
        {"%fa", kPatternMissingFrontierSet},
        {"%f[a", kPatternMissingBracket},
        {"%1", kPatternInvalidCaptureIndex},
        {"(a%1)", kPatternInvalidCaptureIndex},
        {"%0", kPatternInvalidCaptureIndex},
        {".)", kPatternInvalidPatternCapture},
        {"((((((((((((((((((((((((((((((((((a))))))))))))))))))))))))))))))))))", kPatternTooManyCaptures},
    };
    for (const ErrorCase &c : cases)
    {
        Found f = Search("abc", c.pattern, 0);
        EXPECT_FALSE(f.found) << c.pattern;
        EXPECT_EQ(f.error, c.error) << c.pattern;
        EXPECT_EQ(f.reports, 0) << c.pattern; // strict errors are the caller's to report
    }
    EXPECT_STREQ(PatternMatch_ErrorText(kPatternEndsWithPercent, 0), "malformed pattern (ends with `%')");
    EXPECT_STREQ(PatternMatch_ErrorText(kPatternMissingFrontierSet, 0), "missing `[' after `%f' in pattern");
    EXPECT_STREQ(PatternMatch_ErrorText(kPatternMissingFrontierSet, kEngineRules),
                 "missing `[' or `(' after `%f' in pattern");
    EXPECT_STREQ(PatternMatch_ErrorText(kPatternMissingParenthesis, kEngineRules),
                 "malformed pattern (missing `)')");
}

TEST(PatternMatch, LenientRulesRecoverAsTheEngineSearches)
{
    struct LenientCase
    {
        const char *pattern;
        const char *subject;
        long start; // -1: no match
        long end;
        int error;
        int reports;
    };
    const LenientCase cases[] = {
        // the whole search ends, reported once
        {"a%", "xa", -1, -1, kPatternEndsWithPercent, 1},
        {"[a", "xa", -1, -1, kPatternMissingBracket, 1},
        {"((((((((((((((((((((((((((((((((((a))))))))))))))))))))))))))))))))))", "a", -1, -1,
         kPatternTooManyCaptures, 1},
        // the attempt fails and the search goes on: reported at each start that meets it
        {"%b", "ab", -1, -1, kPatternUnbalanced, 3},
        {"x%bx", "xx", -1, -1, kPatternUnbalanced, 2},
        {"%fa", "ab", -1, -1, kPatternMissingFrontierSet, 3},
        {"%f(ab", "ab", -1, -1, kPatternMissingParenthesis, 3},
        // capture 1 stands in for an invalid one, once per start
        {"(a)%2", "xaa", 1, 3, kPatternInvalidCaptureIndex, 1},
        {"(a)b)c", "abc", 0, 3, kPatternInvalidCaptureIndex, 1},
        // with no capture at all a back-reference matches nothing and a ')' is skipped
        {"%1a", "a", 0, 1, kPatternInvalidCaptureIndex, 1},
        {"a)b", "ab", 0, 2, kPatternInvalidCaptureIndex, 1},
    };
    for (const LenientCase &c : cases)
    {
        Found f = Search(c.subject, c.pattern, kEngineRules);
        EXPECT_EQ(f.found, c.start >= 0) << c.pattern;
        EXPECT_EQ(f.start, c.start) << c.pattern;
        EXPECT_EQ(f.end, c.end) << c.pattern;
        EXPECT_EQ(f.error, c.error) << c.pattern;
        EXPECT_EQ(f.reports, c.reports) << c.pattern;
    }
}

TEST(PatternMatch, DepthIsBounded)
{
    std::string deep;
    for (int i = 0; i < 300; i++)
        deep += "a?";
    for (unsigned flags : {0u, kEngineRules})
    {
        Found f = Search(std::string(300, 'a'), deep, flags);
        EXPECT_FALSE(f.found);
        EXPECT_EQ(f.error, kPatternTooComplex);
        Found shallow = Search(std::string(150, 'a'), deep.substr(0, 300), flags);
        EXPECT_TRUE(shallow.found);
        EXPECT_EQ(shallow.end, 150);
        // only nested steps count: optional items that do not match add no depth
        EXPECT_TRUE(Search("", deep, flags).found);
    }
}

TEST(PatternMatch, ReadsStayInsideSubjectAndPattern)
{
    // Every prefix of patterns that use each construct, on subjects that stop at awkward
    // places: whatever the outcome, nothing is read beyond either block.
    const char *const patterns[] = {
        "^(%a+)%s*=%s*%b[]$", "[^%]a-z%d]+%f[%w]()", "%f(x%)y)(.-)%1$",
        "(a*(.)%w(%s*))",     "[%a-]?[]]*[^]%-]+%z", "%bxy%f[^%z]$",
    };
    const char *const subjects[] = {"", "a", "key = [v[x]]", "x)yab ab", "xxyy\0z", "]]-a9 b"};
    for (unsigned flags : {0u, kEngineRules})
    {
        for (const char *pattern : patterns)
        {
            std::string whole = pattern;
            for (size_t n = 0; n <= whole.size(); n++)
            {
                for (const char *subject : subjects)
                {
                    for (size_t from = 0; from <= std::string(subject).size(); from++)
                        Search(subject, whole.substr(0, n), flags, from);
                }
            }
        }
    }
    // a NUL is an ordinary character of both
    Found f = Search(std::string("xa\0\0b", 5), std::string("a%z[\0]b", 7), 0);
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.start, 1);
    EXPECT_EQ(f.end, 5);
    Found frontier = Search(std::string("ab\0", 3), "%f[%z]", 0);
    EXPECT_EQ(frontier.start, 2);
}

namespace
{
// Ends a search at the look that comes after `looksLeft` others.
int CountDown(void *data)
{
    int *looksLeft = static_cast<int *>(data);
    return (*looksLeft)-- <= 0;
}
} // namespace

TEST(PatternMatch, TheInterruptCheckEndsALongSearch)
{
    // Backtracking searches and long linear runs (a repetition's longest run, a balanced
    // run over a megabyte and more) in both rule sets: the check is asked as they go, and a
    // search it ends finds nothing and reports nothing.
    struct Case
    {
        std::string subject;
        std::string pattern;
    };
    const Case cases[] = {
        {std::string(3000, 'a'), ".-.-.-b"},
        {std::string(3000, 'a'), "(a*)*b"},
        {std::string(3 << 20, 'a'), "^a*b"},
        {"(" + std::string(3 << 20, 'x'), "^%b()"},
    };
    for (const Case &c : cases)
    {
        for (unsigned flags : {0u, kEngineRules})
        {
            SCOPED_TRACE(c.pattern + (flags ? " (engine rules)" : ""));
            PatternMatch ms;
            PatternMatch_Init(&ms, c.subject.data(), c.subject.size(), c.pattern.data(), c.pattern.size(),
                              flags);
            int reports = 0;
            ms.onError = CountReport;
            ms.onErrorData = &reports;
            int looksLeft = 1;
            ms.isInterrupted = CountDown;
            ms.interruptData = &looksLeft;
            const char *start = nullptr;
            EXPECT_EQ(PatternMatch_Find(&ms, ms.subject, &start), nullptr);
            EXPECT_EQ(ms.error, kPatternInterrupted);
            EXPECT_EQ(looksLeft, -1); // two looks: one let pass, one that ended it
            EXPECT_EQ(reports, 0);
        }
    }
    // Without a check, or with one that never answers, the same searches end as before.
    std::string subject(3000, 'a');
    PatternMatch ms;
    PatternMatch_Init(&ms, subject.data(), subject.size(), "a-b", 3, 0);
    int never = 1 << 30;
    ms.isInterrupted = CountDown;
    ms.interruptData = &never;
    const char *start = nullptr;
    EXPECT_EQ(PatternMatch_Find(&ms, ms.subject, &start), nullptr);
    EXPECT_EQ(ms.error, kPatternOk);
}
