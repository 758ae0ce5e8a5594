// The native callbacks of the system package: the operating system, device, GPU and display,
// the client type and configuration, the local time, location and heading, the persistent
// storage, the user folders and their listings, packs, URLs, the wake lock and the
// clipboard. Each gives what its script function of the same name gives, through the
// operations both share; none takes a handle but the listings' table. Those that reach the
// host (packs, URLs, the client's functions and configuration) act only for a current game.
#include <cstdio>

#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Scene/LocationManager.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PlatformStorage.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

using NativeCallback::Arguments;
using NativeCallback::FalseResult;
using NativeCallback::InGame;
using NativeCallback::NilResult;
using NativeCallback::NoResult;
using NativeCallback::ZeroResult;
namespace SystemPackage = AIScriptAPI::SystemPackage;

namespace
{
// Answers script calls made through the plug-in interface: a callback reads its arguments through
// Arguments, asks the engine or the shared operations, writes its values from results[0] up and
// returns how many it wrote, 0 for a pure action. Small templates take a getter, question or
// member function as template argument, so one body yields several plain functions of the single
// callback signature. Callbacks that use Kernel::GetInstance() do so without a null check and rely
// on being registered inside InGame. The table at the end ties API slots to callbacks, and
// GetSystemRegistrations hands it out. No state is kept here between calls.
template <u32 (*get)()> int SystemNumber(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return NativeCallback::Number(results[0], f32(get()));
}

// The text counterpart of SystemNumber. The getter is a template argument because the callback
// signature has no room for a context pointer that could name it.
template <const char *(*get)()> int SystemText(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return NativeCallback::Text(results[0], get());
}

int SystemGetOSVersion(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    u32 major = 0, minor = 0, bugfix = 0;
    // A failed query may have set some of the three already, so all are put back to 0 and the
    // script sees 0, 0, 0 rather than a mixed version. On success 10.15.7 becomes the vector {10,
    // 15, 7}.
    if (!System::GetOSVersion(major, minor, bugfix))
        major = minor = bugfix = 0;
    return NativeCallback::Vector(results, Vector3{f32(major), f32(minor), f32(bugfix)});
}

int SystemGetGPUModelDescription(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const GFXDevice *device = SystemPackage::StartedDevice();
    // The caps are read only behind the device check; without a started device the script gets an
    // empty text, not nil.
    return NativeCallback::Text(results[0], device ? device->caps.deviceName : "");
}

int SystemGetGPUDriverDescription(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const GFXDevice *device = SystemPackage::StartedDevice();
    return NativeCallback::Text(results[0], device ? device->caps.driverName : "");
}

int SystemGetGPUCapability(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXDevice *device = SystemPackage::StartedDevice();
    // The && keeps HasGPUCapability from being given a null device. Without one every capability
    // is false, and the argument is not even read.
    return NativeCallback::Boolean(
        results[0],
        device && SystemPackage::HasGPUCapability(*device, Arguments(count, arguments).Unsigned(0)));
}

int SystemGetSupportedScreenResolutionCount(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const GFXDevice *device = SystemPackage::StartedDevice();
    // With no device the count is 0, so a script that loops over the resolutions asks for none of
    // them.
    return NativeCallback::Number(results[0], device ? f32(device->displayModes.count) : 0.0f);
}

// A width and a height, or nil twice.
int SystemSize(QelX::AIVariable *results, bool known, f32 width, f32 height)
{
    // Both branches fill both slots and return the sum of the two writes, so a script that unpacks
    // two values finds two. The operands of + may run in either order, which is harmless as they
    // write different slots.
    if (!known)
        return NativeCallback::Nil(results[0]) + NativeCallback::Nil(results[1]);
    return NativeCallback::Number(results[0], width) + NativeCallback::Number(results[1], height);
}

int SystemGetSupportedScreenResolutionAt(int count, const QelX::AIVariable *arguments,
                                         QelX::AIVariable *results)
{
    const GFXDevice *device = SystemPackage::StartedDevice();
    const u32 index = Arguments(count, arguments).Unsigned(0);
    // The device is tested first because the count is read through it. The index is unsigned and
    // counts from 0: with 3 modes, 0 to 2 are answered and 3 gives nil twice.
    if (!device || index >= device->displayModes.count)
        return SystemSize(results, false, 0.0f, 0.0f);
    return SystemSize(results, true, device->displayModes.items[index].width,
                      device->displayModes.items[index].height);
}

int SystemGetCurrentScreenResolution(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    // Takes the graphics device straight from the device context, not through StartedDevice as the
    // list of supported modes does. It can be null, hence the check below.
    const GFXDevice *device = DeviceContext::Get().graphicsDevice;
    // Zeroed because both elements are read for the SystemSize call even when there is no device
    // or the query fails; known then makes the answer nil twice. Any u16 converts to f32 exactly.
    u16 size[2] = {};
    const bool known = device && device->GetCurrentDisplaySize(size);
    return SystemSize(results, known, size[0], size[1]);
}

int SystemGetCurrentScreenPixelAspectRatio(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const GFXDevice *device = DeviceContext::Get().graphicsDevice;
    // Without a device the ratio is 1, that of square pixels, so a script can multiply or divide
    // by it without a special case.
    return NativeCallback::Number(results[0], device ? device->pixelAspectRatio : 1.0f);
}

int SystemSetWakeLock(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // An action with nothing to report: the result array stays untouched and the 0 returned says
    // so.
    System::SetWakeLock(Arguments(count, arguments).Boolean(0));
    return 0;
}

int SystemSetClipboardText(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    System::SetClipboardText(Arguments(count, arguments).Text(0));
    return 0;
}

// A field of the local time, or a value made of it.
template <u32 (*field)(const DateTime &)>
int SystemTime(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    // LocalTime is asked again on each call, so values a script gathers with several calls come
    // from different moments. Around midnight the day of the month may be from one day and the
    // time of day from the next.
    return NativeCallback::Number(results[0], f32(field(SystemPackage::LocalTime())));
}
u32 SystemYear(const DateTime &t)
{
    // The year field counts from 1900, so 124 gives 2024.
    return u32(t.year) + 1900;
}
u32 SystemMonth(const DateTime &t)
{
    // Given as LocalTime stores it, with no offset added, unlike the year. A change of the field's
    // base there would reach scripts directly.
    return t.month;
}
u32 SystemDayOfMonth(const DateTime &t)
{
    return t.day;
}
u32 SystemDayOfWeek(const DateTime &t)
{
    return t.dayOfWeek;
}

int SystemGetUnixTimestampString(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    // The time goes out as text because a number result is an f32, exact only up to 16,777,216.
    // Around 1,700,000,000 seconds neighbouring f32 values lie 128 apart, so a number would lose
    // up to a minute.
    char text[24];
    SystemPackage::FormatUnixTimestamp(text, sizeof(text));
    // The buffer dies with this call, which is fine because Text gives the script a ring copy and
    // not this pointer.
    return NativeCallback::Text(results[0], text);
}

// A yes-or-no question of the location manager; false without one.
template <bool (*question)(LocationManager &)>
int SystemLocationQuestion(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    LocationManager *location = SystemPackage::Location();
    // The manager must be tested before it is dereferenced, as the question takes a reference and
    // cannot check for itself.
    return NativeCallback::Boolean(results[0], location && question(*location));
}
// This and the next three adapt a member function to the plain function that
// SystemLocationQuestion takes as its template argument.
bool SystemLocationSupported(LocationManager &location)
{
    return location.IsLocationSupported();
}
bool SystemLocationEnabled(LocationManager &location)
{
    return location.IsLocationEnabled();
}
bool SystemHeadingSupported(LocationManager &location)
{
    return location.IsHeadingSupported();
}
bool SystemHeadingEnabled(LocationManager &location)
{
    return location.IsHeadingEnabled();
}

// Switches updates on or off by the script's flag and gives back the manager's own answer. Without
// a manager the result is false and nothing is switched. The two instances differ only in the
// member function they call.
template <bool (LocationManager::*enable)(bool)>
int SystemLocationEnable(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    LocationManager *location = SystemPackage::Location();
    return NativeCallback::Boolean(results[0],
                                   location && (location->*enable)(Arguments(count, arguments).Boolean(0)));
}

int SystemGetLastKnownLocation(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    // The zeros are the answer when there is no manager, so the script gets a vector in every case
    // and never nil.
    Vector3 place{0.0f, 0.0f, 0.0f};
    if (const LocationManager *location = SystemPackage::Location())
        location->GetLastKnownLocation(place.x, place.y, place.z);
    return NativeCallback::Vector(results, place);
}

template <f32 (LocationManager::*heading)() const>
int SystemHeading(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const LocationManager *location = SystemPackage::Location();
    // No manager gives -1 and not 0, since 0 could pass for a heading due north.
    return NativeCallback::Number(results[0], location ? (location->*heading)() : -1.0f);
}

int SystemHasPersistentStorageManager(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return NativeCallback::Boolean(results[0], PlatformStorage::HasPersistentStorageManager());
}

// Up to three optional arguments: two numbers and the open operation's flag.
int SystemOpenPersistentStorageManager(int count, const QelX::AIVariable *arguments,
                                       QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    // The count goes along with the three values so that the shared operation can tell how many of
    // them the script really gave.
    return NativeCallback::Boolean(results[0], SystemPackage::OpenPersistentStorageManager(
                                                   a.GetCount(), a.Unsigned(0), a.Unsigned(1), a.Boolean(2)));
}

// The getter fills the path and reports success. On failure the script gets an empty text,
// whatever the getter may have left in path.
template <bool (*get)(String &out)>
int SystemDirectory(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    String path;
    return get(path) ? NativeCallback::Text(results[0], path) : NativeCallback::Text(results[0], "");
}

int SystemGetClientType(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return NativeCallback::Number(results[0], f32(SystemPackage::GetClientType()));
}

int SystemGetClipboardText(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return NativeCallback::Text(results[0], System::GetClipboardText());
}

int SystemFindFiles(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    // The listing itself goes into the script's table; the result only tells how the operation
    // went. The type in angle brackets and the handle kind describe the same object and have to be
    // changed together.
    return NativeCallback::Boolean(
        results[0],
        SystemPackage::FindFiles(a.Handle<AIVariable::Table>(0, kAIHandleTable), a.Text(1), a.Text(2)));
}

int SystemFindDirectories(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Boolean(
        results[0],
        SystemPackage::FindDirectories(a.Handle<AIVariable::Table>(0, kAIHandleTable), a.Text(1)));
}

// Kilobytes free on the folder's file system; nil when the platform cannot tell.
int SystemGetDirectoryFreeSpace(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    u32 freeBytes = 0;
    if (!SystemPackage::GetDirectoryFreeSpace(Arguments(count, arguments).Text(0), freeBytes))
        return NativeCallback::Nil(results[0]);
    // The division is done on integers before the conversion, so part of a kilobyte is dropped:
    // 1,536 bytes give 1 and 1,023 give 0. A u32 of bytes makes at most 4,194,303 kilobytes, which
    // an f32 holds exactly.
    return NativeCallback::Number(results[0], f32(freeBytes / 1024u));
}

int SystemInstall(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The string handed to TextView is a named local, so it outlives the kernel's call that uses
    // the view.
    String view;
    Kernel::GetInstance()->InstallPack(NativeCallback::TextView(Arguments(count, arguments), 0, view));
    return 0;
}

int SystemIsInstalled(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    String view;
    return NativeCallback::Boolean(results[0],
                                   Kernel::GetInstance()->IsPackInstalled(
                                       NativeCallback::TextView(Arguments(count, arguments), 0, view)));
}

int SystemGetInstallationStatus(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    String view;
    return NativeCallback::Number(results[0],
                                  Kernel::GetInstance()->GetPackInstallationStatus(
                                      NativeCallback::TextView(Arguments(count, arguments), 0, view)));
}

int SystemLaunch(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    // Two strings, because both views are in use at once during LaunchPack; with a shared one the
    // second text could replace the first.
    String pack, configuration;
    return NativeCallback::Boolean(
        results[0], Kernel::GetInstance()->LaunchPack(NativeCallback::TextView(a, 0, pack),
                                                      NativeCallback::TextView(a, 1, configuration)));
}

int SystemOpenURL(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    String url, target;
    Kernel::GetInstance()->OpenURL(NativeCallback::TextView(a, 0, url),
                                   NativeCallback::TextView(a, 1, target));
    return 0;
}

// Nil for a name the host never stored; "" for one stored empty.
int SystemGetClientConfigString(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    String view;
    const String *value = Kernel::GetInstance()->FindClientOption(
        NativeCallback::TextView(Arguments(count, arguments), 0, view));
    return value ? NativeCallback::Text(results[0], *value) : NativeCallback::Nil(results[0]);
}

// The arguments and results a client function sees: 32 values each.
constexpr u32 kClientFunctionValues = 32;

// One plug-in value as the client function gets it: a string's pointer never null, every
// type the plug-in interface does not know as nil.
QelX::AIVariable ClientFunctionArgument(const QelX::AIVariable &value)
{
    QelX::AIVariable copy;
    // Starts as nil so that the default branch has a complete value to return. Known types are
    // then copied field by field, and nothing else the script's value holds reaches the host.
    copy.SetNil();
    switch (value.type)
    {
    case QelX::AIVariable::kTypeNumber:
        copy.SetNumberValue(value.numberValue);
        break;
    case QelX::AIVariable::kTypeString:
        copy.SetStringValue(value.stringValue ? value.stringValue : "");
        break;
    case QelX::AIVariable::kTypeBoolean:
        // Any non-zero value becomes true, so a stored 5 and a stored 1 look the same to the host.
        copy.SetBooleanValue(value.booleanValue != 0);
        break;
    case QelX::AIVariable::kTypeHandle:
        copy.type = QelX::AIVariable::kTypeHandle;
        copy.handleValue = value.handleValue;
        break;
    default:
        break;
    }
    return copy;
}

// The arguments after the name go to the host's function, at most 32 of them; its results
// come back in order, strings as ring copies, until one of a type the plug-in interface does
// not know. Only the 32 values of the result array are read, whatever count it reports.
int SystemCallClientFunction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    String name;
    const ClientFunction *record =
        Kernel::GetInstance()->FindClientFunction(NativeCallback::TextView(a, 0, name));
    // An unknown name and a record without a function give no results at all, not a nil. This is
    // tested before the arrays are prepared, and the host is not called.
    if (!record || !record->function)
        return 0;
    QelX::AIVariable passed[kClientFunctionValues], returned[kClientFunctionValues];
    // Argument 0 is the name. The test for an empty call matters because 0 - 1 wraps to
    // 4,294,967,295, which the cut below would turn into 32 arguments that nobody gave. With 40
    // arguments, 39 follow the name and 32 are passed.
    u32 passedCount = a.GetCount() > 0 ? a.GetCount() - 1 : 0;
    if (passedCount > kClientFunctionValues)
        passedCount = kClientFunctionValues;
    // Runs over all 32 slots, not just the passed ones. A host that reads past its count finds
    // nil, and a result it reports but never wrote is nil too: reporting 3 after writing 2 gives
    // nil as the third.
    for (u32 i = 0; i < kClientFunctionValues; ++i)
    {
        passed[i] = i < passedCount ? ClientFunctionArgument(a.At(i + 1)) : NativeCallback::kNilValue;
        returned[i].SetNil();
    }
    const int reported = record->function(int(passedCount), passed, returned);
    // The sign is tested before the cast, as -1 turned into a u32 would count as 32 results. So -1
    // and 0 give none, 5 gives 5 and 100 gives 32. The caller's result array must have room for 32
    // values.
    const u32 available = reported <= 0                           ? 0
                          : u32(reported) < kClientFunctionValues ? u32(reported)
                                                                  : kClientFunctionValues;
    u32 copied = 0;
    for (; copied < available; ++copied)
    {
        const QelX::AIVariable &value = returned[copied];
        // A string's characters belong to the host, so they go through Text to get a copy of their
        // own; the other known types are whole in the value and are assigned as they are.
        if (value.type == QelX::AIVariable::kTypeString)
            NativeCallback::Text(results[copied], value.stringValue);
        else if (value.type == QelX::AIVariable::kTypeNil || value.type == QelX::AIVariable::kTypeNumber ||
                 value.type == QelX::AIVariable::kTypeBoolean || value.type == QelX::AIVariable::kTypeHandle)
            results[copied] = value;
        else
            break;
    }
    // Counts only what was written before the first unknown type. If the host reports a number, an
    // unknown type and another number, the script gets 1 result; skipping the middle one would
    // have moved the last into the wrong place.
    return int(copied);
}

