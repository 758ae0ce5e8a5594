// AnimController: cursor advance in every playback mode, layer settings, the throttle, the
// record block, and the blends onto the object channel and the joints of a skinned mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"

namespace
{
// Builds a unit quaternion in x, y, z, w order from half the angle: 0.9 gives z = sin 0.45 and w =
// cos 0.45.
Quaternion AboutZ(f32 angle)
{
    return {0, 0, std::sin(angle / 2), std::cos(angle / 2)};
}

// Undoes AboutZ by taking twice the half angle from z and w, so the rotation tests can compare
// plain angles. It holds for turns about Z alone, since x and y are not looked at.
f32 AngleAboutZ(const Quaternion &q)
{
    return 2.0f * std::atan2(q.z, q.w);
}

// Holds one reference to each object and resource the helpers register, so the tests use the
// returned pointers without releasing them.
class AnimControllerTest : public KernelFixture
{
  protected:
    void TearDown() override
    {
        // Objects go first because their controllers hold references to banks. The kernel is torn
        // down last, after everything made through it has been released.
        for (Object *object : objects)
            object->Release();
        for (Resource *resource : resources)
            resource->Release();
        KernelFixture::TearDown();
    }

    // EXPECT is used here and in the other helpers because the ASSERT macros of gtest return
    // without a value and so do not compile in a function that returns one.
    AnimClip *NewClip(const char *name)
    {
        Resource *clip = nullptr;
        EXPECT_TRUE(AnimClip::Create(&clip));
        clip->SetName(String(name));
        resources.push_back(clip);
        return static_cast<AnimClip *>(clip);
    }
    // The track of a channel slot, made with its channel when missing.
    static AnimKeyTrack *Track(AnimClip *clip, const char *channel, u32 slot, u8 type)
    {
        // Channels are found by the CRC32 of their name, so the channel added by name must come up
        // again under this same key.
        const u32 key = CRC32::ComputeString(channel);
        if (!clip->FindChannel(key))
            clip->AddChannelByName(String(channel));
        AnimChannel *c = clip->FindChannel(key);
        // This also runs when the slot already has its track. The additive test calls Track a
        // second time for one slot and then changes the key it inserted earlier.
        c->AddTrack(slot);
        AnimKeyTrack *track = c->GetTrack(slot);
        track->SetKeyType(type);
        return track;
    }
    // A bank holding the clips under indices 0, 1, ...; each clip's key range computed and
    // its per-frame tracks built, as after a load.
    AnimBank *NewBank(std::initializer_list<AnimClip *> clips)
    {
        Resource *bank = nullptr;
        EXPECT_TRUE(AnimBank::Create(&bank));
        bank->SetName(String("Bank"));
        resources.push_back(bank);
        u32 index = 0;
        for (AnimClip *clip : clips)
        {
            // The range comes from the keys present now, so tests insert their keys before calling
            // NewBank. SetAnimBank and SetCurrentClip later copy this range into a layer.
            clip->ComputeKeyRange();
            clip->BuildPerFrameTracks();
            static_cast<AnimBank *>(bank)->SetClip(index++, clip);
        }
        return static_cast<AnimBank *>(bank);
    }
    // The mask selects the attributes. With 0 the object has a transform but no shape or camera,
    // which the object channel tests and the failure cases rely on.
    Object *NewObject(u32 mask)
    {
        Object *object = WorldContext::Get().objectFactory->CreateObject(mask, 0);
        EXPECT_NE(object, nullptr);
        objects.push_back(object);
        return object;
    }
    // An object with an animation controller playing `bank`.
    AnimController *Animated(Object *object, AnimBank *bank)
    {
        EXPECT_TRUE(object->CreateAnimController());
        AnimController *controller = object->GetAnimController();
        controller->SetAnimBank(bank);
        return controller;
    }

    // An object showing a skinned mesh whose skeleton has the joints Hip and Knee, the knee
    // bound one unit up, scaled by 2 and turned by 0.3 about Z.
    Object *NewSkinnedObject()
    {
        ResourceFactory *factory = kernel->GetResourceFactory();
        GFXSkeleton *skeleton =
            static_cast<GFXSkeleton *>(factory->CreateTemporaryResource(kResourceSkeleton));
        EXPECT_TRUE(skeleton->AddJoint(String("Hip")));
        EXPECT_TRUE(skeleton->AddJoint(String("Knee")));
        GFXSkeletonJoint &knee = skeleton->GetJoint(KneeIndex(skeleton));
        // These bind values differ from zero, identity and one, so a joint held at its bind pose
        // can be told from one that was reset or never written.
        knee.translation = {0, 1, 0};
        knee.rotation = AboutZ(0.3f);
        knee.scale = {2, 2, 2};
        skeleton->ComputeBindPose();
        GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(kResourceMesh));
        mesh->SetSkeleton(skeleton);
        // The mesh keeps the skeleton alive from here on, so the creation reference is given up.
        // The mesh is handed to the shape in the same way below.
        skeleton->Release();
        Object *object = NewObject(Object::kAttributeShape);
        static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))->SetMesh(mesh);
        mesh->Release();
        return object;
    }
    static u32 KneeIndex(const GFXSkeleton *skeleton)
    {
        u32 index = 0;
        skeleton->FindJoint(CRC32::ComputeString("Knee"), index);
        return index;
    }
    // Returns a reference into the pose of this object's own mesh instance, not into the shared
    // skeleton. Tests keep it across several BlendSkeleton calls and read each new result through
    // it.
    static GFXSkeletonJointState &Knee(Object *object)
    {
        GFXSkeletonInstance *pose =
            static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))
                ->GetMeshInstance()
                ->GetSkeletonInstance();
        return pose->GetJoint(KneeIndex(pose->GetSkeleton()));
    }

    std::vector<Object *> objects;
    std::vector<Resource *> resources;
};
} // namespace

