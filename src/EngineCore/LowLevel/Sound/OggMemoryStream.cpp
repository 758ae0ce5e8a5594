// OggMemoryStream: decodes Ogg Vorbis data held in memory into 16-bit PCM through vorbisfile.
#include "EngineCore/LowLevel/Sound/OggMemoryStream.h"

#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
constexpr u32 kPageHeaderBytes = 27;
constexpr u8 kBeginsStream = 0x02;
// Pages that look like the start of a stream but are not: past this many the data is
// refused rather than checked on (each check reads up to 64 KB).
constexpr u32 kMaxFalseStreamStarts = 64;

OggMemoryStream &Source(void *source)
{
    return *static_cast<OggMemoryStream *>(source);
}

// The length of the Ogg page at `page`, header and body, when it is whole within `left`
// bytes and its checksum is right, as the sync layer takes it (which looks at neither the
// version nor the flags); 0 otherwise.
u32 PageLength(const u8 *page, u32 left)
{
    if (left < kPageHeaderBytes)
        return 0;
    const u32 segments = page[26];
    const u32 headerBytes = kPageHeaderBytes + segments;
    if (left < headerBytes)
        return 0;
    u32 bodyBytes = 0;
    for (u32 i = 0; i < segments; ++i)
        bodyBytes += page[kPageHeaderBytes + i];
    if (left - headerBytes < bodyBytes)
        return 0;
    // libogg writes the checksum into the header it is given: a copy gets it.
    u8 header[kPageHeaderBytes + 255];
    std::memcpy(header, page, headerBytes);
    ogg_page copy = {header, (long)headerBytes, const_cast<u8 *>(page + headerBytes), (long)bodyBytes};
    ogg_page_checksum_set(&copy);
    return std::memcmp(header + 22, page + 22, 4) == 0 ? headerBytes + bodyBytes : 0;
}
} // namespace

// The callbacks over the record's block: the record hands itself to vorbisfile as the data
// source.
struct OggMemorySource
{
    static size_t Read(void *out, size_t elementSize, size_t elementCount, void *source);
    static int Seek(void *source, ogg_int64_t offset, int origin);
    static int Close(void *) { return 0; }
    static long Tell(void *source);
};

const ov_callbacks &OggMemoryStream::GetCallbacks()
{
    static const ov_callbacks callbacks = {OggMemorySource::Read, OggMemorySource::Seek,
                                           OggMemorySource::Close, OggMemorySource::Tell};
    return callbacks;
}

void OggMemoryStream::Clear()
{
    std::memset(static_cast<void *>(this), 0, sizeof(*this));
}

bool OggMemoryStream::Open(const void *bytes, u32 byteCount)
{
    data = static_cast<const u8 *>(bytes);
    size = byteCount;
    position = 0;
    decoderFailed = false;
    callbacks = GetCallbacks();
    if (!LaterLinksOpen())
    {
        Log::Warning(kLogSound, "Ogg Vorbis data refused: a link of its chained stream has damaged headers");
        return false;
    }
    if (ov_open_callbacks(this, &decoder, nullptr, 0, callbacks) != 0)
        return false;
    info = ov_info(&decoder, -1);
    comment = ov_comment(&decoder, -1);
    return true;
}

// vorbisfile opens a chained stream by reading the headers of each later link, and when
// those are damaged it forgets the list of serial numbers it made for them (libvorbisfile
// 1.3.7 leaks it). Every link that begins after the first is opened here beforehand, over
// the bytes from its first page on, by the library's header reader alone, which gives back
// what it took whatever the outcome. A link begins at a whole page that starts a stream
// and does not follow another such page; the first one is the library's own to open.
bool OggMemoryStream::LaterLinksOpen()
{
    const u8 *const bytes = data;
    const u32 byteCount = size;
    bool firstFound = false, linksOpen = true;
    u32 starterEnd = 0, falseStarts = 0;
    for (u32 at = 0; linksOpen && byteCount - at >= kPageHeaderBytes;)
    {
        const void *found = memmem(bytes + at, byteCount - at, "OggS", 4);
        if (!found)
            break;
        const u32 page = (u32)(static_cast<const u8 *>(found) - bytes);
        at = page + 1;
        if (byteCount - page < kPageHeaderBytes || !(bytes[page + 5] & kBeginsStream))
            continue;
        const u32 length = PageLength(bytes + page, byteCount - page);
        if (!length)
        {
            linksOpen = ++falseStarts <= kMaxFalseStreamStarts;
            continue;
        }
        const bool beginsLink = page != starterEnd || !firstFound;
        starterEnd = page + length;
        if (!beginsLink)
            continue;
        if (!firstFound)
        {
            firstFound = true;
            continue;
        }
        data = bytes + page;
        size = byteCount - page;
        position = 0;
        linksOpen = ov_test_callbacks(this, &decoder, nullptr, 0, callbacks) == 0;
        if (linksOpen)
            ov_clear(&decoder);
    }
    data = bytes;
    size = byteCount;
    position = 0;
    return linksOpen;
}

void OggMemoryStream::Close()
{
    ov_clear(&decoder);
    data = nullptr;
    size = 0;
    position = 0;
    std::memset(&callbacks, 0, sizeof(callbacks));
    // They point into the decoder's state, which ov_clear freed.
    info = nullptr;
    comment = nullptr;
    decoderFailed = false;
}

