// Fuzz targets: the image decoders. Each file is decoded at the size its header gives and
// at a wrong size, into blocks of exactly the size the caller would reserve, so a write
// past the picture is caught; DDZ files are read for their header.
#include <vector>

#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
typedef bool (*Decoder)(const u8 *file, u32 size, u32 width, u32 height, u8 *out);

// Pictures larger than this are refused by the caller before decoding.
const u64 kLargestPicture = 1 << 24;

void DecodeAt(Decoder decode, const uint8_t *data, size_t size, u32 width, u32 height, u32 bytesPerPixel)
{
    const u64 bytes = (u64)width * height * bytesPerPixel;
    if (bytes == 0 || bytes > kLargestPicture)
        return;
    std::vector<u8> out(bytes);
    decode(data, (u32)size, width, height, out.data());
}

// At the header's size, then one column and one row off.
void DecodeBothWays(Decoder decode, const uint8_t *data, size_t size, u32 width, u32 height,
                    u32 bytesPerPixel)
{
    DecodeAt(decode, data, size, width, height, bytesPerPixel);
    DecodeAt(decode, data, size, width + 1, height ? height - 1 : 1, bytesPerPixel);
    DecodeAt(decode, data, size, height, width, bytesPerPixel);
}
} // namespace

void RunTGA(const uint8_t *data, size_t size)
{
    u32 width = 0, height = 0, bytes = 0;
    if (ImageUtils::GetTGAInfo(data, (u32)size, &width, &height, &bytes))
        DecodeBothWays(ImageUtils::DecodeTGA, data, size, width, height, bytes);
}

void RunBMP(const uint8_t *data, size_t size)
{
    // The BMP reader takes its size from the caller: the size in the file's header, and
    // small sizes around it.
    u32 width = 0, height = 0;
    if (size >= 26)
    {
        width = data[18] | data[19] << 8 | data[20] << 16 | (u32)data[21] << 24;
        height = data[22] | data[23] << 8 | data[24] << 16 | (u32)data[25] << 24;
    }
    DecodeBothWays(ImageUtils::DecodeBMP, data, size, width, height, 3);
    DecodeAt(ImageUtils::DecodeBMP, data, size, 3, 2, 3);
}

void RunDDS(const uint8_t *data, size_t size)
{
    u32 width = 0, height = 0, bytes = 0;
    if (ImageUtils::GetDDSInfo(data, (u32)size, &width, &height, &bytes))
        DecodeBothWays(ImageUtils::DecodeDDS, data, size, width, height, bytes);
    // The same bytes as a zlib-wrapped file on disk.
    InitEngine();
    const std::string path = WriteDataFile("fuzz.ddz", data, size);
    ImageUtils::GetDDZFileInfo(path.c_str(), &width, &height);
    ImageUtils::GetDDSFileInfo(path.c_str(), &width, &height, &bytes);
}

void RunJPEG(const uint8_t *data, size_t size)
{
    u32 width = 0, height = 0;
    if (ImageUtils::GetJPGInfo(data, (u32)size, &width, &height))
        DecodeBothWays(ImageUtils::DecodeJPG, data, size, width, height, 3);
}

void RunETC1(const uint8_t *data, size_t size)
{
    // Two bytes of width and height (1 to 256 each), then the blocks, of which the
    // decoder is handed exactly as many as the size needs.
    if (size < 2)
        return;
    const u32 width = data[0] + 1u, height = data[1] + 1u;
    const size_t blocks = ((width + 3) / 4) * ((height + 3) / 4) * 8;
    std::vector<u8> words(blocks);
    for (size_t i = 0; i < blocks && i + 2 < size; ++i)
        words[i] = data[i + 2];
    std::vector<u8> out((size_t)width * height * 3);
    ImageUtils::DecodeETC1(width, height, words.data(), out.data());
}

void RunPVR(const uint8_t *data, size_t size)
{
    u32 width = 0, height = 0, components = 0;
    if (ImageUtils::GetPVRInfo(data, (u32)size, &width, &height, &components))
        DecodeBothWays(ImageUtils::DecodePVR, data, size, width, height, 4);
}
} // namespace fuzz
