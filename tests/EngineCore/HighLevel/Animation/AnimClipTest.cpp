// AnimClip and AnimBank: the clip and bank files of every version, written by the project's
// own writers and read back, key ranges, repeated keys, and the bank's clip references.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

namespace
{
// Each test builds a file byte by byte with FileBytes or has a clip or bank save one, then loads
// it and checks the object or the bytes on disk. Load and LoadBank go through the resource
// factory, while Loose gives a bare object whose Load, Save and Reload the test calls itself, so a
// failed load can still be inspected. Whichever way an object was obtained, the test ends by
// calling Release on it.
class AnimClipTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        // Saving writes into the type folders; they exist in a pack's data.
        ASSERT_TRUE(WriteData("Resources/AnimClips/.keep", ""));
        ASSERT_TRUE(WriteData("Resources/AnimBanks/.keep", ""));
    }
    ResourceFactory &Factory() { return *kernel->GetResourceFactory(); }

    // Reads the clip through the factory. A null result stays null through the cast, so tests
    // check for it before using the clip.
    AnimClip *Load(const std::string &name)
    {
        return static_cast<AnimClip *>(Factory().GetResource(kResourceAnimClip, String(name.c_str())));
    }
    AnimBank *LoadBank(const std::string &name)
    {
        return static_cast<AnimBank *>(Factory().GetResource(kResourceAnimBank, String(name.c_str())));
    }
    // A clip object not registered with the factory, reading `name`'s file.
    static AnimClip *Loose(const std::string &name)
    {
        // Create hands the object back through a base-class pointer, hence the cast below. The new
        // clip has one reference, which belongs to the caller.
        Resource *clip = nullptr;
        AnimClip::Create(&clip);
        clip->SetName(String(name.c_str()));
        return static_cast<AnimClip *>(clip);
    }

    // One float track chunk of frames first..first+count-1 with value `v`, current records.
    static FileBytes &FloatTrack(FileBytes &bytes, u32 slot, u32 first, u32 count, f32 v)
    {
        // The number after the key type is the size of the records in bytes, not their count: a
        // u32 frame and an f32 value make 8 bytes, so 21 keys give 168. A count of 0 writes a
        // valid track without records.
        bytes.U32(slot).BeginChunk().Byte(kAnimKeyFloat).U32(8 * count);
        // Values rise by 1 per frame, so a track of two or more keys is not constant.
        for (u32 i = 0; i < count; ++i)
            bytes.U32(first + i).F32(v + f32(i));
        return bytes.EndChunk();
    }

    bool WriteClip(const std::string &name, const std::string &bytes)
    {
        return WriteData("Resources/AnimClips/" + name + ".ani", bytes);
    }
    // A channel's key is the CRC32 of its name, so tests can look a channel up without knowing its
    // position.
    static u32 Key(const char *name) { return CRC32::ComputeString(name); }
};
} // namespace

