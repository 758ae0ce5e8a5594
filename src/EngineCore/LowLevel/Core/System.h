// System information: platform, language, device, directories, time, the device identifier,
// the display wake lock and the other facts the engine and the script package `system` ask.
#pragma once

#include "EngineCore/LowLevel/Core/DateTime.h"

class String;

// Free functions over process-wide state; main thread only. Values that cannot change
// are computed on first use and kept; a query that failed is tried again next time.
class System
{
  public:
    // The value of system.kOSTypeBlackBerry.
    static const u32 kOSTypeBlackBerry = 23;

    // Language indices, the values of the script constants system.kLanguage*.
    enum Language : u32
    {
        kLanguageUnknown = 0,
        kLanguageAlbanian = 1,
        kLanguageArabic = 2,
        kLanguageBulgarian = 4,
        kLanguageCatalan = 5,
        kLanguageSimplifiedChinese = 6,
        kLanguageCzech = 7,
        kLanguageDanish = 8,
        kLanguageDutch = 9,
        kLanguageEnglish = 10,
        kLanguageFinnish = 11,
        kLanguageFrench = 12,
        kLanguageGerman = 13,
        kLanguageGreek = 14,
        kLanguageHebrew = 15,
        kLanguageHungarian = 16,
        kLanguageIcelandic = 17,
        kLanguageItalian = 18,
        kLanguageJapanese = 19,
        kLanguageKorean = 20,
        kLanguageNorwegian = 21,
        kLanguagePolish = 22,
        kLanguagePortuguese = 23,
        kLanguageRomanian = 25,
        kLanguageRussian = 26,
        kLanguageSerboCroatian = 27,
        kLanguageSlovak = 28,
        kLanguageSpanish = 29,
        kLanguageSwedish = 30,
        kLanguageThai = 31,
        kLanguageTurkish = 32,
        kLanguageUrdu = 33,
        kLanguageTraditionalChinese = 34,
        kLanguageBrazilianPortuguese = 35,
        kLanguageBritishEnglish = 36,
    };

    static u32 GetOSType();

    // The cached language; while it is unknown, reads the platform's locale first.
    static u32 GetOSLanguage();
    // Sets the cached language; 0 makes the next query read the locale again.
    static void SetOSLanguage(u32 language);
    // The language of a locale text ("fr_FR" gives French): the first two-letter code the
    // lower-cased text begins with; "zh" is traditional Chinese when the text also holds
    // "tw" or "hant". 0 when no code fits.
    static void SetLanguageFromLocale(const char *text);

    // The build stamp YYYYMMDD.HHMMSS of this engine.
    static const char *GetBuildDate();
    static const char *GetDisplayAdapterDriverInfo();
    static u32 GetDisplayAdapterMemorySize();

    static const char *GetDeviceModel();
    // The host's node name; empty when the system cannot tell.
    static const char *GetDeviceName();
    // The operating system's name ("QNX" when the system cannot tell).
    static const char *GetOSVersionString();
    // The release numbers of the operating system; false when its release is unknown.
    static bool GetOSVersion(u32 &major, u32 &minor, u32 &bugfix);
    // The rule GetOSVersion applies to a release text: three characters read as
    // "major.minor", anything else as "major.minor.bugfix"; numbers not read stay 0.
    static void ParseOSVersion(const char *release, u32 &major, u32 &minor, u32 &bugfix);

    // Directories: `out` receives the path when there is one and is left as it was
    // otherwise; each returns whether `out` is not empty afterwards. Home is HOME and temp
    // is TEMP; pictures and documents are the "shared/photos" and "shared/documents"
    // folders beside an application data folder ending in "/data" (else HOME itself).
    static bool GetHomeDirectory(String &out);
    static bool GetTempDirectory(String &out);
    static bool GetPicturesDirectory(String &out);
    static bool GetDocumentsDirectory(String &out);

    // The C library's time, at its full width.
    static s64 GetUnixTimestamp();
    static bool GetLocalTime(DateTime &out);

    // 32 lowercase hexadecimal digits that stay the same for this device, or "" when the
    // device PIN cannot be read (the next call tries again).
    static const char *GetDeviceUniqueIdentifier();
    // A small text file whole (a platform status object); "" on any failure.
    static String ReadSmallTextFile(const char *path);

    // Keeps the display on (or lets it dim) while the main window exists; without a
    // window nothing changes. GetWakeLock answers the last value applied.
    static void SetWakeLock(bool on);
    // The platform window of the engine's main render target (null when it has none); the
    // engine sets it whenever its main render target changes.
    static void SetMainWindow(void *window);
    static bool GetWakeLock();

    // Not offered on this platform: setting does nothing and the text is null.
    static void SetClipboardText(const char *text);
    static const char *GetClipboardText();
    // Notice of the game's viewport rotation (0, -90, 180 or 90); nothing to do here.
    static void SetScreenRotation(s32 degrees);

    // The two host values handed to native plug-ins (index 0 or 1); nothing sets them.
    static void *GetNativePluginHostValue(u32 index);

    // Forgets every cached value and the wake lock, as at start-up; for tests.
    static void ClearCaches();
};
