// AnimKeyTrack and AnimChannel: the key tracks of an animation clip and one channel's sets of
// them (the source tracks of the file and the per-frame tracks built for playback).
#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

class File;
struct Quaternion;
struct Vector2;
struct Vector3;
struct Vector4;

// The value type of a track's keys; each key record is a u32 frame and the value floats.
enum AnimKeyType : u8
{
    kAnimKeyNone = 0,
    kAnimKeyVector3 = 1,
    kAnimKeyQuaternion = 2,
    kAnimKeyFloat = 3,
    kAnimKeyVector2 = 4,
    kAnimKeyVector4 = 5,
};

// The slots of a channel that the blending plays.
enum AnimTrackSlot : u32
{
    kAnimTrackTranslation = 1,
    kAnimTrackRotation = 2,
    kAnimTrackScale = 3,
};

// One animated curve: key records back to back, frames strictly ascending.
class AnimKeyTrack
{
  public:
    enum Flags : u16
    {
        // One key, or two keys of equal value.
        kAnimKeyTrackConstant = 0x1,
        // One key per whole frame from firstFrame to lastFrame, read by index.
        kAnimKeyTrackPerFrame = 0x2,
    };

    // The record size of a key type: 16, 20, 8, 12 or 20 bytes; 0 for any other type.
    static u8 GetKeySize(u8 type);

    void SetKeyType(u8 type);
    void UpdateKeySize() { keySize = GetKeySize(keyType); }
    u32 GetKeyDataSize() const { return keys.GetSize(); }
    u32 GetKeyCount() const { return keySize ? keys.GetSize() / keySize : 0; }
    u32 GetKeyFrame(u32 index) const;
    // Empties the keys, keeping the buffer's memory.
    void ClearKeys();
    bool IsConstant() const { return (flags & kAnimKeyTrackConstant) != 0; }
    bool IsPerFrame() const { return (flags & kAnimKeyTrackPerFrame) != 0; }

    // The keys around a position: lower only at or after the last key, upper only at or
    // before the first, both between (frame(lower) <= position < frame(upper)). Unfound
    // outputs are 0xFFFFFFFF; false for a track without keys.
    bool FindKeys(f32 position, u32 &lower, u32 &upper) const;

    // Samples at a key-frame position: per-frame tracks by index (position truncated),
    // others by bisection and linear interpolation (spherical for quaternions, along the
    // shorter arc, not normalised). False, with the output untouched, for a track without
    // keys or whose records are too short for the value asked.
    bool SampleVector3(f32 position, Vector3 &out) const;
    bool SampleQuaternion(f32 position, Quaternion &out) const;
    bool SampleFloat(f32 position, f32 &out) const;
    bool SampleVector2(f32 position, Vector2 &out) const;
    bool SampleVector4(f32 position, Vector4 &out) const;

    // The first key's value, read without sampling (what a constant track holds); false for a
    // track without keys or with records too short for the value.
    bool GetFirstKey(Vector3 &out) const;
    bool GetFirstKey(Quaternion &out) const;
    // The spherical interpolation of two rotation keys: along the shorter arc, linear when
    // they are within 1e-6, not normalised.
    static Quaternion InterpolateRotations(const Quaternion &a, const Quaternion &b, f32 t);

    // Every value component of the two keys within 1e-6; false for a type outside the table.
    bool KeysEqual(u32 indexA, u32 indexB) const;
    void UpdateConstantFlag();

    // False for a value of another type than the track's, for a frame already keyed, or
    // when the keys cannot grow. Quaternions are normalised first.
    bool InsertKey(u32 frame, const Vector3 &value);
    bool InsertKey(u32 frame, const Quaternion &value);
    bool InsertKey(u32 frame, f32 value);
    bool InsertKey(u32 frame, const Vector2 &value);
    bool InsertKey(u32 frame, const Vector4 &value);
    // Overwrites the key of the frame, or inserts one.
    bool SetKey(u32 frame, const Vector3 &value);
    bool SetKey(u32 frame, const Quaternion &value);
    bool SetKey(u32 frame, f32 value);
    bool SetKey(u32 frame, const Vector2 &value);
    bool SetKey(u32 frame, const Vector4 &value);
    void RemoveKey(u32 index);
    // Keeps only the first and last key of every run of equal values.
    bool RemoveRedundantKeys();
    bool Reserve(u32 keyCount);
    // Multiplies every value by the factor; false for quaternions and unknown types.
    bool ScaleKeys(f32 factor);
    // Rewrites rotation keys so that no Euler angle jumps by more than pi between neighbours.
    bool MakeEulerContinuous();