// Compares a saved clip byte for byte with a hand-built file, then loads that file into a second
// object.
TEST_F(AnimClipTest, TheWrittenFileFollowsTheLayoutAndReadsBack)
{
    AnimClip *clip = Loose("Walk");
    ASSERT_TRUE(clip->AddChannelByName(String("Spine")));
    ASSERT_TRUE(clip->AddChannelByName(String("Hip")));
    AnimChannel *hip = clip->FindChannel(Key("Hip"));
    ASSERT_NE(hip, nullptr);
    hip->AddTrack(kAnimTrackTranslation);
    hip->GetTrack(kAnimTrackTranslation)->SetKeyType(kAnimKeyVector3);
    hip->GetTrack(kAnimTrackTranslation)->InsertKey(4, Vector3{1, 2, 3});
    ASSERT_TRUE(clip->Save());
    EXPECT_FALSE(clip->IsModified());

    // Channels are written in ascending key order, not in the order they were added. The keys are
    // checksums, so the expected order is worked out here instead of being assumed.
    const bool hipFirst = Key("Hip") < Key("Spine");
    FileBytes expected;
    expected.Header("NcX", 5).U32(2);
    // Appends one expected channel: key, name, then a chunk that begins with the track count. A
    // channel without tracks still has its chunk, holding just the count 0.
    auto channel = [&](const char *name, bool track)
    {
        expected.U32(Key(name)).Text(name).BeginChunk().U32(track ? 1 : 0);
        // The slot and key type are spelled as plain numbers, so renumbering the constants would
        // fail the test. The size 16 is one record: a 4-byte frame, here 4, and three 4-byte
        // floats.
        if (track)
            expected.U32(1).BeginChunk().Byte(1).U32(16).U32(4).F32(1).F32(2).F32(3).EndChunk();
        expected.EndChunk();
    };
    channel(hipFirst ? "Hip" : "Spine", hipFirst);
    channel(hipFirst ? "Spine" : "Hip", !hipFirst);
    EXPECT_EQ(ReadData("Resources/AnimClips/Walk.ani"), expected.bytes);

    // The saved clip is not registered with the factory, so this is a separate object filled from
    // the file.
    AnimClip *loaded = Load("Walk");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetChannelCount(), 2u);
    EXPECT_STREQ(loaded->FindChannel(Key("Spine"))->GetName().GetBuffer(), "Spine");
    EXPECT_EQ(loaded->GetFirstKeyFrame(), 4u);
    EXPECT_FALSE(loaded->IsModified());
    loaded->Release();
    clip->Release();
}

// Runs one channel "Arm" with translation keys at frames 1 and 9 through file versions 0 to 4,
// which differ in how they identify a channel and in how wide a frame number is.
TEST_F(AnimClipTest, EveryVersionFindsItsChannelKeys)
{
    struct Case
    {
        // Versions 0 and 1 store the name alone, version 2 the key alone, and versions 3 and 4
        // store the key followed by the name.
        u8 version;
        bool name;
        bool key;
    };
    const Case cases[] = {
        {0, true, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, true, true}};
    for (const Case &c : cases)
    {
        FileBytes bytes;
        // The tag ends in P here and in X in the other tests' files; the loader takes both.
        bytes.Header("NcP", c.version).U32(1);
        if (c.key)
            bytes.U32(Key("Arm"));
        if (c.name)
            bytes.Text("Arm");
        bytes.BeginChunk().U32(1).U32(kAnimTrackTranslation).BeginChunk().Byte(kAnimKeyVector3);
        // Up to version 3 a frame number has 2 bytes, so two records take 2 * (2 + 12) = 28 bytes;
        // from version 4 it has 4 bytes, giving 2 * 16 = 32. The 2-byte frames are written low
        // byte first, and their strings get an explicit length because the zero byte would
        // otherwise end them.
        if (c.version <= 3)
            bytes.U32(28)
                .Raw(std::string("\x01\x00", 2))
                .F32(1)
                .F32(1)
                .F32(1)
                .Raw(std::string("\x09\x00", 2))
                .F32(2)
                .F32(2)
                .F32(2);
        else
            bytes.U32(32).U32(1).F32(1).F32(1).F32(1).U32(9).F32(2).F32(2).F32(2);
        // The inner chunk, the track, closes first, then the channel around it.
        bytes.EndChunk().EndChunk();
        // Each version gets its own resource name, so the factory cannot answer with a clip loaded
        // for an earlier case.
        const std::string name = "V" + std::to_string(c.version);
        ASSERT_TRUE(WriteClip(name, bytes.bytes));
        AnimClip *clip = Load(name);
        ASSERT_NE(clip, nullptr) << int(c.version);
        AnimChannel *arm = clip->FindChannel(Key("Arm"));
        // With versions 0 and 1 this lookup works only if the loader computes the key from the
        // stored name.
        ASSERT_NE(arm, nullptr) << int(c.version);
        // A key cannot be turned back into a name, so the version 2 channel stays unnamed.
        EXPECT_STREQ(arm->GetName().GetBuffer(), c.name ? "Arm" : "") << int(c.version);
        EXPECT_EQ(clip->GetFirstKeyFrame(), 1u) << int(c.version);
        EXPECT_EQ(clip->GetLastKeyFrame(), 9u) << int(c.version);
        // Every version in the table is older than 5, so each clip counts as modified after
        // loading: its file is not yet in the current layout.
        EXPECT_EQ(clip->IsModified(), c.version <= 4) << int(c.version);
        clip->Release();
    }
}

