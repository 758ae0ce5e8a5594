// Fuzz targets of the client's readers and the text conversions: cache entry files with
// the response headers they are checked against, and the URL, HTML, number, UTF-8, path
// and decompression helpers on raw bytes.
#include <cstring>
#include <string>
#include <vector>

#include "ClientCore/Cache/CacheEntry.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/UTF8.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
// The text up to the first NUL, as the engine's Strings hold it.
String TextOf(const uint8_t *data, size_t size)
{
    String text;
    const void *nul = std::memchr(data, 0, size);
    text.AppendBytes(nul ? (u32)(static_cast<const uint8_t *>(nul) - data) : (u32)size, data);
    return text;
}
} // namespace

void RunCacheEntry(const uint8_t *data, size_t size)
{
    InitEngine();
    // The input is the entry file; the part behind its first line break doubles as the
    // response header it is checked against.
    const std::string path = WriteDataFile("Cache/fuzz.qmc", data, size);
    const uint8_t *lineEnd = static_cast<const uint8_t *>(std::memchr(data, '\n', size));
    const size_t headerStart = lineEnd ? (size_t)(lineEnd - data) + 1 : size;
    const String response = TextOf(data + headerStart, size - headerStart);
    CacheEntry entry;
    entry.path = path.c_str();
    entry.name = "http://127.0.0.1/fuzz.qmk";
    if (entry.LoadCacheHeader())
        entry.CheckCacheHeader(response);
    entry.IsStoredEntry();
    CacheEntry fresh;
    fresh.path = path.c_str();
    fresh.CheckCacheHeader(response);
}

void RunText(const uint8_t *data, size_t size)
{
    const String text = TextOf(data, size);

    // URL encoding: what it encodes decodes back to the same text.
    String url(text);
    url.EncodeURL();
    url.DecodeURL();
    if (url.Compare(text, true) != 0)
        __builtin_trap();
    String decoded(text);
    decoded.DecodeURL();
    String html(text);
    html.EncodeHTML();
    html.DecodeHTML();
    html = text;
    html.DecodeHTML();

    float number;
    u32 unsignedNumber;
    s32 signedNumber;
    bool flag;
    text.ToFloat(&number);
    text.ToUInt(&unsignedNumber);
    text.ToInt(&signedNumber);
    text.ToBool(&flag);

    // UTF-8 one sequence at a time; a sequence never reaches past the NUL.
    const char *p = text.GetBuffer();
    const char *end = p + text.GetCharCount();
    while (p < end)
    {
        s32 codePoint;
        const u32 length = UTF8::Decode(p, codePoint);
        if (p + length > end)
            __builtin_trap();
        char encoded[8];
        UTF8::Encode((u32)codePoint, encoded);
        p += length ? length : 1;
    }

    String head, tail, normalized(text);
    text.SplitAtLastSlash(head, tail, true);
    text.GetDirectoryPart(false, true);
    PakFile::NormalizePath(normalized);

    // Raw streams into a destination of a size the caller would know.
    const u32 room = size ? data[0] * 257u : 0;
    std::vector<u8> out(room + 1);
    u32 produced = room;
    Compression::UncompressZlib(data, (u32)size, out.data(), &produced);
    produced = room;
    Compression::UncompressUCL(data, (u32)size, out.data(), &produced);
}
} // namespace fuzz
