// The pixel map package in a game run from a pack: a map and a texture written by the engine's
// own writers into the pack, the map loaded by a script, a brush made from the texture and
// stamped with the pen, as a game does it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptPackFixture.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

namespace
{
typedef std::vector<std::string> Traces;

// The pack holds the map "Canvas" (8 x 8) and the texture "Stamp", a 2 x 2 picture whose
// bottom row (the first row the decoders give) is red then green, its top row blue then
// white, all opaque.
class AIScriptAPI_PixelMapPackTest : public ScriptPackFixture
{
  protected:
    void WriteContent(const std::string &work, PakFile &pack, Game *) override
    {
        for (const char *folder : {"Resources/PixelMaps", "Resources/Textures"})
            ASSERT_TRUE(FileUtils::CreateDirectory(String((work + "/" + folder).c_str())));
        GFXPixelMap *map = static_cast<GFXPixelMap *>(
            kernel->GetResourceFactory()->CreateResource(kResourcePixelMap, String("Canvas")));
        ASSERT_NE(map, nullptr);
        const bool saved = map->Resize(8, 8) && map->Save();
        map->Release();
        ASSERT_TRUE(saved);
        const u8 stamp[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        ASSERT_TRUE(ImageUtils::SaveTGA((work + "/Resources/Textures/Stamp.tga").c_str(), 2, 2, 4, stamp,
                                        false, false));
        ASSERT_TRUE(pack.AddSourceFile(String("Resources/PixelMaps/Canvas.pmp"),
                                       String((work + "/Resources/PixelMaps/Canvas.pmp").c_str()), false));
        ASSERT_TRUE(pack.AddSourceFile(String("Resources/Textures/Stamp.tga"),
                                       String((work + "/Resources/Textures/Stamp.tga").c_str()), false));
    }
};
} // namespace

TEST_F(AIScriptAPI_PixelMapPackTest, ABrushFromAPackTextureStampsItsPixels)
{
    Model painter;
    painter.name = "Painter";
    painter.cases = {
        // The map loaded from the pack, and the texture too, as a HUD or a material would.
        "application.forceResourceToStayLoaded ( 'Canvas', application.kResourceTypePixelMap, true )\n"
        "application.forceResourceToStayLoaded ( 'Stamp', application.kResourceTypeTexture, true )\n"
        "local h = pixelmap.getResourceHandle ( 'Canvas' )\n"
        "trace ( pixelmap.getWidth ( h ), tostring ( pixelmap.lock ( h ) ) )\n"
        "trace ( tostring ( pixelmap.createBrushFromTexture ( h, 'b', 'Stamp' ) ), pixelmap.getBrushWidth ( "
        "h, "
        "'b' ), pixelmap.getBrushHeight ( h, 'b' ) )\n"
        "pixelmap.setBlendMode ( h, pixelmap.kBlendModeReplace )\n"
        "pixelmap.setPenBrush ( h, 'b' ) pixelmap.setPenMode ( h, pixelmap.kPenModeBrush )\n"
        // The origin (0, 0) lands on the point: the brush's first row at row 3.
        "pixelmap.drawPoint ( h, 2, 3 )\n"
        "trace ( pixelmap.getPixel ( h, 2, 3 ) ) trace ( pixelmap.getPixel ( h, 3, 3 ) )\n"
        "trace ( pixelmap.getPixel ( h, 2, 4 ) ) trace ( pixelmap.getPixel ( h, 3, 4 ) )\n"
        // With the origin moved to the brush's last pixel, that pixel lands on the point.
        "pixelmap.setBrushOrigin ( h, 'b', 1, 1 ) pixelmap.drawPoint ( h, 6, 6 )\n"
        "trace ( pixelmap.getPixel ( h, 6, 6 ) ) trace ( pixelmap.getPixel ( h, 5, 5 ) )\n"
        "pixelmap.unlock ( h )",
        // A frame later, after the frame was drawn.
        "local h = pixelmap.getResourceHandle ( 'Canvas' )\n"
        "trace ( pixelmap.getPixel ( h, 2, 3 ) ) trace ( pixelmap.getPixel ( h, 6, 6 ) )\n"
        "trace ( tostring ( pixelmap.lock ( h ) ) ) pixelmap.setBrushOrigin ( h, 'b', 0, 0 ) "
        "pixelmap.drawPoint ( "
        "h, 0, 0 ) trace ( pixelmap.getPixel ( h, 0, 0 ) ) pixelmap.unlock ( h )",
    };
    painter.handlers = {{"onInit",
                         "local uses = { application.forceResourceToStayLoaded, "
                         "application.kResourceTypePixelMap, application.kResourceTypeTexture, "
                         "pixelmap.getResourceHandle, pixelmap.getWidth, pixelmap.lock, "
                         "pixelmap.unlock, pixelmap.createBrushFromTexture, pixelmap.getBrushWidth, "
                         "pixelmap.getBrushHeight, pixelmap.setBlendMode, pixelmap.kBlendModeReplace, "
                         "pixelmap.setPenBrush, pixelmap.setPenMode, pixelmap.kPenModeBrush, "
                         "pixelmap.drawPoint, pixelmap.getPixel, pixelmap.setBrushOrigin }"}};
    BuildAndLoad({painter});
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Frame(), (Traces{"8 true", "true 2 2", "255 0 0 255", "0 255 0 255", "0 0 255 255",
                               "255 255 255 255", "255 255 255 255", "255 0 0 255"}));
    kernel->Render();
    EXPECT_EQ(Frame(), (Traces{"255 0 0 255", "255 255 255 255", "true", "255 0 0 255"}));
}
