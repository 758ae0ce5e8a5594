// The script package "ai": the bridge between the Lua text generated for every AI model and
// the running instance: its variables, its owner, messages to itself and plug-in calls.
// Every function is hidden: scripts reach them through their model's generated functions.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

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

// A plug-in function called with the values of a script call.
int CallPluginFunction(const void *record, int count, const QelX::AIVariable *arguments,
                       QelX::AIVariable *results)
{
    return static_cast<const NativePluginFunction *>(record)->function(count, arguments, results);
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
    return CallWithHostValues(L, 2, CallPluginFunction, record);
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
