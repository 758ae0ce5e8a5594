// The script package "system": scripts learn on what they run (operating system, language,
// graphics processor and its capabilities, device identity, screen modes, client type and
// options) and reach the host's services (AIScriptAPI_System_Host.cpp). This file holds the
// package object with its records and the information functions; none takes a handle.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::SystemHost;
using namespace AIScriptAPI::SystemPackage;

namespace
{
// The number must be compared with the kOSType constants below: a result of 10 matches
// kOSTypeAndroid. As in the other functions here, the returned int is the number of results left
// on the Lua stack, and PushNumber supplies the 1 for its single value.
int GetOSType(lua_State *L)
{
    return PushNumber(L, f32(System::GetOSType()));
}

// system.getOSVersion ( ) -> nMajor, nMinor, nBugfix; 0 for each part that cannot be read.
int GetOSVersion(lua_State *L)
{
    u32 major = 0, minor = 0, bugfix = 0;
    // A failed call may leave some of the three variables written, so they are all cleared again
    // and the script gets 0, 0, 0 rather than a partly filled version.
    if (!System::GetOSVersion(major, minor, bugfix))
        major = minor = bugfix = 0;
    // Lua hands results over in the order they were pushed, so major has to go first and the
    // returned 3 must match the number of pushes.
    PushNumber(L, f32(major));
    PushNumber(L, f32(minor));
    PushNumber(L, f32(bugfix));
    return 3;
}

int GetOSVersionString(lua_State *L)
{
    return PushText(L, System::GetOSVersionString());
}

// Serves two records in kFunctions, getOSLanguage and getLanguage, so a change here alters both
// script functions. The number is meant for comparison with the kLanguage constants.
int GetOSLanguage(lua_State *L)
{
    return PushNumber(L, f32(System::GetOSLanguage()));
}

// The renderer and version texts the driver reported at start; "" before.
int GetGPUModelDescription(lua_State *L)
{
    const GFXDevice *device = StartedDevice();
    return PushText(L, device ? device->caps.deviceName : "");
}

// Works like getGPUModelDescription: the caps are read only through a non-null StartedDevice, and
// until then the script gets an empty text instead of nil.
int GetGPUDriverDescription(lua_State *L)
{
    const GFXDevice *device = StartedDevice();
    return PushText(L, device ? device->caps.driverName : "");
}

// system.getGPUCapability ( kCapability ) -> bSupport; false before the device started.
int GetGPUCapability(lua_State *L)
{
    const GFXDevice *device = StartedDevice();
    // The short circuit matters: HasGPUCapability takes the device by reference, so the pointer
    // may be dereferenced only after the null test. With a started device, an argument of 2
    // (kGPUCapabilityPixelShaderSupport) ends in case 2 of its switch.
    return PushBoolean(L, device && HasGPUCapability(*device, GetUnsignedArgument(L, 1)));
}

int GetDeviceUniqueIdentifier(lua_State *L)
{
    return PushText(L, System::GetDeviceUniqueIdentifier());
}

int GetDeviceModel(lua_State *L)
{
    return PushText(L, System::GetDeviceModel());
}

int GetDeviceName(lua_State *L)
{
    return PushText(L, System::GetDeviceName());
}

// The device's list of display modes, filled when it starts.
int GetSupportedScreenResolutionCount(lua_State *L)
{
    const GFXDevice *device = StartedDevice();
    // The count is the exclusive upper bound for getSupportedScreenResolutionAt; 0 without a
    // started device means that a script looping over the modes does nothing.
    return PushNumber(L, device ? f32(device->displayModes.count) : 0.0f);
}

// system.getSupportedScreenResolutionAt ( nIndex ) -> nWidth, nHeight; nil, nil out of range.
int GetSupportedScreenResolutionAt(lua_State *L)
{
    const GFXDevice *device = StartedDevice();
    const u32 index = GetUnsignedArgument(L, 1);
    // Indices start at 0: with 3 modes, 0 to 2 are valid and 3 gives nil, nil. The device test
    // comes first because the count is read through the pointer, and the range test must pass
    // before items is indexed.
    if (!device || index >= device->displayModes.count)
        return PushNils(L, 2);
    PushNumber(L, device->displayModes.items[index].width);
    // PushNumber returns 1 for the height, and the added 1 stands for the width pushed just
    // before, which makes two results.
    return 1 + PushNumber(L, device->displayModes.items[index].height);
}

// system.getCurrentScreenResolution ( ) -> nWidth, nHeight; nil, nil without a device.
int GetCurrentScreenResolution(lua_State *L)
{
    // Takes the device straight from the context instead of through StartedDevice, so
    // IsInitialized is not consulted here; GetCurrentDisplaySize reports by its own result whether
    // there is a size.
    const GFXDevice *device = DeviceContext::Get().graphicsDevice;
    u16 size[2];
    // The size array is not initialised, so its elements may be read only after
    // GetCurrentDisplaySize has answered true. Either failure gives two nils, keeping the number
    // of results the same as on success.
    if (!device || !device->GetCurrentDisplaySize(size))
        return PushNils(L, 2);
    PushNumber(L, size[0]);
    return 1 + PushNumber(L, size[1]);
}

// Falls back to 1, the ratio of square pixels, when there is no device, so a script can multiply
// or divide by the result without testing it. Like getCurrentScreenResolution, it does not ask
// whether the device has started.
int GetCurrentScreenPixelAspectRatio(lua_State *L)
{
    const GFXDevice *device = DeviceContext::Get().graphicsDevice;
    return PushNumber(L, device ? device->pixelAspectRatio : 1.0f);
}

int GetClientType(lua_State *L)
{
    // The qualification is required: inside this unnamed namespace the plain name finds the Lua
    // function itself, which takes a lua_State, and hides the one in SystemPackage.
    return PushNumber(L, f32(SystemPackage::GetClientType()));
}

// system.getClientConfigString ( sName ) -> sValue; nil for a name the host never set.
int GetClientConfigString(lua_State *L)
{
    const char *name = GetStringArgument(L, 1);
    // GetStringArgument may give null, which is replaced by an empty text before the String is
    // built, so a missing argument becomes a lookup of the empty name.
    const String *value = Kernel::GetInstance()->FindClientOption(String(name ? name : ""));
    // The pointer tells a missing option from an empty one: an option that exists with an empty
    // value yields an empty text, and only a name that is not found yields nil.
    return value ? PushString(L, *value) : PushNil(L);
}

// Each record gives the script name, the C++ function, then the results before the arguments:
// findFiles has "bFound" first and "tResult, sDirectory, sFilter" after it. The entries from
// callClientFunction to launch are defined in SystemHost. Some of their names, such as
// GetHomeDirectory and FindFiles, also exist in SystemPackage with other signatures; the type of
// the record's function field selects the overload that takes a lua_State.
const AIFunctionRecord kFunctions[] = {
    {"getOSType", GetOSType, "kType", "", "", 0},
    {"getOSVersion", GetOSVersion, "nMajor, nMinor, nBugfix", "", "", 0},
    {"getOSVersionString", GetOSVersionString, "sVersion", "", "", 0},
    {"getOSLanguage", GetOSLanguage, "kLanguage", "", "", 0},
    {"getGPUModelDescription", GetGPUModelDescription, "sModelDescription", "", "", 0},
    {"getGPUDriverDescription", GetGPUDriverDescription, "sDriverDescription", "", "", 0},
    {"getGPUCapability", GetGPUCapability, "bSupport", "kCapability", "", 0},
    {"getDeviceUniqueIdentifier", GetDeviceUniqueIdentifier, "sIdentifier", "", "", 0},
    {"getDeviceModel", GetDeviceModel, "sModel", "", "", 0},
    {"getDeviceName", GetDeviceName, "sName", "", "", 0},
    {"getSupportedScreenResolutionCount", GetSupportedScreenResolutionCount, "nCount", "", "", 0},
    {"getSupportedScreenResolutionAt", GetSupportedScreenResolutionAt, "nWidth, nHeight", "nIndex", "", 0},
    {"getCurrentScreenResolution", GetCurrentScreenResolution, "nWidth, nHeight", "", "", 0},
    {"getCurrentScreenPixelAspectRatio", GetCurrentScreenPixelAspectRatio, "nRatio", "", "", 0},
    {"getClientType", GetClientType, "kType", "", "", 0},
    {"getClientConfigString", GetClientConfigString, "sValue", "sName", "", 1},
    {"callClientFunction", CallClientFunction, "...", "sName, ...", "", 0},
    {"setWakeLock", SetWakeLock, "", "bSet", "", 0},
    {"getClipboardText", GetClipboardText, "sText", "", "", 0},
    {"setClipboardText", SetClipboardText, "", "sText", "", 0},
    {"getYear", GetYear, "nYear", "", "", 0},
    {"getMonth", GetMonth, "nMonth", "", "", 0},
    {"getDayOfMonth", GetDayOfMonth, "nDayOfMonth", "", "", 0},
    {"getDayOfWeek", GetDayOfWeek, "nDayOfWeek", "", "", 0},
    {"getTimeOfDay", GetTimeOfDay, "nTimeOfDay", "", "", 0},
    {"getUnixTimestampString", GetUnixTimestampString, "sUnixTimestamp", "", "", 0},
    {"areLocationUpdatesSupported", AreLocationUpdatesSupported, "bYes", "", "", 0},
    {"areLocationUpdatesEnabled", AreLocationUpdatesEnabled, "bYes", "", "", 0},
    {"enableLocationUpdates", EnableLocationUpdates, "bOK", "bEnable", "", 0},
    {"getLastKnownLocation", GetLastKnownLocation, "nLatitude, nLongitude, nAltitude", "", "", 0},
    {"areHeadingUpdatesSupported", AreHeadingUpdatesSupported, "bYes", "", "", 0},
    {"areHeadingUpdatesEnabled", AreHeadingUpdatesEnabled, "bYes", "", "", 0},
    {"enableHeadingUpdates", EnableHeadingUpdates, "bOK", "bEnable", "", 0},
    {"getLastKnownHeading", GetLastKnownHeading, "nHeading", "", "", 0},
    {"getLastKnownTrueHeading", GetLastKnownTrueHeading, "nHeading", "", "", 0},
    {"hasPersistentStorageManager", HasPersistentStorageManager, "bYes", "", "", 0},
    {"openPersistentStorageManager", OpenPersistentStorageManager, "bOK", "", "", 0},
    {"openURL", OpenURL, "", "sURL, sTarget", "Call this function to open an URL.", 0},
    {"getHomeDirectory", GetHomeDirectory, "sPath", "", "", 0},
    {"getDocumentsDirectory", GetDocumentsDirectory, "sPath", "", "", 0},
    {"getPicturesDirectory", GetPicturesDirectory, "sPath", "", "", 0},
    {"findFiles", FindFiles, "bFound", "tResult, sDirectory, sFilter", "", 0},
    {"findDirectories", FindDirectories, "bFound", "tResult, sDirectory", "", 0},
    {"getDirectoryFreeSpace", GetDirectoryFreeSpace, "nSizeInKb", "sDirectory", "", 0},
    {"install", Install, "", "sPackURI", "", 0},
    {"isInstalled", IsInstalled, "bYes", "sPackURI", "", 0},
    {"getInstallationStatus", GetInstallationStatus, "nStatus", "sPackURI", "", 0},
    {"launch", Launch, "bOK", "sPackURI, sConfURI", "", 0},
    {"getLanguage", GetOSLanguage, "kLanguage", "", "", 1},
};

// The values are written out and do not follow from the position in the array: kOSTypeLinux comes
// first with 4, and no language has the number 3 or 24. They have to agree with the code that
// produces or takes them: the kGPUCapability numbers are the case labels in HasGPUCapability, and
// the kClientType numbers repeat the ClientType enum further down. Changing one side alone would
// make scripts test for the wrong thing.
const AIConstantRecord kConstants[] = {
    {"kOSTypeLinux", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kOSTypeMac", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kOSTypeSymbian", AIConstantRecord::kTypeNumber, 6.0f, 0},
    {"kOSTypeWindows", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kOSTypeWindowsCE", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kOSTypeIPhone", AIConstantRecord::kTypeNumber, 7.0f, 0},
    {"kOSTypeWii", AIConstantRecord::kTypeNumber, 8.0f, 0},
    {"kOSTypeAngstrom", AIConstantRecord::kTypeNumber, 9.0f, 0},
    {"kOSTypeAndroid", AIConstantRecord::kTypeNumber, 10.0f, 0},
    {"kOSTypePSP", AIConstantRecord::kTypeNumber, 11.0f, 0},
    {"kOSTypePalm", AIConstantRecord::kTypeNumber, 12.0f, 0},
    {"kOSTypePS3", AIConstantRecord::kTypeNumber, 13.0f, 0},
    {"kOSTypeXbox360", AIConstantRecord::kTypeNumber, 5.0f, 0},
    {"kOSType3DS", AIConstantRecord::kTypeNumber, 16.0f, 0},
    {"kOSTypeBada", AIConstantRecord::kTypeNumber, 17.0f, 0},
    {"kOSTypeBrew", AIConstantRecord::kTypeNumber, 18.0f, 0},
    {"kOSTypeBlackBerry", AIConstantRecord::kTypeNumber, 23.0f, 0},
    {"kOSTypePSVita", AIConstantRecord::kTypeNumber, 22.0f, 0},
    {"kClientTypeStandalone", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kClientTypeEmbedded", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kClientTypeEditor", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kLanguageUnknown", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kLanguageAlbanian", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kLanguageArabic", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kLanguageBulgarian", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kLanguageCatalan", AIConstantRecord::kTypeNumber, 5.0f, 0},
    {"kLanguageCzech", AIConstantRecord::kTypeNumber, 7.0f, 0},
    {"kLanguageDanish", AIConstantRecord::kTypeNumber, 8.0f, 0},
    {"kLanguageDutch", AIConstantRecord::kTypeNumber, 9.0f, 0},
    {"kLanguageEnglish", AIConstantRecord::kTypeNumber, 10.0f, 0},
    {"kLanguageFinnish", AIConstantRecord::kTypeNumber, 11.0f, 0},
    {"kLanguageFrench", AIConstantRecord::kTypeNumber, 12.0f, 0},
    {"kLanguageGerman", AIConstantRecord::kTypeNumber, 13.0f, 0},
    {"kLanguageGreek", AIConstantRecord::kTypeNumber, 14.0f, 0},
    {"kLanguageHebrew", AIConstantRecord::kTypeNumber, 15.0f, 0},
    {"kLanguageHungarian", AIConstantRecord::kTypeNumber, 16.0f, 0},
    {"kLanguageIcelandic", AIConstantRecord::kTypeNumber, 17.0f, 0},
    {"kLanguageItalian", AIConstantRecord::kTypeNumber, 18.0f, 0},
    {"kLanguageJapanese", AIConstantRecord::kTypeNumber, 19.0f, 0},
    {"kLanguageKorean", AIConstantRecord::kTypeNumber, 20.0f, 0},
    {"kLanguageNorwegian", AIConstantRecord::kTypeNumber, 21.0f, 0},
    {"kLanguagePolish", AIConstantRecord::kTypeNumber, 22.0f, 0},
    {"kLanguagePortuguese", AIConstantRecord::kTypeNumber, 23.0f, 0},
    {"kLanguageRomanian", AIConstantRecord::kTypeNumber, 25.0f, 0},
    {"kLanguageRussian", AIConstantRecord::kTypeNumber, 26.0f, 0},
    {"kLanguageSerboCroatian", AIConstantRecord::kTypeNumber, 27.0f, 0},
    {"kLanguageSlovak", AIConstantRecord::kTypeNumber, 28.0f, 0},
    {"kLanguageSpanish", AIConstantRecord::kTypeNumber, 29.0f, 0},
    {"kLanguageSwedish", AIConstantRecord::kTypeNumber, 30.0f, 0},
    {"kLanguageThai", AIConstantRecord::kTypeNumber, 31.0f, 0},
    {"kLanguageTurkish", AIConstantRecord::kTypeNumber, 32.0f, 0},
    {"kLanguageUrdu", AIConstantRecord::kTypeNumber, 33.0f, 0},
    {"kLanguageSimplifiedChinese", AIConstantRecord::kTypeNumber, 6.0f, 0},
    {"kLanguageTraditionalChinese", AIConstantRecord::kTypeNumber, 34.0f, 0},
    {"kLanguageBrazilianPortuguese", AIConstantRecord::kTypeNumber, 35.0f, 0},
    {"kLanguageBritishEnglish", AIConstantRecord::kTypeNumber, 36.0f, 0},
    {"kGPUCapabilityHardwareRenderingSupport", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kGPUCapabilityVertexShaderSupport", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kGPUCapabilityPixelShaderSupport", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kGPUCapabilityBloomFilterSupport", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kGPUCapabilityMonochromeFilterSupport", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kGPUCapabilityDynamicShadowsSupport", AIConstantRecord::kTypeNumber, 5.0f, 0},
    {"kGPUCapabilityMotionBlurFilterSupport", AIConstantRecord::kTypeNumber, 6.0f, 0},
    {"kGPUCapabilityDepthBlurFilterSupport", AIConstantRecord::kTypeNumber, 7.0f, 0},
    {"kGPUCapabilityDistortionFilterSupport", AIConstantRecord::kTypeNumber, 8.0f, 0},
    {"kGPUCapabilityHardwareOcclusionSupport", AIConstantRecord::kTypeNumber, 9.0f, 0},
    {"kGPUCapabilityContrastFilterSupport", AIConstantRecord::kTypeNumber, 10.0f, 0},
    {"kGPUCapabilityVelocityBlurFilterSupport", AIConstantRecord::kTypeNumber, 11.0f, 0},
    {"kGPUCapabilityDistortionMapFilterSupport", AIConstantRecord::kTypeNumber, 12.0f, 0},
    {"kGPUCapabilitySoftParticlesSupport", AIConstantRecord::kTypeNumber, 13.0f, 0},
    {"kGPUCapabilityAntialiasingFilterSupport", AIConstantRecord::kTypeNumber, 14.0f, 0},
    {"kGPUCapabilityDistortionMeshFilterSupport", AIConstantRecord::kTypeNumber, 15.0f, 0},
    {"kGPUCapabilityAnisotropicTextureFilteringSupport", AIConstantRecord::kTypeNumber, 16.0f, 0},
};

// A view of the two tables above with no state of its own. A caller asks for a count and then
// fetches records by index below it.
class AIScriptAPI_System final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "system"; }
    // Both counts come from the array sizes, so adding a record to a table is enough to publish
    // it; no number needs updating.
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    // The index is not checked here, so the caller must keep it below GetFunctionCount(), and
    // likewise below GetConstantCount() for constants. The returned pointers refer to static
    // arrays: they stay valid while the program runs and must not be freed.
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

// The only instance, with static storage; GetSystemPackage gives out its address.
AIScriptAPI_System package;
} // namespace

// The graphics device once it started; null before.
const GFXDevice *AIScriptAPI::SystemPackage::StartedDevice()
{
    // A device object can exist before it is initialised, so both conditions are tested and both
    // failures look the same to the caller. The context is asked again on each call, so a device
    // that starts later is noticed without any reset.
    const GFXDevice *device = DeviceContext::Get().graphicsDevice;
    return device && device->IsInitialized() ? device : nullptr;
}

// Whether the started device offers the capability; the post-effect filters need the
// filter flag, fragment programs and a render-target format for them, and the depth-based
// ones depth textures and depth effects as well, unless depth effects are switched off.
bool AIScriptAPI::SystemPackage::HasGPUCapability(const GFXDevice &device, u32 capability)
{
    const GFXDeviceCaps &caps = device.caps;
    // Computed once because ten of the cases below build on it. Either of the two target formats
    // is enough here, unlike in case 14, which insists on format A.
    const bool filters = device.postEffectsAvailable && caps.fragmentPrograms &&
                         (caps.hasFilterTargetFormatA || caps.hasFilterTargetFormatB);
    // The labels are the values of the kGPUCapability constants in kConstants, so a new capability
    // needs an entry there and a case here.
    switch (capability)
    {
    case 0:
        return caps.hasHardwareRendering;
    case 1:
        return caps.vertexPrograms;
    case 2:
        return caps.fragmentPrograms;
    // Bloom, monochrome, motion blur, distortion, contrast, distortion map and distortion mesh
    // share one answer, as none of them needs depth.
    case 3:
    case 4:
    case 6:
    case 8:
    case 10:
    case 12:
    case 15:
        return filters;
    case 5:
        // Dynamic shadows do not use the filters condition: they need the post-effect flag, but
        // neither fragment programs nor a filter target format is asked for, only depth textures
        // and shadow maps.
        return device.postEffectsAvailable && caps.hasDepthTextures && caps.hasShadowMaps;
    case 7:
    case 11:
    case 13:
        // Depth blur, velocity blur and soft particles. Example: a device that meets the filters
        // condition and has depth textures, but has depthEffectsDisabled set, answers true for
        // bloom (3) and false for depth blur (7).
        return filters && caps.hasDepthTextures && device.depthEffectsSupported &&
               !device.depthEffectsDisabled;
    case 9:
        return caps.hasOcclusionQueries;
    case 14:
        // Antialiasing is tied to one driver type and to format A. A device with only format B can
        // therefore offer bloom and still answer false here. The post-effect flag is not part of
        // this test.
        return device.GetDriverType() == kGFXDriverReserved1 && caps.fragmentPrograms &&
               caps.hasFilterTargetFormatA;
    case 16:
        return caps.hasAnisotropicFiltering;
    // Scripts can pass any number, so values without a case, such as 17, count as unsupported
    // instead of being an error.
    default:
        return false;
    }
}

namespace
{
// Names for the numbers GetClientType returns. They must stay equal to the kClientType entries in
// kConstants, which are separate literals that the compiler does not compare with these.
enum ClientType : u32
{
    kClientTypeStandalone = 0,
    kClientTypeEmbedded = 1,
    kClientTypeEditor = 2,
};
} // namespace

// From the kernel's run mode: 0 is an authoring host, 1 a player, embedded or not.
u32 AIScriptAPI::SystemPackage::GetClientType()
{
    const Kernel *kernel = Kernel::GetInstance();
    const u32 mode = kernel->GetClientFlag();
    // Tested first, so mode 0 gives the editor type whatever GetEmbedded would say.
    if (mode == 0)
        return kClientTypeEditor;
    // Only the exact pair of mode 1 and embedded 1 counts as embedded.
    if (mode == 1 && kernel->GetEmbedded() == 1)
        return kClientTypeEmbedded;
    // Everything left over lands here: mode 1 with another embedded value, and also any mode other
    // than 0 and 1.
    return kClientTypeStandalone;
}

// The way to the package from outside, since its class and instance are local to this source file.
// Each call returns the same static object, which the caller must not delete.
AIScriptPackage *AIScriptAPI::GetSystemPackage()
{
    return &package;
}
