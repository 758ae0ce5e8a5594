// AnimKeyTrack: key records, their search, sampling and editing, and the track chunk of a
// clip file.
#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Core/Vector4.h"

namespace
{
// Keeps animation keys as packed records in one byte buffer, each a 32-bit frame followed by its
// value floats, and samples, edits, saves and loads them. The binary searches need strictly
// ascending frames, so Insert refuses a frame that is already present and Load stops at the first
// one that does not ascend. Per-frame tracks are indexed directly from firstFrame; other tracks go
// through FindKeys and are interpolated. Insertion, removal, scaling and loading refresh the
// constant flag, which lets blending take the first key without a search.
constexpr u32 kNoKey = 0xFFFFFFFFu;
constexpr f32 kKeyEpsilon = 1e-6f;

// The value floats a key type compares and scales; 0 for a type outside the table.
u32 GetComponentCount(u8 type)
{
    switch (type)
    {
    case kAnimKeyVector3:
        return 3;
    case kAnimKeyQuaternion:
    case kAnimKeyVector4:
        return 4;
    case kAnimKeyFloat:
        return 1;
    case kAnimKeyVector2:
        return 2;
    default:
        return 0;
    }
}

// A key-frame position as a whole frame: truncated toward zero, negative (and NaN) give 0.
u32 TruncateFrame(f32 position)
{
    if (!(position > 0.0f))
        return 0;
    // This is the largest f32 below 2^32. Converting a float beyond the range of u32 is undefined
    // in C++, so such positions are pinned to the largest frame.
    if (position >= 4294967040.0f)
        return 0xFFFFFFFFu;
    return u32(position);
}
} // namespace

u8 AnimKeyTrack::GetKeySize(u8 type)
{
    const u32 components = GetComponentCount(type);
    // Four bytes of frame plus four per float: 16 for a Vector3, 20 for a quaternion. An unknown
    // type gives 0, which makes Load read no keys.
    return components ? u8(4 + 4 * components) : 0;
}

void AnimKeyTrack::SetKeyType(u8 type)
{
    // keySize is the stride by which records are found, so it has to follow the type; Load calls
    // this only after emptying the buffer.
    keyType = type;
    UpdateKeySize();
}

u32 AnimKeyTrack::GetKeyFrame(u32 index) const
{
    u32 frame = 0;
    // The index must be below the key count, as nothing is checked here. The 64-bit product keeps
    // a large index from wrapping.
    std::memcpy(&frame, keys.GetData() + u64(index) * keySize, sizeof(frame));
    return frame;
}

const f32 *AnimKeyTrack::GetValues(u32 index) const
{
    // Skips the frame at the head of the record. Record sizes are multiples of four, so the floats
    // stay aligned from one record to the next.
    return reinterpret_cast<const f32 *>(keys.GetData() + u64(index) * keySize + 4);
}

f32 *AnimKeyTrack::GetValues(u32 index)
{
    return reinterpret_cast<f32 *>(keys.GetData() + u64(index) * keySize + 4);
}

void AnimKeyTrack::ClearKeys()
{
    keys.SetSize(0);
}

// Both indices are set when the position lies between two keys, only lower at or after the last
// key, and only upper at or before the first. With keys at 0, 10 and 20, position 12 gives 1 and
// 2, position 25 gives lower 2, and position -3 gives upper 0. False means that the track is
// empty.
bool AnimKeyTrack::FindKeys(f32 position, u32 &lower, u32 &upper) const
{
    lower = kNoKey;
    upper = kNoKey;
    const u32 count = GetKeyCount();
    if (count == 0)
        return false;
    if (position >= f32(GetKeyFrame(count - 1)))
    {
        lower = count - 1;
        return true;
    }
    if (position <= f32(GetKeyFrame(0)))
    {
        upper = 0;
        return true;
    }
    u32 lo = 0;
    u32 hi = count;
    // The key at lo stays at or before the position and hi stays beyond it. The position is below
    // the last key here, so the search ends on two neighbours that both exist.
    while (lo + 1 != hi)
    {
        const u32 mid = (lo + hi) / 2;
        if (f32(GetKeyFrame(mid)) <= position)
            lo = mid;
        else
            hi = mid;
    }
    lower = lo;
    upper = lo + 1;
    return true;
}

