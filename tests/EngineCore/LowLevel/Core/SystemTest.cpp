// System: language from locale texts and the environment, directories, OS version, the
// device identifier and its PIN file, the wake lock, the build stamp and the fixed answers.
#include "EngineCore/LowLevel/Core/System.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

#include "EngineCore/LowLevel/Core/DynamicLibrary.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/SystemPlatform.h"
#include "TestTempDir.h"

namespace
{
// Calls System's static functions, whose answers come partly from the environment and the
// FileContext and are in part cached for the whole process. The fixture saves those sources and
// empties the caches, a test then sets its own values and queries System, and the teardown puts
// the sources back. A test that changes a source already cached must call ClearCaches first, or
// SetOSLanguage(0) for the language, before the new value shows. This list and `saved` are walked
// by the same index up to 5, so a new variable means changing the array size and both loops too.
const char *const kVariables[] = {"HOME", "TEMP", "LC_ALL", "LC_MESSAGES", "LANG"};

// Saves the environment and the file context the System reads, and starts from empty caches.
class SystemTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (u32 i = 0; i < 5; ++i)
        {
            // Presence is kept apart from the value, since getenv answers null for a missing
            // variable and teardown must unset it rather than leave it empty. The text is copied
            // because a later setenv may invalidate the pointer.
            const char *value = getenv(kVariables[i]);
            saved[i].present = value != nullptr;
            saved[i].value = value ? value : "";
        }
        savedDataPath = FileContext::Get().dataPath;
        System::ClearCaches();
    }
    void TearDown() override
    {
        for (u32 i = 0; i < 5; ++i)
        {
            if (saved[i].present)
                setenv(kVariables[i], saved[i].value.c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        FileContext::Get().SetDataPath(savedDataPath);
        // The registered window can be a local of the test body, which has ended by now, so its
        // address must not stay behind.
        System::SetMainWindow(nullptr);
        // Comes after the sources are restored, so that nothing remembered from this test's values
        // reaches the next one.
        System::ClearCaches();
    }

    struct Saved
    {
        bool present;
        std::string value;
    } saved[5];
    String savedDataPath;
};

// Each query starts with an empty String, so text from an earlier call cannot pass for an answer.
// A refusal becomes "(false)", which differs from the paths the tests expect.
std::string Directory(bool (*query)(String &))
{
    String out;
    return query(out) ? out.GetBuffer() : std::string("(false)");
}
} // namespace

// The first two letters choose the language, whatever their case. Chinese needs the rest as well:
// "tw" or "Hant" gives the traditional form, "CN" or "Hans" the simplified one.
TEST_F(SystemTest, LanguageFromLocaleText)
{
    const struct
    {
        const char *text;
        u32 language;
    } cases[] = {
        {"fr_FR", System::kLanguageFrench},
        {"ZH_tw", System::kLanguageTraditionalChinese},
        {"zh-Hans", System::kLanguageSimplifiedChinese},
        {"zh_Hant_HK", System::kLanguageTraditionalChinese},
        {"zh_CN.UTF-8", System::kLanguageSimplifiedChinese},
        {"EN", System::kLanguageEnglish},
        {"al", System::kLanguageAlbanian},
        {"sh_YU", System::kLanguageSerboCroatian},
        {"ur", System::kLanguageUrdu},
        {"pt_BR", System::kLanguagePortuguese},
        {"xx", System::kLanguageUnknown},
        {"f", System::kLanguageUnknown},
        {"C", System::kLanguageUnknown},
        {"", System::kLanguageUnknown},
    };
    for (const auto &c : cases)
    {
        // Starting from 99 shows that an unrecognised text also overwrites the language instead of
        // leaving the previous one.
        System::SetOSLanguage(99);
        System::SetLanguageFromLocale(c.text);
        EXPECT_EQ(System::GetOSLanguage(), c.language) << c.text;
    }
    System::SetOSLanguage(99);
    System::SetLanguageFromLocale(nullptr);
    EXPECT_EQ(System::GetOSLanguage(), 0u);
}

