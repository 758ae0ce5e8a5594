// SNDDevice: the sound front end the kernel owns: volumes, flags, channels, buffers, streams,
// the microphone and the network sound streams' converter thread.
#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"

class FFTransform;
class MOVMovie;
class SNDCaptureSource;
class SNDMusic;
class SNDSound;
class SNDStream;
struct SNDStreamBlock;
struct SampleCursor;

// What the back end offers; filled by its Init.
struct SNDDeviceCapabilities
{
    // With 2 or more, scene music starts the incoming music at the beginning of a cross-fade.
    u32 simultaneousMusicChannels = 0;
    bool canCapture = false;
    bool canSuspend = false;
    // False: Ogg Vorbis sounds are decoded by the engine before they reach the device.
    bool nativeOgg = false;
    bool hasEFX = false;
    bool hasEAX20 = false;
    bool hasEAX30 = false;
    bool hasEAX40 = false;
    bool hasEAX50 = false;
    bool hasASA = false;
};

// Back ends: 0 none, 1 OpenAL, 2 to 10 silent (2 initialises, 3 to 10 never do). Every
// operation that reaches the back end does nothing and answers its neutral value (-1 for
// a channel, false, 0, 0.0) while the device is not initialised or is suspended, and
// channel operations ignore a negative channel. Channels 0 to 7 belong to the eight
// streaming slots (a music plays on its stream id - 1), sound channels follow. Main
// thread, except the stream-slot operations, which movies and the converter thread call
// too. Every operation on channels or slots holds the back-end mutex: a stop of every
// channel on the main thread meets the slot the converter thread is making.
class SNDDevice
{
  public:
    static constexpr u32 kBackEndNone = 0;
    static constexpr u32 kBackEndOpenAL = 1;
    static constexpr u32 kBackEndSilent = 2;

    SNDDevice();
    virtual ~SNDDevice();
    SNDDevice(const SNDDevice &) = delete;
    SNDDevice &operator=(const SNDDevice &) = delete;

    // Refused (false) once initialised.
    bool SetBackEnd(u32 id);
    u32 GetBackEnd() const { return backEnd; }
    // The back end's start: OpenAL opens its device (or fails with a warning), back end 2
    // is silent, the others fail.
    bool Init();
    bool Shutdown();
    bool IsInitialized() const { return initialized; }
    bool IsSuspended() const { return suspended; }
    const SNDDeviceCapabilities &GetCapabilities() const { return capabilities; }
    // Stops or restarts all output; logs "Audio device suspended" or "Audio device resumed"
    // when the state changes.
    void Suspend(bool suspend);

    // The master volume is the listener's gain; Mute sets that gain to 0 or back to it.
    // Volumes are clamped to [0, 1]. Music and sound volumes scale the channel gains given
    // from then on; they are kept while suspended but not before Init.
    void SetMasterVolume(f32 volume);
    void Mute(bool mute);
    void SetMusicVolume(f32 volume);
    void SetSoundVolume(f32 volume);
    f32 GetMasterVolume() const { return masterVolume; }
    f32 GetMusicVolume() const { return musicVolume; }
    f32 GetSoundVolume() const { return soundVolume; }

    // Once a frame: places the listener, refills the streams, collects captured samples.
    void Update(const Vector3 &position, const Vector3 &forward, const Vector3 &up);
    // The game's stop: microphone capture stopped, every channel stopped, capture closed.
    void StopAllAudio();

