// The native callbacks of the system package: the local time against the C library, the
// location, heading and storage this platform lacks, the GPU texts and capability flags and
// the display of a headless device, listings into a table, packs and URLs with and without
// the host's services, the client configuration, and each callback beside its script twin.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PlatformStorage.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Core/TestContentRoot.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Fixture for the callbacks of the system package. Call runs one callback and gives its results as
// text, joined by spaces: "n1.5" is a number, "b1" true, "b0" false, "s" followed by the
// characters a string, "h5" a handle, "nil" nil, and the empty text means that the callback
// returned no result. So "s" alone is an empty string, which differs from both "nil" and "".
class NativeSystemTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        // The table package is needed besides the system package because the listing tests run
        // scripts that build and read tables.
        RegisterPackages({AIScriptAPI::GetSystemPackage(), AIScriptAPI::GetTablePackage()});
    }
    // Runs the twin cases in the object's instance; each pair of traced lines alike.
    void ExpectTwins(const std::vector<NativeTwinCase> &cases)
    {
        for (const NativeTwinCase &c : cases)
        {
            // The generated script traces two lines, one for the callback and one for the script
            // function of the same name, so values that depend on the machine can be compared
            // without knowing them.
            const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
            // The size is asserted before the lines are indexed. A failure here leaves only this
            // helper, so the calling test still reaches its own cleanup.
            ASSERT_EQ(traced.size(), 2u) << c.function;
            EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
        }
    }
};

// The fields of the C library's local time in the zone the test sets, read in one second.
TEST_F(NativeSystemTest, TimeIsTheCLibrarysLocalTime)
{
    const char *savedZone = std::getenv("TZ");
    // The zone is copied because the pointer from getenv may no longer hold the old value once
    // setenv has replaced it.
    const std::string saved = savedZone ? savedZone : "";
    // This zone is five and a half hours ahead of UTC and has no summer time, so an answer given
    // in UTC would differ in its minutes as well as its hours.
    setenv("TZ", "Asia/Kolkata", 1);
    // localtime_r is not required to look at TZ itself, so the C library is told to read the new
    // zone here.
    tzset();
    std::string written, expected;
    // Each callback reads the clock for itself, so the six answers belong together only if the
    // second did not change meanwhile. There are three tries; if the second changes in each of
    // them, expected stays empty and the comparison below fails.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const time_t before = time(nullptr);
        written = "";
        for (const NativeAPIIdentifier identifier :
             {kNativeAPI_system_getYear, kNativeAPI_system_getMonth, kNativeAPI_system_getDayOfMonth,
              kNativeAPI_system_getDayOfWeek, kNativeAPI_system_getTimeOfDay,
              kNativeAPI_system_getUnixTimestampString})
            written += Call(identifier, {}) + " ";
        // The second has moved on, so the fields may come from two different times; this round is
        // dropped and written starts afresh in the next.
        if (time(nullptr) != before)
            continue;
        tm local;
        localtime_r(&before, &local);
        char timestamp[32];
        std::snprintf(timestamp, sizeof timestamp, "%lld", static_cast<long long>(before));
        // tm_year counts from 1900, so 124 is written as n2024, while the month and the weekday
        // stay counted from 0. The last space matches the one that the loop above adds after each
        // answer.
        expected = "n" + std::to_string(local.tm_year + 1900) + " n" + std::to_string(local.tm_mon) + " n" +
                   std::to_string(local.tm_mday) + " n" + std::to_string(local.tm_wday) + " n" +
                   std::to_string(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) + " s" +
                   timestamp + " ";
        break;
    }
    EXPECT_EQ(written, expected);
    // A zone that was not set before is removed again instead of being set to an empty text, which
    // would be a different setting. The tzset after it brings the C library back in line.
    savedZone ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
    // The fields as the C library gives them: January is 0, and 01:02:03 is 3723 seconds in.
    DateTime t = {};
    t.hour = 1;
    t.minute = 2;
    t.second = 3;
    EXPECT_EQ(AIScriptAPI::SystemPackage::SecondsSinceMidnight(t), 3723u);
    // A time past 2038 keeps its width.
    char text[24];
    // 24 bytes are enough for a 64-bit number in decimal: at most 20 characters with the sign, and
    // the closing zero.
    AIScriptAPI::SystemPackage::FormatUnixTimestamp(text, sizeof text);
    EXPECT_EQ(std::strtoll(text, nullptr, 10), static_cast<long long>(System::GetUnixTimestamp()));
    // Checked when compiling: a signed 32-bit count of seconds ends at 2147483647, in January
    // 2038.
    static_assert(sizeof(System::GetUnixTimestamp()) == 8, "the timestamp keeps time_t's width");
}

