// The native callbacks of the microphone package: capture fed through the sound device's
// capture seam on OpenAL Soft's null driver, the spectrum appended to a table, recording and
// diffusion each ended by the other's stop, the current user's diffusion list, and each
// callback beside its script twin.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Sound/PCMCaptureSource.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Checks the microphone callbacks against the sound device and the current player, using samples
// the test supplies instead of a real microphone. The fixture brings up the device on the null
// driver and gives it a capture source it owns; Capture queues samples there and runs one device
// update, after which levels and capture state can be read. The tests call a callback by its slot,
// compare the result text, and then ask the device or the player what was kept. Some also run the
// script function for the same outcome. Device settings and the diffusion list carry over from
// call to call within a test, so row order matters.
class NativeMicrophoneTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        // The driver has to be chosen before Init opens the device, and the capture source is set
        // on a device that is already running.
        QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
        device = DeviceContext::Get().soundDevice;
        ASSERT_TRUE(device->Init());
        device->SetCaptureSource(&source);
        // The store is replaced by a function that answers true and keeps nothing, so whatever is
        // stored through this service counts as stored without leaving data behind.
        kernel->GetServices().cacheStore.Set(StoreNothing, nullptr);
        RegisterPackages({AIScriptAPI::GetMicrophonePackage()});
    }
    // TearDown also runs after a SetUp that ended early, hence the checks of both pointers.
    // Capture is stopped before the source is taken away, and the source must be taken away
    // because it is a member of this fixture and ends with it, while the device is not owned here.
    void TearDown() override
    {
        if (device)
        {
            device->StopMicrophoneCapture();
            device->EnableMicrophone(false);
            device->EnableMicrophoneSpectrumAnalyzer(false);
            device->SetCaptureSource(nullptr);
            device->StopAllChannels();
        }
        if (kernel)
            kernel->GetServices().cacheStore.Set(nullptr, nullptr);
        QelTestPluginFixture::TearDown();
    }
    static bool StoreNothing(const String &, const Buffer &, void *) { return true; }
    // The samples just wait in the source until the device updates, so the update is what makes
    // them count. Assigning replaces samples still waiting from an earlier call.
    void Capture(const std::vector<s16> &samples)
    {
        source.waiting = samples;
        device->Update({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    }

    SNDDevice *device = nullptr;
    PCMCaptureSource source;
};

// With the analyser off the table keeps its items; on, each call appends the width's levels.
TEST_F(NativeMicrophoneTest, SpectrumLevelsAppendToTheTable)
{
    // The two items put in first make appending visible: a callback that replaced the content
    // would lose them and end with a different count.
    AIVariable t, item;
    t.SetType(AIVariable::kTypeTable);
    item.SetType(AIVariable::kTypeNumber);
    t.table->Add(item);
    t.table->Add(item);
    const QelX::AIVariable h = NativeHandle(engine->CreateHandle(kAIHandleTable, t.table, false));
    EXPECT_EQ(Call(kNativeAPI_microphone_enable, {NativeNumber(0)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_microphone_getSpectrumLevels, {h}), "b0");
    EXPECT_EQ(t.table->count, 2u);
    EXPECT_EQ(Call(kNativeAPI_microphone_enableSpectrumAnalyzer, {NativeBoolean(true)}), "b1");
    // The width is taken from the device and not written as a number, so the counts below follow
    // whatever it is set to.
    const u32 width = device->GetMicrophoneSpectrumWidth();
    ASSERT_GT(width, 0u);
    EXPECT_EQ(Call(kNativeAPI_microphone_getSpectrumWidth, {}), "n" + std::to_string(width));

    // A cosine of 1000 Hz at 11025 samples per second, about 0.19 seconds long. Its peak of 16384
    // is half the 16-bit range, which leaves room above the activity level of 0.4 asked for below.
    std::vector<s16> block(2048);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (s16)std::lround(16384.0 * std::cos(2.0 * M_PI * 1000.0 * f64(i) / 11025));
    Capture(block);
    // The level is printed in the form that Call uses for numbers, so the texts can be compared
    // directly.
    char level[32];
    std::snprintf(level, sizeof level, "n%g", double(device->GetMicrophoneActivityLevel()));
    EXPECT_EQ(Call(kNativeAPI_microphone_getActivityLevel, {}), level);
    EXPECT_GT(device->GetMicrophoneActivityLevel(), 0.4f);

    // No samples arrive between the two calls, so both append the same levels. With a width of 64
    // the blocks would start at items 2 and 66, and the table would end with 130 items.
    EXPECT_EQ(Call(kNativeAPI_microphone_getSpectrumLevels, {h}), "b1");
    EXPECT_EQ(Call(kNativeAPI_microphone_getSpectrumLevels, {h}), "b1");
    ASSERT_EQ(t.table->count, 2 + 2 * width);
    for (u32 band = 0; band < width; ++band)
    {
        EXPECT_EQ(t.table->items[2 + band].number, device->GetMicrophoneSpectrumLevel(band)) << band;
        EXPECT_EQ(t.table->items[2 + width + band].number, device->GetMicrophoneSpectrumLevel(band)) << band;
    }
    // A handle that names no table: false, and nothing written.
    const QelX::AIVariable userHandle = NativeHandle(engine->CreateHandle(kAIHandleUser, user, false));
    // Three ways to name no table: a number beyond the engine's handles, a valid handle of another
    // kind, and a plain number that is not a handle.
    for (const QelX::AIVariable &x :
         {NativeHandle(engine->GetHandles().count + 3), userHandle, NativeNumber(3)})
        EXPECT_EQ(Call(kNativeAPI_microphone_getSpectrumLevels, {x}), "b0") << NativeDescribe(x);
    EXPECT_EQ(t.table->count, 2 + 2 * width);
}

// Either stop ends whichever capture runs.
TEST_F(NativeMicrophoneTest, EitherStopEndsTheCapture)
{
    // The microphone is enabled once for the whole table of cases; each start below relies on it.
    ASSERT_EQ(Call(kNativeAPI_microphone_enable, {NativeBoolean(true)}), "b1");
    struct Case
    {
        NativeAPIIdentifier start;
        std::vector<QelX::AIVariable> arguments;
        NativeAPIIdentifier stop;
    };
    // Each start is paired once with the other's stop and once with its own. The rows follow one
    // another on the same device, so a capture left running by one row would meet the start of the
    // next.
    const Case cases[] = {
        {kNativeAPI_microphone_startRecordingAsMusic,
         {NativeText("Voice")},
         kNativeAPI_microphone_stopDiffusion},
        {kNativeAPI_microphone_startDiffusion, {}, kNativeAPI_microphone_stopRecording},
        {kNativeAPI_microphone_startRecordingAsMusic,
         {NativeText("Again")},
         kNativeAPI_microphone_stopRecording},
        {kNativeAPI_microphone_startDiffusion, {}, kNativeAPI_microphone_stopDiffusion},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Call(c.start, c.arguments), "b1") << PluginEngineAPITable::FindSlot(c.start);
        Capture(SoundTest::Tone(440, 0.1f, 11025, 0.25f));
        EXPECT_TRUE(device->IsMicrophoneCapturing());
        // The stops return no results, so the device itself has to be asked whether the capture
        // ended.
        EXPECT_EQ(Call(c.stop, {}), "");
        EXPECT_FALSE(device->IsMicrophoneCapturing()) << PluginEngineAPITable::FindSlot(c.stop);
    }
}

// Without a current game the neutral results; then the list of the current user.
TEST_F(NativeMicrophoneTest, DiffusionListOfTheCurrentUser)
{
    GamePlayer *current = game->GetCurrentPlayer();
    ASSERT_NE(current, nullptr);
    // An ID is listed before the game is taken away. The neutral results then come from the
    // missing game and not from an empty list, and the count of 1 read from the player shows that
    // emptying did not reach it.
    ASSERT_TRUE(current->AddUserToDiffusionList(3));
    GameContext::Get().SetCurrentGame(nullptr);
    EXPECT_EQ(Call(kNativeAPI_microphone_getDiffusionListUserCount, {}), "n0");
    EXPECT_EQ(Call(kNativeAPI_microphone_getDiffusionListUserIDAt, {NativeNumber(0)}), "nil");
    EXPECT_EQ(Call(kNativeAPI_microphone_isUserInDiffusionList, {NativeNumber(3)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_microphone_emptyDiffusionList, {}), "");
    EXPECT_EQ(current->GetDiffusionListCount(), 1u);
    GameContext::Get().SetCurrentGame(game);

    ASSERT_TRUE(current->AddUserToDiffusionList(7));
    struct Case
    {
        NativeAPIIdentifier identifier;
        f32 number;
        const char *results;
    };
    // The list is 3, 7. Numbers lose their fraction: 1.9 is position 1 and finds 7, and 7.9 is the
    // ID 7. Position 2 is past the end and gives nil, while -1 is taken as 0 and gives 3. The
    // count takes no argument and ignores the one passed.
    const Case cases[] = {
        {kNativeAPI_microphone_getDiffusionListUserCount, 0, "n2"},
        {kNativeAPI_microphone_getDiffusionListUserIDAt, 0, "n3"},
        {kNativeAPI_microphone_getDiffusionListUserIDAt, 1.9f, "n7"},
        {kNativeAPI_microphone_getDiffusionListUserIDAt, 2, "nil"},
        {kNativeAPI_microphone_getDiffusionListUserIDAt, -1, "n3"},
        {kNativeAPI_microphone_isUserInDiffusionList, 7.9f, "b1"},
        {kNativeAPI_microphone_isUserInDiffusionList, 8, "b0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Call(c.identifier, {NativeNumber(c.number)}), c.results)
            << PluginEngineAPITable::FindSlot(c.identifier) << " ( " << c.number << " )";
    EXPECT_EQ(Call(kNativeAPI_microphone_emptyDiffusionList, {}), "");
    EXPECT_EQ(Call(kNativeAPI_microphone_getDiffusionListUserCount, {}), "n0");
}

// Both calls of a case work on the same device and player, one after the other, so the cases are
// calls that answer alike when repeated. With 4 as the one listed ID, the text '4' is found and 5
// is not, position 0 has an ID and position 1 has none. The object passed to getSpectrumLevels is
// not a table, and both must answer that alike. The last cases pass nil and false to the calls
// that switched things on.
TEST_F(NativeMicrophoneTest, TwinsGiveTheSameResults)
{
    GamePlayer *current = game->GetCurrentPlayer();
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(current->AddUserToDiffusionList(4));
    const NativeTwinCase cases[] = {
        {"microphone.enable", kNativeAPI_microphone_enable, "true"},
        {"microphone.enableSpectrumAnalyzer", kNativeAPI_microphone_enableSpectrumAnalyzer, "1"},
        {"microphone.getSpectrumWidth", kNativeAPI_microphone_getSpectrumWidth, ""},
        {"microphone.getActivityLevel", kNativeAPI_microphone_getActivityLevel, ""},
        {"microphone.getSpectrumLevels", kNativeAPI_microphone_getSpectrumLevels, "this.getObject ( )"},
        {"microphone.isUserInDiffusionList", kNativeAPI_microphone_isUserInDiffusionList, "'4'"},
        {"microphone.isUserInDiffusionList", kNativeAPI_microphone_isUserInDiffusionList, "5"},
        {"microphone.getDiffusionListUserCount", kNativeAPI_microphone_getDiffusionListUserCount, ""},
        {"microphone.getDiffusionListUserIDAt", kNativeAPI_microphone_getDiffusionListUserIDAt, "0"},
        {"microphone.getDiffusionListUserIDAt", kNativeAPI_microphone_getDiffusionListUserIDAt, "1"},
        {"microphone.enableSpectrumAnalyzer", kNativeAPI_microphone_enableSpectrumAnalyzer, "nil"},
        {"microphone.enable", kNativeAPI_microphone_enable, "false"},
    };
    for (const NativeTwinCase &c : cases)
    {
        const std::vector<std::string> traced = Run(userInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
}

// The settings the device keeps: the rate snapped down to a supported one, the quality clamped
// to [0, 1], the spectrum width rounded to the nearest power of two (a tie down, 0 as 2) and
// kept at most 256, for every number; the same from the script function of each.
TEST_F(NativeMicrophoneTest, SettingsAsTheDeviceKeepsThem)
{
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        f32 argument;
        f32 stored;
    };
    // 3.0e9 is above the largest signed 32-bit number, 2147483647, and a NaN compares false with
    // each bound. Both need care before a conversion or a clamp, so they get rows of their own.
    const f32 huge = 3.0e9f, nan = std::nanf("");
    // For the width, 5 is 1 away from 4 and 3 away from 8, so 4; 6 lies midway and goes down to 4;
    // 100 is 28 from 128 and 36 from 64, so 128. A negative width acts like 0. For the rate, 22049
    // misses 22050 by one and falls to 11025, while 100 is below the lowest rate and gets 5000.
    const Case cases[] = {
        {"setSpectrumWidth", kNativeAPI_microphone_setSpectrumWidth, 0, 2},
        {"setSpectrumWidth", kNativeAPI_microphone_setSpectrumWidth, 3, 2},
        {"setSpectrumWidth", kNativeAPI_microphone_setSpectrumWidth, 5, 4},
        {"setSpectrumWidth", kNativeAPI_microphone_setSpectrumWidth, 6, 4},
        {"setSpectrumWidth", kNativeAPI_microphone_setSpectrumWidth, 7, 8},
        {"setSpectrumWidth", kNativeAPI_microphone_setSpectrumWidth, 100, 128},
        {"setSpectrumWidth", kNativeAPI_microphone_setSpectrumWidth, 300, 256},
        {"setSpectrumWidth", kNativeAPI_microphone_setSpectrumWidth, 1024, 256},
        {"setSpectrumWidth", kNativeAPI_microphone_setSpectrumWidth, huge, 256},
        {"setSpectrumWidth", kNativeAPI_microphone_setSpectrumWidth, 1, 1},
        {"setSpectrumWidth", kNativeAPI_microphone_setSpectrumWidth, -9, 2},
        {"setRate", kNativeAPI_microphone_setRate, 48000, 44100},
        {"setRate", kNativeAPI_microphone_setRate, 22050, 22050},
        {"setRate", kNativeAPI_microphone_setRate, 22049, 11025},
        {"setRate", kNativeAPI_microphone_setRate, 8000, 8000},
        {"setRate", kNativeAPI_microphone_setRate, 100, 5000},
        {"setRecordingQuality", kNativeAPI_microphone_setRecordingQuality, 0.25f, 0.25f},
        {"setRecordingQuality", kNativeAPI_microphone_setRecordingQuality, 2, 1},
        {"setRecordingQuality", kNativeAPI_microphone_setRecordingQuality, -1, 0},
        {"setRecordingQuality", kNativeAPI_microphone_setRecordingQuality, nan, 0},
    };
    for (const Case &c : cases)
    {
        const std::string identifier = PluginEngineAPITable::FindSlot(c.identifier) == 0 ? "?" : c.function;
        // Reads back the setting that belongs to the row's function, as f32 so that one comparison
        // serves the three. It looks at the device anew at each call, once after the callback and
        // once after the script.
        auto stored = [&]
        {
            return std::string(c.function) == "setRate" ? f32(device->GetMicrophoneRate())
                   : std::string(c.function) == "setRecordingQuality"
                       ? device->GetRecordingQuality()
                       : f32(device->GetMicrophoneSpectrumWidth());
        };
        // No row expects a width of 64 or a quality of 0.5, so a call that changes nothing cannot
        // pass for one that worked. The same reset before the script call keeps the callback's
        // result from standing in for the script's.
        device->SetMicrophoneSpectrumWidth(64);
        device->SetRecordingQuality(0.5f);
        EXPECT_EQ(Call(c.identifier, {NativeNumber(c.argument)}), "");
        EXPECT_EQ(stored(), c.stored) << c.function << " ( " << c.argument << " )";
        // A NaN printed as text is no number a script could read, so this row ends with the
        // callback.
        if (std::isnan(c.argument))
            continue;
        device->SetMicrophoneSpectrumWidth(64);
        device->SetRecordingQuality(0.5f);
        char argument[32];
        // Nine significant digits are enough to bring any f32 back exactly; 3.0e9 is written as
        // 3e+09.
        std::snprintf(argument, sizeof argument, "%.9g", double(c.argument));
        Run(userInstance, std::string("microphone.") + c.function + " ( " + argument + " )");
        EXPECT_EQ(stored(), c.stored) << "microphone." << c.function << " ( " << argument << " )";
    }
}

// Adding an ID already listed keeps one copy and answers true; without a current user,
// false; removing takes the first occurrence out. The script functions do the same.
TEST_F(NativeMicrophoneTest, DiffusionListEdits)
{
    GamePlayer *current = game->GetCurrentPlayer();
    ASSERT_NE(current, nullptr);
    // The ID may come as a number or as text: "12" names the ID 12 already listed, so after three
    // additions the list is 12, 13.
    EXPECT_EQ(Call(kNativeAPI_microphone_addUserToDiffusionList, {NativeNumber(12)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_microphone_addUserToDiffusionList, {NativeText("12")}), "b1");
    EXPECT_EQ(Call(kNativeAPI_microphone_addUserToDiffusionList, {NativeNumber(13)}), "b1");
    EXPECT_EQ(current->GetDiffusionListCount(), 2u);
    EXPECT_EQ(Call(kNativeAPI_microphone_removeUserFromDiffusionList, {NativeNumber(12)}), "");
    // 99 is not listed, and removing it changes nothing. With 12 gone, 13 moves up to position 0.
    EXPECT_EQ(Call(kNativeAPI_microphone_removeUserFromDiffusionList, {NativeNumber(99)}), "");
    EXPECT_EQ(current->GetDiffusionListCount(), 1u);
    EXPECT_EQ(Call(kNativeAPI_microphone_getDiffusionListUserIDAt, {NativeNumber(0)}), "n13");

    GameContext::Get().SetCurrentGame(nullptr);
    EXPECT_EQ(Call(kNativeAPI_microphone_addUserToDiffusionList, {NativeNumber(14)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_microphone_removeUserFromDiffusionList, {NativeNumber(13)}), "");
    // The game is set back before the player's list is read and before the script functions run,
    // which need a current user too.
    GameContext::Get().SetCurrentGame(game);
    EXPECT_EQ(current->GetDiffusionListCount(), 1u);

    // Callback and script edit the same list. 13 is already there for both. 20 is added by one and
    // found by the other, and both answer true. The removal takes 20 out once, and the second call
    // finds nothing to remove, so 13 alone is left at the end.
    const NativeTwinCase cases[] = {
        {"microphone.addUserToDiffusionList", kNativeAPI_microphone_addUserToDiffusionList, "13"},
        {"microphone.addUserToDiffusionList", kNativeAPI_microphone_addUserToDiffusionList, "'20'"},
        {"microphone.removeUserFromDiffusionList", kNativeAPI_microphone_removeUserFromDiffusionList, "20"},
    };
    for (const NativeTwinCase &c : cases)
    {
        const std::vector<std::string> traced = Run(userInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
    EXPECT_EQ(current->GetDiffusionListCount(), 1u);
}
