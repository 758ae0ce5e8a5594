// AnimChannel: one channel's source and per-frame tracks, their chunk in the clip file and the
// per-frame tracks built for playback.
#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

namespace
{
using TrackTable = SortedHashTable<u32, AnimKeyTrack *, kMemAnimations>;

// The key type a played slot reads; kAnimKeyNone for slots nothing plays.
u8 GetPlayedKeyType(u32 slot)
{
    switch (slot)
    {
    case kAnimTrackTranslation:
    case kAnimTrackScale:
        return kAnimKeyVector3;
    case kAnimTrackRotation:
        return kAnimKeyQuaternion;
    default:
        return kAnimKeyNone;
    }
}

AnimKeyTrack *FindTrack(const TrackTable &tracks, u32 slot)
{
    u32 index = 0;
    return tracks.Find(slot, index) ? tracks.values.items[index] : nullptr;
}
} // namespace

// Destroys the tracks with their table. The direct track pointers still hold the old addresses
// afterwards, so callers run RefreshReferences before anything uses them.
void AnimChannel::FreeTracks(TrackTable &tracks)
{
    for (u32 i = 0; i < tracks.values.count; ++i)
        QEL_DELETE(tracks.values.items[i]);
    tracks.Clear(true);
}

// On failure the tracks copied so far stay in `to`, which owns them; only the track that did not
// get in is deleted here. CopyFrom clears the rest.
bool AnimChannel::CopyTracks(TrackTable &to, const TrackTable &from)
{
    for (u32 i = 0; i < from.keys.count; ++i)
    {
        AnimKeyTrack *track = QEL_NEW(AnimKeyTrack, kMemAnimations);
        if (!track)
            return false;
        if (!track->CopyFrom(*from.values.items[i]) || !to.Add(from.keys.items[i], track))
        {
            QEL_DELETE(track);
            return false;
        }
    }
    return true;
}

// Looks up the six direct pointers again, null for a slot without a track. Whatever adds or
// deletes a track must end with this, or a pointer may lead to a deleted track.
void AnimChannel::RefreshReferences()
{
    translation = FindTrack(sourceTracks, kAnimTrackTranslation);
    rotation = FindTrack(sourceTracks, kAnimTrackRotation);
    scale = FindTrack(sourceTracks, kAnimTrackScale);
    perFrameTranslation = FindTrack(perFrameTracks, kAnimTrackTranslation);
    perFrameRotation = FindTrack(perFrameTracks, kAnimTrackRotation);
    perFrameScale = FindTrack(perFrameTracks, kAnimTrackScale);
}

AnimKeyTrack *AnimChannel::GetTrack(u32 slot) const
{
    u32 index = 0;
    return sourceTracks.Find(slot, index) ? sourceTracks.values.items[index] : nullptr;
}

// The table owns the new track, which has no keys yet. False when the slot is out of range,
// already filled, or memory runs out; the channel is then unchanged.
bool AnimChannel::AddTrack(u32 slot)
{
    if (slot >= kSlotCount || GetTrack(slot))
        return false;
    AnimKeyTrack *track = QEL_NEW(AnimKeyTrack, kMemAnimations);
    if (!track)
        return false;
    if (!sourceTracks.Add(slot, track))
    {
        QEL_DELETE(track);
        return false;
    }
    // One bit per slot: slot 3 sets 0x0008. The mask must agree with the keys of the table.
    sourceMask = u16(sourceMask | (1u << slot));
    RefreshReferences();
    return true;
}

// Takes the slot out of both tables, since a per-frame track is made from its source track and
// must not outlive it.
void AnimChannel::RemoveTrack(u32 slot)
{
    // Guards the shifts: the masks have no bit for a slot past the range, and a shift by 32 or
    // more is undefined.
    if (slot < kSlotCount)
    {
        sourceMask = u16(sourceMask & ~(1u << slot));
        perFrameMask = u16(perFrameMask & ~(1u << slot));
    }
    TrackTable *tables[2] = {&sourceTracks, &perFrameTracks};
    for (TrackTable *table : tables)
    {
        u32 index = 0;
        if (table->Find(slot, index))
        {
            QEL_DELETE(table->values.items[index]);
            table->RemoveAt(index);
        }
    }
    RefreshReferences();
}

void AnimChannel::RemoveTrackAt(u32 position)
{
    if (position < sourceTracks.keys.count)
        RemoveTrack(sourceTracks.keys.items[position]);
}

// A missing chunk simply means no tracks. Reading stops at the first track that fails, with the
// ones before it kept, and the result is true in these cases too.
bool AnimChannel::LoadTracks(File &file, u32 version)
{
    if (!file.EnterReadChunk())
        return true;
    u32 count = 0;
    file.ReadUInt32(&count);
    for (u32 i = 0; i < count; ++i)
    {
        u32 slot = 0;
        if (!file.ReadUInt32(&slot))
            break;
        // A slot outside the sixteen, or one met twice, keeps its bytes out of every track.
        if (!AddTrack(slot))
        {
            // The slot number is already read, so the track's own chunk has to be passed over for
            // the next slot number to line up.
            if (!file.SkipChunk())
                break;
            continue;
        }
        const bool read = GetTrack(slot)->Load(file, version);
        RefreshReferences();
        if (!read)
            break;
    }
    file.EndReadChunk();
    return true;
}