TEST(AnimControllerAdvance, EveryModeMovesTheCursorByOneStep)
{
    struct Case
    {
        const char *what;
        // Raw numbers are used so that a value outside the known modes fits in the table: 0 is
        // once, 1 once reversed, 2 loop, 3 reversed loop, 4 mirrored loop, and 7 matches none.
        u32 mode;
        f32 cursor;
        // Key frames per second, so at dt 1/60 a speed of 60 moves the cursor by 1, 180 by 3 and
        // 1800 by 30.
        f32 speed;
        // The direction before the advance. Only the mirrored mode changes it: 9 + 3 = 12 reflects
        // at 10 to 8 and turns backward, while 1 - 3 = -2 reflects at 0 to 2 and turns forward.
        bool forward;
        f32 expected;
        bool forwardAfter;
    };
    // Range 0 to 10, one advance of dt 1/60.
    const Case cases[] = {
        {"loop drops the overshoot", 2, 9.5f, 60, true, 0.0f, true},
        {"loop inside the range", 2, 2.0f, 60, true, 3.0f, true},
        {"reversed loop restarts at the end", 3, 0.5f, 60, true, 10.0f, true},
        {"mirrored loop reflects at the end", 4, 9.0f, 180, true, 8.0f, false},
        {"mirrored loop reflects at the start", 4, 1.0f, 180, false, 2.0f, true},
        {"mirrored loop reflects once per advance", 4, 9.0f, 1800, true, -19.0f, false},
        {"once clamps to the end", 0, 9.5f, 60, true, 10.0f, true},
        {"once reversed clamps to the start", 1, 0.5f, 60, true, 0.0f, true},
        {"once with a negative speed has no bound behind", 0, 0.0f, -600, true, -10.0f, true},
        {"an unknown mode leaves the cursor", 7, 4.0f, 60, true, 4.0f, true},
    };
    // Bounds are tested once per advance and on one side. In the mirrored loop 9 + 30 = 39 becomes
    // 20 - 39 = -19 and stays there. Playing once at speed -600 goes from 0 to -10, as that mode
    // checks only the end.
    for (const Case &c : cases)
    {
        // A fresh controller per case keeps flags from leaking between cases. It has no bank, so
        // advancing depends on the layer settings alone.
        AnimController controller;
        controller.SetPlaybackMode(0, c.mode);
        controller.SetPlaybackKeyFrameEnd(0, 10);
        // Set after the range, because the range setters pull the cursor inside the new bounds.
        controller.SetPlaybackCursor(0, c.cursor);
        controller.SetPlaybackSpeed(0, c.speed);
        // A new layer runs forward, so the flag needs clearing only for the case that starts
        // backward.
        if (!c.forward)
            controller.layers[0].flags &= ~AnimLayer::kFlagForward;
        controller.Advance(1.0f / 60.0f);
        EXPECT_FLOAT_EQ(controller.layers[0].cursor, c.expected) << c.what;
        EXPECT_EQ((controller.layers[0].flags & AnimLayer::kFlagForward) != 0, c.forwardAfter) << c.what;
    }
}

// Reaching the end and leaving the blend take two advances: 9.9 + 1 is clamped to 10 in the first,
// and the second finds the cursor already there. The update between them can therefore still show
// the end pose.
TEST(AnimControllerAdvance, AOnceModeAtItsEndLeavesTheBlendOnlyWhenAskedTo)
{
    for (bool ignoreOutOfRange : {true, false})
    {
        AnimController controller;
        controller.SetPlaybackMode(0, AnimLayer::kPlaybackModeOnce);
        controller.SetPlaybackKeyFrameEnd(0, 10);
        controller.SetPlaybackCursor(0, 9.9f);
        controller.SetPlaybackIgnoreIfCursorOutOfRange(0, ignoreOutOfRange);
        controller.Advance(1.0f / 60.0f);
        EXPECT_EQ(controller.layers[0].cursor, 10.0f);
        EXPECT_FALSE(controller.layers[0].flags & AnimLayer::kFlagOutOfRange)
            << "still blended at its end pose";
        controller.Advance(1.0f / 60.0f);
        EXPECT_EQ((controller.layers[0].flags & AnimLayer::kFlagOutOfRange) != 0, ignoreOutOfRange);
        // The layer already has this mode, yet setting it again still clears the out-of-range
        // flag.
        controller.SetPlaybackMode(0, AnimLayer::kPlaybackModeOnce);
        EXPECT_FALSE(controller.layers[0].flags & AnimLayer::kFlagOutOfRange)
            << "a mode change brings it back";
    }
}

