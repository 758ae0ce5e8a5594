// PatternMatcher: the pattern language, captures, both error rule sets and the depth bound.
#include "EngineCore/LowLevel/Core/PatternMatcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/InterruptScope.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// Runs PatternMatcher on small subject and pattern pairs and compares match ranges, captures,
// error codes and logged warnings with fixed expectations. Many tests go through the free function
// Find, which builds a matcher for one search and turns failure into a pair of kNone; tests that
// need captures, errors or MatchAt build their own matcher. With flags 0 a faulty pattern is read
// back from GetError, under kEngineRules from the warnings collected in matcherWarnings. The
// PatternMatcherLenient fixture empties that shared list and installs its callback around each
// test. The interrupt test reaches the matcher through String::FindPattern.
const s32 kNone = -1;

// Byte offsets with an exclusive end, signed so that kNone fits: "o w" in "hello world" gives 4
// and 7.
struct Result
{
    s32 start;
    s32 end;
};

// A failed search gives kNone in both fields, which keeps it apart from an empty match at 0,
// reported as 0 and 0. The matcher dies with the call, so its error and captures can't be read
// afterwards.
Result Find(const std::string &subject, const std::string &pattern, u32 from = 0, u32 flags = 0)
{
    // Lengths come from size(), not from a terminator, so NUL bytes inside either string reach the
    // matcher.
    PatternMatcher matcher(subject.data(), u32(subject.size()), pattern.data(), u32(pattern.size()), flags);
    u32 start = 0, end = 0;
    if (!matcher.Find(from, start, end))
        return {kNone, kNone};
    return {s32(start), s32(end)};
}

// Lives at file level because the warning callback has no context argument through which a test
// could pass its own list.
std::vector<std::string> matcherWarnings;
void OnMatcherWarning(u32 channel, const char *text)
{
    EXPECT_EQ(channel, 0u);
    matcherWarnings.push_back(text);
}

class PatternMatcherLenient : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The list outlives each test, so warnings of an earlier one would otherwise be counted
        // here.
        matcherWarnings.clear();
        Log::SetWarningCallback(OnMatcherWarning);
    }
    void TearDown() override { Log::SetWarningCallback(nullptr); }
};

std::string Repeat(const std::string &chunk, u32 count)
{
    std::string text;
    for (u32 i = 0; i < count; ++i)
        text += chunk;
    return text;
}
} // namespace