    // Channels. PlaySound waits for a sound still decoding in the background. `position`
    // (3 floats) is null for a sound without place. Volumes are scaled by the sound volume
    // (music channels by the music volume) and not clamped. `priority` is not used by
    // OpenAL, whose channels are found by a circular search.
    virtual s32 PlaySound(SNDSound *sound, f32 volume, bool loop, f32 priority, const f32 *position,
                          f32 rolloffFactor, f32 referenceDistance, f32 progress);
    // `flag` and `factor` are not used by OpenAL (callers pass true and 1.0).
    s32 PlayMusic(SNDMusic *music, f32 volume, bool flag, f32 factor, f32 progress);
    virtual bool StopChannel(s32 channel);
    void StopAllChannels();
    virtual void PauseChannel(s32 channel, bool pause);
    void PauseAllChannels(bool pause);
    virtual bool IsChannelPlaying(s32 channel) const;
    virtual bool IsChannelPaused(s32 channel) const;
    virtual void SetChannelVolume(s32 channel, f32 volume);
    void SetMusicChannelVolume(s32 channel, f32 volume);
    // Unscaled.
    void SetAllChannelsVolume(f32 volume);
    void SetChannelPitch(s32 channel, f32 pitch);
    virtual void SetChannelLoop(s32 channel, bool loop);
    void SetChannelPosition(s32 channel, const f32 *position);
    // 0 makes the channel head-relative.
    void SetChannelRolloffFactor(s32 channel, f32 rolloff);
    // From 0 to 1, the end.
    void SetChannelPlaybackProgress(s32 channel, f32 progress);
    virtual f32 GetChannelPlaybackProgress(s32 channel) const;

    // Whole sounds: raw 16-bit PCM, or a file image (VAG, or a WAV or AU file that
    // CheckFileImage finds readable).
    bool CreateBuffer(u32 &buffer, const void *data, u32 size, bool rawPCM, u32 channels, u32 rate);
    void DestroyBuffer(u32 buffer);
    f32 GetBufferDuration(u32 buffer) const;
    // Music streams decode Ogg Vorbis data that the caller keeps unchanged until the stream
    // is destroyed. Ids run from 1 to 8, 0 meaning none.
    bool CreateMusicStream(u32 &stream, const void *data, u32 size);
    void DestroyMusicStream(u32 stream);
    f32 GetMusicStreamTime(u32 stream) const;
    f32 GetMusicStreamDuration(u32 stream) const;
    // Streaming slots fed by a movie's sound track or a network stream's PCM block; they
    // play from their creation on. A movie without sound gets none.
    bool CreateMovieStreamChannel(MOVMovie *movie);
    void DestroyMovieStreamChannel(MOVMovie *movie);
    f32 GetMovieStreamTime(MOVMovie *movie) const;
    bool CreateNetworkStreamChannel(SNDStreamBlock *block);
    void DestroyNetworkStreamChannel(SNDStreamBlock *block);

    // Opens (at the microphone rate, else the first of 44100, 22050, 11025, 8000 and 5000
    // that opens, which becomes the microphone rate) or closes the capture device. While a
    // recording or diffusion runs at a rate, the device opens at that rate or not at all.
    bool EnableCapture(bool enable);
    // Where capture takes its samples; null is OpenAL's capture device. Set while capture
    // is closed; the device does not own it.
    void SetCaptureSource(SNDCaptureSource *source) { captureSource = source; }
    SNDCaptureSource *GetCaptureSource() const { return captureSource; }
    // Snapped down to 44100, 22050, 11025 or 8000 (below 8000: 5000). The capture runs at
    // its rate until it opens again: the new rate is taken by the next enable, or by the
    // first after the running recording or diffusion ends, which keeps the rate it is
    // captured at from start to end.
    void SetMicrophoneRate(u32 rate);
    u32 GetMicrophoneRate() const { return microphoneRate; }
    // The rate the open capture runs at; 0 while it is closed.
    u32 GetCaptureRate() const { return captureRate; }