TEST(AnimControllerSetters, ClampRangeAndIgnoreLayersPastTheEighth)
{
    AnimController controller;
    // Layer 0 alone starts with a level, so a new controller plays one clip until another layer is
    // raised.
    EXPECT_EQ(controller.layers[0].level, 1.0f);
    EXPECT_EQ(controller.layers[1].level, 0.0f);
    EXPECT_EQ(controller.layers[0].flags, 0xD);
    // Not-a-number must end as 0. It fails every ordered comparison, so a clamp that only tests
    // for too small and too large would let it through into the blend weights.
    const f32 levels[][2] = {
        {1.5f, 1.0f}, {-0.2f, 0.0f}, {std::numeric_limits<f32>::quiet_NaN(), 0.0f}, {0.3f, 0.3f}};
    for (const auto &level : levels)
    {
        controller.SetPlaybackLevel(2, level[0]);
        EXPECT_EQ(controller.layers[2].level, level[1]) << level[0];
    }
    controller.SetPlaybackCursor(3, 2.0f);
    controller.SetPlaybackKeyFrameEnd(3, 20);
    // The cursor at 2 lies before the new start 5 and is pulled up to it. Setting the end to 3
    // then puts the end below the start, and the cursor follows the end.
    controller.SetPlaybackKeyFrameBegin(3, 5);
    EXPECT_EQ(controller.layers[3].cursor, 5.0f);
    controller.SetPlaybackKeyFrameEnd(3, 3);
    EXPECT_EQ(controller.layers[3].cursor, 3.0f);

    // Layer 7 is the last one. Its copy shows that index 8 is dropped by every setter and not
    // redirected to the nearest valid layer.
    const AnimLayer before = controller.layers[7];
    controller.SetPlaybackSpeed(8, 1);
    controller.SetPlaybackLevel(8, 0.5f);
    controller.SetPlaybackKeyFrameBegin(8, 9);
    controller.SetPlaybackKeyFrameEnd(8, 9);
    controller.SetPlaybackMode(8, 1);
    controller.SetPlaybackBlendMode(8, 1);
    controller.SetPlaybackIgnoreNotAnimatedChannels(8, false);
    controller.SetPlaybackIgnoreIfCursorOutOfRange(8, false);
    controller.SetSkeletonScale(8, 3);
    controller.SetCurrentClip(8, 4);
    controller.SetPlaybackCursor(8, 4);
    // An ignored SetCurrentClip must not report a clip change either.
    EXPECT_EQ(controller.pendingFlags, 0u);
    EXPECT_EQ(std::memcmp(&before, &controller.layers[7], sizeof(before)), 0);
}

// The two clips have different key ranges, neither starting at 0, so a copied range cannot be
// mistaken for an initial value or for the range of the other clip.
TEST_F(AnimControllerTest, ClipsAndBanksSetTheLayerRanges)
{
    AnimClip *walk = NewClip("Walk");
    AnimKeyTrack *w = Track(walk, "Hip", kAnimTrackTranslation, kAnimKeyVector3);
    w->InsertKey(5, Vector3{0, 0, 0});
    w->InsertKey(40, Vector3{1, 0, 0});
    AnimClip *run = NewClip("Run");
    AnimKeyTrack *r = Track(run, "Hip", kAnimTrackTranslation, kAnimKeyVector3);
    r->InsertKey(2, Vector3{0, 0, 0});
    r->InsertKey(8, Vector3{1, 0, 0});
    AnimBank *bank = NewBank({walk, run});

    AnimController controller;
    controller.SetAnimBank(bank);
    // One reference is the fixture's, the other the controller's. Setting a null bank at the end
    // gives the second one back.
    EXPECT_EQ(bank->GetRefCount(), 2u);
    EXPECT_EQ(controller.layers[0].keyFrameBegin, 5u);
    EXPECT_EQ(controller.layers[0].keyFrameEnd, 40u);
    EXPECT_EQ(controller.layers[0].cursor, 5.0f);

    // Layer 0 already plays clip 0, so this call must raise no pending change. The next change can
    // then be seen on its own.
    controller.SetCurrentClip(0, 0);
    EXPECT_EQ(controller.pendingFlags, 0u) << "the clip the layer has";
    // Set by hand so that the clip change below has something to clear: a layer that ended its old
    // clip must be blended again with the new one.
    controller.layers[1].flags |= AnimLayer::kFlagOutOfRange;
    controller.SetCurrentClip(1, 1);
    EXPECT_EQ(controller.pendingFlags, AnimController::kPendingClipChanged);
    EXPECT_EQ(controller.layers[1].keyFrameBegin, 2u);
    EXPECT_EQ(controller.layers[1].keyFrameEnd, 8u);
    EXPECT_EQ(controller.layers[1].cursor, 2.0f);
    EXPECT_FALSE(controller.layers[1].flags & AnimLayer::kFlagOutOfRange);
    controller.SetCurrentClip(1, 9);
    EXPECT_EQ(controller.layers[1].clipIndex, 9u);
    EXPECT_EQ(controller.layers[1].keyFrameEnd, 8u) << "an index without clip keeps the range";

    ResourceReferenceList list;
    EXPECT_TRUE(controller.GetReferencedResources(Resource::kAllTypes, list, false));
    // The bank comes first and its two clips make up the rest.
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.items[0].type, kResourceAnimBank);
    controller.SetAnimBank(nullptr);
    EXPECT_EQ(bank->GetRefCount(), 1u);
}

