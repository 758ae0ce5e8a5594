// Pixel maps: drawing checked pixel by pixel, the blend modes, brushes, the upload to the
// texture on the headless device, the filters against numpy, saving to cache textures,
// brushes from texture files and the pixel map file.
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"

namespace
{
// A set compares equal whatever order the pixels were drawn in, and a pixel drawn twice counts
// once.
typedef std::set<std::pair<int, int>> Points;

// Keeps one map at a time for the helpers below, which all work on that map.
class GFXPixelMapTest : public TextureFixture
{
  protected:
    void TearDown() override
    {
        // The map is released before the base fixture takes down the kernel whose factory made it.
        if (map)
            map->Release();
        TextureFixture::TearDown();
    }
    // A w x h map, locked, in replace mode so drawn pixels are the pen colour.
    GFXPixelMap *NewMap(u16 w, u16 h)
    {
        // Lets a test call NewMap repeatedly, as the loops do, without leaking the earlier map.
        // Its brushes do not carry over to the new one.
        if (map)
            map->Release();
        map = static_cast<GFXPixelMap *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourcePixelMap));
        // These are EXPECT checks because ASSERT can be used only in functions that return
        // nothing.
        EXPECT_TRUE(map->Resize(w, h));
        // Drawing is ignored without the lock. The blend mode stays at its initial decal, so tests
        // that compare plain pen colours set replace themselves.
        EXPECT_TRUE(map->Lock());
        return map;
    }
    // The positions whose pixel is not 0.
    Points Drawn() const
    {
        // A pixel counts as drawn if any of its channels is set, so white with alpha 0 is
        // included.
        Points points;
        for (u16 y = 0; y < map->GetHeight(); ++y)
            for (u16 x = 0; x < map->GetWidth(); ++x)
                if (map->GetPixel(x, y))
                    points.insert({x, y});
        return points;
    }
    // Every pixel as 0xRRGGBBAA, row after row.
    std::vector<u32> Colours() const
    {
        std::vector<u32> colours;
        for (u16 y = 0; y < map->GetHeight(); ++y)
            for (u16 x = 0; x < map->GetWidth(); ++x)
                colours.push_back(map->GetPixel(x, y));
        return colours;
    }
    Bytes PixelBytes() const
    {
        // Raw memory, four bytes a pixel and no gap between rows, in the map's own channel order,
        // unlike the colour words of Colours.
        const u8 *p = reinterpret_cast<const u8 *>(map->GetPixels());
        return Bytes(p, p + (size_t)map->GetWidth() * map->GetHeight() * 4);
    }
    GFXPixelMapBrush *Brush(const char *name, u16 w, u16 h, const std::vector<u32> &colours)
    {
        // The map keeps the brush, so the caller does not release it. The list must not hold more
        // than w x h colours, since the loop does not check, and it runs row by row.
        GFXPixelMapBrush *brush = map->CreateBrush(String(name), w, h);
        for (size_t i = 0; i < colours.size(); ++i)
            brush->pixels.items[i] = GFXPixelMap::ColorToPixel(colours[i]);
        return brush;
    }
    std::vector<u16> Dirty() const
    {
        // The rectangle is left, top, right and bottom, with right and bottom one past the last
        // changed pixel. An empty one is (width, height, 0, 0).
        u16 d[4];
        map->GetDirtyRectangle(d);
        return {d[0], d[1], d[2], d[3]};
    }

    GFXPixelMap *map = nullptr;
};

// The cache service of the tests: writes what it is given below the data path.
struct StoredFiles
{
    // Names are appended directly, so the root has to end with a slash.
    std::string root;
    std::vector<std::string> names;
    // Static because the service takes a plain function and a user pointer. That pointer must be
    // the StoredFiles object, which has to live as long as it is registered.
    static bool Store(const String &name, const Buffer &data, void *user)
    {
        StoredFiles *self = static_cast<StoredFiles *>(user);
        self->names.push_back(name.GetBuffer());
        std::string path = self->root + name.GetBuffer();
        // Makes each parent folder in turn, starting behind the root: for
        // "Resources/Textures/Board.tga" first Resources, then Resources/Textures. The result of
        // mkdir is ignored because a folder may already be there.
        for (size_t slash = self->root.size(); (slash = path.find('/', slash)) != std::string::npos; ++slash)
            mkdir(path.substr(0, slash).c_str(), 0755);
        return TestTempDir::WriteFile(path, std::string((const char *)data.GetData(), data.GetSize()));
    }
};
} // namespace

TEST_F(GFXPixelMapTest, NewMapDrawsOpaqueWhitePointsAndFillsNothing)
{
    NewMap(8, 8);
    EXPECT_EQ(map->penMode, GFXPixelMap::kPenModeSolid);
    EXPECT_EQ(map->fillMode, GFXPixelMap::kFillModeNone);
    EXPECT_EQ(map->blendMode, GFXPixelMap::kBlendModeDecal);
    EXPECT_EQ(map->penColor, 0xFFFFFFFFu);
    EXPECT_EQ(map->fillColor, 0xFFFFFFFFu);
    EXPECT_EQ(map->storedWord, 0u);
    EXPECT_EQ(map->GetPixel(2, 3), 0u) << "a new picture is transparent black";
    // A point stores the pen colour with its alpha, while the rectangle's outline further down
    // goes through the blend mode.
    map->DrawPoint(2, 3);
    EXPECT_EQ(map->GetPixel(2, 3), 0xFFFFFFFFu);
    // The outline is drawn in decal mode over transparent black: white, alpha unchanged.
    map->DrawRectangle(4, 4, 7, 7);
    EXPECT_EQ(map->GetPixel(4, 4), 0xFFFFFF00u);
    EXPECT_EQ(map->GetPixel(7, 5), 0xFFFFFF00u);
    // (5, 5) and (6, 6) lie inside the outline from 4 to 7 and stay untouched because the fill
    // mode is none.
    EXPECT_EQ(map->GetPixel(5, 5), 0u) << "no fill";
    EXPECT_EQ(map->GetPixel(6, 6), 0u);
}

