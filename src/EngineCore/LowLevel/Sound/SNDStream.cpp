// SNDStream: the stream's state, its buffers and the hand-over between producer and consumer.
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

SNDStream::SNDStream()
    : control(0), mode(0), readPosition(0), skip(0), pending(0), clock(0.0), lastStepTime(0.0),
      undecodedTime(0.0), channels(0), rate(0), quality(0.0f), codec(kCodecNone), mixReady(0), decoded(0),
      gainLeft(65536), gainRight(65536), encoderGain(65536), noiseFloor(0.0f), peak(0), predictor(0),
      stepIndex(0), blockCounter(0), inputOverflowSaid(false), channelsRefusedSaid(false), converter(nullptr),
      ownSlot(false)
{
}

SNDStream::~SNDStream()
{
    if (converter)
        converter->RemoveStream(this);
    readPosition = 0;
    spectrum.Clear(true);
}

void SNDStream::SetChannelCount(u8 count)
{
    channels = count;
    output.channels = count;
}

void SNDStream::SetSampleRate(u16 value)
{
    rate = value;
    output.rate = value;
}

u8 SNDStream::GetChannelCount() const
{
    return codec == kCodecADPCM || codec == kCodecPCM ? channels : 0;
}

u16 SNDStream::GetSampleRate() const
{
    return codec == kCodecADPCM || codec == kCodecPCM ? rate : 0;
}

bool SNDStream::UpdateFormat()
{
    output.channels = GetChannelCount();
    output.rate = GetSampleRate();
    return true;
}

bool SNDStream::InitEncoder()
{
    readPosition = 0;
    if (channels != 0 && rate != 0 && quality != 0.0f)
    {
        // A second of coded voice, and the work array of the noise-floor transform.
        output.data.Reserve(output.data.GetSize() + rate);
        spectrum.SetCapacity(spectrum.count + rate);
        codec = kCodecADPCM;
        mode |= kModeEncode;
    }
    else if (codec == kCodecNone)
        return false;
    return UpdateFormat();
}

bool SNDStream::InitDecoder()
{
    readPosition = 0;
    // Its slot would refuse every block: the stream would decode for nothing, its slot taken
    // and silent. The sender repeats the format with every block, so it is said once.
    if (channels > SNDDevice::kMaxChannels)
    {
        if (!channelsRefusedSaid)
            Log::WarningF(kLogSound,
                          "Sound stream: it has %u channels, more than sound devices play: it is not played",
                          (u32)channels);
        channelsRefusedSaid = true;
        codec = kCodecNone;
        return false;
    }
    if (channels != 0 && rate != 0)
    {
        output.data.Reserve(output.data.GetSize() + 2u * rate);
        control &= ~kControlHeld;
        codec = kCodecADPCM;
        mode |= kModeDecode;
    }
    else if (codec == kCodecNone)
        return false;
    return UpdateFormat();
}

bool SNDStream::Encode()
{
    return codec == kCodecADPCM && EncodeADPCM();
}

bool SNDStream::Decode()
{
    if (codec == kCodecADPCM)
        return DecodeADPCM();
    if (codec == kCodecPCM)
        return DecodePCM();
    return false;
}

bool SNDStream::DecodePCM()
{
    if (control & kControlHeld)
        return false;
    LockInput();
    const u32 waiting = input.GetSize() - readPosition;
    if (waiting != 0 && !(control & kControlPCMPaused))
    {
        LockOutput();
        // An output nothing drains keeps what it holds; the input waits, within its bound.
        const u32 size = output.data.GetSize();
        const u32 limit = GetOutputLimit();
        const u32 taken = size >= limit ? 0 : waiting < limit - size ? waiting : limit - size;
        if (taken && output.data.Append(taken, input.GetData() + readPosition))
            readPosition += taken;
        UnlockOutput();
    }
    UnlockInput();
    return true;
}