// Location and heading are off here and stay off; the storage manager is absent, and opening
// it without arguments passes true; the player is a standalone client.
TEST_F(NativeSystemTest, PlatformServicesThisPlayerLacks)
{
    // One call and the text expected from it, in the notation of Call.
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        std::string results;
    };
    // The order of the rows matters: each request to enable updates comes before the question
    // whether they are enabled, so the second b0 shows that the request changed nothing.
    const Case cases[] = {
        {kNativeAPI_system_getLastKnownHeading, {}, "n-1"},
        {kNativeAPI_system_getLastKnownTrueHeading, {}, "n-1"},
        {kNativeAPI_system_getLastKnownLocation, {}, "n0 n0 n0"},
        {kNativeAPI_system_enableLocationUpdates, {NativeBoolean(true)}, "b0"},
        {kNativeAPI_system_areLocationUpdatesEnabled, {}, "b0"},
        {kNativeAPI_system_enableHeadingUpdates, {NativeBoolean(true)}, "b0"},
        {kNativeAPI_system_areHeadingUpdatesEnabled, {}, "b0"},
        {kNativeAPI_system_hasPersistentStorageManager, {}, "b0"},
        {kNativeAPI_system_getClientType, {}, "n0"},
        {kNativeAPI_system_getDirectoryFreeSpace, {NativeText("/tmp")}, "nil"},
        {kNativeAPI_system_getClipboardText, {}, "s"},
    };
    // The slot number in the message tells which row failed, since the rows share one line of
    // code.
    for (const Case &c : cases)
        EXPECT_EQ(Call(c.identifier, c.arguments), c.results) << PluginEngineAPITable::FindSlot(c.identifier);

    // Leaves false as the stored third argument, so the true read after the next call must have
    // come from the callback's default and not from an earlier call.
    PlatformStorage::OpenPersistentStorageManager(false);
    EXPECT_EQ(Call(kNativeAPI_system_openPersistentStorageManager, {}), "b0");
    EXPECT_TRUE(PlatformStorage::GetOpenArgument3());
    EXPECT_EQ(Call(kNativeAPI_system_openPersistentStorageManager,
                   {NativeNumber(5), NativeNumber(6), NativeBoolean(false)}),
              "b0");
    // The answer is b0 again, but the arguments still arrive at the storage layer, where they can
    // be read back.
    EXPECT_EQ(PlatformStorage::GetOpenArgument1(), 5u);
    EXPECT_EQ(PlatformStorage::GetOpenArgument2(), 6u);
    EXPECT_FALSE(PlatformStorage::GetOpenArgument3());
    // With two arguments the third falls back to true. The call before left false there, so the
    // default is seen being written.
    EXPECT_EQ(Call(kNativeAPI_system_openPersistentStorageManager, {NativeNumber(7), NativeNumber(8)}), "b0");
    EXPECT_TRUE(PlatformStorage::GetOpenArgument3());
}

namespace
{
// What RecordOpenURL was given, one "url target" text for each call. It is shared by the whole
// process, so a test clears it before it counts on the contents.
std::vector<std::string> openedURLs;
void RecordOpenURL(const String &url, const String &target, void *)
{
    openedURLs.push_back(std::string(url.GetBuffer()) + " " + target.GetBuffer());
}
// The answer PackStatus gives for whichever pack is asked about; the test changes it between
// calls.
f32 packStatus = 0.0f;
f32 PackStatus(const String &, void *)
{
    return packStatus;
}
} // namespace

