// SceneSectorPVS: the potentially visible set of a leaf sector: one bit per sector of the tree.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

// Bit j of byte j / 8 (least significant first) says whether sector j may be seen from the
// sector that owns the set. A set without storage culls nothing.
class SceneSectorPVS
{
  public:
    // Sets are made only for trees of at least this many sectors.
    static constexpr u32 kMinSectors = 8;

    // ceil(sectorCount / 8): the bytes of a set for a tree of that many sectors.
    static u32 GetByteCount(u32 sectorCount) { return (u32)(((u64)sectorCount + 7) / 8); }

    // Room for the sets of a tree of `sectorCount` sectors, all bits clear; below 8
    // sectors, or when memory runs out, no storage and false.
    bool Allocate(u32 sectorCount);
    // Room for `byteCount` bytes, all clear (a stored set); false when it cannot be had.
    bool Create(u32 byteCount);
    void Free() { bytes.Clear(true); }
    // Without storage, or past its end, nothing happens.
    void SetBit(u32 sector, bool on);
    bool IsVisible(u32 sector) const
    {
        return sector / 8 < bytes.count && (bytes.items[sector / 8] >> (sector % 8)) & 1;
    }
    bool HasStorage() const { return bytes.count != 0; }
    u8 *GetBytes() const { return bytes.items; }
    u32 GetSize() const { return bytes.count; }

  private:
    Array<u8, kMemSectoring> bytes;
};
