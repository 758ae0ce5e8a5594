// Words stored in bytes in a fixed order, whatever the processor's: little-endian as the
// engine's files, packs and streams hold them, and big-endian where a format asks for it.
// Each is a few shifts the compiler makes one load or store of.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

struct ByteOrder
{
    __attribute__((always_inline)) static u16 LoadU16LE(const u8 *bytes)
    {
        return (u16)(bytes[0] | (bytes[1] << 8));
    }
    __attribute__((always_inline)) static u32 LoadU32LE(const u8 *bytes)
    {
        return (u32)bytes[0] | ((u32)bytes[1] << 8) | ((u32)bytes[2] << 16) | ((u32)bytes[3] << 24);
    }
    __attribute__((always_inline)) static u32 LoadU32BE(const u8 *bytes)
    {
        return ((u32)bytes[0] << 24) | ((u32)bytes[1] << 16) | ((u32)bytes[2] << 8) | (u32)bytes[3];
    }
    // The low 16 bits of the value.
    __attribute__((always_inline)) static void StoreU16LE(u8 *bytes, u32 value)
    {
        bytes[0] = (u8)value;
        bytes[1] = (u8)(value >> 8);
    }
    __attribute__((always_inline)) static void StoreU32LE(u8 *bytes, u32 value)
    {
        bytes[0] = (u8)value;
        bytes[1] = (u8)(value >> 8);
        bytes[2] = (u8)(value >> 16);
        bytes[3] = (u8)(value >> 24);
    }
};
