// The native callbacks of the pixelmap package on the headless device: the lock rule, the
// reduction of components and modes, the raw image buffer and its upload, drawing with solid
// and brush pens, the filters built without a slot, brushes, handles on loaded and freed
// maps, saving read back by ImageMagick, and each beside its script twin.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

namespace
{
// The cache service: keeps each stored name and writes the file below the data path, where
// the texture of that name loads it from.
struct NativePixelMapCache
{
    std::string root;
    std::vector<std::string> names;
    static bool Store(const String &name, const Buffer &data, void *user)
    {
        NativePixelMapCache *self = static_cast<NativePixelMapCache *>(user);
        self->names.push_back(name.GetBuffer());
        std::string path = self->root + name.GetBuffer();
        for (size_t slash = self->root.size(); (slash = path.find('/', slash)) != std::string::npos; ++slash)
            mkdir(path.substr(0, slash).c_str(), 0755);
        return TestTempDir::WriteFile(path, std::string((const char *)data.GetData(), data.GetSize()));
    }
};

// The texture tests' read-back of a texture level and their shell runner.
struct NativePixelMapTexture : TextureFixture
{
    using TextureFixture::FlipRows;
    using TextureFixture::ReadLevel;
    using TextureFixture::Run;
};
} // namespace

// The map "Canvas" of 8 x 4 pixels with a texture of its size, which plug-ins reach through a
// handle.
class NativePixelMapTest : public HeadlessDevice<QelTestPluginFixture>
{
  protected:
    void SetUp() override
    {
        HeadlessDevice<QelTestPluginFixture>::SetUp();
        if (HasFatalFailure())
            return;
        RegisterPackages({AIScriptAPI::GetPixelMapPackage()});
        canvas = NewMap("Canvas", 8, 4);
        ASSERT_NE(canvas, nullptr);
    }
    void TearDown() override
    {
        kernel->GetServices().cacheStore.Set(nullptr, nullptr);
        for (GFXPixelMap *map : maps)
            map->Release();
        HeadlessDevice<QelTestPluginFixture>::TearDown();
    }
    GFXPixelMap *NewMap(const char *name, u16 width, u16 height)
    {
        GFXPixelMap *map = static_cast<GFXPixelMap *>(
            kernel->GetResourceFactory()->CreateResource(kResourcePixelMap, String(name)));
        EXPECT_TRUE(map && map->Resize(width, height)) << name;
        if (map)
            maps.push_back(map);
        return map;
    }
    QelX::AIVariable HandleOn(GFXPixelMap *map)
    {
        return NativeHandle(engine->CreateHandle(kAIHandlePixelMap, map, false));
    }
    // The canvas' image as bytes red, green, blue, alpha.
    static Bytes Image(const GFXPixelMap *map)
    {
        const u8 *p = reinterpret_cast<const u8 *>(map->GetPixels());
        return Bytes(p, p + size_t(map->GetWidth()) * map->GetHeight() * 4);
    }
    static std::string Dirty(const GFXPixelMap *map)
    {
        u16 rectangle[4];
        map->GetDirtyRectangle(rectangle);
        return std::to_string(rectangle[0]) + " " + std::to_string(rectangle[1]) + " " +
               std::to_string(rectangle[2]) + " " + std::to_string(rectangle[3]);
    }
    // The pixels of the canvas as characters: '.' for transparent black, '#' for the pen's
    // opaque white, '+' for the fill's opaque red, '?' otherwise; rows joined by '|'.
    static std::string Pattern(const GFXPixelMap *map)
    {
        std::string text;
        for (u16 y = 0; y < map->GetHeight(); ++y)
        {
            for (u16 x = 0; x < map->GetWidth(); ++x)
            {
                const u32 pixel = GFXPixelMap::PixelToColor(map->GetPixels()[x + y * map->GetWidth()]);
                text += pixel == 0 ? '.' : pixel == 0xFFFFFFFFu ? '#' : pixel == 0xFF0000FFu ? '+' : '?';
            }
            text += y + 1 < map->GetHeight() ? "|" : "";
        }
        return text;
    }
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }

    GFXPixelMap *canvas = nullptr;
    std::vector<GFXPixelMap *> maps;
};

