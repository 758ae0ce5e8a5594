// The script package "pixelmap" from Lua: bad and freed handles, the blend modes of lines
// against points, the reduction of coordinates, colours and modes, the lock rules, brushes,
// the lookup of loaded maps and saving to cache textures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"

namespace
{
// The map the test holds, which testPackage.freeCanvas ( ) releases in the middle of a call.
GFXPixelMap *&PixelMapTestCanvas()
{
    // A function-local static returned by reference, so the native function, which gets no fixture
    // pointer, and the fixture's Canvas ( ) work on one pointer, and setting it to null through
    // one is seen by the other.
    static GFXPixelMap *canvas = nullptr;
    return canvas;
}

// Scripts call this as testPackage.freeCanvas ( ) and TearDown calls it directly; its arguments
// are not read, so zeros and nulls will do.
int PixelMapTestFreeCanvas(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    // The condition binds a reference and then tests the pointer it refers to. A plain copy would
    // be tested alike, but the assignment below would then leave the shared pointer on a released
    // map.
    if (GFXPixelMap *&canvas = PixelMapTestCanvas())
    {
        canvas->Release();
        // Set to null at once, so that the call from TearDown does not release the map a second
        // time when a script has already freed it.
        canvas = nullptr;
    }
    return 0;
}

// The cache service: keeps each stored name and writes the file below the data path, where
// the texture of that name loads it from.
struct PixelMapTestCache
{
    // Put in front of a stored name without adding a separator, so it has to end in a slash or the
    // names have to begin with one.
    std::string root;
    // Names in the order they were stored, added before the file is written; a save that was
    // refused before it reached the cache leaves no entry, which the tests count on.
    std::vector<std::string> names;
    static bool Store(const String &name, const Buffer &data, void *user)
    {
        // The user pointer is the one given to cacheStore.Set along with this function. It points
        // to a test's local variable, so the service must not store anything once that test body
        // has ended.
        PixelMapTestCache *self = static_cast<PixelMapTestCache *>(user);
        self->names.push_back(name.GetBuffer());
        std::string path = self->root + name.GetBuffer();
        // Makes each folder below the root, outermost first: for a name such as "x/y/a.tga" it
        // makes "x", then "x/y", and the last part is left for the file. The result of mkdir is
        // ignored because a folder may already be there; a folder that is really missing makes the
        // write below fail instead.
        for (size_t slash = self->root.size(); (slash = path.find('/', slash)) != std::string::npos; ++slash)
            mkdir(path.substr(0, slash).c_str(), 0755);
        // The length is passed along because image data holds zero bytes, at which a string built
        // from the pointer alone would end.
        return TestTempDir::WriteFile(path, std::string((const char *)data.GetData(), data.GetSize()));
    }
};

// On the headless device, with the map "Canvas" of 16 x 4 pixels that scripts find by name.
class AIScriptAPI_PixelMapTest : public HeadlessDevice<ScriptAPIFixture>
{
  protected:
    // The base comes first, since the packages and the map need its kernel and device. The
    // packages are registered before a script runs, and the map starts unlocked with the test as
    // its single owner.
    void SetUp() override
    {
        HeadlessDevice<ScriptAPIFixture>::SetUp();
        // Filled before InstallTestPackage, which takes its address.
        freeRecord = {"freeCanvas", PixelMapTestFreeCanvas};
        InstallTestPackage({&freeRecord});
        InstallApiModel();
        RegisterPackages({AIScriptAPI::GetPixelMapPackage()});
        // The reference that CreateResource gives is kept in the shared pointer until
        // PixelMapTestFreeCanvas releases it.
        PixelMapTestCanvas() = static_cast<GFXPixelMap *>(
            kernel->GetResourceFactory()->CreateResource(kResourcePixelMap, String("Canvas")));
        ASSERT_NE(Canvas(), nullptr);
        ASSERT_TRUE(Canvas()->Resize(16, 4));
    }
    // Runs after the test body, also when a failed ASSERT ended it early, so it undoes what a test
    // may have left behind. The services are cleared first, because they point to locals of the
    // test that no longer exist, then the map is released, and the kernel it came from goes last.
    void TearDown() override
    {
        this->device->SetTextureBackEnd(nullptr);
        kernel->GetServices().cacheStore.Set(nullptr, nullptr);
        // Does nothing if the script of the test has already freed the map.
        PixelMapTestFreeCanvas(0, nullptr, nullptr);
        HeadlessDevice<ScriptAPIFixture>::TearDown();
    }
    static GFXPixelMap *Canvas() { return PixelMapTestCanvas(); }
    // Runs the code after `local h = pixelmap.getResourceHandle ( 'Canvas' )`; the traced
    // lines joined by " | ".
    std::string RunOnCanvas(const std::string &code)
    {
        // The chunk is run anew on each call, so Lua locals are lost between calls, while the
        // lock, brushes, pen and pixels stay with the map. Code that traces nothing gives an empty
        // string.
        std::string joined;
        for (const std::string &line :
             Run(userInstance,
                 std::string(kTraceAsText) + "local h = pixelmap.getResourceHandle ( 'Canvas' )\n" + code))
            joined += (joined.empty() ? "" : " | ") + line;
        return joined;
    }
    // Goes from text to unsigned bytes, so that a value such as 0xFF compares equal; as a signed
    // char it would read as -1.
    static Bytes ReadFileBytes(const std::string &path)
    {
        const std::string text = TestTempDir::ReadFile(path);
        return Bytes(text.begin(), text.end());
    }
    // Returns a copy, row after row, which later drawing does not alter, so it can serve as a
    // picture of the state before a script. The map must still exist.
    std::vector<u32> Pixels() const
    {
        const u32 *p = Canvas()->GetPixels();
        return std::vector<u32>(p, p + Canvas()->GetWidth() * Canvas()->GetHeight());
    }

