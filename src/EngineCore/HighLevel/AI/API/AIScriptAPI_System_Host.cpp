// The script package "system": the functions that reach the host around the engine. Most pass
// their arguments to a platform or host service and push its answer; callClientFunction
// converts values both ways, and the listings stay inside the directories the package
// hands out.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"

#include <cinttypes>
#include <cstdio>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_TableStore.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/Scene/LocationManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PlatformStorage.h"
#include "EngineCore/LowLevel/Core/System.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::SystemPackage;

namespace
{
// A text argument as the host gets it: nil and other non-texts as the empty text.
String TextArgument(lua_State *L, int index)
{
    const char *text = GetStringArgument(L, index);
    return String(text ? text : "");
}

int CallHostFunction(const void *record, int count, const QelX::AIVariable *arguments,
                     QelX::AIVariable *results)
{
    return static_cast<const ClientFunction *>(record)->function(count, arguments, results);
}

// A directory of the platform as the host names it; "" when there is none.
int PushDirectory(lua_State *L, bool (*get)(String &out))
{
    String path;
    return get(path) ? PushString(L, path) : PushText(L, "");
}

// A directory scripts see inside the game's own folder, when content is confined to it.
bool GetGameDirectory(const char *inside, String &out)
{
    String root = FileContext::Get().GetContentRoot();
    if (root.IsEmpty())
        return false;
    if (inside)
    {
        root.AppendChar('/');
        root.AppendText(inside);
    }
    out = root;
    return true;
}

// The folder `path` names when scripts may list it: one in the home, documents or pictures
// directory or below; scripts list nothing else, as an application on the tablet lists only
// its own folders. Once confined, the file layer alone decides: what lies in the game's
// folder, through the user's own links too, wherever they lead, listed in the folder the walk
// ended in.
bool ReachListedFolder(const String &path, FilePlace &folder)
{
    const FileContext &files = FileContext::Get();
    if (!files.ReachContent(path.GetBuffer(), folder))
        return false;
    if (files.IsContentConfined())
        return true;
    String resolved;
    if (!FileUtils::ResolvePath(path, resolved))
        return false;
    bool (*const roots[])(String &) = {SystemPackage::GetHomeDirectory, SystemPackage::GetDocumentsDirectory,
                                       SystemPackage::GetPicturesDirectory};
    for (bool (*get)(String &) : roots)
    {
        String root, resolvedRoot;
        if (get(root) && FileUtils::ResolvePath(root, resolvedRoot) &&
            FileUtils::IsPathWithin(resolved, resolvedRoot))
        {
            folder.SetPath(resolved.GetBuffer());
            return true;
        }
    }
    return false;
}

// Whether the link `name` in the listed folder `user` (its path as the script named it) leads
// to a folder the game may reach: judged by the walk that reaching it takes.
bool IsReachableFolder(const char *name, void *user)
{
    String path = *static_cast<const String *>(user);
    path.AppendChar('/');
    path.AppendText(name);
    FilePlace place;
    return FileContext::Get().ReachContent(path.GetBuffer(), place) && FileUtils::DirectoryExists(place);
}

// Appends the names to the table as strings; true when there was at least one. Names that
// would take the table's value past its bounds are taken out again, and false.
bool AppendNames(AIVariable::Table &table, const Array<String> &names, const char *function)
{
    const u32 first = table.count;
    for (u32 i = 0; i < names.count; ++i)
    {
        const u32 item = table.AddEmpty(true);
        if (item != kNoIndex)
            table.items[item].SetString(names.items[i]);
    }
    return AIScriptStore::KeepAppended(table, first, function) && names.count > 0;
}
} // namespace

// system.callClientFunction ( sName, ... ) -> ...: nothing at all for a name the host never
// registered or a record without a function.
int AIScriptAPI::SystemHost::CallClientFunction(lua_State *L)
{
    const ClientFunction *record = Kernel::GetInstance()->FindClientFunction(TextArgument(L, 1));
    if (!record || !record->function)
        return 0;
    return CallWithHostValues(L, 2, CallHostFunction, record);
}

int AIScriptAPI::SystemHost::SetWakeLock(lua_State *L)
{
    System::SetWakeLock(GetBooleanArgument(L, 1));
    return 0;
}

int AIScriptAPI::SystemHost::GetClipboardText(lua_State *L)
{
    return PushText(L, System::GetClipboardText());
}

int AIScriptAPI::SystemHost::SetClipboardText(lua_State *L)
{
    System::SetClipboardText(GetStringArgument(L, 1));
    return 0;
}

int AIScriptAPI::SystemHost::GetYear(lua_State *L)
{
    return PushNumber(L, f32(LocalTime().year + 1900));
}

// 0 for January.
int AIScriptAPI::SystemHost::GetMonth(lua_State *L)
{
    return PushNumber(L, LocalTime().month);
}

int AIScriptAPI::SystemHost::GetDayOfMonth(lua_State *L)
{
    return PushNumber(L, LocalTime().day);
}