    // The track chunk of a clip file: key type, byte count, key records.
    bool Save(File &file) const;
    // Reads a track chunk of a clip file of `version` (16-bit frames up to version 3). Only
    // whole records inside the chunk are kept, up to the first frame that does not ascend.
    bool Load(File &file, u32 version);
    bool CopyFrom(const AnimKeyTrack &other);

    u16 flags = 0;
    u8 keyType = kAnimKeyNone;
    u8 keySize = 0;
    Buffer keys;
    u32 firstFrame = 0;
    u32 lastFrame = 0;

  private:
    u32 FindKeyIndex(u32 frame) const;
    bool Sample(f32 position, f32 *out, u32 components) const;
    bool Insert(u32 frame, u8 type, const f32 *values, u32 components);
    bool Set(u32 frame, u8 type, const f32 *values, u32 components);
    const f32 *GetValues(u32 index) const;
    f32 *GetValues(u32 index);
};

// One channel of a clip: up to one source track per slot (0 to 15) and the per-frame
// tracks built from the played slots.
class AnimChannel
{
  public:
    // Frames a per-frame track may span: longer tracks are sampled from their source.
    static constexpr u32 kMaxPerFrameSpan = 1u << 20;
    // Per-frame keys a whole clip may build (about 20 MB of keys): a few bytes of key
    // frames far apart must not expand into gigabytes. Tracks past it are sampled from
    // their source, as long spans are.
    static constexpr u32 kMaxPerFrameKeys = 1u << 20;
    static constexpr u32 kSlotCount = 16;

    AnimChannel() = default;
    ~AnimChannel() { Clear(); }
    AnimChannel(const AnimChannel &) = delete;
    AnimChannel &operator=(const AnimChannel &) = delete;

    // Adds an empty source track; false when the slot has one already or lies outside the
    // sixteen slots.
    bool AddTrack(u32 slot);
    void RemoveTrack(u32 slot);
    void RemoveTrackAt(u32 position);
    AnimKeyTrack *GetTrack(u32 slot) const;

    // The track set chunk of a clip file. Tracks under a slot outside the sixteen and second
    // tracks under one slot are skipped with their chunk.
    bool LoadTracks(File &file, u32 version);
    bool SaveTracks(File &file) const;

    // Builds the per-frame tracks of the played slots, each taking its keys out of
    // `keyBudget`; a track the budget cannot hold is played from its source. Returns the
    // number of tracks so left out.
    u32 BuildPerFrameTracks(u32 &keyBudget);
    // The same with a whole clip's budget.
    void BuildPerFrameTracks()
    {
        u32 keyBudget = kMaxPerFrameKeys;
        BuildPerFrameTracks(keyBudget);
    }
    void ClearPerFrameTracks();

    bool RemoveRedundantKeys();
    bool ScaleTranslations(f32 factor);
    u32 GetKeyDataSize() const;

    bool CopyFrom(const AnimChannel &other);
    void SetName(const String &newName) { name = newName; }
    const String &GetName() const { return name; }
    void Clear();

    u16 sourceMask = 0;
    u16 perFrameMask = 0;
    SortedHashTable<u32, AnimKeyTrack *, kMemAnimations> sourceTracks;
    SortedHashTable<u32, AnimKeyTrack *, kMemAnimations> perFrameTracks;
    // Source then per-frame tracks of slots 1 to 3, null when absent. A track whose key type
    // is not the one its slot plays is never sampled.
    AnimKeyTrack *translation = nullptr;
    AnimKeyTrack *rotation = nullptr;
    AnimKeyTrack *scale = nullptr;
    AnimKeyTrack *perFrameTranslation = nullptr;
    AnimKeyTrack *perFrameRotation = nullptr;
    AnimKeyTrack *perFrameScale = nullptr;
    String name;

  private:
    void RefreshReferences();
    static void FreeTracks(SortedHashTable<u32, AnimKeyTrack *, kMemAnimations> &tracks);
    static bool CopyTracks(SortedHashTable<u32, AnimKeyTrack *, kMemAnimations> &to,
                           const SortedHashTable<u32, AnimKeyTrack *, kMemAnimations> &from);
};