// Three equal keys at frames 0, 1 and 2 in a version 4 file: the middle one adds nothing and is
// dropped, while the last stays, so the track still ends at frame 2.
TEST_F(AnimClipTest, OldClipsLoseRedundantKeysAndAreCurrentOnceSaved)
{
    FileBytes bytes;
    bytes.Header("NcX", 4).U32(1).U32(Key("Root")).Text("Root").BeginChunk().U32(1);
    bytes.U32(kAnimTrackTranslation).BeginChunk().Byte(kAnimKeyVector3).U32(48);
    for (u32 f = 0; f < 3; ++f)
        bytes.U32(f).F32(5).F32(6).F32(7);
    bytes.EndChunk().EndChunk();
    ASSERT_TRUE(WriteClip("Old", bytes.bytes));
    AnimClip *clip = Load("Old");
    ASSERT_NE(clip, nullptr);
    const AnimKeyTrack *track = clip->FindChannel(Key("Root"))->translation;
    ASSERT_EQ(track->GetKeyCount(), 2u);
    EXPECT_EQ(track->GetKeyFrame(1), 2u);
    EXPECT_TRUE(track->IsConstant());
    EXPECT_TRUE(clip->IsModified());
    EXPECT_EQ(clip->FindChannel(Key("Root"))->perFrameTranslation, nullptr)
        << "constant tracks are read as they are";
    ASSERT_TRUE(clip->Save());
    // The version is the byte at index 7 of the file.
    EXPECT_EQ(ReadData("Resources/AnimClips/Old.ani")[7], 5) << "saved as version 5";
    // Reading the saved file again shows that the reduced keys were stored and that a version 5
    // file leaves the clip unmodified.
    ASSERT_TRUE(clip->Reload());
    EXPECT_FALSE(clip->IsModified());
    EXPECT_EQ(clip->FindChannel(Key("Root"))->translation->GetKeyCount(), 2u);
    clip->Release();
}

// The first frame, 0, comes from channel B and the last, 40, from the second track of channel A,
// so the range must cover every track of every channel. Channel C's track has no keys and must not
// affect it.
TEST_F(AnimClipTest, KeyRangesSpanEveryChannelAndEmptyTracksCountForNothing)
{
    FileBytes bytes;
    bytes.Header("NcX", 5).U32(3);
    bytes.U32(1).Text("A").BeginChunk().U32(2);
    FloatTrack(bytes, 1, 5, 1, 0);
    FloatTrack(bytes, 4, 40, 1, 0);
    bytes.EndChunk();
    bytes.U32(2).Text("B").BeginChunk().U32(1);
    FloatTrack(bytes, 2, 0, 21, 0).EndChunk();
    bytes.U32(3).Text("C").BeginChunk().U32(1);
    FloatTrack(bytes, 3, 0, 0, 0).EndChunk();
    ASSERT_TRUE(WriteClip("Range", bytes.bytes));
    AnimClip *clip = Load("Range");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetFirstKeyFrame(), 0u);
    EXPECT_EQ(clip->GetLastKeyFrame(), 40u);
    clip->Release();

    // With no key anywhere the range falls back to 0 to 0. Nothing is loaded here, so the range is
    // computed by an explicit call.
    AnimClip *empty = Loose("Empty");
    empty->AddChannelByName(String("X"));
    empty->FindChannel(Key("X"))->AddTrack(1);
    empty->ComputeKeyRange();
    EXPECT_EQ(empty->GetFirstKeyFrame(), 0u);
    EXPECT_EQ(empty->GetLastKeyFrame(), 0u);
    empty->Release();
}

