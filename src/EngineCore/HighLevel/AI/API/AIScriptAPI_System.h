// The script package "system": the functions that reach the host's services (host functions,
// wake lock, clipboard, local time, location, storage, URLs, directories and their listings,
// packs), which the package object in AIScriptAPI_System.cpp lists among its records.
#pragma once

#include <cstddef>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/DateTime.h"

class GFXDevice;
class LocationManager;
class String;
struct lua_State;

namespace AIScriptAPI
{
// What the script functions and the native callbacks of the package share.
namespace SystemPackage
{
// The graphics device once it started; null before.
const GFXDevice *StartedDevice();
// Whether the started device offers the capability (kGPUCapability...); false past 16.
bool HasGPUCapability(const GFXDevice &device, u32 capability);
// kClientType... from the kernel's run mode.
u32 GetClientType();
// The local time's fields; all 0 when the C library cannot tell.
DateTime LocalTime();
u32 SecondsSinceMidnight(const DateTime &time);
// The C library's time as decimal text, at its full 64-bit width.
void FormatUnixTimestamp(char *text, size_t size);
// The kernel's location manager; null without one.
LocationManager *Location();
// The home, documents and pictures directories as scripts see them. A game confined to its
// own folder (the player) has that folder for its home, and "shared/documents" and
// "shared/photos" inside it, as an application's container on the tablet holds them;
// elsewhere they are the platform's (System). Each fills `out` and answers true, or leaves
// it and answers false when there is none.
bool GetHomeDirectory(String &out);
bool GetDocumentsDirectory(String &out);
bool GetPicturesDirectory(String &out);
// The free bytes of the file system of a folder (a path or a "file://" URL) that the game may
// reach; false when the platform cannot tell (always here) or the folder lies outside.
bool GetDirectoryFreeSpace(const char *directory, u32 &freeBytes);
// With arguments, the first two are handed to the storage before it opens; the third is the
// open operation's flag (true when fewer than three are given).
bool OpenPersistentStorageManager(u32 argumentCount, u32 argument1, u32 argument2, bool argument3);
// The names of the files of the directory that match the filter (* or *.ext), or of its
// subdirectories, appended to the table; false for no table, a directory outside the home,
// documents and pictures directories (a relative one is from the game's folder when the game
// is confined to it), or no name, the table then untouched. The directory may be a file:// URI.
bool FindFiles(AIVariable::Table *table, const char *directory, const char *filter);
bool FindDirectories(AIVariable::Table *table, const char *directory);
} // namespace SystemPackage

namespace SystemHost
{
int CallClientFunction(lua_State *L);
int SetWakeLock(lua_State *L);
int GetClipboardText(lua_State *L);
int SetClipboardText(lua_State *L);
int GetYear(lua_State *L);
int GetMonth(lua_State *L);
int GetDayOfMonth(lua_State *L);
int GetDayOfWeek(lua_State *L);
int GetTimeOfDay(lua_State *L);
int GetUnixTimestampString(lua_State *L);
int AreLocationUpdatesSupported(lua_State *L);
int AreLocationUpdatesEnabled(lua_State *L);
int EnableLocationUpdates(lua_State *L);
int GetLastKnownLocation(lua_State *L);
int AreHeadingUpdatesSupported(lua_State *L);
int AreHeadingUpdatesEnabled(lua_State *L);
int EnableHeadingUpdates(lua_State *L);
int GetLastKnownHeading(lua_State *L);
int GetLastKnownTrueHeading(lua_State *L);
int HasPersistentStorageManager(lua_State *L);
int OpenPersistentStorageManager(lua_State *L);
int OpenURL(lua_State *L);
int GetHomeDirectory(lua_State *L);
int GetDocumentsDirectory(lua_State *L);
int GetPicturesDirectory(lua_State *L);
int FindFiles(lua_State *L);
int FindDirectories(lua_State *L);
int GetDirectoryFreeSpace(lua_State *L);
int Install(lua_State *L);
int IsInstalled(lua_State *L);
int GetInstallationStatus(lua_State *L);
int Launch(lua_State *L);
} // namespace SystemHost
} // namespace AIScriptAPI
