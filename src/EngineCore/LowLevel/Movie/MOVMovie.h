// MOVMovie: the movie resource: an Ogg Theora movie with its Vorbis sound track, decoded
// on the movie device's player thread into a dynamic texture.
#pragma once

#include <atomic>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Mutex.h"

class GFXTexture;
struct MOVTheoraDecoder;

// The main thread opens the movie, plays, pauses and stops it and uploads its frames in
// GetTexture; the player thread advances the clock and runs DecodeAudio, DecodeVideo and
// ConvertFrame under the decoder lock. frameReady hands the frame buffer over: the player
// thread writes it only while the flag is clear, the main thread reads it only while set.
class MOVMovie : public Resource
{
  public:
    // The resource factory's create function: a new movie with one reference, or null.
    static bool Create(Resource **out);

    MOVMovie();
    ~MOVMovie() override;

    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(MOVMovie); }
    bool Load() override;
    bool Reload() override;
    // Movies are never written back: nothing is written and the result is true.
    bool Save() override;

    // Opens a movie file by path: "file://" paths as they are, others below the data path.
    // Only ".ogg" (any case) is played; false with a warning otherwise.
    bool OpenExternal(const String &path);
    // The texture showing the current frame, uploading a due frame first; null while
    // nothing is open. Main thread, at each draw.
    GFXTexture *GetTexture();

    // Bits of the movie flags.
    enum MovieFlags : u32
    {
        kFlagPaused = 0x1,
        kFlagRewind = 0x2,
        // Waiting for streamed data.
        kFlagBuffering = 0x4,
        // The file had no data yet, or its headers are still arriving.
        kFlagOpenDeferred = 0x10,
        kFlagTransparentColor = 0x20,
    };
    // Clears the paused flag; true.
    bool Play();
    void Pause();
    // Paused, and back to the start at the next GetTexture.
    void Stop();
    u32 GetMovieFlags() const { return movieFlags.load(std::memory_order_acquire); }
    bool IsPaused() const { return (GetMovieFlags() & kFlagPaused) != 0; }
    bool HasFlag(u32 flag) const { return (GetMovieFlags() & flag) != 0; }
    // 0xRRGGBBTT: the key colour and, in the low byte, the tolerance of each component.
    void SetTransparentColor(u32 color);
    void ClearTransparentColor();
    // The key word 0xRRGGBBTT last set (kept while keying is off).
    u32 GetTransparentColor() const { return transparentColor; }

    // Queries: 0 unless a Theora movie is open.
    // Share of the movie's bytes consumed, in [0, 1]; a streamed file reads at most 0.99.
    f32 GetPlaybackProgress() const;
    // Seconds: time of the last decoded frame.
    f32 GetPlaybackCursor() const;
    // How much of the stream window holds data, in [0, 1].
    f32 GetBufferingProgress() const;
    u32 GetAudioBitrateUpper() const;
    u32 GetAudioBitrateNominal() const;
    u32 GetAudioBitrateLower() const;

    // The sound track as the sound device takes it: 16-bit samples interleaved by channel,
    // read and cleared between LockAudio and UnlockAudio once IsAudioReady.
    u32 GetAudioChannelCount() const { return audioChannels; }
    u32 GetAudioRate() const { return audioRate; }
    void LockAudio() { audioMutex.Lock(); }
    void UnlockAudio() { audioMutex.Unlock(); }
    bool IsAudioReady() const { return audioReady.load(std::memory_order_acquire); }
    const Array<s16, kMemMovies> &GetAudioSamples() const { return audioSamples; }
    // Empties the samples (keeping their room) and clears the ready flag.
    void ClearAudio();
    // The sound track's format, then samples appended under the audio lock, which makes
    // them ready. False when the samples cannot be stored.
    void SetAudioFormat(u32 channels, u32 rate);
    // The most samples one block of the sound track holds: a second of all its channels.
    u32 GetAudioBlockLimit() const { return audioRate * audioChannels; }
    bool QueueAudio(const s16 *samples, u32 count);
    // A decoded Vorbis sample as the sound device plays it: beyond +-1 saturates at
    // +-32767, others round to nearest.
    static s16 ToSample(f32 value);

    // The player thread's side, under the decoder lock.
    bool TryLockDecoder() { return decoderMutex.TryLock(); }
    void LockDecoder() { decoderMutex.Lock(); }
    void UnlockDecoder() { decoderMutex.Unlock(); }
    void DecodeAudio();
    void DecodeVideo();
    void ConvertFrame();
    f64 GetClock() const { return clock.load(std::memory_order_acquire); }
    void AdvanceClock(f64 seconds) { clock.store(GetClock() + seconds, std::memory_order_release); }
    f32 GetFramesPerSecond() const { return framesPerSecond; }
    f64 GetVideoTime() const;
    // Ends buffering: the sound resumes at the video's time.
    void ResumeFromBuffering();
    bool IsFrameReady() const { return frameReady.load(std::memory_order_acquire); }

    u16 GetFrameWidth() const { return frameWidth; }
    u16 GetFrameHeight() const { return frameHeight; }
    u16 GetTextureWidth() const { return textureWidth; }
    u16 GetTextureHeight() const { return textureHeight; }
    const u8 *GetFrameBuffer() const { return frameBuffer; }
    u32 GetMovieKind() const { return movieKind; }
    // The movie's file is still arriving (a streamed file the file manager fills).
    bool IsFileStreamed() const { return (file.GetSourceFlags() & File::kSourceStreamed) != 0; }
    // Whether a colour lies within the key 0xRRGGBBTT: each component within the tolerance
    // of the key's, the range kept inside 0..255.
    static bool MatchesKey(u8 r, u8 g, u8 b, u32 key);

  private:
    enum Kind : u32
    {
        kKindNone = 0,
        kKindTheora = 1,
    };

    void SetFlag(u32 flag) { movieFlags.fetch_or(flag, std::memory_order_acq_rel); }
    void ClearFlag(u32 flag) { movieFlags.fetch_and(~flag, std::memory_order_acq_rel); }
    bool SetupTexture();
    void ClearFrame();
    void SetAlphaOpaque();
    void Rewind();
    void UploadFrame();
    void ReleaseTexture();
    // Closes everything Load or OpenExternal made: the sound slot, the registration with
    // the player thread, the decoder, the frame buffer and the texture.
    void Unload();
    bool OpenAgain();

    // Theora decoding (MOVMovie_Theora.cpp).
    bool Open(const char *path);
    void Close();
    bool ReadHeaders();
    void FinishHeaders();
    // Forgets the Vorbis stream found by the headers; its header data stays to be cleared.
    void DropSoundTrack();
    bool FeedFromFile();
    void QueuePages();
    // Applies the end-of-data rules when a stream has no packet; true when the step goes on.
    bool HandleEndOfData(bool video);
    bool DecodeTheoraFrame();
    bool DecodeVorbisSamples();
    bool ConvertTheoraFrame();

    std::atomic<u32> movieFlags{0};
    std::atomic<f64> clock{0.0};
    f64 framesPerSecond = 0.0;
    f64 frameDuration = 0.0;
    f64 lastUploadTime = 0.0;
    f64 catchUpSpan = 0.0;
    u32 catchUpFrames = 0;
    u16 frameWidth = 0;
    u16 frameHeight = 0;
    u16 textureWidth = 0;
    u16 textureHeight = 0;
    GFXTexture *texture = nullptr;
    u8 *frameBuffer = nullptr;
    u64 frameBufferSize = 0;
    bool frameDecoded = false;
    std::atomic<bool> frameReady{false};
    u32 transparentColor = 0;
    u32 movieKind = kKindNone;
    u32 audioChannels = 0;
    u32 audioRate = 0;
    Array<s16, kMemMovies> audioSamples;
    Mutex audioMutex;
    std::atomic<bool> audioReady{false};
    Mutex decoderMutex;
    MOVTheoraDecoder *decoder = nullptr;
    String externalPath;
    File file;
};
