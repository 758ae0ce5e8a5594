// SceneSectorPVS: storage and bits.
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"

// Sizes a leaf's set to the sector count and flips single bits in it; both ways of making storage
// free the old bytes first, so a set starts from zeros.
bool SceneSectorPVS::Allocate(u32 sectorCount)
{
    Free();
    return sectorCount >= kMinSectors && Create(GetByteCount(sectorCount));
}

bool SceneSectorPVS::Create(u32 byteCount)
{
    Free();
    if (byteCount && !bytes.SetCapacity(byteCount))
        return false;
    for (u32 i = 0; i < byteCount; ++i)
        bytes.Add(0);
    return true;
}

void SceneSectorPVS::SetBit(u32 sector, bool on)
{
    if (sector / 8 >= bytes.count)
        return;
    // Sector 13 is bit 5 of byte 1, mask 0x20.
    const u8 mask = (u8)(1u << (sector % 8));
    bytes.items[sector / 8] =
        on ? (u8)(bytes.items[sector / 8] | mask) : (u8)(bytes.items[sector / 8] & ~mask);
}
