// SNDStream: the IMA ADPCM coding steps, with the encoder's noise floor and gain.
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include "EngineCore/LowLevel/Sound/SNDSamples.h"

#include <cmath>
#include <cstring>

namespace
{
const s32 kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const s32 kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr s32 kMaxStepIndex = 88;

// The encoder's target gain in 16.16: 6x / (1 + x^2) - x / 5 with x = min(peak, 1024) / 8912,
// where the peak is taken as at least 2048; x is therefore always 1024 / 8912.
const s32 kEncoderTargetGain = []
{
    const f64 x = 1024.0 / 8912.0;
    return (s32)((6.0 * x / (1.0 + x * x) - x / 5.0) * 65536.0);
}();

s32 ClampStepIndex(s32 index)
{
    return index < 0 ? 0 : index > kMaxStepIndex ? kMaxStepIndex : index;
}

// In-place radix-2 complex FFT of n points over 2n floats (real and imaginary parts in
// pairs), unscaled: the Danielson-Lanczos butterflies after a bit-reversed reordering, with
// the twiddle factors by trigonometric recurrence. `sign` -1 is the forward direction.
void ComplexFFT(f32 *data, u32 n, s32 sign)
{
    const u32 size = 2 * n;
    for (u32 i = 1, j = 1; i < size; i += 2)
    {
        if (j > i)
        {
            std::swap(data[j - 1], data[i - 1]);
            std::swap(data[j], data[i]);
        }
        u32 m = n;
        while (m >= 2 && j > m)
        {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    for (u32 span = 2; size > span; span <<= 1)
    {
        const u32 step = span << 1;
        const f64 theta = sign * (2.0 * M_PI / span);
        const f64 half = std::sin(0.5 * theta);
        const f64 wpr = -2.0 * half * half;
        const f64 wpi = std::sin(theta);
        f64 wr = 1.0;
        f64 wi = 0.0;
        for (u32 m = 1; m < span; m += 2)
        {
            for (u32 i = m; i <= size; i += step)
            {
                const u32 j = i + span;
                const f32 tr = (f32)(wr * data[j - 1] - wi * data[j]);
                const f32 ti = (f32)(wr * data[j] + wi * data[j - 1]);
                data[j - 1] = data[i - 1] - tr;
                data[j] = data[i] - ti;
                data[i - 1] += tr;
                data[i] += ti;
            }
            const f64 previous = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + previous * wpi + wi;
        }
    }
}
} // namespace

// Raises the weakest spectral lines of the block to a running floor estimate, which masks
// low-level noise; the first block only sets the estimate.
void SNDStream::ReduceNoise(u8 *samples, u32 count)
{
    const u32 floats = 2 * count;
    if (spectrum.count < floats && spectrum.SetCapacity(floats))
        spectrum.count = floats;
    if (spectrum.count < floats)
        return;
    f32 *work = spectrum.items;
    for (u32 j = 0; j < count; ++j)
        work[j] = (f32)SNDSamples::Read(samples + 2 * j);
    std::memset(work + count, 0, count * sizeof(f32));
    ComplexFFT(work, count, -1);

    f32 smallest = INFINITY;
    for (u32 j = 0; j < count; j += 2)
        smallest = std::fmin(smallest, std::fabs(work[j]));
    if (!(noiseFloor > 0.0f && noiseFloor < 16000.0f))
    {
        noiseFloor = smallest;
        return;
    }
    noiseFloor = 0.2f * smallest + 0.8f * noiseFloor;
    const f32 threshold = 1.5f * noiseFloor;
    for (u32 j = 0; j < count; j += 2)
    {
        if (std::fabs(work[j]) < threshold)
            work[j] = work[j] < 0.0f ? -threshold : threshold;
    }
    ComplexFFT(work, count, 1);
    for (u32 j = 0; j < count; ++j)
    {
        // Clamped before it becomes an integer: a float beyond the integer range has no
        // defined conversion.
        const f32 value = work[j] / (f32)count;
        SNDSamples::Write(samples + 2 * j, (s32)std::fmax(-32768.0f, std::fmin(32767.0f, value)));
    }
}

bool SNDStream::EncodeADPCM()
{
    if (control & kControlHeld)
        return false;
    // The voice sender empties the output under its lock on the main thread: the size is
    // read under that lock too.
    LockInput();
    LockOutput();
    if (output.data.GetSize() != 0)
    {
        UnlockOutput();
        UnlockInput();
        return false;
    }
    const u32 available = input.GetSize() - readPosition;
    u32 block = 1;
    while ((u64)block * 2 < available)
        block *= 2;
    if (block <= rate / 8u)
    {
        UnlockOutput();
        UnlockInput();
        return true;
    }
    const u32 count = block / 2;
    u8 *samples = input.GetData() + readPosition;
    ReduceNoise(samples, count);

    // Data bytes, one header each 256 of them and an odd last code alone.
    const u64 headers = (u64)count / (2 * kBlockDataBytes) + 2;
    const u64 needed = (u64)output.data.GetSize() + (count + 1) / 2 + headers * kBlockHeaderBytes;
    if (needed > 0xFFFFFFFFu || !output.data.Reserve((u32)needed))
    {
        UnlockOutput();
        UnlockInput();
        return false;
    }
    u8 *out = output.data.GetData() + output.data.GetSize();
    u8 *const start = out;
    s32 sample = 0;
    s32 prediction = predictor;
    s32 index = stepIndex;
    s32 step = kStepTable[index];
    for (u32 j = 0; j < count; ++j)
    {
        encoderGain = (encoderGain + kEncoderTargetGain) >> 1;
        sample = (SNDSamples::Read(samples + 2 * j) * encoderGain) >> 16;
        const bool firstOfByte = (j & 1) == 0;
        if (firstOfByte && blockCounter++ == 0)
        {
            *out++ = kBlockMarker;
            *out++ = (u8)index;
            *out++ = (u8)prediction;
            *out++ = (u8)(prediction >> 8);
        }
        const s32 difference = sample - prediction;
        s32 code;
        if (difference >= 0)
        {
            code = 4 * difference / step;
            code = code < 7 ? code : 7;
            prediction += (step >> 3) + ((step * code) >> 2);
        }
        else
        {
            prediction -= step >> 3;
            code = 4 * -difference / step;
            code = code < 7 ? code : 7;
            prediction -= (step * code) >> 2;
            code |= 8;
        }
        prediction = SNDSamples::Clamp(prediction);
        index = ClampStepIndex(index + kIndexTable[code]);
        step = kStepTable[index];
        if (firstOfByte)
            *out = (u8)(code << 4);
        else
            *out++ |= (u8)code;
    }
    if (count & 1)
        ++out;
    output.data.SetSize(output.data.GetSize() + (u32)(out - start));
    predictor = (s16)prediction;
    stepIndex = (u8)index;
    readPosition += block;
    UnlockOutput();
    UnlockInput();
    return true;
}

bool SNDStream::DecodeADPCM()
{
    LockInput();
    const u32 size = input.GetSize();
    const u32 remaining = size - readPosition;
    if (pending <= 0)
    {
        pending = (s32)remaining;
        lastStepTime = clock;
        undecodedTime = 0.0;
        UnlockInput();
        return true;
    }
    // The time since the last step, and what it left undecoded: a late step makes up for
    // its lateness by itself, so the decoder never runs ahead of real time, whatever waits.
    const f64 dueTime = clock - lastStepTime + undecodedTime;
    const s64 due = (s64)(dueTime * rate);
    const s64 bytes = due >> 1;
    if (bytes <= 0)
    {
        UnlockInput();
        return true;
    }
    // Short of input, or an output that nothing drains (a slot that never opened): the
    // step waits, and the timing starts afresh when it goes on.
    if ((s64)remaining <= bytes + 4 * (due / 128) || OutputIsFull())
    {
        lastStepTime = clock;
        undecodedTime = 0.0;
        pending = (s32)remaining;
        UnlockInput();
        return true;
    }

    LockOutput();
    const u64 reserve = (u64)output.data.GetSize() + 4ull * remaining;
    if (reserve > 0xFFFFFFFFu || !output.data.Reserve((u32)reserve))
    {
        UnlockOutput();
        UnlockInput();
        return false;
    }
    const u8 *in = input.GetData();
    u32 position = readPosition;
    u8 *out = output.data.GetData() + output.data.GetSize();
    u8 *const start = out;
    s32 prediction = predictor;
    s32 index = stepIndex;
    u32 largest = peak;
    bool starved = false;
    for (s64 codesLeft = 2 * bytes; codesLeft > 0 && position < size; codesLeft -= 2)
    {
        if (blockCounter++ == 0)
        {
            if (in[position] == kBlockMarker)
            {
                // Too few codes left in this step: the header is passed over without its
                // values, which the decoder's own state carries on.
                if (codesLeft <= 8 && size - position >= kBlockHeaderBytes)
                {
                    position += kBlockHeaderBytes;
                    break;
                }
                // The header and its first data byte have not all arrived: they wait.
                if (size - position <= kBlockHeaderBytes)
                {
                    --blockCounter;
                    starved = true;
                    break;
                }
                // The step index comes from a peer: it is kept inside the step table.
                index = ClampStepIndex(in[position + 1]);
                prediction = SNDSamples::Read(in + position + 2);
                position += kBlockHeaderBytes;
            }
            else
                blockCounter = 0;
        }
        const u8 byte = in[position++];
        for (s32 code : {byte >> 4, byte & 15})
        {
            const s32 step = kStepTable[index];
            index = ClampStepIndex(index + kIndexTable[code]);
            const s32 difference = (step >> 3) + ((step * (code & 7)) >> 2);
            prediction = SNDSamples::Clamp(code & 8 ? prediction - difference : prediction + difference);
            SNDSamples::Write(out, prediction);
            out += 2;
            const u32 magnitude = (u32)(prediction < 0 ? -prediction : prediction);
            largest = magnitude > largest ? magnitude : largest;
        }
    }
    output.data.SetSize(output.data.GetSize() + (u32)(out - start));
    peak = (u16)largest;
    readPosition = position;
    predictor = (s16)prediction;
    stepIndex = (u8)index;
    decoded = 1;
    pending = (s32)(size - readPosition);
    // A step decodes whole bytes of two codes, fewer than the due time when that does not
    // fall on a pair of samples or a header ends the step early: the time left over is
    // decoded by the next step, or the decoder would fall behind real time by up to two
    // samples a step and the mix would run dry. Codes that wait for input are not owed.
    const u64 madeCodes = starved ? 2 * (u64)bytes : (u64)(out - start) / 2;
    undecodedTime = dueTime - (f64)madeCodes / rate;
    lastStepTime = clock;
    UnlockOutput();
    UnlockInput();
    return true;
}
