// AnimController: layer settings, the bank, cursor advance, the update with its throttle, and
// the controller's chunk in the object record.
#include "EngineCore/HighLevel/Animation/AnimController.h"

#include <cmath>

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Math.h"

// Moves the cursors of eight layers through the key ranges of a bank's clips and decides on each
// update whether the poses at those cursors are blended onto the owner. Update is the per-frame
// entry: it blends first and advances afterwards, so a frame shows the cursors as the last update
// or setter left them. The layer setters write to the shared layers array and ignore an index
// outside it. SetCurrentClip also raises a pending flag, which Update turns into a forced blend.
// Saving, loading and copying carry the bank and the controller-wide settings, not the layers.
AnimController::AnimController()
{
    // A level of 0 keeps a layer out of blending, and 0 is the default, so without this a new
    // controller would pose nothing until a level was set.
    layers[0].level = 1.0f;
}

AnimController::~AnimController()
{
    // Gives back the reference that SetAnimBank took.
    SetAnimBank(nullptr);
    objectChannelName = String();
}

void AnimController::SetPlaybackSpeed(u32 layer, f32 speed)
{
    if (layer < kLayerCount)
        layers[layer].speed = speed;
}

void AnimController::SetPlaybackLevel(u32 layer, f32 level)
{
    if (layer >= kLayerCount)
        return;
    // NaN fails both comparisons and stores 0.
    layers[layer].level = level >= 1.0f ? 1.0f : (level > 0.0f ? level : 0.0f);
}

void AnimController::SetPlaybackKeyFrameBegin(u32 layer, u32 frame)
{
    if (layer >= kLayerCount)
        return;
    AnimLayer &l = layers[layer];
    l.keyFrameBegin = frame;
    if (l.cursor < f32(frame))
        l.cursor = f32(frame);
}

void AnimController::SetPlaybackKeyFrameEnd(u32 layer, u32 frame)
{
    if (layer >= kLayerCount)
        return;
    AnimLayer &l = layers[layer];
    l.keyFrameEnd = frame;
    // A once layer pulled back here lands exactly on the new end, which is the equality Advance
    // tests to recognise the stop.
    if (l.cursor > f32(frame))
        l.cursor = f32(frame);
}

void AnimController::SetPlaybackMode(u32 layer, u32 mode)
{
    if (layer >= kLayerCount)
        return;
    layers[layer].playbackMode = mode;
    // Brings a stopped layer back into blending; if it still stands on the stop of a once mode,
    // the next Advance may flag it again.
    layers[layer].flags = u8(layers[layer].flags & ~AnimLayer::kFlagOutOfRange);
}

void AnimController::SetPlaybackBlendMode(u32 layer, u32 mode)
{
    if (layer < kLayerCount)
        layers[layer].blendMode = mode;
}

namespace
{
void SetLayerFlag(AnimLayer &layer, u8 flag, bool on)
{
    layer.flags = u8(on ? (layer.flags | flag) : (layer.flags & ~flag));
}
} // namespace

void AnimController::SetPlaybackIgnoreNotAnimatedChannels(u32 layer, bool ignore)
{
    if (layer < kLayerCount)
        SetLayerFlag(layers[layer], AnimLayer::kFlagIgnoreNotAnimatedChannels, ignore);
}

void AnimController::SetPlaybackIgnoreIfCursorOutOfRange(u32 layer, bool ignore)
{
    // Takes effect in Advance: a once layer resting at its stop has its out-of-range flag
    // rewritten from this setting each time, so switching it off brings the layer back after the
    // next advance.
    if (layer < kLayerCount)
        SetLayerFlag(layers[layer], AnimLayer::kFlagIgnoreIfCursorOutOfRange, ignore);
}

void AnimController::SetSkeletonScale(u32 layer, f32 scale)
{
    if (layer < kLayerCount)
        layers[layer].skeletonScale = scale;
}

void AnimController::SetPlaybackCursor(u32 layer, f32 cursor)
{
    if (layer >= kLayerCount)
        return;
    // Stored without clamping to the layer's key range; a track sampled outside its keys holds its
    // nearest end key.
    layers[layer].cursor = cursor;
    SetLayerFlag(layers[layer], AnimLayer::kFlagOutOfRange, false);
}

void AnimController::SetObjectChannel(const String &name)
{
    objectChannelName = name;
    // Blending looks channels up by the key, while the name is what gets saved and tested for
    // emptiness, so the two must change together.
    objectChannelKey = AnimClip::ComputeChannelKey(name);
}

AnimClip *AnimController::GetLayerClip(u32 layer) const
{
    return bank && layer < kLayerCount ? bank->GetClip(layers[layer].clipIndex) : nullptr;
}

