// AIEngine: the registration of the native API callbacks into a plug-in engine API table.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

using NativeCallback::Arguments;

namespace
{
// A callback that reads nothing, writes nothing and returns 0: debug.drawLine draws nothing
// from native code, and the application slot 96, whose function has no name, is filled with
// it so that no slot but the three empty ones of the table is null.
int NothingToDo(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    return 0;
}

// The shader program lists of the graphics device, as the script functions give them; a
// list result is copied into the plug-in string ring. Without a device the lists are empty
// and nothing is compiled.
GFXDevice *Device()
{
    return DeviceContext::Get().graphicsDevice;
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

// Each callback under the identifier of its slot; the table finds the slot.
const NativeCallback::Registration kEngineRegistrations[] = {
    {kNativeAPI_application_Slot96, NothingToDo},
    {kNativeAPI_debug_drawLine, NothingToDo},
    {kNativeAPI_debug_getFailedToCompileShaderList, DebugGetFailedToCompileShaderList},
    {kNativeAPI_debug_getCompiledShaderList, DebugGetCompiledShaderList},
    {kNativeAPI_debug_getEstimatedShaderVariations, DebugGetEstimatedShaderVariations},
    {kNativeAPI_debug_compileShaderList, DebugCompileShaderList},
};

// Registers every callback of the lists; the number registered.
u32 RegisterLists(PluginEngineAPITable *table, const NativeCallback::RegistrationList *lists, u32 listCount)
{
    u32 count = 0;
    for (u32 l = 0; l < listCount; ++l)
    {
        for (u32 i = 0; i < lists[l].count; ++i)
            table->RegisterFunction(lists[l].items[i].identifier, lists[l].items[i].callback);
        count += lists[l].count;
    }
    return count;
}
} // namespace

bool AIEngine::RegisterNativeAPIFunctions(PluginEngineAPITable *table)
{
    // The packages' callbacks, each list registered whole.
    const NativeCallback::RegistrationList lists[] = {
        {kEngineRegistrations, sizeof(kEngineRegistrations) / sizeof(kEngineRegistrations[0])},
        NativeCallback::GetMathRegistrations(),
        NativeCallback::GetTableRegistrations(),
        NativeCallback::GetHashTableRegistrations(),
        NativeCallback::GetStringRegistrations(),
        NativeCallback::GetXMLRegistrations(),
        NativeCallback::GetObjectRegistrations(),
        NativeCallback::GetSFXRegistrations(),
        NativeCallback::GetSoundRegistrations(),
        NativeCallback::GetMusicRegistrations(),
        NativeCallback::GetSystemRegistrations(),
        NativeCallback::GetCacheRegistrations(),
        NativeCallback::GetNetworkRegistrations(),
        NativeCallback::GetServerRegistrations(),
        NativeCallback::GetSessionRegistrations(),
        NativeCallback::GetLogRegistrations(),
        NativeCallback::GetVideoRegistrations(),
    };
    u32 count = RegisterLists(table, lists, sizeof(lists) / sizeof(lists[0]));
    // The packages of the game layer, when a game layer is installed above.
    if (AIGameHooks *game = AIContext::Get().game)
    {
        const NativeCallback::RegistrationList *gameLists = nullptr;
        const u32 gameListCount = game->GetNativeRegistrations(gameLists);
        count += RegisterLists(table, gameLists, gameListCount);
    }
    Log::MessageF(kLogDebug, "Registered %d native API functions", (int)count);
    return true;
}
