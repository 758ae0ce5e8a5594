// AnimKeyTrack and AnimChannel: sampling at and between keys, per-frame tracks, key editing,
// and the track chunks of clip files, old records and damaged chunks included.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Core/Vector4.h"

namespace
{
// Sets the key type and hands back the same track, so the first InsertKey can be chained onto the
// call. The type has to come first, because InsertKey refuses a value that does not match it.
AnimKeyTrack &Track(AnimKeyTrack &track, u8 type)
{
    track.SetKeyType(type);
    return track;
}

// The result starts at -99, a value no test expects, so a sample that fails also shows up in the
// caller's comparison. EXPECT_TRUE does not stop the test, and the value is returned either way.
Vector3 Sample3(const AnimKeyTrack &track, f32 position)
{
    Vector3 v{-99, -99, -99};
    EXPECT_TRUE(track.SampleVector3(position, v)) << position;
    return v;
}

// A unit quaternion stores half the angle: a turn of 2 gives z = sin(1) and w = cos(1). The
// expected values below therefore halve the angle once more than one might think.
Quaternion TurnAboutZ(f32 angle)
{
    return {0, 0, std::sin(angle / 2), std::cos(angle / 2)};
}

// Reads files written into the kernel's data path.
class AnimTrackFileTest : public KernelFixture
{
  protected:
    // Each call rewrites t.bin, so a test that loops over cases reads only the bytes of the
    // current one. A failed write is recorded as a test failure, while the return value tells only
    // whether the file opened.
    bool Open(File &file, const std::string &bytes)
    {
        EXPECT_TRUE(WriteData("t.bin", bytes));
        return file.OpenForRead(Data("t.bin").c_str(), true, " ", true, 0, false);
    }
};
} // namespace

TEST(AnimKeyTrack, KeySizesFollowTheTypes)
{
    // Indexed by key type. A record is a 4-byte frame followed by its floats, so a Vector3 key
    // takes 4 + 12 = 16 bytes and a float key 4 + 4 = 8. Types 0 and 6 hold no keys and have size
    // 0.
    const u8 sizes[] = {0, 16, 20, 8, 12, 20, 0};
    for (u8 type = 0; type < 7; ++type)
        EXPECT_EQ(AnimKeyTrack::GetKeySize(type), sizes[type]) << int(type);
}

TEST(AnimKeyTrack, OneKeyOrTwoEqualKeysGiveThatValueEverywhere)
{
    AnimKeyTrack one;
    Track(one, kAnimKeyVector3).InsertKey(7, Vector3{1, 2, 3});
    AnimKeyTrack two;
    Track(two, kAnimKeyVector3).InsertKey(0, Vector3{1, 2, 3});
    two.InsertKey(10, Vector3{1, 2, 3 + 1e-7f});
    for (const AnimKeyTrack *track : {&one, &two})
    {
        EXPECT_TRUE(track->IsConstant());
        // The positions lie before, on, between and after the keys, since a constant track must
        // not depend on where it is sampled.
        for (f32 position : {-5.0f, 0.0f, 5.0f, 7.0f, 100.0f})
            EXPECT_EQ(Sample3(*track, position).y, 2.0f);
    }
    // Frame 10 already has a key, so SetKey replaces its value instead of adding a third one.
    two.SetKey(10, Vector3{1, 2, 4});
    EXPECT_FALSE(two.IsConstant()) << "the flag follows every edit";
}

