// GFXTexture: the texture resource: one device texture (or depth render buffer) and what it holds.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class JPGDecompressorThread;

// Named textures load from the pack by probing the texture file formats (Load); the
// others are made at run time by their owners through Create and its variants. Pixel
// formats are the PixelFormat ids of ImageUtils (1 RGB, 3 RGBA, 11 to 13 DXT, 14 to 17
// depth, 18 to 21 PVRTC, 22 RGB 5:6:5, 23 ETC1). Every live texture is listed by the
// kernel, so a lost graphics context can be rebuilt. Main thread only; a JPEG decodes on
// its own thread and is completed here.
class GFXTexture : public Resource
{
  public:
    enum Usage : u8
    {
        kUsageStatic = 0,
        kUsageDynamic = 1,
        kUsageRenderTexture = 2,
        kUsageRenderBuffer = 3,
    };
    // creationFlags bit: the device may compress RGB and RGBA data to DXT if it does so.
    static constexpr u32 kFlagAllowCompression = 1;

    // The resource factory's create function: a new texture with one reference, or null.
    static bool Create(Resource **out);

    GFXTexture();
    ~GFXTexture() override;
    void Release() override { ReleaseReference(this); }
    u32 GetDeviceMemorySize() const override;
    bool Load() override;
    bool Reload() override { return Load(); }
    // Textures are never written back.
    bool Save() override { return false; }
    bool FinishBackgroundLoad() override;

    // Makes the device texture. Null pixels create it without data; mipLevels 0 asks for
    // the full chain. Pixels of a compressed or special format hold every level one after
    // the other; of formats 1 to 10 only level 0 is read, the others are made here.
    bool Create(u8 format, u8 usage, u32 creationFlags, u16 width, u16 height, const void *pixels,
                u8 mipLevels, u32 deviceArgument);
    // Colour textures in the device's RGBA, RGB or 16-bit format. Usage 3 is refused;
    // usage 0 without pixels fills the texture with white.
    bool CreateColor(u16 width, u16 height, u8 usage, u32 creationFlags, u32 deviceArgument,
                     const void *pixels, u8 format, u8 mipLevels);
    bool CreateRGB(u16 width, u16 height, u8 usage, u32 creationFlags, u32 deviceArgument, const void *pixels,
                   u8 format, u8 mipLevels);
    bool Create16(u16 width, u16 height, u8 usage, u32 creationFlags, u32 deviceArgument, const void *pixels,
                  u8 format, u8 mipLevels);
    // Depth textures (formats 16, 15, 17 and 14) never take pixels: usages 1 to 3 create
    // them empty, any other usage filled with 0xFF bytes.
    bool CreateDepth16(u16 width, u16 height, u8 usage, u32 creationFlags, u32 deviceArgument);
    bool CreateDepth(u16 width, u16 height, u8 usage, u32 creationFlags, u32 deviceArgument);
    bool CreateDepthStencil(u16 width, u16 height, u8 usage, u32 creationFlags, u32 deviceArgument);
    bool CreateDepth32(u16 width, u16 height, u8 usage, u32 creationFlags, u32 deviceArgument);
    // Replaces device data of a texture of format 1 to 10 or 26. All of x, y, width and
    // height 0 is a full update: with levels 0 every level (levels n: the first n) from
    // one consecutive block. Otherwise only level 0 is written (levels must be 1), width
    // or height 0 meaning the texture's own.
    bool Upload(const void *pixels, u32 x, u32 y, u16 width, u16 height, u16 levels);

    // Releases everything the texture holds, first completing a JPEG still decoding.
    void Unload();
    void DestroyDeviceTexture();
    // After a lost context: a named texture loads again, the others are made again from
    // their CPU copy (without data when they keep none).
    bool RecreateDeviceTexture();

    // Reads one texture file by the last three characters of its path, whatever their case.
    bool LoadFile(const String &path);
    // The file readers: true when the texture was created (JPEG: when decoding started).
    // A file that cannot be opened answers false without a word.
    bool LoadDDZ(const String &path);
    bool LoadDDS(const String &path);
    bool LoadJPG(const String &path);
    bool LoadPVR(const String &path);
    bool LoadETC(const String &path);
    bool LoadTGA(const String &path);
    // No texture of this engine is stored in these formats.
    bool LoadBMP(const String &) { return false; }
    bool LoadTPL(const String &) { return false; }