// libvorbis leaves the codebooks it could not finish when it fails to set up a decoder, and a
// second set-up takes them as they are: its residue decoder then divides by zero. vorbisfile
// sets the decoder up again at the next read or seek, so the stream takes none.
void OggMemoryStream::NoteFailure(long result)
{
    if (result == OV_EBADLINK)
        decoderFailed = true;
}

s32 OggMemoryStream::Read(void *out, s32 length)
{
    if (decoderFailed)
        return -1;
    if (length <= 0)
        return 0;
    char *bytes = static_cast<char *>(out);
    s32 done = 0;
    while (done < length)
    {
        int link = 0;
        const long n = ov_read(&decoder, bytes + done, length - done, 0, 2, 1, &link);
        if (n < 0)
        {
            NoteFailure(n);
            return -1;
        }
        if (n == 0)
            break;
        done += (s32)n;
    }
    return done;
}

bool OggMemoryStream::IsReady()
{
    return info && ov_seekable(&decoder);
}

bool OggMemoryStream::SeekBytes(u32 offset)
{
    if (!IsReady() || info->channels <= 0 || decoderFailed)
        return false;
    NoteFailure(ov_pcm_seek(&decoder, (ogg_int64_t)(offset / (u32)info->channels) / 2));
    return true;
}

bool OggMemoryStream::Rewind()
{
    if (!IsReady() || decoderFailed)
        return false;
    const int result = ov_pcm_seek(&decoder, 0);
    NoteFailure(result);
    return result >= 0;
}

// vorbisfile's position is -1 after a seek that failed, until a seek succeeds: it reads as the
// start. Its time query would look that position up before its table of links.
s64 OggMemoryStream::GetPositionSamples()
{
    const s64 position = IsReady() ? (s64)ov_pcm_tell(&decoder) : 0;
    return position > 0 ? position : 0;
}

namespace
{
// Bytes of 16-bit PCM for `samples` samples per channel, held at `limit`: a stream's
// granule positions come from its file and may claim any length.
s64 PCMBytes(s64 samples, int channels, s64 limit)
{
    if (samples <= 0 || channels <= 0)
        return 0;
    const s64 perSample = (s64)channels * 2;
    return samples > limit / perSample ? limit : samples * perSample;
}
} // namespace

u32 OggMemoryStream::GetPositionBytes()
{
    return IsReady() ? (u32)PCMBytes(GetPositionSamples(), info->channels, 0xFFFFFFFFll) : 0;
}

s32 OggMemoryStream::GetLengthBytes()
{
    if (!IsReady())
        return -1;
    const s64 total = (s64)ov_pcm_total(&decoder, -1);
    return total < 0 ? -1 : (s32)PCMBytes(total, info->channels, 0x7FFFFFFF);
}

s64 OggMemoryStream::GetLengthSamples()
{
    return IsReady() ? (s64)ov_pcm_total(&decoder, -1) : -1;
}

// The time of a later link of a chained stream is the links' lengths added and taken away:
// a rounding error below 0 reads as 0.
f32 OggMemoryStream::GetTime()
{
    const f64 time = IsReady() && GetPositionSamples() > 0 ? ov_time_tell(&decoder) : 0.0;
    return time > 0.0 ? (f32)time : 0.0f;
}

f32 OggMemoryStream::GetDuration()
{
    return IsReady() ? (f32)ov_time_total(&decoder, -1) : 0.0f;
}

u32 OggMemoryStream::GetChannels() const
{
    return info ? (u32)info->channels : 0;
}

u32 OggMemoryStream::GetRate() const
{
    return info ? (u32)info->rate : 0;
}

s32 OggMemoryStream::GetUpperBitrate() const
{
    return info ? (s32)info->bitrate_upper : 0;
}

s32 OggMemoryStream::GetNominalBitrate() const
{
    return info ? (s32)info->bitrate_nominal : 0;
}

s32 OggMemoryStream::GetLowerBitrate() const
{
    return info ? (s32)info->bitrate_lower : 0;
}

bool OggMemoryStream::IsSeekable()
{
    return ov_seekable(&decoder) != 0;
}

size_t OggMemorySource::Read(void *out, size_t elementSize, size_t elementCount, void *source)
{
    OggMemoryStream &stream = Source(source);
    const u64 wanted = (u64)elementSize * elementCount;
    const u32 left = stream.size - stream.position;
    const u32 n = wanted < left ? (u32)wanted : left;
    std::memcpy(out, stream.data + stream.position, n);
    stream.position += n;
    return n;
}

// Every origin keeps the position within the block; an unknown origin is refused.
int OggMemorySource::Seek(void *source, ogg_int64_t offset, int origin)
{
    OggMemoryStream &stream = Source(source);
    u32 base = 0;
    if (origin == SEEK_CUR)
        base = stream.position;
    else if (origin == SEEK_END)
        base = stream.size;
    else if (origin != SEEK_SET)
        return -1;
    if (offset >= 0)
        stream.position = offset < (ogg_int64_t)(stream.size - base) ? base + (u32)offset : stream.size;
    else
        stream.position = offset > -(ogg_int64_t)base ? base - (u32)(-offset) : 0;
    return 0;
}

long OggMemorySource::Tell(void *source)
{
    return (long)Source(source).position;
}