TEST(AnimKeyTrack, EndsAreHeldAndKeysInterpolateFromTheLowerOne)
{
    AnimKeyTrack track;
    Track(track, kAnimKeyVector3);
    track.InsertKey(10, Vector3{0, 0, 0});
    track.InsertKey(20, Vector3{10, 20, 30});
    track.InsertKey(40, Vector3{30.000001f, 0, 0});
    // The comparison is exact because the last key is returned as stored, without any blending
    // arithmetic that could round it.
    EXPECT_EQ(Sample3(track, 40).x, 30.000001f) << "exactly the last key";
    EXPECT_EQ(Sample3(track, 400).x, 30.000001f);
    EXPECT_EQ(Sample3(track, 3).y, 0.0f) << "the first key below its frame";
    EXPECT_EQ(Sample3(track, 20).y, 20.0f) << "factor 0 at the lower key";
    // Frame 15 is halfway between the keys at 10 and 20, so z = 0 + 0.5 * 30 = 15. Frame 30 is
    // likewise halfway from 20 to 40, giving x = 10 + 0.5 * 20 = 20.
    EXPECT_FLOAT_EQ(Sample3(track, 15).z, 15.0f);
    EXPECT_FLOAT_EQ(Sample3(track, 30).x, 20.0f);

    u32 lower = 0;
    u32 upper = 0;
    // FindKeys yields key indices, not frames: 25.5 lies between frame 20 at index 1 and frame 40
    // at index 2.
    ASSERT_TRUE(track.FindKeys(25.5f, lower, upper));
    EXPECT_EQ(lower, 1u);
    EXPECT_EQ(upper, 2u);
    ASSERT_TRUE(track.FindKeys(1, lower, upper));
    // Below the first key there is no lower one, which is reported as 0xFFFFFFFF although the call
    // succeeds. A caller must check for it before using it as an index.
    EXPECT_EQ(lower, 0xFFFFFFFFu);
    EXPECT_EQ(upper, 0u);

    AnimKeyTrack empty;
    Track(empty, kAnimKeyVector3);
    // Sampling a track without keys returns false and must leave the output alone, so a caller can
    // preset a default.
    Vector3 untouched{5, 5, 5};
    EXPECT_FALSE(empty.SampleVector3(1, untouched));
    EXPECT_EQ(untouched.x, 5.0f);
}

TEST(AnimKeyTrack, OtherValueTypesSampleTheirComponents)
{
    AnimKeyTrack f;
    Track(f, kAnimKeyFloat).InsertKey(0, 1.0f);
    f.InsertKey(4, 3.0f);
    f32 value = 0;
    ASSERT_TRUE(f.SampleFloat(1, value));
    // Frame 1 is a quarter of the way from 0 to 4: 1 + 0.25 * (3 - 1) = 1.5.
    EXPECT_FLOAT_EQ(value, 1.5f);

    AnimKeyTrack v2;
    Track(v2, kAnimKeyVector2).InsertKey(0, Vector2{0, 2});
    v2.InsertKey(2, Vector2{2, 0});
    Vector2 two{};
    ASSERT_TRUE(v2.SampleVector2(1, two));
    EXPECT_FLOAT_EQ(two.x, 1.0f);
    EXPECT_FLOAT_EQ(two.y, 1.0f);

    AnimKeyTrack v4;
    Track(v4, kAnimKeyVector4).InsertKey(0, Vector4{0, 0, 0, 8});
    v4.InsertKey(2, Vector4{2, 4, 6, 0});
    Vector4 four{};
    ASSERT_TRUE(v4.SampleVector4(1, four));
    EXPECT_FLOAT_EQ(four.z, 3.0f);
    EXPECT_FLOAT_EQ(four.w, 4.0f);

    Vector4 tooLong{};
    EXPECT_FALSE(f.SampleVector4(1, tooLong)) << "a float record is never read as four floats";
}

