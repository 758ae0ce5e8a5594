// Byte readers and block helpers shared by the image codec sources; not for other units.
#pragma once

#include "EngineCore/LowLevel/Core/ByteOrder.h"
#include "EngineCore/LowLevel/Core/Types.h"

class File;

// RGB565 to 8-bit channels without bit replication: the low bits stay 0.
inline void ExpandRGB565(u32 c, u8 *rgb)
{
    rgb[0] = (u8)((c & 0xF800) >> 8);
    rgb[1] = (u8)((c & 0x07E0) >> 3);
    rgb[2] = (u8)((c << 3) & 0xFF);
}

// One ETC1 block (its two big-endian words) into 16 R, G, B pixels, row by row.
void DecodeETC1Pixels(u32 word0, u32 word1, u8 pixels[16][3]);

// The first step of the Get*FileInfo functions: opens the image file for reading its header.
// False when it cannot be opened, or (with a warning, the file closed) when it is empty;
// otherwise the caller reads and closes.
bool OpenImageFileForInfo(File &file, const char *path);
