// MOVMovie: the Ogg Theora side: headers, feeding the sync layer from the movie's file, the
// video and audio steps and the conversion of the decoded picture into the frame buffer.
#include <cmath>
#include <cstring>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVTheoraDecoder.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// The most bytes handed to the sync layer per read.
constexpr u32 kFeedChunk = 16384;
// A streamed movie whose video lags its clock by more than this waits for data.
constexpr f64 kBufferingLag = 2.0;
// Without a graphics device (tools, tests without a window) pictures up to this side open.
constexpr u32 kLargestPictureWithoutDevice = 8192;

// Hands the bytes of the file's buffer beyond the read position to the sync layer, at most
// one chunk, and advances the position. Every byte of the data is fed: the data counts as
// consumed when the read position reaches the buffered size. Signed 64-bit arithmetic, so
// an empty buffer or a position beyond it feeds nothing.
u32 FeedSync(const u8 *data, u32 bufferedSize, u32 &readPosition, ogg_sync_state &sync)
{
    if (!data)
        return 0;
    s64 n = (s64)bufferedSize - (s64)readPosition;
    if (n <= 0)
        return 0;
    if (n > kFeedChunk)
        n = kFeedChunk;
    char *into = ogg_sync_buffer(&sync, (long)n);
    if (!into)
        return 0;
    std::memcpy(into, data + readPosition, (size_t)n);
    ogg_sync_wrote(&sync, (long)n);
    readPosition += (u32)n;
    return (u32)n;
}

u32 StreamWindowSize()
{
    FileManager *manager = FileContext::Get().fileManager;
    return manager ? manager->GetStreamWindowSize() : File::kStreamWindowSize;
}

u32 LargestPicture()
{
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    const u32 largest = device ? device->caps.maxTextureSize : 0;
    return largest ? largest : kLargestPictureWithoutDevice;
}

