// AIEngine: the registration of the native API callbacks into a plug-in engine API table.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The application slot 96, whose function has no name, holds a callback that reads nothing,
// writes nothing and returns 0, so that no slot but the three empty ones of the table is
// null.
int NothingToDo(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    return 0;
}

// Each callback under the identifier of its slot; the table finds the slot.
const NativeCallback::Registration kEngineRegistrations[] = {
    {kNativeAPI_application_Slot96, NothingToDo},
};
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
        NativeCallback::GetDynamicsRegistrations(),
        NativeCallback::GetCameraRegistrations(),
        NativeCallback::GetAnimationRegistrations(),
        NativeCallback::GetNavigationRegistrations(),
    };
    u32 count = 0;
    const auto registerLists = [table, &count](const NativeCallback::RegistrationList *from, u32 listCount)
    {
        for (u32 k = 0; k < listCount; ++k)
        {
            for (u32 i = 0; i < from[k].count; ++i)
                table->RegisterFunction(from[k].items[i].identifier, from[k].items[i].callback);
            count += from[k].count;
        }
    };
    registerLists(lists, sizeof(lists) / sizeof(lists[0]));
    // The game layer's packages, when a game layer is installed.
    if (AIGameHooks *game = AIContext::Get().game)
    {
        u32 gameListCount = 0;
        const NativeCallback::RegistrationList *gameLists = game->GetNativeRegistrations(gameListCount);
        registerLists(gameLists, gameListCount);
    }
    Log::MessageF(kLogDebug, "Registered %d native API functions", (int)count);
    return true;
}
