// Persistent storage and local storage device services, which this platform does not have.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;

// Every query answers a fixed value: no persistent storage manager, a local storage device
// that passes every check, and never a suspension. The state is set only by the functions
// below; nothing reads the open arguments.
class PlatformStorage
{
  public:
    static bool SetOpenArgument1(u32 value);
    static bool SetOpenArgument2(u32 value);
    static bool OpenPersistentStorageManager(bool argument3);
    static bool HasPersistentStorageManager();

    static bool CheckLocalStorageDevice();
    static bool CheckLocalStorageSpace();
    static bool CheckLocalStorageWriteAccess();
    static bool CheckLocalStorageExistence();
    static bool CheckLocalStorageValidity();
    static void CloseLocalStorageDevice();

    static bool IsGameUpdateSuspended();
    static u32 OnGameUpdateSuspended(u32 value);
    static bool IsEnvironmentStorageBusy();
    // Set by the host's storage service while an environment operation runs in the
    // background (and by tests); this platform never sets it.
    static void SetEnvironmentStorageBusy(bool busy);
    static bool ResetEnvironmentStorageError();
    static u32 GetEnvironmentStorageError();
    static u32 OnEnvironmentStorageBusy(u32 value);

    static void ConvertURLToPath(String &path);

    // Read-outs of the stored values.
    static u32 GetOpenArgument1();
    static u32 GetOpenArgument2();
    static bool GetOpenArgument3();
    static u32 GetLocalStorageDevice();
};