TEST_F(AnimClipTest, ARepeatedKeyStopsTheLoadAndKeepsTheEarlierChannels)
{
    FileBytes bytes;
    bytes.Header("NcX", 5).U32(3);
    bytes.U32(7).Text("First").BeginChunk().U32(1);
    FloatTrack(bytes, 1, 0, 4, 0).EndChunk();
    bytes.U32(7).Text("Again").BeginChunk().U32(0).EndChunk();
    bytes.U32(8).Text("Never").BeginChunk().U32(0).EndChunk();
    ASSERT_TRUE(WriteClip("Twice", bytes.bytes));
    // A loose clip is used because the load is meant to fail and the half-read object is examined
    // afterwards.
    AnimClip *clip = Loose("Twice");
    EXPECT_FALSE(clip->Load());
    // The second channel repeats key 7, which ends the load there: "Never" is not read although
    // its own key is free.
    ASSERT_EQ(clip->GetChannelCount(), 1u);
    EXPECT_STREQ(clip->GetChannelAt(0)->GetName().GetBuffer(), "First");
    // The kept channel has keys up to frame 3, so 0 shows that the range was not computed.
    EXPECT_EQ(clip->GetLastKeyFrame(), 0u) << "no key range after a failed load";
    clip->Release();
}

TEST_F(AnimClipTest, PerFrameKeysOfAClipStayWithinTheirBudget)
{
    // Three channels whose translation keys lie at frames 0, 1 and 2^19: each would build a
    // per-frame track of 2^19 + 1 keys, and two of them do not fit the clip's budget. One
    // channel also turns through 11 frames, which fits whatever comes first.
    const u32 far = AnimChannel::kMaxPerFrameKeys / 2;
    AnimClip *clip = Loose("Sprawl");
    for (const char *name : {"Arm", "Leg", "Tail"})
    {
        ASSERT_TRUE(clip->AddChannelByName(String(name)));
        AnimChannel *channel = clip->FindChannel(Key(name));
        channel->AddTrack(kAnimTrackTranslation);
        AnimKeyTrack *track = channel->GetTrack(kAnimTrackTranslation);
        track->SetKeyType(kAnimKeyVector3);
        // The x value changes between the first two keys and z between the last two, so the track
        // is not constant and is a candidate for per-frame keys.
        track->InsertKey(0, Vector3{0, 0, 0});
        track->InsertKey(1, Vector3{1, 0, 0});
        track->InsertKey(far, Vector3{1, 0, 2});
    }
    AnimChannel *arm = clip->FindChannel(Key("Arm"));
    arm->AddTrack(kAnimTrackRotation);
    AnimKeyTrack *turn = arm->GetTrack(kAnimTrackRotation);
    turn->SetKeyType(kAnimKeyQuaternion);
    for (u32 frame : {0u, 5u, 10u})
        turn->InsertKey(frame, Quaternion{0, 0, 0, 1});
    ASSERT_TRUE(clip->Save());
    clip->Release();

    // Clearing the log here ties the message checked at the end to this load.
    log.Clear();
    AnimClip *loaded = Load("Sprawl");
    ASSERT_NE(loaded, nullptr);
    // Which of the three channels gets the per-frame track is left open; the test requires just
    // that exactly one does.
    u32 built = 0, keys = 0;
    for (u32 i = 0; i < loaded->GetChannelCount(); ++i)
    {
        const AnimChannel *channel = loaded->GetChannelAt(i);
        if (const AnimKeyTrack *perFrame = channel->perFrameTranslation)
        {
            ++built;
            keys += perFrame->GetKeyCount();
        }
        else
        {
            // Played from its source keys, whole.
            Vector3 v;
            // The sample lies halfway between the keys at frames 1 and 524288, at frame 262144.5,
            // where z has gone from 0 to half of 2.
            ASSERT_TRUE(channel->translation->SampleVector3(f32(far + 1) / 2.0f, v));
            EXPECT_NEAR(v.z, 1.0f, 1e-5f);
        }
    }
    EXPECT_EQ(built, 1u);
    EXPECT_EQ(keys, far + 1);
    // Frames 0 to 10 need 11 keys. They fit beside one long track, 524289 + 11 = 524300, so tracks
    // that are too long must not use up the budget.
    ASSERT_NE(loaded->FindChannel(Key("Arm"))->perFrameRotation, nullptr);
    EXPECT_EQ(loaded->FindChannel(Key("Arm"))->perFrameRotation->GetKeyCount(), 11u);
    EXPECT_TRUE(log.Logged(
        kLogLoadSave,
        "Animation clip 'Sprawl': 2 tracks past 1048576 per-frame keys are sampled from their keys"));
    loaded->Release();
}