// A map without a texture of its own size does not lock; setPixel reduces its components to
// their low 8 bits (negatives 0), getPixel reads the bytes locked or not, and writes on an
// unlocked map change neither the image nor the dirty rectangle. Positions outside the map
// give four nils and write nothing.
TEST_F(NativePixelMapTest, LockPixelsModesAndPositionsOutsideTheMap)
{
    const QelX::AIVariable h = HandleOn(canvas);
    GFXPixelMap *bare = static_cast<GFXPixelMap *>(
        kernel->GetResourceFactory()->CreateResource(kResourcePixelMap, String("Bare")));
    ASSERT_NE(bare, nullptr);
    maps.push_back(bare);
    EXPECT_EQ(Call(kNativeAPI_pixelmap_lock, {HandleOn(bare)}), "b0");
    EXPECT_FALSE(bare->IsLocked());

    const auto n = NativeNumber;
    // Unlocked: nothing drawn, the rectangle stays empty.
    const Bytes blank = Image(canvas);
    const std::string emptyDirty = Dirty(canvas);
    Call(kNativeAPI_pixelmap_setPixel, {h, n(1), n(1), n(300), n(2), n(3), n(4)});
    Call(kNativeAPI_pixelmap_drawPoint, {h, n(2), n(2)});
    Call(kNativeAPI_pixelmap_drawLine, {h, n(0), n(0), n(7), n(3)});
    Call(kNativeAPI_pixelmap_setFillMode, {h, n(1)});
    Call(kNativeAPI_pixelmap_drawRectangle, {h, n(0), n(0), n(7), n(3)});
    Call(kNativeAPI_pixelmap_setPixels, {h, NativeNumber(0)});
    EXPECT_EQ(Image(canvas), blank);
    EXPECT_EQ(Dirty(canvas), emptyDirty);

    EXPECT_EQ(Call(kNativeAPI_pixelmap_lock, {h}), "b1");
    struct Case
    {
        std::vector<QelX::AIVariable> color;
        const char *read;
    };
    const Case cases[] = {
        {{n(300), n(2), n(3), n(4)}, "n44 n2 n3 n4"},
        {{n(-7), n(255.9f), n(256), n(1.7f)}, "n0 n255 n0 n1"},
        {{NativeText("9"), NativeBoolean(true), NativeNil(), n(65)}, "n9 n0 n0 n65"},
    };
    for (const Case &c : cases)
    {
        std::vector<QelX::AIVariable> arguments = {h, n(5), n(65537)};
        arguments.insert(arguments.end(), c.color.begin(), c.color.end());
        Call(kNativeAPI_pixelmap_setPixel, arguments);
        EXPECT_EQ(Call(kNativeAPI_pixelmap_getPixel, {h, n(5), n(1)}), c.read);
    }
    Call(kNativeAPI_pixelmap_unlock, {h});
    EXPECT_FALSE(canvas->IsLocked());
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getPixel, {h, n(5), n(1)}), "n9 n0 n0 n65") << "read without a lock";
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getPixel, {h, n(8), n(0)}), "nil nil nil nil");
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getPixel, {h, n(0), n(4)}), "nil nil nil nil");
    Call(kNativeAPI_pixelmap_lock, {h});
    const Bytes before = Image(canvas);
    Call(kNativeAPI_pixelmap_setPixel, {h, n(8), n(0), n(1), n(1), n(1), n(1)});
    EXPECT_EQ(Image(canvas), before);

    Call(kNativeAPI_pixelmap_setPenMode, {h, n(258)});
    Call(kNativeAPI_pixelmap_setFillMode, {h, n(-1)});
    Call(kNativeAPI_pixelmap_setBlendMode, {h, n(513)});
    EXPECT_EQ(canvas->penMode, 2);
    EXPECT_EQ(canvas->fillMode, 0);
    EXPECT_EQ(canvas->blendMode, 1);
    Call(kNativeAPI_pixelmap_setPenColor, {h, n(1), n(2), n(3), n(260)});
    Call(kNativeAPI_pixelmap_setFillColor, {h, n(-1), n(0xAB), n(0), n(255)});
    EXPECT_EQ(canvas->penColor, 0x01020304u);
    EXPECT_EQ(canvas->fillColor, 0x00AB00FFu);
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getWidth, {h}) + " " + Call(kNativeAPI_pixelmap_getHeight, {h}),
              "n8 n4");
}

