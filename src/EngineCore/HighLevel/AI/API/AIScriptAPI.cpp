// AIScriptAPI: the rules every script package function follows: argument classes, handles,
// pushing stored values and sending messages from script arguments.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cstdint>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The argument class of each Lua type from nil to string.
const AIScriptAPI::ScriptArgumentType kArgumentTypes[] = {
    AIScriptAPI::kArgumentNil,    AIScriptAPI::kArgumentBoolean, AIScriptAPI::kArgumentHandle,
    AIScriptAPI::kArgumentNumber, AIScriptAPI::kArgumentString,
};

// Adds one event argument to the message under construction by its class.
void PushEventArgument(lua_State *L, int index, MessageQueue *queue)
{
    switch (AIScriptAPI::GetArgumentType(L, index))
    {
    case AIScriptAPI::kArgumentNil:
        queue->PushObjectArgument(nullptr);
        break;
    case AIScriptAPI::kArgumentBoolean:
        queue->PushBooleanArgument(lua_toboolean(L, index) != 0);
        break;
    case AIScriptAPI::kArgumentNumber:
        queue->PushNumberArgument(lua_tonumber(L, index));
        break;
    case AIScriptAPI::kArgumentString:
        queue->PushStringArgument(lua_tostring(L, index));
        break;
    case AIScriptAPI::kArgumentHandle:
    {
        AIEngine *engine = AIScriptAPI::GetEngine();
        const AIHandleEntry *entry =
            engine ? engine->GetHandles().GetEntry(u64(reinterpret_cast<uintptr_t>(lua_touserdata(L, index))))
                   : nullptr;
        if (entry && (entry->kind & 0xFFu) == kAIHandleObject)
        {
            queue->PushObjectArgument(static_cast<Object *>(entry->object));
            break;
        }
        queue->PushObjectArgument(nullptr);
        Log::Error(kLogScripting, "Unsupported handle argument type : only use object handles");
        break;
    }
    default:
        Log::Error(kLogScripting, "Unsupported argument : please contact support (because it should be)");
        break;
    }
}
} // namespace

AIScriptAPI::ScriptArgumentType AIScriptAPI::GetArgumentType(lua_State *L, int index)
{
    const int type = lua_type(L, index);
    return type >= LUA_TNIL && type <= LUA_TSTRING ? kArgumentTypes[type] : kArgumentUnsupported;
}

u32 AIScriptAPI::GetUnsignedArgument(lua_State *L, int index)
{
    const f64 value = (f64)lua_tonumber(L, index);
    if (!(value > 0.0))
        return 0;
    return value >= 4294967295.0 ? 0xFFFFFFFFu : (u32)value;
}

AIEngine *AIScriptAPI::GetEngine()
{
    AIGameHooks *game = AIContext::Get().game;
    return game ? game->GetCurrentEngine() : nullptr;
}

void *AIScriptAPI::ResolveHandle(lua_State *L, int index, u8 kind)
{
    AIEngine *engine = GetEngine();
    return engine ? engine->ResolveHandle(L, index, kind) : nullptr;
}

void AIScriptAPI::PushHandle(lua_State *L, u8 kind, void *object)
{
    AIEngine *engine = GetEngine();
    if (!engine)
    {
        lua_pushnil(L);
        return;
    }
    // A table that cannot grow gives kInvalidHandle, which never resolves.
    AIEngine::PushHandle(L, engine->CreateHandle(kind, object, false));
}

void AIScriptAPI::PushVariable(lua_State *L, const AIVariable &value)
{
    switch (value.type)
    {
    case AIVariable::kTypeNumber:
        lua_pushnumber(L, value.number);
        break;
    case AIVariable::kTypeString:
        lua_pushlstring(L, value.stringBuffer ? value.stringBuffer : "",
                        value.stringLength > 1 ? value.stringLength - 1 : 0);
        break;
    case AIVariable::kTypeBoolean:
        lua_pushboolean(L, value.boolean != 0);
        break;
    case AIVariable::kTypeTable:
        PushHandle(L, kAIHandleTable, value.table);
        break;
    case AIVariable::kTypeHashtable:
        PushHandle(L, kAIHandleHashtable, value.hashtable);
        break;
    case AIVariable::kTypeXML:
        PushHandle(L, kAIHandleXML, value.xml);
        break;
    case AIVariable::kTypeObject:
        if (Object *object = value.GetObject())
            PushHandle(L, kAIHandleObject, object);
        else
            lua_pushnil(L);
        break;
    default:
        lua_pushnil(L);
        break;
    }
}

void AIScriptAPI::SendMessageFromArguments(lua_State *L, MessageKind kind, int nameIndex, int firstArgument,
                                           bool post, f32 delay)
{
    AIModelInstance *instance = AIModelInstance::GetCurrent();
    AIGameHooks *game = AIContext::Get().game;
    MessageQueue *queue = game ? game->GetCurrentMessageQueue() : nullptr;
    if (!instance || !queue || (!instance->object && !instance->user))
        return;
    queue->PushStringArgument(lua_tostring(L, nameIndex));
    if (kind == kMessageEvent)
    {
        const int last = lua_gettop(L);
        for (int i = firstArgument; i <= last; ++i)
            PushEventArgument(L, i, queue);
    }
    // The message goes to the running instance's own model on its owner.
    const bool toObject = instance->object != nullptr;
    const void *target = toObject ? static_cast<const void *>(instance->object) : instance->user;
    u32 messageKind;
    if (kind == kMessageEvent)
        messageKind = toObject ? MessageQueue::kKindObjectEvent : MessageQueue::kKindUserEvent;
    else
        messageKind = toObject ? MessageQueue::kKindObjectStateChange : MessageQueue::kKindUserStateChange;
    const char *modelName = instance->model ? instance->model->GetModelName().GetBuffer() : "";
    if (post)
        queue->PostMessage(target, modelName, messageKind, delay);
    else
        queue->SendMessage(target, modelName, messageKind);
}