TEST_F(GFXPixelMapTest, BlendModes)
{
    // Each row gives the mode, the pen colour, the pixel below it and the result, as 0xRRGGBBAA.
    // Adding stops at 255: in the mode 3 row red is 100 + 200, cut to 255, and blue is 10 + 50 =
    // 60, or 0x3C.
    const struct
    {
        u8 mode;
        u32 colour, under, result;
    } cases[] = {
        {0, 0x00000080, 0xFF0000FF, 0x7F0000FF}, // R = 255 + 128 x (0 - 255) / 255
        {4, 0x00000080, 0xFF0000FF, 0x7F0000FF}, // alpha min(255 + 128, 255)
        {5, 0x00000080, 0xFF0000FF, 0x7F00007F}, // alpha 255 - 128
        {3, 0x64C80A00, 0xC86432FF, 0xFFFF3CFF}, // (100, 200, 10, 0) + (200, 100, 50, 255)
        {1, 0x12345678, 0xFFFFFFFF, 0x12345678}, // replace
        {2, 0x00FF8080, 0xFFFF8040, 0x00FF4020}, // trunc(255 x a/255 x b/255): 64.25, 32.1
        {0, 0x12345600, 0xAABBCCDD, 0xAABBCCDD}, // alpha 0 leaves the pixel
        {0, 0x112233FF, 0xAABBCC40, 0x11223340}, // alpha 255 copies the colour, keeps alpha
        {4, 0x112233FF, 0xAABBCC40, 0x112233FF}, // and sets it to 255 in mode 4
        {5, 0x112233FF, 0xAABBCC40, 0x11223300}, // and to 0 in mode 5
        {5, 0x00000080, 0xFF000040, 0x7F000000}, // alpha never below 0
        {0, 0xFFFFFF40, 0x000000FF, 0x404040FF}, // 0 + 64 x (255 - 0) / 255
        {9, 0x12345678, 0xAABBCCDD, 0xAABBCCDD}, // an unknown mode writes nothing
    };
    NewMap(4, 4);
    for (const auto &c : cases)
    {
        // The pixel below is laid down in replace mode, so that the mode of the row acts once, on
        // the pen colour.
        map->blendMode = GFXPixelMap::kBlendModeReplace;
        map->SetPixel(1, 2, c.under);
        map->blendMode = c.mode;
        map->penColor = c.colour;
        // A line of one pixel is used because a solid point is stored without blending and would
        // not exercise the mode.
        map->DrawLine(1, 2, 1, 2);
        EXPECT_EQ(map->GetPixel(1, 2), c.result)
            << std::hex << (int)c.mode << " " << c.colour << " " << c.under;
    }
}

TEST_F(GFXPixelMapTest, PointsAndSinglePixelsAreStoredUnblended)
{
    NewMap(4, 4);
    map->blendMode = GFXPixelMap::kBlendModeModulate;
    map->penColor = 0x80808080;
    // SetPixel ignores the modulate mode as well: the map starts at 0, and modulating 0 would
    // leave 0.
    map->SetPixel(0, 0, 0x80808080);
    map->DrawPoint(0, 0);
    EXPECT_EQ(map->GetPixel(0, 0), 0x80808080u) << "a solid point is not blended";
    // Each channel is 128 x 128 / 255 = 64.25, cut to 64, which is 0x40.
    map->DrawLine(0, 0, 0, 0);
    EXPECT_EQ(map->GetPixel(0, 0), 0x40404040u) << "a solid line through it is";
    // Points past the edge are clamped; single pixels outside the map write nothing.
    map->DrawPoint(100, 200);
    EXPECT_EQ(map->GetPixel(3, 3), 0x80808080u);
    // The whole picture is kept for the comparison, since a write outside the map could also land
    // on some other pixel.
    const std::vector<u32> before = Colours();
    map->SetPixel(4, 0, 0x11111111);
    map->SetPixel(0, 4, 0x11111111);
    map->SetPixel(65535, 65535, 0x11111111);
    EXPECT_EQ(Colours(), before);
}

