// AnimController: blending the layers' samples onto the object's own transform (the object
// channel) and onto the joints of its skinned mesh.
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"

namespace
{
// Turns the samples of the active layers into a local transform for the owner and a local pose for
// the joints of its skinned mesh. Both blend methods take the same path: IsLayerActive selects
// layers, the clip's channel is found by key, ChooseTracks picks its tracks, Read samples them at
// the layer's cursor, and Mix reduces the lists weighted by level. They read the cursors without
// moving them, so they have to run before Advance. Only the skeleton path looks at blend mode,
// skeleton scale and bind pose.
constexpr f32 kMinimumLevel = 1e-6f;
// A skinned mesh not drawn for longer than this is not posed.
constexpr f32 kUndrawnSeconds = 1.0f;

// Samples weighted by their layers' levels: at most one entry per layer.
template <typename T> struct SampleList
{
    f32 weights[AnimController::kLayerCount];
    T values[AnimController::kLayerCount];
    u32 count = 0;

    void Add(f32 weight, const T &value)
    {
        // Does not check for room: callers visit each layer once and add at most one value per
        // list.
        weights[count] = weight;
        values[count] = value;
        ++count;
    }
    f32 GetTotalWeight() const
    {
        f32 total = 0.0f;
        for (u32 i = 0; i < count; ++i)
            total += weights[i];
        return total;
    }
};

// One entry is taken whole; more give the weighted mean.
Vector3 Mix(const SampleList<Vector3> &list)
{
    // A lone layer at level 0.3 therefore gives its full value, not 30 percent of it.
    if (list.count == 1)
        return list.values[0];
    Vector3 sum{0.0f, 0.0f, 0.0f};
    for (u32 i = 0; i < list.count; ++i)
        sum += list.values[i] * list.weights[i];
    // Callers must pass at least one entry; levels admitted by IsLayerActive keep the total above
    // zero. Values 0 and 3 at levels 1 and 0.5 give 1.5 / 1.5 = 1.
    return sum * (1.0f / list.GetTotalWeight());
}

// Each rotation after the first is blended in by its share of the total weight.
Quaternion Mix(const SampleList<Quaternion> &list)
{
    // Reads the first entry unconditionally, so callers test the count beforehand.
    Quaternion q = list.values[0];
    if (list.count == 1)
        return q;
    const f32 total = list.GetTotalWeight();
    // Levels 1, 1 and 2 give steps of 0.25 and then 0.5, each starting from the result so far, so
    // the order of the layers affects the outcome.
    for (u32 i = 1; i < list.count; ++i)
        q = AnimKeyTrack::InterpolateRotations(q, list.values[i], list.weights[i] / total);
    return q;
}

// There is no division by the total, so additive layers pile up instead of averaging. An empty
// list gives zero, which lets the caller add the result without a test.
Vector3 SumOfWeighted(const SampleList<Vector3> &list)
{
    Vector3 sum{0.0f, 0.0f, 0.0f};
    for (u32 i = 0; i < list.count; ++i)
        sum += list.values[i] * list.weights[i];
    return sum;
}

// The track of a slot a layer reads: the per-frame one when the layer moves by more than
// 0.99 key frames in this update, else the source one.
struct ChosenTracks
{
    // These point into the channel's tracks and are not owned; Read accepts null for a component
    // without a track.
    const AnimKeyTrack *translation;
    const AnimKeyTrack *rotation;
    const AnimKeyTrack *scale;
};

ChosenTracks ChooseTracks(const AnimChannel &channel, const AnimLayer &layer, f32 dt)
{
    // Taking dt as at least 1/60 s keeps the choice steady at high frame rates: speed 60 counts as
    // one key frame even at 120 updates per second and is fast, while speed 30 gives 0.5 and is
    // not. A negative speed reads the source tracks.
    const bool fast = layer.speed * (dt > 1.0f / 60.0f ? dt : 1.0f / 60.0f) > 0.99f;
    ChosenTracks tracks;
    // The choice is made per component, so a missing per-frame track falls back to its source
    // track alone.
    tracks.translation =
        fast && channel.perFrameTranslation ? channel.perFrameTranslation : channel.translation;
    tracks.rotation = fast && channel.perFrameRotation ? channel.perFrameRotation : channel.rotation;
    tracks.scale = fast && channel.perFrameScale ? channel.perFrameScale : channel.scale;
    return tracks;
}

// A track of another key type than its slot plays counts as no track.
bool Read(const AnimKeyTrack *track, f32 cursor, Vector3 &out)
{
    if (!track || track->keyType != kAnimKeyVector3)
        return false;
    // A constant track needs no key search. When this returns false, out is left untouched.
    return track->IsConstant() ? track->GetFirstKey(out) : track->SampleVector3(cursor, out);
}

bool Read(const AnimKeyTrack *track, f32 cursor, Quaternion &out)
{
    if (!track || track->keyType != kAnimKeyQuaternion)
        return false;
    return track->IsConstant() ? track->GetFirstKey(out) : track->SampleQuaternion(cursor, out);
}
} // namespace