void SetPostProcessingLevel(MOVTheoraDecoder &d, s32 level)
{
    theora_control(&d.theoraState, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
}

// Byte offsets of the colour components in a pixel of the texture's layout; alpha -1 when
// the layout has none. False for layouts the conversion does not write.
struct PixelLayout
{
    s32 r, g, b, a;
};

bool GetPixelLayout(u8 format, PixelLayout &out)
{
    switch (format)
    {
    case kPixelFormatRGB:
        out = {0, 1, 2, -1};
        return true;
    case kPixelFormatBGR:
        out = {2, 1, 0, -1};
        return true;
    case kPixelFormatRGBA:
    case kPixelFormatRGBA2:
        out = {0, 1, 2, 3};
        return true;
    case kPixelFormatBGRA:
    case kPixelFormatBGRA2:
        out = {2, 1, 0, 3};
        return true;
    case kPixelFormatARGB:
    case kPixelFormatARGB2:
        out = {1, 2, 3, 0};
        return true;
    case kPixelFormatABGR:
    case kPixelFormatABGR2:
        out = {3, 2, 1, 0};
        return true;
    default:
        return false;
    }
}

inline u8 Clamp255(s32 v)
{
    return (u8)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Appends up to `frames` sample frames of the decoder's planes to the block, interleaved by
// channel, while the block holds at most `limit` samples; the frames appended. The room is
// made once for the whole block, never a growth step per sample.
u32 AppendInterleaved(Array<s16, kMemMovies> &block, float **pcm, u32 frames, u32 channels, u32 limit)
{
    const u32 room = block.count < limit ? (limit - block.count) / channels : 0;
    const u32 taken = frames < room ? frames : room;
    if (taken == 0 || (block.count + taken * channels > block.capacity && !block.SetCapacity(limit)))
        return 0;
    for (u32 i = 0; i < taken; ++i)
    {
        for (u32 c = 0; c < channels; ++c)
            block.Add(MOVMovie::ToSample(pcm[c][i]));
    }
    return taken;
}

// The key's accepted range of one component: the tolerance on both sides, within 0..255.
inline bool InKeyRange(u8 value, s32 key, s32 tolerance)
{
    const s32 below = tolerance < key ? tolerance : key;
    const s32 above = tolerance < 255 - key ? tolerance : 255 - key;
    return value >= key - below && value <= key + above;
}
} // namespace

bool MOVMovie::MatchesKey(u8 r, u8 g, u8 b, u32 key)
{
    const s32 tolerance = (s32)(key & 0xFF);
    return InKeyRange(r, (s32)(key >> 24), tolerance) &&
           InKeyRange(g, (s32)((key >> 16) & 0xFF), tolerance) &&
           InKeyRange(b, (s32)((key >> 8) & 0xFF), tolerance);
}

s16 MOVMovie::ToSample(f32 value)
{
    if (value > 1.0f)
        return 32767;
    if (value < -1.0f)
        return -32767;
    return (s16)std::floor(value * 32767.0f + 0.5f);
}

// ---- Open and close ----

bool MOVMovie::Open(const char *path)
{
    if (!decoder)
    {
        decoder = QEL_NEW(MOVTheoraDecoder, kMemMovies);
        if (!decoder)
        {
            Log::Error(kLogNone, "Not enough memory to allocate movie");
            return false;
        }
        std::memset(static_cast<void *>(decoder), 0, sizeof(MOVTheoraDecoder));
    }
    MOVTheoraDecoder &d = *decoder;
    d.readPosition = 0;
    // A deferred open kept its file, which goes on filling: it is read again as it is.
    const bool opened = file.IsOpen() || (path ? file.OpenForRead(path, true, "", true, 0, true)
                                               : OpenFileForLoad(file, true, nullptr, false));
    if (!opened)
        return false;
    file.Lock(true);
    const bool empty = file.GetSize() == 0;
    file.Lock(false);
    if (empty)
    {
        SetFlag(kFlagOpenDeferred);
        return true;
    }
    ClearFlag(kFlagOpenDeferred);
    ogg_sync_init(&d.sync);
    d.syncReady = true;
    vorbis_info_init(&d.vorbisInfo);
    vorbis_comment_init(&d.vorbisComment);
    theora_comment_init(&d.theoraComment);
    theora_info_init(&d.theoraInfo);

    const bool headersRead = ReadHeaders() && d.theoraHeaders;
    if (headersRead && d.theoraInfo.width <= LargestPicture() && d.theoraInfo.height <= LargestPicture())
    {
        FinishHeaders();
        return true;
    }
    // Close clears only the codecs whose stream was found.
    if (!d.theoraHeaders)
    {
        theora_info_clear(&d.theoraInfo);
        theora_comment_clear(&d.theoraComment);
    }
    if (!d.vorbisHeaders)
    {
        vorbis_info_clear(&d.vorbisInfo);
        vorbis_comment_clear(&d.vorbisComment);
    }
    // Headers that are still arriving: the next GetTexture tries again with more data. A
    // picture larger than the device's textures is refused whatever follows.
    if (!headersRead && IsFileStreamed())
    {
        SetFlag(kFlagOpenDeferred);
        Close();
        return true;
    }
    Close();
    return false;
}

bool MOVMovie::ReadHeaders()
{
    MOVTheoraDecoder &d = *decoder;
    // The pages that begin streams: the first packet of each says which codec it carries.
    while (!d.dataPagesReached)
    {
        file.Lock(true);
        const u32 fed = FeedSync(file.GetData(), file.GetSize(), d.readPosition, d.sync);
        file.Lock(false);
        if (!fed)
            break;
        while (!d.dataPagesReached && ogg_sync_pageout(&d.sync, &d.page) > 0)
        {
            if (!ogg_page_bos(&d.page))
            {
                if (d.theoraHeaders)
                    ogg_stream_pagein(&d.theoraStream, &d.page);
                if (d.vorbisHeaders)
                    ogg_stream_pagein(&d.vorbisStream, &d.page);
                d.dataPagesReached = true;
                break;
            }
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&d.page));
            ogg_stream_pagein(&test, &d.page);
            if (ogg_stream_packetout(&test, &d.packet) <= 0)
            {
                ogg_stream_clear(&test);
                continue;
            }
            d.bytesConsumed += (u64)d.packet.bytes;
            if (!d.theoraHeaders && theora_decode_header(&d.theoraInfo, &d.theoraComment, &d.packet) >= 0)
            {
                std::memcpy(&d.theoraStream, &test, sizeof(test));
                d.theoraHeaders = 1;
            }
            else if (!d.vorbisHeaders &&
                     vorbis_synthesis_headerin(&d.vorbisInfo, &d.vorbisComment, &d.packet) >= 0)
            {
                std::memcpy(&d.vorbisStream, &test, sizeof(test));
                d.vorbisHeaders = 1;
            }
            else
            {
                ogg_stream_clear(&test);
            }
        }
    }

    // The remaining header packets of both streams.
    while ((d.theoraHeaders && d.theoraHeaders < 3) || (d.vorbisHeaders && d.vorbisHeaders < 3))
    {
        s32 got;
        while (d.theoraHeaders && d.theoraHeaders < 3 &&
               (got = ogg_stream_packetout(&d.theoraStream, &d.packet)))
        {
            d.bytesConsumed += (u64)d.packet.bytes;
            if (got < 0 || theora_decode_header(&d.theoraInfo, &d.theoraComment, &d.packet) < 0)
                return false;
            ++d.theoraHeaders;
        }
        while (d.vorbisHeaders && d.vorbisHeaders < 3 &&
               (got = ogg_stream_packetout(&d.vorbisStream, &d.packet)))
        {
            d.bytesConsumed += (u64)d.packet.bytes;
            if (got < 0 || vorbis_synthesis_headerin(&d.vorbisInfo, &d.vorbisComment, &d.packet) < 0)
                return false;
            ++d.vorbisHeaders;
        }
        if (ogg_sync_pageout(&d.sync, &d.page) > 0)
        {
            if (d.theoraHeaders)
                ogg_stream_pagein(&d.theoraStream, &d.page);
            if (d.vorbisHeaders)
                ogg_stream_pagein(&d.vorbisStream, &d.page);
        }
        else
        {
            file.Lock(true);
            const u32 fed = FeedSync(file.GetData(), file.GetSize(), d.readPosition, d.sync);
            file.Lock(false);
            if (!fed)
                return false;
        }
    }
    return true;
}