// Each row is searched with flags 0. Besides the items themselves, the rows fix where a special
// character turns ordinary: '^' anywhere but first, '$' anywhere but last, and '-' at the end of a
// set.
TEST(PatternMatcher, PatternLanguage)
{
    const struct
    {
        // The literal holding \x01 is split in two because the following b is a hex digit and
        // would be read as part of the escape.
        const char *subject;
        // Rows worth tracing: "%b()" on "x(a(b)c" fails at 1, where two openings meet one closing,
        // and succeeds at 3 with "(b)". "%f[%z]" matches at 3 in "abc" because the end of the
        // subject counts as a NUL character for a frontier.
        const char *pattern;
        // Moves the first start position without hiding the text before it. '^' ties to this
        // position, so "^a" from 1 in "aa" gives 1 to 2, yet "%f[%a]" from 1 in "abc" fails
        // because the preceding 'a' is still seen. A value equal to the subject's length is
        // allowed and can give an empty match.
        u32 from;
        s32 start;
        s32 end;
    } cases[] = {
        // Literals, '.', anchors.
        {"hello world", "o w", 0, 4, 7},
        {"a.b", "%.", 0, 1, 2},
        {"a.b", ".", 0, 0, 1},
        {"abc", "^b", 0, kNone, kNone},
        {"abc", "^a", 0, 0, 1},
        {"ba", "a$", 0, 1, 2},
        {"xa$b", "a$b", 0, 1, 4},
        {"x^y", "x^", 0, 0, 2},
        {"aa", "^a", 1, 1, 2},
        {"abc", "c", 2, 2, 3},
        {"abc", "c", 3, kNone, kNone},
        {"abc", "", 3, 3, 3},
        {"hello", "", 0, 0, 0},
        {"", "", 0, 0, 0},
        {"", "a*", 0, 0, 0},
        {"", "a", 0, kNone, kNone},
        {"abc", "$", 0, 3, 3},
        // Repetitions.
        {"hello", "l+", 0, 2, 4},
        {"hello", "l*", 0, 0, 0},
        {"hello", "l-o", 0, 2, 5},
        {"aaa", "a-", 0, 0, 0},
        {"aaab", "a-b", 0, 0, 4},
        {"a+b", "a+b", 0, kNone, kNone},
        {"colour", "colou?r", 0, 0, 6},
        {"color", "colou?r", 0, 0, 5},
        {"f(a,b)", "%((.-)%)", 0, 1, 6},
        {"<a><b>", "<.*>", 0, 0, 6},
        {"<a><b>", "<.->", 0, 0, 3},
        // Classes and their complements.
        {"ab123c", "%d+", 0, 2, 5},
        {"x=0x1F;", "%x+", 0, 2, 3},
        {"tab\there", "%s", 0, 3, 4},
        {"a\x01"
         "b",
         "%c", 0, 1, 2},
        {"a,b", "%p", 0, 1, 2},
        {"abc", "%W", 0, kNone, kNone},
        {"ab c", "%W", 0, 2, 3},
        {"Hello", "%u%l+", 0, 0, 5},
        {"ab_9", "%w+", 0, 0, 2},
        {"a\xE9z", "%a+", 0, 0, 1},
        {"50%", "%%", 0, 2, 3},
        // Sets.
        {"  hi ", "[^%s]+", 0, 2, 4},
        {"]", "[]]", 0, 0, 1},
        {"a-z", "[a%-z]+", 0, 0, 3},
        {"x-", "[a-]", 0, 1, 2},
        {"aXb", "[%u]", 0, 1, 2},
        {"aXb", "[^%l]", 0, 1, 2},
        {"q5m", "[0-9]", 0, 1, 2},
        {"^", "[%^]", 0, 0, 1},
        {"a^", "[b^]", 0, 1, 2},
        // Balanced runs, frontiers, back-references.
        {"x(a(b)c)y", "%b()", 0, 1, 8},
        {"x(a(b)c", "%b()", 0, 3, 6},
        {"ab=ab", "(%a+)=%1", 0, 0, 5},
        {"ab=cd", "(%a+)=%1", 0, kNone, kNone},
        {"abcabc", "(abc)%1", 0, 0, 6},
        {"12 abc", "%f[%a]%a+", 0, 3, 6},
        {"THE (quick) fox", "%f[%a]%a+%f[%A]", 0, 0, 3},
        {"abc", "%f[%z]", 0, 3, 3},
        {"abc", "%f[%a]", 1, kNone, kNone},
    };
    for (const auto &c : cases)
    {
        Result r = Find(c.subject, c.pattern, c.from);
        // The subject and pattern are printed because the loop would otherwise not tell which row
        // failed.
        EXPECT_EQ(r.start, c.start) << '"' << c.subject << "\" / \"" << c.pattern << '"';
        EXPECT_EQ(r.end, c.end) << '"' << c.subject << "\" / \"" << c.pattern << '"';
    }
}

TEST(PatternMatcher, SubjectsAndPatternsMayHoldNulBytes)
{
    // The explicit length is needed: built from the literal alone, the string would stop at the
    // NUL and hold just "ab".
    const std::string subject("ab\0cd", 5);
    EXPECT_EQ(Find(subject, "%z").start, 2);
    EXPECT_EQ(Find(subject, "[%z]c").end, 4);
    // The complement stops at the NUL, so the run is "ab" and ends at 2.
    EXPECT_EQ(Find(subject, "%Z+").end, 2);
    EXPECT_EQ(Find(subject, std::string("\0c", 2)).start, 2);
    // '$' means the real end at 5, not the first NUL at 2.
    EXPECT_EQ(Find(subject, "d$").start, 4);
}

