// The objects a test gives its scripts by tag: "tagged ( sTag )" is a new object handle on
// the object listed under that tag, nil for a tag the test did not list; "handleKind ( h )"
// is the kind of the entry a handle names, nil when it names nothing; "tagOf ( h )" is the tag
// of the listed object an object handle names, nil for anything else.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"

class ScriptTaggedObjects
{
  public:
    // Put before a test's script: its trace then writes every value as tostring gives it,
    // booleans included.
    static constexpr const char *kTraceAsText =
        "local traceText = trace\n"
        "local trace = function ( ... )\n"
        "  local t = { n = arg.n } for i = 1, arg.n do t[i] = tostring ( arg[i] ) end\n"
        "  traceText ( unpack ( t ) )\n"
        "end\n";

    explicit ScriptTaggedObjects(lua_State *L)
    {
        Objects().clear();
        lua_register(L, "tagged", PushTagged);
        lua_register(L, "handleKind", PushHandleKind);
        lua_register(L, "tagOf", PushTagOf);
    }
    ~ScriptTaggedObjects() { Objects().clear(); }
    ScriptTaggedObjects(const ScriptTaggedObjects &) = delete;
    ScriptTaggedObjects &operator=(const ScriptTaggedObjects &) = delete;

    void Tag(const std::string &tag, Object *object) { Objects()[tag] = object; }

  private:
    static std::map<std::string, Object *> &Objects()
    {
        static std::map<std::string, Object *> objects;
        return objects;
    }
    static int PushTagged(lua_State *L)
    {
        const char *tag = lua_tostring(L, 1);
        const auto found = Objects().find(tag ? tag : "");
        if (found == Objects().end())
            return AIScriptAPI::PushNil(L);
        AIScriptAPI::PushHandle(L, kAIHandleObject, found->second);
        return 1;
    }
    static int PushTagOf(lua_State *L)
    {
        const void *object = AIScriptAPI::ResolveHandle(L, 1, kAIHandleObject);
        for (const auto &entry : Objects())
        {
            if (object && entry.second == object)
                return AIScriptAPI::PushText(L, entry.first.c_str());
        }
        return AIScriptAPI::PushNil(L);
    }
    static int PushHandleKind(lua_State *L)
    {
        AIEngine *engine = AIScriptAPI::GetEngine();
        const AIHandleEntry *entry =
            engine && lua_type(L, 1) == LUA_TLIGHTUSERDATA
                ? engine->GetHandles().GetEntry(u64(reinterpret_cast<uintptr_t>(lua_touserdata(L, 1))))
                : nullptr;
        if (!entry || !entry->object)
            return AIScriptAPI::PushNil(L);
        return AIScriptAPI::PushNumber(L, f32(entry->kind & 0xFFu));
    }
};