void MOVMovie::FinishHeaders()
{
    MOVTheoraDecoder &d = *decoder;
    theora_decode_init(&d.theoraState, &d.theoraInfo);
    theora_control(&d.theoraState, TH_DECCTL_GET_PPLEVEL_MAX, &d.postProcessingMax,
                   sizeof(d.postProcessingMax));
    d.postProcessingLevel = d.postProcessingMax;
    SetPostProcessingLevel(d, d.postProcessingLevel);
    d.postProcessingStep = 0;
    d.pictureDecoded = false;
    d.framesTaken = 0;
    d.lastKeyframe = 0;
    d.decodersReady = true;
    // The header's rate and channel count size the room for the samples and reach the sound
    // device, and a decoder libvorbis could not set up must not decode (it would take the
    // codebooks it left half made): a track the device does not play, or cannot be decoded,
    // is dropped and the picture plays alone. A track of more channels than the stream slots
    // play would be decoded for nothing, all of its channels (up to 255) kept in one block
    // the device never takes. (The Vorbis header reader has refused rates and channel counts
    // of 0.)
    const char *const label = name.IsEmpty() ? externalPath.GetBuffer() : name.GetBuffer();
    if (d.vorbisHeaders && (u64)d.vorbisInfo.rate > SNDDevice::kMaxSampleRate)
    {
        Log::WarningF(
            kLogLoadSave,
            "Movie '%s': its sound track's rate (%llu Hz) is more than sound devices play: it plays "
            "without sound",
            label, (unsigned long long)d.vorbisInfo.rate);
        DropSoundTrack();
    }
    else if (d.vorbisHeaders && (u32)d.vorbisInfo.channels > SNDDevice::kMaxChannels)
    {
        Log::WarningF(kLogLoadSave,
                      "Movie '%s': its sound track has %d channels, more than sound devices play: it plays "
                      "without sound",
                      label, d.vorbisInfo.channels);
        DropSoundTrack();
    }
    else if (d.vorbisHeaders && vorbis_synthesis_init(&d.vorbisDsp, &d.vorbisInfo) != 0)
    {
        Log::WarningF(kLogLoadSave, "Movie '%s': its sound track cannot be decoded: it plays without sound",
                      label);
        DropSoundTrack();
    }
    if (d.vorbisHeaders)
    {
        vorbis_block_init(&d.vorbisDsp, &d.vorbisBlock);
        SetAudioFormat((u32)d.vorbisInfo.channels, (u32)d.vorbisInfo.rate);
        // Room for a second of sound beyond what waits, the most one block of the audio step
        // holds. An open after a rewind finds that room there already: it is not added again.
        LockAudio();
        const u64 room = (u64)audioSamples.count + GetAudioBlockLimit();
        if (room > audioSamples.capacity)
            audioSamples.SetCapacity((u32)room);
        UnlockAudio();
    }
    else
    {
        vorbis_info_clear(&d.vorbisInfo);
        vorbis_comment_clear(&d.vorbisComment);
    }
    QueuePages();
    const theora_info &info = d.theoraInfo;
    framesPerSecond = info.fps_denominator ? (f64)info.fps_numerator / (f64)info.fps_denominator : 0.0;
    frameWidth = (u16)info.width;
    frameHeight = (u16)info.height;
    frameDuration = std::fabs(framesPerSecond) < 1e-6 ? 0.0 : 1.0 / framesPerSecond;
    catchUpSpan = frameDuration;
}