    // Opens or closes the microphone (a running capture is stopped first); false while not
    // initialised or suspended, and on back ends other than OpenAL.
    bool EnableMicrophone(bool enable);
    u32 GetMicrophoneChannelCount() const { return 1; }
    // The peak of the last captured block, 0 to 1.
    f32 GetMicrophoneActivityLevel() const { return microphoneActivityLevel; }
    // Bands of the spectrum analyser, at most kSpectrumBands.
    void SetMicrophoneSpectrumWidth(u32 width);
    u32 GetMicrophoneSpectrumWidth() const { return microphoneSpectrumWidth; }
    // `index` below kSpectrumBands.
    f32 GetMicrophoneSpectrumLevel(u32 index) const { return microphoneSpectrumLevels[index]; }
    // False without the capture extension.
    bool EnableMicrophoneSpectrumAnalyzer(bool enable);
    bool IsMicrophoneSpectrumAnalyzerEnabled() const { return spectrumTransform != nullptr; }

    // A recording keeps the captured samples; stopped, it is normalised, encoded to Ogg
    // Vorbis and stored in the cache as `name` with the music extension. A diffusion hands
    // them to an encoding network stream whose output the game's voice sender takes. One
    // capture at a time: false while not initialised, suspended or already capturing.
    bool StartMicrophoneRecordingAsMusic(const String &name);
    bool StartMicrophoneDiffusion();
    void StopMicrophoneCapture();
    bool IsMicrophoneCapturing() const { return capturing; }
    bool IsMicrophoneDiffusing() const { return capturing && diffusionStream; }
    SNDStream *GetDiffusionStream() const { return diffusionStream; }
    // The voice sender's access: during a diffusion the stream's coded output under its
    // lock, otherwise the recorded PCM under the recording lock.
    void LockMicrophoneBuffer();
    void UnlockMicrophoneBuffer();
    // Used between LockMicrophoneBuffer and UnlockMicrophoneBuffer.
    Buffer &GetMicrophoneBuffer();
    void ClearMicrophoneBuffer();
    // The rate of the samples behind the buffer: the diffusion stream's, else the running
    // recording's (0 before it has one).
    u32 GetMicrophoneBufferRate() const;
    // A block of captured 16-bit samples: the activity level and, with the analyser on,
    // the band levels.
    void AnalyzeMicrophoneSamples(const void *samples, u32 bytes);
    // Scales the recording so that its peak reaches full scale; silence and recordings
    // already at full scale stay as they are.
    void NormalizeRecording();

    // Network sound streams, coded and mixed by the converter thread; false when the
    // stream's codec cannot be set up.
    bool AddSoundStream(SNDStream *stream) { return converterThread.AddStream(stream); }
    void RemoveSoundStream(SNDStream *stream) { converterThread.RemoveStream(stream); }
    SNDConverterThread &GetConverterThread() { return converterThread; }

    static constexpr u32 kSpectrumBands = 256;
    // The highest sample rate a sound, a music or a movie's sound track may have: what sound
    // hardware runs at, four times the rate of a CD.
    static constexpr u32 kMaxSampleRate = 192000;
    // The most channels decoded sound may have: the device's buffers and stream slots play
    // mono or stereo. Sounds, musics, movies' sound tracks and network streams of more are
    // refused where they load or open.
    static constexpr u32 kMaxChannels = 2;

    // What CheckFileImage finds in a WAV ("RIFF") or AU (".snd") file image.
    enum FileImageCheck
    {
        kFileImageReadable,
        // Neither a WAV nor an AU file.
        kFileImageUnknownType,
        // A sample format, channel count or rate that is not played.
        kFileImageUnsupported,
        // A header or chunk cut short, or one that claims more bytes than the file holds.
        kFileImageCorrupt,
    };
    struct FileImageLayout
    {
        bool isAU;
        // The WAV format tag (1 PCM, 7 mu-law) or the AU encoding (1 mu-law, 2 and 3 PCM,
        // 27 A-law).
        u32 encoding;
        u32 channels;
        // Of a stored sample.
        u32 bits;
        u32 rate;
        // The samples: within the image, whatever its headers claim.
        u32 dataOffset;
        u32 dataSize;
    };
    // Walks the RIFF chunks up to the first data chunk (the last fmt chunk before it gives
    // the format), or reads the AU header, every part bounded by `size`; then checks the
    // format: PCM of 8 or 16 bits or 8-bit mu-law (AU: also A-law), 1 or 2 channels, a rate
    // from 1 to kMaxSampleRate.
    static FileImageCheck CheckFileImage(const void *data, u32 size, FileImageLayout &layout);
    // The checked image rebuilt as a reader that trusts every size it finds takes it: a
    // header of the layout's fields alone, then its data bytes. False when `out` cannot
    // hold it.
    static bool RebuildFileImage(const void *data, const FileImageLayout &layout, Buffer &out);

