// MOVMovie: the resource side: loading and opening by path, the texture and its frame
// buffer, rewinding, playback control and the upload of decoded frames.
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <cctype>
#include <cstring>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Movie/MOVTheoraDecoder.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// Textures of movies are powers of two: a side that is one is kept, others become the
// smallest power of two above them, at least 4.
u16 TextureSide(u16 side)
{
    // The test also holds for 0, 1 and 2, which come back unchanged. Otherwise the loop doubles
    // from 4: 3 gives 4, and 720 gives 1024.
    if ((side & (side - 1)) == 0)
        return side;
    u32 p = 4;
    while (p < side)
        p <<= 1;
    return (u16)p;
}

MOVDevice *GetMovieDevice()
{
    return DeviceContext::Get().movieDevice;
}

SNDDevice *GetSoundDevice()
{
    return DeviceContext::Get().soundDevice;
}

// Layouts 7 to 10 keep alpha in their first byte, the other 4-byte layouts in their last.
u32 AlphaOffset(u8 format)
{
    return format >= 7 && format <= 10 ? 0 : 3;
}
} // namespace

bool MOVMovie::Create(Resource **out)
{
    return CreateInstance<MOVMovie, kMemMovies>(out, "movie");
}

MOVMovie::MOVMovie() : Resource(kResourceMovie) {}

MOVMovie::~MOVMovie()
{
    // Unload detaches the movie from the sound device and the player thread, so the decoder is
    // deleted only after both have been told to let go.
    Unload();
    QEL_DELETE(decoder);
}

void MOVMovie::Unload()
{
    // The sound channel and the player thread's registration go first, because both work on the
    // stream and buffers that are taken down next.
    if (SNDDevice *sound = GetSoundDevice())
        sound->DestroyMovieStreamChannel(this);
    if (MOVDevice *movies = GetMovieDevice())
        movies->UnregisterMovie(this);
    Close();
    if (frameBuffer)
        Memory::Free(frameBuffer, (u32)frameBufferSize);
    frameBuffer = nullptr;
    frameBufferSize = 0;
    frameReady.store(false, std::memory_order_release);
    ReleaseTexture();
}

void MOVMovie::ReleaseTexture()
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

bool MOVMovie::Load()
{
    // The decode steps run only for this kind, so a failed open sets it back to none. The null
    // path stands for the resource itself instead of an external file.
    movieKind = kKindTheora;
    if (!Open(nullptr))
    {
        movieKind = kKindNone;
        Log::WarningF(kLogLoadSave, "Error while opening movie '%s'", name.GetBuffer());
        return false;
    }
    if (!SetupTexture())
        return false;
    SetModified(false);
    return true;
}

bool MOVMovie::Reload()
{
    Unload();
    return Load();
}

bool MOVMovie::Save()
{
    // Nothing is written: saving only clears the modified mark and reports success.
    SetModified(false);
    return true;
}

bool MOVMovie::OpenExternal(const String &path)
{
    const char *text = path.GetBuffer();
    const u32 length = path.GetCharCount();
    // A three-letter extension is required; anything else fails without a word.
    if (length < 4 || text[length - 4] != '.')
        return false;
    String resolved;
    if (std::strncmp(text, "file://", 7) == 0)
        resolved.AssignText(text + 7);
    else
    {
        resolved = String::ConcatCString(FileContext::Get().dataPath, text);
    }
    // The extension is compared in lower case, so "INTRO.OGG" passes. The cast to unsigned char is
    // needed because tolower is undefined for negative values other than EOF.
    char extension[4];
    for (u32 i = 0; i < 3; ++i)
        extension[i] = (char)std::tolower((unsigned char)text[length - 3 + i]);
    extension[3] = 0;
    if (std::strcmp(extension, "ogg") != 0)
    {
        Log::WarningF(kLogLoadSave, "Error while opening movie '%s' : unsupported file extension.", text);
        return false;
    }
    movieKind = kKindTheora;
    // Kept before the open, since OpenAgain needs the path for a rewind or a deferred open.
    externalPath = resolved;
    if (!Open(resolved.GetBuffer()))
    {
        movieKind = kKindNone;
        Log::WarningF(kLogLoadSave, "Error while opening movie '%s'", text);
        return false;
    }
    return SetupTexture();
}

