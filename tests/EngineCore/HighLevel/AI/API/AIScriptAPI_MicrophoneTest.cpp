// The script package "microphone": capture from PCM fed through the sound device's capture
// seam on OpenAL Soft's null driver, read from Lua as an activity level and a spectrum;
// recordings stored as music cache files (and dropped under a name the cache refuses); the
// settings' snapping; the current user's diffusion list; and the neutral results of a
// suspended device, a missing current user and a handle that names no table.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/SoundScriptFixture.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Sound/PCMCaptureSource.h"

namespace
{
// Fixture for the microphone package. Samples go from the test into source, from there into the
// device on an update, and are read back by Lua code run in the user's instance. Finished
// recordings leave the other way, through Store into stored, so no cache on disk is involved.
class AIScriptAPI_MicrophoneTest : public SoundScriptFixture
{
  protected:
    void SetUp() override
    {
        SoundScriptFixture::SetUp();
        // The device is handed a pointer to a member of this fixture, so TearDown has to take it
        // back before the fixture is destroyed.
        device->SetCaptureSource(&source);
        // Store is a plain function; the map reaches it through the user pointer given here.
        kernel->GetServices().cacheStore.Set(Store, &stored);
        InstallTestPackage();
        // t: a table of two items, for the spectrum.
        AIVariable t, item;
        t.SetType(AIVariable::kTypeTable);
        item.SetType(AIVariable::kTypeNumber);
        t.table->Add(item);
        t.table->Add(item);
        // Scripts reach the table as this.t ( ). It starts with two items so that a test can tell
        // appending from overwriting.
        InstallApiModel({{"t", t}});
        RegisterPackages({AIScriptAPI::GetMicrophonePackage()});
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a SetUp that stopped early, so device and kernel may
        // still be null here.
        if (device)
        {
            // Capture and analyser are switched off while the source is still attached; only then
            // is the source removed.
            device->EnableMicrophone(false);
            device->EnableMicrophoneSpectrumAnalyzer(false);
            device->SetCaptureSource(nullptr);
        }
        // Without this the cache store would keep a pointer to stored after the map is gone.
        if (kernel)
            kernel->GetServices().cacheStore.Set(nullptr, nullptr);
        SoundScriptFixture::TearDown();
    }
    // Copies the data by its size, so zero bytes inside a compressed stream are kept. A second
    // file of the same name replaces the first.
    static bool Store(const String &name, const Buffer &data, void *user)
    {
        (*static_cast<std::map<std::string, std::string> *>(user))[name.GetBuffer()] =
            std::string((const char *)data.GetData(), data.GetSize());
        return true;
    }
    // Runs the code in the user's instance; its traced lines joined by " | ".
    std::string RunOne(const std::string &code) { return RunJoined(userInstance, code); }
    // The samples as one captured block, taken by the device's next update.
    void Capture(const std::vector<s16> &samples)
    {
        // This replaces what was waiting and does not append, so a long recording has to be fed as
        // one Capture call per block.
        source.waiting = samples;
        device->Update({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    }
    // The frequency of the middle bin of band j when 1024 samples at 11025 Hz make `width`
    // bands (bins of 512 in groups of 512 / (width + 1) + 1, the first group no band).
    static f64 MicrophoneBandFrequency(u32 band, u32 width)
    {
        // With width 8 the group is 512 / 9 + 1 = 57 bins. Group 0 is skipped, so band 5 starts at
        // bin 57 * 6 = 342 and its middle is bin 342 + 28 = 370, about 3984 Hz.
        const u32 group = 512 / (width + 1) + 1;
        return f64(group * (band + 1) + group / 2) * 11025.0 / 1024.0;
    }
    // The stored cache file whose name ends with `suffix`; "" when none.
    std::string StoredEndingWith(const std::string &suffix) const
    {
        for (const auto &entry : stored)
        {
            // The length is tested first: for a name shorter than the suffix the unsigned
            // subtraction would wrap and compare would throw std::out_of_range.
            if (entry.first.size() >= suffix.size() &&
                entry.first.compare(entry.first.size() - suffix.size(), suffix.size(), suffix) == 0)
                return entry.second;
        }
        return "";
    }

    PCMCaptureSource source;
    std::map<std::string, std::string> stored;
};
} // namespace

TEST_F(AIScriptAPI_MicrophoneTest, SettingsSnapAndClamp)
{
    // Rates go to the nearest supported one: 30000 is 7950 from 22050 but 14100 from 44100. Widths
    // go to the nearest power of two up to 256, and a tie goes down: 3 gives 2 and 6 gives 4,
    // while 7 gives 8. Width 0 gives 2, although 1 is accepted as it is.
    const struct
    {
        const char *call;
        // Null for the rate cases, which are checked on the device instead of through a script
        // call.
        const char *read;
        const char *expected;
    } cases[] = {
        {"microphone.setRate ( 44100 )", nullptr, "44100"},
        {"microphone.setRate ( 30000 )", nullptr, "22050"},
        {"microphone.setRate ( 11025 )", nullptr, "11025"},
        {"microphone.setRate ( 9000 )", nullptr, "8000"},
        {"microphone.setRate ( 100 )", nullptr, "5000"},
        {"microphone.setRate ( -5 )", nullptr, "5000"},
        {"microphone.setSpectrumWidth ( 100 )", "microphone.getSpectrumWidth ( )", "128"},
        {"microphone.setSpectrumWidth ( 1000 )", "microphone.getSpectrumWidth ( )", "256"},
        {"microphone.setSpectrumWidth ( 0 )", "microphone.getSpectrumWidth ( )", "2"},
        {"microphone.setSpectrumWidth ( 3 )", "microphone.getSpectrumWidth ( )", "2"},
        {"microphone.setSpectrumWidth ( 1 )", "microphone.getSpectrumWidth ( )", "1"},
        {"microphone.setSpectrumWidth ( 64 )", "microphone.getSpectrumWidth ( )", "64"},
        {"microphone.setSpectrumWidth ( 6 )", "microphone.getSpectrumWidth ( )", "4"},
        {"microphone.setSpectrumWidth ( 7 )", "microphone.getSpectrumWidth ( )", "8"},
    };
    for (const auto &c : cases)
    {
        if (!c.read)
        {
            RunOne(c.call);
            EXPECT_EQ(std::to_string(device->GetMicrophoneRate()), c.expected) << c.call;
        }
        else
            EXPECT_EQ(RunOne(std::string(c.call) + " trace ( " + c.read + " )"), c.expected) << c.call;
    }
    // The quality is limited to the range 0 to 1 at both ends.
    RunOne("microphone.setRecordingQuality ( 3 )");
    EXPECT_EQ(device->GetRecordingQuality(), 1.0f);
    RunOne("microphone.setRecordingQuality ( -1 )");
    EXPECT_EQ(device->GetRecordingQuality(), 0.0f);
}

TEST_F(AIScriptAPI_MicrophoneTest, CaptureGivesTheLevelAndTheSpectrumAppendedToATable)
{
    // Before the analyser: false, t untouched.
    EXPECT_EQ(RunOne("trace ( microphone.enable ( true ), microphone.getSpectrumLevels ( this.t ( ) ) )"),
              "true false");
    EXPECT_EQ(Variable(userInstance, "t").table->count, 2u);
    // The width must match the one given to MicrophoneBandFrequency below, or the tone would be
    // expected in the wrong band.
    EXPECT_EQ(
        RunOne("microphone.setSpectrumWidth ( 8 ) trace ( microphone.enableSpectrumAnalyzer ( true ) )"),
        "true");

    // A cosine at half scale in band 5 of 8.
    std::vector<s16> block(2048);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] =
            (s16)std::lround(16384.0 * std::cos(2.0 * M_PI * MicrophoneBandFrequency(5, 8) * f64(i) / 11025));
    Capture(block);
    const std::string level = RunOne("trace ( microphone.getActivityLevel ( ) )");
    // 16384 of 32768 is 0.5, so the level follows the peak; the root mean square of this cosine
    // would be about 0.35.
    EXPECT_NEAR(std::stod(level), 0.5, 0.01);
    EXPECT_EQ(RunOne("trace ( microphone.getSpectrumLevels ( this.t ( ) ) )"), "true");
    // Refers to the script's own table, not a copy, so the last check of this test sees later
    // additions too.
    const AIVariable::Table &t = *Variable(userInstance, "t").table;
    ASSERT_EQ(t.count, 10u) << "two items, then eight levels";
    u32 loudest = 0;
    for (u32 band = 0; band < 8; ++band)
    {
        EXPECT_EQ(t.items[2 + band].type, AIVariable::kTypeNumber);
        EXPECT_EQ(t.items[2 + band].number, device->GetMicrophoneSpectrumLevel(band));
        // Keeps the index of the highest level so far; on equal levels the lower band stays.
        loudest = t.items[2 + band].number > t.items[2 + loudest].number ? band : loudest;
    }
    EXPECT_EQ(loudest, 5u);