    // A member and not a local of SetUp, because the test package is handed its address and
    // scripts call through it until the test ends.
    NativePluginFunction freeRecord;
};
} // namespace

// The real map is locked and owns a brush "b" throughout, so a call that reached it through a
// wrong handle would show as another brush count, a lost lock or changed pixels.
TEST_F(AIScriptAPI_PixelMapTest, BadHandlesOtherKindsAndFreedMapsGiveNeutralResults)
{
    ASSERT_EQ(RunOnCanvas("pixelmap.lock ( h ) pixelmap.createBrushFromRectangle ( h, 'b', 0, 0, 1, 1 )"),
              "");
    const std::vector<u32> before = Pixels();
    // The script works on a variable x that is declared in front of it, so the same calls serve
    // for each handle. The brush name "b" exists on the real map, which makes a nil width the
    // result of the handle and not of the name.
    const char *const reads =
        "trace ( pixelmap.getWidth ( x ), pixelmap.getHeight ( x ), pixelmap.getBrushCount ( x ), "
        "pixelmap.lock ( x ), pixelmap.getBrushWidth ( x, 'b' ), pixelmap.getBrushHeight ( x, 'b' ), "
        "pixelmap.createBrushFromRectangle ( x, 'c', 0, 0, 1, 1 ), pixelmap.saveToTexture ( x, 'a' ) )\n"
        "trace ( pixelmap.getPixel ( x, 0, 0 ) )\n"
        "trace ( pixelmap.getBrushOrigin ( x, 'b' ) )\n"
        // Setters and drawing change nothing.
        "pixelmap.setPixel ( x, 0, 0, 1, 2, 3, 4 ) pixelmap.setBlendMode ( x, 1 ) pixelmap.drawPoint ( x, 1, "
        "1 ) "
        "pixelmap.drawLine ( x, 0, 0, 9, 3 ) pixelmap.drawRectangle ( x, 0, 0, 9, 3 ) "
        "pixelmap.destroyBrush ( x, 'b' ) pixelmap.setBrushOrigin ( x, 'b', 1, 1 ) pixelmap.unlock ( x )\n";
    // Sizes, pixels and origins come back as nil, the brush count as 0, and lock, brush creation
    // and saving as false. getPixel still gives four values and getBrushOrigin two, so a script
    // that takes them apart gets the usual number.
    const std::string neutral = "nil nil 0 false nil nil false false | nil nil nil nil | nil nil";
    for (const char *handle :
         {"nil", "0", "testPackage.handle ( 2 )", "testPackage.handle ( 12 )", "testPackage.handle ( 8 )"})
    {
        EXPECT_EQ(RunOnCanvas(std::string("local x = ") + handle + "\n" + reads), neutral) << handle;
        // Still the one brush "b": neither the creation of "c" nor the destruction of "b" touched
        // this map.
        EXPECT_EQ(Canvas()->GetBrushCount(), 1u) << handle;
        EXPECT_TRUE(Canvas()->IsLocked()) << handle;
        EXPECT_EQ(Pixels(), before) << handle;
    }
    // The map freed by its last owner during the call: its handle names nothing from then on.
    EXPECT_EQ(RunOnCanvas("trace ( pixelmap.getWidth ( h ), pixelmap.getBrushCount ( h ) )\n"
                          "testPackage.freeCanvas ( )\nlocal x = h\n" +
                          std::string(reads)),
              "16 1 | " + neutral);
    // Canvas ( ) is null from here on, so the checks on the map's own state cannot follow.
    EXPECT_EQ(RunOnCanvas("trace ( h )"), "nil") << "a freed map is not found by its name";
}

