// AnimController: the animation player of one object: its bank and eight blend layers, each
// playing one clip with its own cursor, speed, range, playback mode, blend mode and level.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

class AnimBank;
class AnimClip;
class File;
class Object;
class ResourceReferenceList;

// One blend layer.
struct AnimLayer
{
    enum Flags : u8
    {
        // A mirrored loop moves forward.
        kFlagForward = 0x1,
        // Left out of blending: a once mode reached its stop.
        kFlagOutOfRange = 0x2,
        // A joint without a channel in the clip is left to the other layers.
        kFlagIgnoreNotAnimatedChannels = 0x4,
        // Reaching the stop of a once mode takes the layer out of blending.
        kFlagIgnoreIfCursorOutOfRange = 0x8,
    };
    enum PlaybackMode : u32
    {
        kPlaybackModeOnce = 0,
        kPlaybackModeOnceReversed = 1,
        kPlaybackModeLoop = 2,
        kPlaybackModeLoopReversed = 3,
        kPlaybackModeLoopMirrored = 4,
    };
    enum BlendMode : u32
    {
        kPlaybackBlendModeDefault = 0,
        kPlaybackBlendModeAdditive = 1,
    };

    u8 flags = kFlagForward | kFlagIgnoreNotAnimatedChannels | kFlagIgnoreIfCursorOutOfRange;
    u32 playbackMode = kPlaybackModeLoop;
    u32 blendMode = kPlaybackBlendModeDefault;
    u32 clipIndex = 0;
    f32 cursor = 1.0f;
    // Key frames per second; may be negative.
    f32 speed = 60.0f;
    f32 level = 0.0f;
    u32 keyFrameBegin = 0;
    u32 keyFrameEnd = 1;
    // Factor on the sampled joint translations.
    f32 skeletonScale = 1.0f;
};

// Owned by its object, which allocates it, sets `owner` and frees it. Main thread only.
class AnimController
{
  public:
    static constexpr u32 kLayerCount = 8;
    enum Flags : u32
    {
        // Pose the skeleton even when the mesh was not drawn lately.
        kFlagAlwaysUpdateSkeleton = 0x1,
        kFlagIgnoreJointsScaleTracks = 0x2,
        kFlagPlaybackEnabled = 0x4,
    };
    enum PendingFlags : u32
    {
        // A layer's clip changed since the last blend.
        kPendingClipChanged = 0x1,
    };

    AnimController();
    ~AnimController();
    AnimController(const AnimController &) = delete;
    AnimController &operator=(const AnimController &) = delete;

    // Layer setters; a layer index above 7 changes nothing.
    void SetPlaybackSpeed(u32 layer, f32 speed);
    // Clamped to [0, 1]; NaN stores 0.
    void SetPlaybackLevel(u32 layer, f32 level);
    // The cursor is kept inside the new bound.
    void SetPlaybackKeyFrameBegin(u32 layer, u32 frame);
    void SetPlaybackKeyFrameEnd(u32 layer, u32 frame);
    void SetPlaybackMode(u32 layer, u32 mode);
    void SetPlaybackBlendMode(u32 layer, u32 mode);
    void SetPlaybackIgnoreNotAnimatedChannels(u32 layer, bool ignore);
    void SetPlaybackIgnoreIfCursorOutOfRange(u32 layer, bool ignore);
    void SetSkeletonScale(u32 layer, f32 scale);
    // A new clip index takes the clip's key range and forces the next blend; the index the
    // layer has already changes nothing.
    void SetCurrentClip(u32 layer, u32 clipIndex);
    // The script API's cursor writes: they bring a layer back into blending.
    void SetPlaybackCursor(u32 layer, f32 cursor);
    void SetObjectChannel(const String &name);

    // Holds one reference; layer 0 takes the range of the bank's first clip.
    void SetAnimBank(AnimBank *newBank);
    AnimBank *GetAnimBank() const { return bank; }
    bool HasBank() const { return bank != nullptr; }

    // One frame: blends the layers at their cursors onto the object channel and the skeleton
    // (less often for small, distant objects unless forced), then advances the cursors. dt
    // in seconds, camera the object the scene is viewed from (or null). Always true.
    bool Update(f32 dt, Object *camera, bool force);
    void Advance(f32 dt);
    // The owner's own transform from the object channel of the active layers' clips.
    void BlendObjectChannel(f32 dt, bool force);
    // The joints of the owner's skinned mesh; false when there is nothing to pose.
    bool BlendSkeleton(f32 dt, bool force);
    // The object calls it when it enters a scene and when it is reset; nothing to undo.
    bool Reset();
    // The bank, object channel, flags and throttle values; false for a null source.
    bool CopyFrom(const AnimController *source);
    // The bank (type 10) and, through it, the clips.
    bool GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified);
    // The controller's chunk in the object record.
    bool Save(File &file);
    bool Load(File &file, u32 recordVersion);

    // The clip a layer plays, null when the bank has none under its index.
    AnimClip *GetLayerClip(u32 layer) const;

    Object *owner = nullptr;
    AnimBank *bank = nullptr;
    u32 flags = kFlagPlaybackEnabled;
    u32 pendingFlags = 0;
    AnimLayer layers[kLayerCount];
    u32 objectChannelKey = 0;
    String objectChannelName;
    // Seconds since the last blend; large so that the first update blends.
    f32 timeSinceBlend = 9999.0f;
    // The blend interval runs from the shortest, for objects at least fullRateSize large on
    // screen, to the longest, for objects at most lowRateSize large.
    f32 shortestBlendInterval = 0.0f;
    f32 longestBlendInterval = 0.1f;
    f32 fullRateSize = 0.0f;
    f32 lowRateSize = 0.0f;

  private:
    // The apparent-size throttle: true when this update may skip the blend.
    bool SkipBlend(f32 dt, Object *camera);
    // Whether a layer takes part in this blend: in range, audible, with a clip that has
    // channels.
    bool IsLayerActive(u32 layer) const;
};
