// The script package "system": the functions that reach the host's services (host functions,
// wake lock, clipboard, local time, location, storage, URLs, directories and their listings,
// packs), which the package object in AIScriptAPI_System.cpp lists among its records.
#pragma once

struct lua_State;

namespace AIScriptAPI
{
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
