// SNDDevice: the Ogg Vorbis encoder of microphone recordings.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <ctime>

#include "EngineCore/LowLevel/Sound/SNDSamples.h"

namespace
{
// PCM bytes fed to the analysis at a time, so that its buffer stays small.
constexpr u32 kChunkBytes = 16384;
constexpr u32 kMaxReserve = 0x4000000;

// False when the output could not grow. Pages beyond the room reserved for the recording
// at least double it, so that each does not copy the pages before it.
bool AppendPage(Buffer &out, const ogg_page &page)
{
    const u64 bytes = (u64)page.header_len + (u64)page.body_len;
    return bytes <= 0xFFFFFFFFu && out.MakeRoom((u32)bytes) &&
           out.Append((u32)page.header_len, page.header) && out.Append((u32)page.body_len, page.body);
}

// The Ogg, Vorbis and analysis states of one encoding, cleared together.
struct Encoder
{
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
};
} // namespace

bool SNDDevice::EncodeRecording(u32 rate)
{
    const u32 pcmBytes = recordingPCM.GetSize();
    const f64 expected = (f64)pcmBytes * recordingQuality;
    recordingEncoded.Empty(false);
    recordingEncoded.Reserve(expected < kMaxReserve ? (u32)expected : kMaxReserve);

    Encoder e;
    vorbis_info_init(&e.info);
    if (vorbis_encode_init_vbr(&e.info, 1, (long)rate, recordingQuality) != 0)
    {
        vorbis_info_clear(&e.info);
        return false;
    }
    vorbis_comment_init(&e.comment);
    vorbis_comment_add_tag(&e.comment, "ENCODER", "Vireo/Kalvex");
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    // Seeded by the second: recordings made within one second share their serial number.
    srand((unsigned)time(nullptr));
    ogg_stream_init(&e.stream, rand());

    ogg_packet header, commentHeader, codebooks;
    vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &commentHeader, &codebooks);
    ogg_stream_packetin(&e.stream, &header);
    ogg_stream_packetin(&e.stream, &commentHeader);
    ogg_stream_packetin(&e.stream, &codebooks);
    ogg_page page;
    bool stored = true;
    while (ogg_stream_flush(&e.stream, &page))
        stored = AppendPage(recordingEncoded, page) && stored;

    const u8 *pcm = recordingPCM.GetData();
    u32 consumed = 0;
    bool ended = false;
    bool drained = false;
    while (!ended && !drained)
    {
        const u32 left = pcmBytes - consumed;
        if (left >= 2)
        {
            const u32 samples = (left < kChunkBytes ? left : kChunkBytes) / 2;
            float **channels = vorbis_analysis_buffer(&e.dsp, (int)samples);
            for (u32 i = 0; i < samples; ++i)
            {
                channels[0][i] = (f32)SNDSamples::Read(pcm + consumed + 2 * i) / 32768.0f;
            }
            vorbis_analysis_wrote(&e.dsp, (int)samples);
            consumed += samples * 2;
        }
        else
        {
            vorbis_analysis_wrote(&e.dsp, 0);
            drained = true;
        }

        while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1)
        {
            vorbis_analysis(&e.block, nullptr);
            vorbis_bitrate_addblock(&e.block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&e.dsp, &packet))
            {
                ogg_stream_packetin(&e.stream, &packet);
                while (!ended && ogg_stream_pageout(&e.stream, &page))
                {
                    stored = AppendPage(recordingEncoded, page) && stored;
                    ended = ogg_page_eos(&page) != 0;
                }
            }
        }
    }
    // The end of the PCM closes the stream with its last page; whatever it holds still
    // goes out.
    while (!ended && ogg_stream_flush(&e.stream, &page))
    {
        stored = AppendPage(recordingEncoded, page) && stored;
        ended = ogg_page_eos(&page) != 0;
    }

    ogg_stream_clear(&e.stream);
    vorbis_block_clear(&e.block);
    vorbis_dsp_clear(&e.dsp);
    vorbis_comment_clear(&e.comment);
    vorbis_info_clear(&e.info);
    return stored;
}
