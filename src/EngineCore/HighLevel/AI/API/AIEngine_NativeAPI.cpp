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
        NativeCallback::GetObjectCommandRegistrations(),
        NativeCallback::GetLightRegistrations(),
        NativeCallback::GetSensorRegistrations(),
        NativeCallback::GetSensorEditRegistrations(),
        NativeCallback::GetProjectorRegistrations(),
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
        NativeCallback::GetDynamicsRegistrations(),
        NativeCallback::GetDynamicsJointRegistrations(),
        NativeCallback::GetCameraRegistrations(),
        NativeCallback::GetAnimationRegistrations(),
        NativeCallback::GetNavigationRegistrations(),
        NativeCallback::GetShapeRegistrations(),
        NativeCallback::GetShapeMaterialRegistrations(),
        NativeCallback::GetMeshRegistrations(),
        NativeCallback::GetPixelMapRegistrations(),
        NativeCallback::GetApplicationResourceRegistrations(),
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
