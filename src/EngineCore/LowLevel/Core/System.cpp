// System information: the platform-independent rules over the host's answers, with the
// caches that keep what cannot change. Host services come from SystemPlatform.
#include "EngineCore/LowLevel/Core/System.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/SystemPlatform.h"

namespace
{
// Answers questions about the host: OS, device, language, directories, time and build date. Most
// text answers follow one path: a getter looks at a static buffer, where an empty first character
// means "not known yet", fills it from the platform, the environment or uname, and returns the
// buffer itself. A failed fill leaves the buffer empty, so the next call usually tries again.
// ClearCaches empties these buffers, which also changes the text behind pointers handed out
// earlier.
const u32 kTextCache = 255;
const u32 kPathCache = 512;
// Platform status objects are small; this holds the device properties whole.
const u32 kSmallTextFileLimit = 4096;
// Prefixed to the device PIN before hashing, so the identifier does not give the PIN away.
const char kIdentifierSalt[] = "@Wn4#";

// Zero means no language has been settled yet, so GetOSLanguage asks the platform.
u32 language;
char deviceModel[kTextCache];
char deviceName[kTextCache];
char osRelease[kTextCache];
char osName[kTextCache];
char deviceIdentifier[kTextCache];
char homeDirectory[kPathCache];
char picturesDirectory[kPathCache];
char documentsDirectory[kPathCache];
char tempDirectory[kPathCache];
char buildDate[16];
// The display is kept awake until a script says otherwise.
bool wakeLock = true;
// The platform window of the engine's main render target, or null.
void *mainWindow;
void *nativePluginHostValues[2];

struct LanguageCode
{
    // Two letters and the NUL; only the two letters are compared.
    char code[3];
    u32 language;
};
const LanguageCode kLanguageCodes[] = {
    {"al", System::kLanguageAlbanian},
    {"ar", System::kLanguageArabic},
    {"bg", System::kLanguageBulgarian},
    {"ca", System::kLanguageCatalan},
    {"zh", System::kLanguageSimplifiedChinese},
    {"cs", System::kLanguageCzech},
    {"da", System::kLanguageDanish},
    {"nl", System::kLanguageDutch},
    {"en", System::kLanguageEnglish},
    {"fi", System::kLanguageFinnish},
    {"fr", System::kLanguageFrench},
    {"de", System::kLanguageGerman},
    {"el", System::kLanguageGreek},
    {"he", System::kLanguageHebrew},
    {"hu", System::kLanguageHungarian},
    {"is", System::kLanguageIcelandic},
    {"it", System::kLanguageItalian},
    {"ja", System::kLanguageJapanese},
    {"ko", System::kLanguageKorean},
    {"no", System::kLanguageNorwegian},
    {"pl", System::kLanguagePolish},
    {"pt", System::kLanguagePortuguese},
    {"ro", System::kLanguageRomanian},
    {"ru", System::kLanguageRussian},
    {"sh", System::kLanguageSerboCroatian},
    {"sk", System::kLanguageSlovak},
    {"es", System::kLanguageSpanish},
    {"sv", System::kLanguageSwedish},
    {"th", System::kLanguageThai},
    {"tr", System::kLanguageTurkish},
    {"ur", System::kLanguageUrdu},
};

// Copies at most capacity - 1 characters and the NUL.
void CopyTruncated(char *cache, u32 capacity, const char *text)
{
    // The capacity must be at least 1, because the NUL takes one place. With a capacity of 255, a
    // text of 300 characters keeps its first 254.
    size_t length = strlen(text);
    if (length >= capacity)
        length = capacity - 1;
    memcpy(cache, text, length);
    cache[length] = '\0';
}

// Fills a path cache from an environment variable, optionally replacing the last four
// characters of a ".../xxxx" value by `replacement`. A value too long for the cache is
// refused rather than cut, which would name another directory.
void FillDirectory(char *cache, const char *variable, const char *replacement)
{
    // A filled cache wins, so later changes to the environment variable go unseen until
    // ClearCaches.
    if (cache[0])
        return;
    const char *value = getenv(variable);
    if (!value)
        return;
    size_t keep = strlen(value);
    const char *tail = "";
    // The '/' must stand right before the last four characters. With "shared/photos", "/a/data"
    // has 7 characters and a '/' at index 2, so 3 are kept and the result is "/a/shared/photos". A
    // value of another shape is stored whole, without the replacement.
    if (replacement && keep > 4 && value[keep - 5] == '/')
    {
        keep -= 4;
        tail = replacement;
    }
    // The >= leaves room for the NUL that strcpy writes after the tail.
    if (keep + strlen(tail) >= kPathCache)
        return;
    memcpy(cache, value, keep);
    strcpy(cache + keep, tail);
}

bool AnswerDirectory(const char *cache, String &out)
{
    // An empty cache leaves the caller's text as it was, and the result then tells whether that
    // text is empty.
    if (cache[0])
        out.AssignText(cache);
    return !out.IsEmpty();
}

bool FillFromUname()
{
    // One uname call fills all three buffers, so any one of them being set counts as done.
    // ClearCaches must therefore empty them together.
    if (osName[0] || osRelease[0] || deviceName[0])
        return true;
    utsname names;
    if (uname(&names) != 0)
        return false;
    CopyTruncated(osName, kTextCache, names.sysname);
    CopyTruncated(osRelease, kTextCache, names.release);
    CopyTruncated(deviceName, kTextCache, names.nodename);
    return true;
}

inline char FoldToLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
} // namespace