// getPixels hands out the image's own address under type 0x80, nothing for a bad handle;
// setPixels copies a caller's buffer over the image while locked, and the unlock uploads the
// whole image, which reads back from the texture.
TEST_F(NativePixelMapTest, RawImageBufferAndItsUpload)
{
    const QelX::AIVariable h = HandleOn(canvas);
    const NativeAPICallback getPixels =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_pixelmap_getPixels));
    ASSERT_NE(getPixels, nullptr);
    ASSERT_EQ(PluginEngineAPITable::FindSlot(kNativeAPI_pixelmap_getPixels), 878u);
    ASSERT_EQ(PluginEngineAPITable::FindSlot(kNativeAPI_pixelmap_setPixels), 877u);
    QelX::AIVariable result = NativeNumber(7);
    const std::vector<QelX::AIVariable> bad = {NativeHandle(engine->GetHandles().count + 9)};
    EXPECT_EQ(getPixels(1, bad.data(), &result), 0);
    EXPECT_EQ(NativeDescribe(result), "n7") << "no result written";
    ASSERT_EQ(getPixels(1, &h, &result), 1);
    ASSERT_EQ(result.type, QelX::AIVariable::kTypeHandle);
    EXPECT_EQ(result.pointerValue, canvas->GetPixels());
    static_assert(sizeof(result.pointerValue) == 8, "the address takes the whole value word");

    Bytes picture(8 * 4 * 4);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = u8(i * 37 + 11);
    QelX::AIVariable buffer;
    buffer.SetNil();
    buffer.type = QelX::AIVariable::kTypeHandle;
    buffer.pointerValue = picture.data();
    Call(kNativeAPI_pixelmap_setPixels, {h, buffer});
    EXPECT_NE(Image(canvas), picture) << "not locked: nothing copied";
    ASSERT_EQ(Call(kNativeAPI_pixelmap_lock, {h}), "b1");
    Call(kNativeAPI_pixelmap_setPixels, {h, NativeNumber(1)});
    EXPECT_NE(Image(canvas), picture) << "a number carries no buffer";
    Call(kNativeAPI_pixelmap_setPixels, {h, buffer});
    EXPECT_EQ(Image(canvas), picture);
    EXPECT_EQ(Dirty(canvas), "0 0 8 4");
    Call(kNativeAPI_pixelmap_unlock, {h});
    ASSERT_NE(canvas->GetTexture(), nullptr);
    EXPECT_EQ(NativePixelMapTexture::ReadLevel(canvas->GetTexture()->GetDeviceName(), 8, 4, 0), picture);
}

