// SNDDevice: the VAG decoder (PlayStation ADPCM) that turns "VAGp" sounds into 16-bit PCM.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
constexpr u32 kHeaderBytes = 64;
constexpr u32 kFrameBytes = 16;
constexpr u32 kSamplesPerFrame = 28;
constexpr u32 kFrameOutputBytes = kSamplesPerFrame * 2;
constexpr u8 kEndFlags = 7;

// Coefficients of the previous and the one-before-previous output, per filter.
const double kFilters[5][2] = {
    {0.0, 0.0},
    {60.0 / 64.0, 0.0},
    {115.0 / 64.0, -52.0 / 64.0},
    {98.0 / 64.0, -55.0 / 64.0},
    {122.0 / 64.0, -60.0 / 64.0},
};

// A loud sample beyond 16 bits would wrap into a click of the opposite sign: it saturates.
s16 Saturate(double value)
{
    const double rounded = value + 0.5;
    if (rounded >= 32767.0)
        return 32767;
    if (rounded <= -32768.0)
        return -32768;
    return (s16)(int)rounded;
}
} // namespace

bool SNDDevice::DecodeVAG(const void *data, u32 size, u32 capacity, void *output, u32 &written)
{
    written = 0;
    const u8 *bytes = static_cast<const u8 *>(data);
    u8 *out = static_cast<u8 *>(output);
    double previous = 0.0;
    double beforePrevious = 0.0;
    for (u64 p = kHeaderBytes; p + kFrameBytes <= size && written + kFrameOutputBytes <= capacity;
         p += kFrameBytes)
    {
        const u8 *frame = bytes + p;
        if (frame[1] == kEndFlags)
            break;
        const u32 shift = frame[0] & 15;
        // Filters beyond the table do not occur in the format; they decode as filter 0.
        const u32 filter = (u32)(frame[0] >> 4) <= 4 ? (u32)(frame[0] >> 4) : 0;
        for (u32 i = 0; i < kSamplesPerFrame; ++i)
        {
            const u8 nibble = (frame[2 + i / 2] >> ((i & 1) * 4)) & 15;
            const s32 raw = (s32)(s16)(u16)(nibble << 12) >> shift;
            const double sample = raw + previous * kFilters[filter][0] + beforePrevious * kFilters[filter][1];
            const s16 stored = Saturate(sample);
            out[written++] = (u8)(stored & 0xFF);
            out[written++] = (u8)((u16)stored >> 8);
            beforePrevious = previous;
            previous = sample;
        }
    }
    return true;
}
