// Helpers of the network sound stream tests: coding whole tones through streams, decoded
// samples placed for the mix, and the measures of a decoded tone.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

// Reaches the stream's decoded state, as the decoder leaves it, and its clock.
struct SNDStreamTestAccess
{
    // Mono samples in the output, as a decode step would leave them.
    static void PutDecoded(SNDStream &stream, const std::vector<s16> &samples)
    {
        u32 peak = stream.peak;
        for (s16 s : samples)
            peak = std::max<u32>(peak, (u32)std::abs((s32)s));
        stream.output.data.Append((u32)(samples.size() * 2), samples.data());
        stream.peak = (u16)peak;
        stream.decoded = 1;
    }
    // The stream's clock, read under the list lock that the converter's passes advance it
    // under.
    static f64 Clock(SNDConverterThread &converter, const SNDStream &stream)
    {
        converter.listMutex.Lock();
        const f64 clock = stream.clock;
        converter.listMutex.Unlock();
        return clock;
    }
};

namespace SoundTest
{
inline std::vector<s16> Samples(const Buffer &buffer, u32 from = 0)
{
    std::vector<s16> samples((buffer.GetSize() - from) / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), buffer.GetData() + from, samples.size() * 2);
    return samples;
}

// The ADPCM bytes of `pcm` through an encode stream, a step at a time as the voice sender
// would take them.
inline std::string EncodeADPCM(const std::vector<s16> &pcm, u16 rate)
{
    SNDStream stream;
    stream.SetMode(SNDStream::kModeEncode);
    stream.SetChannelCount(1);
    stream.SetSampleRate(rate);
    stream.SetQuality(0.5f);
    std::string coded;
    if (!stream.InitEncoder())
        return coded;
    // Fed in steps of 2048 samples: the encoder codes the largest power of two below.
    const size_t chunk = 2048;
    for (size_t at = 0; at < pcm.size(); at += chunk)
    {
        const size_t n = std::min(chunk, pcm.size() - at);
        stream.AppendInput((u32)(n * 2), pcm.data() + at);
        while (true)
        {
            stream.Encode();
            Buffer &out = stream.GetOutput()->data;
            if (out.GetSize() == 0)
                break;
            coded.append((const char *)out.GetData(), out.GetSize());
            stream.Consume(out.GetSize());
        }
    }
    return coded;
}

// Appends the next of `coded` to a decode stream from `sent` on, as a peer that keeps ahead
// of the decoder within what the stream keeps waiting: once half of that is left, half of it
// more.
inline void KeepAhead(SNDStream &stream, const std::string &coded, size_t &sent)
{
    const u32 half = stream.GetInputLimit() / 2;
    stream.LockInput();
    const u32 waiting = stream.GetInput().GetSize() - stream.GetReadPosition();
    stream.UnlockInput();
    if (waiting >= half || sent >= coded.size())
        return;
    const size_t size = std::min<size_t>(half, coded.size() - sent);
    stream.AppendInput((u32)size, coded.data() + sent);
    sent += size;
}

// The PCM of ADPCM bytes through a decode stream whose clock runs `step` seconds a pass.
inline std::vector<s16> DecodeADPCM(const std::string &coded, u16 rate, f64 step = 0.001)
{
    SNDStream stream;
    stream.SetMode(SNDStream::kModeDecode);
    stream.SetChannelCount(1);
    stream.SetSampleRate(rate);
    std::vector<s16> pcm;
    if (!stream.InitDecoder())
        return pcm;
    size_t sent = 0;
    KeepAhead(stream, coded, sent);
    for (u32 pass = 0; pass < 1000000; ++pass)
    {
        KeepAhead(stream, coded, sent);
        stream.LockInput();
        const u32 waiting = stream.GetInput().GetSize() - stream.GetReadPosition();
        stream.UnlockInput();
        if (sent >= coded.size() && waiting <= 8)
            break;
        stream.AdvanceClock(step);
        stream.Decode();
        const std::vector<s16> got = Samples(stream.GetOutput()->data);
        pcm.insert(pcm.end(), got.begin(), got.end());
        stream.Consume(stream.GetOutput()->data.GetSize());
    }
    return pcm;
}

// The frequency of a tone from its rising zero crossings.
inline f64 ZeroCrossingFrequency(const std::vector<s16> &pcm, u32 rate)
{
    s64 first = -1, last = -1, count = 0;
    for (size_t i = 1; i < pcm.size(); ++i)
    {
        if (pcm[i - 1] < 0 && pcm[i] >= 0)
        {
            if (first < 0)
                first = (s64)i;
            last = (s64)i;
            ++count;
        }
    }
    return count > 1 ? (f64)(count - 1) * rate / (f64)(last - first) : 0.0;
}

// Signal to noise in dB of `got` against `source` scaled by the gain that fits best.
inline f64 SignalToNoise(const std::vector<s16> &source, const std::vector<s16> &got, size_t from,
                         size_t count)
{
    f64 cross = 0.0, power = 0.0;
    for (size_t i = from; i < from + count; ++i)
    {
        cross += (f64)source[i] * got[i];
        power += (f64)source[i] * source[i];
    }
    const f64 gain = cross / power;
    f64 signal = 0.0, noise = 0.0;
    for (size_t i = from; i < from + count; ++i)
    {
        const f64 expected = gain * source[i];
        signal += expected * expected;
        noise += (got[i] - expected) * (got[i] - expected);
    }
    return 10.0 * std::log10(signal / noise);
}
} // namespace SoundTest