TEST_F(AnimClipTest, NewerTruncatedAndMissingFiles)
{
    FileBytes newer;
    newer.Header("NcX", 6).U32(1).U32(1).Text("A").BeginChunk().U32(1);
    FloatTrack(newer, 1, 2, 3, 0).EndChunk();
    ASSERT_TRUE(WriteClip("Newer", newer.bytes));
    AnimClip *clip = Loose("Newer");
    // Version 6 is unknown, so the loader warns and reads the file in the version 5 layout. The
    // track's three keys start at frame 2 and end at 4.
    EXPECT_TRUE(clip->Load()) << "read as the newest known version";
    EXPECT_FALSE(log.warnings.empty());
    EXPECT_EQ(clip->GetLastKeyFrame(), 4u);

    // The cuts stop at different depths. After 8 bytes the file ends with its version byte, before
    // the channel count.
    for (size_t cut : {size_t(8), size_t(14), size_t(20)})
    {
        ASSERT_TRUE(WriteClip("Newer", newer.bytes.substr(0, cut)));
        EXPECT_FALSE(clip->Load()) << cut;
    }
    // The same object is pointed at a file that does not exist. The failed load must also leave it
    // without channels from the earlier loads.
    clip->SetName(String("Missing"));
    EXPECT_FALSE(clip->Load());
    EXPECT_EQ(clip->GetChannelCount(), 0u);
    clip->Release();
}

TEST_F(AnimClipTest, RenamedChannelsMoveToTheirNewKey)
{
    AnimClip *clip = Loose("R");
    clip->AddChannelByName(String("Old"));
    clip->FindChannel(Key("Old"))->AddTrack(2);
    clip->AddChannelByName(String("Other"));
    // Channels are ordered by key, so the position of "Old" has to be searched for. The loop
    // relies on the channel having been added above.
    u32 index = 0;
    while (clip->GetChannelKey(index) != Key("Old"))
        ++index;
    EXPECT_FALSE(clip->RenameChannel(index, String("Other"))) << "the new key is taken";
    // The clip has two channels, so index 5 is out of range and the call is refused.
    EXPECT_FALSE(clip->RenameChannel(5, String("New")));
    ASSERT_TRUE(clip->RenameChannel(index, String("New")));
    EXPECT_EQ(clip->FindChannel(Key("Old")), nullptr);
    AnimChannel *moved = clip->FindChannel(Key("New"));
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved->GetName().GetBuffer(), "New");
    EXPECT_NE(moved->GetTrack(2), nullptr) << "with its tracks";
    // The key decides whether a channel exists: adding it again fails even under a different name.
    EXPECT_FALSE(clip->AddChannel(Key("New"), String("x")));
    clip->Release();
}