TEST_F(GFXPixelMapTest, LinesFollowTheStepRule)
{
    // One pixel is drawn per step along the longer side, the other coordinate being rounded. For
    // (0, 0) to (5, 2) y runs 0, 0.4, 0.8, 1.2, 1.6, 2 and becomes 0, 0, 1, 1, 2, 2. End points
    // outside are clamped first, so 100 becomes 7.
    const struct
    {
        u16 x1, y1, x2, y2;
        Points points;
    } cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {3, 3, 3, 3, {{3, 3}}},
        {6, 1, 100, 1, {{6, 1}, {7, 1}}},
        {7, 0, 0, 7, {{7, 0}, {6, 1}, {5, 2}, {4, 3}, {3, 4}, {2, 5}, {1, 6}, {0, 7}}},
    };
    for (const auto &c : cases)
    {
        NewMap(8, 8);
        map->blendMode = GFXPixelMap::kBlendModeReplace;
        // After a resize the dirty rectangle covers the whole map. Unlocking empties it, so the
        // check below sees the line alone.
        map->Unlock();
        ASSERT_TRUE(map->Lock());
        map->DrawLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(Drawn(), c.points) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        // The dirty rectangle is the clamped end points' box.
        const u16 maxX = std::min<u16>(std::max(c.x1, c.x2), 7) + 1,
                  maxY = std::min<u16>(std::max(c.y1, c.y2), 7) + 1;
        // With the ends one past the last pixel, the line from (0, 0) to (5, 2) gives (0, 0, 6,
        // 3), and the clamped one gives (6, 1, 8, 2).
        EXPECT_EQ(Dirty(), (std::vector<u16>{std::min(c.x1, c.x2), std::min(c.y1, c.y2), maxX, maxY}));
    }
    // A line is a brush line with a one-pixel brush.
    NewMap(8, 8);
    map->blendMode = GFXPixelMap::kBlendModeReplace;
    // The pen colour is still opaque white, so modulating by it leaves the brush's colour as it
    // is.
    Brush("Dot", 1, 1, {0x11223344});
    map->penMode = GFXPixelMap::kPenModeBrush;
    map->penBrush = String("Dot");
    map->DrawLine(0, 0, 5, 2);
    EXPECT_EQ(Drawn(), cases[0].points);
    EXPECT_EQ(map->GetPixel(3, 1), 0x11223344u);
    // Pen mode none and a brush that does not exist draw nothing.
    NewMap(8, 8);
    map->penMode = GFXPixelMap::kPenModeBrush;
    map->penBrush = String("Missing");
    map->DrawLine(0, 0, 5, 2);
    map->DrawPoint(1, 1);
    map->penMode = GFXPixelMap::kPenModeNone;
    map->DrawLine(0, 0, 5, 2);
    // The fill mode is still none too, so neither outline nor inside is drawn.
    map->DrawRectangle(0, 0, 5, 5);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(GFXPixelMapTest, RectanglesAreNormalisedClampedFilledAndOutlined)
{
    NewMap(8, 6);
    map->blendMode = GFXPixelMap::kBlendModeReplace;
    map->DrawRectangle(1, 1, 4, 3);
    // Colours are compared and not just positions, so reversed corners must give the same values
    // as well.
    const std::vector<u32> ordered = Colours();
    NewMap(8, 6);
    map->blendMode = GFXPixelMap::kBlendModeReplace;
    map->DrawRectangle(4, 3, 1, 1);
    EXPECT_EQ(Colours(), ordered) << "reversed corners draw the same";
    EXPECT_EQ(Drawn(),
              (Points{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 2}, {4, 2}}));

    // Past the edge: clamped to the last column and row; a solid fill covers the inside.
    NewMap(8, 6);
    map->blendMode = GFXPixelMap::kBlendModeReplace;
    map->penMode = GFXPixelMap::kPenModeNone;
    map->fillMode = GFXPixelMap::kFillModeSolid;
    map->fillColor = 0x0000FFFF;
    // The far corner is clamped to (7, 5), which leaves 3 columns by 2 rows.
    map->DrawRectangle(5, 4, 500, 600);
    EXPECT_EQ(Drawn(), (Points{{5, 4}, {6, 4}, {7, 4}, {5, 5}, {6, 5}, {7, 5}}));
    EXPECT_EQ(map->GetPixel(7, 5), 0x0000FFFFu);
    EXPECT_EQ(Dirty(), (std::vector<u16>{0, 0, 8, 6})) << "still the whole map from the resize";

    // The outline puts the corners twice: in add mode they get twice the colour.
    NewMap(8, 6);
    map->blendMode = GFXPixelMap::kBlendModeAdd;
    map->penColor = 0x0A000000;
    // Corner pixels lie on a horizontal and on a vertical edge: 0x0A is added twice and gives
    // 0x14, while an edge pixel such as (2, 1) gets it once.
    map->DrawRectangle(1, 1, 3, 3);
    EXPECT_EQ(map->GetPixel(1, 1), 0x14000000u);
    EXPECT_EQ(map->GetPixel(2, 1), 0x0A000000u);
    EXPECT_EQ(map->GetPixel(3, 3), 0x14000000u);
    EXPECT_EQ(map->GetPixel(2, 2), 0u);
}

TEST_F(GFXPixelMapTest, BrushesStampWhereBrushAndMapOverlap)
{
    // Pixel (x, y) of the brush is entry y x 3 + x. As the values differ, the colours on the map
    // tell which part of the brush was stamped.
    const std::vector<u32> nine = {0x010101FF, 0x020202FF, 0x030303FF, 0x040404FF, 0x050505FF,
                                   0x060606FF, 0x070707FF, 0x080808FF, 0x090909FF};
    NewMap(8, 8);
    map->blendMode = GFXPixelMap::kBlendModeReplace;
    Brush("Nine", 3, 3, nine);
    // The origin is the brush pixel that lands on the drawn point, here the centre.
    ASSERT_TRUE(map->SetBrushOrigin(String("Nine"), 1, 1));
    map->penMode = GFXPixelMap::kPenModeBrush;
    map->penBrush = String("Nine");
    // Empties the dirty rectangle left by the resize, so that it shows just the stamp.
    map->Unlock();
    ASSERT_TRUE(map->Lock());
    map->DrawPoint(0, 0);
    EXPECT_EQ(Drawn(), (Points{{0, 0}, {1, 0}, {0, 1}, {1, 1}})) << "the lower-right 2 x 2 part";
    // Around (0, 0) the brush covers -1 to 1 both ways. The visible part starts at brush pixel (1,
    // 1), which is entry 4.
    EXPECT_EQ(map->GetPixel(0, 0), nine[4]);
    EXPECT_EQ(map->GetPixel(1, 0), nine[5]);
    EXPECT_EQ(map->GetPixel(0, 1), nine[7]);
    EXPECT_EQ(map->GetPixel(1, 1), nine[8]);
    // The rectangle covers the part that was really drawn, not the brush's full 3 x 3.
    EXPECT_EQ(Dirty(), (std::vector<u16>{0, 0, 2, 2}));
    // At the far corner the upper-left part; past the map nothing at all.
    map->DrawPoint(7, 7);
    EXPECT_EQ(map->GetPixel(6, 6), nine[0]);
    EXPECT_EQ(map->GetPixel(7, 7), nine[4]);
    // Four pixels from the first corner and four from this one, as 6 and 7 are inside the map and
    // 8 is not.
    EXPECT_EQ(Drawn().size(), 8u);
    // A stamp is not clamped as a solid point is: around 9 it covers columns 8 to 10, which are
    // all outside.
    map->DrawPoint(9, 3);
    map->DrawPoint(3, 65535);
    EXPECT_EQ(Drawn().size(), 8u) << "a stamp beside the map draws nothing";

    // The origin is kept inside the brush; a pen colour modulates the stamp.
    ASSERT_TRUE(map->SetBrushOrigin(String("Nine"), 10, 10));
    // 10 is brought down to 2, the last column and row of a brush three pixels wide and high.
    EXPECT_EQ(map->FindBrush(String("Nine"))->originX, 2);
    EXPECT_EQ(map->FindBrush(String("Nine"))->originY, 2);
    EXPECT_FALSE(map->SetBrushOrigin(String("None"), 0, 0));
    Brush("Grey", 1, 1, {0x80808080});
    map->penBrush = String("Grey");
    // 128 x 128 / 255 cut to 64 gives 0x40 in each channel; the product is then stored in replace
    // mode.
    map->penColor = 0x80808080;
    map->DrawPoint(4, 4);
    EXPECT_EQ(map->GetPixel(4, 4), 0x40404040u);

    // A fill brush tiles in map coordinates from its origin, modulated by the fill colour.
    NewMap(8, 8);
    map->blendMode = GFXPixelMap::kBlendModeReplace;
    // The tile has a and b in its first row, c and d in its second. None of them is 0, so each
    // filled pixel counts as drawn.
    const u32 a = 0xFF0000FF, b = 0x00FF00FF, c = 0x0000FFFF, d = 0xFFFFFFFF;
    Brush("Tile", 2, 2, {a, b, c, d});
    ASSERT_TRUE(map->SetBrushOrigin(String("Tile"), 1, 0));
    map->penMode = GFXPixelMap::kPenModeNone;
    map->fillMode = GFXPixelMap::kFillModeBrush;
    map->fillBrush = String("Tile");
    map->DrawRectangle(1, 2, 4, 3);
    // Pixel (x, y) shows brush pixel ((x + 1) mod 2, y mod 2).
    EXPECT_EQ(map->GetPixel(1, 2), a);
    // For (2, 2) the column is (2 + 1) mod 2 = 1 and the row 2 mod 2 = 0, which is b. For (4, 3)
    // they are 1 and 1, which is d.
    EXPECT_EQ(map->GetPixel(2, 2), b);
    EXPECT_EQ(map->GetPixel(3, 2), a);
    EXPECT_EQ(map->GetPixel(1, 3), c);
    EXPECT_EQ(map->GetPixel(4, 3), d);
    EXPECT_EQ(Drawn().size(), 8u);
    // Red is multiplied by 0 and the other channels by 255 / 255, so 0xFF0000FF becomes
    // 0x000000FF. The fill colour was white until here, which left the tile unchanged.
    map->fillColor = 0x00FFFFFF;
    map->DrawRectangle(1, 2, 1, 2);
    EXPECT_EQ(map->GetPixel(1, 2), 0x000000FFu) << "modulated by the fill colour";

    // Brushes cut from the map: corners normalised and clamped.
    ASSERT_TRUE(map->CreateBrushFromRectangle(String("Cut"), 4, 3, 1, 2));
    // The corners (4, 3) and (1, 2) are put in order to span columns 1 to 4 and rows 2 to 3,
    // giving 4 x 2 pixels. Entry 1 is then map pixel (2, 2) and entry 7 is (4, 3).
    GFXPixelMapBrush *cut = map->FindBrush(String("Cut"));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->width, 4);
    EXPECT_EQ(cut->height, 2);
    EXPECT_EQ(GFXPixelMap::PixelToColor(cut->pixels.items[1]), b);
    EXPECT_EQ(GFXPixelMap::PixelToColor(cut->pixels.items[7]), d);
    ASSERT_TRUE(map->CreateBrushFromRectangle(String("Edge"), 6, 6, 900, 900));
    // From 6 to the clamped 7 is two pixels.
    EXPECT_EQ(map->FindBrush(String("Edge"))->width, 2);
    EXPECT_FALSE(map->CreateBrushFromRectangle(String(""), 0, 0, 1, 1));
    // Tile, Cut and Edge: the empty name added none, and the earlier brushes belonged to the map
    // before.
    EXPECT_EQ(map->GetBrushCount(), 3u);
    map->DestroyBrush(String("Cut"));
    // Destroying a name a second time has no effect and is not an error.
    map->DestroyBrush(String("Cut"));
    EXPECT_EQ(map->FindBrush(String("Cut")), nullptr);
    EXPECT_EQ(map->GetBrushCount(), 2u);
}

