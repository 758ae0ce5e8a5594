// The native callbacks of the debug package: the graphics device's statistics of the last
// frame, the memory in use, the shader program lists, the dumps of the loaded resources and
// models, and the display filter of the occlusion volumes. Each does what its script function
// of the same name does, through the operations both share; none takes a handle. Without a
// graphics device the lists are "" and the counts 0, and nothing is compiled.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::Debug;

namespace
{
// debug.drawLine draws nothing from native code.
int DebugDrawLine(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    return 0;
}

// At most 4294967295: the allocator's count saturates rather than wraps.
int DebugGetTotalMemoryUsed(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return NativeCallback::Number(results[0], f32(Memory::GetAllocatedBytes()));
}

// A value of the last presented frame; 0 without a device.
template <typename T, T GFXFrameStatistics::*value>
int DebugGetLastFrame(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const GFXDevice *device = Device();
    return NativeCallback::Number(results[0], device ? f32(device->lastFrameStatistics.*value) : 0.0f);
}

// A list argument as a String; no argument or no text, the empty list.
String ListArgument(int count, const QelX::AIVariable *arguments)
{
    const char *text = Arguments(count, arguments).Text(0);
    return String(text ? text : "");
}

int DebugGetFailedToCompileShaderList(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    GFXDevice *device = Device();
    return NativeCallback::Text(results[0], device ? device->GetFailedShaderList() : String());
}

int DebugGetCompiledShaderList(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    GFXDevice *device = Device();
    return NativeCallback::Text(results[0], device ? device->GetCompiledShaderList(false) : String());
}

int DebugGetEstimatedShaderVariations(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    GFXDevice *device = Device();
    return NativeCallback::Text(
        results[0], device ? device->EstimateShaderVariations(ListArgument(count, arguments)) : String());
}

int DebugCompileShaderList(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (GFXDevice *device = Device())
        device->CompileShaderList(ListArgument(count, arguments));
    return 0;
}

int DebugDumpLoadedResources(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    DumpLoadedResources();
    return 0;
}

int DebugDumpLoadedModels(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    DumpLoadedModels();
    return 0;
}

int DebugSetDisplayFilter(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    SetDisplayFilter(a.Unsigned(0), a.Boolean(1));
    return 0;
}

typedef GFXFrameStatistics S;

const NativeCallback::Registration kDebugRegistrations[] = {
    {kNativeAPI_debug_drawLine, DebugDrawLine},
    {kNativeAPI_debug_getTotalMemoryUsed, DebugGetTotalMemoryUsed},
    {kNativeAPI_debug_getLastFrameTotalDrawCalls, DebugGetLastFrame<decltype(S::drawCalls), &S::drawCalls>},
    {kNativeAPI_debug_getLastFrameTotalTriangles, DebugGetLastFrame<decltype(S::triangles), &S::triangles>},
    {kNativeAPI_debug_getLastFrameTotalVertices, DebugGetLastFrame<decltype(S::vertices), &S::vertices>},
    {kNativeAPI_debug_getFailedToCompileShaderList, DebugGetFailedToCompileShaderList},
    {kNativeAPI_debug_getLastFrameTotalCompiledShaders,
     DebugGetLastFrame<decltype(S::compiledShaders), &S::compiledShaders>},
    {kNativeAPI_debug_getLastFrameTotalLinkedShaders,
     DebugGetLastFrame<decltype(S::linkedShaders), &S::linkedShaders>},
    {kNativeAPI_debug_getLastFrameTotalShaderCompileTime,
     DebugGetLastFrame<decltype(S::shaderCompileTime), &S::shaderCompileTime>},
    {kNativeAPI_debug_getLastFrameTotalShaderLinkTime,
     DebugGetLastFrame<decltype(S::shaderLinkTime), &S::shaderLinkTime>},
    {kNativeAPI_debug_getCompiledShaderList, DebugGetCompiledShaderList},
    {kNativeAPI_debug_getEstimatedShaderVariations, DebugGetEstimatedShaderVariations},
    {kNativeAPI_debug_compileShaderList, DebugCompileShaderList},
    {kNativeAPI_debug_dumpLoadedModels, DebugDumpLoadedModels},
    {kNativeAPI_debug_dumpLoadedResources, DebugDumpLoadedResources},
    {kNativeAPI_debug_setDisplayFilter, DebugSetDisplayFilter},
};
} // namespace

int NativeCallback::DebugDestroyAllShaders(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    if (GFXDevice *device = Device())
        device->DestroyAllShaders();
    return 0;
}

NativeCallback::RegistrationList NativeCallback::GetDebugRegistrations()
{
    return {kDebugRegistrations, sizeof(kDebugRegistrations) / sizeof(kDebugRegistrations[0])};
}