TEST(AnimKeyTrack, RotationsTakeTheShorterArcWithoutNormalising)
{
    AnimKeyTrack track;
    Track(track, kAnimKeyQuaternion);
    const Quaternion q = TurnAboutZ(0.8f);
    track.InsertKey(0, q);
    // q and -q are the same rotation, but their dot product is negative. Sampling has to flip one
    // sign before blending; otherwise the values between the keys would pass through zero.
    track.InsertKey(10, -q);
    for (f32 position : {0.0f, 2.5f, 5.0f, 10.0f})
    {
        Quaternion out{};
        ASSERT_TRUE(track.SampleQuaternion(position, out));
        // Position 10 is left out because the last key is returned as stored, which is -q and not
        // q.
        if (position < 10.0f)
        {
            EXPECT_NEAR(out.z, q.z, 1e-5f) << position;
            EXPECT_NEAR(out.w, q.w, 1e-5f) << position;
        }
    }

    AnimKeyTrack turn;
    Track(turn, kAnimKeyQuaternion).InsertKey(0, TurnAboutZ(0));
    turn.InsertKey(10, TurnAboutZ(2.0f));
    Quaternion mid{};
    ASSERT_TRUE(turn.SampleQuaternion(5, mid));
    // Halfway through a turn of 2 radians is a turn of 1, whose quaternion has z = sin(0.5).
    EXPECT_NEAR(mid.z, std::sin(0.5f), 1e-5f) << "slerp turns at a constant rate";
    EXPECT_NEAR(mid.GetSquaredLength(), 1.0f, 1e-5f);

    // Two rotations a quarter turn apart; a linear blend would be shorter than 1.
    AnimKeyTrack quarter;
    Track(quarter, kAnimKeyQuaternion).InsertKey(0, TurnAboutZ(0));
    quarter.InsertKey(1, TurnAboutZ(3.1415927f / 2));
    Quaternion half{};
    quarter.SampleQuaternion(0.5f, half);
    // The half angles are 45 degrees apart, so a plain linear blend would have a squared length of
    // (1 + cos 45°) / 2, about 0.85.
    EXPECT_NEAR(half.GetSquaredLength(), 1.0f, 1e-5f);
}

TEST(AnimKeyTrack, KeyEditingRefusesRepeatsAndOtherTypesAndNormalisesRotations)
{
    AnimKeyTrack track;
    Track(track, kAnimKeyQuaternion);
    EXPECT_FALSE(track.InsertKey(0, Vector3{1, 0, 0})) << "a Vector3 on a rotation track";
    EXPECT_FALSE(track.InsertKey(0, 1.0f));
    EXPECT_TRUE(track.InsertKey(5, Quaternion{0, 0, 0, 2}));
    EXPECT_FALSE(track.InsertKey(5, Quaternion{0, 0, 0, 1})) << "frame 5 is keyed";
    // The length is 5, so the stored key is (0, 0.6, 0, 0.8). It arrives after frame 5 but has to
    // be sorted in front of it, because the key search relies on ascending frames.
    EXPECT_TRUE(track.InsertKey(1, Quaternion{0, 3, 0, 4}));
    ASSERT_EQ(track.GetKeyCount(), 2u);
    EXPECT_EQ(track.GetKeyFrame(0), 1u) << "kept in frame order";
    Quaternion first{};
    track.SampleQuaternion(1, first);
    EXPECT_FLOAT_EQ(first.y, 0.6f);
    EXPECT_FLOAT_EQ(first.w, 0.8f);
    // Normalising divides by the length 3 and keeps the sign, so w becomes -1 and not 1.
    EXPECT_TRUE(track.SetKey(5, Quaternion{0, 0, 0, -3}));
    // Frame 9 has no key yet, so here SetKey inserts one and the count rises to 3.
    EXPECT_TRUE(track.SetKey(9, Quaternion{1, 0, 0, 0}));
    EXPECT_EQ(track.GetKeyCount(), 3u);
    Quaternion last{};
    track.SampleQuaternion(5, last);
    EXPECT_FLOAT_EQ(last.w, -1.0f);
    // RemoveKey takes an index, not a frame: index 0 drops the key at frame 1, and index 7 is past
    // the end and changes nothing.
    track.RemoveKey(0);
    track.RemoveKey(7);
    EXPECT_EQ(track.GetKeyCount(), 2u);
    EXPECT_EQ(track.GetKeyFrame(0), 5u);
}