// 0 for Sunday.
int AIScriptAPI::SystemHost::GetDayOfWeek(lua_State *L)
{
    return PushNumber(L, LocalTime().dayOfWeek);
}

// Seconds since local midnight.
int AIScriptAPI::SystemHost::GetTimeOfDay(lua_State *L)
{
    return PushNumber(L, f32(SecondsSinceMidnight(LocalTime())));
}

int AIScriptAPI::SystemHost::GetUnixTimestampString(lua_State *L)
{
    char text[24];
    FormatUnixTimestamp(text, sizeof(text));
    return PushText(L, text);
}

int AIScriptAPI::SystemHost::AreLocationUpdatesSupported(lua_State *L)
{
    LocationManager *location = Location();
    return PushBoolean(L, location && location->IsLocationSupported());
}

int AIScriptAPI::SystemHost::AreLocationUpdatesEnabled(lua_State *L)
{
    const LocationManager *location = Location();
    return PushBoolean(L, location && location->IsLocationEnabled());
}

int AIScriptAPI::SystemHost::EnableLocationUpdates(lua_State *L)
{
    LocationManager *location = Location();
    return PushBoolean(L, location && location->EnableLocationUpdates(GetBooleanArgument(L, 1)));
}

int AIScriptAPI::SystemHost::GetLastKnownLocation(lua_State *L)
{
    f32 latitude = 0.0f, longitude = 0.0f, altitude = 0.0f;
    if (const LocationManager *location = Location())
        location->GetLastKnownLocation(latitude, longitude, altitude);
    PushNumber(L, latitude);
    PushNumber(L, longitude);
    PushNumber(L, altitude);
    return 3;
}

int AIScriptAPI::SystemHost::AreHeadingUpdatesSupported(lua_State *L)
{
    LocationManager *location = Location();
    return PushBoolean(L, location && location->IsHeadingSupported());
}

int AIScriptAPI::SystemHost::AreHeadingUpdatesEnabled(lua_State *L)
{
    const LocationManager *location = Location();
    return PushBoolean(L, location && location->IsHeadingEnabled());
}

int AIScriptAPI::SystemHost::EnableHeadingUpdates(lua_State *L)
{
    LocationManager *location = Location();
    return PushBoolean(L, location && location->EnableHeadingUpdates(GetBooleanArgument(L, 1)));
}

int AIScriptAPI::SystemHost::GetLastKnownHeading(lua_State *L)
{
    const LocationManager *location = Location();
    return PushNumber(L, location ? location->GetLastKnownHeading() : -1.0f);
}

int AIScriptAPI::SystemHost::GetLastKnownTrueHeading(lua_State *L)
{
    const LocationManager *location = Location();
    return PushNumber(L, location ? location->GetLastKnownTrueHeading() : -1.0f);
}

int AIScriptAPI::SystemHost::HasPersistentStorageManager(lua_State *L)
{
    return PushBoolean(L, PlatformStorage::HasPersistentStorageManager());
}

// With arguments, the first two are handed to the storage before it opens; a third is the
// open operation's flag.
int AIScriptAPI::SystemHost::OpenPersistentStorageManager(lua_State *L)
{
    const int count = lua_gettop(L);
    return PushBoolean(L, SystemPackage::OpenPersistentStorageManager(
                              count > 0 ? u32(count) : 0u, GetUnsignedArgument(L, 1),
                              GetUnsignedArgument(L, 2), count < 3 || GetBooleanArgument(L, 3)));
}

int AIScriptAPI::SystemHost::OpenURL(lua_State *L)
{
    Kernel::GetInstance()->OpenURL(TextArgument(L, 1), TextArgument(L, 2));
    return 0;
}

int AIScriptAPI::SystemHost::GetHomeDirectory(lua_State *L)
{
    return PushDirectory(L, SystemPackage::GetHomeDirectory);
}

int AIScriptAPI::SystemHost::GetDocumentsDirectory(lua_State *L)
{
    return PushDirectory(L, SystemPackage::GetDocumentsDirectory);
}

int AIScriptAPI::SystemHost::GetPicturesDirectory(lua_State *L)
{
    return PushDirectory(L, SystemPackage::GetPicturesDirectory);
}

// system.findFiles ( tResult, sDirectory, sFilter ) -> bFound: the names of the entries that
// match, appended to the table in reverse alphabetical order.
int AIScriptAPI::SystemHost::FindFiles(lua_State *L)
{
    return PushBoolean(
        L, SystemPackage::FindFiles(static_cast<AIVariable::Table *>(ResolveHandle(L, 1, kAIHandleTable)),
                                    GetStringArgument(L, 2), GetStringArgument(L, 3)));
}

// system.findDirectories ( tResult, sDirectory ) -> bFound: the subdirectories' names, as
// findFiles lists files.
int AIScriptAPI::SystemHost::FindDirectories(lua_State *L)
{
    return PushBoolean(L, SystemPackage::FindDirectories(
                              static_cast<AIVariable::Table *>(ResolveHandle(L, 1, kAIHandleTable)),
                              GetStringArgument(L, 2)));
}