TEST_F(AnimControllerTest, UpdatesBlendBeforeTheyAdvanceAndOnlyWhilePlaying)
{
    AnimClip *clip = NewClip("Door");
    AnimKeyTrack *t = Track(clip, "Door", kAnimTrackTranslation, kAnimKeyVector3);
    // The keys put x equal to the cursor, so the door's position tells at which cursor it was
    // posed.
    t->InsertKey(0, Vector3{0, 0, 0});
    t->InsertKey(10, Vector3{10, 0, 0});
    Object *door = NewObject(0);
    AnimController *controller = Animated(door, NewBank({clip}));
    controller->SetObjectChannel(String("Door"));
    controller->SetPlaybackMode(0, AnimLayer::kPlaybackModeOnce);
    controller->SetPlaybackCursor(0, 3);

    // With playback off neither half of Update runs, even with its last argument true: the cursor
    // stays at 3 and the door is not moved to x = 3.
    controller->flags &= ~AnimController::kFlagPlaybackEnabled;
    for (int i = 0; i < 3; ++i)
        controller->Update(1.0f / 60.0f, nullptr, true);
    EXPECT_EQ(controller->layers[0].cursor, 3.0f);
    EXPECT_EQ(door->transform.GetTranslation(Transform::kParentSpace).x, 0.0f);

    controller->flags |= AnimController::kFlagPlaybackEnabled;
    // One update poses the door at cursor 3 and then advances to 4. Were the order reversed, the
    // first pose of a clip would never be shown.
    controller->Update(1.0f / 60.0f, nullptr, false);
    EXPECT_EQ(door->transform.GetTranslation(Transform::kParentSpace).x, 3.0f)
        << "the pose at the old cursor";
    EXPECT_EQ(controller->layers[0].cursor, 4.0f);
    EXPECT_TRUE(door->state & Object::kStateBoundsDirty);
}

TEST_F(AnimControllerTest, TheThrottleStretchesTheIntervalForSmallObjects)
{
    AnimClip *clip = NewClip("Prop");
    AnimKeyTrack *t = Track(clip, "Prop", kAnimTrackTranslation, kAnimKeyVector3);
    t->InsertKey(0, Vector3{0, 0, 0});
    t->InsertKey(100, Vector3{100, 0, 0});
    Object *prop = NewObject(0);
    AnimController *controller = Animated(prop, NewBank({clip}));
    Object *camera = NewObject(Object::kAttributeCamera);
    // A scale of 1 makes the apparent size the box size divided by its distance, so 3 units at 10
    // units count as 0.3.
    static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))->inverseViewPlaneScale =
        1.0f;

    struct Case
    {
        f32 size;
        f32 dt;
        bool blends;
    };
    // Shortest 0, longest 1, low-rate size 0.1, full-rate size 0.5: an apparent size of 0.3
    // waits 0.5 s, 0.05 waits 1 s, 0.6 never waits. The box is 10 units from the camera.
    const Case cases[] = {{6.0f, 0.01f, true}, {3.0f, 0.4f, false}, {3.0f, 0.6f, true},
                          {0.5f, 0.9f, false}, {0.5f, 1.1f, true},  {0.0f, 1.1f, true}};
    // Between the two sizes the wait falls linearly: 0.3 is halfway from 0.1 to 0.5, so half of
    // the 1 second interval. A dt of 0.4 is then too short and 0.6 is enough.
    for (const Case &c : cases)
    {
        prop->worldBox.min = {10, 0, 0};
        prop->worldBox.max = {10 + c.size, 0, 0};
        // Shifting both sides by half the size centres the box at x = 10, so its distance is the
        // same in every case.
        prop->worldBox.min.x -= c.size / 2;
        prop->worldBox.max.x -= c.size / 2;
        controller->shortestBlendInterval = 0.0f;
        controller->longestBlendInterval = 1.0f;
        controller->lowRateSize = 0.1f;
        controller->fullRateSize = 0.5f;
        // Skipped updates add their dt to this counter and a blend sets it to zero. It is cleared
        // for each case, and zero afterwards means that the object was blended.
        controller->timeSinceBlend = 0.0f;
        controller->Update(c.dt, camera, false);
        EXPECT_EQ(controller->timeSinceBlend == 0.0f, c.blends) << c.size << " " << c.dt;
    }

    // The initial values blend at every update; so does a camera object without camera.
    controller->shortestBlendInterval = 0.0f;
    controller->longestBlendInterval = 0.1f;
    // With both sizes at 0 even the box of size 0 left by the last case reaches the full rate, and
    // no interpolation between two equal sizes is needed.
    controller->lowRateSize = controller->fullRateSize = 0.0f;
    controller->timeSinceBlend = 0.0f;
    controller->Update(0.001f, camera, false);
    EXPECT_EQ(controller->timeSinceBlend, 0.0f);
    controller->longestBlendInterval = 1.0f;
    controller->lowRateSize = 1.0f;
    // Without camera attributes there is no apparent size to judge, so the object is blended
    // although the longest interval is now a full second.
    controller->Update(0.001f, NewObject(0), false);
    EXPECT_EQ(controller->timeSinceBlend, 0.0f);
}

