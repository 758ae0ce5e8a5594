// GFXPixelMap: brushes by name, cut from the map or read from a texture file.
#include <cstring>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap_Private.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using GFXPixelMapArrays::SizeTo;

namespace
{
// The extensions tried in turn: the player's (client) order puts the compressed files
// first, the editor's the plain ones.
const char *const kClientOrder[] = {"ddz", "dds", "pvr", "jpg", "tga"};
// There is no pvr entry here, so without the client flag a picture that exists only as a pvr file
// is not found.
const char *const kEditorOrder[] = {"tga", "jpg", "dds", "ddz"};

// A decoded picture in an ImageUtils block, given back when it goes out of scope.
struct Picture
{
    // The sizes must be known before Allocate runs. The info calls fill them in, except
    // bytesPerPixel, which Decode sets itself for pvr and jpg.
    u32 width = 0;
    u32 height = 0;
    u32 bytesPerPixel = 0;
    u8 *pixels = nullptr;
    Picture() = default;
    // Not copyable: two copies would hand the same block to FreeBlock twice.
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;
    ~Picture() { ImageUtils::FreeBlock(pixels); }

    // Call once per Picture, after the three sizes are set. A second call would overwrite the
    // pointer and lose the first block.
    bool Allocate()
    {
        u32 bytes = 0;
        if (!ImageUtils::GetImageBytes(width, height, bytesPerPixel, &bytes))
            return false;
        pixels = ImageUtils::AllocBlock(bytes);
        return pixels != nullptr;
    }
};

// Decodes a whole texture file by its extension into plain pixels, rows bottom first.
bool Decode(const char *extension, const u8 *data, u32 size, Picture &picture)
{
    // Each chain below relies on left-to-right evaluation: the info call fills the sizes, Allocate
    // uses them, and the decoder writes into the new block. The first failure stops the chain.
    if (std::strcmp(extension, "dds") == 0)
        return ImageUtils::GetDDSInfo(data, size, &picture.width, &picture.height, &picture.bytesPerPixel) &&
               picture.Allocate() &&
               ImageUtils::DecodeDDS(data, size, picture.width, picture.height, picture.pixels);
    if (std::strcmp(extension, "pvr") == 0)
    {
        // The PVRTC decoder always gives four bytes a pixel, with or without alpha.
        picture.bytesPerPixel = 4;
        return ImageUtils::GetPVRInfo(data, size, &picture.width, &picture.height, nullptr) &&
               picture.Allocate() &&
               ImageUtils::DecodePVR(data, size, picture.width, picture.height, picture.pixels);
    }
    if (std::strcmp(extension, "jpg") == 0)
    {
        // GetJPGInfo reports only the two sides, so the pixel size has to be set before Allocate
        // multiplies by it.
        picture.bytesPerPixel = 3;
        return ImageUtils::GetJPGInfo(data, size, &picture.width, &picture.height) && picture.Allocate() &&
               ImageUtils::DecodeJPG(data, size, picture.width, picture.height, picture.pixels);
    }
    // Reached for tga only, because the caller turns ddz away before decoding.
    return ImageUtils::GetTGAInfo(data, size, &picture.width, &picture.height, &picture.bytesPerPixel) &&
           picture.Allocate() &&
           ImageUtils::DecodeTGA(data, size, picture.width, picture.height, picture.pixels);
}
} // namespace

// The table holds pointers, so a hit is the address of a slot and needs one more dereference. The
// brush stays the map's property, and the pointer dangles once DestroyBrush removes that name.
GFXPixelMapBrush *GFXPixelMap::FindBrush(const String &brushName)
{
    GFXPixelMapBrush **found = brushes.FindValue(brushName);
    return found ? *found : nullptr;
}

// A name already in use keeps its brush object: it is resized, cleared and its origin reset, so
// earlier pointers to the object stay valid but the old picture is lost.
GFXPixelMapBrush *GFXPixelMap::CreateBrush(const String &brushName, u16 brushWidth, u16 brushHeight)
{
    GFXPixelMapBrush *brush = FindBrush(brushName);
    // Remembered so that a failure further down removes only a brush made by this call.
    const bool added = brush == nullptr;
    if (added)
    {
        brush = QEL_NEW(GFXPixelMapBrush, kMemTextures);
        if (!brush)
            return nullptr;
        if (!brushes.Add(brushName, brush))
        {
            // The table did not take the pointer, so nothing else would free the brush.
            QEL_DELETE(brush);
            return nullptr;
        }
    }
    // Widened first because u16 operands multiply as int, and 65535 x 65535 = 4294836225 does not
    // fit in one.
    if (!SizeTo(brush->pixels, u64(brushWidth) * brushHeight))
    {
        // A new brush has no size set yet and must not stay in the table. An existing one is left
        // as it was, since a failed SizeTo does not change the array.
        if (added)
            DestroyBrush(brushName);
        return nullptr;
    }
    brush->reserved = 0;
    brush->width = brushWidth;
    brush->height = brushHeight;
    brush->originX = brush->originY = 0;
    // SizeTo leaves items unset and a reused brush still holds old pixels, so the picture is
    // cleared to transparent black. A brush with a zero side has nothing to clear.
    if (brush->pixels.count)
        std::memset(brush->pixels.items, 0, size_t(brush->pixels.count) * sizeof(u32));
    return brush;
}