bool AnimKeyTrack::Sample(f32 position, f32 *out, u32 components) const
{
    const u32 count = GetKeyCount();
    // Samplers read the value floats whatever the type says; records too short for the
    // value asked are never read past.
    if (count == 0 || keySize < 4 + 4 * components)
        return false;
    if (IsPerFrame())
    {
        const u32 frame = TruncateFrame(position);
        // With firstFrame 10 and lastFrame 40, position 25.7 reads index 15, position 3 reads
        // index 0 and position 50 reads index 30. Nothing is interpolated between frames.
        u32 index = frame <= firstFrame ? 0 : (frame < lastFrame ? frame : lastFrame) - firstFrame;
        // Keeps the read inside the buffer when the frame range is wider than the keys held.
        if (index >= count)
            index = count - 1;
        std::memcpy(out, GetValues(index), components * sizeof(f32));
        return true;
    }
    u32 lower = kNoKey;
    u32 upper = kNoKey;
    FindKeys(position, lower, upper);
    // Outside the keys the nearest end key is held, with no extrapolation.
    if (lower == kNoKey || upper == kNoKey)
    {
        std::memcpy(out, GetValues(lower == kNoKey ? upper : lower), components * sizeof(f32));
        return true;
    }
    const f32 fL = f32(GetKeyFrame(lower));
    // With keys at 10 and 20, position 12.5 gives t = 0.25, so values 4 and 8 give 5.
    const f32 t = (position - fL) * Math::SafeInverse(f32(GetKeyFrame(upper)) - fL);
    const f32 *a = GetValues(lower);
    const f32 *b = GetValues(upper);
    for (u32 i = 0; i < components; ++i)
        out[i] = a[i] + t * (b[i] - a[i]);
    return true;
}

bool AnimKeyTrack::SampleVector3(f32 position, Vector3 &out) const
{
    // Sampling into a local array leaves out unchanged on failure; blending relies on that to keep
    // its bind values.
    f32 v[3];
    if (!Sample(position, v, 3))
        return false;
    out = {v[0], v[1], v[2]};
    return true;
}

bool AnimKeyTrack::SampleFloat(f32 position, f32 &out) const
{
    return Sample(position, &out, 1);
}

bool AnimKeyTrack::SampleVector2(f32 position, Vector2 &out) const
{
    f32 v[2];
    if (!Sample(position, v, 2))
        return false;
    out.x = v[0];
    out.y = v[1];
    return true;
}

bool AnimKeyTrack::SampleVector4(f32 position, Vector4 &out) const
{
    f32 v[4];
    if (!Sample(position, v, 4))
        return false;
    out.x = v[0];
    out.y = v[1];
    out.z = v[2];
    out.w = v[3];
    return true;
}

