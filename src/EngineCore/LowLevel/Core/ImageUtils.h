// Stateless image helpers: pixel layouts, resampling, blending, flips, and the image codecs.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// Pixel format ids shared with the texture resource. Image buffers are one block of rows
// without padding, 8 bits per channel; the names give the bytes in memory, first to last.
enum PixelFormat : u8
{
    kPixelFormatRGB = 1,
    kPixelFormatBGR = 2,
    kPixelFormatRGBA = 3,
    kPixelFormatRGBA2 = 4,
    kPixelFormatBGRA = 5,
    kPixelFormatBGRA2 = 6,
    kPixelFormatARGB = 7,
    kPixelFormatARGB2 = 8,
    kPixelFormatABGR = 9,
    kPixelFormatABGR2 = 10,
    kPixelFormatDXT1 = 11,
    kPixelFormatDXT3 = 12,
    kPixelFormatDXT5 = 13,
    kPixelFormatDepth32 = 14,
    kPixelFormatDepth24 = 15,
    kPixelFormatDepth16 = 16,
    kPixelFormatDepth24Stencil8 = 17,
    kPixelFormatPVRTC2RGB = 18,
    kPixelFormatPVRTC4RGB = 19,
    kPixelFormatPVRTC2RGBA = 20,
    kPixelFormatPVRTC4RGBA = 21,
    kPixelFormatRGB565 = 22,
    kPixelFormatETC1 = 23,
    kPixelFormatColor16 = 26,
};

class ImageUtils
{
  public:
    // Largest decoded image any codec accepts (8192 x 8192 x 4): sizes read from headers
    // are checked against it so a crafted file cannot ask for more.
    static const u32 kMaxImageBytes = 256u * 1024u * 1024u;

    // width x height x bytesPerPixel computed in 64 bits; false when it is 0 or above
    // kMaxImageBytes.
    static bool GetImageBytes(u32 width, u32 height, u32 bytesPerPixel, u32 *bytes);

    // Size-prefixed blocks (category textures) for images and file data that change
    // hands, so whoever ends up owning one can free it without knowing its size.
    static u8 *AllocBlock(u64 size);
    static void FreeBlock(void *block);

    // --- layouts and transforms ---
    static bool ConvertPixels(u32 width, u32 height, const u8 *src, u8 srcFormat, u8 *dst, u8 dstFormat);
    static void Resample(u32 srcWidth, u32 srcHeight, u32 bytesPerPixel, const u8 *src, u32 dstWidth,
                         u32 dstHeight, u8 *dst, u32 srcRowPixels);
    static void BlendImage(u32 srcWidth, u32 srcHeight, u8 srcFormat, const u8 *src, u32 x, u32 y,
                           u32 dstWidth, u32 dstHeight, u8 dstFormat, u8 *dst);
    static bool FlipImage(u32 width, u32 height, u32 bytesPerPixel, u8 *pixels, bool vertical);
    // False when the temporary copy cannot be allocated (the image is then unchanged).
    static bool RotateImage(u32 width, u32 height, u32 bytesPerPixel, u8 *pixels, bool rotateLeft);
    static bool PackRGB565(u32 width, u32 height, u32 srcStride, const u8 *src, u16 *dst);
    static bool UnpackRGB565(u32 width, u32 height, u32 dstStride, const u16 *src, u8 *dst);

    // --- BMP and PPM ---
    static bool SaveBMP(const char *path, u32 width, u32 height, u32 bytesPerPixel, const u8 *pixels);
    // A 24-bit (3 bytes a pixel) or 32-bit (4) BMP of the rows as they are (bottom row
    // first), B, G, R (, A); dst must hold GetBMPEncodedSize bytes.
    static bool EncodeBMP(u32 width, u32 height, u32 bytesPerPixel, const u8 *pixels, u8 *dst, u32 *length);
    static u64 GetBMPEncodedSize(u32 width, u32 height, u32 bytesPerPixel);
    // Uncompressed 24-bit BMP into B, G, R pixels, the picture's top row first.
    static bool DecodeBMP(const u8 *file, u32 size, u32 width, u32 height, u8 *out);
    static bool SavePPM(const char *path, u32 width, u32 height, const u8 *rgb);