void GFXPixelMap::DestroyBrush(const String &brushName)
{
    u32 index = 0;
    if (!brushes.Find(brushName, index))
        return;
    // Deleted while the index still names its slot; RemoveAt then drops the entry, which by itself
    // would not free the brush.
    QEL_DELETE(brushes.values.items[index]);
    brushes.RemoveAt(index);
}

bool GFXPixelMap::SetBrushOrigin(const String &brushName, u16 x, u16 y)
{
    GFXPixelMapBrush *brush = FindBrush(brushName);
    if (!brush)
        return false;
    // Keeps the origin inside the brush: with width 8, x = 3 stays 3 and x = 20 becomes 7. A zero
    // width gives 0, where width - 1 would wrap to 65535.
    brush->originX = brush->width && x >= brush->width ? u16(brush->width - 1) : (brush->width ? x : 0);
    brush->originY = brush->height && y >= brush->height ? u16(brush->height - 1) : (brush->height ? y : 0);
    return true;
}

// The corners may come in any order and both are included. Only the CPU pixels are read, so the
// map need not be locked.
bool GFXPixelMap::CreateBrushFromRectangle(const String &brushName, u16 x1, u16 y1, u16 x2, u16 y2)
{
    if (brushName.IsEmpty() || !width || !height)
        return false;
    // Needs a size above zero, which the check above ensures.
    auto clampTo = [](u16 value, u16 size) { return value < size ? value : u16(size - 1); };
    // On a map 64 wide, x1 = 70 and x2 = 10 give columns 10 to 63 and a brush 54 wide. A rectangle
    // wholly past the right edge shrinks to the last column.
    const u16 xMin = clampTo(x1 < x2 ? x1 : x2, width), xMax = clampTo(x1 < x2 ? x2 : x1, width);
    const u16 yMin = clampTo(y1 < y2 ? y1 : y2, height), yMax = clampTo(y1 < y2 ? y2 : y1, height);
    const u16 brushWidth = u16(xMax - xMin + 1), brushHeight = u16(yMax - yMin + 1);
    GFXPixelMapBrush *brush = CreateBrush(brushName, brushWidth, brushHeight);
    if (!brush)
        return false;
    // Brush rows are packed while map rows lie width pixels apart, so each row is copied
    // separately.
    for (u32 row = 0; row < brushHeight; ++row)
        std::memcpy(brush->pixels.items + u64(row) * brushWidth,
                    pixels.items + u64(yMin + row) * width + xMin, size_t(brushWidth) * sizeof(u32));
    return true;
}

bool GFXPixelMap::CreateBrushFromTexture(const String &brushName, const String &textureName)
{
    if (!GFXPixelMapArrays::IsSafeName(textureName))
    {
        Log::WarningF(
            kLogLoadSave,
            "GFXPixelMap::CreateBrushFromTexture ( ) failed : texture name '%s' leaves the resource folders",
            textureName.GetBuffer());
        return false;
    }
    // 1. The path: the data path, the name's folder, the texture folder and its base name.
    String folder, base;
    // A name without a usable folder part is taken whole as the base name.
    if (!textureName.SplitAtLastSlash(folder, base, false) || base.IsEmpty())
        base.Assign(textureName);
    String path = GFXTexture::BuildCandidatePath(FileContext::Get().dataPath, folder, base);

    // 2. The first extension whose file opens.
    const bool client = FileContext::Get().clientFlag != 0;
    const char *const *order = client ? kClientOrder : kEditorOrder;
    const u32 count =
        client ? u32(sizeof(kClientOrder) / sizeof(*order)) : u32(sizeof(kEditorOrder) / sizeof(*order));
    File file;
    const char *extension = nullptr;
    // Stops as soon as a file opens, so the path still names that file for the warning below.
    for (u32 i = 0; i < count && !extension; ++i)
    {
        GFXTexture::SetCandidateExtension(path, order[i]);
        if (file.OpenForRead(path.GetBuffer(), true, "", false, 0, false))
            extension = order[i];
    }
    if (!extension)
        return false;

    // 3. Zlib-wrapped DDS files are not read here.
    if (std::strcmp(extension, "ddz") == 0)
    {
        file.Close();
        Log::WarningF(kLogNone, "Could not open file '%s' : unhandled compression type", path.GetBuffer());
        return false;
    }

    // 4. and 5. Decoded, then copied into the brush as R, G, B, A pixels.
    Picture picture;
    // The decoder reads the open file's data, so the file is closed only afterwards.
    const bool decoded = Decode(extension, file.GetData(), file.GetSize(), picture);
    file.Close();
    // Brush sides are 16 bits: a width of 70000 would be cut to 4464 and no longer match the
    // decoded rows.
    if (!decoded || picture.width > 0xFFFF || picture.height > 0xFFFF)
        return false;
    // Made only after decoding has succeeded, so a bad file leaves an existing brush of this name
    // untouched.
    GFXPixelMapBrush *brush = CreateBrush(brushName, u16(picture.width), u16(picture.height));
    if (!brush)
        return false;
    u8 *target = reinterpret_cast<u8 *>(brush->pixels.items);
    if (picture.bytesPerPixel == 3)
        ImageUtils::ConvertPixels(picture.width, picture.height, picture.pixels, kPixelFormatRGB, target,
                                  kPixelFormatRGBA);
    else if (picture.bytesPerPixel == 4)
        std::memcpy(target, picture.pixels, size_t(picture.width) * picture.height * 4);
    return true;
}
