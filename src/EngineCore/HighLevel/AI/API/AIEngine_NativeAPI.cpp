// AIEngine: the registration of the native API callbacks into a plug-in engine API table.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// debug.drawLine draws nothing from native code: it reads no argument and writes no result.
int DebugDrawLine(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    return 0;
}

// The shader program lists of the graphics device, as the script functions give them; a
// list result is copied into the plug-in string ring ("" when the ring refuses it). Without
// a device the lists are empty and nothing is compiled.
GFXDevice *Device()
{
    return DeviceContext::Get().graphicsDevice;
}

void SetList(QelX::AIVariable *results, const String &list)
{
    const char *text = list.GetBuffer() ? list.GetBuffer() : "";
    const u64 bytes = u64(std::strlen(text)) + 1;
    char *copy =
        bytes <= QelX::AIVariable::kStringPoolSize ? QelX::AIVariable::StringPool(u32(bytes)) : nullptr;
    if (copy)
        std::memcpy(copy, text, bytes);
    results[0].SetStringValue(copy ? copy : "");
}

// A list argument as QelX::AIVariable::ToString reads it; no argument or no text, the empty list.
String ListArgument(int count, const QelX::AIVariable *arguments)
{
    const char *text = count > 0 && arguments ? arguments[0].ToString() : nullptr;
    return String(text ? text : "");
}

int DebugGetFailedToCompileShaderList(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    GFXDevice *device = Device();
    SetList(results, device ? device->GetFailedShaderList() : String());
    return 1;
}

int DebugGetCompiledShaderList(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    GFXDevice *device = Device();
    SetList(results, device ? device->GetCompiledShaderList(false) : String());
    return 1;
}

int DebugGetEstimatedShaderVariations(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    GFXDevice *device = Device();
    SetList(results, device ? device->EstimateShaderVariations(ListArgument(count, arguments)) : String());
    return 1;
}

int DebugCompileShaderList(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (GFXDevice *device = Device())
        device->CompileShaderList(ListArgument(count, arguments));
    return 0;
}

struct Registration
{
    NativeAPIIdentifier identifier;
    NativeAPICallback callback;
};

// Each callback under the identifier of its slot; the table finds the slot.
const Registration kRegistrations[] = {
    {kNativeAPI_debug_drawLine, DebugDrawLine},
    {kNativeAPI_debug_getFailedToCompileShaderList, DebugGetFailedToCompileShaderList},
    {kNativeAPI_debug_getCompiledShaderList, DebugGetCompiledShaderList},
    {kNativeAPI_debug_getEstimatedShaderVariations, DebugGetEstimatedShaderVariations},
    {kNativeAPI_debug_compileShaderList, DebugCompileShaderList},
};
} // namespace

bool AIEngine::RegisterNativeAPIFunctions(PluginEngineAPITable *table)
{
    const u32 count = sizeof(kRegistrations) / sizeof(kRegistrations[0]);
    for (const Registration &registration : kRegistrations)
        table->RegisterFunction(registration.identifier, registration.callback);
    Log::MessageF(kLogDebug, "Registered %d native API functions", (int)count);
    return true;
}
