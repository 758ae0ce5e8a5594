// SNDConverterThread: stream list, thread loop and the stereo mix of the decoded voices.
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"

#include <unistd.h>

#include <cstring>

#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSamples.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

namespace
{
constexpr u32 kDefaultRate = 22050;
// Silence of every mixed stream for longer than this drops what they owe the mix.
constexpr f64 kLongSilenceSeconds = 0.2;
// Streams whose decoded peak stays at or below this are consumed but not mixed.
constexpr u16 kQuietPeak = 256;

s32 Scale(s32 sample, s32 gain)
{
    return gain > 65535 ? sample : (s32)(((s64)gain * sample) >> 16);
}

// Two voices on one channel: a + x - a x / 65536, held to the 16-bit range.
s32 Combine(s32 stored, s32 sample)
{
    return SNDSamples::Clamp(stored + sample - (s32)(((s64)stored * sample) >> 16));
}
} // namespace

SNDConverterThread::SNDConverterThread(SNDDevice &owner)
    : device(owner), done(false), mixedCount(0), clock(0.0), mixedUntil(0.0), lastInterval(0.0), lag(0.0),
      manualPasses(false)
{
    SetName("SNDConverterThread");
    output.rate = kDefaultRate;
    output.channels = 2;
}

SNDConverterThread::~SNDConverterThread()
{
    Stop();
    // Streams still listed belong to others and outlive the thread.
    for (u32 i = 0; i < streams.count; ++i)
        streams.items[i]->converter = nullptr;
    streams.Clear(true);
}

void SNDConverterThread::Stop()
{
    done.store(true);
    WaitUntilEnded();
}

s32 SNDConverterThread::FindStream(SNDStream *stream) const
{
    for (u32 i = 0; i < streams.count; ++i)
    {
        if (streams.items[i] == stream)
            return (s32)i;
    }
    return -1;
}

bool SNDConverterThread::AddStream(SNDStream *stream)
{
    // A listed stream is being coded by the running thread: it is not set up again.
    if (!stream || IsListed(stream))
        return stream != nullptr;
    bool ready = false;
    if (stream->mode & SNDStream::kModeDecode)
        ready = stream->InitDecoder();
    else if (stream->mode & SNDStream::kModeEncode)
        ready = stream->InitEncoder();
    if (!ready)
        return false;

    listMutex.Lock();
    bool ownSlot = false;
    if (stream->mode & SNDStream::kModeMixed)
    {
        if (stream->channels == 1 && (mixedCount == 0 || stream->rate == output.rate))
        {
            output.mutex.Lock();
            output.rate = stream->rate;
            if (mixedCount == 0)
            {
                output.data.Reserve(2u * stream->rate);
                output.data.SetSize(0);
            }
            output.mutex.Unlock();
            ++mixedCount;
        }
        else
        {
            stream->mode &= ~SNDStream::kModeMixed;
            ownSlot = true;
        }
    }
    streams.Add(stream);
    listMutex.Unlock();
    stream->converter = this;

    // A stream that cannot join the mix plays on a slot of its own, closed when it leaves.
    if (ownSlot)
        stream->ownSlot = device.CreateNetworkStreamChannel(stream->GetOutput());
    if (manualPasses)
        return true;
    // A run that found the list empty may still be on its way out: the stream is served
    // by the next run, once that one has ended.
    if (done.load())
    {
        WaitUntilEnded();
        done.store(false);
    }
    Start();
    return true;
}

void SNDConverterThread::RemoveStream(SNDStream *stream)
{
    listMutex.Lock();
    const s32 index = FindStream(stream);
    if (index >= 0)
    {
        streams.RemoveAt((u32)index);
        if (stream->mode & SNDStream::kModeMixed)
            --mixedCount;
    }
    listMutex.Unlock();
    if (index < 0)
        return;
    stream->converter = nullptr;
    stream->Stop();
    if (stream->ownSlot)
        device.DestroyNetworkStreamChannel(stream->GetOutput());
    stream->ownSlot = false;
}

bool SNDConverterThread::IsListed(SNDStream *stream)
{
    listMutex.Lock();
    const bool listed = FindStream(stream) >= 0;
    listMutex.Unlock();
    return listed;
}

u32 SNDConverterThread::GetStreamCount()
{
    listMutex.Lock();
    const u32 count = streams.count;
    listMutex.Unlock();
    return count;
}

u32 SNDConverterThread::GetMixedCount()
{
    listMutex.Lock();
    const u32 count = mixedCount;
    listMutex.Unlock();
    return count;
}

void SNDConverterThread::Run()
{
    Timer timer;
    // The mix plays on a stream slot of its own; while every slot is taken it asks again
    // each pass, so that it plays once one frees instead of staying silent for the run.
    bool playing = device.CreateNetworkStreamChannel(&output);
    while (!done.load())
    {
        if (!playing)
            playing = device.CreateNetworkStreamChannel(&output);
        timer.Update();
        const f64 seconds = timer.elapsed;
        timer.Reset();
        RunPass(seconds);
        usleep(1000);
    }
    device.DestroyNetworkStreamChannel(&output);
}

