// Fuzz targets of fonts (the font file and the font data FreeType parses) and of particle
// system and polygon trail files.
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
Resource *NewResource(u32 type)
{
    return Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(type, String("Fuzz"), false);
}
} // namespace

void RunFont(const uint8_t *data, size_t size)
{
    InitEngine();
    WriteDataFile("Resources/Fonts/Fuzz.fnt", data, size);
    GFXFont *font = static_cast<GFXFont *>(NewResource(kResourceFont));
    if (!font)
        return;
    if (font->Load())
    {
        // Lay a text out with what was read: glyph codes, widths, pages.
        static const char text[] = "Fuzz \xC3\xA9t\xC3\xA9 \xD9\x84\xD8\xA7 12.5%";
        font->PrepareGlyphs(text, sizeof(text) - 1, true);
        u16 glyphs[64];
        u32 count = 0;
        u16 cursor = 3;
        if (font->BuildGlyphString(glyphs, 40, &count, text, sizeof(text) - 1, &cursor, true))
        {
            font->ShapeArabic(glyphs, 0, count);
            font->ReorderRightToLeft(glyphs, 0, count);
            font->MeasureGlyphString(glyphs, false, 0.1f, 0, count);
            bool truncated = false;
            font->WrapGlyphString(glyphs, 64, &count, false, 0.0f, 0.2f, 0.25f, 1.5f, true, &truncated,
                                  &cursor, nullptr, nullptr);
        }
    }
    font->Release();
}

void RunEffect(const uint8_t *data, size_t size)
{
    InitEngine();
    WriteDataFile("Resources/Particles/Fuzz.par", data, size);
    WriteDataFile("Resources/Trails/Fuzz.tra", data, size);
    if (Resource *system = NewResource(kResourceParticleSystem))
    {
        system->Load();
        system->Release();
    }
    if (Resource *trail = NewResource(kResourcePolygonTrail))
    {
        trail->Load();
        trail->Release();
    }
}
} // namespace fuzz