    // --- TGA (rows bottom first, R, G, B (, A)) ---
    static bool GetTGAInfo(const u8 *file, u32 size, u32 *width, u32 *height, u32 *bytesPerPixel);
    static bool GetTGAFileInfo(const char *path, u32 *width, u32 *height, u32 *bytesPerPixel);
    static bool DecodeTGA(const u8 *file, u32 size, u32 width, u32 height, u8 *out);
    // Whether the bytes after the header and the image ID can hold the header's picture of
    // 24 or 32 bits: every pixel for raw data, one packet of at most 128 pixels per 128
    // pixels for run-length data. Lets a reader refuse a short file before it reserves the
    // picture; DecodeTGA still finds run-length data that ends early.
    static bool HasEnoughTGAData(const u8 *file, u32 size);
    // dst must hold GetTGAEncodedCapacity bytes.
    static bool EncodeTGA(u32 width, u32 height, u32 bytesPerPixel, const u8 *src, u8 *dst, u32 *length,
                          bool rle, bool sourceIsBGR);
    static u64 GetTGAEncodedCapacity(u32 width, u32 height, u32 bytesPerPixel);
    // An uncompressed TGA written in pieces, without the whole image in memory: the header
    // of kTGAHeaderSize bytes, then the rows bottom first, laid out as EncodeTGA lays them.
    static constexpr u32 kTGAHeaderSize = 18;
    static bool EncodeTGAHeader(u32 width, u32 height, u32 bytesPerPixel, u8 *dst);
    // src and dst hold rows * width pixels each and must not overlap.
    static bool EncodeTGARows(u32 width, u32 rows, u32 bytesPerPixel, const u8 *src, u8 *dst,
                              bool sourceIsBGR);
    static bool SaveTGA(const char *path, u32 width, u32 height, u32 bytesPerPixel, const u8 *pixels,
                        bool rle, bool sourceIsBGR);
    static void FindTGAPackets(s32 count, u32 bytesPerPixel, const u8 *row, s32 *packets);

    // --- JPEG (rows bottom first, R, G, B) ---
    static bool GetJPGInfo(const u8 *data, u32 size, u32 *width, u32 *height);
    static bool GetJPGFileInfo(const char *path, u32 *width, u32 *height);
    static bool DecodeJPG(const u8 *data, u32 size, u32 width, u32 height, u8 *out);
    // *length gives the room in dst and becomes the file's size; false when it is too small.
    static bool EncodeJPG(u32 width, u32 height, u32 components, const u8 *rgb, u8 *dst, u32 *length,
                          u8 quality);
    // The same from R, G, B, A pixels, the alpha left out, without an R, G, B copy.
    static bool EncodeJPGFromRGBA(u32 width, u32 height, const u8 *rgba, u8 *dst, u32 *length, u8 quality);
    // Room that any JPEG of that size fits in: the raw pixels and the markers' room.
    static u64 GetJPGEncodedCapacity(u32 width, u32 height);
    static bool SaveJPG(const char *path, u32 width, u32 height, u32 components, const u8 *pixels, u8 quality,
                        bool swapRB);

    // --- DDS, DDZ and DXT (rows in the file's order) ---
    static bool GetDDSInfo(const u8 *data, u32 size, u32 *width, u32 *height, u32 *bytesPerPixel, u32 *format,
                           u32 *mipCount);
    static bool GetDDSInfo(const u8 *data, u32 size, u32 *width, u32 *height, u32 *bytesPerPixel);
    static bool GetDDSFileInfo(const char *path, u32 *width, u32 *height, u32 *bytesPerPixel);
    static bool DecodeDDS(const u8 *data, u32 size, u32 width, u32 height, u8 *out);
    static bool DecodeDXT1(u32 width, u32 height, const u8 *blocks, u8 *out);
    static bool DecodeDXT3(u32 width, u32 height, const u8 *blocks, u8 *out);
    static bool DecodeDXT5(u32 width, u32 height, const u8 *blocks, u8 *out);
    // Bytes of DXT blocks that a width x height image needs (blockBytes 8 or 16).
    static u64 GetDXTDataSize(u32 width, u32 height, u32 blockBytes);
    static bool GetDDZFileInfo(const char *path, u32 *width, u32 *height);

    // --- ETC1 (R, G, B) ---
    static void DecodeETC1(u32 width, u32 height, const u8 *blocks, u8 *out);
    static void DecodeETC1Block(u32 word0, u32 word1, u8 *out, u32 rowPixels, u32 x, u32 y);

    // --- PVR files with PVRTC data ---
    static bool DecodePVR(const u8 *file, u32 size, u32 width, u32 height, u8 *out);
    static bool GetPVRInfo(const u8 *file, u32 size, u32 *width, u32 *height, u32 *components, u32 *format,
                           u32 *mipCount);
    static bool GetPVRInfo(const u8 *file, u32 size, u32 *width, u32 *height, u32 *components);
    static bool GetPVRFileInfo(const char *path, u32 *width, u32 *height, u32 *bytesPerPixel);
};
