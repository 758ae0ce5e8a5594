// Script: the source compiled by the project's own Lua VM into the bytes a pack's chunk file
// holds, for the tools and tests that write packs.
#include "EngineCore/HighLevel/Scripting/Script.h"

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"

namespace
{
// The dump goes on whatever the writer answers, so a piece that cannot be held marks the
// whole chunk as failed.
struct DumpTarget
{
    Buffer *bytes;
    bool failed;
};

int AppendToBuffer(lua_State *, const void *bytes, size_t size, void *out)
{
    DumpTarget *target = static_cast<DumpTarget *>(out);
    if (!target->failed && (size > 0xFFFFFFFFu || !target->bytes->Append(u32(size), bytes)))
        target->failed = true;
    return 0;
}
} // namespace

bool Script::CompileSource(String &error)
{
    compiled.Empty(true);
    error.Clear();
    lua_State *L = lua_open();
    if (!L)
    {
        error = "no memory for a Lua state";
        return false;
    }
    // Compiled under the chunk's own name, so that its errors name the chunk.
    bool done = luaL_loadbuffer(L, source.GetBuffer(), source.GetCharCount(), name.GetBuffer()) == 0;
    if (!done)
        error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "the source does not compile";
    DumpTarget target = {&compiled, false};
    if (done && (lua_dump(L, AppendToBuffer, &target) == 0 || target.failed || compiled.GetSize() == 0))
    {
        done = false;
        error = "the compiled chunk cannot be held";
    }
    lua_close(L);
    if (!done)
        compiled.Empty(true);
    return done;
}