TEST_F(GFXPixelMapTest, NothingIsDrawnUnlockedOrOnAnEmptyMap)
{
    // Made without NewMap, which would size and lock it.
    map =
        static_cast<GFXPixelMap *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourcePixelMap));
    ASSERT_NE(map->GetTexture(), nullptr);
    EXPECT_FALSE(map->Lock()) << "a 0 x 0 map has no texture of its size";
    EXPECT_FALSE(map->IsLocked());
    // The calls that follow have no result to check; they must return without touching pixels that
    // a 0 x 0 map does not have.
    const u32 source[4] = {1, 2, 3, 4};
    map->SetPixel(0, 0, 1);
    map->SetPixels(source);
    map->CopyPixels(source, 2, 2);
    map->DrawPoint(0, 0);
    map->DrawLine(0, 0, 3, 3);
    map->DrawRectangle(0, 0, 3, 3);
    map->Sharpen();
    map->Blur(2);
    map->Unlock();
    EXPECT_FALSE(map->CreateBrushFromRectangle(String("B"), 0, 0, 1, 1));
    EXPECT_FALSE(map->SaveToTexture(String("Empty")));

    // Unlocked, a sized map ignores drawing too.
    NewMap(4, 4);
    map->Unlock();
    // In replace mode even a single write would leave a visible pixel, so an empty result means
    // that none got through.
    map->blendMode = GFXPixelMap::kBlendModeReplace;
    map->SetPixel(1, 1, 0xFFFFFFFF);
    map->DrawPoint(2, 2);
    map->SetPixels(std::vector<u32>(16, 0xFFFFFFFF).data());
    EXPECT_TRUE(Drawn().empty());

    // Whole pictures: all of it, or the top-left part of a larger or smaller one.
    ASSERT_TRUE(map->Lock());
    // Pixel i holds the number i + 1 in every channel. (3, 2) is entry 2 x 4 + 3 = 11 and shows
    // 0x0C.
    std::vector<u32> whole(16);
    for (u32 i = 0; i < 16; ++i)
        whole[i] = GFXPixelMap::ColorToPixel(0x01010101u * (i + 1));
    map->SetPixels(whole.data());
    EXPECT_EQ(map->GetPixel(3, 2), 0x0C0C0C0Cu);
    // The source is wider and lower than the map: the first 4 of its 6 columns are taken, and its
    // two rows must be stepped at its own width.
    std::vector<u32> wide(6 * 2, GFXPixelMap::ColorToPixel(0xEEEEEEEE));
    map->CopyPixels(wide.data(), 6, 2);
    // The rectangle is exactly the copied part, although SetPixels wrote the whole map within the
    // same lock.
    EXPECT_EQ(Dirty(), (std::vector<u16>{0, 0, 4, 2}));
    EXPECT_EQ(map->GetPixel(3, 1), 0xEEEEEEEEu);
    // Row 2 is below the copied picture and keeps the value 9 from before.
    EXPECT_EQ(map->GetPixel(0, 2), 0x09090909u);
}