// Points, lines and rectangles with the solid pen and fill and with brushes, as small fixed
// patterns; and the filters, which have no slot, called directly.
TEST_F(NativePixelMapTest, DrawingPatternsAndFilters)
{
    const QelX::AIVariable h = HandleOn(canvas);
    const auto n = NativeNumber;
    // A 2 x 2 brush of the fill's red with its origin at its lower right pixel.
    ASSERT_TRUE(canvas->Lock());
    Call(kNativeAPI_pixelmap_setBlendMode, {h, n(1)});
    for (u16 x = 0; x < 2; ++x)
        for (u16 y = 0; y < 2; ++y)
            canvas->SetPixel(x, y, 0xFF0000FFu);
    ASSERT_TRUE(canvas->CreateBrushFromRectangle(String("dot"), 0, 0, 2, 2));
    Call(kNativeAPI_pixelmap_setBrushOrigin, {h, NativeText("dot"), n(1), n(1)});
    struct Case
    {
        std::vector<std::vector<QelX::AIVariable>> calls;
        NativeAPIIdentifier draw;
        const char *pattern;
    };
    const QelX::AIVariable dot = NativeText("dot");
    const Case cases[] = {
        {{}, kNativeAPI_pixelmap_drawPoint, "........|...#....|........|........"},
        {{}, kNativeAPI_pixelmap_drawLine, "##......|..##....|....##..|......##"},
        {{{n(1)}}, kNativeAPI_pixelmap_drawRectangle, "........|.#####..|.#####..|........"},
        {{{n(2), dot}}, kNativeAPI_pixelmap_drawPoint, "..++....|..++....|........|........"},
    };
    for (const Case &c : cases)
    {
        std::vector<u32> clear(32, 0);
        canvas->SetPixels(clear.data());
        Call(kNativeAPI_pixelmap_setPenMode, {h, n(1)});
        Call(kNativeAPI_pixelmap_setPenColor, {h, n(255), n(255), n(255), n(255)});
        Call(kNativeAPI_pixelmap_setFillMode, {h, n(0)});
        for (const auto &setting : c.calls)
        {
            if (c.draw == kNativeAPI_pixelmap_drawRectangle)
            {
                Call(kNativeAPI_pixelmap_setFillMode, {h, setting[0]});
                Call(kNativeAPI_pixelmap_setFillColor, {h, n(255), n(255), n(255), n(255)});
            }
            else
            {
                Call(kNativeAPI_pixelmap_setPenMode, {h, setting[0]});
                Call(kNativeAPI_pixelmap_setPenBrush, {h, setting[1]});
            }
        }
        if (c.draw == kNativeAPI_pixelmap_drawPoint)
            Call(c.draw, {h, n(3), n(1)});
        else if (c.draw == kNativeAPI_pixelmap_drawLine)
            Call(c.draw, {h, n(0), n(0), n(7), n(3)});
        else
            Call(c.draw, {h, n(1), n(1), n(5), n(2)});
        EXPECT_EQ(Pattern(canvas), c.pattern) << PluginEngineAPITable::FindSlot(c.draw);
    }

    // The filters, built without a slot: radius 0 leaves the image, a blur or a sharpening
    // of a picture with edges changes it, and none changes an unlocked map.
    const Bytes drawn = Image(canvas);
    const std::vector<QelX::AIVariable> zero = {h, n(0)}, one = {h, n(65537)};
    QelX::AIVariable results[1];
    EXPECT_EQ(NativeCallback::PixelMapApplyBlurFilter(2, zero.data(), results), 0);
    EXPECT_EQ(Image(canvas), drawn);
    canvas->Unlock();
    NativeCallback::PixelMapApplyBlurFilter(2, one.data(), results);
    NativeCallback::PixelMapApplySharpenFilter(1, &h, results);
    NativeCallback::PixelMapApplyEdgeDetectFilter(1, &h, results);
    EXPECT_EQ(Image(canvas), drawn);
    ASSERT_TRUE(canvas->Lock());
    NativeCallback::PixelMapApplyBlurFilter(2, one.data(), results);
    const Bytes blurred = Image(canvas);
    EXPECT_NE(blurred, drawn) << "radius 65537 is radius 1";
    NativeCallback::PixelMapApplySharpenFilter(1, &h, results);
    EXPECT_NE(Image(canvas), blurred);
    const Bytes sharpened = Image(canvas);
    NativeCallback::PixelMapApplyEdgeDetectFilter(1, &h, results);
    EXPECT_NE(Image(canvas), sharpened);
}

