// QMBINFrame: the frame writer and the search for frames in a received byte stream.
#include "ClientCore/Network/QMBIN/QMBINFrame.h"

#include "EngineCore/LowLevel/Core/Buffer.h"

#include <cstring>

namespace
{
u32 ReadU32(const u8 *at)
{
    return u32(at[0]) | u32(at[1]) << 8 | u32(at[2]) << 16 | u32(at[3]) << 24;
}

// Either magic at `at`: "SMN3" or "SMS3".
bool IsMagic(const u8 *at)
{
    return at[0] == 'S' && at[1] == 'M' && (at[2] == 'N' || at[2] == 'S') && at[3] == '3';
}
} // namespace

bool QMBINFrame::AppendFrame(Buffer &out, const char *magic, u8 letter, u32 id1, u32 id2, u32 length,
                             const void *payload)
{
    const u32 start = out.GetSize();
    if (out.MakeRoom(kHeaderSize + (payload ? length : 0)) && out.Append(kMagicSize, magic) &&
        out.AppendU8(letter) && out.AppendU32(length) && out.AppendU32(id1) && out.AppendU32(id2) &&
        (!payload || out.Append(length, payload)))
        return true;
    out.SetSize(start);
    return false;
}

QMBINFrame::FindResult QMBINFrame::FindFrame(const u8 *bytes, u32 size, u32 position, Header &header)
{
    std::memset(&header, 0, sizeof(header));
    if (!bytes || position >= size)
        return kNoFrame;
    // The earliest magic of either kind wins: a magic-like run inside a later payload
    // never beats the real header before it.
    u32 match = position;
    for (;; ++match)
    {
        if (u64(match) + kMagicSize > size)
            return kNoFrame;
        const void *found = std::memchr(bytes + match, 'S', size - match);
        if (!found)
            return kNoFrame;
        match = u32(static_cast<const u8 *>(found) - bytes);
        if (u64(match) + kMagicSize <= size && IsMagic(bytes + match))
            break;
    }
    header.start = match;
    if (u64(match) + kHeaderSize > size)
        return kIncomplete;
    const u8 *at = bytes + match;
    header.letter = at[4];
    header.length = ReadU32(at + 5);
    header.id1 = ReadU32(at + 9);
    header.id2 = ReadU32(at + 13);
    if (header.length > kMaxPayload)
        return kTooLong;
    const u64 end = u64(match) + kHeaderSize + header.length;
    if (end > size)
        return kIncomplete;
    header.end = u32(end);
    return kFound;
}

u32 QMBINFrame::ReadFrames(const u8 *bytes, u32 size, FrameHandler handle, void *user, bool &tooLong)
{
    tooLong = false;
    u32 consumed = 0;
    Header header;
    for (;;)
    {
        const FindResult result = FindFrame(bytes, size, consumed, header);
        if (result == kFound)
        {
            if (handle)
                handle(bytes, header, user);
            consumed = header.end;
            continue;
        }
        if (result == kTooLong)
            tooLong = true;
        else if (result == kIncomplete)
            consumed = header.start;
        // No magic: only a tail that may still become one is kept.
        else if (size - consumed >= kMagicSize)
            consumed = size - (kMagicSize - 1);
        return consumed;
    }
}