TEST_F(GFXPixelMapTest, UnlockUploadsTheWholePictureOncePerChange)
{
    // Records what the device is asked to create and update. It is a local object, so the device
    // must be given its own back end again before the test ends.
    RecordingTextureBackEnd recorder;
    device->SetTextureBackEnd(&recorder);
    const struct
    {
        u8 deviceFormat;
        u8 flags;
        bool reordered;
    } formats[] = {{kPixelFormatRGBA, 0, false}, {kPixelFormatBGRA, 1, true}};
    for (const auto &f : formats)
    {
        // Set before NewMap, because the map takes its channel order and its texture format from
        // the device when it is sized.
        device->caps.preferredRGBAFormat = f.deviceFormat;
        recorder.updates.clear();
        NewMap(3, 2);
        ASSERT_EQ(recorder.creations.back().format, f.deviceFormat);
        EXPECT_EQ(map->GetFlags() & 3, f.flags);
        map->blendMode = GFXPixelMap::kBlendModeReplace;
        map->penColor = 0x11223344;
        // The last pixel is drawn, so a wrong row or column would move it: (1 x 3 + 2) x 4 = byte
        // 20 of the 24 sent.
        map->DrawPoint(2, 1);
        map->Unlock();
        ASSERT_EQ(recorder.updates.size(), 1u);
        const auto &update = recorder.updates[0];
        EXPECT_EQ(update.x, 0u);
        EXPECT_EQ(update.y, 0u);
        EXPECT_EQ(update.width, 3u);
        EXPECT_EQ(update.height, 2u);
        // With a BGRA device the first and third bytes change places; green and alpha stay where
        // they are.
        const u8 expected[4] = {u8(f.reordered ? 0x33 : 0x11), 0x22, u8(f.reordered ? 0x11 : 0x33), 0x44};
        ASSERT_EQ(update.data.size(), 24u);
        EXPECT_TRUE(std::equal(expected, expected + 4, update.data.begin() + 20));
        // The empty rectangle has its start at the map's size and its end at 0, so the next drawn
        // pixel can widen it by taking minimum and maximum.
        EXPECT_EQ(Dirty(), (std::vector<u16>{3, 2, 0, 0}));
        EXPECT_FALSE(map->IsLocked());
        // Nothing changed: nothing is sent.
        ASSERT_TRUE(map->Lock());
        // Locking and unlocking without a change must not send the picture again.
        map->Unlock();
        EXPECT_EQ(recorder.updates.size(), 1u);
        // A filter alone leaves the rectangle empty, so it is not sent either.
        ASSERT_TRUE(map->Lock());
        map->Blur(1);
        // The blurred pixels stay in the map's memory. They reach the texture with a later unlock
        // that finds the rectangle not empty.
        map->Unlock();
        EXPECT_EQ(recorder.updates.size(), 1u);
    }
    // Both settings go back before the read-back below, which needs the headless device's real
    // texture and the RGBA order.
    device->SetTextureBackEnd(nullptr);
    device->caps.preferredRGBAFormat = kPixelFormatRGBA;

    // On the headless device the texture reads back as the map's pixels.
    NewMap(5, 3);
    map->blendMode = GFXPixelMap::kBlendModeReplace;
    // Gives the pixels different values: (4, 2) gets 0x50A0F140 + 0x02000000 = 0x52A0F140, so
    // swapped rows or columns would show.
    for (u16 y = 0; y < 3; ++y)
        for (u16 x = 0; x < 5; ++x)
            map->SetPixel(x, y, 0x10203040u * (x + 1) + 0x01000000u * y);
    map->Unlock();
    EXPECT_EQ(ReadLevel(map->GetTexture()->GetDeviceName(), 5, 3, 0), PixelBytes());

    // A size at or above the device's largest side becomes that side.
    device->caps.maxTextureSize = 16;
    map->Release();
    // NewMap releases whatever map still points to, so it has to be null after the release by
    // hand.
    map = nullptr;
    NewMap(40, 16);
    EXPECT_EQ(map->GetWidth(), 16);
    EXPECT_EQ(map->GetHeight(), 16);
}