// Kilobytes free on the directory's file system; nil when the platform cannot tell.
int AIScriptAPI::SystemHost::GetDirectoryFreeSpace(lua_State *L)
{
    u32 freeBytes = 0;
    if (!SystemPackage::GetDirectoryFreeSpace(GetStringArgument(L, 1), freeBytes))
        return PushNil(L);
    return PushNumber(L, f32(freeBytes / 1024u));
}

int AIScriptAPI::SystemHost::Install(lua_State *L)
{
    Kernel::GetInstance()->InstallPack(TextArgument(L, 1));
    return 0;
}

int AIScriptAPI::SystemHost::IsInstalled(lua_State *L)
{
    return PushBoolean(L, Kernel::GetInstance()->IsPackInstalled(TextArgument(L, 1)));
}

int AIScriptAPI::SystemHost::GetInstallationStatus(lua_State *L)
{
    return PushNumber(L, Kernel::GetInstance()->GetPackInstallationStatus(TextArgument(L, 1)));
}

int AIScriptAPI::SystemHost::Launch(lua_State *L)
{
    return PushBoolean(L, Kernel::GetInstance()->LaunchPack(TextArgument(L, 1), TextArgument(L, 2)));
}

DateTime AIScriptAPI::SystemPackage::LocalTime()
{
    DateTime now = {};
    if (!System::GetLocalTime(now))
        now = DateTime{};
    return now;
}

u32 AIScriptAPI::SystemPackage::SecondsSinceMidnight(const DateTime &time)
{
    return u32(time.hour) * 3600 + u32(time.minute) * 60 + u32(time.second);
}

void AIScriptAPI::SystemPackage::FormatUnixTimestamp(char *text, size_t size)
{
    std::snprintf(text, size, "%" PRId64, System::GetUnixTimestamp());
}

LocationManager *AIScriptAPI::SystemPackage::Location()
{
    return WorldContext::Get().locationManager;
}

bool AIScriptAPI::SystemPackage::GetHomeDirectory(String &out)
{
    return FileContext::Get().IsContentConfined() ? GetGameDirectory(nullptr, out)
                                                  : System::GetHomeDirectory(out);
}

bool AIScriptAPI::SystemPackage::GetDocumentsDirectory(String &out)
{
    return FileContext::Get().IsContentConfined() ? GetGameDirectory("shared/documents", out)
                                                  : System::GetDocumentsDirectory(out);
}

bool AIScriptAPI::SystemPackage::GetPicturesDirectory(String &out)
{
    return FileContext::Get().IsContentConfined() ? GetGameDirectory("shared/photos", out)
                                                  : System::GetPicturesDirectory(out);
}

bool AIScriptAPI::SystemPackage::GetDirectoryFreeSpace(const char *directory, u32 &freeBytes)
{
    String folder(directory ? directory : "");
    FileUtils::ConvertURLToPath(folder);
    FilePlace reached;
    return FileContext::Get().ReachContent(folder.GetBuffer(), reached) &&
           FileUtils::GetDirectoryFreeSpace(reached.Describe(), freeBytes);
}

bool AIScriptAPI::SystemPackage::OpenPersistentStorageManager(u32 argumentCount, u32 argument1, u32 argument2,
                                                              bool argument3)
{
    if (argumentCount >= 1)
    {
        PlatformStorage::SetOpenArgument1(argument1);
        PlatformStorage::SetOpenArgument2(argument2);
    }
    return PlatformStorage::OpenPersistentStorageManager(argumentCount < 3 || argument3);
}

bool AIScriptAPI::SystemPackage::FindFiles(AIVariable::Table *table, const char *directory,
                                           const char *filter)
{
    if (!table)
        return false;
    String pattern(directory ? directory : "");
    pattern.AppendChar('/');
    pattern.AppendText(filter ? filter : "");
    FileUtils::ConvertURLToPath(pattern);
    // The directory is the pattern up to its last slash, listed once reached.
    String folder, name;
    FilePlace reached;
    if (!pattern.SplitAtLastSlash(folder, name, true) || !ReachListedFolder(folder, reached))
        return false;
    Array<String> names;
    FileUtils::FindFiles(reached, name.GetBuffer(), names);
    return AppendNames(*table, names, "system.findFiles");
}

bool AIScriptAPI::SystemPackage::FindDirectories(AIVariable::Table *table, const char *directory)
{
    if (!table)
        return false;
    String folder(directory ? directory : "");
    FileUtils::ConvertURLToPath(folder);
    FilePlace reached;
    if (!ReachListedFolder(folder, reached))
        return false;
    Array<String> names;
    FileUtils::FindDirectories(reached, names, IsReachableFolder, &folder);
    return AppendNames(*table, names, "system.findDirectories");
}
