// Frames of the binary protocol as bytes, written by the engine's own frame writer, for the
// fuzz targets and benchmarks that feed a connection what a peer sends.
#pragma once

#include <string>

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
} // namespace qmbinbytes
