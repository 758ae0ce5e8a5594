// Fuzz targets of the script VM: source text, binary chunks and patterns.
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/External/Pattern/PatternMatch.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/LuaChunkHarness.h"

namespace fuzz
{
namespace
{
struct Pieces
{
    const char *data;
    size_t size;
    size_t step;
};

// Hands the text over a few bytes at a time, as a file reader with a small buffer would.
const char *NextPiece(lua_State *, void *ud, size_t *size)
{
    Pieces *p = static_cast<Pieces *>(ud);
    if (p->size == 0)
        return nullptr;
    *size = p->size < p->step ? p->size : p->step;
    const char *piece = p->data;
    p->data += *size;
    p->size -= *size;
    return piece;
}

struct Compiled
{
    int status;
    std::string message; // the error, or the dumped chunk
};

Compiled Compile(lua_State *L, const char *text, size_t size, size_t step)
{
    Compiled result;
    if (step == 0)
        result.status = luaL_loadbuffer(L, text, size, "=fuzz");
    else
    {
        Pieces pieces = {text, size, step};
        result.status = lua_load(L, NextPiece, &pieces, "=fuzz");
    }
    if (result.status == 0)
        lua_dump(L, Append, &result.message);
    else if (const char *message = lua_tostring(L, -1))
        result.message = message;
    lua_settop(L, 0);
    return result;
}
} // namespace

void RunLuaSource(const uint8_t *data, size_t size)
{
    // Source only: a first byte of ESC would make it a binary chunk (the other target).
    if (size && data[0] == 0x1b)
        return;
    lua_State *L = lua_open();
    if (!L)
        return;
    const char *text = reinterpret_cast<const char *>(data);
    const Compiled whole = Compile(L, text, size, 0);
    // The same text in small pieces compiles to the same chunk, or fails with the same
    // message.
    for (size_t step : {1, 7})
    {
        const Compiled pieces = Compile(L, text, size, step);
        if (pieces.status != whole.status || pieces.message != whole.message)
            __builtin_trap();
    }
    // A chunk it compiled loads back and dumps the same bytes.
    if (whole.status == 0)
    {
        const Compiled reloaded = Compile(L, whole.message.data(), whole.message.size(), 0);
        if (reloaded.status != 0 || reloaded.message != whole.message)
            __builtin_trap();
    }
    lua_close(L);
}

void RunLuaChunk(const uint8_t *data, size_t size)
{
    RunChunk(data, size);
}

// The input's first byte picks the flags and splits pattern from subject; subject and
// pattern are copied to blocks of their exact size so any read beyond them is caught.
void RunPattern(const uint8_t *data, size_t size)
{
    if (size < 2)
        return;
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
        return;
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
}
} // namespace fuzz