u32 System::GetOSType()
{
    return kOSTypeBlackBerry;
}

u32 System::GetOSLanguage()
{
    // A value set through SetOSLanguage is returned here too; setting 0 makes the next call
    // consult the locale again.
    if (language)
        return language;
    String locale;
    if (SystemPlatform::GetLocale(locale))
        SetLanguageFromLocale(locale.GetBuffer());
    return language;
}

void System::SetOSLanguage(u32 index)
{
    language = index;
}

void System::SetLanguageFromLocale(const char *text)
{
    // Set first, so that an empty locale or one matching no table entry ends as unknown rather
    // than keeping the previous language.
    language = kLanguageUnknown;
    if (!text || !*text)
        return;
    String lower(text);
    char *c = lower.GetData();
    if (!c)
        return;
    // The table and the "tw" and "hant" checks are in lower case, so the copy is folded in place
    // before any comparison.
    for (; *c; ++c)
        *c = FoldToLower(*c);
    const char *folded = lower.GetBuffer();
    for (const LanguageCode &entry : kLanguageCodes)
    {
        if (strncmp(folded, entry.code, 2) != 0)
            continue;
        language = entry.language;
        // Chinese has one table entry, and the rest of the locale picks the script: "zh_TW" folds
        // to "zh_tw", contains "tw" and becomes traditional, while "zh_CN" stays simplified.
        if (language == kLanguageSimplifiedChinese && (strstr(folded, "tw") || strstr(folded, "hant")))
            language = kLanguageTraditionalChinese;
        return;
    }
}

const char *System::GetBuildDate()
{
    if (buildDate[0])
        return buildDate;
    // __DATE__ is "Mmm dd yyyy" (day padded with a blank), __TIME__ "hh:mm:ss".
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char *date = __DATE__;
    const char *time = __TIME__;
    u32 month = 0;
    // Compares whole three-letter groups, so a match cannot straddle two months; "Mar" stops at
    // index 2.
    while (month < 12 && strncmp(kMonths + 3 * month, date, 3) != 0)
        ++month;
    // Builds year, month, day, a dot and the time without colons: 15 characters and the NUL. For
    // "Mar  5" the month index 2 gives '0' and '3', and the blank before the 5 becomes '0' in the
    // loop below, making "0305".
    const char stamp[16] = {date[7],
                            date[8],
                            date[9],
                            date[10],
                            char('0' + (month + 1) / 10),
                            char('0' + (month + 1) % 10),
                            date[4],
                            date[5],
                            '.',
                            time[0],
                            time[1],
                            time[3],
                            time[4],
                            time[6],
                            time[7],
                            '\0'};
    for (u32 i = 0; i < 15; ++i)
        buildDate[i] = stamp[i] == ' ' ? '0' : stamp[i];
    buildDate[15] = '\0';
    return buildDate;
}

const char *System::GetDisplayAdapterDriverInfo()
{
    return "";
}

u32 System::GetDisplayAdapterMemorySize()
{
    return 0;
}

const char *System::GetDeviceModel()
{
    if (!deviceModel[0])
        CopyTruncated(deviceModel, kTextCache, "PlayBook");
    return deviceModel;
}

const char *System::GetDeviceName()
{
    FillFromUname();
    return deviceName;
}

const char *System::GetOSVersionString()
{
    // Once stored, the fallback name makes FillFromUname report success, so uname is not asked
    // again until ClearCaches.
    if (!FillFromUname() && !osName[0])
        CopyTruncated(osName, kTextCache, "QNX");
    return osName;
}

bool System::GetOSVersion(u32 &major, u32 &minor, u32 &bugfix)
{
    FillFromUname();
    // On failure the three outputs are left untouched.
    if (!osRelease[0])
        return false;
    ParseOSVersion(osRelease, major, minor, bugfix);
    return true;
}