void MOVMovie::DropSoundTrack()
{
    ogg_stream_clear(&decoder->vorbisStream);
    decoder->vorbisHeaders = 0;
}

void MOVMovie::Close()
{
    LockAudio();
    audioReady.store(false, std::memory_order_release);
    audioSamples.count = 0;
    UnlockAudio();
    if (!decoder)
        return;
    MOVTheoraDecoder &d = *decoder;
    if (d.vorbisHeaders)
    {
        ogg_stream_clear(&d.vorbisStream);
        if (d.decodersReady)
        {
            vorbis_block_clear(&d.vorbisBlock);
            vorbis_dsp_clear(&d.vorbisDsp);
        }
        vorbis_comment_clear(&d.vorbisComment);
        vorbis_info_clear(&d.vorbisInfo);
        d.vorbisHeaders = 0;
    }
    d.audioReady = false;
    d.audioTime = 0.0;
    if (d.theoraHeaders)
    {
        ogg_stream_clear(&d.theoraStream);
        if (d.decodersReady)
            theora_clear(&d.theoraState);
        theora_comment_clear(&d.theoraComment);
        theora_info_clear(&d.theoraInfo);
        d.theoraHeaders = 0;
    }
    d.bytesConsumed = 0;
    d.videoGranulePosition = 0;
    d.videoFrameReady = false;
    d.pictureDecoded = false;
    d.videoTime = 0.0;
    d.decodersReady = false;
    std::memset(&d.theoraState, 0, sizeof(d.theoraState));
    if (d.syncReady)
        ogg_sync_clear(&d.sync);
    d.syncReady = false;
    if (!HasFlag(kFlagOpenDeferred))
        file.Close();
    d.dataPagesReached = false;
    framesPerSecond = 0.0;
    d.readPosition = 0;
    audioChannels = 0;
    audioRate = 0;
}

// ---- Feeding ----

void MOVMovie::QueuePages()
{
    MOVTheoraDecoder &d = *decoder;
    while (ogg_sync_pageout(&d.sync, &d.page) > 0)
    {
        if (d.theoraHeaders)
            ogg_stream_pagein(&d.theoraStream, &d.page);
        if (d.vorbisHeaders)
            ogg_stream_pagein(&d.vorbisStream, &d.page);
    }
}

bool MOVMovie::FeedFromFile()
{
    MOVTheoraDecoder &d = *decoder;
    file.Lock(true);
    const u32 fed = FeedSync(file.GetData(), file.GetSize(), d.readPosition, d.sync);
    file.Lock(false);
    QueuePages();
    return fed != 0;
}