TEST_F(GFXPixelMapTest, FiltersMatchAnIndependentComputation)
{
    const char *python = "/usr/bin/python3";
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    // The expected pictures come from a Python script. Without it the test is skipped and not
    // failed, as the reason lies with the machine.
    if (!root || access(python, X_OK) != 0 || system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 with numpy is needed";
    // Unequal sides, so that a filter mixing up rows and columns cannot match.
    const u16 w = 13, h = 9;
    Bytes input = Pattern(w, h, 4, 11);
    // The radius of 1 for sharpen and edges is there because the script's command line has a place
    // for it; the map's own two filters take none.
    const struct
    {
        const char *kind;
        u32 radius;
    } filters[] = {{"sharpen", 1}, {"edges", 1}, {"blur", 1}, {"blur", 2}, {"blur", 5}};
    const std::string in = dir.Path() + "/in.rgba", out = dir.Path() + "/out.rgba";
    ASSERT_TRUE(WriteBytes(in, input));
    for (const auto &f : filters)
    {
        NewMap(w, h);
        map->SetPixels(reinterpret_cast<const u32 *>(input.data()));
        // Empties the dirty rectangle before the filter runs, so that the check after it shows
        // what the filter alone did.
        map->Unlock();
        ASSERT_TRUE(map->Lock());
        if (std::string(f.kind) == "sharpen")
            map->Sharpen();
        else if (std::string(f.kind) == "edges")
            map->DetectEdges();
        else
            map->Blur(f.radius);
        EXPECT_EQ(Dirty(), (std::vector<u16>{w, h, 0, 0})) << "filters leave the rectangle alone";
        const std::string command = std::string(python) + " " + root +
                                    "/tests/EngineCore/LowLevel/Graphics/pixelmap_filters.py " +
                                    std::to_string(w) + " " + std::to_string(h) + " " + f.kind + " " +
                                    std::to_string(f.radius) + " " + in + " " + out;
        ASSERT_EQ(system(command.c_str()), 0) << command;
        const Bytes expected = ReadBytes(out);
        const Bytes got = PixelBytes();
        ASSERT_EQ(got.size(), expected.size());
        // Single against double precision: a value on an integer step may land one lower.
        EXPECT_LE(MaxDifference(got, expected), 1) << f.kind << " " << f.radius;
        // A tolerance of one alone would let a result pass that is one off everywhere. Of the 13 x
        // 9 x 4 = 468 bytes at least 422 must match exactly.
        size_t same = 0;
        for (size_t i = 0; i < got.size(); ++i)
            same += got[i] == expected[i];
        EXPECT_GE(same * 100, got.size() * 90) << f.kind << " " << f.radius;
        // Catches a filter that does nothing, which the checks against the script might miss for a
        // weak effect.
        EXPECT_NE(got, input) << "the filter changed the picture";
    }
    // Blur(0) changes nothing.
    NewMap(w, h);
    map->SetPixels(reinterpret_cast<const u32 *>(input.data()));
    map->Blur(0);
    EXPECT_EQ(PixelBytes(), input);
}

TEST_F(GFXPixelMapTest, SaveToTextureStoresACacheFileAndReloadsTheTexture)
{
    StoredFiles stored{kernel->GetDataPath().GetBuffer(), {}};
    NewMap(8, 4);
    map->blendMode = GFXPixelMap::kBlendModeReplace;
    // Each channel follows its own gradient and stays within a byte: red up to 210, green up to
    // 180, blue up to 200, alpha from 255 down to 115. Flipped rows or swapped channels would
    // therefore show.
    for (u16 y = 0; y < 4; ++y)
        for (u16 x = 0; x < 8; ++x)
            map->SetPixel(
                x, y, (u32(x * 30) << 24) | (u32(y * 60) << 16) | (u32(x + y) * 20 << 8) | (255 - x * 20));
    const Bytes pixels = PixelBytes();
    // With no service registered there is nowhere to store the file, so the call fails.
    EXPECT_FALSE(map->SaveToTexture(String("Board"))) << "no cache service";

    kernel->GetServices().cacheStore.Set(StoredFiles::Store, &stored);
    ASSERT_TRUE(WriteData("Resources/Textures/folder", ""));
    // A file of 1 x 1 pixel stands under the name at first, so the change to 8 x 4 shows that the
    // texture was read again.
    ASSERT_TRUE(ImageUtils::SaveTGA(Data("Resources/Textures/Board.tga").c_str(), 1, 1, 3,
                                    Bytes{1, 2, 3}.data(), false, false));
    GFXTexture *board = static_cast<GFXTexture *>(
        kernel->GetResourceFactory()->GetResource(kResourceTexture, String("Board")));
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetWidth(), 1);

    ASSERT_TRUE(map->SaveToTexture(String("Board")));
    // Saving gives up the lock; further drawing would need a new one.
    EXPECT_FALSE(map->IsLocked());
    // A name without an extension is stored as a TGA below the textures folder.
    ASSERT_EQ(stored.names, std::vector<std::string>{"Resources/Textures/Board.tga"});
    EXPECT_EQ(board->GetWidth(), 8) << "the loaded texture reloaded the new file";
    EXPECT_EQ(board->GetHeight(), 4);
    const std::string tgaPath = Data("Resources/Textures/Board.tga");
    // The bytes are checked by position: byte 2 of the TGA header is the image type and byte 16
    // the bits per pixel. The check that follows makes sure the 18-byte header is there.
    const Bytes tga = ReadBytes(tgaPath);
    ASSERT_GT(tga.size(), 18u);
    EXPECT_EQ(tga[2], 10) << "run-length true colour";
    EXPECT_EQ(tga[16], 32);
    // Turned upright, ImageMagick gives the top row first; the map's first row is the bottom one.
    EXPECT_EQ(Run("convert " + tgaPath + " -auto-orient -depth 8 rgba:- 2>/dev/null"),
              FlipRows(pixels, 8, 4, 4));
    board->Release();

    // A JPEG under the name as given, the extension's case kept.
    ASSERT_TRUE(map->SaveToTexture(String("Board.JPG")));
    ASSERT_EQ(stored.names.size(), 2u);
    EXPECT_EQ(stored.names[1], "Resources/Textures/Board.JPG");
    const std::string jpgPath = Data("Resources/Textures/Board.JPG");
    const Bytes jpg = ReadBytes(jpgPath);
    ASSERT_GT(jpg.size(), 3u);
    // FF D8 is the marker that starts every JPEG file.
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
    const Bytes decoded = Run("convert " + jpgPath + " -depth 8 rgb:- 2>/dev/null");
    // JPEG has no alpha, so the expected picture is turned upright and cut to three bytes a pixel.
    const Bytes upright = Narrow(FlipRows(pixels, 8, 4, 4), 3);
    ASSERT_EQ(decoded.size(), upright.size());
    long total = 0;
    for (size_t i = 0; i < decoded.size(); ++i)
        total += std::abs((int)decoded[i] - (int)upright[i]);
    // The compression is lossy, so the mean difference per byte is limited and not each single
    // one.
    EXPECT_LE(total / (long)decoded.size(), 12) << "a lossy copy of the picture";

    // Other extensions and names that would leave the cache are refused.
    log.Clear();
    for (const char *name : {"Board.png", "../Board", "Sets/../../Board", "a\\b.tga", "/tmp/Board"})
        EXPECT_FALSE(map->SaveToTexture(String(name))) << name;
    // The count has not moved, so refused names never reached the store.
    EXPECT_EQ(stored.names.size(), 2u);
    // Five names are refused with four warnings: those that would leave the cache are reported,
    // the extension is not.
    EXPECT_EQ(log.warnings.size(), 4u);
    EXPECT_TRUE(
        log.Logged(kLogLoadSave, "GFXPixelMap::SaveToTexture ( ) failed : name '../Board' leaves the cache"));
    // The service holds a pointer to the local object stored and must forget it before the test
    // returns.
    kernel->GetServices().cacheStore.Set(nullptr, nullptr);
}