TEST(AnimKeyTrack, RunsOfEqualValuesKeepTheirEnds)
{
    AnimKeyTrack track;
    Track(track, kAnimKeyFloat);
    const f32 values[] = {1, 1, 1, 1, 2};
    for (u32 i = 0; i < 5; ++i)
        track.InsertKey(i * 10, values[i]);
    EXPECT_TRUE(track.RemoveRedundantKeys());
    ASSERT_EQ(track.GetKeyCount(), 3u);
    EXPECT_EQ(track.GetKeyFrame(0), 0u);
    // The key at 30 ends the run of ones and must stay. Without it the track would ramp from frame
    // 0 to 40 and give 1.5 at frame 20 instead of 1.
    EXPECT_EQ(track.GetKeyFrame(1), 30u);
    EXPECT_EQ(track.GetKeyFrame(2), 40u);

    AnimKeyTrack pair;
    Track(pair, kAnimKeyFloat).InsertKey(0, 1.0f);
    pair.InsertKey(1, 1.0f);
    // With the flags cleared by hand, IsConstant can hold again only if RemoveRedundantKeys works
    // the flag out anew.
    pair.flags = 0;
    pair.RemoveRedundantKeys();
    EXPECT_TRUE(pair.IsConstant());
}

TEST(AnimKeyTrack, ScalingTouchesEveryTypeButRotations)
{
    struct Case
    {
        u8 type;
        bool scaled;
    };
    const Case cases[] = {{kAnimKeyVector3, true}, {kAnimKeyQuaternion, false}, {kAnimKeyFloat, true},
                          {kAnimKeyVector2, true}, {kAnimKeyVector4, true},     {9, false}};
    for (const Case &c : cases)
    {
        AnimKeyTrack track;
        Track(track, c.type);
        if (c.type == kAnimKeyVector3)
            track.InsertKey(0, Vector3{1, 2, 3});
        // The result depends on the type and not on the keys: apart from the Vector3 case the
        // tracks are empty, yet the scalable types still report true. Type 9 is not a known type.
        EXPECT_EQ(track.ScaleKeys(2), c.scaled) << int(c.type);
        if (c.type == kAnimKeyVector3)
        {
            EXPECT_EQ(Sample3(track, 0).z, 6.0f);
        }
    }
}

TEST(AnimKeyTrack, EulerContinuityRemovesJumpsAbovePi)
{
    AnimKeyTrack track;
    Track(track, kAnimKeyQuaternion);
    Quaternion q;
    const f32 angles[] = {3.0f, -3.0f, 2.9f};
    for (u32 i = 0; i < 3; ++i)
    {
        q.SetFromEulerAngles(angles[i], 0, 0);
        track.InsertKey(i, q);
    }
    EXPECT_TRUE(track.MakeEulerContinuous());
    Quaternion key{};
    Vector3 euler{};
    track.SampleQuaternion(1, key);
    key.ToEulerAngles(euler);
    Quaternion expected;
    // From 3 to -3 is a jump of -6, more than pi, so a full turn is added and the angle becomes
    // about 3.283. The next angle, 2.9, is then only 0.383 away and needs no change.
    expected.SetFromEulerAngles(-3.0f + 6.2831855f, 0, 0);
    EXPECT_NEAR(std::fabs(key.Dot(expected)), 1.0f, 1e-5f) << "the same rotation";
    // A full turn more negates the whole quaternion. The absolute dot product above cannot see
    // that, but the sign of x can.
    EXPECT_NEAR(key.x, expected.x, 1e-5f) << "rewritten from the adjusted angles";
}

