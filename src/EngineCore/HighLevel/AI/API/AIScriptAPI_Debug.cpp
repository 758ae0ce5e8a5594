// The script package "debug": scripts reach its functions and constants as debug.name.
// The shader program lists: the programs the graphics device compiled or failed to compile,
// the variations a list leads to, compiling a list up front and destroying every program.
// Not yet: the frame statistics, memory, dump, line and display-filter records.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
GFXDevice *Device()
{
    return DeviceContext::Get().graphicsDevice;
}

// A list argument: its text, nil (or any value without one) the empty list.
String ListArgument(lua_State *L)
{
    const char *text = lua_tostring(L, 1);
    return String(text ? text : "");
}

int PushList(lua_State *L, const String &list)
{
    lua_pushstring(L, list.GetBuffer() ? list.GetBuffer() : "");
    return 1;
}

int GetFailedToCompileShaderList(lua_State *L)
{
    return PushList(L, Device()->GetFailedShaderList());
}

int GetCompiledShaderList(lua_State *L)
{
    return PushList(L, Device()->GetCompiledShaderList(false));
}

int GetEstimatedShaderVariations(lua_State *L)
{
    return PushList(L, Device()->EstimateShaderVariations(ListArgument(L)));
}

int CompileShaderList(lua_State *L)
{
    Device()->CompileShaderList(ListArgument(L));
    return 0;
}

int DestroyAllShaders(lua_State *)
{
    Device()->DestroyAllShaders();
    return 0;
}

const AIFunctionRecord kFunctions[] = {
    {"getFailedToCompileShaderList", GetFailedToCompileShaderList, "sList", "", "", 0},
    {"getCompiledShaderList", GetCompiledShaderList, "sList", "", "", 0},
    {"getEstimatedShaderVariations", GetEstimatedShaderVariations, "sList", "sList", "", 0},
    {"compileShaderList", CompileShaderList, "", "sList", "", 0},
    {"destroyAllShaders", DestroyAllShaders, "", "", "", 1},
};

class AIScriptAPI_Debug final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "debug"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Debug package;
} // namespace

AIScriptPackage *AIScriptAPI::GetDebugPackage()
{
    return &package;
}