// Handles on loaded maps by name (two calls, two handles, one map; nothing loaded for an
// unknown name), brush geometry, the pen and fill brush names, and a map freed between two
// calls, whose handles then name nothing.
TEST_F(NativePixelMapTest, HandlesBrushesAndFreedMaps)
{
    const NativeAPICallback getHandle =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_pixelmap_getResourceHandle));
    const std::vector<QelX::AIVariable> name = {NativeText("Canvas")};
    QelX::AIVariable first, second;
    ASSERT_EQ(getHandle(1, name.data(), &first), 1);
    ASSERT_EQ(getHandle(1, name.data(), &second), 1);
    ASSERT_EQ(first.type, QelX::AIVariable::kTypeHandle);
    EXPECT_NE(first.handleValue, second.handleValue);
    EXPECT_EQ(engine->ResolveHandle(first, kAIHandlePixelMap), canvas);
    EXPECT_EQ(engine->ResolveHandle(second, kAIHandlePixelMap), canvas);
    EXPECT_EQ(canvas->GetRefCount(), 1u) << "the handles hold no reference";
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getResourceHandle, {NativeText("Nothing")}), "nil");
    EXPECT_EQ(kernel->GetResourceFactory()->FindResource(kResourcePixelMap, String("Nothing")), nullptr);

    GFXPixelMap *wide = NewMap("Wide", 32, 8);
    const QelX::AIVariable w = HandleOn(wide);
    ASSERT_TRUE(wide->Lock());
    ASSERT_TRUE(wide->CreateBrushFromRectangle(String("b"), 0, 0, 32, 8));
    const auto n = NativeNumber;
    const QelX::AIVariable b = NativeText("b");
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getBrushCount, {w}), "n1");
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getBrushWidth, {w, b}) + " " +
                  Call(kNativeAPI_pixelmap_getBrushHeight, {w, b}),
              "n32 n8");
    const struct
    {
        f32 x, y;
        const char *origin;
    } origins[] = {{1000, 3, "n31 n3"}, {-5, 100, "n0 n7"}, {65536 + 4, 2.9f, "n4 n2"}};
    for (const auto &o : origins)
    {
        Call(kNativeAPI_pixelmap_setBrushOrigin, {w, b, n(o.x), n(o.y)});
        EXPECT_EQ(Call(kNativeAPI_pixelmap_getBrushOrigin, {w, b}), o.origin) << o.x;
    }
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getBrushOrigin, {w, NativeText("none")}), "nil nil");
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getBrushWidth, {w, NativeNil()}), "nil");
    Call(kNativeAPI_pixelmap_setPenBrush, {w, NativeText("later")});
    Call(kNativeAPI_pixelmap_setFillBrush, {w, n(12)});
    EXPECT_STREQ(wide->penBrush.GetBuffer(), "later");
    EXPECT_STREQ(wide->fillBrush.GetBuffer(), "12");
    Call(kNativeAPI_pixelmap_setPenBrush, {w, NativeNil()});
    EXPECT_EQ(wide->penBrush.GetLength(), 0u);
    EXPECT_EQ(Call(kNativeAPI_pixelmap_createBrushFromTexture, {w, NativeText("t"), NativeText("")}), "b0");
    EXPECT_EQ(Call(kNativeAPI_pixelmap_createBrushFromTexture, {w, NativeText("t"), NativeBoolean(true)}),
              "b0");
    Call(kNativeAPI_pixelmap_destroyBrush, {w, b});
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getBrushCount, {w}), "n0");

    // The map freed by its last owner between two callbacks: the handle names nothing.
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getWidth, {first}), "n8");
    maps.erase(maps.begin());
    canvas->Release();
    canvas = nullptr;
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getWidth, {first}), "nil");
    EXPECT_EQ(Call(kNativeAPI_pixelmap_getPixel, {second, n(0), n(0)}), "nil nil nil nil");
    Call(kNativeAPI_pixelmap_setPixel, {second, n(0), n(0), n(1), n(2), n(3), n(4)});
    Call(kNativeAPI_pixelmap_drawLine, {second, n(0), n(0), n(3), n(3)});
    EXPECT_EQ(Call(kNativeAPI_pixelmap_lock, {first}), "b0");
}

// A name without extension saves TGA data under the name with ".tga" and reloads the loaded
// texture of the name; another extension than tga or jpg fails. ImageMagick reads the TGA
// back exactly and the JPEG within a PSNR of 30 dB.
TEST_F(NativePixelMapTest, SavedImagesReadBackWithImageMagick)
{
    NativePixelMapCache cache{kernel->GetDataPath().GetBuffer(), {}};
    kernel->GetServices().cacheStore.Set(NativePixelMapCache::Store, &cache);
    ASSERT_TRUE(WriteData("Resources/Textures/folder", ""));
    ASSERT_TRUE(ImageUtils::SaveTGA(Data("Resources/Textures/shot.tga").c_str(), 1, 1, 3,
                                    Bytes{1, 2, 3}.data(), false, false));
    GFXTexture *texture = static_cast<GFXTexture *>(
        kernel->GetResourceFactory()->GetResource(kResourceTexture, String("shot")));
    ASSERT_NE(texture, nullptr);

    // A smooth picture, opaque, so that JPEG keeps it well.
    const QelX::AIVariable h = HandleOn(canvas);
    ASSERT_TRUE(canvas->Lock());
    Bytes picture;
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 8; ++x)
            picture.insert(picture.end(), {u8(40 + x * 20), u8(60 + y * 30), u8(200 - x * 10), 255});
    canvas->SetPixels(reinterpret_cast<const u32 *>(picture.data()));
    EXPECT_EQ(Call(kNativeAPI_pixelmap_saveToTexture, {h, NativeText("shot.png")}), "b0");
    EXPECT_EQ(Call(kNativeAPI_pixelmap_saveToTexture, {h, NativeText("shot")}), "b1");
    ASSERT_EQ(cache.names.size(), 1u);
    EXPECT_EQ(cache.names[0].substr(cache.names[0].size() - 9), "/shot.tga");
    EXPECT_EQ(texture->GetWidth(), 8) << "the loaded texture took the saved file";
    EXPECT_EQ(texture->GetHeight(), 4);
    // The map's row 0 is the image's bottom row, as in the texture the file reloads.
    const Bytes upright = NativePixelMapTexture::FlipRows(picture, 8, 4, 4);
    const std::string tga = Data(cache.names[0]);
    EXPECT_EQ(NativePixelMapTexture::Run("convert " + tga + " -auto-orient -depth 8 rgba:- 2>/dev/null"),
              upright);

    EXPECT_EQ(Call(kNativeAPI_pixelmap_saveToTexture, {h, NativeText("shot.jpg")}), "b1");
    ASSERT_EQ(cache.names.size(), 2u);
    const Bytes jpeg = NativePixelMapTexture::Run("convert " + Data(cache.names[1]) +
                                                  " -auto-orient -depth 8 rgba:- 2>/dev/null");
    ASSERT_EQ(jpeg.size(), picture.size());
    double squared = 0;
    for (size_t i = 0; i < picture.size(); ++i)
        squared += (double(jpeg[i]) - upright[i]) * (double(jpeg[i]) - upright[i]);
    const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(squared / picture.size(), 1e-9));
    EXPECT_GT(psnr, 30.0);
    texture->Release();
}

