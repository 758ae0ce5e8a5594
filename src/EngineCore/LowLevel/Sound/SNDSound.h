// SNDSound: the sound resource: one device buffer played on sound channels. An Ogg Vorbis
// file the device does not take is decoded whole on a worker thread while loading goes on.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class OGGDecompressorThread;

class SNDSound : public Resource
{
  public:
    // Files above this size log a warning when they load.
    static constexpr u32 kBigFileBytes = 102400;

    // The resource factory's create function: a new sound with one reference, or null.
    static bool Create(Resource **out);

    SNDSound();
    ~SNDSound() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(SNDSound); }
    // Needs an initialised sound device. A buffer from the file image, or from the PCM of
    // an Ogg Vorbis file decoded in the background (the resource factory completes it).
    bool Load() override;
    // Waits for a pending decode, drops the buffer and loads again.
    bool Reload() override;
    // Sound files are not written back: nothing is written.
    bool Save() override;
    bool IsBackgroundLoading() const override { return decoder != nullptr; }
    // True without a pending decode; false while it runs; once it has ended, the buffer is
    // made from its PCM (true also when the device refuses it).
    bool FinishBackgroundLoad() override;

    // The sound device's buffer, 0 when none, and its length in seconds.
    u32 GetBuffer() const { return buffer; }
    f32 GetDuration() const { return duration; }
    // Takes over a buffer made by the sound device (a sound made in memory); the sound
    // destroys it, and any buffer it held before.
    void AttachBuffer(u32 deviceBuffer, f32 seconds);

  private:
    void WaitForDecode();
    void DestroyBuffer();
    // The Ogg Vorbis path of Load: false when the probed length is 0 or too large, or the
    // decoder cannot be prepared.
    bool LoadOggInBackground(const u8 *data, u32 size, u32 channels, u32 rate, u64 pcmBytes);

    u32 buffer;
    f32 duration;
    OGGDecompressorThread *decoder;
};