void AnimController::SetCurrentClip(u32 layer, u32 clipIndex)
{
    if (layer >= kLayerCount || layers[layer].clipIndex == clipIndex)
        return;
    AnimLayer &l = layers[layer];
    l.clipIndex = clipIndex;
    // A mirrored loop starts the new clip moving forward, and a layer that had stopped on the old
    // clip is blended again.
    l.flags = u8((l.flags | AnimLayer::kFlagForward) & ~AnimLayer::kFlagOutOfRange);
    // With no clip under the index, the layer keeps its former range and cursor.
    if (const AnimClip *clip = GetLayerClip(layer))
    {
        l.keyFrameBegin = clip->GetFirstKeyFrame();
        l.keyFrameEnd = clip->GetLastKeyFrame();
        l.cursor = f32(l.keyFrameBegin);
    }
    // Without this a throttled object could go on showing the old clip for up to
    // longestBlendInterval; the forced blend also passes the undrawn check in BlendSkeleton.
    pendingFlags |= kPendingClipChanged;
}

void AnimController::SetAnimBank(AnimBank *newBank)
{
    // The old bank is released before the new one is referenced, so setting the same bank again
    // could otherwise drop its last reference.
    if (newBank == bank)
        return;
    if (bank)
        bank->Release();
    bank = newBank;
    if (!bank)
        return;
    bank->AddRef();
    if (const AnimClip *first = bank->GetFirstClip())
    {
        layers[0].keyFrameBegin = first->GetFirstKeyFrame();
        layers[0].keyFrameEnd = first->GetLastKeyFrame();
        layers[0].cursor = f32(layers[0].keyFrameBegin);
    }
}

void AnimController::Advance(f32 dt)
{
    // Silent and stopped layers are visited too, so a layer raised later is already in time. A
    // speed of 60 with dt 1/30 gives a step of 2 key frames.
    for (AnimLayer &l : layers)
    {
        const f32 step = dt * l.speed;
        const f32 b = f32(l.keyFrameBegin);
        const f32 e = f32(l.keyFrameEnd);
        // A once mode at its stop: the layer leaves the blend when it ignores an
        // out-of-range cursor, after one more frame at its end pose.
        const bool outOfRange = (l.flags & AnimLayer::kFlagIgnoreIfCursorOutOfRange) != 0;
        switch (l.playbackMode)
        {
        // Clamping makes the equality test work: with end 10, cursor 9 and step 2, the 11 becomes
        // exactly 10, and the next advance finds the layer at its stop.
        case AnimLayer::kPlaybackModeOnce:
            if (l.cursor == e)
                SetLayerFlag(l, AnimLayer::kFlagOutOfRange, outOfRange);
            else if ((l.cursor += step) > e)
                l.cursor = e;
            break;
        case AnimLayer::kPlaybackModeOnceReversed:
            if (l.cursor == b)
                SetLayerFlag(l, AnimLayer::kFlagOutOfRange, outOfRange);
            else if ((l.cursor -= step) < b)
                l.cursor = b;
            break;
        case AnimLayer::kPlaybackModeLoop:
            // The overshoot is dropped: in range 0 to 10, cursor 9 and step 3 restart at 0, not at
            // 2.
            if ((l.cursor += step) >= e)
                l.cursor = b;
            break;
        case AnimLayer::kPlaybackModeLoopReversed:
            if ((l.cursor -= step) <= b)
                l.cursor = e;
            break;
        case AnimLayer::kPlaybackModeLoopMirrored:
            if (l.flags & AnimLayer::kFlagForward)
            {
                if ((l.cursor += step) >= e)
                {
                    // Reflects the overshoot: in range 0 to 10, cursor 9 and step 3 reach 12 and
                    // come back to 8.
                    l.cursor = e - (l.cursor - e);
                    SetLayerFlag(l, AnimLayer::kFlagForward, false);
                }
            }
            else if ((l.cursor -= step) <= b)
            {
                // The same reflection at the begin: cursor 1 and step 3 reach -2 and become 2.
                l.cursor = b + (b - l.cursor);
                SetLayerFlag(l, AnimLayer::kFlagForward, true);
            }
            break;
        // SetPlaybackMode stores any value; an unknown mode leaves the cursor where it is.
        default:
            break;
        }
    }
}