bool MOVMovie::HandleEndOfData(bool video)
{
    MOVTheoraDecoder &d = *decoder;
    const bool streamed = IsFileStreamed();
    file.Lock(true);
    const u32 size = file.GetSize();
    if (d.bytesConsumed > 0 && size == 0)
    {
        // Under the file's lock, which the file manager's thread holds when it sets the size.
        const u32 logicalSize = file.GetLogicalSize();
        file.Lock(false);
        if (streamed)
            SetFlag(kFlagBuffering);
        else
        {
            Pause();
            d.bytesConsumed = logicalSize;
        }
        return false;
    }
    if (d.readPosition >= size)
    {
        // Everything was fed: the window makes room for the data that follows.
        file.SetSize(0);
        d.readPosition = 0;
        file.Lock(false);
        return false;
    }
    if (streamed && d.readPosition > StreamWindowSize() / 2)
    {
        file.DropFront(d.readPosition);
        d.readPosition = 0;
        if (video)
        {
            file.Lock(false);
            return false;
        }
    }
    const bool fewWaiting = file.GetSize() - d.readPosition < kFeedChunk;
    file.Lock(false);
    if (fewWaiting && video && streamed)
    {
        if (GetClock() - d.videoTime > kBufferingLag)
            SetFlag(kFlagBuffering);
        else
            ClearFlag(kFlagBuffering);
        return false;
    }
    if (fewWaiting && !video)
        return false;
    FeedFromFile();
    return true;
}

// ---- Steps ----

bool MOVMovie::DecodeTheoraFrame()
{
    MOVTheoraDecoder &d = *decoder;
    if (HasFlag(kFlagOpenDeferred) || d.videoTime > GetClock() + frameDuration)
        return false;
    d.videoFrameReady = false;
    SetPostProcessingLevel(d, 0);
    d.postProcessingLevel += d.postProcessingStep;
    u32 frames = 1;
    const s32 shift = theora_granule_shift(&d.theoraInfo);
    while (d.theoraHeaders && !d.videoFrameReady)
    {
        const s32 got = ogg_stream_packetout(&d.theoraStream, &d.packet);
        if (got < 0)
            continue;
        if (got == 0)
        {
            if (!HandleEndOfData(true))
                break;
            continue;
        }
        // The granule position this packet's frame will carry.
        if (theora_packet_iskeyframe(&d.packet) == 1)
            d.lastKeyframe = d.framesTaken;
        const s64 frame = d.framesTaken++;
        const s64 granule = (d.lastKeyframe << shift) + (frame - d.lastKeyframe);
        d.bytesConsumed += (u64)d.packet.bytes;

        f64 lateness = 0.0;
        if (d.videoTime > 0.0)
        {
            d.videoGranulePosition = granule;
            d.videoTime = (f32)((f32)(frame + 1) * (f32)frameDuration);
            lateness = d.videoTime - GetClock();
            if (lateness < 0.0)
            {
                // Late: decoded as a reference for the frames that follow, not shown.
                ++frames;
                if (theora_decode_packetin(&d.theoraState, &d.packet) >= 0)
                    d.pictureDecoded = true;
                d.postProcessingStep = d.postProcessingLevel > 0 ? -1 : 0;
                continue;
            }
        }
        SetPostProcessingLevel(d, d.postProcessingLevel);
        // A packet the decoder refuses leaves its picture as it was. Before its first
        // picture there is none to show again: the next packet is taken instead.
        if (theora_decode_packetin(&d.theoraState, &d.packet) >= 0)
            d.pictureDecoded = true;
        else if (!d.pictureDecoded)
            continue;
        if (d.videoTime == 0.0)
        {
            d.videoGranulePosition = d.theoraState.granulepos;
            d.videoTime =
                (f64)(theora_granule_frame(&d.theoraState, d.videoGranulePosition) + 1) * frameDuration;
        }
        const theora_info &info = d.theoraInfo;
        if (info.fps_numerator && lateness > (f64)info.fps_denominator * 0.25 / (f64)info.fps_numerator)
            d.postProcessingStep = d.postProcessingLevel < d.postProcessingMax ? 1 : 0;
        if (catchUpFrames <= frames && frames < framesPerSecond)
        {
            catchUpFrames = frames;
            catchUpSpan = frames * frameDuration;
        }
        else
        {
            // Never below 0: a count that wrapped would turn the catch-up off for good.
            if (catchUpFrames)
                --catchUpFrames;
            catchUpSpan = 0.0;
        }
        d.videoFrameReady = true;
    }
    if (IsFileStreamed())
    {
        file.Lock(true);
        if (d.readPosition > StreamWindowSize() / 2)
        {
            file.DropFront(d.readPosition);
            d.readPosition = 0;
        }
        file.Lock(false);
    }
    return d.videoFrameReady;
}