    // "<root><folder>Resources/Textures/<base>.tpl": where a texture file is looked for;
    // SetCandidateExtension swaps its last three characters for another extension.
    static String BuildCandidatePath(const String &root, const String &folder, const String &base);
    static void SetCandidateExtension(String &path, const char *extension);
    // A new unnamed texture from the kernel's resource factory, held by the caller; null
    // without a factory or memory.
    static GFXTexture *CreateTemporary();

    // Bytes per pixel of a format (0 for compressed and unknown ones).
    static u32 GetBytesPerPixel(u8 format);
    u32 GetBytesPerPixel() const { return GetBytesPerPixel(format); }
    // Whether a pixel format carries an alpha channel.
    static bool FormatHasAlpha(u8 format);
    // A null texture has none.
    static bool HasAlpha(const GFXTexture *texture) { return texture && FormatHasAlpha(texture->format); }

    u8 GetFormat() const { return format; }
    u8 GetMipLevels() const { return mipLevels; }
    bool IsPowerOfTwo() const { return isPowerOfTwo != 0; }
    u8 GetUsage() const { return usage; }
    u16 GetWidth() const { return width; }
    u16 GetHeight() const { return height; }
    u32 GetCreationFlags() const { return creationFlags; }
    u32 GetDeviceName() const { return deviceName; }
    bool HasCPUCopy() const { return cpuCopy != nullptr; }
    bool IsDecoding() const { return backgroundLoader != nullptr; }

  private:
    // What the DDS and DDZ readers decoded from a header: kind 1, 3, 5 (DXT), 6 (24-bit
    // RGB) or 7 (32-bit RGB with alpha) and `levels` levels in `data`.
    struct DDSImage
    {
        u32 width;
        u32 height;
        u32 kind;
        u32 levels;
        u8 *data;
    };
    bool CreateFromDDSImage(const DDSImage &image, u32 dataSize);
    // Reads a DDS or DDZ file; `zipped` selects the DDZ magic and inflation.
    bool LoadDDSFile(const String &path, bool zipped);
    // The PVR and ETC readers share the legacy PVR header; `etc` selects ETC1.
    bool LoadPVRFile(const String &path, bool etc);
    // An ImageUtils block given back when it goes out of scope.
    struct PixelBlock
    {
        u8 *data = nullptr;
        PixelBlock() = default;
        PixelBlock(const PixelBlock &) = delete;
        PixelBlock &operator=(const PixelBlock &) = delete;
        ~PixelBlock();
    };
    // The whole file, or false without a word when it cannot be opened.
    static bool ReadWholeFile(const String &path, PixelBlock &file, u32 *size);
    // A colour variant: `deviceFormat` is what it makes without pixels (usages 1 and 2
    // give no data, usage 0 a white block of `whiteFormat`).
    bool CreateColorVariant(u8 deviceFormat, u8 whiteFormat, u16 width, u16 height, u8 usage,
                            u32 creationFlags, u32 deviceArgument, const void *pixels, u8 pixelFormat,
                            u8 mipLevels, bool emptyMips);
    bool CreateDepthVariant(u8 depthFormat, u16 width, u16 height, u8 usage, u32 creationFlags,
                            u32 deviceArgument);
    // Bytes of `levels` levels of a format as the device reads them (block-rounded), and
    // the levels until both sides reach 1.
    static u64 GetChainBytes(u8 format, u32 width, u32 height, u32 levels);
    static u32 GetChainLength(u32 width, u32 height);
    void FreeCPUCopy();

    u8 format;
    u8 mipLevels;
    u8 isPowerOfTwo;
    u8 usage;
    u16 width;
    u16 height;
    u32 creationFlags;
    u32 deviceArgument;
    u32 deviceName;
    u32 deviceWord1;
    // The device data (all levels), kept only where the context can be lost and the
    // texture has no file to load again from; an ImageUtils block.
    u8 *cpuCopy;
    u32 deviceWord2;
    JPGDecompressorThread *backgroundLoader;
};
