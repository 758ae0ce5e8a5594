// Animation: BlendSkeleton on a 64-joint skeleton with two active layers, reading the
// per-frame tracks (fast layers) and the source tracks (slow layers), in ns per joint and
// layer; and SampleQuaternion on a source track of 1000 keys against its per-frame track.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

namespace
{
// The benchmarks work on animation data made up in code and built once, on first use, then kept
// for the whole process. The blending pair shares one rig, an object with a skeleton, a mesh and a
// bank of two clips, and differs only in the playback speed given to its layers. The sampling pair
// shares one channel and differs only in which of its two rotation tracks is read. Both pairs
// fetch their data before the timed loop, so building it is not measured, and both move through it
// in fractional steps that wrap before the end.
const u32 kJoints = 64;
// The clips of the rig place a key on every tenth frame below this, so 100 keys from 0 to 990,
// while the sampled channel has a key on each of the 1000 frames.
const u32 kKeys = 1000;

// The initialiser of the static runs once per process, so whichever benchmark comes first starts
// the kernel and later calls just return the factory.
ResourceFactory *Factory()
{
    static bool started = []
    {
        GameContext::Install(*Kernel::GetInstance());
        return Kernel::GetInstance()->Init(1);
    }();
    (void)started;
    return Kernel::GetInstance()->GetResourceFactory();
}

// A rotation about the Y axis, built from the half angle with the cosine as the last component. It
// has unit length for any angle, and angle 0 gives 0, 0, 0, 1.
Quaternion Turn(f32 angle)
{
    return {0, std::sin(angle / 2), 0, std::cos(angle / 2)};
}

// A clip animating every joint over frames 0 to 999 with a key every 10 frames, its
// per-frame tracks built as the player does at load.
AnimClip *MakeClip(const char *name, f32 phase)
{
    Resource *made = nullptr;
    AnimClip::Create(&made);
    AnimClip *clip = static_cast<AnimClip *>(made);
    clip->SetName(String(name));
    for (u32 j = 0; j < kJoints; ++j)
    {
        const std::string joint = "Joint" + std::to_string(j);
        clip->AddChannelByName(String(joint.c_str()));
        // The channel is found by the key computed from the same name it was added under. These
        // names match the joints that GetRig adds to the skeleton.
        AnimChannel *channel = clip->FindChannel(AnimClip::ComputeChannelKey(String(joint.c_str())));
        channel->AddTrack(kAnimTrackTranslation);
        channel->AddTrack(kAnimTrackRotation);
        AnimKeyTrack *t = channel->GetTrack(kAnimTrackTranslation);
        AnimKeyTrack *r = channel->GetTrack(kAnimTrackRotation);
        // The key type is set before the first key goes in, as each track holds a different kind
        // of value.
        t->SetKeyType(kAnimKeyVector3);
        r->SetKeyType(kAnimKeyQuaternion);
        for (u32 k = 0; k < kKeys; k += 10)
        {
            // With phase 0.5, the key at frame 20 has the translation 20, 0.5, 0 and a turn of 0.5
            // + 0.2 = 0.7 radians, so the two clips of the rig differ at each key.
            t->InsertKey(k, Vector3{f32(k), phase, 0});
            r->InsertKey(k, Turn(phase + 0.01f * f32(k)));
        }
    }
    // Both steps come after the keys of all channels are in, since they are derived from those
    // keys.
    clip->ComputeKeyRange();
    clip->BuildPerFrameTracks();
    return clip;
}

struct Rig
{
    Object *object = nullptr;
    AnimController *controller = nullptr;
};

// Builds the rig on the first call and returns the same one afterwards, with a set object pointer
// as the sign that it exists. Settings made by one benchmark therefore carry over to the next.
Rig &GetRig()
{
    static Rig rig;
    if (rig.object)
        return rig;
    // Has to come first: it starts the kernel, and the object factory of the world context is used
    // further down.
    ResourceFactory *factory = Factory();
    GFXSkeleton *skeleton = static_cast<GFXSkeleton *>(factory->CreateTemporaryResource(kResourceSkeleton));
    for (u32 j = 0; j < kJoints; ++j)
        skeleton->AddJoint(String(("Joint" + std::to_string(j)).c_str()));
    skeleton->ComputeBindPose();
    GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(kResourceMesh));
    mesh->SetSkeleton(skeleton);
    rig.object = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeShape, 0);
    static_cast<ObjectShapeAttributes *>(rig.object->GetAttribute(Object::kKindShape))->SetMesh(mesh);
    Resource *bank = nullptr;
    AnimBank::Create(&bank);
    static_cast<AnimBank *>(bank)->SetClip(0, MakeClip("Walk", 0.0f));
    static_cast<AnimBank *>(bank)->SetClip(1, MakeClip("Wave", 0.5f));
    rig.object->CreateAnimController();
    rig.controller = rig.object->GetAnimController();
    rig.controller->SetAnimBank(static_cast<AnimBank *>(bank));
    rig.controller->SetCurrentClip(1, 1);
    // Equal levels let both layers contribute to the blend.
    rig.controller->SetPlaybackLevel(0, 0.5f);
    rig.controller->SetPlaybackLevel(1, 0.5f);
    return rig;
}