// The line and the point get the same pen, so the difference between their pixels comes from the
// blend mode alone. The cases share one map, and the mode of the case before is still set when the
// target pixels are written, so the test also relies on setPixel not blending.
TEST_F(AIScriptAPI_PixelMapTest, BlendModesApplyToLinesWhileSolidPointsReplace)
{
    // Each case: a target pixel set unblended, a line of one pixel in the source colour
    // through the blend mode, and a point in the same colour beside it.
    const struct
    {
        // Reduced to its low 8 bits: 256 acts as mode 0, whereas 6 and 255 name no mode and the
        // line leaves the target as it was.
        const char *mode;
        const char *target;
        // Also the expected colour of the point, in each mode.
        const char *source;
        // In mode 0 each colour moves towards the source by alpha / 256: 100 + 100 * 64 / 256 =
        // 125, 50 + 12 = 62, 200 - 50 = 150, and the alpha 128 stays. Mode 2 multiplies (200 * 100
        // / 255 = 78) and mode 3 adds up to 255. Modes 4 and 5 mix colours as mode 0 does but add
        // or subtract the alpha: 128 + 64 = 192, 128 - 64 = 64, held within 0 to 255.
        const char *line;
    } cases[] = {
        {"0", "100, 50, 200, 128", "200, 100, 0, 64", "125 62 150 128"},
        {"256", "100, 50, 200, 128", "200, 100, 0, 64", "125 62 150 128"},
        {"0", "100, 50, 200, 128", "10, 20, 30, 255", "10 20 30 128"},
        {"0", "100, 50, 200, 128", "10, 20, 30, 0", "100 50 200 128"},
        {"1", "100, 50, 200, 128", "200, 100, 0, 64", "200 100 0 64"},
        {"2", "100, 50, 200, 128", "200, 100, 0, 64", "78 19 0 32"},
        {"3", "100, 50, 200, 128", "200, 100, 0, 64", "255 150 200 192"},
        {"4", "100, 50, 200, 128", "200, 100, 0, 64", "125 62 150 192"},
        {"4", "100, 50, 200, 128", "10, 20, 30, 255", "10 20 30 255"},
        {"4", "100, 50, 200, 200", "0, 0, 0, 100", "61 31 122 255"},
        {"5", "100, 50, 200, 128", "200, 100, 0, 64", "125 62 150 64"},
        {"5", "100, 50, 200, 128", "10, 20, 30, 255", "10 20 30 0"},
        {"5", "100, 50, 200, 50", "0, 0, 0, 100", "61 31 122 0"},
        {"6", "100, 50, 200, 128", "200, 100, 0, 64", "100 50 200 128"},
        {"255", "100, 50, 200, 128", "200, 100, 0, 64", "100 50 200 128"},
    };
    for (const auto &c : cases)
    {
        // A line from (3, 1) to itself covers one pixel, which is enough to show the blend; the
        // point goes to (4, 1) so that neither drawing covers the other.
        const std::string code =
            std::string("pixelmap.lock ( h )\n") + "pixelmap.setPixel ( h, 3, 1, " + c.target + " )\n" +
            "pixelmap.setPixel ( h, 4, 1, " + c.target + " )\n" + "pixelmap.setBlendMode ( h, " + c.mode +
            " )\npixelmap.setPenColor ( h, " + c.source + " )\n" +
            "pixelmap.drawLine ( h, 3, 1, 3, 1 ) pixelmap.drawPoint ( h, 4, 1 )\n" +
            "trace ( pixelmap.getPixel ( h, 3, 1 ) ) trace ( pixelmap.getPixel ( h, 4, 1 ) )";
        // Turns the argument list into the form a trace has: "200, 100, 0, 64" becomes "200 100 0
        // 64".
        std::string source = c.source;
        for (size_t comma; (comma = source.find(',')) != std::string::npos;)
            source.erase(comma, 1);
        EXPECT_EQ(RunOnCanvas(code), std::string(c.line) + " | " + source) << c.mode << " over " << c.target;
    }
    // In replace mode a line and a point give the same pixels.
    EXPECT_EQ(RunOnCanvas("pixelmap.setBlendMode ( h, pixelmap.kBlendModeReplace )\n"
                          "pixelmap.setPenColor ( h, 9, 8, 7, 6 )\n"
                          "pixelmap.drawLine ( h, 0, 0, 0, 0 ) pixelmap.drawPoint ( h, 1, 0 )\n"
                          "trace ( pixelmap.getPixel ( h, 0, 0 ) ) trace ( pixelmap.getPixel ( h, 1, 0 ) )"),
              "9 8 7 6 | 9 8 7 6");
}

