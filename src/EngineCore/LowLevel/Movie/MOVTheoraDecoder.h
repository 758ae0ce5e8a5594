// MOVTheoraDecoder: the Ogg, Theora and Vorbis decoder state of a movie, private to the
// movie's sources so that the codec headers stay out of the movie's header.
#pragma once

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <atomic>

#include "EngineCore/LowLevel/Core/Types.h"

struct MOVTheoraDecoder
{
    ogg_packet packet;
    ogg_sync_state sync;
    ogg_page page;
    ogg_stream_state vorbisStream;
    ogg_stream_state theoraStream;
    theora_info theoraInfo;
    theora_comment theoraComment;
    theora_state theoraState;
    vorbis_info vorbisInfo;
    vorbis_dsp_state vorbisDsp;
    vorbis_block vorbisBlock;
    vorbis_comment vorbisComment;
    // 0 no stream; 1 to 3 header packets read.
    s32 theoraHeaders;
    s32 vorbisHeaders;
    // Set once the first page that does not begin a stream has been seen.
    bool dataPagesReached;
    // The sync layer's state exists (between Open and Close).
    bool syncReady;
    // The Theora and Vorbis decoders exist: every header was read.
    bool decodersReady;
    // Bytes of the file's buffer already handed to the sync layer.
    u32 readPosition;
    bool videoFrameReady;
    // The Theora decoder has decoded a packet since it was made: only then is its output a
    // picture. Before, libtheora's output points at memory the decoder never wrote.
    bool pictureDecoded;
    s64 videoGranulePosition;
    f64 videoTime;
    // Sizes of every packet taken from both streams, headers included. Counted by the
    // thread that decodes and read by the main thread's progress query without the decoder
    // lock: atomic, as a count one step old makes as good a reading.
    std::atomic<u64> bytesConsumed;
    s32 postProcessingMax;
    s32 postProcessingLevel;
    s32 postProcessingStep;
    // Set by the thread that decodes and cleared by the main thread when the sound device
    // takes or drops the block (MOVMovie::ClearAudio): atomic.
    std::atomic<bool> audioReady;
    f64 audioTime;
    // Data packets the Theora decoder has taken, and the index of the last keyframe among
    // them: the granule position of the next frame, which the legacy interface does not
    // report before decoding it.
    s64 framesTaken;
    s64 lastKeyframe;
};
