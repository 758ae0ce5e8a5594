// Fuzz targets of the texture resource and of the resources made of textures: materials,
// texture clips, pixel maps (with brushes made from texture files) and render maps. Each is
// loaded by name through the resource factory, as the engine loads it from a pack, on the
// headless device; the names the files hold find the small resources written once beside
// them (Resources/Textures/Stone.tga and the clip, render map and pixel map named Stone).
#include <cstring>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureBackEnd.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
const char *const kTextureExtensions[] = {"tga", "dds", "ddz", "jpg", "pvr", "etc"};
const u32 kTextureExtensionCount = sizeof(kTextureExtensions) / sizeof(*kTextureExtensions);

// Stands for the GL layer under device capabilities this machine's GL does not have (PVRTC,
// no S3TC): every byte the device hands over is read, so that data shorter than the levels
// it promises shows as an overflow.
class ReadingTextureBackEnd : public GFXTextureBackEnd
{
  public:
    u32 CreateTexture(u8 format, u32 width, u32 height, u32 levels, const void *pixels) override
    {
        u64 bytes = 0;
        for (u32 i = 0; i < levels; ++i)
            bytes += GFXDevice::GetTextureLevelBytes(format, width >> i ? width >> i : 1,
                                                     height >> i ? height >> i : 1);
        Read(pixels, bytes);
        return ++lastName;
    }
    bool UpdateTexture(u32, s32, u32, u32, u32 width, u32 height, const void *pixels, u8 format) override
    {
        Read(pixels, u64(width) * height * GFXTexture::GetBytesPerPixel(format));
        return true;
    }
    void DestroyTexture(u32) override {}
    u32 CreateRenderBuffer(u32, u32) override { return ++lastName; }
    void DestroyRenderBuffer(u32) override {}

  private:
    static void Read(const void *pixels, u64 bytes)
    {
        if (!pixels)
            return;
        const u8 *p = static_cast<const u8 *>(pixels);
        u8 sum = 0;
        for (u64 i = 0; i < bytes; ++i)
            sum = u8(sum + p[i]);
        checksum = checksum + sum;
    }
    static volatile u32 checksum;
    u32 lastName = 0;
};
volatile u32 ReadingTextureBackEnd::checksum = 0;

// The device's capabilities as `flags` pick them for one input, and the reading back end;
// both given back when it goes out of scope.
class DeviceUnderCaps
{
  public:
    DeviceUnderCaps(GFXDevice *device, u8 flags) : device(device), saved(device->caps)
    {
        GFXDeviceCaps &caps = device->caps;
        if (flags & 1)
            caps.hasS3TC = 0;
        caps.compressesOnUpload = (flags & 2) ? 1 : 0;
        if (flags & 4)
            caps.preferredRGBFormat = kPixelFormatBGR;
        if (flags & 8)
            caps.preferredRGBAFormat = (flags & 2) ? kPixelFormatABGR : kPixelFormatBGRA;
        if (flags & 16)
            caps.hasMipmaps = 0;
        if (flags & 32)
            caps.hasNonPowerOfTwoTextures = 0;
        caps.hasPVRTC = (flags & 64) ? 1 : 0;
        caps.hasETC1 = (flags & 128) ? 1 : caps.hasETC1;
        device->SetTextureBackEnd(&backEnd);
    }
    ~DeviceUnderCaps()
    {
        device->SetTextureBackEnd(nullptr);
        device->caps = saved;
    }

  private:
    GFXDevice *device;
    GFXDeviceCaps saved;
    ReadingTextureBackEnd backEnd;
};

} // namespace

void WriteNamedResources()
{
    static bool written = []
    {
        ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
        const u8 pixels[4 * 4 * 3] = {200, 10, 10, 10, 200, 10};
        std::vector<u8> tga(ImageUtils::GetTGAEncodedCapacity(4, 4, 3));
        u32 length = 0;
        if (ImageUtils::EncodeTGA(4, 4, 3, pixels, tga.data(), &length, true, false))
            WriteDataFile("Resources/Textures/Stone.tga", tga.data(), length);
        Resource *stone = factory->GetResource(kResourceTexture, String("Stone"));
        if (Resource *clip = factory->CreateNamedResource(kResourceTextureClip, String("Stone"), false))
        {
            static_cast<GFXTextureClip *>(clip)->AddFrame(static_cast<GFXTexture *>(stone));
            static_cast<GFXTextureClip *>(clip)->AddFrame(static_cast<GFXTexture *>(stone));
            clip->Save();
            clip->Release();
        }
        if (stone)
            stone->Release();
        // A bitmap font whose page is the texture.
        if (Resource *font = factory->CreateNamedResource(kResourceFont, String("Stone"), false))
        {
            GFXFont *bitmap = static_cast<GFXFont *>(font);
            bitmap->SetKind(GFXFont::kKind8Bit);
            Resource *page = factory->GetResource(kResourceTexture, String("Stone"));
            bitmap->SetTexture(static_cast<GFXTexture *>(page));
            if (page)
                page->Release();
            for (u32 glyph = 32; glyph < 128; ++glyph)
                bitmap->SetGlyphWidth(u8(glyph), 0.25f + 0.5f * f32(glyph & 1));
            font->Save();
            font->Release();
        }
        for (u32 type : {kResourceRenderMap, kResourcePixelMap})
        {
            Resource *resource = factory->CreateNamedResource(type, String("Stone"), false);
            if (!resource)
                continue;
            if (type == kResourceRenderMap)
                static_cast<GFXRenderMap *>(resource)->SetWidth(16);
            else
                static_cast<GFXPixelMap *>(resource)->Resize(8, 8);
            resource->Save();
            resource->Release();
        }
        return true;
    }();
    (void)written;
}
void RunTexture(const uint8_t *data, size_t size)
{
    GFXDevice *device = InitDevice();
    if (!device || size < 2)
        return;
    const std::string file =
        std::string("Resources/Textures/Fuzz.") + kTextureExtensions[data[0] % kTextureExtensionCount];
    WriteDataFile(file.c_str(), data + 2, size - 2);
    {
        DeviceUnderCaps caps(device, data[1]);
        if (Resource *texture = GetNamedResource(kResourceTexture, "Fuzz"))
        {
            FinishBackgroundLoads();
            static_cast<GFXTexture *>(texture)->GetDeviceMemorySize();
            texture->Release();
        }
        FinishBackgroundLoads();
    }
    RemoveDataFile(file.c_str());
}

