// Helpers of the movie tests: a movie's decoding steps run on the test's thread, Ogg Theora
// and Vorbis files written with libtheora's encoder and vorbisenc (a moving test pattern and
// a tone), and the reference decoding of their Theora packets with libtheora's own calls.
#pragma once

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace MovieTest
{
// The serial numbers of the streams WriteMovie writes.
constexpr u32 kVideoSerial = 0x7123;
constexpr u32 kAudioSerial = 0x7456;

// One pass of the player thread over this movie alone, with its clock advanced first, on the
// caller's thread.
inline void StepMovie(MOVMovie *movie, f64 seconds)
{
    movie->LockDecoder();
    movie->AdvanceClock(seconds);
    movie->DecodeAudio();
    movie->DecodeVideo();
    movie->ConvertFrame();
    movie->UnlockDecoder();
}

struct MovieSettings
{
    // The visible picture; the encoded picture is rounded up to multiples of 16.
    u32 width = 320;
    u32 height = 240;
    u32 fpsNumerator = 25;
    u32 fpsDenominator = 1;
    u32 frames = 50;
    bool video = true;
    // A sound track of a tone, mono or stereo; none when channels is 0.
    u32 channels = 1;
    u32 rate = 22050;
    f32 toneHz = 440.0f;
    // Noise over the top-left 64 x 64 pixels, which makes every frame cost some kilobytes.
    bool noise = false;
};

// The luma of the test pattern: vertical bars of eight levels that move one pixel a frame,
// and a bright square in the top-left quarter.
inline u8 PatternLuma(u32 x, u32 y, u32 frame, u32 width, u32 height)
{
    if (x < width / 4 && y < height / 4)
        return 235;
    return (u8)(16 + ((x + frame) * 8 / (width ? width : 1)) % 8 * 26);
}

// Blue-difference on the left half, red-difference on the right.
inline u8 PatternChroma(bool blue, u32 x, u32 width)
{
    const bool left = x < width / 4;
    return (u8)(blue == left ? 170 : 100);
}

class OggWriter
{
  public:
    void Pages(ogg_stream_state &stream, bool flush)
    {
        ogg_page page;
        while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
        {
            bytes.append((const char *)page.header, (size_t)page.header_len);
            bytes.append((const char *)page.body, (size_t)page.body_len);
        }
    }
    std::string bytes;
};

// The whole file in memory.
inline std::string WriteMovie(const MovieSettings &settings)
{
    OggWriter out;
    const u32 encodedWidth = (settings.width + 15) & ~15u, encodedHeight = (settings.height + 15) & ~15u;
    theora_info ti;
    theora_state td;
    theora_comment tc;
    ogg_stream_state videoStream, audioStream;
    ogg_packet op;
    ogg_stream_init(&videoStream, (int)kVideoSerial);
    ogg_stream_init(&audioStream, (int)kAudioSerial);

    if (settings.video)
    {
        theora_info_init(&ti);
        ti.width = encodedWidth;
        ti.height = encodedHeight;
        ti.frame_width = settings.width;
        ti.frame_height = settings.height;
        ti.offset_x = 0;
        ti.offset_y = 0;
        ti.fps_numerator = settings.fpsNumerator;
        ti.fps_denominator = settings.fpsDenominator;
        ti.aspect_numerator = 1;
        ti.aspect_denominator = 1;
        ti.colorspace = OC_CS_UNSPECIFIED;
        ti.pixelformat = OC_PF_420;
        ti.target_bitrate = 0;
        ti.quality = 48;
        ti.dropframes_p = 0;
        ti.quick_p = 1;
        ti.keyframe_auto_p = 1;
        ti.keyframe_frequency = 32;
        ti.keyframe_frequency_force = 32;
        ti.keyframe_data_target_bitrate = 0;
        ti.keyframe_auto_threshold = 80;
        ti.keyframe_mindistance = 8;
        ti.noise_sensitivity = 1;
        ti.sharpness = 0;
        theora_encode_init(&td, &ti);
        theora_encode_header(&td, &op);
        ogg_stream_packetin(&videoStream, &op);
        out.Pages(videoStream, true);
    }

    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_packet header[3];
    if (settings.channels)
    {
        vorbis_info_init(&vi);
        vorbis_encode_init_vbr(&vi, (long)settings.channels, (long)settings.rate, 0.2f);
        vorbis_comment_init(&vc);
        vorbis_analysis_init(&vd, &vi);
        vorbis_block_init(&vd, &vb);
        vorbis_analysis_headerout(&vd, &vc, &header[0], &header[1], &header[2]);
        ogg_stream_packetin(&audioStream, &header[0]);
        out.Pages(audioStream, true);
    }
    if (settings.video)
    {
        theora_comment_init(&tc);
        theora_encode_comment(&tc, &op);
        ogg_stream_packetin(&videoStream, &op);
        std::free(op.packet);
        theora_encode_tables(&td, &op);
        ogg_stream_packetin(&videoStream, &op);
        out.Pages(videoStream, true);
    }
    if (settings.channels)
    {
        ogg_stream_packetin(&audioStream, &header[1]);
        ogg_stream_packetin(&audioStream, &header[2]);
        out.Pages(audioStream, true);
    }

    std::vector<u8> y(encodedWidth * encodedHeight), u(encodedWidth * encodedHeight / 4),
        v(encodedWidth * encodedHeight / 4);
    const f64 seconds = (f64)settings.frames * settings.fpsDenominator / settings.fpsNumerator;
    const u64 totalSamples = (u64)(seconds * settings.rate);
    u64 samplesWritten = 0;
    for (u32 f = 0; f < settings.frames; ++f)
    {
        if (settings.channels)
        {
            const u64 until = (u64)((f64)(f + 1) / settings.frames * (f64)totalSamples);
            const u32 n = (u32)(until - samplesWritten);
            if (n)
            {
                float **buffer = vorbis_analysis_buffer(&vd, (int)n);
                for (u32 i = 0; i < n; ++i)
                {
                    const f32 s = 0.5f * (f32)std::sin(2.0 * M_PI * settings.toneHz *
                                                       (f64)(samplesWritten + i) / settings.rate);
                    for (u32 c = 0; c < settings.channels; ++c)
                        buffer[c][i] = s;
                }
                vorbis_analysis_wrote(&vd, (int)n);
                samplesWritten = until;
            }
            if (f + 1 == settings.frames)
                vorbis_analysis_wrote(&vd, 0);
            while (vorbis_analysis_blockout(&vd, &vb) == 1)
            {
                vorbis_analysis(&vb, nullptr);
                vorbis_bitrate_addblock(&vb);
                while (vorbis_bitrate_flushpacket(&vd, &op))
                    ogg_stream_packetin(&audioStream, &op);
            }
            // Each frame's sound goes ahead of its picture, as players expect.
            out.Pages(audioStream, true);
        }
        if (settings.video)
        {
            for (u32 row = 0; row < encodedHeight; ++row)
                for (u32 x = 0; x < encodedWidth; ++x)
                {
                    u8 &luma = y[row * encodedWidth + x];
                    luma = PatternLuma(x, row, f, encodedWidth, encodedHeight);
                    if (settings.noise && x < 64 && row < 64)
                        luma =
                            (u8)(16 + ((x * 7919u + row * 104729u + f * 1299709u) * 2654435761u >> 24) % 200);
                }
            for (u32 row = 0; row < encodedHeight / 2; ++row)
                for (u32 x = 0; x < encodedWidth / 2; ++x)
                {
                    u[row * encodedWidth / 2 + x] = PatternChroma(true, x, encodedWidth / 2);
                    v[row * encodedWidth / 2 + x] = PatternChroma(false, x, encodedWidth / 2);
                }
            yuv_buffer yuv;
            yuv.y_width = (int)encodedWidth;
            yuv.y_height = (int)encodedHeight;
            yuv.y_stride = (int)encodedWidth;
            yuv.uv_width = (int)encodedWidth / 2;
            yuv.uv_height = (int)encodedHeight / 2;
            yuv.uv_stride = (int)encodedWidth / 2;
            yuv.y = y.data();
            yuv.u = u.data();
            yuv.v = v.data();
            theora_encode_YUVin(&td, &yuv);
            theora_encode_packetout(&td, f + 1 == settings.frames, &op);
            ogg_stream_packetin(&videoStream, &op);
            out.Pages(videoStream, false);
        }
    }
    out.Pages(videoStream, true);
    out.Pages(audioStream, true);
    ogg_stream_clear(&videoStream);
    ogg_stream_clear(&audioStream);
    if (settings.video)
    {
        theora_clear(&td);
        theora_comment_clear(&tc);
        theora_info_clear(&ti);
    }
    if (settings.channels)
    {
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    }
    return out.bytes;
}

// Gives the Ogg page that holds byte `at` of the file its checksum again after a change.
inline void ChecksumPageAround(std::string &bytes, size_t at)
{
    const size_t page = bytes.rfind("OggS", at);
    const long header = 27 + (u8)bytes[page + 26];
    long body = 0;
    for (long i = 0; i < header - 27; ++i)
        body += (u8)bytes[page + 27 + i];
    ogg_page og = {(unsigned char *)&bytes[page], header, (unsigned char *)&bytes[page + header], body};
    ogg_page_checksum_set(&og);
}

// The movie with another sample rate in its Vorbis identification header (the page that
// begins the sound track); the sound data is unchanged, which decodes whatever the rate says.
inline std::string WithAudioRate(std::string bytes, u32 rate)
{
    const size_t id = bytes.find("\x01vorbis");
    if (id == std::string::npos)
        return bytes;
    for (int i = 0; i < 4; ++i)
        bytes[id + 12 + i] = (char)(rate >> (8 * i));
    ChecksumPageAround(bytes, id);
    return bytes;
}

// The movie with another channel count in its Vorbis identification header (the byte before
// the rate); the sound data is unchanged. libvorbis decodes it as that many channels, those
// the packets do not describe silent.
inline std::string WithAudioChannels(std::string bytes, u8 channels)
{
    const size_t id = bytes.find("\x01vorbis");
    if (id == std::string::npos)
        return bytes;
    bytes[id + 11] = (char)channels;
    ChecksumPageAround(bytes, id);
    return bytes;
}

// Where a page of the file lies, and what its header says.
struct PageAt
{
    size_t at = 0, body = 0, bodyLength = 0;
    u32 serial = 0;
    u64 granule = 0;
    // The header type: 0x01 continued packet, 0x02 first page, 0x04 last page.
    u8 type = 0;
    size_t End() const { return body + bodyLength; }
};

// The page that starts at `at`; false when none starts there.
inline bool ReadPage(const std::string &bytes, size_t at, PageAt &page)
{
    if (at + 27 > bytes.size() || bytes.compare(at, 4, "OggS") != 0)
        return false;
    page.at = at;
    page.body = at + 27 + (u8)bytes[at + 26];
    page.bodyLength = 0;
    for (size_t i = at + 27; i < page.body && i < bytes.size(); ++i)
        page.bodyLength += (u8)bytes[i];
    page.serial = 0;
    page.granule = 0;
    for (int i = 3; i >= 0; --i)
        page.serial = page.serial << 8 | (u8)bytes[at + 14 + i];
    for (int i = 7; i >= 0; --i)
        page.granule = page.granule << 8 | (u8)bytes[at + 6 + i];
    page.type = (u8)bytes[at + 5];
    return true;
}

// The movie with every page of the sound track's data (a page of that stream whose granule
// position is past 0) written `times` times in a row. The sync layer takes each copy as a
// page of its own: the stream notes a gap and its packets decode again.
inline std::string WithAudioPagesRepeated(const std::string &bytes, u32 times)
{
    std::string out;
    PageAt page;
    size_t at = 0;
    for (; ReadPage(bytes, at, page); at = page.End())
    {
        const bool data = page.serial == kAudioSerial && page.granule != 0 && page.granule != ~0ull;
        for (u32 i = 0; i < (data ? times : 1); ++i)
            out += bytes.substr(at, page.End() - at);
    }
    return out + bytes.substr(at < bytes.size() ? at : bytes.size());
}

// The movie with a Vorbis setup header libvorbis cannot make a decoder of: vorbisenc's first
// codebook lists 256 code lengths of 5 bits from bit 130 of the header on (after its count,
// sync, size and two flags clear), and three codes of length 1 are more than a code tree holds.
// Empty when the header is not laid out so.
inline std::string WithBrokenCodebook(std::string bytes)
{
    const size_t setup = bytes.find("\x05vorbis");
    if (setup == std::string::npos || bytes.size() < setup + 20 || (bytes[setup + 16] & 0x03) != 0)
        return std::string();
    for (u32 bit = 130; bit < 145; ++bit)
        bytes[setup + bit / 8] &= (char)~(1 << (bit % 8));
    ChecksumPageAround(bytes, setup);
    return bytes;
}

// The movie with its first picture packet marked as a header (the packet's first bit), which
// libtheora's decoder refuses; the packets after it are unchanged. The first Theora page that
// begins with a packet other than a header starts with that packet. Empty when there is none.
inline std::string WithFirstPictureRefused(std::string bytes)
{
    PageAt page;
    for (size_t at = 0; ReadPage(bytes, at, page); at = page.End())
    {
        const size_t body = page.body;
        if (page.serial == kVideoSerial && !(page.type & 0x01) && page.bodyLength && body < bytes.size() &&
            !(bytes[body] & 0x80))
        {
            bytes[body] = (char)(bytes[body] | 0x80);
            ChecksumPageAround(bytes, body);
            return bytes;
        }
    }
    return std::string();
}

// The decoded planes of one frame, rows packed.
struct Planes
{
    u32 width = 0, height = 0;
    std::vector<u8> y, cb, cr;
};

// Every frame of the file's Theora stream, decoded with libtheora's calls at the
// decoder's highest post-processing level (the level a movie shows frames that are on
// time), and the number of Vorbis samples per channel the file holds.
struct Reference
{
    std::vector<Planes> frames;
    u64 audioSamples = 0;
};

inline Reference DecodeReference(const std::string &bytes)
{
    Reference result;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char *into = ogg_sync_buffer(&sync, (long)bytes.size());
    std::memcpy(into, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, (long)bytes.size());
    ogg_page page;
    ogg_packet packet;
    ogg_stream_state video, audio;
    bool haveVideo = false, haveAudio = false;
    theora_info ti;
    theora_comment tc;
    theora_state td;
    theora_info_init(&ti);
    theora_comment_init(&tc);
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
    int videoHeaders = 0, audioHeaders = 0;
    std::vector<ogg_page> pages;
    while (ogg_sync_pageout(&sync, &page) > 0)
    {
        if (ogg_page_bos(&page))
        {
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&page));
            ogg_stream_pagein(&test, &page);
            ogg_stream_packetout(&test, &packet);
            if (!haveVideo && theora_decode_header(&ti, &tc, &packet) >= 0)
            {
                video = test;
                haveVideo = true;
                videoHeaders = 1;
            }
            else if (!haveAudio && vorbis_synthesis_headerin(&vi, &vc, &packet) >= 0)
            {
                audio = test;
                haveAudio = true;
                audioHeaders = 1;
            }
            else
                ogg_stream_clear(&test);
            continue;
        }
        if (haveVideo)
            ogg_stream_pagein(&video, &page);
        if (haveAudio)
            ogg_stream_pagein(&audio, &page);
    }
    if (haveVideo)
    {
        while (videoHeaders < 3 && ogg_stream_packetout(&video, &packet) > 0)
        {
            theora_decode_header(&ti, &tc, &packet);
            ++videoHeaders;
        }
        theora_decode_init(&td, &ti);
        int level = 0;
        theora_control(&td, TH_DECCTL_GET_PPLEVEL_MAX, &level, sizeof(level));
        theora_control(&td, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));
        while (ogg_stream_packetout(&video, &packet) > 0)
        {
            theora_decode_packetin(&td, &packet);
            yuv_buffer yuv;
            theora_decode_YUVout(&td, &yuv);
            Planes planes;
            planes.width = (u32)yuv.y_width;
            planes.height = (u32)yuv.y_height;
            for (int row = 0; row < yuv.y_height; ++row)
                planes.y.insert(planes.y.end(), yuv.y + row * yuv.y_stride,
                                yuv.y + row * yuv.y_stride + yuv.y_width);
            for (int row = 0; row < yuv.uv_height; ++row)
            {
                planes.cb.insert(planes.cb.end(), yuv.u + row * yuv.uv_stride,
                                 yuv.u + row * yuv.uv_stride + yuv.uv_width);
                planes.cr.insert(planes.cr.end(), yuv.v + row * yuv.uv_stride,
                                 yuv.v + row * yuv.uv_stride + yuv.uv_width);
            }
            result.frames.push_back(planes);
        }
        theora_clear(&td);
        ogg_stream_clear(&video);
    }
    if (haveAudio)
    {
        while (audioHeaders < 3 && ogg_stream_packetout(&audio, &packet) > 0)
        {
            vorbis_synthesis_headerin(&vi, &vc, &packet);
            ++audioHeaders;
        }
        vorbis_dsp_state vd;
        vorbis_block vb;
        vorbis_synthesis_init(&vd, &vi);
        vorbis_block_init(&vd, &vb);
        while (ogg_stream_packetout(&audio, &packet) > 0)
        {
            if (vorbis_synthesis(&vb, &packet) == 0)
                vorbis_synthesis_blockin(&vd, &vb);
            float **pcm;
            int n;
            while ((n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0)
            {
                result.audioSamples += (u64)n;
                vorbis_synthesis_read(&vd, n);
            }
        }
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
        ogg_stream_clear(&audio);
    }
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    theora_comment_clear(&tc);
    theora_info_clear(&ti);
    ogg_sync_clear(&sync);
    return result;
}

// The conversion of one pixel of the reference planes: Y'CbCr to R, G, B in 16.16 fixed
// point with flooring shifts, each clamped to 0..255.
inline void ReferenceRGB(const Planes &p, u32 x, u32 row, u8 rgb[3])
{
    const s32 y = p.y[row * p.width + x];
    const s32 u = (s32)p.cb[(row / 2) * (p.width / 2) + x / 2] - 128;
    const s32 v = (s32)p.cr[(row / 2) * (p.width / 2) + x / 2] - 128;
    const s32 c[3] = {y + ((91881 * v) >> 16), y - ((22553 * u) >> 16) - ((46801 * v) >> 16),
                      y + ((116129 * u) >> 16)};
    for (int i = 0; i < 3; ++i)
        rgb[i] = (u8)(c[i] < 0 ? 0 : (c[i] > 255 ? 255 : c[i]));
}
} // namespace MovieTest