TEST_F(AIScriptAPI_PixelMapTest, CoordinatesColoursAndModesAreReducedAsScriptsGiveThem)
{
    const struct
    {
        // Coordinates are cut to 16 bits and negative ones raised to 0 first; the text 'x' and the
        // not-a-number 0 / 0 act as 0 too. In a colour 300 becomes 300 - 256 = 44 and 255.9
        // becomes 255, but -1 becomes 0 and not 255.
        const char *code;
        const char *traced;
    } cases[] = {
        // Negative coordinates and 65536 act as 0, 65537 as 1; components keep their low 8 bits.
        {"pixelmap.setPixel ( h, -5, 65536, 256, -1, 255.9, 1.7 ) trace ( pixelmap.getPixel ( h, 0, 0 ) )",
         "0 0 255 1"},
        {"pixelmap.setPixel ( h, 65537, 'x', 1, 2, 3, 4 ) trace ( pixelmap.getPixel ( h, 1, 0 ) )",
         "1 2 3 4"},
        {"pixelmap.setPenColor ( h, 300, 2, 3, 4 ) pixelmap.drawPoint ( h, -1, 0 / 0 ) "
         "trace ( pixelmap.getPixel ( h, 0, 0 ) )",
         "44 2 3 4"},
        // Outside the map: nothing written, four nils read.
        {"pixelmap.setPixel ( h, 16, 0, 1, 2, 3, 4 ) pixelmap.setPixel ( h, 0, 4, 1, 2, 3, 4 ) "
         "trace ( pixelmap.getPixel ( h, 16, 0 ) ) trace ( pixelmap.getPixel ( h, 0, 4 ) )",
         "nil nil nil nil | nil nil nil nil"},
        // Pen mode 7 (and 263, its low bits) draws no line; 257 is the solid pen.
        {"pixelmap.setPenMode ( h, 7 ) pixelmap.drawLine ( h, 0, 0, 15, 3 ) "
         "pixelmap.setPenMode ( h, 263 ) pixelmap.drawLine ( h, 0, 0, 15, 0 ) trace ( pixelmap.getPixel ( h, "
         "0, 0 ) )",
         "0 0 0 0"},
        // A line goes through the decal blend: colour replaced, alpha kept.
        {"pixelmap.setPenMode ( h, 257 ) pixelmap.drawLine ( h, 0, 0, 0, 0 ) trace ( pixelmap.getPixel ( h, "
         "0, 0 ) )",
         "255 255 255 0"},
        // Fill mode 0 draws the outline only; a solid fill covers the inside.
        {"pixelmap.setBlendMode ( h, 1 ) pixelmap.drawRectangle ( h, 0, 0, 3, 3 ) "
         "trace ( pixelmap.getPixel ( h, 1, 1 ) ) pixelmap.setFillMode ( h, pixelmap.kFillModeSolid ) "
         "pixelmap.setFillColor ( h, 1, 2, 3, 4 ) pixelmap.setPenMode ( h, pixelmap.kPenModeNone ) "
         "pixelmap.drawRectangle ( h, 0, 0, 3, 3 ) trace ( pixelmap.getPixel ( h, 1, 1 ) )",
         "0 0 0 0 | 1 2 3 4"},
    };
    // The lock is taken and ended here in C++, so the scripts in the table draw without locking.
    // The reset is needed since pen, fill and blend mode stay on the map from one case to the
    // next.
    for (const auto &c : cases)
    {
        // A transparent black map, pen and fill as new.
        ASSERT_TRUE(Canvas()->Lock());
        // One value for each of the 16 x 4 pixels; the count has to follow the size that SetUp
        // gives the map.
        const std::vector<u32> clear(64, 0u);
        Canvas()->SetPixels(clear.data());
        Canvas()->penMode = GFXPixelMap::kPenModeSolid;
        Canvas()->fillMode = GFXPixelMap::kFillModeNone;
        // The case with pen mode 257 depends on this mode: its white line over a clear pixel reads
        // 255 255 255 0, where replacing would give an alpha of 255.
        Canvas()->blendMode = GFXPixelMap::kBlendModeDecal;
        Canvas()->penColor = Canvas()->fillColor = 0xFFFFFFFFu;
        EXPECT_EQ(RunOnCanvas(c.code), c.traced) << c.code;
        Canvas()->Unlock();
    }
    // Drawing on an unlocked map changes nothing, getPixel still reads.
    ASSERT_TRUE(Canvas()->Lock());
    const std::vector<u32> clear(64, 0u);
    Canvas()->SetPixels(clear.data());
    Canvas()->Unlock();
    // Taken after the lock has ended, so that the comparison below covers just what the script
    // does.
    const std::vector<u32> before = Pixels();
    EXPECT_EQ(RunOnCanvas("pixelmap.setBlendMode ( h, 1 ) pixelmap.setFillMode ( h, 1 ) "
                          "pixelmap.setPixel ( h, 2, 2, 1, 2, 3, 4 ) pixelmap.drawPoint ( h, 3, 3 ) "
                          "pixelmap.drawLine ( h, 0, 0, 15, 3 ) pixelmap.drawRectangle ( h, 0, 0, 15, 3 ) "
                          "trace ( pixelmap.getPixel ( h, 0, 0 ) )"),
              "0 0 0 0");
    EXPECT_EQ(Pixels(), before);
    // Unlike drawing, the setters for the modes do not need the lock.
    EXPECT_EQ(Canvas()->blendMode, GFXPixelMap::kBlendModeReplace);
    EXPECT_EQ(Canvas()->fillMode, GFXPixelMap::kFillModeSolid);
}

