// Software decoders for PVRTC (2 and 4 bits per pixel) and ETC1 data into R, G, B, A pixels.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// Decodes width x height R, G, B, A pixels, rows in the data's order. The data holds
// max(2, width / block width) x max(2, height / 4) blocks of 8 bytes in twiddled order
// (blocks are 4 x 4 pixels, or 8 x 4 at 2 bits per pixel). Sizes that are not powers of
// two decode to something, never reading a block outside that count.
void DecompressPVRTC(const u8 *data, bool twoBitsPerPixel, s32 width, s32 height, u8 *out);

// Decodes ETC1 blocks into width x height R, G, B, 255 pixels; returns the compressed bytes
// the decoded area covers (sizes rounded up to multiples of 4).
u32 DecompressETC1(const u8 *blocks, u32 *width, u32 *height, u8 *out);

// Twiddled (Morton) index of block (row, column) in an image of blocksDown x blocksAcross.
u32 PVRTwiddleIndex(u32 blocksDown, u32 blocksAcross, u32 row, u32 column);

bool PVRIsPowerOfTwo(u32 value);
