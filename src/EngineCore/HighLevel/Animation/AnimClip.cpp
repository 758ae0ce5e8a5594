// AnimClip: channels, key range and the clip file.
#include "EngineCore/HighLevel/Animation/AnimClip.h"

#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"

// Holds the channels of an animation in a table sorted by the CRC-32 of their names, and owns
// them: whoever takes a channel out deletes it. Load empties the clip, adds each channel and lets
// it read its own tracks, then derives the key range and, where wanted, the per-frame tracks. Work
// on keys is handed down to the channels one by one. Save writes keys, names and source tracks,
// but nothing that Load can derive.
bool AnimClip::Create(Resource **out)
{
    return CreateInstance<AnimClip>(out, "anim clip");
}

AnimClip::AnimClip() : Resource(kResourceAnimClip)
{
    SetFlag(kFlagSavable, true);
}

AnimClip::~AnimClip()
{
    for (u32 i = 0; i < channels.values.count; ++i)
        QEL_DELETE(channels.values.items[i]);
    channels.Clear(true);
}

// Adds the key data that the channels report, which covers their source tracks.
u32 AnimClip::GetMemorySize() const
{
    u32 size = sizeof(AnimClip);
    for (u32 i = 0; i < channels.values.count; ++i)
        size += channels.values.items[i]->GetKeyDataSize();
    return size;
}

u32 AnimClip::ComputeChannelKey(const String &channelName)
{
    return CRC32::Compute(channelName.GetCharCount(), channelName.GetBuffer());
}

void AnimClip::Clear()
{
    for (u32 i = 0; i < channels.values.count; ++i)
        QEL_DELETE(channels.values.items[i]);
    channels.Clear(false);
    SetModified(true);
}

AnimChannel *AnimClip::FindChannel(u32 key) const
{
    u32 index = 0;
    return channels.Find(key, index) ? channels.values.items[index] : nullptr;
}

// The clip owns the channel once the table has taken it; if the table refuses, it is deleted here
// and the clip is unchanged.
bool AnimClip::AddChannel(u32 key, const String &channelName)
{
    if (FindChannel(key))
        return false;
    AnimChannel *channel = QEL_NEW(AnimChannel, kMemAnimations);
    if (!channel)
        return false;
    if (!channels.Add(key, channel))
    {
        QEL_DELETE(channel);
        return false;
    }
    channel->SetName(channelName);
    SetModified(true);
    return true;
}

bool AnimClip::AddChannelByName(const String &channelName)
{
    return AddChannel(ComputeChannelKey(channelName), channelName);
}

// The channel is copied under its new key before the old one is deleted. Renaming to the present
// name returns false, because its key is already taken by the channel itself.
bool AnimClip::RenameChannel(u32 index, const String &channelName)
{
    if (index >= channels.keys.count)
        return false;
    const u32 oldKey = channels.keys.items[index];
    const u32 newKey = ComputeChannelKey(channelName);
    if (!AddChannel(newKey, channelName))
        return false;
    AnimChannel *renamed = FindChannel(newKey);
    renamed->CopyFrom(*FindChannel(oldKey));
    // CopyFrom has brought the old name along, so the new one is set again.
    renamed->SetName(channelName);
    u32 oldIndex = 0;
    // The position is looked up afresh, since the added key may have moved it. With keys 10 and
    // 30, giving the second channel key 20 shifts 30 from position 1 to 2.
    if (channels.Find(oldKey, oldIndex))
    {
        QEL_DELETE(channels.values.items[oldIndex]);
        channels.RemoveAt(oldIndex);
    }
    SetModified(true);
    return true;
}

// Looks only at the first and last key of each track, which relies on keys being in frame order.
// Tracks over 5 to 20 and 12 to 40 give 5 and 40.
void AnimClip::ComputeKeyRange()
{
    firstKeyFrame = 0;
    lastKeyFrame = 0;
    bool found = false;
    for (u32 c = 0; c < channels.values.count; ++c)
    {
        const AnimChannel &channel = *channels.values.items[c];
        for (u32 t = 0; t < channel.sourceTracks.values.count; ++t)
        {
            const AnimKeyTrack &track = *channel.sourceTracks.values.items[t];
            const u32 count = track.GetKeyCount();
            // An empty track has no first key, and `count - 1` would wrap round.
            if (count == 0)
                continue;
            const u32 first = track.GetKeyFrame(0);
            const u32 last = track.GetKeyFrame(count - 1);
            // `found` lets the first track set both ends; otherwise the starting 0 would stay the
            // smallest frame whatever the keys say.
            if (!found || first < firstKeyFrame)
                firstKeyFrame = first;
            if (!found || last > lastKeyFrame)
                lastKeyFrame = last;
            found = true;
        }
    }
}

