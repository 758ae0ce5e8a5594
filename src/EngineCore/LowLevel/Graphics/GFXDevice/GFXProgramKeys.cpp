// The program key layout: packing descriptors into keys and reading the fields back.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramKeys.h"

#include <cstring>

namespace GFXProgramKeyLayout
{
// Indexed by byte offset in GFXVertexProgramDesc, so entry order must follow member order. Texture
// stage i takes three adjacent bits: texGen at 9 + 3i and texMatrix at 11 + 3i, so stage 2 has its
// texGen in bits 15-16 and its matrix flag in bit 17.
const GFXProgramKeyBits kVertex[sizeof(GFXVertexProgramDesc)] = {
    {0, 3},
    {3, 2},
    {5, 2},
    {32, 2},
    {34, 2},
    {36, 2},
    {7, 1},
    {23, 1},
    {8, 1},
    {21, 1},
    {22, 1},
    {24, 1},
    {25, 1},
    // fogCombineMin owns bits 30-31, but only bit 30 means anything.
    {30, 1},
    {26, 1},
    {28, 1},
    {29, 1},
    {27, 1},
    // texGen[0..7]
    {9, 2},
    {12, 2},
    {15, 2},
    {18, 2},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    // texMatrix[0..7]
    {11, 1},
    {14, 1},
    {17, 1},
    {20, 1},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0}};

// Same indexing over GFXFragmentProgramDesc. The five light counts fill bits 32-50 and the flags
// and effect mode stay in the low word.
const GFXProgramKeyBits kFragment[sizeof(GFXFragmentProgramDesc)] = {
    {32, 3},
    {35, 4},
    {39, 4},
    {43, 4},
    {47, 4},
    {0, 6},
    {8, 1},
    {6, 1},
    {9, 1},
    {30, 1},
    {14, 1},
    {15, 1},
    {22, 1},
    {21, 1},
    {16, 1},
    {17, 1},
    {18, 1},
    {19, 1},
    {23, 1},
    // fresnel[0..3]
    {24, 1},
    {25, 1},
    {26, 1},
    {27, 1},
    {28, 1},
    {29, 1},
    // reserved[11]
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    // alphaFromParams owns bits 10-13, but only bit 10 means anything.
    {20, 1},
    {31, 1},
    {7, 1},
    {10, 1}};

namespace
{
// With kVertex, skinWeights 4 and dirLights 2 give 4 | (2 << 3) = 20.
u64 Pack(const u8 *bytes, const GFXProgramKeyBits *layout, u32 count)
{
    u64 key = 0;
    for (u32 i = 0; i < count; ++i)
    {
        // Bytes outside the key have shift 0 as well, so without this test they would be OR-ed
        // over the field at bit 0. The value is widened to u64 before the shift because shifts go
        // past 31.
        if (layout[i].width)
            key |= u64(bytes[i]) << layout[i].shift;
    }
    return key;
}

void Unpack(u64 key, const GFXProgramKeyBits *layout, u32 count, u8 *bytes)
{
    // Entries of width 0 are skipped below, and the callers pass an uninitialised descriptor, so
    // this is what makes those bytes 0.
    memset(bytes, 0, count);
    for (u32 i = 0; i < count; ++i)
    {
        // The mask keeps width bits: for key 20 and dirLights {3, 2}, (20 >> 3) & 3 gives back 2.
        if (layout[i].width)
            bytes[i] = u8((key >> layout[i].shift) & ((u64(1) << layout[i].width) - 1));
    }
}
} // namespace

u64 PackVertex(const GFXVertexProgramDesc &desc)
{
    return Pack(reinterpret_cast<const u8 *>(&desc), kVertex, sizeof(desc));
}

u64 PackFragment(const GFXFragmentProgramDesc &desc)
{
    return Pack(reinterpret_cast<const u8 *>(&desc), kFragment, sizeof(desc));
}

GFXVertexProgramDesc UnpackVertex(u64 key)
{
    GFXVertexProgramDesc desc;
    Unpack(key, kVertex, sizeof(desc), reinterpret_cast<u8 *>(&desc));
    return desc;
}

GFXFragmentProgramDesc UnpackFragment(u64 key)
{
    GFXFragmentProgramDesc desc;
    Unpack(key, kFragment, sizeof(desc), reinterpret_cast<u8 *>(&desc));
    return desc;
}
} // namespace GFXProgramKeyLayout
