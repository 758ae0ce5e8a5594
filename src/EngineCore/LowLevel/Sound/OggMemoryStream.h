// OggMemoryStream: decodes Ogg Vorbis data held in memory into 16-bit PCM through vorbisfile.
#pragma once

#include <vorbis/vorbisfile.h>

#include "EngineCore/LowLevel/Core/Types.h"

// A plain record: Clear, then Open over a block that stays unchanged and alive until
// Close. PCM comes out as signed 16-bit little-endian samples, interleaved by channel.
// Used by one thread at a time.
class OggMemoryStream
{
  public:
    // Every byte 0: a record that answers as closed.
    void Clear();
    // False when vorbisfile cannot open the data as Ogg Vorbis, and, with a warning, when
    // a later link of a chained stream has damaged headers.
    bool Open(const void *bytes, u32 byteCount);
    void Close();

    // Up to `length` bytes of PCM: fewer only at the end of the stream, 0 at the end (and
    // for a length of 0 or less), -1 on a decoding error. Once the decoder could not be set
    // up, every read is -1 and every seek false.
    s32 Read(void *out, s32 length);
    // Positions and lengths are in bytes of PCM (held at what their types hold), times in
    // seconds. They need an open seekable stream; otherwise false, 0, -1 for the length, or
    // 0.0.
    bool SeekBytes(u32 offset);
    bool Rewind();
    u32 GetPositionBytes();
    s32 GetLengthBytes();
    // Samples per channel of the whole stream, -1 as GetLengthBytes.
    s64 GetLengthSamples();
    f32 GetTime();
    f32 GetDuration();

    // Of the current link; 0 without an open stream.
    u32 GetChannels() const;
    u32 GetRate() const;
    s32 GetUpperBitrate() const;
    s32 GetNominalBitrate() const;
    s32 GetLowerBitrate() const;
    bool IsSeekable();

    // Where vorbisfile's reads over the block stand, in bytes of the block.
    u32 GetSourcePosition() const { return position; }
    // The read, seek, close and tell functions over the block; the data source they take
    // is the record itself.
    static const ov_callbacks &GetCallbacks();

  private:
    friend struct OggMemorySource;
    bool IsReady();
    // Whether the headers of every link after the first of a chained stream open.
    bool LaterLinksOpen();
    // The decoder's position in samples per channel, 0 after a seek that failed.
    s64 GetPositionSamples();
    // Keeps a failure to set up the decoder (OV_EBADLINK), after which reads and seeks end.
    void NoteFailure(long result);

    OggVorbis_File decoder;
    const u8 *data;
    u32 size;
    u32 position;
    ov_callbacks callbacks;
    vorbis_info *info;
    vorbis_comment *comment;
    bool decoderFailed;
};