// A pass that finds no stream ends the run; the flag is raised under the list mutex, so
// that AddStream, which lists under it too, sees it once it has listed its stream.
void SNDConverterThread::RunPass(f64 seconds)
{
    listMutex.Lock();
    const bool any = streams.count != 0;
    if (!any)
        done.store(true);
    for (u32 i = 0; i < streams.count; ++i)
    {
        SNDStream *stream = streams.items[i];
        stream->AdvanceClock(seconds);
        if (stream->mode & SNDStream::kModeDecode)
            stream->Decode();
        else if (stream->mode & SNDStream::kModeEncode)
            stream->Encode();
    }
    if (any && mixedCount != 0)
    {
        clock += seconds;
        Mix();
    }
    listMutex.Unlock();
}

void SNDConverterThread::Mix()
{
    const s64 due = (s64)((clock - mixedUntil + lag) * output.rate);
    const s64 bytesDue = 2 * due;
    if (bytesDue < 0 || bytesDue > 0x7FFFFFFF)
        return;

    // The run to mix: what the slowest of the streams that have something holds.
    u32 shortest = 0;
    for (u32 i = 0; i < streams.count; ++i)
    {
        SNDStream *stream = streams.items[i];
        stream->mixReady = 0;
        // Only a mixed stream's output is this thread's alone: an encoder's is emptied by the
        // voice sender under its lock, and is not looked at here.
        if (!(stream->mode & SNDStream::kModeMixed))
            continue;
        const u32 size = stream->output.data.GetSize();
        if (size == 0 || (stream->GetGainLeft() <= 0 && stream->GetGainRight() <= 0))
            continue;
        if (size <= stream->skip)
            continue;
        const u32 available = size - stream->skip;
        shortest = shortest == 0 || available < shortest ? available : shortest;
        stream->mixReady = stream->peak > kQuietPeak;
    }

    if (shortest == 0)
    {
        if (clock - mixedUntil + lag > kLongSilenceSeconds)
        {
            for (u32 i = 0; i < streams.count; ++i)
            {
                SNDStream *stream = streams.items[i];
                if ((stream->mode & SNDStream::kModeMixed) && stream->decoded)
                    stream->Consume((u32)(stream->skip + (u64)bytesDue));
            }
            mixedUntil = clock;
        }
        return;
    }
    if (bytesDue > shortest)
    {
        // The slowest stream cannot cover the due time: the mix waits and starts afresh.
        lag = 0.0;
        mixedUntil = clock;
        return;
    }

    output.mutex.Lock();
    // A mix that no slot plays (all taken, or none opened) keeps a few seconds at most:
    // what waits beyond that is stale and goes.
    const u64 limit = (u64)output.rate * 4 * SNDStream::kMaxPendingSeconds;
    if ((u64)output.data.GetSize() + 2ull * shortest > limit)
        output.data.SetSize(0);
    const u32 size = output.data.GetSize();
    const u64 grown = (u64)size + 2ull * shortest;
    if (grown <= 0xFFFFFFFFu && output.data.Reserve((u32)grown))
    {
        const f64 late = clock - mixedUntil;
        if (lastInterval > 0.0 && late + lag > 2.0 * lastInterval)
            lag += late - lastInterval;
        lastInterval = late;
        mixedUntil += shortest / (2.0 * output.rate);
        MixInto(output.data.GetData() + size, shortest);
        for (u32 i = 0; i < streams.count; ++i)
        {
            SNDStream *stream = streams.items[i];
            if (stream->mode & SNDStream::kModeMixed)
                stream->Consume((u32)(stream->skip + (u64)shortest));
        }
        output.data.SetSize((u32)grown);
    }
    output.mutex.Unlock();
}

// `bytes` of mono from each ready stream become 2 x `bytes` of stereo at `region`.
void SNDConverterThread::MixInto(u8 *region, u32 bytes)
{
    std::memset(region, 0, 2u * bytes);
    const u32 frames = bytes / 2;
    bool first = true;
    for (u32 i = 0; i < streams.count; ++i)
    {
        SNDStream *stream = streams.items[i];
        if (!stream->mixReady)
            continue;
        const u8 *in = stream->output.data.GetData() + (stream->skip & ~1u);
        const s32 gainLeft = stream->GetGainLeft();
        const s32 gainRight = stream->GetGainRight();
        u8 *out = region;
        for (u32 j = 0; j < frames; ++j, in += 2, out += 4)
        {
            const s32 sample = SNDSamples::Read(in);
            const s32 left = Scale(sample, gainLeft);
            const s32 right = Scale(sample, gainRight);
            if (first)
            {
                SNDSamples::Write(out, left);
                SNDSamples::Write(out + 2, right);
            }
            else if (sample != 0)
            {
                SNDSamples::Write(out, Combine(SNDSamples::Read(out), left));
                SNDSamples::Write(out + 2, Combine(SNDSamples::Read(out + 2), right));
            }
        }
        first = false;
    }
}