// Without the host's services: the warnings and the neutral answers; with them, what they get.
TEST_F(NativeSystemTest, PacksURLsAndTheClientConfiguration)
{
    // Empties the log first, so the warnings looked for below come from this test's own calls.
    log.Clear();
    EXPECT_EQ(Call(kNativeAPI_system_getInstallationStatus, {NativeText("pack.stk")}), "n0");
    EXPECT_TRUE(log.Logged(kLogNone, "Pack install system not available...")) << "a warning";
    EXPECT_EQ(Call(kNativeAPI_system_isInstalled, {NativeText("pack.stk")}), "b0");
    EXPECT_EQ(Call(kNativeAPI_system_launch, {NativeText("pack.stk"), NativeText("conf")}), "b0");
    EXPECT_EQ(Call(kNativeAPI_system_openURL, {NativeText("http://a.b/"), NativeText("_blank")}), "");
    EXPECT_TRUE(log.Logged(kLogNone, "OpenURL system not available..."));

    kernel->SetOpenURLService(RecordOpenURL, nullptr);
    openedURLs.clear();
    // The target is passed as the number 3 and reaches the host as the text "3".
    Call(kNativeAPI_system_openURL, {NativeText("http://a.b/c?d=1"), NativeNumber(3)});
    EXPECT_EQ(openedURLs, std::vector<std::string>{"http://a.b/c?d=1 3"});
    // Takes the recorder out again, so that later calls do not add to openedURLs.
    kernel->SetOpenURLService(nullptr, nullptr);

    kernel->GetServices().cacheStatus.Set(PackStatus, nullptr);
    // The status passes through unchanged, also below 0 and above 1, while isInstalled turns true
    // at exactly 1: 0.999 gives "n0.999" and b0, 1 gives "n1" and b1, and 2 still gives b1.
    for (const f32 status : {-2.0f, 0.5f, 0.999f, 1.0f, 2.0f})
    {
        packStatus = status;
        char number[32];
        // %g writes the value without trailing zeros, which is the form the described numbers
        // have: "n-2", "n0.5", "n1".
        std::snprintf(number, sizeof number, "n%g", double(status));
        EXPECT_EQ(Call(kNativeAPI_system_getInstallationStatus, {NativeText("pack.stk")}), number);
        EXPECT_EQ(Call(kNativeAPI_system_isInstalled, {NativeText("pack.stk")}),
                  status >= 1.0f ? "b1" : "b0");
    }
    kernel->GetServices().cacheStatus.Set(nullptr, nullptr);

    // The kernel keeps client options only while a game is loaded.
    ASSERT_TRUE(GameContext::Get().gameFactory->AddGame(game));
    // An option set to an empty text must answer "s", while one that was not set answers nil; this
    // entry tells the two apart.
    kernel->SetClientOption(String("empty"), String(""));
    kernel->SetClientOption(String("name"), String("value"));
    EXPECT_EQ(Call(kNativeAPI_system_getClientConfigString, {NativeText("never")}), "nil");
    EXPECT_EQ(Call(kNativeAPI_system_getClientConfigString, {NativeText("empty")}), "s");
    EXPECT_EQ(Call(kNativeAPI_system_getClientConfigString, {NativeText("name")}), "svalue");
    // Most of these answers depend on the machine, so they are held against the script function
    // and not against a fixed text. The game must still be loaded here, or the option 'name' would
    // have no value to compare.
    ExpectTwins({
        {"system.getClientConfigString", kNativeAPI_system_getClientConfigString, "'name'"},
        {"system.getClientConfigString", kNativeAPI_system_getClientConfigString, "'never'"},
        {"system.getInstallationStatus", kNativeAPI_system_getInstallationStatus, "'p.stk'"},
        {"system.getLastKnownHeading", kNativeAPI_system_getLastKnownHeading, ""},
        {"system.getLastKnownLocation", kNativeAPI_system_getLastKnownLocation, ""},
        {"system.getOSType", kNativeAPI_system_getOSType, ""},
        {"system.getOSVersion", kNativeAPI_system_getOSVersion, ""},
        {"system.getOSVersionString", kNativeAPI_system_getOSVersionString, ""},
        {"system.getOSLanguage", kNativeAPI_system_getOSLanguage, ""},
        {"system.getDeviceName", kNativeAPI_system_getDeviceName, ""},
        {"system.getDeviceModel", kNativeAPI_system_getDeviceModel, ""},
        {"system.getDeviceUniqueIdentifier", kNativeAPI_system_getDeviceUniqueIdentifier, ""},
        {"system.getClientType", kNativeAPI_system_getClientType, ""},
        {"system.getHomeDirectory", kNativeAPI_system_getHomeDirectory, ""},
        {"system.getDocumentsDirectory", kNativeAPI_system_getDocumentsDirectory, ""},
        {"system.getPicturesDirectory", kNativeAPI_system_getPicturesDirectory, ""},
        {"system.getDirectoryFreeSpace", kNativeAPI_system_getDirectoryFreeSpace, "'/'"},
        {"system.hasPersistentStorageManager", kNativeAPI_system_hasPersistentStorageManager, ""},
        {"system.openPersistentStorageManager", kNativeAPI_system_openPersistentStorageManager, ""},
        {"system.getDayOfWeek", kNativeAPI_system_getDayOfWeek, ""},
        {"system.getYear", kNativeAPI_system_getYear, ""},
    });
    GameContext::Get().gameFactory->RemoveGame(game);
}