// The locale comes from LC_ALL, then LC_MESSAGES, then LANG; the answer is kept until the
// language is reset to 0, as a locale change does.
TEST_F(SystemTest, LanguageFromTheEnvironment)
{
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    EXPECT_EQ(System::GetOSLanguage(), 0u);

    setenv("LANG", "de_DE.UTF-8", 1);
    // No reset stands between this and the 0 above, so a lookup that found no locale is not kept
    // as an answer.
    EXPECT_EQ(System::GetOSLanguage(), System::kLanguageGerman);
    setenv("LC_MESSAGES", "it_IT", 1);
    EXPECT_EQ(System::GetOSLanguage(), System::kLanguageGerman);
    System::SetOSLanguage(0);
    EXPECT_EQ(System::GetOSLanguage(), System::kLanguageItalian);
    // An empty LC_ALL counts as missing: the lookup passes on to LC_MESSAGES, and the answer stays
    // Italian.
    setenv("LC_ALL", "", 1);
    System::SetOSLanguage(0);
    EXPECT_EQ(System::GetOSLanguage(), System::kLanguageItalian);
    setenv("LC_ALL", "ja_JP", 1);
    System::SetOSLanguage(0);
    EXPECT_EQ(System::GetOSLanguage(), System::kLanguageJapanese);
}

TEST_F(SystemTest, DirectoriesFromHome)
{
    setenv("HOME", "/accounts/1000/appdata/app/data", 1);
    setenv("TEMP", "/var/tmp", 1);
    EXPECT_EQ(Directory(System::GetHomeDirectory), "/accounts/1000/appdata/app/data");
    // The "/data" at the end of HOME gives way to "/shared/photos", or to "/shared/documents" for
    // the documents.
    EXPECT_EQ(Directory(System::GetPicturesDirectory), "/accounts/1000/appdata/app/shared/photos");
    EXPECT_EQ(Directory(System::GetDocumentsDirectory), "/accounts/1000/appdata/app/shared/documents");
    EXPECT_EQ(Directory(System::GetTempDirectory), "/var/tmp");
    // Cached: a later change of the environment is not seen.
    setenv("HOME", "/elsewhere", 1);
    EXPECT_EQ(Directory(System::GetHomeDirectory), "/accounts/1000/appdata/app/data");

    System::ClearCaches();
    // A HOME that does not end in "/data" is itself the answer. The slash is part of the match:
    // "/data" becomes "/shared/photos" below, but plain "data" stays as it is.
    setenv("HOME", "/tmp", 1);
    EXPECT_EQ(Directory(System::GetPicturesDirectory), "/tmp");
    EXPECT_EQ(Directory(System::GetDocumentsDirectory), "/tmp");
    System::ClearCaches();
    setenv("HOME", "/data", 1);
    EXPECT_EQ(Directory(System::GetPicturesDirectory), "/shared/photos");
    System::ClearCaches();
    setenv("HOME", "data", 1);
    EXPECT_EQ(Directory(System::GetDocumentsDirectory), "data");
}

TEST_F(SystemTest, MissingOrOverlongDirectoriesLeaveTheOutputAlone)
{
    unsetenv("HOME");
    unsetenv("TEMP");
    String out;
    EXPECT_FALSE(System::GetHomeDirectory(out));
    EXPECT_TRUE(out.IsEmpty());
    out = "kept";
    // True does not prove that a directory was found: HOME is unset, nothing is written, and the
    // call still succeeds with the text already there. Pass an empty String when the answer has to
    // mean success.
    EXPECT_TRUE(System::GetPicturesDirectory(out));
    EXPECT_STREQ(out.GetBuffer(), "kept");
    out.Clear();
    EXPECT_FALSE(System::GetTempDirectory(out));

    // 511 characters fit the cache; the pictures path of the same HOME would not.
    std::string home = "/" + std::string(505, 'h') + "/data";
    // 1 + 505 + 5 characters. Replacing the 5 of "/data" by the 14 of "/shared/photos" makes 520,
    // which is why the pictures query below fails while the home query succeeds.
    ASSERT_EQ(home.size(), 511u);
    setenv("HOME", home.c_str(), 1);
    out.Clear();
    EXPECT_TRUE(System::GetHomeDirectory(out));
    EXPECT_EQ(out.GetCharCount(), 511u);
    out.Clear();
    EXPECT_FALSE(System::GetPicturesDirectory(out));
    EXPECT_TRUE(out.IsEmpty());
    System::ClearCaches();
    // One character more makes 512, the first length refused. The caches had to be cleared, or the
    // earlier HOME would still be answered.
    setenv("HOME", (home + "x").c_str(), 1);
    EXPECT_FALSE(System::GetHomeDirectory(out));
}