// Rotations need their own path between two keys, because mixing the four floats linearly would
// not keep unit length. Held and per-frame keys involve no mixing and go through Sample.
bool AnimKeyTrack::SampleQuaternion(f32 position, Quaternion &out) const
{
    const u32 count = GetKeyCount();
    if (count == 0 || keySize < 20)
        return false;
    u32 lower = kNoKey;
    u32 upper = kNoKey;
    if (!IsPerFrame())
        FindKeys(position, lower, upper);
    if (IsPerFrame() || lower == kNoKey || upper == kNoKey)
    {
        f32 v[4];
        // Cannot fail here: the count and the 20-byte record size were checked above.
        Sample(position, v, 4);
        out = {v[0], v[1], v[2], v[3]};
        return true;
    }
    const f32 *a = GetValues(lower);
    const f32 *b = GetValues(upper);
    const f32 fL = f32(GetKeyFrame(lower));
    const f32 t = (position - fL) * Math::SafeInverse(f32(GetKeyFrame(upper)) - fL);
    out = InterpolateRotations({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, t);
    return true;
}

Quaternion AnimKeyTrack::InterpolateRotations(const Quaternion &a, const Quaternion &b, f32 t)
{
    // Layer mixing calls this too, so rotations turn the same way between keys and between layers.
    return Math::Slerp(a, b, t);
}

bool AnimKeyTrack::GetFirstKey(Vector3 &out) const
{
    // 16 bytes are the frame and three floats; a shorter record would be read past its end.
    if (GetKeyCount() == 0 || keySize < 16)
        return false;
    const f32 *v = GetValues(0);
    out = {v[0], v[1], v[2]};
    return true;
}

bool AnimKeyTrack::GetFirstKey(Quaternion &out) const
{
    if (GetKeyCount() == 0 || keySize < 20)
        return false;
    const f32 *v = GetValues(0);
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

bool AnimKeyTrack::KeysEqual(u32 indexA, u32 indexB) const
{
    const u32 components = GetComponentCount(keyType);
    const u32 count = GetKeyCount();
    // An unknown type or a bad index counts as unequal, so such keys are never taken for redundant
    // or constant.
    if (components == 0 || indexA >= count || indexB >= count)
        return false;
    const f32 *a = GetValues(indexA);
    const f32 *b = GetValues(indexB);
    for (u32 i = 0; i < components; ++i)
    {
        // The tolerance is absolute for each float, and NaN equals nothing. A quaternion and its
        // negation compare as different although they describe the same rotation.
        if (!(std::fabs(a[i] - b[i]) < kKeyEpsilon))
            return false;
    }
    return true;
}

void AnimKeyTrack::UpdateConstantFlag()
{
    const u32 count = GetKeyCount();
    // Three equal keys do not count as constant until RemoveRedundantKeys has cut them down to
    // two. An empty track is not constant either.
    if (count == 1 || (count == 2 && KeysEqual(0, 1)))
        flags = u16(flags | kAnimKeyTrackConstant);
    else
        flags = u16(flags & ~kAnimKeyTrackConstant);
}

u32 AnimKeyTrack::FindKeyIndex(u32 frame) const
{
    // The candidates are the half-open range from lo up to hi; it runs empty when no key has
    // exactly this frame.
    u32 lo = 0;
    u32 hi = GetKeyCount();
    while (lo < hi)
    {
        const u32 mid = (lo + hi) / 2;
        const u32 midFrame = GetKeyFrame(mid);
        if (midFrame == frame)
            return mid;
        if (midFrame < frame)
            lo = mid + 1;
        else
            hi = mid;
    }
    return kNoKey;
}

bool AnimKeyTrack::Insert(u32 frame, u8 type, const f32 *values, u32 components)
{
    // The size test also limits components to what a record holds. An existing frame is refused
    // rather than overwritten, which is what Set is for.
    if (type != keyType || keySize != 4 + 4 * components || FindKeyIndex(frame) != kNoKey)
        return false;
    // The first key whose frame is larger; appending is the common case.
    u32 lo = 0;
    u32 hi = GetKeyCount();
    if (hi > 0 && GetKeyFrame(hi - 1) < frame)
        lo = hi;
    // For frames 0, 10 and 20 a new 15 goes to index 2. The append case above sets lo to hi and
    // skips this loop.
    while (lo < hi)
    {
        const u32 mid = (lo + hi) / 2;
        if (GetKeyFrame(mid) > frame)
            hi = mid;
        else
            lo = mid + 1;
    }
    // Room for the largest record, a frame and four floats.
    u8 record[20];
    std::memcpy(record, &frame, 4);
    std::memcpy(record + 4, values, components * sizeof(f32));
    // The buffer works in bytes, hence the index times the record size.
    if (!keys.InsertAt(keySize, record, lo * keySize))
        return false;
    UpdateConstantFlag();
    return true;
}

bool AnimKeyTrack::Set(u32 frame, u8 type, const f32 *values, u32 components)
{
    if (type != keyType || keySize != 4 + 4 * components)
        return false;
    const u32 index = FindKeyIndex(frame);
    if (index == kNoKey)
        return Insert(frame, type, values, components);
    // Only the values are overwritten; the frame stays, so the order of the keys cannot change.
    std::memcpy(GetValues(index), values, components * sizeof(f32));
    UpdateConstantFlag();
    return true;
}

namespace
{
// A rotation key is stored of unit length unless it is too short to normalise.
Quaternion NormalizedKey(const Quaternion &q)
{
    const f32 squared = q.GetSquaredLength();
    // Avoids dividing by a length near zero; the limit is on the squared length, so it stands for
    // a length of 0.001. NaN is returned as it came.
    if (!(squared > 1e-6f))
        return q;
    const f32 inverse = 1.0f / std::sqrt(squared);
    return {q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
}
} // namespace

bool AnimKeyTrack::InsertKey(u32 frame, const Vector3 &value)
{
    const f32 v[3] = {value.x, value.y, value.z};
    return Insert(frame, kAnimKeyVector3, v, 3);
}

bool AnimKeyTrack::InsertKey(u32 frame, const Quaternion &value)
{
    const Quaternion q = NormalizedKey(value);
    const f32 v[4] = {q.x, q.y, q.z, q.w};
    return Insert(frame, kAnimKeyQuaternion, v, 4);
}

bool AnimKeyTrack::InsertKey(u32 frame, f32 value)
{
    return Insert(frame, kAnimKeyFloat, &value, 1);
}

bool AnimKeyTrack::InsertKey(u32 frame, const Vector2 &value)
{
    const f32 v[2] = {value.x, value.y};
    return Insert(frame, kAnimKeyVector2, v, 2);
}

bool AnimKeyTrack::InsertKey(u32 frame, const Vector4 &value)
{
    const f32 v[4] = {value.x, value.y, value.z, value.w};
    return Insert(frame, kAnimKeyVector4, v, 4);
}

bool AnimKeyTrack::SetKey(u32 frame, const Vector3 &value)
{
    const f32 v[3] = {value.x, value.y, value.z};
    return Set(frame, kAnimKeyVector3, v, 3);
}

bool AnimKeyTrack::SetKey(u32 frame, const Quaternion &value)
{
    const Quaternion q = NormalizedKey(value);
    const f32 v[4] = {q.x, q.y, q.z, q.w};
    return Set(frame, kAnimKeyQuaternion, v, 4);
}

bool AnimKeyTrack::SetKey(u32 frame, f32 value)
{
    return Set(frame, kAnimKeyFloat, &value, 1);
}

bool AnimKeyTrack::SetKey(u32 frame, const Vector2 &value)
{
    const f32 v[2] = {value.x, value.y};
    return Set(frame, kAnimKeyVector2, v, 2);
}

bool AnimKeyTrack::SetKey(u32 frame, const Vector4 &value)
{
    const f32 v[4] = {value.x, value.y, value.z, value.w};
    return Set(frame, kAnimKeyVector4, v, 4);
}

// Takes a key index, not a frame; an index past the end changes nothing.
void AnimKeyTrack::RemoveKey(u32 index)
{
    if (index >= GetKeyCount())
        return;
    keys.Erase(index * keySize, index * keySize + keySize);
    UpdateConstantFlag();
}

bool AnimKeyTrack::RemoveRedundantKeys()
{
    if (GetKeyCount() >= 3)
    {
        u32 i = 1;
        while (i + 1 < GetKeyCount())
        {
            // A key goes only when it equals both neighbours, and i then stays put because the
            // next key slides into its place. Values 5, 5, 5, 5, 9 at frames 0 to 40 in tens leave
            // keys at 0, 30 and 40: the 5 at 30 must stay so that the change to 9 still starts
            // there.
            if (KeysEqual(i - 1, i) && KeysEqual(i + 1, i))
                keys.Erase(i * keySize, i * keySize + keySize);
            else
                ++i;
        }
    }
    UpdateConstantFlag();
    return true;
}

bool AnimKeyTrack::Reserve(u32 keyCount)
{
    // Computed in 64 bits because the buffer takes a 32-bit size: 300 million records of 16 bytes
    // would wrap and reserve far too little.
    const u64 bytes = u64(keyCount) * keySize;
    if (bytes > 0xFFFFFFFFull)
        return false;
    return keys.Reserve(u32(bytes));
}

bool AnimKeyTrack::ScaleKeys(f32 factor)
{
    // Scaling the four floats would break a rotation's unit length without changing its angle.
    if (keyType == kAnimKeyQuaternion)
        return false;
    const u32 components = GetComponentCount(keyType);
    if (components == 0)
        return false;
    const u32 count = GetKeyCount();
    for (u32 k = 0; k < count; ++k)
    {
        f32 *values = GetValues(k);
        for (u32 i = 0; i < components; ++i)
            values[i] *= factor;
    }
    // Scaling can move two keys across the equality tolerance: a difference of 0.001 times 0.0001
    // makes them count as equal.
    UpdateConstantFlag();
    return true;
}

bool AnimKeyTrack::MakeEulerContinuous()
{
    const u32 count = GetKeyCount();
    if (keyType != kAnimKeyQuaternion || count <= 2)
        return true;
    // Works forward in place, so each key is compared with its predecessor as already rewritten.
    for (u32 k = 1; k < count; ++k)
    {
        const f32 *p = GetValues(k - 1);
        f32 *c = GetValues(k);
        Vector3 previous;
        Vector3 current;
        Quaternion{p[0], p[1], p[2], p[3]}.ToEulerAngles(previous);
        Quaternion{c[0], c[1], c[2], c[3]}.ToEulerAngles(current);
        bool changed = false;
        f32 *angles[3] = {&current.x, &current.y, &current.z};
        const f32 before[3] = {previous.x, previous.y, previous.z};
        for (u32 i = 0; i < 3; ++i)
        {
            // A jump of more than half a turn is shortened by one full turn: from 170 to -170
            // degrees the gap is 340, so the current angle becomes 190 and the gap 20.
            if (*angles[i] - before[i] > Math::kPi)
            {
                *angles[i] -= Math::kTwoPi;
                changed = true;
            }
            else if (before[i] - *angles[i] > Math::kPi)
            {
                *angles[i] += Math::kTwoPi;
                changed = true;
            }
        }
        // Unchanged keys are not written back, which spares them the rounding of a trip through
        // Euler angles.
        if (changed)
        {
            Quaternion q;
            q.SetFromEulerAngles(current.x, current.y, current.z);
            c[0] = q.x;
            c[1] = q.y;
            c[2] = q.z;
            c[3] = q.w;
        }
    }
    UpdateConstantFlag();
    return true;
}

bool AnimKeyTrack::Save(File &file) const
{
    if (!file.BeginWriteChunk())
        return false;
    // The size is in bytes, not keys, and the records follow exactly as they lie in memory, so a
    // change to the record layout changes the file format.
    bool ok = file.WriteByte(keyType) && file.WriteUInt32(keys.GetSize());
    if (ok && keys.GetSize())
        ok = file.WriteBytes(keys.GetData(), 1, keys.GetSize());
    // The chunk is closed first, so it ends properly even after a failed write.
    return file.EndWriteChunk() && ok;
}

bool AnimKeyTrack::Load(File &file, u32 version)
{
    // Cleared before the chunk is entered, so a failed load leaves no old keys. The flags and the
    // frame range are not part of the chunk and start from zero.
    keys.Empty(false);
    flags = 0;
    firstFrame = 0;
    lastFrame = 0;
    if (!file.EnterReadChunk())
        return false;
    u8 type = kAnimKeyNone;
    u32 byteCount = 0;
    if (file.ReadByte(&type))
        SetKeyType(type);
    if (keySize && file.ReadUInt32(&byteCount) && byteCount > 0)
    {
        // Only whole records that lie inside the chunk are read.
        const u32 present = byteCount < file.GetRemaining() ? byteCount : file.GetRemaining();
        const bool oldRecords = version <= 3;
        // Records up to version 3 hold a 16-bit frame and are two bytes shorter: 14 instead of 16
        // for a Vector3.
        const u32 recordSize = oldRecords ? keySize - 2u : keySize;
        // Rounds down to whole records: 100 bytes of 16-byte records give 6 keys, and the last 4
        // bytes are not used.
        const u32 count = present / recordSize;
        if (Reserve(count))
        {
            u8 record[20];
            for (u32 k = 0; k < count; ++k)
            {
                u32 frame = 0;
                if (oldRecords)
                {
                    u16 shortFrame = 0;
                    file.ReadUInt16(&shortFrame);
                    frame = shortFrame;
                    // The values go to their place in the current layout, leaving the first four
                    // bytes for the widened frame written below.
                    file.ReadBytes(record + 4, 1, keySize - 4u);
                }
                else
                {
                    file.ReadBytes(record, 1, keySize);
                    std::memcpy(&frame, record, 4);
                }
                // Frames must ascend strictly; the keys from the first that does not are
                // dropped with the rest of the chunk.
                const u32 have = GetKeyCount();
                if (have > 0 && frame <= GetKeyFrame(have - 1))
                    break;
                std::memcpy(record, &frame, 4);
                keys.Append(keySize, record);
            }
        }
    }
    file.EndReadChunk();
    // Also run when no key was read, so the flag always matches the keys that were kept.
    UpdateConstantFlag();
    return true;
}

bool AnimKeyTrack::CopyFrom(const AnimKeyTrack &other)
{
    if (&other == this)
        return true;
    // Copied first: if it fails, the type, size and frame range have not yet been changed.
    if (!keys.Assign(other.keys))
        return false;
    flags = other.flags;
    keyType = other.keyType;
    keySize = other.keySize;
    firstFrame = other.firstFrame;
    lastFrame = other.lastFrame;
    return true;
}