// Each callback through qeltest.call against its script function on two maps alike: the same
// results and the same pixels.
TEST_F(NativePixelMapTest, TwinsGiveTheSameResultsAndPixels)
{
    NewMap("Twin", 8, 4);
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    } cases[] = {
        {"getWidth", kNativeAPI_pixelmap_getWidth, ""},
        {"getBrushCount", kNativeAPI_pixelmap_getBrushCount, ""},
        {"lock", kNativeAPI_pixelmap_lock, ""},
        {"setPenColor", kNativeAPI_pixelmap_setPenColor, ", 300, 20, -3, 255"},
        {"setFillColor", kNativeAPI_pixelmap_setFillColor, ", 1, 2, 3, 4"},
        {"setPixel", kNativeAPI_pixelmap_setPixel, ", 1, 1, 9, 8, 7, 6"},
        {"getPixel", kNativeAPI_pixelmap_getPixel, ", 1, 1"},
        {"getPixel", kNativeAPI_pixelmap_getPixel, ", 9, 1"},
        {"setBlendMode", kNativeAPI_pixelmap_setBlendMode, ", 0"},
        {"drawLine", kNativeAPI_pixelmap_drawLine, ", 0, 3, 7, 0"},
        {"setFillMode", kNativeAPI_pixelmap_setFillMode, ", 1"},
        {"drawRectangle", kNativeAPI_pixelmap_drawRectangle, ", 2, 1, 5, 3"},
        {"setPenMode", kNativeAPI_pixelmap_setPenMode, ", 258"},
        {"setPenBrush", kNativeAPI_pixelmap_setPenBrush, ", 'none'"},
        {"drawPoint", kNativeAPI_pixelmap_drawPoint, ", 6, 2"},
        {"getBrushOrigin", kNativeAPI_pixelmap_getBrushOrigin, ", 'none'"},
        {"getBrushWidth", kNativeAPI_pixelmap_getBrushWidth, ", 'none'"},
        {"unlock", kNativeAPI_pixelmap_unlock, ""},
        {"getPixel", kNativeAPI_pixelmap_getPixel, ", 3, 2"},
    };
    for (const auto &c : cases)
    {
        const std::vector<std::string> traced =
            Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    Slot(c.identifier) + ", pixelmap.getResourceHandle ( 'Canvas' )" +
                                    c.arguments + " ) )\ntrace ( pixelmap." + c.function +
                                    " ( pixelmap.getResourceHandle ( 'Twin' )" + c.arguments + " ) )");
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << c.arguments;
    }
    EXPECT_EQ(Image(canvas), Image(maps[1]));
}