TEST_F(SystemTest, OSVersionText)
{
    const struct
    {
        const char *release;
        u32 major, minor, bugfix;
    } cases[] = {
        {"2.1", 2, 1, 0}, {"2.0.1", 2, 0, 1}, {"6.1.0-18-amd64", 6, 1, 0}, {"10.2", 10, 2, 0}, {"x", 0, 0, 0},
    };
    for (const auto &c : cases)
    {
        // Starting from 7 shows that all three outputs are written, including the 0 for a part the
        // text lacks. In "6.1.0-18-amd64" the reading ends at the first hyphen.
        u32 major = 7, minor = 7, bugfix = 7;
        System::ParseOSVersion(c.release, major, minor, bugfix);
        EXPECT_EQ(major, c.major) << c.release;
        EXPECT_EQ(minor, c.minor) << c.release;
        EXPECT_EQ(bugfix, c.bugfix) << c.release;
    }
    // The host's own answers.
    u32 major = 0, minor = 0, bugfix = 0;
    EXPECT_TRUE(System::GetOSVersion(major, minor, bugfix));
    // The host's version is not known here, so the test only asks that the three numbers are not
    // all 0.
    EXPECT_GT(major + minor + bugfix, 0u);
    EXPECT_STRNE(System::GetOSVersionString(), "");
    EXPECT_LT(strlen(System::GetDeviceName()), 255u);
}

TEST_F(SystemTest, FixedAnswers)
{
    EXPECT_EQ(System::GetOSType(), 23u);
    EXPECT_STREQ(System::GetDeviceModel(), "PlayBook");
    EXPECT_STREQ(System::GetDisplayAdapterDriverInfo(), "");
    EXPECT_EQ(System::GetDisplayAdapterMemorySize(), 0u);
    // A text is set first so that the null below shows it is not handed back, rather than that
    // nothing had been copied.
    System::SetClipboardText("copied");
    EXPECT_EQ(System::GetClipboardText(), nullptr);
    // There is no result to compare; the call only has to return.
    System::SetScreenRotation(-90);
    EXPECT_EQ(System::GetNativePluginHostValue(0), nullptr);
    EXPECT_EQ(System::GetNativePluginHostValue(1), nullptr);
    EXPECT_EQ(System::GetNativePluginHostValue(2), nullptr);

    DynamicLibrary library;
    EXPECT_FALSE(library.Open(String("Plugins/Some.plugin/Contents/BlackBerry/libplugin.so")));
    EXPECT_EQ(library.GetSymbol("GetPlugin"), nullptr);
    // Close must also be accepted after an Open that failed.
    library.Close();
}

TEST_F(SystemTest, BuildStampAndTime)
{
    const char *stamp = System::GetBuildDate();
    // Stops the test here on a wrong length, because the code below indexes fixed positions: eight
    // date digits, a full stop at 8, then six more digits.
    ASSERT_EQ(strlen(stamp), 15u);
    for (u32 i = 0; i < 15; ++i)
    {
        if (i == 8)
            EXPECT_EQ(stamp[i], '.');
        else
            EXPECT_TRUE(isdigit(u8(stamp[i]))) << stamp;
    }
    const int month = (stamp[4] - '0') * 10 + (stamp[5] - '0');
    const int day = (stamp[6] - '0') * 10 + (stamp[7] - '0');
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
    // Compares pointers, not texts: repeated calls must hand out the same buffer.
    EXPECT_EQ(System::GetBuildDate(), stamp);

    const time_t before = time(nullptr);
    DateTime now;
    ASSERT_TRUE(System::GetLocalTime(now));
    const s64 timestamp = System::GetUnixTimestamp();
    EXPECT_GE(timestamp, s64(before));
    // The two seconds allow for the clock moving on between the calls.
    EXPECT_LE(timestamp, s64(before) + 2);
    // Years count from 1900, so 120 is 2020, and months run from 0 to 11.
    EXPECT_GE(now.year, 120);
    EXPECT_LE(now.month, 11);
    EXPECT_LE(now.dayOfWeek, 6);
    EXPECT_GE(now.day, 1);
    EXPECT_EQ(now.milliseconds, 0);
}

TEST_F(SystemTest, ReadSmallTextFile)
{
    TestTempDir dir;
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "object", "name::value\n"));
    EXPECT_STREQ(System::ReadSmallTextFile((dir / "object").c_str()).GetBuffer(), "name::value\n");
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "empty", ""));
    // An empty file, a missing one, a directory and a null path all give an empty String, so a
    // caller cannot tell them apart.
    EXPECT_TRUE(System::ReadSmallTextFile((dir / "empty").c_str()).IsEmpty());
    EXPECT_TRUE(System::ReadSmallTextFile((dir / "missing").c_str()).IsEmpty());
    EXPECT_TRUE(System::ReadSmallTextFile(dir.Path().c_str()).IsEmpty());
    EXPECT_TRUE(System::ReadSmallTextFile(nullptr).IsEmpty());
}