namespace
{
// The host's function of the client function tests: what it saw, and what it answers (its
// own arguments back when `echo` is set).
struct NativeSystemClientCall
{
    // The number of arguments in the last call. -1 means that the function has not run since the
    // test set it, which 0 could not show, because a call without arguments gives 0.
    int count = -1;
    std::vector<std::string> arguments;
    std::vector<QelX::AIVariable> answer;
    // The count the function returns. It is kept apart from the size of answer, so that a test can
    // report fewer results than were written, more than there is room for, or a negative number.
    int reported = 0;
    bool echo = false;
};
// The function and the test meet in this one object: the test fills in the answer before a call
// and reads what arrived after it.
NativeSystemClientCall nativeSystemClient;

// Notes the arguments, then either hands them back or writes the prepared answer. The buffers come
// as untyped pointers and are read and written as arrays of plug-in values.
int NativeSystemClientFunction(int count, const void *args, void *results)
{
    const QelX::AIVariable *in = static_cast<const QelX::AIVariable *>(args);
    QelX::AIVariable *out = static_cast<QelX::AIVariable *>(results);
    NativeSystemClientCall &call = nativeSystemClient;
    call.count = count;
    call.arguments.clear();
    // Reads all 32 slots whatever the count is, so a test can also check that the slots after the
    // last argument hold nil. The caller must therefore provide 32 readable values.
    for (int i = 0; i < 32; ++i)
        call.arguments.push_back(NativeDescribe(in[i]));
    if (call.echo)
    {
        for (int i = 0; i < count; ++i)
            out[i] = in[i];
        return count;
    }
    // Stops at 32, the size of the result buffer, even if a test has prepared a longer answer.
    for (size_t i = 0; i < call.answer.size() && i < 32; ++i)
        out[i] = call.answer[i];
    return call.reported;
}
} // namespace