bool AnimController::IsLayerActive(u32 layer) const
{
    const AnimLayer &l = layers[layer];
    // The negated comparison also rejects a NaN level.
    if ((l.flags & AnimLayer::kFlagOutOfRange) || !(l.level >= kMinimumLevel))
        return false;
    const AnimClip *clip = GetLayerClip(layer);
    // A clip without channels would otherwise hold every joint at its bind pose in a layer that
    // does not ignore unanimated channels.
    return clip && clip->GetChannelCount() > 0;
}

// Each component is mixed separately, and one that no layer has a readable track for keeps the
// value the transform already has. The force argument is unused because Update has already decided
// that a blend is due.
void AnimController::BlendObjectChannel(f32 dt, bool)
{
    if (objectChannelName.IsEmpty() || !owner)
        return;
    SampleList<Vector3> translations;
    SampleList<Quaternion> rotations;
    SampleList<Vector3> scales;
    bool contributed = false;
    for (u32 i = 0; i < kLayerCount; ++i)
    {
        if (!IsLayerActive(i))
            continue;
        const AnimLayer &layer = layers[i];
        const AnimChannel *channel = GetLayerClip(i)->FindChannel(objectChannelKey);
        if (!channel || channel->sourceTracks.keys.count == 0)
            continue;
        const ChosenTracks tracks = ChooseTracks(*channel, layer, dt);
        Vector3 v;
        Quaternion q;
        if (Read(tracks.translation, layer.cursor, v))
            translations.Add(layer.level, v);
        if (Read(tracks.rotation, layer.cursor, q))
            rotations.Add(layer.level, q);
        if (Read(tracks.scale, layer.cursor, v))
            scales.Add(layer.level, v);
        contributed = true;
    }
    // Leaves the transform alone, and not marked dirty, when no clip animates the object.
    if (!contributed)
        return;
    Transform &transform = owner->transform;
    if (translations.count)
        transform.SetTranslation(Mix(translations), Transform::kParentSpace);
    if (rotations.count)
        transform.SetRotation(Mix(rotations), Transform::kParentSpace);
    if (scales.count)
    {
        // The scale is assigned straight to the field, so the flag for its presence and the
        // invalidation have to follow by hand.
        transform.scale = Mix(scales);
        transform.flags |= Transform::kHasScale;
        transform.InvalidateHierarchy();
    }
    SetObjectTransformDirty(owner, true, true);
}