bool MOVMovie::OpenAgain()
{
    return Open(externalPath.IsEmpty() ? nullptr : externalPath.GetBuffer());
}

bool MOVMovie::SetupTexture()
{
    // An open that waits for data makes its texture once the headers are in.
    if (!frameWidth || !frameHeight)
        return true;
    // A 640 x 360 movie gets a 1024 x 512 texture. The previous texture is released first, so this
    // can run again on the same movie.
    textureWidth = TextureSide(frameWidth);
    textureHeight = TextureSide(frameHeight);
    ReleaseTexture();
    ResourceFactory *factory = ResourceContext::Get().factory;
    texture =
        factory ? static_cast<GFXTexture *>(factory->CreateTemporaryResource(kResourceTexture)) : nullptr;
    if (!texture)
        return false;
    if (!texture->CreateColor(textureWidth, textureHeight, GFXTexture::kUsageDynamic, 0, 0, nullptr, 0, 1))
    {
        ReleaseTexture();
        return false;
    }
    if (frameBuffer)
        Memory::Free(frameBuffer, (u32)frameBufferSize);
    frameBuffer = nullptr;
    // Sized from the texture just created, since its format decides the bytes per pixel: 1024 x
    // 512 at 4 bytes takes 2,097,152 bytes.
    frameBufferSize = (u64)textureWidth * textureHeight * texture->GetBytesPerPixel();
    if (frameBufferSize)
    {
        frameBuffer = static_cast<u8 *>(Memory::Alloc((u32)frameBufferSize, kMemMovies, __FILE__, __LINE__));
        if (!frameBuffer)
        {
            frameBufferSize = 0;
            ReleaseTexture();
            return false;
        }
    }
    // The cleared picture is uploaded before registering, because from then on the player thread
    // may work on this movie and needs its buffer in place.
    ClearFrame();
    if (MOVDevice *movies = GetMovieDevice())
        movies->RegisterMovie(this);
    if (SNDDevice *sound = GetSoundDevice())
        sound->CreateMovieStreamChannel(this);
    return true;
}

void MOVMovie::SetAlphaOpaque()
{
    if (!frameBuffer || !texture || texture->GetBytesPerPixel() != 4)
        return;
    // With the alpha byte first, bytes 0, 4, 8 and so on are set; with it last, bytes 3, 7, 11 and
    // so on.
    const u32 alpha = AlphaOffset(texture->GetFormat());
    for (u64 i = alpha; i < frameBufferSize; i += 4)
        frameBuffer[i] = 255;
}

void MOVMovie::ClearFrame()
{
    if (!frameBuffer || !texture)
        return;
    std::memset(frameBuffer, 0, (size_t)frameBufferSize);
    SetAlphaOpaque();
    texture->Upload(frameBuffer, 0, 0, 0, 0, 1);
}

void MOVMovie::SetTransparentColor(u32 color)
{
    transparentColor = color;
    SetFlag(kFlagTransparentColor);
}

void MOVMovie::ClearTransparentColor()
{
    // Pixels already made transparent would keep their alpha in the buffer, so it is reset here.
    // The texture shows this only after the next upload.
    ClearFlag(kFlagTransparentColor);
    SetAlphaOpaque();
}

bool MOVMovie::Play()
{
    // A pending rewind flag is left alone, so Play after Stop starts from the beginning, while
    // Play after Pause continues.
    ClearFlag(kFlagPaused);
    return true;
}

void MOVMovie::Pause()
{
    SetFlag(kFlagPaused);
}

void MOVMovie::Stop()
{
    // Only flags are set here; the rewind itself happens in the next GetTexture call.
    SetFlag(kFlagPaused | kFlagRewind);
}