TEST_F(AnimControllerTest, TheRecordBlockRoundTripsAndOldRecordsPlay)
{
    // The block stores the bank by name, so a bank file of that name must exist before Load can
    // turn it into a resource.
    ASSERT_TRUE(WriteData("Resources/AnimBanks/Hero.anb", FileBytes().Header("NcX", 2).U32(0).bytes));
    struct Case
    {
        u32 version;
        bool channel;
        // Whether the chunk goes on after the names with the flags and four floats. The second
        // float is the longest interval, 0.5 here against an initial 0.1.
        bool values;
        u32 flags;
    };
    // A version 51 chunk that ends before the flags keeps the current ones (playback on)
    // and the current intervals.
    const Case cases[] = {{20, false, false, 0x6}, {30, true, false, 0x6}, {40, true, true, 0x7},
                          {45, true, true, 0x5},   {51, true, false, 0x4}, {50, true, true, 0x1}};
    // Old versions gain flags on loading. The stored 0x1 becomes 0x7 at version 40 and 0x5 at 45,
    // and stays 0x1 at 50. Without stored flags the initial 0x4 remains, joined by 0x2 at versions
    // 20 and 30.
    for (const Case &c : cases)
    {
        FileBytes block;
        block.BeginChunk().Text("Hero");
        if (c.channel)
            block.Text("Root");
        if (c.values)
            block.U32(0x1).F32(0.25f).F32(0.5f).F32(0.75f).F32(0.125f);
        // The marker after the chunk shows where Load stops. It must neither take the marker for a
        // missing value in a short chunk nor leave part of the chunk unread.
        block.EndChunk().U32(0x5EED);
        ASSERT_TRUE(WriteData("block.bin", block.bytes));
        File in;
        ASSERT_TRUE(in.OpenForRead(Data("block.bin").c_str(), true, " ", true, 0, false));
        AnimController controller;
        ASSERT_TRUE(controller.Load(in, c.version)) << c.version;
        ASSERT_NE(controller.bank, nullptr) << c.version;
        EXPECT_STREQ(controller.bank->GetName().GetBuffer(), "Hero");
        EXPECT_STREQ(controller.objectChannelName.GetBuffer(), c.channel ? "Root" : "") << c.version;
        EXPECT_EQ(controller.objectChannelKey, c.channel ? CRC32::ComputeString("Root") : 0u) << c.version;
        EXPECT_EQ(controller.flags, c.flags) << c.version;
        EXPECT_EQ(controller.longestBlendInterval, c.values ? 0.5f : 0.1f) << c.version;
        u32 after = 0;
        in.ReadUInt32(&after);
        EXPECT_EQ(after, 0x5EEDu) << c.version;
        in.Close();

        // This block has the full set of values and its flags load unchanged, so saving must
        // reproduce it byte for byte. Save writes the chunk alone, hence the marker added before
        // comparing.
        if (c.version == 50)
        {
            File out;
            ASSERT_TRUE(out.OpenForWrite(Data("saved.bin").c_str(), true, 0));
            ASSERT_TRUE(controller.Save(out));
            ASSERT_TRUE(out.Close());
            EXPECT_EQ(ReadData("saved.bin") + FileBytes().U32(0x5EED).bytes, block.bytes);
        }
    }
    AnimController copy;
    AnimController source;
    source.SetObjectChannel(String("Lid"));
    source.flags = 0x3;
    source.fullRateSize = 0.7f;
    source.layers[2].level = 0.5f;
    ASSERT_TRUE(copy.CopyFrom(&source));
    EXPECT_EQ(copy.objectChannelKey, CRC32::ComputeString("Lid"));
    EXPECT_EQ(copy.flags, 0x3u);
    EXPECT_EQ(copy.fullRateSize, 0.7f);
    // Layer 2 of the copy keeps its initial level 0 although the source has 0.5.
    EXPECT_EQ(copy.layers[2].level, 0.0f) << "layers are not copied";
    EXPECT_FALSE(copy.CopyFrom(nullptr));
}