// The PIN file is created once in the data directory; the identifier is the MD5 of the
// salted PIN and stays the same across runs (here: across cleared caches).
TEST_F(SystemTest, DeviceIdentifierFromThePinFile)
{
    // Without a data path there is nowhere to keep a PIN, and the answer is empty. That answer is
    // not cached: the next query succeeds with no ClearCaches between.
    FileContext::Get().SetDataPath(String());
    EXPECT_STREQ(System::GetDeviceUniqueIdentifier(), "");

    TestTempDir dir;
    FileContext::Get().SetDataPath(String(dir.Path().c_str()));
    // Copied into a std::string, so the later comparison does not depend on a buffer that
    // ClearCaches may change.
    const std::string identifier = System::GetDeviceUniqueIdentifier();
    ASSERT_EQ(identifier.size(), 32u);

    const std::string properties = TestTempDir::ReadFile(dir / "DeviceProperties");
    const size_t at = properties.find("devicepin::");
    ASSERT_NE(at, std::string::npos) << properties;
    unsigned int pin = 0;
    ASSERT_EQ(sscanf(properties.c_str() + at, "devicepin::%x", &pin), 1);
    // Five salt characters, eight hex digits and the terminator take 14 of the 16 bytes.
    char salted[16];
    snprintf(salted, sizeof(salted), "@Wn4#%.8x", pin);
    EXPECT_EQ(identifier, MD5::ComputeHexDigest(String(salted)).GetBuffer());
    struct stat info;
    ASSERT_EQ(stat((dir / "DeviceProperties").c_str(), &info), 0);
    // The mask removes the file type bits; only the owner may read and write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    System::ClearCaches();
    // With the caches empty the PIN has to come from the file again. An equal identifier and
    // unchanged contents show that no new PIN was made.
    EXPECT_EQ(System::GetDeviceUniqueIdentifier(), identifier);
    EXPECT_EQ(TestTempDir::ReadFile(dir / "DeviceProperties"), properties);
}

TEST_F(SystemTest, DeviceIdentifierOfAKnownPinAndRetryAfterFailure)
{
    TestTempDir dir;
    FileContext::Get().SetDataPath(String(dir.Path().c_str()));
    // A file without the PIN yields "" and is left alone; the next call reads it again.
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "DeviceProperties", "@deviceproperties\nmodel::x\n"));
    EXPECT_STREQ(System::GetDeviceUniqueIdentifier(), "");
    EXPECT_EQ(TestTempDir::ReadFile(dir / "DeviceProperties"), "@deviceproperties\nmodel::x\n");
    // "zz" is not a hexadecimal number, so the entry counts for as little as a missing one.
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "DeviceProperties", "devicepin::zz\n"));
    EXPECT_STREQ(System::GetDeviceUniqueIdentifier(), "");

    ASSERT_TRUE(TestTempDir::WriteFile(dir / "DeviceProperties", "model::x\ndevicepin::0xabcd\n"));
    // The "0x" is accepted, and the PIN is padded to eight digits before hashing: abcd becomes
    // 0000abcd.
    EXPECT_STREQ(System::GetDeviceUniqueIdentifier(),
                 MD5::ComputeHexDigest(String("@Wn4#0000abcd")).GetBuffer());
    // The comparison above uses MD5 on both sides and would miss a change in it; the fixed digest
    // does not.
    EXPECT_STREQ(System::GetDeviceUniqueIdentifier(), "da397107054072f248210e153d5447d4");
}

TEST_F(SystemTest, WakeLockNeedsTheMainWindow)
{
    // On until a window takes another value.
    EXPECT_TRUE(System::GetWakeLock());
    // With no main window the request is dropped and not remembered, so the lock still reads as
    // on.
    System::SetWakeLock(false);
    EXPECT_TRUE(System::GetWakeLock());

    // With a main window the value reaches the window's idle mode.
    int window = 0;
    // The address of a plain int is enough, as the test needs only a pointer that is not null.
    System::SetMainWindow(&window);
    System::SetWakeLock(false);
    EXPECT_FALSE(System::GetWakeLock());
    EXPECT_EQ(SystemPlatform::GetWindowIdleMode(), 0);
    System::SetWakeLock(true);
    EXPECT_TRUE(System::GetWakeLock());
    EXPECT_EQ(SystemPlatform::GetWindowIdleMode(), 1);
    System::SetMainWindow(nullptr);
}