// Writes the layout LoadTracks reads: the count, then a slot number and the track's data for each.
// Per-frame tracks are not written, as they can be built again from the source keys.
bool AnimChannel::SaveTracks(File &file) const
{
    if (!file.BeginWriteChunk())
        return true;
    file.WriteUInt32(sourceTracks.keys.count);
    for (u32 i = 0; i < sourceTracks.keys.count; ++i)
    {
        file.WriteUInt32(sourceTracks.keys.items[i]);
        sourceTracks.values.items[i]->Save(file);
    }
    file.EndWriteChunk();
    return true;
}

// Samples each suitable source track once per frame between its first and last key. `keyBudget` is
// shared by the channels of a clip and shrinks by the keys built here. The result counts only
// tracks turned away by the budget, not those skipped for other reasons.
u32 AnimChannel::BuildPerFrameTracks(u32 &keyBudget)
{
    // Old per-frame tracks go first, so building twice replaces them and does not collide with
    // slots already in the table.
    ClearPerFrameTracks();
    u32 leftOut = 0;
    for (u32 i = 0; i < sourceTracks.keys.count; ++i)
    {
        const u32 slot = sourceTracks.keys.items[i];
        const AnimKeyTrack &source = *sourceTracks.values.items[i];
        const u32 count = source.GetKeyCount();
        // Left to their source: slots nothing plays, keys of another type than the slot plays,
        // constant tracks, tracks that are per-frame already, and those with two keys or fewer.
        if (GetPlayedKeyType(slot) == kAnimKeyNone || source.keyType != GetPlayedKeyType(slot) ||
            source.IsConstant() || source.IsPerFrame() || count <= 2)
            continue;
        const u32 first = source.GetKeyFrame(0);
        const u32 last = source.GetKeyFrame(count - 1);
        // A span beyond this would cost a huge buffer for one track: such tracks are played
        // from their source.
        if (last - first >= kMaxPerFrameSpan)
            continue;
        // Both ends count: keys from frame 10 to 40 need 31. With a budget of 20 the track is left
        // out, yet a later, shorter one may still fit.
        const u32 keyCount = last - first + 1;
        if (keyCount > keyBudget)
        {
            ++leftOut;
            continue;
        }
        AnimKeyTrack *track = QEL_NEW(AnimKeyTrack, kMemAnimations);
        if (!track)
            continue;
        track->SetKeyType(source.keyType);
        if (!track->Reserve(last - first + 1) || !perFrameTracks.Add(slot, track))
        {
            QEL_DELETE(track);
            continue;
        }
        // The end is tested inside the loop, after the frame is handled. A condition of `frame <=
        // last` would never turn false if `last` were the largest u32.
        for (u32 frame = first;; ++frame)
        {
            if (slot == kAnimTrackRotation)
            {
                Quaternion q;
                if (source.SampleQuaternion(f32(frame), q))
                    track->InsertKey(frame, q);
            }
            else
            {
                Vector3 v;
                if (source.SampleVector3(f32(frame), v))
                    track->InsertKey(frame, v);
            }
            if (frame == last)
                break;
        }
        // Flag, range, mask and budget are settled only for a track that is in the table; one that
        // failed above costs no budget.
        track->flags = u16(track->flags | AnimKeyTrack::kAnimKeyTrackPerFrame);
        track->firstFrame = first;
        track->lastFrame = last;
        perFrameMask = u16(perFrameMask | (1u << slot));
        keyBudget -= keyCount;
    }
    RefreshReferences();
    return leftOut;
}

void AnimChannel::ClearPerFrameTracks()
{
    FreeTracks(perFrameTracks);
    perFrameMask = 0;
    RefreshReferences();
}

// The call stands before `&& all` so that it runs for each track even after one has failed.
// Per-frame tracks are not touched, so they have to be built after this, as AnimClip::Load does.
bool AnimChannel::RemoveRedundantKeys()
{
    bool all = true;
    for (u32 i = 0; i < sourceTracks.values.count; ++i)
        all = sourceTracks.values.items[i]->RemoveRedundantKeys() && all;
    return all;
}

// Changes the source keys only; per-frame translations already built keep their old scale until
// they are built again. A channel without a translation track counts as success.
bool AnimChannel::ScaleTranslations(f32 factor)
{
    AnimKeyTrack *track = GetTrack(kAnimTrackTranslation);
    return track ? track->ScaleKeys(factor) : true;
}

// Adds up the source tracks; per-frame tracks are not part of the sum.
u32 AnimChannel::GetKeyDataSize() const
{
    u32 size = 0;
    for (u32 i = 0; i < sourceTracks.values.count; ++i)
        size += sourceTracks.values.items[i]->GetKeyDataSize();
    return size;
}

bool AnimChannel::CopyFrom(const AnimChannel &other)
{
    // Without this test, Clear would destroy the very tracks that are to be copied.
    if (&other == this)
        return true;
    Clear();
    const bool copied =
        CopyTracks(sourceTracks, other.sourceTracks) && CopyTracks(perFrameTracks, other.perFrameTracks);
    if (copied)
    {
        sourceMask = other.sourceMask;
        perFrameMask = other.perFrameMask;
        name = other.name;
    }
    else
    {
        // A half-made copy is dropped whole, so the channel ends up empty; its name stays as it
        // was.
        Clear();
    }
    RefreshReferences();
    return copied;
}

// Empties both tables together with their masks, and leaves the name.
void AnimChannel::Clear()
{
    FreeTracks(sourceTracks);
    FreeTracks(perFrameTracks);
    sourceMask = 0;
    perFrameMask = 0;
    RefreshReferences();
}