// A brush of the pixels between two corners, both included and in either order, each corner
// cut to its map (its last column and row) after its low 16 bits were kept; a name already
// used is replaced. Pixels hold their own position, so the brush shows where it came from.
TEST_F(NativePixelMapTest, BrushesFromRectangles)
{
    GFXPixelMap *big = NewMap("Big", 64, 64);
    ASSERT_NE(big, nullptr);
    u32 *pixels = const_cast<u32 *>(big->GetPixels());
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x)
            pixels[x + y * 64] = y << 16 | x;
    const QelX::AIVariable h = HandleOn(big);
    struct Case
    {
        f32 x1, y1, x2, y2;
        u16 left, top, width, height;
    };
    const Case cases[] = {
        {2, 3, 0, 1, 0, 1, 3, 3},       {5, 5, 5, 5, 5, 5, 1, 1},      {60, 0, 100, 10, 60, 0, 4, 11},
        {80, 0, 90, 0, 63, 0, 1, 1},    {-4, 2, 65537, 0, 0, 0, 2, 3}, {std::nanf(""), 1, 1, 1, 0, 1, 2, 1},
        {3, 1e10f, 3, 62, 3, 62, 1, 2},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Call(kNativeAPI_pixelmap_createBrushFromRectangle,
                       {h, NativeText("cut"), NativeNumber(c.x1), NativeNumber(c.y1), NativeNumber(c.x2),
                        NativeNumber(c.y2)}),
                  "b1")
            << c.x1 << " " << c.y1;
        const GFXPixelMapBrush *brush = big->FindBrush(String("cut"));
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(big->GetBrushCount(), 1u) << "replaced, not added";
        ASSERT_EQ(brush->width, c.width) << c.x1 << " " << c.y1;
        ASSERT_EQ(brush->height, c.height) << c.x1 << " " << c.y1;
        EXPECT_EQ(brush->originX + brush->originY, 0);
        for (u32 row = 0; row < c.height; ++row)
            for (u32 column = 0; column < c.width; ++column)
                EXPECT_EQ(brush->pixels.items[row * c.width + column],
                          (c.top + row) << 16 | (c.left + column))
                    << c.x1 << " " << c.y1 << ": " << column << ", " << row;
    }
    // A name given as a number is its text; an empty name, another handle kind or a map
    // without pixels make nothing.
    EXPECT_EQ(Call(kNativeAPI_pixelmap_createBrushFromRectangle,
                   {h, NativeNumber(7), NativeNumber(0), NativeNumber(0), NativeNumber(1), NativeNumber(1)}),
              "b1");
    EXPECT_NE(big->FindBrush(String("7")), nullptr);
    GFXPixelMap *empty = static_cast<GFXPixelMap *>(
        kernel->GetResourceFactory()->CreateResource(kResourcePixelMap, String("Empty")));
    ASSERT_NE(empty, nullptr);
    maps.push_back(empty);
    const QelX::AIVariable tableHandle = NativeHandle(engine->CreateHandle(kAIHandleTable, big, false));
    for (const QelX::AIVariable &target : {HandleOn(empty), tableHandle, NativeHandle(0)})
        EXPECT_EQ(Call(kNativeAPI_pixelmap_createBrushFromRectangle,
                       {target, NativeText("x"), NativeNumber(0), NativeNumber(0), NativeNumber(1),
                        NativeNumber(1)}),
                  "b0")
            << NativeDescribe(target);
    EXPECT_EQ(Call(kNativeAPI_pixelmap_createBrushFromRectangle,
                   {h, NativeText(""), NativeNumber(0), NativeNumber(0), NativeNumber(1), NativeNumber(1)}),
              "b0");
    EXPECT_EQ(big->GetBrushCount(), 2u);

    // Beside the script function: the same answer and the same brush size.
    for (const char *corners : {"2, 3, 0, 1", "60, 0, 100, 10", "-1, -1, 65537, 65537"})
    {
        const std::vector<std::string> traced =
            Run(objectInstance,
                std::string(ScriptTaggedObjects::kTraceAsText) +
                    "local h = pixelmap.getResourceHandle ( 'Big' )\n" + "trace ( qeltest.call ( " +
                    Slot(kNativeAPI_pixelmap_createBrushFromRectangle) + ", h, 'n', " + corners +
                    " ), pixelmap.getBrushWidth ( h, 'n' ), "
                    "pixelmap.getBrushHeight ( h, 'n' ) )\n"
                    "trace ( pixelmap.createBrushFromRectangle ( h, 's', " +
                    corners + " ), pixelmap.getBrushWidth ( h, 's' ), pixelmap.getBrushHeight ( h, 's' ) )");
        ASSERT_EQ(traced.size(), 2u) << corners;
        EXPECT_EQ(traced[0], traced[1]) << corners;
        EXPECT_EQ(big->FindBrush(String("n"))->pixels.items[0], big->FindBrush(String("s"))->pixels.items[0]);
    }
}