bool MOVMovie::DecodeVorbisSamples()
{
    MOVTheoraDecoder &d = *decoder;
    if (!d.vorbisHeaders || HasFlag(kFlagOpenDeferred))
        return false;
    LockAudio();
    const bool waiting = audioSamples.count != 0;
    UnlockAudio();
    if (waiting)
    {
        // The sound device has not taken the previous block yet.
        d.audioReady = true;
        audioReady.store(true, std::memory_order_release);
        return true;
    }
    if (d.audioTime == 0.0)
    {
        d.audioTime = GetClock() - catchUpSpan;
        return true;
    }
    const u32 channels = (u32)d.vorbisInfo.channels;
    const f64 rate = (f64)d.vorbisInfo.rate;
    const u32 blockLimit = GetAudioBlockLimit();
    // Whole seconds of half a frame period: no minimum below two-second frames.
    s64 minimum = (s64)d.vorbisInfo.rate * (s64)(frameDuration * 0.5);
    do
    {
        float **pcm = nullptr;
        const s32 n = vorbis_synthesis_pcmout(&d.vorbisDsp, &pcm);
        if (n <= 0)
        {
            const s32 got = ogg_stream_packetout(&d.vorbisStream, &d.packet);
            if (got > 0)
            {
                d.bytesConsumed += (u64)d.packet.bytes;
                if (vorbis_synthesis(&d.vorbisBlock, &d.packet) == 0)
                    vorbis_synthesis_blockin(&d.vorbisDsp, &d.vorbisBlock);
            }
            else if (got == 0 && !HandleEndOfData(false))
                break;
            continue;
        }
        const bool late = d.audioTime + catchUpSpan + frameDuration < GetClock();
        u32 taken = (u32)n;
        if (!HasFlag(kFlagBuffering) && !late)
        {
            LockAudio();
            taken = AppendInterleaved(audioSamples, pcm, (u32)n, channels, blockLimit);
            UnlockAudio();
        }
        vorbis_synthesis_read(&d.vorbisDsp, (int)taken);
        d.audioTime += (f64)taken / rate;
        minimum -= taken;
        // A full block ends the step; the samples it had no room for wait in the decoder
        // until the sound device has taken it.
        if (taken < (u32)n)
            break;
    } while (minimum > 0 || d.audioTime <= GetClock() + catchUpSpan);

    LockAudio();
    d.audioReady = !HasFlag(kFlagBuffering) && audioSamples.count != 0;
    audioReady.store(d.audioReady, std::memory_order_release);
    UnlockAudio();
    return true;
}

