// What the material's slot code and its file code share: the table of map kinds.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// One kind of map: its slot, its resource type and the bit of `flags` (word 1) or
// `flags2` (word 2) that tells it.
struct GFXMaterialKind
{
    u32 slot;
    u32 type;
    u8 word;
    u32 bit;
};

constexpr u32 kGFXMaterialKindCount = 14;
// In the order the file names the maps.
extern const GFXMaterialKind kGFXMaterialKinds[kGFXMaterialKindCount];