TEST_F(AIScriptAPI_PixelMapTest, BrushesByName)
{
    // The rectangle's corners are inclusive, so (0, 0) to (1, 1) makes a 2 x 2 brush. An empty
    // brush name and a missing or empty texture name are refused, and 'B' does not find 'b'. The
    // stamp starts at (10 - 1, 2 - 1) = (9, 1), which puts the brush's second diagonal pixel on
    // (10, 2). With no pen brush the point at (14, 2) draws nothing.
    EXPECT_EQ(
        RunOnCanvas(
            "pixelmap.lock ( h ) pixelmap.setBlendMode ( h, 1 )\n"
            "pixelmap.setPixel ( h, 0, 0, 10, 20, 30, 40 ) pixelmap.setPixel ( h, 1, 1, 50, 60, 70, 80 )\n"
            "trace ( pixelmap.createBrushFromRectangle ( h, 'b', 0, 0, 1, 1 ), "
            "pixelmap.createBrushFromRectangle ( h, '', 0, 0, 1, 1 ), "
            "pixelmap.createBrushFromTexture ( h, 't' ), pixelmap.createBrushFromTexture ( h, 't', '' ), "
            "pixelmap.getBrushCount ( h ), pixelmap.getBrushWidth ( h, 'b' ), "
            "pixelmap.getBrushHeight ( h, 'b' ), pixelmap.getBrushWidth ( h, 'B' ) )\n"
            "trace ( pixelmap.getBrushOrigin ( h, 'b' ) )\n"
            "pixelmap.setBrushOrigin ( h, 'b', 1, 1 ) trace ( pixelmap.getBrushOrigin ( h, 'b' ) )\n"
            // The brush's origin lands on the point: its top-left pixel at (9, 1).
            "pixelmap.setPenBrush ( h, 'b' ) pixelmap.setPenMode ( h, pixelmap.kPenModeBrush )\n"
            "pixelmap.drawPoint ( h, 10, 2 )\n"
            "trace ( pixelmap.getPixel ( h, 9, 1 ) ) trace ( pixelmap.getPixel ( h, 10, 2 ) )\n"
            "pixelmap.setPenBrush ( h, nil ) pixelmap.drawPoint ( h, 14, 2 )\n"
            "trace ( pixelmap.getPixel ( h, 14, 2 ) )\n"
            "pixelmap.destroyBrush ( h, 'b' ) trace ( pixelmap.getBrushCount ( h ) )"),
        "true false false false 1 2 2 nil | 0 0 | 1 1 | 10 20 30 40 | 50 60 70 80 | 0 0 0 0 | 0");
    // The nil given to setPenBrush cleared the name, so the pen does not go on naming the
    // destroyed brush.
    EXPECT_TRUE(Canvas()->penBrush.IsEmpty());
}