// Speed 60 moves a layer by a key frame per update (fast); speed 30 by half of one (slow).
void BlendSkeleton(benchmark::State &state, f32 speed)
{
    Rig &rig = GetRig();
    for (u32 layer = 0; layer < 2; ++layer)
    {
        // The rig is shared, so speed and cursor are set anew for each run instead of being left
        // as the previous benchmark had them.
        rig.controller->SetPlaybackSpeed(layer, speed);
        rig.controller->SetPlaybackCursor(layer, 0.0f);
    }
    f32 cursor = 0.0f;
    for (auto _ : state)
    {
        // Steps of 0.7 put most cursors between two frames. The wrap comes after passing 990, the
        // frame of the last key: about 989.8, then 990.5, then 0.
        cursor = cursor >= 990.0f ? 0.0f : cursor + 0.7f;
        // Writing the cursor of both layers before each blend fixes the positions visited,
        // whatever the blend itself does to them.
        rig.controller->layers[0].cursor = rig.controller->layers[1].cursor = cursor;
        benchmark::DoNotOptimize(rig.controller->BlendSkeleton(1.0f / 60.0f, true));
    }
    // One iteration counts as 64 * 2 = 128 items, one for each joint in each layer.
    state.SetItemsProcessed(state.iterations() * kJoints * 2);
}

void BM_BlendSkeletonFastLayers(benchmark::State &state)
{
    BlendSkeleton(state, 60.0f);
}
BENCHMARK(BM_BlendSkeletonFastLayers);

void BM_BlendSkeletonSlowLayers(benchmark::State &state)
{
    BlendSkeleton(state, 30.0f);
}
BENCHMARK(BM_BlendSkeletonSlowLayers);

const AnimChannel &SampledChannel()
{
    static AnimClip *clip = nullptr;
    if (!clip)
    {
        Factory();
        Resource *made = nullptr;
        AnimClip::Create(&made);
        clip = static_cast<AnimClip *>(made);
        clip->AddChannelByName(String("Spine"));
        AnimChannel *channel = clip->GetChannelAt(0);
        channel->AddTrack(kAnimTrackRotation);
        AnimKeyTrack *r = channel->GetTrack(kAnimTrackRotation);
        r->SetKeyType(kAnimKeyQuaternion);
        // The k % 7 term makes the turn uneven: it grows by 0.011 radians on most frames, but only
        // by 0.004 from key 6 (0.066) to key 7 (0.070).
        for (u32 k = 0; k < kKeys; ++k)
            r->InsertKey(k, Turn(0.01f * f32(k) + 0.001f * f32(k % 7)));
        channel->BuildPerFrameTracks();
    }
    return *clip->GetChannelAt(0);
}

// Both tracks are read at the same sequence of positions. The wrap at 998 keeps the position below
// 999, the last key, so there is a key on either side of it.
void Sample(benchmark::State &state, const AnimKeyTrack *track)
{
    f32 position = 0.0f;
    Quaternion q{};
    for (auto _ : state)
    {
        position = position >= 998.0f ? 0.0f : position + 0.37f;
        track->SampleQuaternion(position, q);
        benchmark::DoNotOptimize(q);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SampleQuaternionSourceTrack(benchmark::State &state)
{
    Sample(state, SampledChannel().rotation);
}
BENCHMARK(BM_SampleQuaternionSourceTrack);

void BM_SampleQuaternionPerFrameTrack(benchmark::State &state)
{
    Sample(state, SampledChannel().perFrameRotation);
}
BENCHMARK(BM_SampleQuaternionPerFrameTrack);
} // namespace
