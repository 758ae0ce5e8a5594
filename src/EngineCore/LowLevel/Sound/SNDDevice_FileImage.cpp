// SNDDevice: the check of WAV and AU sound files against the bytes they hold, and the image
// rebuilt from what the check found, the only form in which freealut sees them.
#include <cstring>

#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
constexpr u32 kRIFFHeaderBytes = 12;
constexpr u32 kChunkHeaderBytes = 8;
// The least a "fmt " chunk may hold. Longer ones are accepted, but nothing past these bytes is
// read or carried into the rebuilt image.
constexpr u32 kFormatBytes = 16;
constexpr u32 kAUHeaderBytes = 24;
// An AU data size that says "up to the end of the file".
constexpr u32 kAUSizeUnknown = 0xFFFFFFFFu;

constexpr u32 kWAVPCM = 1;
constexpr u32 kWAVMuLaw = 7;
constexpr u32 kAUMuLaw = 1;
constexpr u32 kAUPCM8 = 2;
constexpr u32 kAUPCM16 = 3;
constexpr u32 kAUALaw = 27;

u32 ReadU16LE(const u8 *p)
{
    return (u32)p[0] | (u32)p[1] << 8;
}

u32 ReadU32LE(const u8 *p)
{
    // Each byte is widened to u32 before its shift: as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

u32 ReadU32BE(const u8 *p)
{
    return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | (u32)p[3];
}

void PutU16LE(u8 *p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

void PutU32LE(u8 *p, u32 v)
{
    PutU16LE(p, v);
    PutU16LE(p + 2, v >> 16);
}

void PutU32BE(u8 *p, u32 v)
{
    p[0] = (u8)(v >> 24);
    p[1] = (u8)(v >> 16);
    p[2] = (u8)(v >> 8);
    p[3] = (u8)v;
}

// Compares exactly four bytes, with no terminator, so the caller must first know that four bytes
// are there.
bool IsChunk(const u8 *p, const char *id)
{
    return std::memcmp(p, id, 4) == 0;
}

// The chunks from byte 12 to the first data chunk, each within the file; the pad byte after
// a chunk of odd length is skipped unless the file ends there.
SNDDevice::FileImageCheck ReadWAV(const u8 *data, u32 size, SNDDevice::FileImageLayout &layout)
{
    if (size < kRIFFHeaderBytes)
        return SNDDevice::kFileImageCorrupt;
    if (!IsChunk(data + 8, "WAVE"))
        return SNDDevice::kFileImageUnsupported;
    bool formatFound = false;
    u32 at = kRIFFHeaderBytes;
    for (;;)
    {
        // `at` never passes `size`, here or after the steps below, so this subtraction cannot
        // wrap.
        if (size - at < kChunkHeaderBytes)
            return SNDDevice::kFileImageCorrupt;
        const u8 *chunk = data + at;
        const u32 length = ReadU32LE(chunk + 4);
        const u32 body = at + kChunkHeaderBytes;
        // Compared with what is left, not as body + length > size, which can wrap: body 20 and
        // length 0xFFFFFFF8 would add up to 12 and pass.
        if (length > size - body)
            return SNDDevice::kFileImageCorrupt;
        if (IsChunk(chunk, "fmt "))
        {
            if (length < kFormatBytes)
                return SNDDevice::kFileImageCorrupt;
            const u8 *format = data + body;
            // Bytes 8 to 13, the byte rate and block size, are not read: RebuildFileImage derives
            // them from these four fields.
            layout.encoding = ReadU16LE(format);
            layout.channels = ReadU16LE(format + 2);
            layout.rate = ReadU32LE(format + 4);
            layout.bits = ReadU16LE(format + 14);
            formatFound = true;
        }
        else if (IsChunk(chunk, "data"))
        {
            // The format must come before the data, since the search ends at the first data chunk.
            if (!formatFound)
                return SNDDevice::kFileImageCorrupt;
            layout.dataOffset = body;
            layout.dataSize = length;
            break;
        }
        at = body + length;
        // With body 20 and length 5, the next chunk starts at 26; in a file of 25 bytes `at` stays
        // 25 and the next pass reports it corrupt.
        if ((length & 1) && at < size)
            ++at;
    }
    const bool pcm = layout.encoding == kWAVPCM && (layout.bits == 8 || layout.bits == 16);
    const bool muLaw = layout.encoding == kWAVMuLaw && layout.bits == 8;
    return pcm || muLaw ? SNDDevice::kFileImageReadable : SNDDevice::kFileImageUnsupported;
}

// The header, and the data from its offset: its size, or the rest of the file when unknown.
SNDDevice::FileImageCheck ReadAU(const u8 *data, u32 size, SNDDevice::FileImageLayout &layout)
{
    if (size < kAUHeaderBytes)
        return SNDDevice::kFileImageCorrupt;
    const u32 offset = ReadU32BE(data + 4);
    const u32 length = ReadU32BE(data + 8);
    layout.encoding = ReadU32BE(data + 12);
    layout.rate = ReadU32BE(data + 16);
    layout.channels = ReadU32BE(data + 20);
    // This must precede the subtractions below, which would wrap for an offset beyond the file.
    if (offset < kAUHeaderBytes || offset > size)
        return SNDDevice::kFileImageCorrupt;
    layout.dataOffset = offset;
    // In a file of 1000 bytes with offset 28, an unknown size becomes 972.
    layout.dataSize = length == kAUSizeUnknown ? size - offset : length;
    if (layout.dataSize == 0 || layout.dataSize > size - offset)
        return SNDDevice::kFileImageCorrupt;
    // The AU header has no field for the sample width, so it follows from the encoding.
    switch (layout.encoding)
    {
    case kAUMuLaw:
    case kAUPCM8:
    case kAUALaw:
        layout.bits = 8;
        return SNDDevice::kFileImageReadable;
    case kAUPCM16:
        layout.bits = 16;
        return SNDDevice::kFileImageReadable;
    default:
        return SNDDevice::kFileImageUnsupported;
    }
}
} // namespace

SNDDevice::FileImageCheck SNDDevice::CheckFileImage(const void *data, u32 size, FileImageLayout &layout)
{
    // Cleared first, so that a refused file leaves no stale values in the caller's layout, though
    // fields read before the refusal stay set.
    std::memset(&layout, 0, sizeof(layout));
    const u8 *bytes = static_cast<const u8 *>(data);
    if (!bytes || size < 4)
        return kFileImageUnknownType;
    FileImageCheck check = kFileImageUnknownType;
    if (IsChunk(bytes, "RIFF"))
        check = ReadWAV(bytes, size, layout);
    else if (IsChunk(bytes, ".snd"))
    {
        // RebuildFileImage chooses the header and its byte order by this flag.
        layout.isAU = true;
        check = ReadAU(bytes, size, layout);
    }
    if (check != kFileImageReadable)
        return check;
    if (layout.channels == 0 || layout.rate == 0)
        return kFileImageCorrupt;
    if (layout.channels > 2 || layout.rate > kMaxSampleRate)
        return kFileImageUnsupported;
    return kFileImageReadable;
}

// The layout must come from a CheckFileImage of the same data that returned kFileImageReadable:
// offset and size are not checked again here.
bool SNDDevice::RebuildFileImage(const void *data, const FileImageLayout &layout, Buffer &out)
{
    u8 header[44];
    u32 headerBytes = 0;
    if (layout.isAU)
    {
        std::memcpy(header, ".snd", 4);
        PutU32BE(header + 4, kAUHeaderBytes);
        // The size found by the check, so an unknown size in the file never reaches the image.
        PutU32BE(header + 8, layout.dataSize);
        PutU32BE(header + 12, layout.encoding);
        PutU32BE(header + 16, layout.rate);
        PutU32BE(header + 20, layout.channels);
        headerBytes = kAUHeaderBytes;
    }
    else
    {
        // Two channels of 16 bits give 4 bytes a block, and at 44100 Hz 176400 bytes a second.
        const u32 blockBytes = layout.channels * layout.bits / 8;
        std::memcpy(header, "RIFF", 4);
        // The 44 header bytes less the 8 of the RIFF id and this field. A sum that wraps belongs
        // to a total that is refused below.
        PutU32LE(header + 4, 36 + layout.dataSize);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        PutU32LE(header + 16, kFormatBytes);
        PutU16LE(header + 20, layout.encoding);
        PutU16LE(header + 22, layout.channels);
        PutU32LE(header + 24, layout.rate);
        PutU32LE(header + 28, layout.rate * blockBytes);
        PutU16LE(header + 32, blockBytes);
        PutU16LE(header + 34, layout.bits);
        std::memcpy(header + 36, "data", 4);
        PutU32LE(header + 40, layout.dataSize);
        headerBytes = 44;
    }
    // Added in 64 bits, as a data size near the u32 limit plus the header would wrap to a small
    // total and pass the test.
    const u64 total = (u64)headerBytes + layout.dataSize;
    out.SetSize(0);
    return total <= 0xFFFFFFFFu - Buffer::kBlockHeaderSize && out.Reserve((u32)total) &&
           out.Append(headerBytes, header) &&
           out.Append(layout.dataSize, static_cast<const u8 *>(data) + layout.dataOffset);
}
