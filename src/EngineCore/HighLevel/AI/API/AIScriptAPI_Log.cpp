// The script package "log": scripts write lines into the engine's log on the scripting
// channel, as messages, warnings or errors.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The line under construction, shared by the three functions (main thread, one call at a
// time); it holds at most kLineSize - 1 characters.
constexpr u32 kLineSize = 2048;
// A string argument among others gives at most this many characters.
constexpr u32 kMaxStringCharacters = 512;

char line[kLineSize];
u32 lineLength = 0;

// Appends what fits of the bytes: the line is cut at its end, never written past it.
void Append(const char *text, size_t count)
{
    const size_t room = kLineSize - 1 - lineLength;
    if (count > room)
        count = room;
    std::memcpy(line + lineLength, text, count);
    lineLength += u32(count);
    line[lineLength] = '\0';
}

void AppendText(const char *text)
{
    Append(text, std::strlen(text));
}

// An object by its ID, a scene by its name, any other handle by its object's address; a
// handle that names no entry as a null address.
void AppendHandle(lua_State *L, int index)
{
    AIEngine *engine = AIScriptAPI::GetEngine();
    const AIHandleEntry *entry =
        engine ? engine->GetHandles().GetEntry(u64(reinterpret_cast<uintptr_t>(lua_touserdata(L, index))))
               : nullptr;
    char text[32];
    if (!entry)
        std::snprintf(text, sizeof(text), "%p", static_cast<void *>(nullptr));
    else if ((entry->kind & 0xFFu) == kAIHandleObject && entry->object)
        std::snprintf(text, sizeof(text), "%#.8x", static_cast<const Object *>(entry->object)->GetID());
    else if ((entry->kind & 0xFFu) == kAIHandleScene && entry->object)
    {
        AppendText(static_cast<const Scene *>(entry->object)->name.GetBuffer());
        return;
    }
    else
        std::snprintf(text, sizeof(text), "%p", entry->object);
    AppendText(text);
}

void AppendArgument(lua_State *L, int index)
{
    switch (lua_type(L, index))
    {
    case LUA_TNIL:
        AppendText("nil");
        break;
    case LUA_TBOOLEAN:
        AppendText(lua_toboolean(L, index) ? "true" : "false");
        break;
    case LUA_TNUMBER:
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", double(lua_tonumber(L, index)));
        AppendText(text);
        break;
    }
    case LUA_TSTRING:
    {
        const size_t length = lua_strlen(L, index);
        Append(lua_tostring(L, index), length < kMaxStringCharacters ? length : kMaxStringCharacters);
        break;
    }
    case LUA_TLIGHTUSERDATA:
        AppendHandle(L, index);
        break;
    default:
        // Tables, functions, full userdata and threads have no text.
        break;
    }
}

// One string alone is logged whole; anything else becomes one line of all the arguments.
const char *BuildLine(lua_State *L)
{
    const int count = lua_gettop(L);
    if (count == 1 && lua_type(L, 1) == LUA_TSTRING)
        return lua_tostring(L, 1);
    lineLength = 0;
    line[0] = '\0';
    for (int i = 1; i <= count; ++i)
        AppendArgument(L, i);
    return line;
}

int LogMessage(lua_State *L)
{
    Log::Message(kLogScripting, BuildLine(L));
    return 0;
}

int LogWarning(lua_State *L)
{
    Log::Warning(kLogScripting, BuildLine(L));
    return 0;
}

int LogError(lua_State *L)
{
    Log::Error(kLogScripting, BuildLine(L));
    return 0;
}

const AIFunctionRecord kFunctions[] = {
    {"message", LogMessage, "", "...", "", 0},
    {"warning", LogWarning, "", "...", "", 0},
    {"error", LogError, "", "...", "", 0},
};

class AIScriptAPI_Log final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "log"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Log package;
} // namespace

AIScriptPackage *AIScriptAPI::GetLogPackage()
{
    return &package;
}