TEST_F(GFXPixelMapTest, BrushesFromTextureFiles)
{
    NewMap(4, 4);
    // Sixteen different values for 2 x 2 pixels, so that any reordering shows. The other picture
    // is three equal pixels wide, and the width alone tells which file was read.
    const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const Bytes rgb = {200, 100, 50, 200, 100, 50, 200, 100, 50};
    ASSERT_TRUE(WriteData("Resources/Textures/folder", ""));
    ASSERT_TRUE(WriteData("Sets/Resources/Textures/folder", ""));
    ASSERT_TRUE(
        ImageUtils::SaveTGA(Data("Resources/Textures/Stamp.tga").c_str(), 2, 2, 4, rgba.data(), true, false));
    ASSERT_TRUE(
        ImageUtils::SaveJPG(Data("Resources/Textures/Stamp.jpg").c_str(), 3, 1, 3, rgb.data(), 95, false));
    ASSERT_TRUE(
        ImageUtils::SaveTGA(Data("Resources/Textures/Plain.tga").c_str(), 3, 1, 3, rgb.data(), false, false));
    ASSERT_TRUE(ImageUtils::SaveTGA(Data("Sets/Resources/Textures/Deep.tga").c_str(), 2, 2, 4, rgba.data(),
                                    false, false));
    // The content need not be valid, because the file is refused for its type as soon as the
    // search picks it.
    ASSERT_TRUE(WriteData("Resources/Textures/Zip.ddz", "DDZ whatever"));
    ASSERT_TRUE(
        ImageUtils::SaveTGA(Data("Resources/Textures/Zip.tga").c_str(), 2, 2, 4, rgba.data(), false, false));

    // The player tries ddz, dds, pvr, jpg, then tga: the JPEG wins.
    ASSERT_TRUE(map->CreateBrushFromTexture(String("S"), String("Stamp")));
    GFXPixelMapBrush *brush = map->FindBrush(String("S"));
    EXPECT_EQ(brush->width, 3);
    EXPECT_EQ(brush->height, 1);
    const u8 *bytes = reinterpret_cast<const u8 *>(brush->pixels.items);
    // JPEG changes values slightly, so the red is compared with some room; the alpha is filled in
    // and must be exact.
    EXPECT_NEAR(bytes[0], 200, 6);
    EXPECT_EQ(bytes[3], 255) << "three-byte pixels get opaque alpha";

    // A 24-bit TGA converted; a 32-bit one copied; names below a folder.
    ASSERT_TRUE(map->CreateBrushFromTexture(String("P"), String("Plain")));
    brush = map->FindBrush(String("P"));
    // The three bytes 200, 100, 50 are C8, 64 and 32, with FF added as alpha.
    EXPECT_EQ(GFXPixelMap::PixelToColor(brush->pixels.items[2]), 0xC86432FFu);
    ASSERT_TRUE(map->CreateBrushFromTexture(String("D"), String("Sets/Deep")));
    brush = map->FindBrush(String("D"));
    ASSERT_EQ(brush->pixels.count, 4u);
    EXPECT_EQ(Bytes((const u8 *)brush->pixels.items, (const u8 *)brush->pixels.items + 16), rgba);
    EXPECT_EQ(brush->originX, 0);

    // A ddz file is found first and refused, even beside a TGA.
    log.Clear();
    EXPECT_FALSE(map->CreateBrushFromTexture(String("Z"), String("Zip")));
    EXPECT_TRUE(log.Logged(kLogNone, "Could not open file '" +
                                         std::string(kernel->GetDataPath().GetBuffer()) +
                                         "Resources/Textures/Zip.ddz' : unhandled compression type"));
    EXPECT_EQ(map->FindBrush(String("Z")), nullptr);

    // Without the client flag the order is tga, jpg, dds, ddz.
    kernel->SetClientFlag(0);
    ASSERT_TRUE(map->CreateBrushFromTexture(String("S"), String("Stamp")));
    // The name S is used a second time and its brush is looked up anew, since the earlier pointer
    // belongs to the earlier picture. The width is now 2, from the TGA.
    brush = map->FindBrush(String("S"));
    EXPECT_EQ(brush->width, 2);
    EXPECT_EQ(Bytes((const u8 *)brush->pixels.items, (const u8 *)brush->pixels.items + 16), rgba);
    // The TGA comes first in this order, so the ddz file beside it is not reached.
    ASSERT_TRUE(map->CreateBrushFromTexture(String("Z"), String("Zip")));
    // Put back, as the checks that follow use the client's order again.
    kernel->SetClientFlag(1);

    // Missing files fail silently; names that would leave the resource folders with a warning.
    log.Clear();
    EXPECT_FALSE(map->CreateBrushFromTexture(String("N"), String("Nothing")));
    // A missing file is an ordinary result here: false, with no warning.
    EXPECT_TRUE(log.warnings.empty());
    for (const char *name : {"../Stamp", "Sets/../../Stamp", "a\\Stamp", "/Stamp"})
        EXPECT_FALSE(map->CreateBrushFromTexture(String("N"), String(name))) << name;
    EXPECT_EQ(log.warnings.size(), 4u);
    EXPECT_EQ(map->FindBrush(String("N")), nullptr);
}