bool AnimClip::RemoveRedundantKeys()
{
    bool all = true;
    // Each channel is worked on even after one has failed; the result only tells whether all of
    // them succeeded.
    for (u32 i = 0; i < channels.values.count; ++i)
        all = channels.values.items[i]->RemoveRedundantKeys() && all;
    return all;
}

void AnimClip::BuildPerFrameTracks()
{
    // One budget runs through the channels in key order, so the early ones are served first and
    // later ones get what is left.
    u32 keyBudget = AnimChannel::kMaxPerFrameKeys;
    u32 leftOut = 0;
    for (u32 i = 0; i < channels.values.count; ++i)
        leftOut += channels.values.items[i]->BuildPerFrameTracks(keyBudget);
    if (leftOut != 0)
        Log::WarningF(kLogLoadSave,
                      "Animation clip '%s': %u tracks past %u per-frame keys are sampled from their keys",
                      GetName().GetBuffer(), leftOut, AnimChannel::kMaxPerFrameKeys);
}

void AnimClip::ClearPerFrameTracks()
{
    for (u32 i = 0; i < channels.values.count; ++i)
        channels.values.items[i]->ClearPerFrameTracks();
}

bool AnimClip::ScaleTranslations(f32 factor)
{
    bool all = true;
    for (u32 i = 0; i < channels.values.count; ++i)
        all = channels.values.items[i]->ScaleTranslations(factor) && all;
    return all;
}

bool AnimClip::Load()
{
    Clear();
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    u32 count = 0;
    bool complete = file.ReadUInt32(&count);
    for (u32 i = 0; complete && i < count; ++i)
    {
        u32 key = 0;
        String channelName;
        // Version 1 stores the name alone and the key is computed from it, version 2 the key
        // alone, which leaves the name empty, and from version 3 on both are stored, key first.
        if (version <= 1)
        {
            complete = file.ReadString(channelName);
            key = ComputeChannelKey(channelName);
        }
        else
        {
            complete = file.ReadUInt32(&key) && (version == 2 || file.ReadString(channelName));
        }
        if (!complete)
            break;
        // Two names with one CRC-32 cannot both be channels: the load stops at the second.
        if (!AddChannel(key, channelName))
        {
            file.Close();
            return false;
        }
        // The key was added just above, so the channel is there. Damage inside its tracks does not
        // end the load of the clip.
        FindChannel(key)->LoadTracks(file, version);
    }
    file.Close();
    if (!complete)
    {
        Log::WarningF(kLogLoadSave, "Animation clip '%s' ends inside its channels", GetName().GetBuffer());
        // The channels read before the end stay in the clip, which is still marked as modified.
        return false;
    }
    // Adding channels has set the flag. It is cleared before the step for old files, which sets it
    // again on purpose.
    SetModified(false);
    // Taken from the keys as the file holds them, before any redundant ones are removed.
    ComputeKeyRange();
    if (version <= 4)
    {
        RemoveRedundantKeys();
        // The keys in memory may now differ from the file, and a save would write them in the
        // current version.
        SetModified(true);
    }
    // Comes after the removal of redundant keys, because the per-frame tracks are sampled from the
    // source keys that remain.
    if (FileContext::Get().clientFlag == 1)
        BuildPerFrameTracks();
    LoadEditionData();
    return true;
}

bool AnimClip::Reload()
{
    return Load();
}

bool AnimClip::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    file.WriteUInt32(channels.keys.count);
    for (u32 i = 0; i < channels.keys.count; ++i)
    {
        file.WriteUInt32(channels.keys.items[i]);
        file.WriteString(channels.values.items[i]->GetName());
        channels.values.items[i]->SaveTracks(file);
    }
    // The modified flag and the edition data are touched only when the clip file itself closed
    // without error.
    if (!file.Close())
        return false;
    SetModified(false);
    SaveEditionData();
    return true;
}