TEST_F(AIScriptAPI_PixelMapTest, OnlyLoadedMapsAreFoundByTheirNameAsGiven)
{
    // The lookup is exact in case, so 'canvas' gives nil like an unknown or missing name.
    EXPECT_EQ(
        RunOnCanvas("trace ( pixelmap.getResourceHandle ( 'Elsewhere' ), pixelmap.getResourceHandle ( ), "
                    "pixelmap.getResourceHandle ( 'canvas' ), pixelmap.getWidth ( h ), "
                    "pixelmap.getHeight ( pixelmap.getResourceHandle ( 'Canvas' ) ) )"),
        "nil nil nil 16 4");
    EXPECT_EQ(kernel->GetResourceFactory()->FindResource(kResourcePixelMap, String("Elsewhere")), nullptr)
        << "nothing was loaded";
    // The one reference is the test's own, even after several lookups. This is why releasing it in
    // the middle of a script really ends the map.
    EXPECT_EQ(Canvas()->GetRefCount(), 1u) << "the handle holds no reference";
}

// The map is saved under a name whose texture is already loaded, which shows both the file that
// reaches the cache and the reload of the live texture object.
TEST_F(AIScriptAPI_PixelMapTest, SavedFilesReloadTheirTexturesAndEndTheLock)
{
    // Starts with no names, and with the data path as root, so that stored files land where
    // textures are loaded from.
    PixelMapTestCache cache{kernel->GetDataPath().GetBuffer(), {}};
    kernel->GetServices().cacheStore.Set(PixelMapTestCache::Store, &cache);
    // The texture "a", loaded at 1 x 1 before the map is saved over it.
    ASSERT_TRUE(WriteData("Resources/Textures/folder", ""));
    ASSERT_TRUE(ImageUtils::SaveTGA(Data("Resources/Textures/a.tga").c_str(), 1, 1, 3, Bytes{1, 2, 3}.data(),
                                    false, false));
    // This reference keeps the same texture object alive across the save, so its new size can be
    // read through the old pointer.
    GFXTexture *texture =
        static_cast<GFXTexture *>(kernel->GetResourceFactory()->GetResource(kResourceTexture, String("a")));
    ASSERT_NE(texture, nullptr);

    // The refused 'a.png' leaves the lock alone, while the successful save ends it: the first
    // point at (1, 0) is not drawn and reads 0 0 0 0. After a new lock the same call gives the
    // white pen.
    EXPECT_EQ(
        RunOnCanvas("pixelmap.lock ( h ) pixelmap.setPixel ( h, 0, 0, 1, 2, 3, 4 )\n"
                    "trace ( pixelmap.saveToTexture ( h, 'a.png' ), pixelmap.saveToTexture ( h, 'a' ) )\n"
                    "pixelmap.setBlendMode ( h, 1 ) pixelmap.drawPoint ( h, 1, 0 )\n"
                    "trace ( pixelmap.getPixel ( h, 1, 0 ) )\n"
                    "trace ( pixelmap.lock ( h ) ) pixelmap.drawPoint ( h, 1, 0 )\n"
                    "trace ( pixelmap.getPixel ( h, 1, 0 ) )"),
        "false true | 0 0 0 0 | true | 255 255 255 255");
    // One entry for two calls: the refused name did not get as far as the cache.
    ASSERT_EQ(cache.names.size(), 1u);
    // The last six characters are compared because the folder in front is the engine's choice. A
    // name without an extension is stored as TGA.
    EXPECT_EQ(cache.names[0].substr(cache.names[0].size() - 6), "/a.tga");
    EXPECT_EQ(texture->GetWidth(), 16) << "the loaded texture took the saved file";
    EXPECT_EQ(texture->GetHeight(), 4);
    const Bytes tga = ReadFileBytes(Data(cache.names[0]));
    // A TGA header takes 18 bytes, so this also guards the read of the image type at offset 2.
    ASSERT_GT(tga.size(), 18u);
    EXPECT_EQ(tga[2], 10) << "run-length true colour";

    // The extension is matched without regard to case. Names with a parent folder, a backslash or
    // a leading slash are refused; the four backslashes reach the package as one, after C++ and
    // Lua have each halved them.
    EXPECT_EQ(
        RunOnCanvas("trace ( pixelmap.saveToTexture ( h, 'a.JPG' ), pixelmap.saveToTexture ( h, '../a' ), "
                    "pixelmap.saveToTexture ( h, 'b\\\\a' ), pixelmap.saveToTexture ( h, '/tmp/a' ) )"),
        "true false false false");
    ASSERT_EQ(cache.names.size(), 2u);
    EXPECT_EQ(cache.names[1].substr(cache.names[1].size() - 6), "/a.JPG");
    const Bytes jpg = ReadFileBytes(Data(cache.names[1]));
    ASSERT_GT(jpg.size(), 2u);
    // A JPEG file begins with the bytes FF D8, so the extension chose the format and not just the
    // file's name.
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
    // The script before left the map locked; the save as 'a.JPG' ended that lock.
    EXPECT_FALSE(Canvas()->IsLocked());
    texture->Release();
}