    // A handle of another kind is written nowhere.
    EXPECT_EQ(RunOne("trace ( microphone.getSpectrumLevels ( this.getUser ( ) ), "
                     "microphone.getSpectrumLevels ( testPackage.handle ( 11 ) ), "
                     "microphone.getSpectrumLevels ( 3 ) )"),
              "false false false");
    // None of the three refused calls added an item.
    EXPECT_EQ(t.count, 10u);
}

TEST_F(AIScriptAPI_MicrophoneTest, RecordingsAreStoredAsMusicFilesUnlessTheCacheRefusesTheName)
{
    // Enabled once for the whole test; the later recordings start without another call to enable.
    ASSERT_EQ(RunOne("trace ( microphone.enable ( true ) )"), "true");
    const std::vector<s16> tone = SoundTest::Tone(440, 1.0f, 11025, 0.25f);
    // A name the cache refuses: nothing is stored and the recording is dropped.
    for (const char *name : {"../Up", "a\\\\b", "/Root"})
    {
        // The start answers true even for these names, so the refusal shows only once the
        // recording has ended. The second name passes through C++ and Lua escaping and arrives
        // with a single backslash.
        EXPECT_EQ(RunOne(std::string("trace ( microphone.startRecordingAsMusic ( '") + name + "' ) )"),
                  "true")
            << name;
        Capture(tone);
        RunOne("microphone.stopRecording ( )");
        // Ending the recording also ends the capture, although the microphone was enabled
        // separately.
        EXPECT_FALSE(device->IsMicrophoneCapturing()) << name;
        EXPECT_TRUE(stored.empty()) << name;
    }

    // Lua evaluates the arguments from left to right, so 'Voice' is already recording when the
    // other two are tried, and both are turned down.
    EXPECT_EQ(RunOne("trace ( microphone.startRecordingAsMusic ( 'Voice' ), microphone.startDiffusion ( ), "
                     "microphone.startRecordingAsMusic ( 'Other' ) )"),
              "true false false");
    // Feeds the tone in blocks of 1000 samples; std::min keeps the last, shorter block inside the
    // vector.
    for (size_t at = 0; at < tone.size(); at += 1000)
        Capture(
            std::vector<s16>(tone.begin() + (long)at, tone.begin() + (long)std::min(at + 1000, tone.size())));
    // stopDiffusion ends the recording too, and stores it.
    RunOne("microphone.stopDiffusion ( )");
    EXPECT_FALSE(device->IsMicrophoneCapturing());
    // One file only: neither the refused names nor 'Other' left anything behind.
    ASSERT_EQ(stored.size(), 1u);
    const std::string ogg = StoredEndingWith("Voice.mus");
    ASSERT_FALSE(ogg.empty());
    TestTempDir dir;
    TestTempDir::WriteFile(dir / "voice.ogg", ogg);
    // Starts as a failure value, so the check below cannot pass unless Run sets the status.
    int status = -1;
    const std::string info = SoundTest::Run("ogginfo '" + (dir / "voice.ogg") + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Vorbis"), std::string::npos) << info;
    EXPECT_NE(info.find("Rate: 11025"), std::string::npos) << info;
    // Two bytes for each 16-bit sample. Samples left over from the dropped recordings above would
    // make the file longer.
    EXPECT_EQ(SoundTest::OggdecRaw(ogg).size(), tone.size() * 2) << "the capture's length alone";
}

TEST_F(AIScriptAPI_MicrophoneTest, TheDiffusionListOfTheCurrentUser)
{
    // Until the fixture's user is the game's current one: the neutral results, and its list
    // does not change.
    ASSERT_TRUE(user->AddUserToDiffusionList(3));
    // The user object exists, but the game has no current player yet, and that is what the script
    // functions depend on.
    ASSERT_EQ(game->GetCurrentPlayer(), nullptr);
    EXPECT_EQ(
        RunOne("microphone.removeUserFromDiffusionList ( 3 ) microphone.emptyDiffusionList ( ) "
               "trace ( microphone.addUserToDiffusionList ( 4 ), microphone.isUserInDiffusionList ( 3 ), "
               "microphone.getDiffusionListUserCount ( ), microphone.getDiffusionListUserIDAt ( 0 ) )"),
        "false false 0 nil");
    // The user's own list still holds 3, so the remove and empty calls above did not reach it.
    ASSERT_EQ(user->GetDiffusionListCount(), 1u);
    EXPECT_EQ(user->GetDiffusionListAt(0), 3u);
    // The steps below count from an empty list.
    user->EmptyDiffusionList();
    ASSERT_TRUE(game->SetDefaultUserID(user->GetUserID()));

    // The steps run in order on one list, each building on the one before. Adding 5 twice is true
    // both times but changes the list once; 9.7 is stored as 9; removing 5 moves 9 down to index
    // 0.
    const struct
    {
        const char *code;
        const char *expected;
        // Whether the step must raise kGamePlayerDiffusionChanged. Calls that leave the list as it
        // was, such as removing an absent user or emptying an empty list, must not.
        bool changes;
    } steps[] = {
        {"trace ( microphone.addUserToDiffusionList ( 5 ) )", "true", true},
        {"trace ( microphone.addUserToDiffusionList ( 5 ) )", "true", false},
        {"trace ( microphone.getDiffusionListUserIDAt ( 1 ), microphone.getDiffusionListUserIDAt ( 0 ) )",
         "nil 5", false},
        {"trace ( microphone.addUserToDiffusionList ( 9.7 ) )", "true", true},
        {"trace ( microphone.getDiffusionListUserCount ( ), microphone.getDiffusionListUserIDAt ( 0 ), "
         "microphone.getDiffusionListUserIDAt ( 1 ), microphone.getDiffusionListUserIDAt ( 2 ) )",
         "2 5 9 nil", false},
        {"trace ( microphone.isUserInDiffusionList ( 9 ), microphone.isUserInDiffusionList ( 6 ) )",
         "true false", false},
        {"microphone.removeUserFromDiffusionList ( 6 )", "", false},
        {"microphone.removeUserFromDiffusionList ( 5 ) trace ( microphone.getDiffusionListUserIDAt ( 0 ) )",
         "9", true},
        {"microphone.emptyDiffusionList ( ) trace ( microphone.getDiffusionListUserCount ( ) )", "0", true},
        {"microphone.emptyDiffusionList ( )", "", false},
    };
    for (const auto &step : steps)
    {
        // Cleared before each step, so a flag found afterwards was raised by that step alone.
        user->flags &= ~u32(kGamePlayerDiffusionChanged);
        EXPECT_EQ(RunOne(step.code), step.expected) << step.code;
        EXPECT_EQ((user->flags & kGamePlayerDiffusionChanged) != 0, step.changes) << step.code;
    }
}

TEST_F(AIScriptAPI_MicrophoneTest, ASuspendedDeviceStartsNothingAndKeepsItsRate)
{
    // Read before suspending, so the check holds whatever rate the device starts with.
    const u32 rate = device->GetMicrophoneRate();
    device->Suspend(true);
    EXPECT_EQ(RunOne("microphone.setRate ( 44100 ) trace ( microphone.enable ( true ), "
                     "microphone.startRecordingAsMusic ( 'Voice' ), microphone.startDiffusion ( ) )"),
              "false false false");
    // Nothing is recording at this point; the call must simply have no effect.
    RunOne("microphone.stopRecording ( )");
    EXPECT_EQ(device->GetMicrophoneRate(), rate);
    EXPECT_FALSE(device->IsMicrophoneCapturing());
    device->Suspend(false);
}
