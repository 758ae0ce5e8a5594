// The renderer's HUD manager with one tree of its own, and helpers that add visible root
// components to it and draw frames over a black scene.
#pragma once

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

class RendererHUDFixture : public RendererFixture
{
  protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        hud = renderer->GetHUDManager();
        tree = QEL_NEW(HUDTree, kMemHUD);
        ASSERT_NE(tree, nullptr);
    }
    void TearDown() override
    {
        hud->Clear();
        tree->Release();
        RendererFixture::TearDown();
    }
    // A visible root component of that kind covering the rectangle, in the given colour.
    HUDElement *Add(u8 kind, f32 x, f32 y, f32 w, f32 h, u32 background)
    {
        HUDElement *c = tree->CreateComponent(kind, nullptr);
        EXPECT_NE(c, nullptr);
        c->SetVisible(true);
        c->position = {x, y};
        c->SetSize({w, h});
        c->backgroundColor = background;
        c->borderColor = 0;
        return c;
    }
    void Frame()
    {
        scene->backgroundColor = 0x000000FFu;
        ASSERT_TRUE(hud->AddTree(tree));
        ASSERT_TRUE(renderer->RenderFrame(scene, true));
    }
    // A dynamic font of the TrueType file that scripts/install-deps.sh installs
    // (fonts-dejavu-core).
    GFXFont *NewFont()
    {
        GFXFont *font =
            static_cast<GFXFont *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceFont));
        EXPECT_NE(font, nullptr);
        if (!font)
            return nullptr;
        owned.push_back(font);
        font->SetKind(GFXFont::kKindDynamic);
        EXPECT_TRUE(font->SetFontDataFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
        return font;
    }

    RendererHUDManager *hud = nullptr;
    HUDTree *tree = nullptr;
};
