// The script package "ai": the bridge between the Lua text generated for every AI model and
// the running instance: its variables, its owner, messages to itself and plug-in calls.
// Every function is hidden: scripts reach them through their model's generated functions.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cstdint>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/Kernel/NativePlugin.h"

using namespace AIScriptAPI;

namespace
{
// What a plug-in function receives and answers at most.
constexpr u32 kMaxPluginValues = 32;

// ai.setget (sName [, vValue]): reads, and with exactly two arguments first writes, the
// running instance's variable; the value after the call, nil for an unknown name.
int SetGet(lua_State *L)
{
    AIModelInstance *instance = AIModelInstance::GetCurrent();
    const char *variableName = lua_tostring(L, 1);
    u32 index;
    if (!instance || !instance->model || !variableName ||
        !instance->model->variables.Find(String(variableName), index) || index >= instance->variables.count)
    {
        lua_pushnil(L);
        return 1;
    }
    AIVariable &variable = instance->variables.items[index];
    if (lua_gettop(L) == 2)
        WriteVariableArgument(L, 2, variable);
    PushVariable(L, variable);
    return 1;
}

int GetLinkedObject(lua_State *L)
{
    AIModelInstance *instance = AIModelInstance::GetCurrent();
    if (instance && instance->object)
        PushHandle(L, kAIHandleObject, instance->object);
    else
        lua_pushnil(L);
    return 1;
}

int GetLinkedUser(lua_State *L)
{
    AIModelInstance *instance = AIModelInstance::GetCurrent();
    if (instance && instance->user)
        PushHandle(L, kAIHandleUser, instance->user);
    else
        lua_pushnil(L);
    return 1;
}

int SendStateChange(lua_State *L)
{
    SendMessageFromArguments(L, kMessageStateChange, 1, 0, false, 0.0f);
    return 0;
}

int PostStateChange(lua_State *L)
{
    SendMessageFromArguments(L, kMessageStateChange, 2, 0, true, lua_tonumber(L, 1));
    return 0;
}

int SendEvent(lua_State *L)
{
    SendMessageFromArguments(L, kMessageEvent, 1, 2, false, 0.0f);
    return 0;
}

int PostEvent(lua_State *L)
{
    SendMessageFromArguments(L, kMessageEvent, 2, 3, true, lua_tonumber(L, 1));
    return 0;
}

void ToPluginValue(lua_State *L, int index, QelX::AIVariable &value)
{
    switch (GetArgumentType(L, index))
    {
    case kArgumentBoolean:
        value.SetBooleanValue(lua_toboolean(L, index) != 0);
        break;
    case kArgumentNumber:
        value.SetNumberValue(lua_tonumber(L, index));
        break;
    case kArgumentString:
        value.SetStringValue(lua_tostring(L, index));
        break;
    case kArgumentHandle:
        value.SetNil();
        value.type = QelX::AIVariable::kTypeHandle;
        value.handleValue = u32(reinterpret_cast<uintptr_t>(lua_touserdata(L, index)));
        break;
    default:
        // Nil, and the unsupported types, which still take their position.
        value.SetNil();
        break;
    }
}

// Pushes one plug-in result by its type; false, pushing nothing, for a type scripts have no
// value for.
bool PushPluginValue(lua_State *L, const QelX::AIVariable &value)
{
    switch (value.type)
    {
    case QelX::AIVariable::kTypeNil:
        lua_pushnil(L);
        return true;
    case QelX::AIVariable::kTypeNumber:
        lua_pushnumber(L, value.ToNumber());
        return true;
    case QelX::AIVariable::kTypeString:
        lua_pushstring(L, value.ToString());
        return true;
    case QelX::AIVariable::kTypeBoolean:
        lua_pushboolean(L, value.booleanValue != 0);
        return true;
    case QelX::AIVariable::kTypeHandle:
        AIEngine::PushHandle(L, value.handleValue);
        return true;
    default:
        return false;
    }
}

// ai.callNativePluginFunction (nFunctionIndex, ...): the plug-in function of that entry of
// the engine's list, called with at most 32 arguments; its results in order.
int CallNativePluginFunction(lua_State *L)
{
    AIEngine *engine = GetEngine();
    if (!engine)
        return 0;
    const NativePluginFunction *record = engine->GetNativePluginFunction(GetUnsignedArgument(L, 1));
    if (!record || !record->function)
        return 0;
    QelX::AIVariable arguments[kMaxPluginValues];
    QelX::AIVariable results[kMaxPluginValues];
    for (u32 i = 0; i < kMaxPluginValues; ++i)
    {
        arguments[i].SetNil();
        results[i].SetNil();
    }
    const int last = lua_gettop(L) < int(kMaxPluginValues) + 1 ? lua_gettop(L) : int(kMaxPluginValues) + 1;
    const int argumentCount = last > 1 ? last - 1 : 0;
    for (int i = 0; i < argumentCount; ++i)
        ToPluginValue(L, i + 2, arguments[i]);
    int resultCount = record->function(argumentCount, arguments, results);
    // The result array holds 32 values: a plug-in that reports more gives the first 32.
    if (resultCount > int(kMaxPluginValues))
        resultCount = int(kMaxPluginValues);
    if (resultCount <= 0 || !lua_checkstack(L, resultCount))
        return 0;
    int pushed = 0;
    while (pushed < resultCount && PushPluginValue(L, results[pushed]))
        ++pushed;
    return pushed;
}

const AIFunctionRecord kFunctions[] = {
    {"setget", SetGet, "", "", "", 1},
    {"setBaseVariable", SetGet, "", "", "", 1},
    {"getLinkedObject", GetLinkedObject, "", "", "", 1},
    {"getLinkedUser", GetLinkedUser, "", "", "", 1},
    {"changeState", SendStateChange, "", "", "", 1},
    {"sendStateChange", SendStateChange, "", "", "", 1},
    {"postStateChange", PostStateChange, "", "", "", 1},
    {"sendEvent", SendEvent, "", "", "", 1},
    {"postEvent", PostEvent, "", "", "", 1},
    {"callNativePluginFunction", CallNativePluginFunction, "", "", "", 1},
};

class AIScriptAPI_AI final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "ai"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_AI package;
} // namespace

AIScriptPackage *AIScriptAPI::GetAIPackage()
{
    return &package;
}