TEST_F(AnimControllerTest, TheObjectChannelMovesOnlyWhatItsTracksHold)
{
    AnimClip *clip = NewClip("Lift");
    AnimKeyTrack *t = Track(clip, "Lift", kAnimTrackTranslation, kAnimKeyVector3);
    t->InsertKey(0, Vector3{0, 0, 0});
    t->InsertKey(10, Vector3{0, 10, 0});
    Object *lift = NewObject(0);
    // A rotation and scale other than the defaults reveal a blend that writes identity values for
    // tracks the clip does not have.
    lift->transform.SetRotation(AboutZ(1.0f), Transform::kParentSpace);
    lift->transform.scale = {3, 3, 3};
    AnimController *controller = Animated(lift, NewBank({clip}));
    controller->SetPlaybackCursor(0, 4);
    controller->BlendObjectChannel(1.0f / 60.0f, false);
    EXPECT_EQ(lift->transform.GetTranslation(Transform::kParentSpace).x, 0.0f) << "no object channel named";
    controller->SetObjectChannel(String("Lift"));
    controller->BlendObjectChannel(1.0f / 60.0f, false);
    EXPECT_FLOAT_EQ(lift->transform.GetTranslation(Transform::kParentSpace).y, 4.0f);
    EXPECT_NEAR(AngleAboutZ(lift->transform.rotation), 1.0f, 1e-6f);
    EXPECT_EQ(lift->transform.scale.x, 3.0f);

    // A second layer with a scale track joins at its level.
    AnimClip *grow = NewClip("Grow");
    Track(grow, "Lift", kAnimTrackScale, kAnimKeyVector3)->InsertKey(0, Vector3{5, 5, 5});
    controller->GetAnimBank()->SetClip(1, grow);
    // This clip joins the bank after NewBank, so its range is computed here by hand, before
    // SetCurrentClip copies it to the layer.
    grow->ComputeKeyRange();
    controller->SetCurrentClip(1, 1);
    controller->SetPlaybackLevel(1, 0.25f);
    controller->BlendObjectChannel(1.0f / 60.0f, false);
    // Levels are divided by the sum over the layers that have the track. Layer 0 has no scale
    // track, so 0.25 / 0.25 gives the full 5 and not a mix with the old scale 3.
    EXPECT_EQ(lift->transform.scale.x, 5.0f) << "a single entry counts whole";
    EXPECT_TRUE(lift->transform.flags & Transform::kHasScale);
}