bool MOVMovie::ConvertTheoraFrame()
{
    MOVTheoraDecoder &d = *decoder;
    // The decoder's output is read only once it holds a picture (see pictureDecoded).
    if (HasFlag(kFlagOpenDeferred) || !d.videoFrameReady || !d.pictureDecoded || !frameBuffer || !texture)
        return false;
    yuv_buffer yuv;
    if (theora_decode_YUVout(&d.theoraState, &yuv) != 0 || !yuv.y || !yuv.u || !yuv.v)
        return false;
    PixelLayout layout;
    if (!GetPixelLayout(texture->GetFormat(), layout))
        return false;
    const u32 bpp = texture->GetBytesPerPixel();
    const u32 encodedWidth = d.theoraInfo.width, encodedHeight = d.theoraInfo.height;
    const u32 pairs = (encodedWidth < textureWidth ? encodedWidth : textureWidth) / 2;
    const u32 rows = encodedHeight < textureHeight ? encodedHeight : textureHeight;
    if (!pairs || !rows)
        return false;
    // Every row and column read below lies within the planes the decoder reports.
    if (yuv.y_width < 0 || yuv.y_height < 0 || yuv.uv_width < 0 || yuv.uv_height < 0 ||
        (u32)yuv.y_width < 2 * pairs || (u32)yuv.y_height < encodedHeight || (u32)yuv.uv_width < pairs ||
        (u32)yuv.uv_height < (encodedHeight + 1) / 2)
        return false;
    const u64 pitch = (u64)textureWidth * bpp;
    for (u32 r = 0; r < rows; ++r)
    {
        // The picture is written bottom-up.
        const u32 k = encodedHeight - 1 - r;
        const u8 *luma = yuv.y + (s64)k * yuv.y_stride;
        const u8 *cb = yuv.u + (s64)(k / 2) * yuv.uv_stride;
        const u8 *cr = yuv.v + (s64)(k / 2) * yuv.uv_stride;
        u8 *out = frameBuffer + r * pitch;
        for (u32 i = 0; i < pairs; ++i)
        {
            const s32 u = (s32)cb[i] - 128, v = (s32)cr[i] - 128;
            const s32 dr = (91881 * v) >> 16;
            const s32 dg = -((22553 * u) >> 16) - ((46801 * v) >> 16);
            const s32 db = (116129 * u) >> 16;
            for (u32 half = 0; half < 2; ++half)
            {
                const s32 y = luma[2 * i + half];
                out[layout.r] = Clamp255(y + dr);
                out[layout.g] = Clamp255(y + dg);
                out[layout.b] = Clamp255(y + db);
                out += bpp;
            }
        }
    }
    if (bpp >= 4 && layout.a >= 0 && HasFlag(kFlagTransparentColor))
    {
        for (u32 r = 0; r < rows; ++r)
        {
            u8 *out = frameBuffer + r * pitch;
            for (u32 x = 0; x < 2 * pairs; ++x, out += bpp)
                out[layout.a] =
                    MatchesKey(out[layout.r], out[layout.g], out[layout.b], transparentColor) ? 0 : 255;
        }
    }
    return true;
}

// ---- Queries ----

f32 MOVMovie::GetPlaybackProgress() const
{
    if (movieKind != kKindTheora || !decoder)
        return 0.0f;
    // The size under the file's lock, which the file manager's thread holds when it learns
    // a streamed file's size; the count consumed is the player thread's, read atomically.
    File &f = const_cast<File &>(file);
    f.Lock(true);
    const u32 size = f.GetLogicalSize();
    f.Lock(false);
    if (size == 0)
        return 0.0f;
    const u64 consumed = decoder->bytesConsumed.load(std::memory_order_relaxed);
    if (consumed != size || IsFileStreamed())
    {
        const f32 share = (f32)((f64)consumed / (f64)size);
        return share < 0.99f ? share : 0.99f;
    }
    return 1.0f;
}

f32 MOVMovie::GetPlaybackCursor() const
{
    return movieKind == kKindTheora && decoder ? (f32)decoder->videoTime : 0.0f;
}

f64 MOVMovie::GetVideoTime() const
{
    return decoder ? decoder->videoTime : 0.0;
}

void MOVMovie::ResumeFromBuffering()
{
    if (decoder)
        decoder->audioTime = decoder->videoTime;
    ClearFlag(kFlagBuffering);
}

f32 MOVMovie::GetBufferingProgress() const
{
    if (movieKind != kKindTheora || !decoder)
        return 0.0f;
    File &f = const_cast<File &>(file);
    f.Lock(true);
    const u32 size = f.GetSize(), capacity = f.GetCapacity();
    f.Lock(false);
    if (size == 0)
        return 0.0f;
    if (!IsFileStreamed() || decoder->readPosition >= size)
        return 1.0f;
    if (capacity == 0)
        return 0.0f;
    const f32 share = (f32)size / (f32)capacity;
    return share < 0.99f ? share : 0.99f;
}

u32 MOVMovie::GetAudioBitrateUpper() const
{
    return movieKind == kKindTheora && decoder && decoder->vorbisHeaders
               ? (u32)decoder->vorbisInfo.bitrate_upper
               : 0;
}

u32 MOVMovie::GetAudioBitrateNominal() const
{
    return movieKind == kKindTheora && decoder && decoder->vorbisHeaders
               ? (u32)decoder->vorbisInfo.bitrate_nominal
               : 0;
}

u32 MOVMovie::GetAudioBitrateLower() const
{
    return movieKind == kKindTheora && decoder && decoder->vorbisHeaders
               ? (u32)decoder->vorbisInfo.bitrate_lower
               : 0;
}