u32 SNDStream::GetInputLimit() const
{
    if (channels == 0)
        return 0;
    // An encoder takes 16-bit PCM of every channel; a decoder takes ADPCM, 4 bits a sample
    // with a 4-byte header every 256 data bytes.
    if (mode & kModeEncode)
        return (u32)((u64)rate * kMaxPendingSeconds * 2 * channels);
    const u64 block = kBlockHeaderBytes + kBlockDataBytes;
    const u64 bytes = (u64)rate * kMaxWaitingVoiceMilliseconds * block / (2ull * kBlockDataBytes * 1000);
    return (u32)(bytes > 2 * block ? bytes : 2 * block);
}

u32 SNDStream::GetOutputLimit() const
{
    // The decoders write 16-bit samples of one channel.
    return (u32)((u64)rate * kMaxPendingSeconds * 2);
}

bool SNDStream::OutputIsFull()
{
    LockOutput();
    const bool full = output.data.GetSize() >= GetOutputLimit();
    UnlockOutput();
    return full;
}

bool SNDStream::AppendInput(u32 size, const void *bytes)
{
    LockInput();
    DropCodedInput();
    const u8 *from = static_cast<const u8 *>(bytes);
    u32 kept = size;
    const u32 limit = GetInputLimit();
    const u32 waiting = input.GetSize() - readPosition;
    if ((u64)waiting + size > limit)
    {
        // Received voice that comes faster than it plays: what is heard stays close to
        // live when the oldest goes. Captured voice waits for the sender, and what it does
        // not take in time is the newest.
        const bool live = (mode & kModeDecode) != 0;
        if (live)
        {
            kept = DropOldestBlocks(limit, size);
            from += size - kept;
        }
        else
            kept = waiting < limit ? limit - waiting : 0;
        if (!inputOverflowSaid)
            Log::WarningF(kLogSound,
                          live ? "Sound stream input beyond %u pending bytes: the oldest voice dropped"
                               : "Sound stream input beyond %u pending bytes dropped",
                          limit);
        inputOverflowSaid = true;
    }
    // Frames of a few bytes each fill the input up to its bound: its room at least doubles
    // when it grows, or every frame would copy all the input that waits.
    const bool appended = kept == 0 || (input.MakeRoom(kept) && input.Append(kept, from));
    UnlockInput();
    return appended;
}

u32 SNDStream::DropOldestBlocks(u32 limit, u32 size)
{
    const u32 block = kBlockHeaderBytes + kBlockDataBytes;
    const u32 waiting = input.GetSize() - readPosition;
    const u64 excess = (u64)waiting + size - limit;
    // The cut falls where the decoder looks for a header: after the data bytes left of its
    // current block, then at whole blocks. A peer whose blocks are not whole is found again
    // by the decoder's search for the next header.
    u64 drop = (kBlockDataBytes - blockCounter) % kBlockDataBytes;
    if (excess > drop)
        drop += (excess - drop + block - 1) / block * block;
    blockCounter = 0;
    if (drop <= waiting)
    {
        input.DropFront(readPosition + (u32)drop);
        readPosition = 0;
        return size;
    }
    input.SetSize(0);
    readPosition = 0;
    const u64 skipped = drop - waiting;
    return skipped < size ? size - (u32)skipped : 0;
}

void SNDStream::DropCodedInput()
{
    const u32 size = input.GetSize();
    if (readPosition < size)
    {
        input.DropFront(readPosition);
        readPosition = 0;
        return;
    }
    readPosition -= size;
    input.SetSize(0);
}

void SNDStream::Consume(u32 bytes)
{
    const u32 size = output.data.GetSize();
    if (bytes < size)
    {
        output.data.DropFront(bytes);
        skip = 0;
        return;
    }
    output.data.SetSize(0);
    peak = 0;
    if (!decoded)
        return;
    if (size == 0)
        skip = bytes;
    else if ((u64)bytes > (u64)size + skip)
        skip = bytes - skip - size;
    else
        skip = 0;
}

void SNDStream::Stop()
{
    if (!(control & kControlHeld))
    {
        clock = 0.0;
        if (converter)
            converter->RemoveStream(this);
        readPosition = 0;
        LockOutput();
        Consume(output.data.GetSize());
        UnlockOutput();
    }
    control &= ~kControlRunning;
}