void System::ParseOSVersion(const char *release, u32 &major, u32 &minor, u32 &bugfix)
{
    // Numbers that sscanf does not reach stay 0: "6.5" gives 6, 5, 0. Text after the third number
    // is ignored.
    int numbers[3] = {0, 0, 0};
    if (strlen(release) == 3)
        sscanf(release, "%d.%d", &numbers[0], &numbers[1]);
    else
        sscanf(release, "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
    major = u32(numbers[0]);
    minor = u32(numbers[1]);
    bugfix = u32(numbers[2]);
}

bool System::GetHomeDirectory(String &out)
{
    FillDirectory(homeDirectory, "HOME", nullptr);
    return AnswerDirectory(homeDirectory, out);
}

bool System::GetTempDirectory(String &out)
{
    FillDirectory(tempDirectory, "TEMP", nullptr);
    return AnswerDirectory(tempDirectory, out);
}

bool System::GetPicturesDirectory(String &out)
{
    FillDirectory(picturesDirectory, "HOME", "shared/photos");
    return AnswerDirectory(picturesDirectory, out);
}

bool System::GetDocumentsDirectory(String &out)
{
    FillDirectory(documentsDirectory, "HOME", "shared/documents");
    return AnswerDirectory(documentsDirectory, out);
}

s64 System::GetUnixTimestamp()
{
    return s64(time(nullptr));
}

bool System::GetLocalTime(DateTime &out)
{
    // Years since 1900, as the C library counts them.
    return DateTime::FromLocalTime(time(nullptr), 0, out);
}

const char *System::GetDeviceUniqueIdentifier()
{
    if (deviceIdentifier[0])
        return deviceIdentifier;
    String path;
    // Each failure on the way returns the still empty buffer, so the identifier is looked for
    // again on the next call.
    if (!SystemPlatform::GetDevicePropertiesPath(path))
        return deviceIdentifier;
    const String properties = ReadSmallTextFile(path.GetBuffer());
    const char *pinText = strstr(properties.GetBuffer(), "devicepin::");
    unsigned int pin = 0;
    if (!pinText || sscanf(pinText, "devicepin::%x", &pin) != 1)
        return deviceIdentifier;
    // The sizeof already counts the salt's NUL, so adding 8 fits the salt, eight hex digits and
    // the terminator exactly. The %.8x pads with zeros: a PIN read as 1a2b is hashed as 00001a2b.
    char salted[sizeof(kIdentifierSalt) + 8];
    snprintf(salted, sizeof(salted), "%s%.8x", kIdentifierSalt, pin);
    const String digest = MD5::ComputeHexDigest(String(salted));
    CopyTruncated(deviceIdentifier, kTextCache, digest.GetBuffer());
    return deviceIdentifier;
}

String System::ReadSmallTextFile(const char *path)
{
    String text;
    if (!path)
        return text;
    // A regular file only: the device-properties object stands in the data directory, where
    // a FIFO planted at its name would hold the open for ever.
    const int fd = FileUtils::OpenFile(path, O_RDONLY, 0, true);
    if (fd < 0)
        return text;
    char buffer[kSmallTextFileLimit];
    ssize_t count;
    // A read broken off by a signal before any data arrived is repeated. Only one successful read
    // is made, so at most kSmallTextFileLimit bytes are taken.
    do
        count = read(fd, buffer, sizeof(buffer));
    while (count < 0 && errno == EINTR);
    close(fd);
    // The buffer has no terminator of its own, so strnlen is bounded by the bytes read; the text
    // ends at the first NUL among them. An empty file or a failed read gives an empty text.
    if (count > 0)
        text.AppendBytes(u32(strnlen(buffer, size_t(count))), buffer);
    return text;
}

void System::SetWakeLock(bool on)
{
    // Without a window the request is dropped and not remembered, so GetWakeLock keeps its former
    // answer. SetMainWindow has to come first.
    if (!mainWindow)
        return;
    SystemPlatform::SetWindowIdleMode(mainWindow, on ? 1 : 0);
    wakeLock = on;
}

void System::SetMainWindow(void *window)
{
    mainWindow = window;
}

bool System::GetWakeLock()
{
    return wakeLock;
}

void System::SetClipboardText(const char *) {}

const char *System::GetClipboardText()
{
    return nullptr;
}

void System::SetScreenRotation(s32) {}

void *System::GetNativePluginHostValue(u32 index)
{
    // Indexes past the two slots give null instead of reading beyond the array.
    return index < 2 ? nativePluginHostValues[index] : nullptr;
}

void System::ClearCaches()
{
    // Zero makes GetOSLanguage consult the locale again, which also discards a language chosen
    // through SetOSLanguage.
    language = 0;
    deviceModel[0] = deviceName[0] = osRelease[0] = osName[0] = deviceIdentifier[0] = '\0';
    homeDirectory[0] = picturesDirectory[0] = documentsDirectory[0] = tempDirectory[0] = '\0';
    buildDate[0] = '\0';
    // Resets the recorded flag only; the window's idle mode is not changed here, and the main
    // window and plugin values are kept.
    wakeLock = true;
}
