// FileBytes: binary file contents built byte by byte in tests.
#pragma once

#include <cstring>
#include <string>

#include "EngineCore/LowLevel/Core/Types.h"

// Little-endian values, length-prefixed texts and chunks whose length is filled in at
// their end, as the engine's binary files hold them.
class FileBytes
{
  public:
    FileBytes &Byte(u8 value)
    {
        bytes.push_back((char)value);
        return *this;
    }
    FileBytes &U16(u16 value)
    {
        bytes.push_back((char)value);
        bytes.push_back((char)(value >> 8));
        return *this;
    }
    FileBytes &U32(u32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back((char)(value >> (8 * i)));
        return *this;
    }
    FileBytes &F32(f32 value)
    {
        u32 word;
        std::memcpy(&word, &value, 4);
        return U32(word);
    }
    // A 0xRRGGBBAA colour as the files hold it: red first.
    FileBytes &Colour(u32 rgba)
    {
        return Byte((u8)(rgba >> 24)).Byte((u8)(rgba >> 16)).Byte((u8)(rgba >> 8)).Byte((u8)rgba);
    }
    FileBytes &Text(const std::string &text)
    {
        U32((u32)text.size());
        bytes += text;
        return *this;
    }
    FileBytes &Raw(const std::string &raw)
    {
        bytes += raw;
        return *this;
    }
    // The resource header: the signature as a text and the version byte.
    FileBytes &Header(const std::string &signature, u8 version) { return Text(signature).Byte(version); }
    FileBytes &BeginChunk()
    {
        chunkStarts[depth++] = bytes.size();
        return U32(0);
    }
    FileBytes &EndChunk()
    {
        const size_t start = chunkStarts[--depth];
        const u32 length = (u32)(bytes.size() - start - 4);
        for (int i = 0; i < 4; ++i)
            bytes[start + i] = (char)(length >> (8 * i));
        return *this;
    }

    std::string bytes;

  private:
    size_t chunkStarts[8] = {};
    int depth = 0;
};
