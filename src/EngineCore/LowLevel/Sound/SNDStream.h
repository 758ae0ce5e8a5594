// SNDStream: a network voice stream, 16-bit PCM coded to or from IMA ADPCM blocks.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Sound/SNDStreamBlock.h"

class SNDConverterThread;

// In encode mode the stream turns captured PCM (its input) into ADPCM bytes to send (its
// output); in decode mode it turns received ADPCM bytes into PCM at the pace of real time,
// which the converter thread mixes. The coding steps run on the converter thread; the
// producer meets the stream through AppendInput, the consumer through the output block
// under its lock.
//
// ADPCM payload: blocks of a 4-byte header (0x55, the step index, the predictor as s16
// little-endian, both taken before the block's first sample) and 256 data bytes of two
// 4-bit codes each, the first sample in the high nibble.
class SNDStream
{
  public:
    static constexpr u32 kModeEncode = 0x1;
    static constexpr u32 kModeDecode = 0x2;
    // Mixed by the converter thread into its one stereo output.
    static constexpr u32 kModeMixed = 0x4;

    // Held: neither the encoder nor the PCM decoder produces anything.
    static constexpr u32 kControlHeld = 0x10;
    static constexpr u32 kControlPCMPaused = 0x04;
    static constexpr u32 kControlRunning = 0x02;

    static constexpr u32 kCodecNone = 0;
    static constexpr u32 kCodecADPCM = 1;
    static constexpr u32 kCodecPCM = 2;
    static constexpr u32 kCodecEmpty = 3;

    static constexpr u8 kBlockMarker = 0x55;
    static constexpr u32 kBlockHeaderBytes = 4;
    static constexpr u32 kBlockDataBytes = 256;
    // What a stream keeps waiting, in seconds of voice at its rate, whatever its format: an
    // encoder's input beyond that while the converter cannot keep up (or before the stream
    // is set up) is dropped, and a decoder whose output nothing drains waits.
    static constexpr u32 kMaxPendingSeconds = 4;
    // The received voice a decoder keeps waiting, in milliseconds at its rate (two blocks at
    // least): the decoder plays at the pace of real time, so what waits is how far behind
    // the voice is heard. A peer that sends faster than that has its oldest blocks dropped.
    static constexpr u32 kMaxWaitingVoiceMilliseconds = 500;

    SNDStream();
    // Takes the stream off the converter thread it was added to.
    ~SNDStream();
    SNDStream(const SNDStream &) = delete;
    SNDStream &operator=(const SNDStream &) = delete;

    void SetMode(u32 value) { mode = value; }
    u32 GetMode() const { return mode; }
    void SetChannelCount(u8 count);
    void SetSampleRate(u16 value);
    void SetQuality(f32 value) { quality = value; }
    f32 GetQuality() const { return quality; }
    // 16.16 gains of the two mix channels; above 65535 the samples stay unscaled. Any
    // thread: the converter reads them while it mixes, and a pass that mixes with the gains
    // of the frame before only pans one millisecond of voice the old way.
    void SetGains(s32 left, s32 right)
    {
        gainLeft.store(left, std::memory_order_relaxed);
        gainRight.store(right, std::memory_order_relaxed);
    }
    s32 GetGainLeft() const { return gainLeft.load(std::memory_order_relaxed); }
    s32 GetGainRight() const { return gainRight.load(std::memory_order_relaxed); }
    // The codec's format: the stream's for ADPCM and PCM, 0 otherwise.
    u8 GetChannelCount() const;
    u16 GetSampleRate() const;
    u32 GetCodec() const { return codec; }
    bool UpdateFormat();

    // Codec set-up, by the converter thread when the stream is added. A decoder of more
    // channels than the device plays is refused, with a warning once per stream.
    bool InitEncoder();
    bool InitDecoder();
    // One coding step, by the converter thread.
    bool Encode();
    bool Decode();

    // Producers: drops the coded part of the input and appends the bytes, under the input
    // lock. At most GetInputLimit bytes wait, and the excess is dropped with a warning once
    // per stream: an encoder's newest (the captured voice waits for the sender), a decoder's
    // oldest, in whole blocks (the received voice stays live). False when the input could
    // not grow.
    bool AppendInput(u32 size, const void *bytes);
    // Bytes of input that may wait: kMaxPendingSeconds of captured PCM for an encoder,
    // kMaxWaitingVoiceMilliseconds of received ADPCM otherwise; 0 for a stream without rate
    // or channels.
    u32 GetInputLimit() const;
    // Bytes of decoded PCM the output may hold before the decoder waits for its consumer.
    u32 GetOutputLimit() const;
    void DropCodedInput();
    // Consumers, with the output lock held: `bytes` of the output have been used.
    void Consume(u32 bytes);
    // Detaches the stream when the converter thread removes it.
    void Stop();

    void LockInput() { inputMutex.Lock(); }
    void UnlockInput() { inputMutex.Unlock(); }
    bool TryLockInput() { return inputMutex.TryLock(); }
    void LockOutput() { output.mutex.Lock(); }
    void UnlockOutput() { output.mutex.Unlock(); }
    bool TryLockOutput() { return output.mutex.TryLock(); }
    SNDStreamBlock *GetOutput() { return &output; }
    // Used under the input lock.
    const Buffer &GetInput() const { return input; }

    // The stream clock, advanced by the converter thread.
    void AdvanceClock(f64 seconds) { clock += seconds; }
    u32 GetReadPosition() const { return readPosition; }
    u32 GetSkip() const { return skip; }
    u16 GetPeak() const { return peak; }
    bool HasDecoded() const { return decoded != 0; }
    u8 GetStepIndex() const { return stepIndex; }
    s16 GetPredictor() const { return predictor; }
    f32 GetNoiseFloor() const { return noiseFloor; }
    u32 GetControl() const { return control; }

  private:
    friend class SNDConverterThread;
    // Tests place decoded samples and read the clocks.
    friend struct SNDStreamTestAccess;

    // The decoded output holds GetOutputLimit bytes or more (taken under the output lock).
    bool OutputIsFull();
    // With the input lock held: the oldest whole blocks of what waits and of `size` bytes
    // about to come go, until at most `limit` bytes would wait; returns how many of those
    // bytes, the last ones, are to be appended.
    u32 DropOldestBlocks(u32 limit, u32 size);
    bool DecodeADPCM();
    bool DecodePCM();
    bool EncodeADPCM();
    void ReduceNoise(u8 *samples, u32 count);

    u32 control;
    u32 mode;
    u32 readPosition;
    u32 skip;
    s32 pending;
    // Clocks in double: single-precision seconds lose resolution over a long session.
    f64 clock;
    f64 lastStepTime;
    // Due time the last decode step left undecoded, which the next one decodes.
    f64 undecodedTime;
    u8 channels;
    u16 rate;
    f32 quality;
    u32 codec;
    Buffer input;
    Mutex inputMutex;
    SNDStreamBlock output;
    u8 mixReady;
    u8 decoded;
    std::atomic<s32> gainLeft;
    std::atomic<s32> gainRight;
    s32 encoderGain;
    f32 noiseFloor;
    u16 peak;
    Array<f32, kMemSounds> spectrum;
    s16 predictor;
    u8 stepIndex;
    u8 blockCounter;
    bool inputOverflowSaid;
    // A decoder of more channels than the device plays was refused, and the log said so.
    bool channelsRefusedSaid;
    // The converter thread the stream is listed on, and whether it plays on a slot of its
    // own there; main thread.
    SNDConverterThread *converter;
    bool ownSlot;
};
