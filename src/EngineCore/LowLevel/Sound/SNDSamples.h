// SNDSamples: reading, writing and measuring 16-bit little-endian PCM samples in byte blocks.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace SNDSamples
{
inline s16 Read(const u8 *at)
{
    return (s16)(u16)(at[0] | at[1] << 8);
}

inline void Write(u8 *at, s32 value)
{
    at[0] = (u8)value;
    at[1] = (u8)(value >> 8);
}

// Held to the 16-bit range.
inline s32 Clamp(s32 value)
{
    return value < -32768 ? -32768 : value > 32767 ? 32767 : value;
}

// The largest magnitude of `count` samples, -32768 counting as 32768.
inline u32 Peak(const u8 *samples, u32 count)
{
    u32 peak = 0;
    for (u32 i = 0; i < count; ++i)
    {
        const s32 value = Read(samples + 2 * i);
        const u32 magnitude = (u32)(value < 0 ? -value : value);
        peak = magnitude > peak ? magnitude : peak;
    }
    return peak;
}
} // namespace SNDSamples