void MOVMovie::Rewind()
{
    // A movie whose open is still deferred has no progress to undo, so the request is simply
    // dropped.
    if (HasFlag(kFlagOpenDeferred))
    {
        ClearFlag(kFlagRewind);
        return;
    }
    // Held across the close and reopen, so the player thread cannot decode from a stream that is
    // being replaced.
    LockDecoder();
    frameDecoded = false;
    frameReady.store(false, std::memory_order_release);
    clock.store(0.0, std::memory_order_release);
    // With duration and last upload time at 0, the first new frame passes the time test in
    // GetTexture at once.
    frameDuration = lastUploadTime = catchUpSpan = framesPerSecond = 0.0;
    catchUpFrames = 0;
    if (movieKind == kKindTheora)
    {
        if (SNDDevice *sound = GetSoundDevice())
            sound->DestroyMovieStreamChannel(this);
        Close();
        if (OpenAgain())
        {
            // The texture and buffer survive a rewind. A stopped movie is therefore cleared, or it
            // would keep showing its last frame; a playing one keeps the old picture until a new
            // frame arrives.
            if (IsPaused())
                ClearFrame();
            if (MOVDevice *movies = GetMovieDevice())
                movies->RegisterMovie(this);
            if (SNDDevice *sound = GetSoundDevice())
                sound->CreateMovieStreamChannel(this);
        }
    }
    UnlockDecoder();
    // Cleared even when reopening failed, so GetTexture does not retry the rewind on every call.
    ClearFlag(kFlagRewind);
}

void MOVMovie::UploadFrame()
{
    if (texture && frameBuffer)
        texture->Upload(frameBuffer, 0, 0, 0, 0, 1);
    // Lowered only after the upload, because ConvertFrame may convert the next frame as soon as it
    // sees the flag clear.
    frameReady.store(false, std::memory_order_release);
    lastUploadTime = GetClock();
}

GFXTexture *MOVMovie::GetTexture()
{
    bool playing;
    // A rewind goes first, even while paused, since Stop sets both flags and relies on this call
    // to reset the movie.
    if (HasFlag(kFlagRewind))
    {
        Rewind();
        playing = !IsPaused();
    }
    else if (IsPaused())
        playing = false;
    else
    {
        if (HasFlag(kFlagOpenDeferred))
        {
            // The player thread skips a deferred movie, but the lock keeps the open whole.
            LockDecoder();
            // If the frame size is still unknown after this open, SetupTexture succeeds without
            // making a texture, and null is returned below.
            if (OpenAgain())
                SetupTexture();
            UnlockDecoder();
        }
        playing = !IsPaused();
    }
    if (playing && !HasFlag(kFlagBuffering))
    {
        // A frame stays up for its full duration: uploaded at 1.00 with a duration of 0.04, it is
        // replaced once the clock reaches 1.04.
        if (IsFrameReady() && GetClock() - lastUploadTime >= frameDuration)
            UploadFrame();
        return texture;
    }
    // While paused or buffering, a waiting frame is shown without the time test.
    if (IsFrameReady())
        UploadFrame();
    return texture;
}

// ---- Player-thread steps ----

void MOVMovie::DecodeAudio()
{
    if (movieKind == kKindTheora && decoder)
        DecodeVorbisSamples();
}

void MOVMovie::DecodeVideo()
{
    // The result is kept for ConvertFrame, which turns the decoded picture into texture pixels as
    // a separate step.
    frameDecoded = movieKind == kKindTheora && decoder && DecodeTheoraFrame();
}

void MOVMovie::ConvertFrame()
{
    // If the previous frame has not been uploaded yet, the new one is dropped: it is not
    // converted, and the decoded mark is cleared all the same.
    if (frameDecoded && !IsFrameReady())
        frameReady.store(ConvertTheoraFrame(), std::memory_order_release);
    frameDecoded = false;
}

// ---- Sound track ----

void MOVMovie::ClearAudio()
{
    audioReady.store(false, std::memory_order_release);
    if (decoder)
        decoder->audioReady = false;
    // Only the count is reset, so the array's storage stays for the next samples.
    audioSamples.count = 0;
}

void MOVMovie::SetAudioFormat(u32 channels, u32 rate)
{
    audioChannels = channels;
    audioRate = rate;
}

bool MOVMovie::QueueAudio(const s16 *samples, u32 count)
{
    LockAudio();
    // Stops at the first sample that cannot be stored. Those added before it stay queued and are
    // still announced as ready, even though the result is false.
    bool stored = true;
    for (u32 i = 0; i < count && stored; ++i)
        stored = audioSamples.Add(samples[i]) != kNoIndex;
    if (audioSamples.count)
        audioReady.store(true, std::memory_order_release);
    UnlockAudio();
    return stored;
}