TEST(AnimChannel, PerFrameTracksIndexWholeFramesAndClampTheirEnds)
{
    AnimChannel channel;
    ASSERT_TRUE(channel.AddTrack(kAnimTrackRotation));
    AnimKeyTrack &rotation = *channel.GetTrack(kAnimTrackRotation);
    rotation.SetKeyType(kAnimKeyQuaternion);
    rotation.InsertKey(10, TurnAboutZ(0));
    rotation.InsertKey(20, TurnAboutZ(1));
    channel.BuildPerFrameTracks();
    EXPECT_EQ(channel.perFrameRotation, nullptr) << "two keys are sampled from the source";

    rotation.InsertKey(15, TurnAboutZ(0.4f));
    channel.BuildPerFrameTracks();
    ASSERT_NE(channel.perFrameRotation, nullptr);
    const AnimKeyTrack &fast = *channel.perFrameRotation;
    // One key for each whole frame from 10 to 20, both ends included.
    EXPECT_EQ(fast.GetKeyCount(), 11u);
    EXPECT_TRUE(fast.IsPerFrame());
    EXPECT_EQ(channel.perFrameMask, 1u << kAnimTrackRotation);
    Quaternion out{};
    Quaternion source{};
    // Positions up to the first frame clamp to the first key, whose z is 0.
    for (f32 position : {-4.0f, 3.0f, 10.0f})
    {
        fast.SampleQuaternion(position, out);
        EXPECT_NEAR(out.z, 0.0f, 1e-6f) << position;
    }
    // 12.9 is cut to frame 12, so the fast track must match the source at exactly 12, two fifths
    // of the way from the key at 10 to the one at 15.
    fast.SampleQuaternion(12.9f, out);
    rotation.SampleQuaternion(12.0f, source);
    EXPECT_NEAR(out.z, source.z, 1e-6f) << "truncated, never interpolated";
    fast.SampleQuaternion(99.0f, out);
    EXPECT_NEAR(out.z, std::sin(0.5f), 1e-6f);

    channel.ClearPerFrameTracks();
    EXPECT_EQ(channel.perFrameRotation, nullptr);
    EXPECT_EQ(channel.perFrameMask, 0u);
    EXPECT_NE(channel.rotation, nullptr) << "the source stays";
}

TEST(AnimChannel, OnlyPlayedSlotsOfTheirOwnTypeAndSpanGetFastTracks)
{
    AnimChannel channel;
    channel.AddTrack(kAnimTrackTranslation);
    channel.AddTrack(4);
    channel.AddTrack(kAnimTrackScale);
    EXPECT_FALSE(channel.AddTrack(4)) << "one track per slot";
    // Slot 16 is outside the range of slots a channel has.
    EXPECT_FALSE(channel.AddTrack(16));
    for (u32 slot : {1u, 4u})
    {
        AnimKeyTrack &track = *channel.GetTrack(slot);
        track.SetKeyType(kAnimKeyVector3);
        for (u32 f = 0; f < 3; ++f)
            track.InsertKey(f, Vector3{f32(f), 0, 0});
    }
    // A scale track of quaternions does not fit its slot: it is never played.
    AnimKeyTrack &wrong = *channel.GetTrack(kAnimTrackScale);
    wrong.SetKeyType(kAnimKeyQuaternion);
    for (u32 f = 0; f < 3; ++f)
        wrong.InsertKey(f, TurnAboutZ(f32(f)));
    channel.BuildPerFrameTracks();
    EXPECT_NE(channel.perFrameTranslation, nullptr);
    EXPECT_EQ(channel.perFrameScale, nullptr);
    EXPECT_EQ(channel.scale, &wrong) << "kept, but never sampled";
    EXPECT_EQ(channel.perFrameMask, 1u << 1);
    // The source mask marks each slot that holds a track, including the mismatched scale track and
    // slot 4, whereas the per-frame mask marks only the fast tracks that were built.
    EXPECT_EQ(channel.sourceMask, (1u << 1) | (1u << 3) | (1u << 4));

    // Keys a million frames apart would need a million keys per track.
    AnimKeyTrack &translation = *channel.GetTrack(kAnimTrackTranslation);
    translation.InsertKey(AnimChannel::kMaxPerFrameSpan + 5, Vector3{1, 1, 1});
    // Rebuilding also has to drop the fast track from the earlier build, as it no longer covers
    // the source keys. The translation is then sampled from its source.
    channel.BuildPerFrameTracks();
    EXPECT_EQ(channel.perFrameTranslation, nullptr);
    EXPECT_NE(channel.translation, nullptr);

    AnimChannel copy;
    ASSERT_TRUE(copy.CopyFrom(channel));
    EXPECT_NE(copy.translation, channel.translation) << "its own tracks";
    EXPECT_EQ(copy.translation->GetKeyCount(), 4u);
    copy.RemoveTrack(kAnimTrackTranslation);
    EXPECT_EQ(copy.translation, nullptr);
    EXPECT_EQ(copy.sourceMask, (1u << 3) | (1u << 4));
    // RemoveTrackAt counts positions in the track list, not slots. With slot 1 gone, position 0
    // holds the track of slot 3.
    copy.RemoveTrackAt(0);
    EXPECT_EQ(copy.GetTrack(3), nullptr);
}