TEST_F(AnimControllerTest, LayersMixByLevelAndAdditiveLayersAddTheirDifference)
{
    Object *body = NewSkinnedObject();
    AnimClip *a = NewClip("A");
    Track(a, "Knee", kAnimTrackTranslation, kAnimKeyVector3)->InsertKey(0, Vector3{4, 0, 0});
    Track(a, "Knee", kAnimTrackRotation, kAnimKeyQuaternion)->InsertKey(0, AboutZ(0.9f));
    AnimClip *b = NewClip("B");
    Track(b, "Knee", kAnimTrackTranslation, kAnimKeyVector3)->InsertKey(0, Vector3{0, 8, 0});
    Track(b, "Knee", kAnimTrackScale, kAnimKeyVector3)->InsertKey(0, Vector3{4, 4, 4});
    AnimClip *c = NewClip("C");
    Track(c, "Knee", kAnimTrackRotation, kAnimKeyQuaternion)->InsertKey(0, AboutZ(1.5f));
    AnimClip *bindLike = NewClip("BindLike");
    Track(bindLike, "Knee", kAnimTrackTranslation, kAnimKeyVector3)->InsertKey(0, Vector3{0, 1, 0});
    Track(bindLike, "Knee", kAnimTrackRotation, kAnimKeyQuaternion)->InsertKey(0, AboutZ(2.0f));
    AnimController *controller = Animated(body, NewBank({a, b, c, bindLike}));

    controller->SetPlaybackLevel(0, 0.5f);
    // The second argument forces the pose, as nothing draws the mesh in these tests.
    ASSERT_TRUE(controller->BlendSkeleton(1.0f / 60.0f, true));
    GFXSkeletonJointState &knee = Knee(body);
    EXPECT_EQ(knee.localTranslation.x, 4.0f) << "one layer at level 0.5 poses fully";
    EXPECT_NEAR(AngleAboutZ(knee.localRotation), 0.9f, 1e-6f);
    EXPECT_EQ(knee.localScale.x, 2.0f) << "no scale track: the bind scale";

    // Layer 1 has no rotation track: the bind rotation counts with its level.
    controller->SetCurrentClip(1, 1);
    controller->SetPlaybackLevel(1, 0.5f);
    controller->BlendSkeleton(1.0f / 60.0f, true);
    // Both layers weigh one half: translations (4, 0) and (0, 8) give (2, 4), rotations 0.9 and
    // bind 0.3 give 0.6, and scales bind 2 and 4 give 3.
    EXPECT_FLOAT_EQ(knee.localTranslation.x, 2.0f);
    EXPECT_FLOAT_EQ(knee.localTranslation.y, 4.0f);
    EXPECT_NEAR(AngleAboutZ(knee.localRotation), 0.6f, 1e-5f);
    EXPECT_FLOAT_EQ(knee.localScale.x, 3.0f);

    // Three equal rotations: 0.9 then 0.3 with a third of the way, then 1.5 by a third.
    controller->SetCurrentClip(2, 2);
    controller->SetPlaybackLevel(2, 0.5f);
    controller->BlendSkeleton(1.0f / 60.0f, true);
    // Rotations are mixed one after another, each by its share of the total level: 0.9 moves to
    // 0.7, then to about 0.967. The even mean would be 0.9, so the order of the layers affects the
    // result.
    const f32 first = 0.9f + (0.3f - 0.9f) / 3.0f;
    EXPECT_NEAR(AngleAboutZ(knee.localRotation), first + (1.5f - first) / 3.0f, 1e-5f);

    // An additive layer at the bind translation changes nothing, whatever its rotation.
    controller->SetPlaybackLevel(1, 0.0f);
    controller->SetPlaybackLevel(2, 0.0f);
    controller->SetCurrentClip(3, 3);
    controller->SetPlaybackLevel(3, 1.0f);
    // The level of an additive layer stays out of the sum that divides the others. Layer 0
    // therefore keeps its full x = 4 beside an additive layer at level 1.
    controller->SetPlaybackBlendMode(3, AnimLayer::kPlaybackBlendModeAdditive);
    controller->BlendSkeleton(1.0f / 60.0f, true);
    EXPECT_EQ(knee.localTranslation.x, 4.0f);
    EXPECT_EQ(knee.localTranslation.y, 0.0f);
    EXPECT_NEAR(AngleAboutZ(knee.localRotation), 0.9f, 1e-6f);
    // Moved one unit further along x it adds that unit, scaled by its level.
    Track(bindLike, "Knee", kAnimTrackTranslation, kAnimKeyVector3)->SetKey(0, Vector3{1, 1, 0});
    controller->SetPlaybackLevel(3, 0.5f);
    controller->BlendSkeleton(1.0f / 60.0f, true);
    EXPECT_EQ(knee.localTranslation.x, 4.5f);
}

TEST_F(AnimControllerTest, JointsWithoutChannelsScaleFlagsAndSkeletonScale)
{
    Object *body = NewSkinnedObject();
    AnimClip *hipOnly = NewClip("HipOnly");
    Track(hipOnly, "Hip", kAnimTrackTranslation, kAnimKeyVector3)->InsertKey(0, Vector3{1, 0, 0});
    AnimClip *knee = NewClip("Knee");
    Track(knee, "Knee", kAnimTrackTranslation, kAnimKeyVector3)->InsertKey(0, Vector3{1, 2, 3});
    Track(knee, "Knee", kAnimTrackScale, kAnimKeyVector3)->InsertKey(0, Vector3{7, 7, 7});
    AnimClip *wrong = NewClip("Wrong");
    // Quaternion keys in the scale slot do not fit the three scale values, so the blend must treat
    // the slot as having no track.
    Track(wrong, "Knee", kAnimTrackScale, kAnimKeyQuaternion)->InsertKey(0, AboutZ(1));
    AnimController *controller = Animated(body, NewBank({hipOnly, knee, wrong}));
    GFXSkeletonJointState &state = Knee(body);
    // These values match neither the bind pose nor a clip, so an untouched joint can be told from
    // one that was written.
    state.localTranslation = {9, 9, 9};
    state.localScale = {5, 5, 5};

    controller->BlendSkeleton(1.0f / 60.0f, true);
    EXPECT_EQ(state.localTranslation.x, 9.0f) << "a joint without channel is left to other layers";
    controller->SetPlaybackIgnoreNotAnimatedChannels(0, false);
    controller->BlendSkeleton(1.0f / 60.0f, true);
    EXPECT_EQ(state.localTranslation.y, 1.0f) << "held at its bind pose";
    EXPECT_EQ(state.localScale.x, 2.0f);

    controller->SetCurrentClip(0, 1);
    controller->SetSkeletonScale(0, 2.0f);
    controller->BlendSkeleton(1.0f / 60.0f, true);
    // The skeleton scale multiplies the translation, 3 * 2 = 6, and leaves the joint's own scale
    // at the 7 of its track.
    EXPECT_EQ(state.localTranslation.z, 6.0f);
    EXPECT_EQ(state.localScale.x, 7.0f);
    controller->SetCurrentClip(0, 2);
    controller->BlendSkeleton(1.0f / 60.0f, true);
    EXPECT_EQ(state.localScale.x, 2.0f) << "a scale track of rotations counts as none";
    // Back to the clip with a usable scale track, so that the flag alone accounts for the return
    // from 7 to the bind scale 2.
    controller->SetCurrentClip(0, 1);
    controller->flags |= AnimController::kFlagIgnoreJointsScaleTracks;
    controller->BlendSkeleton(1.0f / 60.0f, true);
    EXPECT_EQ(state.localScale.x, 2.0f) << "the bind scale";
}