// A version 1 bank lists names alone, and each clip's index is its position. Version 2 stores an
// index before each name, so indices may have gaps and come in any order.
TEST_F(AnimClipTest, BanksReadEveryVersionInIndexOrder)
{
    for (const char *name : {"A", "B", "C"})
    {
        FileBytes clip;
        // Clips without channels are enough, but they must exist, since a bank drops entries whose
        // clip cannot be loaded.
        clip.Header("NcX", 5).U32(0);
        ASSERT_TRUE(WriteClip(name, clip.bytes));
    }
    ASSERT_TRUE(WriteData("Resources/AnimBanks/Old.anb",
                          FileBytes().Header("NcX", 1).U32(3).Text("A").Text("B").Text("C").bytes));
    AnimBank *old = LoadBank("Old");
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(old->GetClipCount(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(old->GetIndexAt(i), i);
    EXPECT_STREQ(old->GetClip(2)->GetName().GetBuffer(), "C");
    old->Release();

    // Indices 7 and 3, an empty name, a clip that cannot be had, and index 3 again.
    ASSERT_TRUE(WriteData("Resources/AnimBanks/New.anb", FileBytes()
                                                             .Header("NcX", 2)
                                                             .U32(5)
                                                             .U32(7)
                                                             .Text("A")
                                                             .U32(3)
                                                             .Text("B")
                                                             .U32(4)
                                                             .Text("")
                                                             .U32(5)
                                                             .Text("Gone")
                                                             .U32(3)
                                                             .Text("C")
                                                             .bytes));
    AnimBank *bank = LoadBank("New");
    ASSERT_NE(bank, nullptr);
    // Of five entries two remain. The empty name and "Gone" are skipped, and the second entry for
    // index 3 replaces B with C, leaving 3 for C and 7 for A.
    ASSERT_EQ(bank->GetClipCount(), 2u);
    EXPECT_EQ(bank->GetIndexAt(0), 3u);
    EXPECT_STREQ(bank->GetFirstClip()->GetName().GetBuffer(), "C") << "the clip read last";
    EXPECT_EQ(bank->GetClip(5), nullptr);
    // Dropping and replacing entries while reading does not count as a change.
    EXPECT_FALSE(bank->IsModified());
    ASSERT_TRUE(bank->Save());
    // Saving writes the surviving entries in ascending index order, so C at 3 now comes before A
    // at 7.
    EXPECT_EQ(ReadData("Resources/AnimBanks/New.anb"),
              FileBytes().Header("NcX", 2).U32(2).U32(3).Text("C").U32(7).Text("A").bytes);
    bank->Release();
}

TEST_F(AnimClipTest, BankEntriesHoldOneReferenceAndListOnlyClips)
{
    Resource *made = nullptr;
    ASSERT_TRUE(AnimBank::Create(&made));
    AnimBank *bank = static_cast<AnimBank *>(made);
    bank->SetName(String("Bank"));
    AnimClip *clip = Loose("@@ImPOrT@@Run");
    AnimClip *other = Loose("Jump");
    ASSERT_TRUE(bank->SetClip(2, clip));
    // One reference is the test's own and the other belongs to the bank's entry.
    EXPECT_EQ(clip->GetRefCount(), 2u);
    // The flag is cleared so that the next two calls can be seen to change nothing: setting the
    // clip already there, and clearing an index that has no entry. Both still return true.
    bank->SetModified(false);
    EXPECT_TRUE(bank->SetClip(2, clip));
    EXPECT_TRUE(bank->SetClip(9, nullptr));
    EXPECT_FALSE(bank->IsModified()) << "nothing changed";
    EXPECT_TRUE(bank->SetClip(2, other));
    // Replacing an entry gives up the bank's reference to the old clip, which is back to the
    // test's one.
    EXPECT_EQ(clip->GetRefCount(), 1u);
    EXPECT_TRUE(bank->IsModified());
    bank->SetClip(2, clip);
    bank->SetClip(4, other);

    ResourceReferenceList list;
    // The result tells whether anything was added to the list. A bank refers to clips, so asking
    // for banks adds nothing.
    EXPECT_FALSE(bank->GetReferencedResources(kResourceAnimBank, list, false));
    EXPECT_TRUE(bank->GetReferencedResources(kResourceAnimClip, list, false));
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.items[0].type, kResourceAnimClip);
    // The same list is passed again, and both clips are already in it, so even a request for every
    // type adds nothing.
    EXPECT_FALSE(bank->GetReferencedResources(Resource::kAllTypes, list, false)) << "listed once";

    ASSERT_TRUE(bank->Save());
    // The clip named "@@ImPOrT@@Run" is stored as plain "Run": the prefix does not reach the file.
    EXPECT_EQ(ReadData("Resources/AnimBanks/Bank.anb"),
              FileBytes().Header("NcX", 2).U32(2).U32(2).Text("Run").U32(4).Text("Jump").bytes);
    // Setting null removes the entry and its reference.
    bank->SetClip(4, nullptr);
    EXPECT_EQ(other->GetRefCount(), 1u);
    // The bank goes first while the test still holds its own references, so the count can show
    // that the bank gave up its hold on the clip at index 2.
    bank->Release();
    EXPECT_EQ(clip->GetRefCount(), 1u);
    clip->Release();
    other->Release();
}
