// Storage services of the platform layer: fixed answers on this platform.
#include "EngineCore/LowLevel/Core/PlatformStorage.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"

namespace
{
// Keeps a small block of process-wide values behind static functions and answers storage questions
// without touching a device. Setters write a field and the matching getters read it back, while
// the device checks and the manager queries return constants that ignore the state. The busy flag
// is the one field that steers another call: it blocks the clearing of the environment error.
struct StorageState
{
    u32 openArgument1;
    u32 openArgument2;
    u8 openArgument3;
    u8 gameUpdateSuspended;
    u8 environmentStorageBusy;
    u32 environmentStorageError;
    u32 localStorageDevice;
};

// Zero-initialised, so before any setter runs the getters return 0 or false and the environment
// storage counts as idle.
StorageState state = {};
} // namespace

bool PlatformStorage::SetOpenArgument1(u32 value)
{
    state.openArgument1 = value;
    return true;
}

bool PlatformStorage::SetOpenArgument2(u32 value)
{
    state.openArgument2 = value;
    return true;
}

// The argument is recorded even though the open is refused, so GetOpenArgument3 reports it after a
// false result.
bool PlatformStorage::OpenPersistentStorageManager(bool argument3)
{
    state.openArgument3 = argument3 ? 1 : 0;
    return false;
}
bool PlatformStorage::HasPersistentStorageManager()
{
    return false;
}

bool PlatformStorage::CheckLocalStorageDevice()
{
    return true;
}
bool PlatformStorage::CheckLocalStorageSpace()
{
    return true;
}
bool PlatformStorage::CheckLocalStorageWriteAccess()
{
    return true;
}
bool PlatformStorage::CheckLocalStorageExistence()
{
    return true;
}
bool PlatformStorage::CheckLocalStorageValidity()
{
    return true;
}
void PlatformStorage::CloseLocalStorageDevice()
{
    state.localStorageDevice = 0;
}

// No function here writes this flag, so it keeps its initial zero and the answer is false.
bool PlatformStorage::IsGameUpdateSuspended()
{
    return state.gameUpdateSuspended != 0;
}
u32 PlatformStorage::OnGameUpdateSuspended(u32 value)
{
    return value;
}
bool PlatformStorage::IsEnvironmentStorageBusy()
{
    return state.environmentStorageBusy != 0;
}

void PlatformStorage::SetEnvironmentStorageBusy(bool busy)
{
    state.environmentStorageBusy = busy ? 1 : 0;
}

bool PlatformStorage::ResetEnvironmentStorageError()
{
    // While an operation is marked busy its error is kept, and false tells the caller that nothing
    // was cleared; retry after SetEnvironmentStorageBusy(false).
    if (state.environmentStorageBusy)
        return false;
    state.environmentStorageError = 0;
    return true;
}

u32 PlatformStorage::GetEnvironmentStorageError()
{
    return state.environmentStorageError;
}
u32 PlatformStorage::OnEnvironmentStorageBusy(u32 value)
{
    return value;
}

void PlatformStorage::ConvertURLToPath(String &path)
{
    FileUtils::ConvertURLToPath(path);
}

u32 PlatformStorage::GetOpenArgument1()
{
    return state.openArgument1;
}
u32 PlatformStorage::GetOpenArgument2()
{
    return state.openArgument2;
}

bool PlatformStorage::GetOpenArgument3()
{
    return state.openArgument3 != 0;
}
u32 PlatformStorage::GetLocalStorageDevice()
{
    return state.localStorageDevice;
}
