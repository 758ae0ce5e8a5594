// HUD colours on screen: shapes and text go through the same overlay program, which scales
// the colour by two (so that 0x808080 shows a texture as it is); the colour is applied once,
// never squared, and text ink matches a shape of the same colour.
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "RendererFixture.h"

namespace
{
class RendererHUDManagerColourTest : public RendererFixture
{
  protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        tree = QEL_NEW(HUDTree, kMemHUD);
        ASSERT_NE(tree, nullptr);
        font = static_cast<GFXFont *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceFont));
        ASSERT_NE(font, nullptr);
        font->SetKind(GFXFont::kKindDynamic);
        ASSERT_TRUE(font->SetFontDataFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    }
    void TearDown() override
    {
        renderer->GetHUDManager()->Clear();
        tree->Release();
        font->Release();
        RendererFixture::TearDown();
    }
    HUDElement *Add(u8 kind, f32 y)
    {
        HUDElement *c = tree->CreateComponent(kind, nullptr);
        c->position = {0.0f, y};
        c->SetSize({2.0f, 1.0f});
        c->backgroundColor = 0;
        c->borderColor = 0;
        return c;
    }

    HUDTree *tree = nullptr;
    GFXFont *font = nullptr;
};

TEST_F(RendererHUDManagerColourTest, ShapesAndTextScaleTheirColourByTwoOnce)
{
    const struct
    {
        u32 color;
        std::vector<u8> shown;
    } cases[] = {
        {0x406080FFu, {0x80, 0xC0, 0xFF, 0xFF}},
        {0x102030FFu, {0x20, 0x40, 0x60, 0xFF}},
        {0x808080FFu, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto &c : cases)
    {
        tree->Clear();
        // A rectangle in the lower half, the text "MM" in the upper half.
        Add(kHUDComponentPicture, -0.5f)->backgroundColor = c.color;
        HUDElement *label = Add(kHUDComponentLabel, 0.5f);
        label->SetFont(font);
        label->SetText(String("MM"));
        label->textEncoding = kHUDEncodingUTF8;
        label->textHeight = 0.8f;
        label->foregroundColor = c.color;
        scene->backgroundColor = 0x000000FFu;
        ASSERT_TRUE(renderer->GetHUDManager()->AddTree(tree));
        ASSERT_TRUE(renderer->RenderFrame(scene, true));
        EXPECT_EQ(Pixel(kSize / 4, kSize / 4), c.shown) << std::hex << c.color;
        // Solid glyph pixels show exactly the rectangle's colour.
        u32 solid = 0;
        for (u32 y = kSize / 2; y < kSize; ++y)
        {
            for (u32 x = 0; x < kSize; ++x)
                solid += Pixel(x, y) == c.shown;
        }
        EXPECT_GT(solid, 20u) << std::hex << c.color;
    }
}
} // namespace