    // PlayStation ADPCM ("VAGp") to 16-bit mono PCM: frames from byte 64 to the data's end
    // or its end frame, each decoded only when it fits the capacity; always true.
    static bool DecodeVAG(const void *data, u32 size, u32 capacity, void *output, u32 &written);
    // Ogg Vorbis data ("OggS" and more than 3 bytes) that vorbisfile opens: its channels,
    // rate, duration and decoded length in bytes (samples x channels x 2, in 64 bits).
    static bool ProbeOgg(const void *data, u32 size, u32 &channels, u32 &rate, f32 &duration, u64 &pcmBytes);
    // The whole stream as 16-bit PCM into `output`; a block of 32 KB that would pass the
    // capacity is dropped and the result becomes false (what fitted stays written).
    static bool DecodeOggFile(const void *data, u32 size, u32 capacity, void *output, u32 &written);
    // The recording buffer (16-bit mono at `rate`) as an Ogg Vorbis file image in the
    // encoded buffer; false when the encoder refuses the rate and quality, or the buffer
    // cannot hold the file.
    bool EncodeRecording(u32 rate);
    Buffer &GetRecordingEncoded() { return recordingEncoded; }
    // Vorbis quality of recordings, clamped to [0, 1].
    void SetRecordingQuality(f32 quality);
    f32 GetRecordingQuality() const { return recordingQuality; }

    // What native plug-ins are handed for this device: nothing with this back end.
    void *GetPluginValue() const { return nullptr; }

  private:
    friend class SNDDeviceOpenAL;

    bool IsReady() const { return initialized && !suspended; }
    // Appends captured samples to the running recording or diffusion.
    void CollectMicrophoneSamples(const void *samples, u32 bytes);
    // Opens the capture source at the rate the capture is to run at; false when it does
    // not open.
    bool OpenCapture(SNDCaptureSource &source);
    // The rate samples come at: the open capture's, else the one it opens at next.
    u32 GetRateOfNextSamples() const { return captureRate ? captureRate : microphoneRate; }
    void SetRecordingRate(u32 rate);
    void StoreRecording();
    // A new diffusion stream in place of the old one, handed to the converter thread.
    bool CreateDiffusionStream(u32 rate, f32 quality);
    void DestroyDiffusionStream();
    bool IsReadyOpenAL() const { return IsReady() && backEnd == kBackEndOpenAL; }

    SNDDeviceCapabilities capabilities;
    u32 backEnd;
    bool initialized;
    bool suspended;
    bool capturing;
    f32 masterVolume;
    f32 musicVolume;
    f32 soundVolume;
    u32 microphoneRate;
    // The rate the capture runs at, 0 while it is closed; the rate the running recording or
    // diffusion is captured at, 0 until the capture first runs during it.
    u32 captureRate;
    u32 recordingRate;
    f32 microphoneActivityLevel;
    u32 microphoneSpectrumWidth;
    f32 microphoneSpectrumLevels[kSpectrumBands];
    String recordingName;
    SNDStream *diffusionStream;
    Buffer recordingPCM;
    Mutex recordingMutex;
    Buffer recordingEncoded;
    FFTransform *spectrumTransform;
    SampleCursor *spectrumInput;
    f32 recordingQuality;
    mutable Mutex backEndMutex;
    SNDCaptureSource *captureSource;
    // Last: its run may still close its slot through this device while it ends.
    SNDConverterThread converterThread;
};
