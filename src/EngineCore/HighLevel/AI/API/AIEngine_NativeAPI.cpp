// AIEngine: the registration of the native API callbacks into a plug-in engine API table.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// debug.drawLine draws nothing from native code: it reads no argument and writes no result.
int DebugDrawLine(int, const QelX::AIVariable *, QelX::AIVariable *)
{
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