TEST(PatternMatcher, CapturesGivePositionsAndLengths)
{
    const std::string subject = "key = value";
    // The 21 is the pattern's length counted by hand and must change with the literal.
    PatternMatcher matcher(subject.data(), u32(subject.size()), "()(%w+)%s*=%s*(%w+)()", 21, 0);
    u32 start = 0, end = 0;
    ASSERT_TRUE(matcher.Find(0, start, end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 11u);
    ASSERT_EQ(matcher.GetCaptureCount(), 4u);
    // Captures are numbered by their opening parenthesis. An empty pair records a position and
    // carries kCapturePosition in place of a length, here at 0 and at 11, the end of the subject.
    const PatternMatcher::Capture expected[] = {
        {0, PatternMatcher::kCapturePosition}, {0, 3}, {6, 5}, {11, PatternMatcher::kCapturePosition}};
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(matcher.GetCapture(i).start, expected[i].start) << i;
        EXPECT_EQ(matcher.GetCapture(i).length, expected[i].length) << i;
    }

    // A capture the pattern never closes is reported open; the script library rejects it.
    PatternMatcher open("xabc", 4, "(a", 2, 0);
    ASSERT_TRUE(open.Find(0, start, end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 2u);
    ASSERT_EQ(open.GetCaptureCount(), 1u);
    EXPECT_EQ(open.GetCapture(0).length, PatternMatcher::kCaptureOpen);
    EXPECT_EQ(open.GetError(), PatternMatcher::kErrorNone);

    // Captures of failed attempts leave nothing behind; nested captures keep their order.
    PatternMatcher nested("zz-ab", 5, "((a)(b))", 8, 0);
    ASSERT_TRUE(nested.Find(0, start, end));
    // Starts 0 to 2 each open captures before failing on 'z' or '-'. If those stayed, the count
    // would exceed three.
    ASSERT_EQ(nested.GetCaptureCount(), 3u);
    EXPECT_EQ(nested.GetCapture(0).start, 3u);
    // Capture 0 is the outer pair, "ab" at 3; captures 1 and 2 are the 'a' and 'b' inside it.
    EXPECT_EQ(nested.GetCapture(0).length, 2);
    EXPECT_EQ(nested.GetCapture(2).start, 4u);
    EXPECT_EQ(nested.GetCapture(2).length, 1);
    // A back-reference to a position capture never matches.
    EXPECT_EQ(Find("aa", "()a%1").start, kNone);
}

// MatchAt tries one position and reads '^' as a character, as a global iteration needs.
TEST(PatternMatcher, MatchAtTriesOnePositionOnly)
{
    const std::string subject = "a^b ab";
    PatternMatcher matcher(subject.data(), u32(subject.size()), "^b", 2, 0);
    u32 end = 0;
    // A match exists at 1, but MatchAt does not move on from 0 to find it.
    EXPECT_FALSE(matcher.MatchAt(0, end));
    ASSERT_TRUE(matcher.MatchAt(1, end));
    EXPECT_EQ(end, 3u);
    PatternMatcher word(subject.data(), u32(subject.size()), "%a*", 3, 0);
    // Position 3 is the space, so "%a*" matches nothing and the end equals the start. A loop over
    // matches has to step forward itself after such a result.
    ASSERT_TRUE(word.MatchAt(3, end));
    EXPECT_EQ(end, 3u);
    ASSERT_TRUE(word.MatchAt(4, end));
    EXPECT_EQ(end, 6u);
    // The subject has 6 bytes. Position 6 still allows an empty match, while 7 is beyond the end
    // and is refused.
    ASSERT_TRUE(word.MatchAt(6, end));
    EXPECT_EQ(end, 6u);
    EXPECT_FALSE(word.MatchAt(7, end));
}

TEST(PatternMatcher, StrictRulesEndTheSearchAtTheFirstError)
{
    const struct
    {
        const char *subject;
        // In "[]" and "[^" the set never closes, since a ']' placed first is a member, and in
        // "[a%]" the percent sign escapes the bracket. "(a%1)" refers to a capture that is still
        // open, which counts as an invalid index just like one that does not exist.
        const char *pattern;
        // kLookBehind changes what may follow "%f": "%f(a)" is an error with flags 0, and the
        // message names '(' as an alternative when the flag is set.
        u32 flags;
        PatternMatcher::Error error;
        const char *message;
    } cases[] = {
        {"abc", "a%", 0, PatternMatcher::kErrorEndsWithPercent, "malformed pattern (ends with `%')"},
        {"abc", "[a", 0, PatternMatcher::kErrorMissingBracket, "malformed pattern (missing `]')"},
        {"abc", "[]", 0, PatternMatcher::kErrorMissingBracket, "malformed pattern (missing `]')"},
        {"abc", "[^", 0, PatternMatcher::kErrorMissingBracket, "malformed pattern (missing `]')"},
        {"abc", "[a%]", 0, PatternMatcher::kErrorMissingBracket, "malformed pattern (missing `]')"},
        {"ab", "b[", 0, PatternMatcher::kErrorMissingBracket, "malformed pattern (missing `]')"},
        {"abc", "%b", 0, PatternMatcher::kErrorUnbalanced, "unbalanced pattern"},
        {"abc", "%bx", 0, PatternMatcher::kErrorUnbalanced, "unbalanced pattern"},
        {"abc", "%fa", 0, PatternMatcher::kErrorMissingFrontierSet, "missing `[' after `%f' in pattern"},
        {"abc", "%f(a)", 0, PatternMatcher::kErrorMissingFrontierSet, "missing `[' after `%f' in pattern"},
        {"abc", "%f", PatternMatcher::kLookBehind, PatternMatcher::kErrorMissingFrontierSet,
         "missing `[' or `(' after `%f' in pattern"},
        {"abc", "%f(a", PatternMatcher::kLookBehind, PatternMatcher::kErrorMissingParenthesis,
         "malformed pattern (missing `)')"},
        {"abc", "a)", 0, PatternMatcher::kErrorInvalidPatternCapture, "invalid pattern capture"},
        {"abc", "%1", 0, PatternMatcher::kErrorInvalidCaptureIndex, "invalid capture index"},
        {"abc", "%0", 0, PatternMatcher::kErrorInvalidCaptureIndex, "invalid capture index"},
        {"abc", "(a%1)", 0, PatternMatcher::kErrorInvalidCaptureIndex, "invalid capture index"},
        {"abc", "(a)%2", 0, PatternMatcher::kErrorInvalidCaptureIndex, "invalid capture index"},
    };
    for (const auto &c : cases)
    {
        PatternMatcher matcher(c.subject, u32(strlen(c.subject)), c.pattern, u32(strlen(c.pattern)), c.flags);
        // Left unset because the searches below fail and just the return value and the error are
        // read.
        u32 start, end;
        EXPECT_FALSE(matcher.Find(0, start, end)) << c.pattern;
        EXPECT_EQ(matcher.GetError(), c.error) << c.pattern;
        EXPECT_STREQ(matcher.GetErrorMessage(), c.message) << c.pattern;
    }

    // Errors are met only where matching gets to them.
    PatternMatcher unreached("abc", 3, "x%", 2, 0);
    u32 start, end;
    // "abc" holds no 'x', so no attempt gets as far as the trailing '%'.
    EXPECT_FALSE(unreached.Find(0, start, end));
    EXPECT_EQ(unreached.GetError(), PatternMatcher::kErrorNone);
    EXPECT_STREQ(unreached.GetErrorMessage(), "");
}

TEST(PatternMatcher, AtMostThirtyTwoCaptures)
{
    const std::string subject = "x";
    // Position captures consume no text, so a one-byte subject is enough to reach the limit.
    const std::string full = Repeat("()", 32);
    PatternMatcher fits(subject.data(), 1, full.data(), u32(full.size()), 0);
    u32 start, end;
    ASSERT_TRUE(fits.Find(0, start, end));
    EXPECT_EQ(fits.GetCaptureCount(), 32u);

    const std::string tooMany = Repeat("()", 33);
    PatternMatcher over(subject.data(), 1, tooMany.data(), u32(tooMany.size()), 0);
    EXPECT_FALSE(over.Find(0, start, end));
    EXPECT_EQ(over.GetError(), PatternMatcher::kErrorTooManyCaptures);
    EXPECT_STREQ(over.GetErrorMessage(), "too many captures");
}

// Scripts write patterns, so recursion stops at a fixed depth with an error of its own
// instead of running off the stack.
TEST(PatternMatcher, RecursionDepthIsBounded)
{
    const std::string subject = Repeat("a", 300);
    // Each "a?" takes one 'a', so 150 of them end at 150 and stay within the depth limit.
    const std::string shallow = Repeat("a?", 150);
    EXPECT_EQ(Find(subject, shallow).end, 150);

    // One pattern for each kind of repetition, plus '.' as the repeated item, so that every one of
    // these forms is shown to respect the limit.
    const char *deepPatterns[] = {"a?", "a*", "a-", ".?"};
    for (const char *chunk : deepPatterns)
    {
        // The subject has just 300 characters, so the depth here comes from the number of pattern
        // items, not from the length of the text.
        const std::string deep = Repeat(chunk, 100000);
        PatternMatcher matcher(subject.data(), u32(subject.size()), deep.data(), u32(deep.size()), 0);
        u32 start, end;
        EXPECT_FALSE(matcher.Find(0, start, end)) << chunk;
        EXPECT_EQ(matcher.GetError(), PatternMatcher::kErrorTooComplex) << chunk;
        EXPECT_STREQ(matcher.GetErrorMessage(), "pattern too complex");
    }
}

TEST(PatternMatcher, LookBehind)
{
    const struct
    {
        const char *subject;
        // '^' is an ordinary character inside the parentheses: "%f(^a)b" finds nothing in "ab",
        // and "%f(^?y)a" matches by skipping the optional '^'. '$' there means the position being
        // tested, so "%f(a$)b" matches in "cab". An escaped "%)" does not close the group.
        const char *pattern;
        // The text looked behind at is not part of the match: "%f(ab)c" in "abc" gives 2 to 3,
        // just the 'c'.
        s32 start;
        s32 end;
    } cases[] = {
        {"abc", "%f(ab)c", 2, 3},
        {"xbc", "%f(ab)c", kNone, kNone},
        {"a12x", "%f(%d+)x", 3, 4},
        {"aaa", "%f(a+)a", 1, 2},
        {"abc", "%f((a)(b))c", 2, 3},
        {"a)x", "%f(%))x", 2, 3},
        {"ab", "%f()a", 0, 1},
        {"xyab", "%f(^?y)a", 2, 3},
        {"cab", "%f(a$)b", 2, 3},
        // The enclosed pattern sees the text before the position, from the subject's start.
        {"ab", "%f(^a)b", kNone, kNone},
        {"a-b", "%f([%a%-]-)b", 2, 3},
    };
    for (const auto &c : cases)
    {
        Result r = Find(c.subject, c.pattern, 0, PatternMatcher::kLookBehind);
        EXPECT_EQ(r.start, c.start) << '"' << c.subject << "\" / \"" << c.pattern << '"';
        EXPECT_EQ(r.end, c.end) << '"' << c.subject << "\" / \"" << c.pattern << '"';
    }
    // The look-behind's own captures stay its own.
    PatternMatcher matcher("abc", 3, "%f((a)b)(c)", 11, PatternMatcher::kLookBehind);
    u32 start, end;
    ASSERT_TRUE(matcher.Find(0, start, end));
    // Counting the inner (a) would give two captures; capture 0 has to be the 'c' at 2.
    ASSERT_EQ(matcher.GetCaptureCount(), 1u);
    EXPECT_EQ(matcher.GetCapture(0).start, 2u);
}

TEST_F(PatternMatcherLenient, FatalErrorsLogOnceAndFindNothing)
{
    // Each pattern begins with a plain 'a', so the fault could be met at all three starts in
    // "aaa". A single warning shows that the first one ended the whole search.
    const std::string patterns[] = {"a%", "a[b", "a" + Repeat("()", 33)};
    const char *messages[] = {"malformed pattern (ends with `%')", "malformed pattern (missing `]')",
                              "too many captures"};
    for (u32 i = 0; i < 3; ++i)
    {
        matcherWarnings.clear();
        EXPECT_EQ(Find("aaa", patterns[i], 0, PatternMatcher::kEngineRules).start, kNone);
        ASSERT_EQ(matcherWarnings.size(), 1u) << patterns[i];
        EXPECT_EQ(matcherWarnings[0], messages[i]);
    }
}

// These fail the attempt at one start position; the next start logs again.
TEST_F(PatternMatcherLenient, AttemptErrorsLogAtEveryStart)
{
    const struct
    {
        const char *pattern;
        const char *message;
    } cases[] = {
        {"%b", "unbalanced pattern"},
        {"a*%bx", "unbalanced pattern"},
        {"%f(a", "malformed pattern (missing `)')"},
        {"%fa", "missing `[' or `(' after `%f' in pattern"},
    };
    for (const auto &c : cases)
    {
        matcherWarnings.clear();
        EXPECT_EQ(Find("aaa", c.pattern, 0, PatternMatcher::kEngineRules).start, kNone);
        // Starts 0, 1, 2 and the end position 3 are each tried, which gives four. For "a*%bx" this
        // also shows that the error ends the attempt, since backtracking through shorter runs of
        // 'a' would log more often.
        ASSERT_EQ(matcherWarnings.size(), 4u) << c.pattern;
        for (const std::string &w : matcherWarnings)
            EXPECT_EQ(w, c.message);
    }
    // The search goes on past a start where the faulty item is never reached.
    matcherWarnings.clear();
    // Just the start at 1 gets past 'y' to the faulty "%b", hence one warning.
    EXPECT_EQ(Find("xyz", "y%b", 0, PatternMatcher::kEngineRules).start, kNone);
    EXPECT_EQ(matcherWarnings.size(), 1u);
}

TEST_F(PatternMatcherLenient, InvalidCaptureIndexUsesTheFirstCapture)
{
    const struct
    {
        const char *subject;
        // In "(a)b%2" the bad index falls back to the first capture, "a", so "aba" matches and
        // ends at 3. With no capture at all, as in "%1a", the reference matches empty text. The
        // stray ')' in "a)b" consumes nothing. In "(a%1)" the first capture is still open, so the
        // attempt fails.
        const char *pattern;
        s32 start;
        s32 end;
    } cases[] = {
        {"abab", "(a)b%2", 0, 3}, {"abab", "(a)b%0", 0, 3}, {"ab", "a)b", 0, 2},
        {"aab", "(a))b", 1, 3},   {"a", "%1a", 0, 1},       {"aa", "(a%1)", kNone, kNone},
    };
    for (const auto &c : cases)
    {
        matcherWarnings.clear();
        Result r = Find(c.subject, c.pattern, 0, PatternMatcher::kEngineRules);
        EXPECT_EQ(r.start, c.start) << c.pattern;
        EXPECT_EQ(r.end, c.end) << c.pattern;
        ASSERT_FALSE(matcherWarnings.empty()) << c.pattern;
        EXPECT_EQ(matcherWarnings[0], "invalid capture index");
    }
    // Recovered errors are logged once per start position, not at every backtrack.
    matcherWarnings.clear();
    // Starts 0 to 3 reach "%2", several times each as "a*" gives characters back, while start 4
    // fails at "(a)". One warning for each of the first four gives 4.
    EXPECT_EQ(Find("aaaa", "(a)a*%2b", 0, PatternMatcher::kEngineRules).start, kNone);
    EXPECT_EQ(matcherWarnings.size(), 4u);
}

TEST_F(PatternMatcherLenient, DepthLimitEndsTheSearchWithAWarning)
{
    const std::string deep = Repeat("a?", 1000);
    EXPECT_EQ(Find(Repeat("a", 1000), deep, 0, PatternMatcher::kEngineRules).start, kNone);
    // A thousand characters offer many more starts, so one warning shows that the search was given
    // up, not just one attempt.
    ASSERT_EQ(matcherWarnings.size(), 1u);
    EXPECT_EQ(matcherWarnings[0], "pattern too complex");
}

namespace
{
// The pointer given to the scope comes back as the argument. The count shows how often the search
// asked, and a nonzero return tells it to stop.
int AlwaysInterrupted(void *looks)
{
    ++*static_cast<int *>(looks);
    return 1;
}
int NeverInterrupted(void *looks)
{
    ++*static_cast<int *>(looks);
    return 0;
}
} // namespace

// The matchers made while a scope lives (String::FindPattern's too) ask its check; a search
// it ends finds nothing and logs nothing; scopes nest and end with their block.
TEST_F(PatternMatcherLenient, AnInterruptScopeEndsTheSearchesMadeUnderIt)
{
    // Without a 'b' in the text, patterns such as ".-.-.-b" must try a huge number of splits,
    // which keeps the search busy long enough to ask the check.
    const String subject(std::string(3000, 'a').c_str());
    u32 start = 0, end = 0;
    int looks = 0;
    {
        InterruptScope scope(AlwaysInterrupted, &looks);
        EXPECT_FALSE(subject.FindPattern(".-.-.-b", &start, &end, 0, String::kEndOfText));
        EXPECT_TRUE(scope.WasInterrupted());
        // The first nonzero answer ends the search, so the check is not asked a second time.
        EXPECT_EQ(looks, 1);
        {
            int innerLooks = 0;
            InterruptScope inner(NeverInterrupted, &innerLooks);
            EXPECT_TRUE(subject.FindPattern("a+", &start, &end, 0, String::kEndOfText));
            // Starting at 2900 leaves 100 characters, which bounds the work of a search that runs
            // to its end, yet it still asks the inner check.
            EXPECT_FALSE(subject.FindPattern("a-a-a-b", &start, &end, 2900, String::kEndOfText));
            EXPECT_GT(innerLooks, 0);
            EXPECT_FALSE(inner.WasInterrupted());
        }
        // While the inner scope lived, its check was asked in place of the outer one, so the outer
        // count has not moved.
        EXPECT_EQ(looks, 1);
    }
    EXPECT_TRUE(matcherWarnings.empty());
    // No scope: nothing is asked.
    EXPECT_TRUE(subject.FindPattern("a-$", &start, &end, 2990, String::kEndOfText));
    EXPECT_EQ(looks, 1);
}