TEST_F(GFXPixelMapTest, PixelMapFiles)
{
    GFXPixelMap *saved = static_cast<GFXPixelMap *>(
        kernel->GetResourceFactory()->CreateResource(kResourcePixelMap, String("Canvas")));
    ASSERT_TRUE(saved->Resize(7, 5));
    saved->storedWord = 0xCAFEBABE;
    ASSERT_TRUE(WriteData("Resources/PixelMaps/folder", ""));
    ASSERT_TRUE(saved->Save());
    const std::string file = ReadData("Resources/PixelMaps/Canvas.pmp");
    // After the header come the stored word with its low byte first and then the width 7 and
    // height 5 in two bytes each. The length 8 is needed because the text contains zero bytes. No
    // pixels are written.
    EXPECT_EQ(file, Header("NcX", 1) + std::string("\xBE\xBA\xFE\xCA\x07\x00\x05\x00", 8));
    saved->Release();
    // A map that no device sized writes the same file for the size it is given, and stays
    // as it was.
    GFXPixelMap *unsized = static_cast<GFXPixelMap *>(
        kernel->GetResourceFactory()->CreateResource(kResourcePixelMap, String("Unsized")));
    unsized->storedWord = 0xCAFEBABE;
    ASSERT_TRUE(unsized->SaveWithSize(7, 5));
    EXPECT_EQ(ReadData("Resources/PixelMaps/Unsized.pmp"), file);
    // Writing with a given size must leave the map itself without size or pixels.
    EXPECT_EQ(unsized->GetWidth(), 0);
    EXPECT_EQ(unsized->GetPixels(), nullptr);
    unsized->Release();

    // Loaded: sized with its texture; a later version reads alike after the warning.
    ASSERT_TRUE(WriteData("Resources/PixelMaps/Copy.pmp", file));
    // The first eight bytes are the header; replacing them with one of version 4 keeps the body
    // unchanged.
    ASSERT_TRUE(WriteData("Resources/PixelMaps/Later.pmp", Header("NcX", 4) + file.substr(8)));
    for (const char *name : {"Copy", "Later"})
    {
        // Cleared for each file, so that the warning about a newer format is found for Later and
        // would be noticed if Copy caused it.
        log.Clear();
        GFXPixelMap *loaded = static_cast<GFXPixelMap *>(
            kernel->GetResourceFactory()->GetResource(kResourcePixelMap, String(name)));
        ASSERT_NE(loaded, nullptr) << name;
        EXPECT_EQ(loaded->GetWidth(), 7);
        EXPECT_EQ(loaded->GetHeight(), 5);
        EXPECT_EQ(loaded->storedWord, 0xCAFEBABEu);
        // Loading must size the texture along with the map, otherwise the Lock below would fail.
        EXPECT_EQ(loaded->GetTexture()->GetWidth(), 7);
        EXPECT_FALSE(loaded->IsModified());
        EXPECT_TRUE(loaded->Lock());
        loaded->Unlock();
        EXPECT_EQ(log.Logged(kLogLoadSave,
                             "Trying to load resource file 'Later' which has been saved in a more "
                             "recent format"),
                  std::string(name) == "Later");
        loaded->Release();
    }
    // A cut file is refused; an empty map loads without a texture size.
    ASSERT_TRUE(WriteData("Resources/PixelMaps/Cut.pmp", file.substr(0, file.size() - 1)));
    // The missing byte is the upper half of the height, so the file ends inside its last field.
    EXPECT_EQ(kernel->GetResourceFactory()->GetResource(kResourcePixelMap, String("Cut")), nullptr);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Trying to load corrupted resource file 'Cut'"));
    // Eight zero bytes are a stored word of 0 and a size of 0 x 0. Such a map loads, but it cannot
    // be locked.
    ASSERT_TRUE(WriteData("Resources/PixelMaps/Empty.pmp", Header("NcX", 1) + std::string(8, '\0')));
    GFXPixelMap *empty = static_cast<GFXPixelMap *>(
        kernel->GetResourceFactory()->GetResource(kResourcePixelMap, String("Empty")));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetWidth(), 0);
    EXPECT_FALSE(empty->Lock());
    empty->Release();

    // Allocation failure of the map itself.
    log.Clear();
    Memory::FailNextAllocations(1);
    EXPECT_EQ(kernel->GetResourceFactory()->CreateTemporaryResource(kResourcePixelMap), nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate pixel map."));
}

TEST_F(GFXPixelMapTest, PixelMapFilesAskingForHugePicturesAreRefused)
{
    // The writer's file of a map at the largest side a file may ask for, then the same bytes
    // with the size fields changed by hand.
    GFXPixelMap *saved = static_cast<GFXPixelMap *>(
        kernel->GetResourceFactory()->CreateResource(kResourcePixelMap, String("Strip")));
    // The limit applies to each side, so a strip two rows high reaches it with little memory.
    ASSERT_TRUE(saved->Resize(GFXPixelMap::kMaxFileSide, 2));
    ASSERT_TRUE(WriteData("Resources/PixelMaps/folder", ""));
    ASSERT_TRUE(saved->Save());
    saved->Release();
    const std::string strip = ReadData("Resources/PixelMaps/Strip.pmp");
    ASSERT_EQ(strip.size(), 16u);
    // Behind the 8-byte header and the 4-byte stored word, the width is at 12 and 13 and the
    // height at 14 and 15, low byte first: 4097 becomes 01 10.
    auto sized = [&strip](u16 width, u16 height)
    {
        std::string file = strip;
        file[12] = (char)width, file[13] = (char)(width >> 8), file[14] = (char)height,
        file[15] = (char)(height >> 8);
        return file;
    };
    // Both sides are tried at the limit, which loads, and one above it, which does not. The last
    // row would need 16384 x 16384 x 4 bytes, one gibibyte, from a file of 16 bytes.
    const struct
    {
        const char *name;
        std::string file;
        u32 width, height;
        bool loads;
    } cases[] = {
        {"Strip", strip, GFXPixelMap::kMaxFileSide, 2, true},
        {"Column", sized(2, GFXPixelMap::kMaxFileSide), 2, GFXPixelMap::kMaxFileSide, true},
        {"Wide", sized(GFXPixelMap::kMaxFileSide + 1, 1), GFXPixelMap::kMaxFileSide + 1, 1, false},
        {"Tall", sized(1, GFXPixelMap::kMaxFileSide + 1), 1, GFXPixelMap::kMaxFileSide + 1, false},
        {"Huge", sized(16384, 16384), 16384, 16384, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteData(std::string("Resources/PixelMaps/") + c.name + ".pmp", c.file));
        log.Clear();
        GFXPixelMap *loaded = static_cast<GFXPixelMap *>(
            kernel->GetResourceFactory()->GetResource(kResourcePixelMap, String(c.name)));
        ASSERT_EQ(loaded != nullptr, c.loads);
        // The message names the size as the file asks for it, not a reduced one.
        const std::string warning = std::string("Pixel map '") + c.name + "' asks for " +
                                    std::to_string(c.width) + "x" + std::to_string(c.height) +
                                    " pixels, more than 4096 a side";
        // Checked in both directions: a refused file must give the warning, and one exactly at the
        // limit must not.
        EXPECT_EQ(log.Logged(kLogLoadSave, warning), !c.loads);
        if (!loaded)
            continue;
        EXPECT_EQ(loaded->GetWidth(), c.width);
        EXPECT_EQ(loaded->GetHeight(), c.height);
        // A map at the limit has to be usable as well, with a texture of its size.
        EXPECT_TRUE(loaded->Lock());
        loaded->Unlock();
        loaded->Release();
    }
}