void RunMaterial(const uint8_t *data, size_t size)
{
    if (!InitDevice())
        return;
    WriteNamedResources();
    WriteDataFile("Resources/Materials/Fuzz.mat", data, size);
    GFXMaterial *material = static_cast<GFXMaterial *>(GetNamedResource(kResourceMaterial, "Fuzz"));
    if (!material)
        return;
    FinishBackgroundLoads();
    ResourceReferenceList references;
    material->GetReferencedResources(Resource::kAllTypes, references, false);
    for (f32 time : {0.0f, 0.7f, 1e9f})
    {
        material->GetEffectMap0(time);
        material->GetEffectMap1(time);
    }
    material->GetNormalMap();
    material->GetSpecularMap();
    material->Save();
    material->Release();
}

void RunTextureClip(const uint8_t *data, size_t size)
{
    if (!InitDevice())
        return;
    WriteNamedResources();
    WriteDataFile("Resources/TextureClips/Fuzz.txc", data, size);
    GFXTextureClip *clip = static_cast<GFXTextureClip *>(GetNamedResource(kResourceTextureClip, "Fuzz"));
    if (!clip)
        return;
    FinishBackgroundLoads();
    for (f32 time : {-1.5f, 0.0f, 0.4f, 3e38f})
        clip->GetFrameAt(time);
    ResourceReferenceList references;
    clip->GetReferencedResources(Resource::kAllTypes, references, false);
    clip->Save();
    clip->Release();
}

void RunPixelMap(const uint8_t *data, size_t size)
{
    if (!InitDevice())
        return;
    const std::string map = TakePart(data, size);
    const char *extension = size ? kTextureExtensions[data[0] % kTextureExtensionCount] : "tga";
    const std::string brushFile = std::string("Resources/Textures/Brush.") + extension;
    WriteDataFile("Resources/PixelMaps/Fuzz.pmp", reinterpret_cast<const uint8_t *>(map.data()), map.size());
    WriteDataFile(brushFile.c_str(), size ? data + 1 : data, size ? size - 1 : 0);
    GFXPixelMap *pixels = static_cast<GFXPixelMap *>(GetNamedResource(kResourcePixelMap, "Fuzz"));
    if (pixels)
    {
        // The player's order of extensions, then the editor's.
        const u32 clientFlag = Kernel::GetInstance()->GetClientFlag();
        for (u32 flag : {1u, 0u})
        {
            Kernel::GetInstance()->SetClientFlag(flag);
            pixels->CreateBrushFromTexture(String(flag ? "client" : "editor"), String("Brush"));
        }
        Kernel::GetInstance()->SetClientFlag(clientFlag);
        pixels->SetBrushOrigin(String("client"), 2, 60000);
        if (pixels->Lock())
        {
            pixels->penMode = GFXPixelMap::kPenModeBrush;
            pixels->penBrush = "client";
            pixels->fillMode = GFXPixelMap::kFillModeBrush;
            pixels->fillBrush = "editor";
            for (u8 blend = GFXPixelMap::kBlendModeDecal; blend <= GFXPixelMap::kBlendModeDecalSubtractAlpha;
                 ++blend)
            {
                pixels->blendMode = blend;
                pixels->DrawLine(0, 0, 70, 9);
                pixels->DrawRectangle(1, 2, 9, 65535);
                pixels->DrawPoint(3, 3);
            }
            pixels->CreateBrushFromRectangle(String("cut"), 1, 1, 65535, 2);
            // A filter costs its taps at every pixel, whatever the file: only small maps,
            // so that a large map the file may ask for is not taken for a hang.
            if (u32(pixels->GetWidth()) * pixels->GetHeight() <= 256 * 256)
                pixels->Blur(2);
            pixels->Unlock();
        }
        pixels->Save();
        pixels->Release();
    }
    RemoveDataFile(brushFile.c_str());
}

void RunRenderMap(const uint8_t *data, size_t size)
{
    if (!InitDevice())
        return;
    WriteDataFile("Resources/RenderMaps/Fuzz.rmp", data, size);
    GFXRenderMap *map = static_cast<GFXRenderMap *>(GetNamedResource(kResourceRenderMap, "Fuzz"));
    if (!map)
        return;
    // The sizes views ask for: the window's, a small one, and the desired size itself.
    map->Resize(64, 64);
    map->Resize(3, 1000);
    map->Recreate();
    map->Save();
    map->Release();
}
} // namespace fuzz
