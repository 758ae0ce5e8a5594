// The script package "debug": scripts reach its functions and constants as debug.name.
// The graphics device's statistics of the last frame, the memory in use, the shader program
// lists (compiled, failed, the variations of a list, compiling a list up front, destroying
// every program), dumps of the loaded resources and models into the log, and the display
// filter that shows the renderer's occlusion volumes. Its line drawing draws nothing.
// Without a graphics device every function that reads it gives "" or 0 and does nothing.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

using namespace AIScriptAPI::Debug;

// The pointer is fetched from the device context at each call and not kept, so a device that
// appears or goes away between two script calls is noticed. Callers must test it for null.
GFXDevice *AIScriptAPI::Debug::Device()
{
    return DeviceContext::Get().graphicsDevice;
}

void AIScriptAPI::Debug::DumpLoadedResources()
{
    if (ResourceFactory *resources = Kernel::GetInstance()->GetResourceFactory())
        resources->Dump();
}

void AIScriptAPI::Debug::DumpLoadedModels()
{
    if (const ObjectModelFactory *models = WorldContext::Get().objectModelFactory)
        models->Dump();
}

void AIScriptAPI::Debug::SetDisplayFilter(u32 filter, bool enable)
{
    // The filter is compared as a whole number, not as a bit mask: 1 acts, while 0, 2 and even 3
    // return here. The test comes first so that an unknown filter does not cause a renderer to be
    // made.
    if (filter != kDisplayFilterOcclusionVolumes)
        return;
    Renderer *renderer = RenderingContext::Get().GetRenderer();
    // One condition covers both gaps: no renderer, or a renderer without an occlusion manager,
    // ends the call quietly.
    if (RendererOcclusionManager *occlusion = renderer ? renderer->GetOcclusionManager() : nullptr)
        occlusion->SetDisplayVolumes(enable);
}

