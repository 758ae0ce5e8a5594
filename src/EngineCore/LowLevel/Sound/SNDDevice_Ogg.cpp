// SNDDevice: the Ogg Vorbis probe and the whole-file decoder of sounds the engine decodes itself.
#include <cstring>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/OggMemoryStream.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
constexpr u32 kDecodeBlock = 32768;

bool LooksLikeOgg(const void *data, u32 size)
{
    return data && size > 3 && std::memcmp(data, "OggS", 4) == 0;
}
} // namespace

bool SNDDevice::ProbeOgg(const void *data, u32 size, u32 &channels, u32 &rate, f32 &duration, u64 &pcmBytes)
{
    channels = rate = 0;
    duration = 0.0f;
    pcmBytes = 0;
    if (!LooksLikeOgg(data, size))
        return false;
    OggMemoryStream stream;
    stream.Clear();
    if (!stream.Open(data, size))
        return false;
    channels = stream.GetChannels();
    rate = stream.GetRate();
    duration = stream.GetDuration();
    const s64 samples = stream.GetLengthSamples();
    // Samples x channels x 2 in 64 bits: the caller refuses what does not fit its buffers.
    pcmBytes = samples > 0 ? (u64)samples * channels * 2u : 0;
    stream.Close();
    return true;
}

bool SNDDevice::DecodeOggFile(const void *data, u32 size, u32 capacity, void *output, u32 &written)
{
    written = 0;
    if (!LooksLikeOgg(data, size) || !output)
        return false;
    OggMemoryStream stream;
    stream.Clear();
    if (!stream.Open(data, size))
        return false;
    u8 *scratch = static_cast<u8 *>(Memory::Alloc(kDecodeBlock, kMemSounds, __FILE__, __LINE__));
    if (!scratch)
    {
        stream.Close();
        return false;
    }
    bool whole = true;
    u8 *out = static_cast<u8 *>(output);
    for (;;)
    {
        const s32 n = stream.Read(scratch, (s32)kDecodeBlock);
        if (n <= 0)
            break;
        // A block that overflows is dropped; reading goes on so that the result says so.
        if ((u64)written + (u32)n > capacity)
        {
            whole = false;
            continue;
        }
        std::memcpy(out + written, scratch, (u32)n);
        written += (u32)n;
    }
    Memory::Free(scratch, kDecodeBlock);
    stream.Close();
    return whole;
}