TEST_F(AnimControllerTest, FastLayersReadThePerFrameTracks)
{
    Object *body = NewSkinnedObject();
    AnimClip *clip = NewClip("Steps");
    AnimKeyTrack *t = Track(clip, "Knee", kAnimTrackTranslation, kAnimKeyVector3);
    t->InsertKey(0, Vector3{0, 0, 0});
    t->InsertKey(1, Vector3{10, 0, 0});
    t->InsertKey(2, Vector3{0, 0, 0});
    AnimController *controller = Animated(body, NewBank({clip}));
    // Without a per-frame track the layer could only read the source keys, and the cases below
    // would not tell the two paths apart.
    ASSERT_NE(clip->FindChannel(CRC32::ComputeString("Knee"))->perFrameTranslation, nullptr);
    struct Case
    {
        f32 speed;
        f32 dt;
        f32 x;
    };
    // At cursor 1.5 the source gives 5, the per-frame track the key of frame 1.
    const Case cases[] = {
        {30, 1.0f / 30, 10}, {50, 1.0f / 60, 5}, {60, 1.0f / 120, 10}, {-120, 1.0f / 60, 5}};
    for (const Case &c : cases)
    {
        // The distance moved in one step does not decide alone: 60 / 120 = 0.5 frames reads the
        // per-frame track, while 50 / 60 = 0.83 does not. The sign counts too, as -120 reads the
        // source keys.
        controller->SetPlaybackSpeed(0, c.speed);
        controller->SetPlaybackCursor(0, 1.5f);
        controller->BlendSkeleton(c.dt, true);
        EXPECT_FLOAT_EQ(Knee(body).localTranslation.x, c.x) << c.speed;
    }
}

TEST_F(AnimControllerTest, UndrawnMeshesArePosedOnlyWhenForced)
{
    Object *body = NewSkinnedObject();
    AnimClip *clip = NewClip("Wave");
    Track(clip, "Knee", kAnimTrackTranslation, kAnimKeyVector3)->InsertKey(0, Vector3{3, 0, 0});
    AnimController *controller = Animated(body, NewBank({clip}));
    Object *parent = NewObject(Object::kAttributeGroup);
    body->SetParent(parent, false);
    Timer *clock = kernel->GetFrameTimer();
    ASSERT_NE(clock, nullptr);
    // The clock is set by hand: Restart happens at 10 and the blend at 11.5, so the mesh has gone
    // 1.5 seconds without being drawn and its pose is skipped.
    clock->elapsed = 10.0f;
    static_cast<ObjectShapeAttributes *>(body->GetAttribute(Object::kKindShape))
        ->GetMeshInstance()
        ->Restart();
    clock->elapsed = 11.5f;
    // Cleared after SetParent so that a dirty parent can only come from a blend. The skipped one
    // must leave it clean.
    parent->state &= ~Object::kStateBoundsDirty;
    EXPECT_FALSE(controller->BlendSkeleton(1.0f / 60.0f, false));
    EXPECT_EQ(Knee(body).localTranslation.x, 0.0f);
    EXPECT_FALSE(parent->state & Object::kStateBoundsDirty);
    controller->flags |= AnimController::kFlagAlwaysUpdateSkeleton;
    EXPECT_TRUE(controller->BlendSkeleton(1.0f / 60.0f, false));
    // The flag is removed and the joint put back to 0, so the next pose can come only from the
    // forcing argument.
    controller->flags &= ~AnimController::kFlagAlwaysUpdateSkeleton;
    Knee(body).localTranslation.x = 0.0f;
    EXPECT_TRUE(controller->BlendSkeleton(1.0f / 60.0f, true));
    EXPECT_EQ(Knee(body).localTranslation.x, 3.0f);
    EXPECT_TRUE(parent->state & Object::kStateBoundsDirty) << "the ancestors' bounds follow";

    // Forcing does not help an object without a shape: there is no skeleton to pose, and the call
    // reports false.
    EXPECT_FALSE(Animated(NewObject(0), controller->GetAnimBank())->BlendSkeleton(0, true)) << "no shape";
}
