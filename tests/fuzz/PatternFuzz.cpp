// libFuzzer target: the pattern matcher under both rule sets. The input's first byte picks the
// flags and splits pattern from subject; subject and pattern are copied to blocks of their
// exact size so any read beyond them is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "EngineCore/External/Pattern/PatternMatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    unsigned flags = data[0] & 3;
    size_t patternLength = data[1] % (size - 1);
    std::vector<char> pattern(data + 2, data + 2 + patternLength);
    std::vector<char> subject(data + 2 + patternLength, data + size);
    // Backtracking is exponential in the repetitions of some patterns ("a*a*a*...b"), as in
    // Lua itself; keep to patterns that finish quickly.
    int repetitions = 0;
    for (char c : pattern)
        repetitions += (c == '*' || c == '+' || c == '-' || c == '?');
    if (repetitions > 6)
        return 0;
    PatternMatch ms;
    PatternMatch_Init(&ms, subject.data(), subject.size(), pattern.data(), pattern.size(), flags);
    const char *start;
    const char *end = PatternMatch_Find(&ms, ms.subject, &start);
    if (end != nullptr && (start < ms.subject || end < start || end > ms.subjectEnd))
        __builtin_trap();
    for (const char *s = ms.subject; s <= ms.subjectEnd; s++)
    {
        const char *e = PatternMatch_At(&ms, s);
        if (e != nullptr && (e < s || e > ms.subjectEnd))
            __builtin_trap();
        if (ms.error != kPatternOk && !(flags & kPatternLenient))
            break;
    }
    return 0;
}
