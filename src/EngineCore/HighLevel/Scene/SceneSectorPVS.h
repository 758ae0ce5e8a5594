// SceneSectorPVS: the potentially visible set of a leaf sector: one bit per sector of the tree.
// Not yet: nothing computes a set; the sets a scene file holds are kept, saved and copied.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

// Bit j of byte j / 8 (least significant first) says whether sector j may be seen from the
// sector that owns the set.
class SceneSectorPVS
{
  public:
    // ceil(sectorCount / 8): the bytes of a set for a tree of that many sectors.
    static u32 GetByteCount(u32 sectorCount) { return (u32)(((u64)sectorCount + 7) / 8); }

    // Room for `byteCount` bytes, all clear; false when it cannot be had.
    bool Create(u32 byteCount)
    {
        bytes.Clear(true);
        if (byteCount && !bytes.SetCapacity(byteCount))
            return false;
        for (u32 i = 0; i < byteCount; ++i)
            bytes.Add(0);
        return true;
    }
    bool IsVisible(u32 sector) const
    {
        return sector / 8 < bytes.count && (bytes.items[sector / 8] >> (sector % 8)) & 1;
    }
    u8 *GetBytes() const { return bytes.items; }
    u32 GetSize() const { return bytes.count; }

  private:
    Array<u8, kMemSectoring> bytes;
};
