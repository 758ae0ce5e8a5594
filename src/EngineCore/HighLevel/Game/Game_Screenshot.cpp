// Game screenshots: the main render target read back, resized and turned as the user sees
// it, encoded as BMP, JPEG or TGA, and handed to the host or stored as a texture's cache file.
#include <cctype>
#include <cstring>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace
{
constexpr u8 kJPGQuality = 90;

// The picture on its way to the file: the capture, or the resized copy once there is one.
struct ScreenImage
{
    GFXPixelBuffer *capture = nullptr;
    GFXPixelBuffer *resized = nullptr;
    u32 width = 0;
    u32 height = 0;
    u32 bytesPerPixel = 0;

    GFXPixelBuffer *Pixels() const { return resized ? resized : capture; }
    ~ScreenImage()
    {
        if (resized)
            resized->Release();
        if (capture)
            capture->Release();
    }
};

// A buffer of the image's format and size, refused above the largest image the codecs take,
// so that no script-given size can overflow what is computed from it.
GFXPixelBuffer *CreateImageBuffer(u32 width, u32 height, u32 format)
{
    GFXPixelBuffer *buffer = nullptr;
    if (!ImageUtils::GetImageBytes(width, height, GFXPixelBuffer::GetBytesPerPixel(format), nullptr) ||
        !GFXPixelBuffer::Create(width * height, format, &buffer))
        return nullptr;
    return buffer;
}

// The whole main render target, RGBA from the GL drivers and RGB from others.
bool Capture(ScreenImage &image)
{
    GFXRenderTarget *target = DeviceContext::Get().GetMainRenderTarget();
    const GFXDevice *device = DeviceContext::Get().graphicsDevice;
    if (!target || !device)
        return false;
    const u32 driver = device->GetDriverType();
    const u32 format = (driver == kGFXDriverGL || driver == kGFXDriverGLES2) ? GFXPixelBuffer::kFormatRGBA
                                                                             : GFXPixelBuffer::kFormatRGB;
    image.width = target->GetWidth();
    image.height = target->GetHeight();
    image.bytesPerPixel = GFXPixelBuffer::GetBytesPerPixel(format);
    image.capture = CreateImageBuffer(image.width, image.height, format);
    return image.capture && target->ReadPixels(image.capture, 0, 0, image.width, image.height);
}

// Only a request whose width and height both differ from the capture's resizes it; when the
// copy cannot be made the capture goes on as it is.
void Resize(ScreenImage &image, u32 width, u32 height)
{
    if (width == 0 || height == 0 || width == image.width || height == image.height)
        return;
    GFXPixelBuffer *resized = CreateImageBuffer(width, height, image.capture->format);
    if (!resized)
        return;
    if (image.capture->Lock(GFXPixelBuffer::kLockRead, 0, 0))
    {
        if (resized->Lock(GFXPixelBuffer::kLockWrite, 0, 0))
        {
            ImageUtils::Resample(image.width, image.height, image.bytesPerPixel, image.capture->locked, width,
                                 height, resized->locked, 0);
            resized->Unlock();
            image.resized = resized;
            image.width = width;
            image.height = height;
        }
        image.capture->Unlock();
    }
    if (!image.resized)
        resized->Release();
}

// Turns the picture as the viewport is turned (0, -90, 90 or 180 degrees); false when the
// turn cannot get its working copy.
bool Turn(ScreenImage &image, s32 rotation)
{
    if (rotation == 0)
        return true;
    GFXPixelBuffer *pixels = image.Pixels();
    if (!pixels->Lock(GFXPixelBuffer::kLockReadWrite, 0, 0))
        return false;
    const u32 width = image.width, height = image.height, bpp = image.bytesPerPixel;
    bool turned;
    if (rotation == 180)
    {
        // Two quarter turns the same way: width and height come back.
        turned = ImageUtils::RotateImage(width, height, bpp, pixels->locked, false) &&
                 ImageUtils::RotateImage(height, width, bpp, pixels->locked, false);
    }
    else
    {
        turned = ImageUtils::RotateImage(width, height, bpp, pixels->locked, rotation == -90);
        if (turned)
        {
            image.width = height;
            image.height = width;
        }
    }
    pixels->Unlock();
    return turned;
}

// The three-letter extension of "name.ext", lower-cased; false when the name has none.
bool GetExtension(const String &name, char extension[4])
{
    const u32 count = name.GetCharCount();
    if (count < 4 || name.GetBuffer()[count - 4] != '.')
        return false;
    for (u32 i = 0; i < 3; ++i)
        extension[i] = (char)std::tolower((unsigned char)name.GetBuffer()[count - 3 + i]);
    extension[3] = 0;
    return true;
}

// The file is encoded straight into the Buffer's bytes, reserved to the encoder's room.
bool EncodeBMP(const ScreenImage &image, const u8 *pixels, Buffer &file)
{
    const u64 room = ImageUtils::GetBMPEncodedSize(image.width, image.height, image.bytesPerPixel);
    u32 length = 0;
    return room <= 0xFFFFFFFFu && file.Reserve((u32)room) &&
           ImageUtils::EncodeBMP(image.width, image.height, image.bytesPerPixel, pixels, file.GetData(),
                                 &length) &&
           file.SetSize(length);
}

bool EncodeJPG(const ScreenImage &image, const u8 *pixels, Buffer &file)
{
    const u64 room = ImageUtils::GetJPGEncodedCapacity(image.width, image.height);
    if (room > 0xFFFFFFFFu || !file.Reserve((u32)room))
        return false;
    // RGBA pixels go to the encoder as they are: it leaves the alpha out itself, which spares
    // an R, G, B copy of the whole picture.
    u32 length = (u32)room;
    const bool encoded = image.bytesPerPixel == 4
                             ? ImageUtils::EncodeJPGFromRGBA(image.width, image.height, pixels,
                                                             file.GetData(), &length, kJPGQuality)
                             : ImageUtils::EncodeJPG(image.width, image.height, 3, pixels, file.GetData(),
                                                     &length, kJPGQuality);
    return encoded && file.SetSize(length);
}

bool EncodeTGA(const ScreenImage &image, const u8 *pixels, Buffer &file)
{
    // Room for the worst run-length case: every pixel a one-pixel raw packet.
    const u64 room = (u64)image.width * image.height * 6 + 128;
    u32 length = 0;
    return room <= 0xFFFFFFFFu && file.Reserve((u32)room) &&
           ImageUtils::EncodeTGA(image.width, image.height, image.bytesPerPixel, pixels, file.GetData(),
                                 &length, true, false) &&
           file.SetSize(length);
}

bool Encode(const ScreenImage &image, const char *extension, Buffer &file)
{
    bool (*encode)(const ScreenImage &, const u8 *, Buffer &) = nullptr;
    if (std::strcmp(extension, "bmp") == 0)
        encode = EncodeBMP;
    else if (std::strcmp(extension, "jpg") == 0)
        encode = EncodeJPG;
    else if (std::strcmp(extension, "tga") == 0)
        encode = EncodeTGA;
    GFXPixelBuffer *pixels = image.Pixels();
    if (!encode || !pixels->Lock(GFXPixelBuffer::kLockRead, 0, 0))
        return false;
    const bool encoded = encode(image, pixels->locked, file);
    pixels->Unlock();
    return encoded;
}

// Stores the file as the cache file of a texture and reloads the texture when it is loaded.
bool StoreAsTexture(const String &name, bool hasExtension, const Buffer &file)
{
    String cacheName(name), textureName(name);
    if (hasExtension)
        textureName = String::Left(name, name.GetCharCount() - 4);
    else
        cacheName.AppendText(".tga");
    if (!ResourceContext::Get().StoreCacheFile(cacheName, file))
        return false;
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (factory && factory->FindResource(kResourceTexture, textureName))
    {
        if (Resource *texture = factory->GetResource(kResourceTexture, textureName))
        {
            texture->Load();
            texture->Release();
        }
    }
    return true;
}
} // namespace

bool Game::SaveScreenshot(const String &fileName, bool toTexture, u16 width, u16 height)
{
    GamePlayer *player = GetPlayer(defaultUserID);
    if (!player || !screenshotCallback)
        return false;
    ScreenImage image;
    if (!Capture(image))
        return false;
    Resize(image, width, height);
    const GFXDevice *device = DeviceContext::Get().graphicsDevice;
    if (!Turn(image, device ? device->screenRotation : 0))
        return false;

    char extension[4] = "";
    const bool hasExtension = GetExtension(fileName, extension);
    if (!hasExtension && toTexture)
        std::strcpy(extension, "tga");
    Buffer file;
    if (!Encode(image, extension, file))
        return false;
    if (toTexture)
        return StoreAsTexture(fileName, hasExtension, file);
    return screenshotCallback(player, fileName, file, screenshotCallbackUser);
}
