// Byte readers and block helpers shared by the image codec sources; not for other units.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class File;

inline u16 ReadU16LE(const u8 *p)
{
    return (u16)(p[0] | (p[1] << 8));
}
inline u32 ReadU32LE(const u8 *p)
{
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}
inline u32 ReadU32BE(const u8 *p)
{
    return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | (u32)p[3];
}
inline void WriteU16LE(u8 *p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}
inline void WriteU32LE(u8 *p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}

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
