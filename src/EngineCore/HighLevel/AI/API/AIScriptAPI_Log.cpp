// The script package "log": scripts write lines into the engine's log on the scripting
// channel, as messages, warnings or errors.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
using AIScriptAPI::LogPackage::LineArgument;

// The line under construction, shared by every caller (main thread, one call at a time); it
// holds at most kLineSize - 1 characters.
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
void AppendHandle(const AIHandleEntry *entry)
{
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

void AppendArgument(const LineArgument &argument)
{
    switch (argument.kind)
    {
    case LineArgument::kNil:
        AppendText("nil");
        break;
    case LineArgument::kBoolean:
        AppendText(argument.boolean ? "true" : "false");
        break;
    case LineArgument::kNumber:
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", double(argument.number));
        AppendText(text);
        break;
    }
    case LineArgument::kString:
        if (argument.text)
            Append(argument.text,
                   argument.length < kMaxStringCharacters ? argument.length : kMaxStringCharacters);
        break;
    case LineArgument::kHandle:
        AppendHandle(argument.entry);
        break;
    case LineArgument::kOther:
        break;
    }
}

// A Lua argument of the call on `context`, the lua_State (1-based positions).
LineArgument ReadLuaArgument(const void *context, u32 index)
{
    lua_State *L = static_cast<lua_State *>(const_cast<void *>(context));
    const int at = int(index) + 1;
    LineArgument argument;
    switch (lua_type(L, at))
    {
    case LUA_TNIL:
        argument.kind = LineArgument::kNil;
        break;
    case LUA_TBOOLEAN:
        argument.kind = LineArgument::kBoolean;
        argument.boolean = lua_toboolean(L, at) != 0;
        break;
    case LUA_TNUMBER:
        argument.kind = LineArgument::kNumber;
        argument.number = f32(lua_tonumber(L, at));
        break;
    case LUA_TSTRING:
        argument.kind = LineArgument::kString;
        argument.text = lua_tostring(L, at);
        argument.length = lua_strlen(L, at);
        break;
    case LUA_TLIGHTUSERDATA:
    {
        argument.kind = LineArgument::kHandle;
        AIEngine *engine = AIScriptAPI::GetEngine();
        argument.entry =
            engine ? engine->GetHandles().GetEntry(u64(reinterpret_cast<uintptr_t>(lua_touserdata(L, at))))
                   : nullptr;
        break;
    }
    default:
        // Tables, functions, full userdata and threads have no text.
        break;
    }
    return argument;
}

const char *BuildLine(lua_State *L)
{
    return AIScriptAPI::LogPackage::BuildLine(u32(lua_gettop(L)), ReadLuaArgument, L);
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

const char *AIScriptAPI::LogPackage::BuildLine(u32 count, LineArgumentReader read, const void *context)
{
    if (count == 1)
    {
        const LineArgument only = read(context, 0);
        if (only.kind == LineArgument::kString)
            return only.text ? only.text : "";
    }
    lineLength = 0;
    line[0] = '\0';
    for (u32 i = 0; i < count; ++i)
        AppendArgument(read(context, i));
    return line;
}

AIScriptPackage *AIScriptAPI::GetLogPackage()
{
    return &package;
}