bool AnimController::SkipBlend(f32 dt, Object *camera)
{
    // Counted before the comparison below so that this frame's time is included; Update zeroes it
    // after a blend.
    timeSinceBlend += dt;
    const ObjectCameraAttributes *cameraAttributes =
        static_cast<const ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    // A camera object without its camera attribute gives no apparent size: no throttle.
    if (!cameraAttributes)
        return false;
    const Vector3 eye = camera->transform.GetGlobalTranslation();
    const BoundingBox &box = owner->worldBox;
    const f32 distance = (box.GetCenter() - eye).GetLength();
    const f32 size = (box.max - box.min).GetLength();
    f32 apparent = size * Math::SafeInverse(distance) * cameraAttributes->inverseViewPlaneScale;
    // Written so that NaN also ends up as 0.
    apparent = apparent > 0.0f ? (apparent < 1.0f ? apparent : 1.0f) : 0.0f;
    f32 interval = 0.0f;
    // With the default fullRateSize of 0 this always holds, so throttling needs a size above 0.
    if (fullRateSize <= apparent)
        interval = shortestBlendInterval;
    else if (lowRateSize >= apparent)
        interval = longestBlendInterval;
    else
    {
        // With intervals 0 and 0.1, sizes 0.5 (full) and 0.1 (low) and an apparent size of 0.2, u
        // is 0.25 and the interval 0.075 s. At 60 updates per second that skips four and blends on
        // the fifth.
        const f32 u = (apparent - lowRateSize) * Math::SafeInverse(fullRateSize - lowRateSize);
        interval = shortestBlendInterval + (1.0f - u) * (longestBlendInterval - shortestBlendInterval);
    }
    return interval > timeSinceBlend;
}

bool AnimController::Update(f32 dt, Object *camera, bool force)
{
    // Nothing advances here either, so the cursors of a disabled controller stand still.
    if (!(flags & kFlagPlaybackEnabled) || !bank || !owner)
        return true;
    force = force || (pendingFlags & kPendingClipChanged);
    const bool throttled = !force && camera && shortestBlendInterval + 1e-6f < longestBlendInterval;
    if (!throttled || !SkipBlend(dt, camera))
    {
        BlendObjectChannel(dt, force);
        BlendSkeleton(dt, force);
        timeSinceBlend = 0.0f;
        pendingFlags &= ~u32(kPendingClipChanged);
    }
    // Runs after skipped blends as well, so throttling lowers the pose rate but not the playback
    // speed.
    Advance(dt);
    return true;
}

bool AnimController::Reset()
{
    return true;
}

bool AnimController::CopyFrom(const AnimController *source)
{
    if (!source)
        return false;
    // Takes a reference of its own for this controller; layer settings are not copied from the
    // source.
    SetAnimBank(source->bank);
    objectChannelKey = source->objectChannelKey;
    objectChannelName = source->objectChannelName;
    flags = source->flags;
    shortestBlendInterval = source->shortestBlendInterval;
    longestBlendInterval = source->longestBlendInterval;
    fullRateSize = source->fullRateSize;
    lowRateSize = source->lowRateSize;
    return true;
}

bool AnimController::GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified)
{
    if (!bank)
        return false;
    bool appended = false;
    if (type == kResourceAnimBank || type == Resource::kAllTypes)
        appended = list.AddResource(*bank, onlyModified);
    // The bank is asked first: with appended on the left, short-circuiting would skip its clips
    // whenever the bank itself was added.
    return bank->GetReferencedResources(type, list, onlyModified) || appended;
}

bool AnimController::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    // A controller without a bank still writes a string, so the fields after it stay where Load
    // reads them. Load depends on this order.
    file.WriteString(bank ? Resource::GetWrittenName(bank->GetName()) : String());
    file.WriteString(objectChannelName);
    file.WriteUInt32(flags);
    file.WriteFloat(shortestBlendInterval);
    file.WriteFloat(longestBlendInterval);
    file.WriteFloat(fullRateSize);
    file.WriteFloat(lowRateSize);
    return file.EndWriteChunk();
}

bool AnimController::Load(File &file, u32 recordVersion)
{
    // Done before the chunk is entered, so a failed load leaves no bank behind.
    SetAnimBank(nullptr);
    if (!file.EnterReadChunk())
        return false;
    String bankName;
    file.ReadString(bankName);
    if (Resource *loaded = ResourceFactory::GetStoredResource(kResourceAnimBank, bankName))
    {
        SetAnimBank(static_cast<AnimBank *>(loaded));
        // The lookup's reference is dropped only after SetAnimBank has taken its own; the other
        // order could free the bank.
        loaded->Release();
    }
    if (recordVersion > 29)
    {
        String channel;
        file.ReadString(channel);
        // Only the name is stored, so it goes through the setter to rebuild the key.
        SetObjectChannel(channel);
    }
    if (recordVersion > 36)
    {
        // A chunk that ends early keeps the values it does not hold.
        file.ReadKept(flags);
        file.ReadKept(shortestBlendInterval);
        file.ReadKept(longestBlendInterval);
        file.ReadKept(fullRateSize);
        file.ReadKept(lowRateSize);
    }
    // Older records always play; before version 41 they also ignore the joints' scale.
    if (recordVersion <= 40)
        flags |= kFlagPlaybackEnabled | kFlagIgnoreJointsScaleTracks;
    else if (recordVersion <= 48)
        flags |= kFlagPlaybackEnabled;
    file.EndReadChunk();
    return true;
}