// The host's function gets at most 32 arguments after the name, each a plug-in value (a null
// string as "", a type it does not know as nil), and its results come back up to the first of
// an unknown type and never past its 32; strings as copies in the ring.
TEST_F(NativeSystemTest, ClientFunctionsTakeAndGiveBackPluginValues)
{
    // Both records are locals passed by address; they stay in scope until the two names are
    // unregistered at the end of the test. The second one is a registered name with no function
    // behind it.
    ClientFunction record = {0, NativeSystemClientFunction}, empty = {0, nullptr};
    ASSERT_TRUE(kernel->RegisterClientFunction(String("host"), &record));
    ASSERT_TRUE(kernel->RegisterClientFunction(String("empty"), &empty));
    // Starts from a fresh state, so the first calls get no results: answer is empty and reported
    // is 0.
    nativeSystemClient = NativeSystemClientCall();
    // The callback is fetched from its slot and called directly, because the test needs the
    // returned count and the result pointers, which the text from Call does not show.
    const NativeAPICallback call =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_system_callClientFunction));
    ASSERT_NE(call, nullptr);
    // Has more room than the 32 results that can come back, so the call that reports 40 still
    // stays inside the array.
    QelX::AIVariable results[40];

    // Forty arguments: the first 32 after the name.
    std::vector<QelX::AIVariable> forty = {NativeText("host")};
    // The name is followed by the numbers 1 to 39. The function must see 1 to 32, so argument i is
    // i + 1, and 33 to 39 are dropped.
    for (int i = 1; i < 40; ++i)
        forty.push_back(NativeNumber(f32(i)));
    EXPECT_EQ(call(int(forty.size()), forty.data(), results), 0);
    EXPECT_EQ(nativeSystemClient.count, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(nativeSystemClient.arguments[i], "n" + std::to_string(i + 1)) << i;

    QelX::AIVariable unknown = NativeNil();
    // Sets by hand a type that the callback does not know. The value serves below both as an
    // argument and as a result.
    unknown.type = 4;
    EXPECT_EQ(Call(kNativeAPI_system_callClientFunction,
                   {NativeText("host"), NativeNil(), NativeNumber(1.5f), NativeText(nullptr),
                    NativeBoolean(true), NativeHandle(5), unknown}),
              "");
    // Six values follow the name, and the unknown one counts as an argument although it arrives as
    // nil. The seventh text compared below is the first slot after the arguments, which must be
    // nil too.
    EXPECT_EQ(nativeSystemClient.count, 6);
    EXPECT_EQ(std::vector<std::string>(nativeSystemClient.arguments.begin(),
                                       nativeSystemClient.arguments.begin() + 7),
              (std::vector<std::string>{"nil", "n1.5", "s", "b1", "h5", "nil", "nil"}));
    EXPECT_EQ(Call(kNativeAPI_system_callClientFunction, {NativeText("host")}), "");
    EXPECT_EQ(nativeSystemClient.count, 0);

    // Results: up to the first of an unknown type; strings copied ("" for a null one).
    struct Case
    {
        std::vector<QelX::AIVariable> answer;
        int reported;
        std::string written;
    };
    static const char kAnswer[] = "answer";
    // In the first case three results are reported, but the second has an unknown type, so only n7
    // comes back and "x" is not reached. In the third, one of two written values is reported and
    // only n1 counts. A negative count gives no results.
    const Case cases[] = {
        {{NativeNumber(7), unknown, NativeText("x")}, 3, "n7"},
        {{NativeText(kAnswer), NativeText(nullptr), NativeBoolean(false), NativeNil(), NativeHandle(3)},
         5,
         "sanswer s b0 nil h3"},
        {{NativeNumber(1), NativeNumber(2)}, 1, "n1"},
        {{NativeNumber(1)}, -4, ""},
    };
    const QelX::AIVariable name = NativeText("host");
    for (const Case &c : cases)
    {
        nativeSystemClient.answer = c.answer;
        nativeSystemClient.reported = c.reported;
        // The return value says how many entries of results are valid; the loop below describes
        // only those, since later entries may be left from an earlier case.
        const int written = call(1, &name, results);
        std::string described;
        for (int i = 0; i < written; ++i)
            described += (i ? " " : "") + NativeDescribe(results[i]);
        EXPECT_EQ(described, c.written);
    }
    nativeSystemClient.answer = {NativeText(kAnswer)};
    nativeSystemClient.reported = 1;
    ASSERT_EQ(call(1, &name, results), 1);
    // Compares the addresses, and the next line compares the characters: the text must be the same
    // but must not lie in the host's own array.
    EXPECT_NE(results[0].stringValue, kAnswer) << "a copy in the ring";
    EXPECT_STREQ(results[0].stringValue, kAnswer);
    // A function that reports more than its 32 results gives those 32.
    nativeSystemClient.answer.assign(32, NativeNumber(9));
    // The answer fills all 32 slots and the function claims 40, so the count has to be cut down by
    // the callback.
    nativeSystemClient.reported = 40;
    EXPECT_EQ(call(1, &name, results), 32);

    // A name without a function, and a record without one: no result.
    nativeSystemClient.count = -1;
    for (const char *missing : {"nobody", "empty"})
        EXPECT_EQ(Call(kNativeAPI_system_callClientFunction, {NativeText(missing), NativeNumber(1)}), "")
            << missing;
    // Still -1, so neither name led to a call of the host's function.
    EXPECT_EQ(nativeSystemClient.count, -1);

    // Beside the script function: the same values back.
    nativeSystemClient.echo = true;
    ExpectTwins({
        {"system.callClientFunction", kNativeAPI_system_callClientFunction,
         "'host', 1.5, 'text', true, nil, 4"},
        {"system.callClientFunction", kNativeAPI_system_callClientFunction, "'host'"},
        {"system.callClientFunction", kNativeAPI_system_callClientFunction, "'nobody', 1"},
    });
    kernel->UnregisterClientFunction(String("host"));
    kernel->UnregisterClientFunction(String("empty"));
}

