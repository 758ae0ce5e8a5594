// AnimClip: the animation clip resource: one channel of key tracks per animated joint or
// object, found by the CRC-32 of the channel name.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

class AnimChannel;

class AnimClip : public Resource
{
  public:
    // Highest file format version this reader knows, and the one written.
    static constexpr u8 kFileVersion = 5;

    // The resource factory's create function: a new animation clip with one reference, or null.
    static bool Create(Resource **out);

    AnimClip();
    ~AnimClip() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override;
    // Reads the clip file: channels, their tracks, the key range; files of version 4 and
    // older lose their redundant keys, and the player builds the per-frame tracks. False
    // when the header is bad, a channel key repeats (the earlier channels stay) or the file
    // ends inside a channel.
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // Destroys every channel.
    void Clear();
    // False when a channel has the key already.
    bool AddChannel(u32 key, const String &channelName);
    bool AddChannelByName(const String &channelName);
    // Moves the channel at `index` under the key of its new name; false when the index is
    // past the end or the new key is taken.
    bool RenameChannel(u32 index, const String &channelName);
    // The smallest first and largest last key frame over every source track (0 and 0 when
    // no track has a key).
    void ComputeKeyRange();

    bool RemoveRedundantKeys();
    // The channels' per-frame tracks, in key order, within one budget of per-frame keys for
    // the whole clip; the tracks past it are played from their source, with a warning.
    void BuildPerFrameTracks();
    void ClearPerFrameTracks();
    bool ScaleTranslations(f32 factor);

    u32 GetChannelCount() const { return channels.keys.count; }
    u32 GetChannelKey(u32 index) const { return channels.keys.items[index]; }
    AnimChannel *GetChannelAt(u32 index) const { return channels.values.items[index]; }
    // The channel of a key, by bisection; null when absent.
    AnimChannel *FindChannel(u32 key) const;
    u32 GetFirstKeyFrame() const { return firstKeyFrame; }
    u32 GetLastKeyFrame() const { return lastKeyFrame; }

    // The CRC-32 of a name's characters, which keys its channel and matches skeleton joints.
    static u32 ComputeChannelKey(const String &channelName);

  private:
    SortedHashTable<u32, AnimChannel *, kMemAnimations> channels;
    u32 firstKeyFrame = 0;
    u32 lastKeyFrame = 0;
};
