// AnimBank: the animation bank resource: the clips an object plays, by small integer index.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

class AnimClip;

class AnimBank : public Resource
{
  public:
    // Highest file format version this reader knows, and the one written.
    static constexpr u8 kFileVersion = 2;

    // The resource factory's create function: a new animation bank with one reference, or null.
    static bool Create(Resource **out);

    AnimBank();
    ~AnimBank() override;
    void Release() override { ReleaseReference(this); }
    // Clips count for themselves.
    u32 GetMemorySize() const override { return sizeof(AnimBank); }
    // Type 9 (or all types): the clips, in index order.
    bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified) override;
    // Reads the entries and loads every named clip through the resource factory; a clip
    // that cannot be had leaves its index empty. False only for a bad header.
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // Releases every clip.
    void Clear();
    // Stores, replaces or (with null) removes the clip of an index; the bank holds one
    // reference per stored clip. False only when the table cannot grow.
    bool SetClip(u32 index, AnimClip *clip);

    u32 GetClipCount() const { return clips.keys.count; }
    u32 GetIndexAt(u32 position) const { return clips.keys.items[position]; }
    AnimClip *GetClipAt(u32 position) const { return clips.values.items[position]; }
    // The clip of an index, by bisection; null when absent.
    AnimClip *GetClip(u32 index) const;
    // The clip with the lowest index; null for an empty bank.
    AnimClip *GetFirstClip() const { return clips.keys.count ? clips.values.items[0] : nullptr; }

  private:
    SortedHashTable<u32, AnimClip *, kMemAnimations> clips;
};