// Pairs a slot with the callback that serves it. The second argument of InGame is the answer
// without a current game and should suit the callback's own result: false for a yes-or-no, 0 for a
// status, nil for a text that may be missing, nothing for an action. A new callback that goes
// through Kernel::GetInstance() needs the same wrapping.
const NativeCallback::Registration kSystemRegistrations[] = {
    {kNativeAPI_system_callClientFunction, InGame<SystemCallClientFunction, NoResult>},
    {kNativeAPI_system_getOSType, SystemNumber<System::GetOSType>},
    {kNativeAPI_system_getOSVersion, SystemGetOSVersion},
    {kNativeAPI_system_getOSVersionString, SystemText<System::GetOSVersionString>},
    {kNativeAPI_system_getOSLanguage, SystemNumber<System::GetOSLanguage>},
    {kNativeAPI_system_getGPUModelDescription, SystemGetGPUModelDescription},
    {kNativeAPI_system_getGPUDriverDescription, SystemGetGPUDriverDescription},
    {kNativeAPI_system_getGPUCapability, SystemGetGPUCapability},
    {kNativeAPI_system_getDeviceUniqueIdentifier, SystemText<System::GetDeviceUniqueIdentifier>},
    {kNativeAPI_system_getDeviceModel, SystemText<System::GetDeviceModel>},
    {kNativeAPI_system_getDeviceName, SystemText<System::GetDeviceName>},
    {kNativeAPI_system_getSupportedScreenResolutionCount, SystemGetSupportedScreenResolutionCount},
    {kNativeAPI_system_getSupportedScreenResolutionAt, SystemGetSupportedScreenResolutionAt},
    {kNativeAPI_system_getCurrentScreenResolution, SystemGetCurrentScreenResolution},
    {kNativeAPI_system_getClientType, SystemGetClientType},
    {kNativeAPI_system_setWakeLock, SystemSetWakeLock},
    {kNativeAPI_system_getClipboardText, SystemGetClipboardText},
    {kNativeAPI_system_setClipboardText, SystemSetClipboardText},
    {kNativeAPI_system_getYear, SystemTime<SystemYear>},
    {kNativeAPI_system_getMonth, SystemTime<SystemMonth>},
    {kNativeAPI_system_getDayOfMonth, SystemTime<SystemDayOfMonth>},
    {kNativeAPI_system_getDayOfWeek, SystemTime<SystemDayOfWeek>},
    {kNativeAPI_system_getTimeOfDay, SystemTime<SystemPackage::SecondsSinceMidnight>},
    {kNativeAPI_system_areLocationUpdatesSupported, SystemLocationQuestion<SystemLocationSupported>},
    {kNativeAPI_system_areLocationUpdatesEnabled, SystemLocationQuestion<SystemLocationEnabled>},
    {kNativeAPI_system_enableLocationUpdates, SystemLocationEnable<&LocationManager::EnableLocationUpdates>},
    {kNativeAPI_system_getLastKnownLocation, SystemGetLastKnownLocation},
    {kNativeAPI_system_areHeadingUpdatesSupported, SystemLocationQuestion<SystemHeadingSupported>},
    {kNativeAPI_system_areHeadingUpdatesEnabled, SystemLocationQuestion<SystemHeadingEnabled>},
    {kNativeAPI_system_enableHeadingUpdates, SystemLocationEnable<&LocationManager::EnableHeadingUpdates>},
    {kNativeAPI_system_getLastKnownHeading, SystemHeading<&LocationManager::GetLastKnownHeading>},
    {kNativeAPI_system_getLastKnownTrueHeading, SystemHeading<&LocationManager::GetLastKnownTrueHeading>},
    {kNativeAPI_system_hasPersistentStorageManager, SystemHasPersistentStorageManager},
    {kNativeAPI_system_openPersistentStorageManager, SystemOpenPersistentStorageManager},
    {kNativeAPI_system_openURL, InGame<SystemOpenURL, NoResult>},
    {kNativeAPI_system_getHomeDirectory, SystemDirectory<SystemPackage::GetHomeDirectory>},
    {kNativeAPI_system_getDocumentsDirectory, SystemDirectory<SystemPackage::GetDocumentsDirectory>},
    {kNativeAPI_system_getPicturesDirectory, SystemDirectory<SystemPackage::GetPicturesDirectory>},
    {kNativeAPI_system_findFiles, SystemFindFiles},
    {kNativeAPI_system_findDirectories, SystemFindDirectories},
    {kNativeAPI_system_install, InGame<SystemInstall, NoResult>},
    {kNativeAPI_system_isInstalled, InGame<SystemIsInstalled, FalseResult>},
    {kNativeAPI_system_getInstallationStatus, InGame<SystemGetInstallationStatus, ZeroResult>},
    // Registered a second time, as the engine's list of registrations has it: the slot stays
    // as one registration leaves it, and the registrations made (the count logged) are 1,443
    // for the 1,442 slots.
    {kNativeAPI_system_getInstallationStatus, InGame<SystemGetInstallationStatus, ZeroResult>},
    {kNativeAPI_system_launch, InGame<SystemLaunch, FalseResult>},
    {kNativeAPI_system_getUnixTimestampString, SystemGetUnixTimestampString},
    {kNativeAPI_system_getDirectoryFreeSpace, SystemGetDirectoryFreeSpace},
    {kNativeAPI_system_getClientConfigString, InGame<SystemGetClientConfigString, NilResult>},
    {kNativeAPI_system_getCurrentScreenPixelAspectRatio, SystemGetCurrentScreenPixelAspectRatio},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetSystemRegistrations()
{
    // Hands out a pointer to the table, not a copy; the table lives as long as the program, so the
    // list may be kept. The count follows from the array's size, so a new row needs no other
    // change here, and it includes the slot that is listed twice.
    return {kSystemRegistrations, sizeof(kSystemRegistrations) / sizeof(kSystemRegistrations[0])};
}
