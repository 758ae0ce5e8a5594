// Frames of the binary protocol as bytes, written by the engine's own frame writer, for the
// fuzz targets and benchmarks that feed a connection what a peer sends, and read back from
// what a test's peer or server heard.
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

#include "ClientCore/Network/QMBIN/QMBINFrame.h"
#include "EngineCore/LowLevel/Core/Buffer.h"

namespace qmbinbytes
{
// A little-endian u32 appended to `out`.
inline void PutU32(std::string &out, u32 value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(value >> (8 * i)));
}

// A frame as a client's writer makes it.
inline std::string Frame(char letter, u32 id1, u32 id2, const std::string &payload)
{
    Buffer out;
    QMBINFrame::AppendFrame(out, QMBINFrame::kClientMagic, u8(letter), id1, id2, u32(payload.size()),
                            payload.data());
    return std::string(reinterpret_cast<const char *>(out.GetData()), out.GetSize());
}

// Everything readable on the socket now, appended to `heard`.
inline const std::string &ReadAll(int fd, std::string &heard)
{
    char bytes[4096];
    ssize_t n = 0;
    while ((n = ::recv(fd, bytes, sizeof(bytes), MSG_DONTWAIT)) > 0)
        heard.append(bytes, size_t(n));
    return heard;
}

// A whole frame a peer heard.
struct HeardFrame
{
    char letter;
    u32 id1;
    u32 kind;
    std::string payload;
};

// The whole frames of what a peer heard, in order (a frame not yet whole ends the list).
inline std::vector<HeardFrame> HeardFrames(const std::string &heard)
{
    std::vector<HeardFrame> frames;
    const auto word = [&](size_t at)
    {
        return u32(u8(heard[at])) | u32(u8(heard[at + 1])) << 8 | u32(u8(heard[at + 2])) << 16 |
               u32(u8(heard[at + 3])) << 24;
    };
    for (size_t at = 0; at + QMBINFrame::kHeaderSize <= heard.size();)
    {
        const size_t end = at + QMBINFrame::kHeaderSize + word(at + 5);
        if (end > heard.size())
            break;
        frames.push_back(
            HeardFrame{heard[at + 4], word(at + 9), word(at + 13),
                       heard.substr(at + QMBINFrame::kHeaderSize, end - at - QMBINFrame::kHeaderSize)});
        at = end;
    }
    return frames;
}

inline bool HeardKind(const std::string &heard, u32 kind)
{
    for (const HeardFrame &frame : HeardFrames(heard))
        if (frame.kind == kind)
            return true;
    return false;
}
} // namespace qmbinbytes