TEST_F(AnimTrackFileTest, TracksOfEverySlotRoundTrip)
{
    AnimChannel channel;
    channel.AddTrack(1);
    channel.AddTrack(4);
    channel.GetTrack(1)->SetKeyType(kAnimKeyVector3);
    channel.GetTrack(1)->InsertKey(3, Vector3{1, 2, 3});
    channel.GetTrack(4)->SetKeyType(kAnimKeyFloat);
    channel.GetTrack(4)->InsertKey(8, 0.5f);
    File out;
    ASSERT_TRUE(out.OpenForWrite(Data("c.bin").c_str(), true, 0));
    ASSERT_TRUE(channel.SaveTracks(out));
    ASSERT_TRUE(out.Close());

    // The outer chunk holds the track count, then for each track its slot number and a nested
    // chunk: the type byte, the size of the keys in bytes, and the records. One Vector3 key makes
    // 16 bytes, one float key 8.
    const std::string expected = FileBytes()
                                     .BeginChunk()
                                     .U32(2)
                                     .U32(1)
                                     .BeginChunk()
                                     .Byte(1)
                                     .U32(16)
                                     .U32(3)
                                     .F32(1)
                                     .F32(2)
                                     .F32(3)
                                     .EndChunk()
                                     .U32(4)
                                     .BeginChunk()
                                     .Byte(3)
                                     .U32(8)
                                     .U32(8)
                                     .F32(0.5f)
                                     .EndChunk()
                                     .EndChunk()
                                     .bytes;
    EXPECT_EQ(ReadData("c.bin"), expected);

    File in;
    ASSERT_TRUE(Open(in, expected));
    AnimChannel loaded;
    ASSERT_TRUE(loaded.LoadTracks(in, 5));
    EXPECT_EQ(loaded.sourceMask, (1u << 1) | (1u << 4));
    f32 value = 0;
    // Frame 0 lies before the only key at frame 8, so its value is held.
    ASSERT_TRUE(loaded.GetTrack(4)->SampleFloat(0, value));
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(in.GetCursor(), expected.size());
}

TEST_F(AnimTrackFileTest, OldRecordsWidenTheirFramesAndPartialRecordsAreSkipped)
{
    // Version 3, type 1: records of a u16 frame and three floats; 29 bytes hold two of them
    // and one byte more, skipped with the chunk.
    FileBytes bytes;
    bytes.BeginChunk().Byte(1).U32(29);
    // The length is passed explicitly because a string built from the bare literal would end at
    // the zero byte and lose half of the u16 frame.
    bytes.Raw(std::string("\x02\x00", 2)).F32(1).F32(2).F32(3);
    bytes.Raw(std::string("\x05\x00", 2)).F32(4).F32(5).F32(6);
    bytes.Byte(0xEE).EndChunk().U32(0xABCD);
    File in;
    ASSERT_TRUE(Open(in, bytes.bytes));
    AnimKeyTrack track;
    ASSERT_TRUE(track.Load(in, 3));
    // The records are 14 bytes in the file, but in memory the frame is widened to 32 bits, giving
    // the same 16-byte keys as a current track.
    EXPECT_EQ(track.keySize, 16);
    ASSERT_EQ(track.GetKeyCount(), 2u);
    EXPECT_EQ(track.GetKeyFrame(1), 5u);
    EXPECT_EQ(Sample3(track, 5).z, 6.0f);
    u32 after = 0;
    ASSERT_TRUE(in.ReadUInt32(&after));
    EXPECT_EQ(after, 0xABCDu) << "the chunk's end is where reading goes on";
}