// Counts the texture updates that reach the back end for an unlock with and without drawing before
// it.
TEST_F(AIScriptAPI_PixelMapTest, UnlockUploadsOnlyWhatWasDrawn)
{
    RecordingTextureBackEnd recorder;
    // Installed before the map is resized, so that the texture made for the new size belongs to
    // the recorder.
    this->device->SetTextureBackEnd(&recorder);
    // Its texture made on the recorder, and the new picture sent once.
    ASSERT_TRUE(Canvas()->Resize(8, 2));
    ASSERT_TRUE(Canvas()->Lock());
    // This first unlock sends the picture that Resize left pending, so it does not count as an
    // update in the checks below.
    Canvas()->Unlock();
    ASSERT_EQ(recorder.updates.size(), 1u);
    recorder.updates.clear();
    EXPECT_EQ(RunOnCanvas("trace ( pixelmap.lock ( h ) ) pixelmap.unlock ( h )"), "true");
    EXPECT_TRUE(recorder.updates.empty()) << "nothing drawn, nothing sent";
    EXPECT_FALSE(Canvas()->IsLocked());
    // The second unlock finds the lock already ended and sends nothing, hence one update for the
    // two calls.
    EXPECT_EQ(RunOnCanvas("pixelmap.lock ( h ) pixelmap.drawPoint ( h, 2, 1 ) pixelmap.unlock ( h ) "
                          "pixelmap.unlock ( h )"),
              "");
    ASSERT_EQ(recorder.updates.size(), 1u);
    // One drawn point sends the whole 8 x 2 picture, not just the pixel that changed.
    EXPECT_EQ(recorder.updates[0].width, 8u);
    EXPECT_EQ(recorder.updates[0].height, 2u);
    // Taken out while the recorder still exists, as it is a local that ends with this function.
    this->device->SetTextureBackEnd(nullptr);
}