bool AnimController::BlendSkeleton(f32 dt, bool force)
{
    if (!owner || !owner->HasAttributes(1u << Object::kKindShape))
        return false;
    const ObjectShapeAttributes *shape =
        static_cast<const ObjectShapeAttributes *>(owner->GetAttribute(Object::kKindShape));
    GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
    if (!instance)
        return false;
    // Only the posing is saved here: Update still advances the cursors, so a mesh that is drawn
    // again resumes at the right time.
    if (!force && !(flags & kFlagAlwaysUpdateSkeleton) && instance->GetElapsed() > kUndrawnSeconds)
        return false;
    GFXSkeletonInstance *pose = instance->GetSkeletonInstance();
    // BeginJointEdit must stay the last condition: any earlier failure then returns without
    // leaving an edit open, and the single EndJointEdit below matches it.
    if (!instance->GetMesh() || !(instance->GetState() & GFXMeshInstance::kStateSkinned) || !pose ||
        !pose->GetSkeleton() || !pose->BeginJointEdit(GFXSkeletonInstance::kEditWrite))
        return false;

    const GFXSkeleton &skeleton = *pose->GetSkeleton();
    u32 active[kLayerCount];
    u32 activeCount = 0;
    // Collected once so that the test is not repeated for every joint. Ascending layer order is
    // kept, and the rotation mix depends on it.
    for (u32 i = 0; i < kLayerCount; ++i)
    {
        if (IsLayerActive(i))
            active[activeCount++] = i;
    }
    const bool useScale = !(flags & kFlagIgnoreJointsScaleTracks);
    // The smaller count keeps the index valid in both the skeleton and the pose.
    const u32 jointCount =
        skeleton.GetJointCount() < pose->GetJointCount() ? skeleton.GetJointCount() : pose->GetJointCount();
    // With no active layer no joint is written and the last pose stays, yet the edit is still
    // closed and the method returns true.
    for (u32 j = 0; activeCount && j < jointCount; ++j)
    {
        const GFXSkeletonJoint &bone = skeleton.GetJoint(j);
        const u32 key = skeleton.GetJointKey(j);
        SampleList<Vector3> translations;
        SampleList<Quaternion> rotations;
        SampleList<Vector3> scales;
        SampleList<Vector3> addedTranslations;
        SampleList<Vector3> addedScales;
        bool contributed = false;
        for (u32 a = 0; a < activeCount; ++a)
        {
            const AnimLayer &layer = layers[active[a]];
            const AnimChannel *channel = GetLayerClip(active[a])->FindChannel(key);
            if (!channel && (layer.flags & AnimLayer::kFlagIgnoreNotAnimatedChannels))
                continue;
            // A layer without a channel for the joint holds it at its bind pose; missing or
            // unreadable tracks give their component's bind value.
            Vector3 translation = bone.translation;
            Quaternion rotation = bone.rotation;
            Vector3 scale = bone.scale;
            if (channel)
            {
                const ChosenTracks tracks = ChooseTracks(*channel, layer, dt);
                Vector3 read;
                if (Read(tracks.translation, layer.cursor, read))
                {
                    translation = read;
                    // Only a translation read from the clip is scaled; a bind value that stands in
                    // for a missing track is not.
                    if (layer.skeletonScale != 1.0f)
                        translation *= layer.skeletonScale;
                }
                // The result can be ignored because a failed read leaves the bind value in place,
                // and the same goes for scale.
                Read(tracks.rotation, layer.cursor, rotation);
                if (useScale)
                    Read(tracks.scale, layer.cursor, scale);
            }
            if (layer.blendMode == AnimLayer::kPlaybackBlendModeDefault)
            {
                translations.Add(layer.level, translation);
                rotations.Add(layer.level, rotation);
                if (useScale)
                    scales.Add(layer.level, scale);
            }
            else
            {
                // Additive layers add their difference from the bind pose; their rotation
                // is not used.
                addedTranslations.Add(layer.level, translation - bone.translation);
                if (useScale)
                    addedScales.Add(layer.level, scale - bone.scale);
            }
            contributed = true;
        }
        // A joint that no layer contributes to keeps its current local values.
        if (!contributed)
            continue;
        GFXSkeletonJointState &joint = pose->GetJoint(j);
        // Additive layers work on top of the mix, or of the bind pose if there is none. With bind
        // x 1, a mixed x of 2 and an additive sample of 3 at level 0.5, the result is 2 + (3 - 1)
        // * 0.5 = 3.
        joint.localTranslation =
            (translations.count ? Mix(translations) : bone.translation) + SumOfWeighted(addedTranslations);
        joint.localRotation = rotations.count ? Mix(rotations) : bone.rotation;
        // When scale tracks are ignored both lists are empty, so this writes the bind scale and
        // removes any scale left by an earlier blend.
        joint.localScale = (scales.count ? Mix(scales) : bone.scale) + SumOfWeighted(addedScales);
        pose->MarkDirty();
    }
    pose->EndJointEdit();
    SetObjectTransformDirty(owner, true, false);
    return true;
}