namespace
{
using namespace AIScriptAPI;

// debug.drawLine draws nothing in this player.
int DebugDrawLine(lua_State *)
{
    // The return value of a Lua function is its number of results, so 0 gives the script nothing
    // back; the ten arguments are not read.
    return 0;
}

int DebugGetTotalMemoryUsed(lua_State *L)
{
    // An f32 holds whole numbers exactly only up to 16777216, so larger byte counts are rounded:
    // 16777217 reaches the script as 16777216.
    return PushNumber(L, f32(Memory::GetAllocatedBytes()));
}

// A value of the last presented frame; 0 without a device.
template <typename T> int PushLastFrame(lua_State *L, T GFXFrameStatistics::*value)
{
    // T is deduced from the member pointer, so fields of different types can share this function;
    // each is converted to f32 for the script.
    const GFXDevice *device = Device();
    return PushNumber(L, device ? f32(device->lastFrameStatistics.*value) : 0.0f);
}

// The function table needs a plain function taking only the Lua state, so each statistic has a
// small wrapper like this one that picks its field.
int DebugGetLastFrameTotalDrawCalls(lua_State *L)
{
    return PushLastFrame(L, &GFXFrameStatistics::drawCalls);
}

int DebugGetLastFrameTotalTriangles(lua_State *L)
{
    return PushLastFrame(L, &GFXFrameStatistics::triangles);
}

int DebugGetLastFrameTotalVertices(lua_State *L)
{
    return PushLastFrame(L, &GFXFrameStatistics::vertices);
}

int DebugGetLastFrameTotalCompiledShaders(lua_State *L)
{
    return PushLastFrame(L, &GFXFrameStatistics::compiledShaders);
}

int DebugGetLastFrameTotalLinkedShaders(lua_State *L)
{
    return PushLastFrame(L, &GFXFrameStatistics::linkedShaders);
}

int DebugGetLastFrameTotalShaderCompileTime(lua_State *L)
{
    // The time is passed on in the unit the device keeps it in; nothing is scaled here.
    return PushLastFrame(L, &GFXFrameStatistics::shaderCompileTime);
}

int DebugGetLastFrameTotalShaderLinkTime(lua_State *L)
{
    return PushLastFrame(L, &GFXFrameStatistics::shaderLinkTime);
}

// A list argument: its text, nil (or any value without one) the empty list.
String ListArgument(lua_State *L)
{
    return String(GetStringArgument(L, 1));
}

int PushList(lua_State *L, const String &list)
{
    // The list is a temporary of the calling expression and lives until that expression ends, so
    // its buffer stays valid for the whole of PushText.
    return PushText(L, list.GetBuffer());
}

int DebugGetFailedToCompileShaderList(lua_State *L)
{
    GFXDevice *device = Device();
    // The empty String makes the script receive "" and not nil when there is no device, so it can
    // use the result as text without a test.
    return PushList(L, device ? device->GetFailedShaderList() : String());
}

int DebugGetCompiledShaderList(lua_State *L)
{
    GFXDevice *device = Device();
    return PushList(L, device ? device->GetCompiledShaderList(false) : String());
}

int DebugGetEstimatedShaderVariations(lua_State *L)
{
    GFXDevice *device = Device();
    // The argument is read only when there is a device; without one its value has no effect.
    return PushList(L, device ? device->EstimateShaderVariations(ListArgument(L)) : String());
}

int DebugCompileShaderList(lua_State *L)
{
    // The script gets no result, whether or not there was a device to compile with.
    if (GFXDevice *device = Device())
        device->CompileShaderList(ListArgument(L));
    return 0;
}

int DebugDestroyAllShaders(lua_State *)
{
    if (GFXDevice *device = Device())
        device->DestroyAllShaders();
    return 0;
}

int DebugDumpLoadedResources(lua_State *)
{
    DumpLoadedResources();
    return 0;
}

int DebugDumpLoadedModels(lua_State *)
{
    DumpLoadedModels();
    return 0;
}

// debug.setDisplayFilter (kFilter, bEnable)
int DebugSetDisplayFilter(lua_State *L)
{
    // Lua arguments count from 1, those of the native twin from 0. A script that passes
    // debug.kDisplayFilterOcclusionVolumes hands over 1.0, read here as 1, which passes the filter
    // test.
    SetDisplayFilter(GetUnsignedArgument(L, 1), GetBooleanArgument(L, 2));
    return 0;
}

// Each record holds the script name, the function, its results and its arguments as text. A last
// number of 1 marks a hidden record, as in the hidden table of the dynamics package.
const AIFunctionRecord kFunctions[] = {
    {"drawLine", DebugDrawLine, "", "x1, y1, z1, x2, y2, z2, r, g, b, a", "", 0},
    {"getTotalMemoryUsed", DebugGetTotalMemoryUsed, "nBytes", "", "", 0},
    {"getLastFrameTotalDrawCalls", DebugGetLastFrameTotalDrawCalls, "nCount", "", "", 0},
    {"getLastFrameTotalTriangles", DebugGetLastFrameTotalTriangles, "nCount", "", "", 0},
    {"getLastFrameTotalVertices", DebugGetLastFrameTotalVertices, "nCount", "", "", 0},
    {"getLastFrameTotalCompiledShaders", DebugGetLastFrameTotalCompiledShaders, "nCount", "", "", 0},
    {"getLastFrameTotalLinkedShaders", DebugGetLastFrameTotalLinkedShaders, "nCount", "", "", 0},
    {"getLastFrameTotalShaderCompileTime", DebugGetLastFrameTotalShaderCompileTime, "nTime", "", "", 0},
    {"getLastFrameTotalShaderLinkTime", DebugGetLastFrameTotalShaderLinkTime, "nTime", "", "", 0},
    {"getFailedToCompileShaderList", DebugGetFailedToCompileShaderList, "sList", "", "", 0},
    {"getCompiledShaderList", DebugGetCompiledShaderList, "sList", "", "", 0},
    {"getEstimatedShaderVariations", DebugGetEstimatedShaderVariations, "sList", "sList", "", 0},
    {"compileShaderList", DebugCompileShaderList, "", "sList", "", 0},
    {"destroyAllShaders", DebugDestroyAllShaders, "", "", "", 1},
    {"dumpLoadedResources", DebugDumpLoadedResources, "", "", "", 0},
    {"dumpLoadedModels", DebugDumpLoadedModels, "", "", "", 0},
    {"setDisplayFilter", DebugSetDisplayFilter, "", "kFilter, bEnable", "", 1},
};

// The value comes from the constant that SetDisplayFilter compares with, so the two cannot drift
// apart. It must stay a number that f32 holds exactly.
const AIConstantRecord kConstants[] = {
    {"kDisplayFilterOcclusionVolumes", AIConstantRecord::kTypeNumber, f32(kDisplayFilterOcclusionVolumes), 1},
};

// Presents the two tables to the script system by count and index. The getters do not check the
// index, so callers must stay below the matching count: 0 to 16 for the functions, only 0 for the
// constants.
class AIScriptAPI_Debug final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "debug"; }
    // The count follows from the table's size, so a new row needs no other change here.
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Debug package;
} // namespace

// Gives the same static object at each call; the caller does not own it and must not delete it.
AIScriptPackage *AIScriptAPI::GetDebugPackage()
{
    return &package;
}