TEST_F(AnimTrackFileTest, DamagedChunksKeepOnlyWholeAscendingKeysInside)
{
    struct Case
    {
        const char *what;
        std::string body;
        u32 keys;
    };
    auto key = [](u32 frame, f32 v) { return FileBytes().U32(frame).F32(v).bytes; };
    // Float records are 8 bytes. A size of 1000 is cut to the 16 bytes the chunk really has, which
    // makes two keys. With frames 1, 5, 4 the third key is dropped, since a key is kept only if
    // its frame is above the previous one.
    const Case cases[] = {
        {"a byte count past the chunk", FileBytes().Byte(3).U32(1000).Raw(key(1, 1) + key(2, 2)).bytes, 2},
        {"frames going back", FileBytes().Byte(3).U32(24).Raw(key(1, 1) + key(5, 2) + key(4, 3)).bytes, 2},
        {"a repeated frame", FileBytes().Byte(3).U32(16).Raw(key(1, 1) + key(1, 2)).bytes, 1},
        {"an unknown type", FileBytes().Byte(8).U32(16).Raw(key(1, 1) + key(2, 2)).bytes, 0},
        {"no byte count", FileBytes().Byte(3).bytes, 0},
    };
    for (const Case &c : cases)
    {
        File in;
        ASSERT_TRUE(Open(in, FileBytes().BeginChunk().Raw(c.body).EndChunk().U32(77).bytes));
        AnimKeyTrack track;
        // Damage inside a chunk is not a load error: Load still succeeds with the keys it could
        // keep, so callers have to look at the key count.
        EXPECT_TRUE(track.Load(in, 5)) << c.what;
        EXPECT_EQ(track.GetKeyCount(), c.keys) << c.what;
        u32 after = 0;
        in.ReadUInt32(&after);
        // The 77 stands right behind the chunk, so reading it proves that the cursor ends at the
        // chunk's end however little of the body was usable.
        EXPECT_EQ(after, 77u) << c.what;
    }
}

TEST_F(AnimTrackFileTest, StraySlotsAndRepeatedSlotsAreSkippedWithTheirBytes)
{
    auto track = [](u8 type, u32 frame, f32 v)
    { return FileBytes().BeginChunk().Byte(type).U32(8).U32(frame).F32(v).EndChunk().bytes; };
    // Four entries: slot 20, which no channel has, slot 5 twice, and slot 6. Slot 6 can load
    // properly only if the chunks of the two refused entries are skipped to their exact ends.
    const std::string bytes = FileBytes()
                                  .BeginChunk()
                                  .U32(4)
                                  .U32(20)
                                  .Raw(track(3, 1, 1))
                                  .U32(5)
                                  .Raw(track(3, 2, 2))
                                  .U32(5)
                                  .Raw(track(3, 3, 3))
                                  .U32(6)
                                  .Raw(track(3, 4, 4))
                                  .EndChunk()
                                  .bytes;
    File in;
    ASSERT_TRUE(Open(in, bytes));
    AnimChannel channel;
    ASSERT_TRUE(channel.LoadTracks(in, 5));
    EXPECT_EQ(channel.sourceMask, (1u << 5) | (1u << 6));
    ASSERT_EQ(channel.GetTrack(5)->GetKeyCount(), 1u);
    EXPECT_EQ(channel.GetTrack(5)->GetKeyFrame(0), 2u) << "the second slot-5 track is not appended";
    EXPECT_EQ(channel.GetTrack(6)->GetKeyFrame(0), 4u);
}