// Listings under a HOME of the test's own: a folder's .txt files, the same folder as a
// file:// URI, and names appended after the items a table held.
class NativeSystemFilesTest : public NativeSystemTest
{
  protected:
    void SetUp() override
    {
        NativeSystemTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here before going on.
        if (HasFatalFailure())
            return;
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char base[] = "/tmp/qel-native-system-XXXXXX";
        ASSERT_NE(mkdtemp(base), nullptr);
        home = base;
        const char *savedHome = std::getenv("HOME");
        // Remembers whether HOME existed at all, so that TearDown can tell an empty value from a
        // missing one.
        hadHome = savedHome != nullptr;
        saved = savedHome ? savedHome : "";
        for (const char *file : {"a.txt", "b.txt", "c.png"})
        {
            FILE *f = std::fopen((home + "/" + file).c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
        }
        for (const char *folder : {"one", "two"})
            ASSERT_EQ(mkdir((home + "/" + folder).c_str(), 0755), 0);
        setenv("HOME", home.c_str(), 1);
        // HOME has just changed, so whatever System has cached is dropped before the tests ask for
        // directories.
        System::ClearCaches();
        t.SetType(AIVariable::kTypeTable);
        AIVariable item;
        item.SetString(String("kept"));
        // The two items stand for contents the table had before the call; a listing that replaced
        // them or started at the front would show up in Listed.
        t.table->Add(item);
        t.table->Add(item);
        // The handle refers to t's own table, so the test can read directly what a callback has
        // appended.
        h = NativeHandle(engine->CreateHandle(kAIHandleTable, t.table, false));
    }
    void TearDown() override
    {
        hadHome ? setenv("HOME", saved.c_str(), 1) : unsetenv("HOME");
        System::ClearCaches();
        // home is still empty if the set-up stopped before the folder was made, and then there is
        // nothing to remove.
        if (!home.empty())
            std::system(("rm -rf '" + home + "'").c_str());
        NativeSystemTest::TearDown();
    }
    // The table's items after the two it held, and whether the call found any.
    std::string Listed(const std::string &found)
    {
        std::string names = found;
        // The first two items add only their space, which is why the expected texts have a run of
        // spaces: "b1", two spaces for the kept items, then " b.txt" and " a.txt". With nothing
        // found, "b0" and two spaces remain.
        for (u32 i = 0; i < t.table->count; ++i)
            names +=
                " " +
                std::string(i < 2 || !t.table->items[i].stringBuffer ? "" : t.table->items[i].stringBuffer);
        // Cuts the table back to its two first items, so each listing starts from the same state
        // and the calls do not add up.
        t.table->count = 2;
        return names;
    }

    std::string home, saved;
    bool hadHome = false;
    AIVariable t;
    QelX::AIVariable h = {};
};

TEST_F(NativeSystemFilesTest, ListingsAppendAfterTheTablesItems)
{
    const QelX::AIVariable txt = NativeText("*.txt");
    const std::string uri = "file://" + home + "/";
    EXPECT_EQ(Listed(Call(kNativeAPI_system_findFiles, {h, NativeText(home.c_str()), txt})),
              "b1   b.txt a.txt");
    EXPECT_EQ(Listed(Call(kNativeAPI_system_findFiles, {h, NativeText(uri.c_str()), txt})),
              "b1   b.txt a.txt");
    EXPECT_EQ(Listed(Call(kNativeAPI_system_findDirectories, {h, NativeText(home.c_str())})), "b1   two one");
    // The folder exists but holds no files, so the answer is false and the table keeps its two
    // items.
    EXPECT_EQ(Listed(Call(kNativeAPI_system_findFiles, {h, NativeText((home + "/one").c_str()), txt})),
              "b0  ");
    EXPECT_EQ(Listed(Call(kNativeAPI_system_findFiles, {h, NativeText("/etc"), NativeText("*")})), "b0  ");
    // With nil in place of the table handle the call answers false, and the count checked next
    // shows that the fixture's table was left alone.
    EXPECT_EQ(Call(kNativeAPI_system_findFiles, {NativeNil(), NativeText(home.c_str()), txt}), "b0");
    EXPECT_EQ(t.table->count, 2u);
    // Beside the script twins on a table of the model.
    const std::string table = "local t = table.newInstance ( ) table.add ( t, 1 ) ";
    for (const std::string &call :
         {"system.findFiles ( t, '" + home + "', '*' )", "system.findDirectories ( t, '" + uri + "' )"})
    {
        const std::string function = call.substr(0, call.find(' '));
        const NativeAPIIdentifier identifier =
            function == "system.findFiles" ? kNativeAPI_system_findFiles : kNativeAPI_system_findDirectories;
        // Cuts out what stands between "( " and " )". The 4 is the length of both together, so
        // "system.findDirectories ( t, 'x' )" leaves "t, 'x'".
        const std::string arguments = call.substr(call.find("( ") + 2, call.size() - call.find("( ") - 4);
        // The script does the same work twice: it makes a table holding 1, lists into it, joins
        // the items into one text and traces that with the answer. The first round goes through
        // qeltest.call with the callback's slot, the second calls the script function. Each round
        // makes its own table, so the second does not see the first one's names.
        const std::vector<std::string> traced =
            Run(objectInstance,
                std::string(ScriptTaggedObjects::kTraceAsText) + table + "local found = qeltest.call ( " +
                    std::to_string(PluginEngineAPITable::FindSlot(identifier)) + ", " + arguments +
                    " ) local names = '' for i = 0, table.getSize ( t ) - 1 do names = names .. ' ' .. "
                    "tostring ( table.getAt ( t, i ) ) end trace ( found, names ) " +
                    table + "found = " + call +
                    " names = '' for i = 0, table.getSize ( t ) - 1 do names = names .. ' ' .. tostring ( "
                    "table.getAt ( t, i ) ) end trace ( found, names )");
        ASSERT_EQ(traced.size(), 2u) << call;
        EXPECT_EQ(traced[0], traced[1]) << call;
    }
}

// The plug-in callbacks of a game confined to its own folder answer as its scripts do.
TEST_F(NativeSystemFilesTest, AConfinedGamesHomeIsItsOwnFolder)
{
    // The expected paths are built from the resolved folder, since /tmp may be a symbolic link on
    // some systems. realpath allocates the text itself when given a null buffer, so it is freed
    // after copying.
    char *real = realpath(home.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string game = std::string(real) + "/one";
    std::free(real);
    TestContentRoot confined(game);
    EXPECT_EQ(Call(kNativeAPI_system_getHomeDirectory, {}), "s" + game);
    EXPECT_EQ(Call(kNativeAPI_system_getDocumentsDirectory, {}), "s" + game + "/shared/documents");
    EXPECT_EQ(Call(kNativeAPI_system_getPicturesDirectory, {}), "s" + game + "/shared/photos");
    // The fixture's folder holds three files, but it is the parent of the game's folder and so
    // outside it: the listing finds nothing. The relative ".." below leads to the same parent.
    EXPECT_EQ(Listed(Call(kNativeAPI_system_findFiles, {h, NativeText(home.c_str()), NativeText("*")})),
              "b0  ");
    EXPECT_EQ(Listed(Call(kNativeAPI_system_findDirectories, {h, NativeText("..")})), "b0  ");
    EXPECT_EQ(Call(kNativeAPI_system_getDirectoryFreeSpace, {NativeText(home.c_str())}), "nil");
}

// The GPU texts and flags and the display, before and after the headless device opens.
class NativeSystemDeviceTest : public HeadlessWindow<NativeSystemTest>
{
};

TEST_F(NativeSystemDeviceTest, GPUAndDisplay)
{
    // Before Init the callbacks must still answer with neutral values: an empty text, false and a
    // count of 0.
    EXPECT_EQ(Call(kNativeAPI_system_getGPUModelDescription, {}), "s");
    EXPECT_EQ(Call(kNativeAPI_system_getGPUCapability, {NativeNumber(0)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_system_getSupportedScreenResolutionCount, {}), "n0");
    ASSERT_TRUE(device->Init(0, 0, kWidth, kHeight, 0, 1, 0, 0, nullptr, 0, 0));
    const std::string model = device->caps.deviceName;
    EXPECT_FALSE(model.empty());
    EXPECT_LE(model.size(), 63u);
    EXPECT_EQ(Call(kNativeAPI_system_getGPUModelDescription, {}), "s" + model);
    EXPECT_EQ(Call(kNativeAPI_system_getGPUDriverDescription, {}),
              "s" + std::string(device->caps.driverName));
    EXPECT_EQ(Call(kNativeAPI_system_getGPUCapability, {NativeNumber(17)}), "b0");
    // An index of -1 is answered with the hardware rendering flag, whereas 17 above is answered
    // with false.
    EXPECT_EQ(Call(kNativeAPI_system_getGPUCapability, {NativeNumber(-1)}),
              device->caps.hasHardwareRendering ? "b1" : "b0");
    EXPECT_EQ(Call(kNativeAPI_system_getCurrentScreenResolution, {}),
              "n" + std::to_string(kWidth) + " n" + std::to_string(kHeight));
    const std::string count = Call(kNativeAPI_system_getSupportedScreenResolutionCount, {});
    EXPECT_EQ(count, "n" + std::to_string(device->displayModes.count));
    // The valid indices end one below the count, so the count itself is the first index without a
    // mode, and both results are nil.
    EXPECT_EQ(Call(kNativeAPI_system_getSupportedScreenResolutionAt,
                   {NativeNumber(f32(device->displayModes.count))}),
              "nil nil");

    // Each capability against the table of device flags, with the flags turned one way and
    // the other.
    const GFXDeviceCaps savedCaps = device->caps;
    const bool savedPost = device->postEffectsAvailable;
    // Variant 0 keeps the device's own post effect setting and the others force it on. Variant 1
    // turns off fragment programs, 2 turns off filter format A and turns on occlusion queries, 3
    // turns off depth textures and turns on anisotropic filtering.
    for (int variant = 0; variant < 4; ++variant)
    {
        GFXDeviceCaps &caps = device->caps;
        caps.fragmentPrograms = variant != 1;
        caps.hasFilterTargetFormatA = variant != 2;
        caps.hasFilterTargetFormatB = false;
        caps.hasDepthTextures = variant != 3;
        caps.hasShadowMaps = true;
        caps.hasOcclusionQueries = variant == 2;
        caps.hasAnisotropicFiltering = variant == 3;
        device->postEffectsAvailable = variant != 0 || savedPost;
        for (int capability = 0; capability <= 17; ++capability)
            EXPECT_EQ(Call(kNativeAPI_system_getGPUCapability, {NativeNumber(f32(capability))}),
                      AIScriptAPI::SystemPackage::HasGPUCapability(*device, u32(capability)) ? "b1" : "b0")
                << variant << " " << capability;
        // Worked out from the flags without HasGPUCapability, so the check does not rest on that
        // function alone. Format B is off in every variant, so format A decides: variants 1 and 2
        // give false, variant 3 true, and variant 0 follows the saved post effect setting.
        const bool filters =
            device->postEffectsAvailable && caps.fragmentPrograms && caps.hasFilterTargetFormatA;
        EXPECT_EQ(Call(kNativeAPI_system_getGPUCapability, {NativeNumber(3)}), filters ? "b1" : "b0")
            << variant;
        EXPECT_EQ(Call(kNativeAPI_system_getGPUCapability, {NativeNumber(9)}), variant == 2 ? "b1" : "b0");
        EXPECT_EQ(Call(kNativeAPI_system_getGPUCapability, {NativeNumber(16)}), variant == 3 ? "b1" : "b0");
    }
    device->caps = savedCaps;
    device->postEffectsAvailable = savedPost;
    ExpectTwins({
        {"system.getGPUModelDescription", kNativeAPI_system_getGPUModelDescription, ""},
        {"system.getGPUCapability", kNativeAPI_system_getGPUCapability, "5"},
        {"system.getSupportedScreenResolutionAt", kNativeAPI_system_getSupportedScreenResolutionAt, "0"},
        {"system.getCurrentScreenResolution", kNativeAPI_system_getCurrentScreenResolution, ""},
        {"system.getCurrentScreenPixelAspectRatio", kNativeAPI_system_getCurrentScreenPixelAspectRatio, ""},
    });
}

// The plug-in callbacks answer a game's folder whose path holds a '\' as the host names it,
// as its scripts are answered.
TEST_F(NativeSystemFilesTest, AHomeWithBackslashesIsAnsweredAsItIs)
{
    char *real = realpath(home.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    // On this platform a backslash is an ordinary character, so h\o\..\x is the name of a single
    // folder. Were the backslashes taken for separators, the ".." would cancel the o and the path
    // would become h/x, which is not the folder the host named.
    const std::string game = std::string(real) + "/h\\o\\..\\x/GameData/Mine-0";
    std::free(real);
    // None of the three folders below the fixture's own exists yet, so this call has to create the
    // parents as well.
    ASSERT_TRUE(FileUtils::CreateDirectory(String(game.c_str())));
    TestContentRoot confined(game);
    EXPECT_EQ(Call(kNativeAPI_system_getHomeDirectory, {}), "s" + game);
    EXPECT_EQ(Call(kNativeAPI_system_getDocumentsDirectory, {}), "s" + game + "/shared/documents");
    EXPECT_EQ(Call(kNativeAPI_system_getPicturesDirectory, {}), "s" + game + "/shared/photos");
}
