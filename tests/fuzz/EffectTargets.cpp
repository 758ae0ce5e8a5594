// Fuzz targets of fonts (the font file and the font data FreeType parses), whose text is laid
// out and drawn, and of particle system and polygon trail files, whose emitters and trails are
// simulated and drawn on the headless device.
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
// Holds multi-byte UTF-8 sequences, a line break and a tab. A hex escape swallows every hex digit
// after it, so a digit or a letter from a to f must not directly follow one.
const char kSampleText[] = "Fuzz \xC3\xA9t\xC3\xA9 \xD9\x84\xD8\xA7 12.5%\nline two\tend";

// The text in boxes of every alignment, wrapped, clipped, with a caret and a glyph window.
void DrawText(GFXDevice *device, GFXFont *font)
{
    if (!device->Begin2D(false, 1.0f))
        return;
    // The tiny box is only 0.01 high, from -0.5 to -0.49, against 1.0 for the full one. It is used
    // for the last alignment.
    const Vector2 min{-0.9f, -0.5f}, max{0.9f, 0.5f}, tiny{-0.9f, -0.49f};
    // One counter drives most arguments, so changing a formula shifts several cases at once. At 2
    // the text runs right to left, and the window values are 2 and 65533, the second far past the
    // text's end.
    for (u8 align = 0; align < 4; ++align)
    {
        const bool rightToLeft = align == 2;
        device->Draw2DText(&min, align == 3 ? &tiny : &max, align * 0.3f, kSampleText, align != 1,
                           rightToLeft, font, 0xFFFFFFFFu, align, 0.05f + 0.1f * align, align, align & 1,
                           align == 1, 0.01f, 0.2f, u16(align * 5), 0xFF0000FFu, u16(align),
                           u16(0xFFFF - align), 0, 0, 0, 0, -0.2f, 0.3f, align == 0);
    }
    device->End2D();
}

// An emitter of the system on the main thread, stepped and drawn as the renderer draws it.
void SimulateAndDraw(GFXDevice *device, GFXParticleSystem *system)
{
    GFXParticleSystemInstance emitter;
    emitter.SetSystem(system);
    emitter.Start();
    // The bits as read are kept for two uses: drawing chooses its modes by them, and the system
    // gets them back at the end. The main thread bit is forced on in between, whatever the file
    // says.
    const u32 flags = system->systemFlags;
    system->systemFlags |= GFXParticleSystem::kFlagMainThread;
    for (f32 dt : {0.0f, 1.0f / 60.0f, 0.25f, 1.0f / 60.0f, 3.0f, 1.0f / 30.0f})
    {
        // The emitter is stepped even without a device or when the billboard pass does not open;
        // only drawing is skipped. The particles and their count are fetched anew after each step,
        // as the step can change them.
        emitter.Update(dt, nullptr);
        if (device && device->BeginBillboards(nullptr, 0.1f, 100.0f))
        {
            device->DrawBillboards(
                emitter.GetParticles(), emitter.GetLiveCount(), system->GetTexture(),
                (flags & GFXParticleSystem::kFlagAdditive) != 0,
                (flags & GFXParticleSystem::kFlagLocalSpace) != 0, 0.8f,
                (flags & GFXParticleSystem::kFlagWorldAxes) != 0, system->rotationSpeed != 0,
                (flags & GFXParticleSystem::kFlagStretched) != 0, system->billboardParameter);
            device->EndBillboards();
        }
    }
    // One more update after Stop runs the emitter in its stopped state, with whatever particles
    // the last step left. The flags are restored only after it.
    emitter.Stop();
    emitter.Update(0.1f, nullptr);
    system->systemFlags = flags;
}

// Follows the same pattern as the particle overload, but leaves the trail's flags alone and so has
// nothing to restore. Each step comes before its drawing, and EndTrails is called only when
// BeginTrails succeeded.
void SimulateAndDraw(GFXDevice *device, GFXPolygonTrail *trail)
{
    GFXPolygonTrailInstance instance;
    instance.SetTrail(trail);
    instance.Start();
    for (f32 dt : {0.0f, 1.0f / 60.0f, 0.25f, 1.0f / 60.0f, 3.0f})
    {
        instance.Update(dt);
        if (device && device->BeginTrails())
        {
            device->DrawTrail(&instance, 0.7f);
            device->EndTrails();
        }
    }
}
} // namespace

void RunFont(const uint8_t *data, size_t size)
{
    // The device may be null. The font is still loaded and its text laid out then; only the
    // drawing is left out.
    GFXDevice *device = InitDevice();
    if (device)
        WriteNamedResources();
    WriteDataFile("Resources/Fonts/Fuzz.fnt", data, size);
    GFXFont *font = static_cast<GFXFont *>(GetNamedResource(kResourceFont, "Fuzz"));
    if (font)
    {
        // Lay a text out with what was read: glyph codes, widths, pages.
        static const char text[] = "Fuzz \xC3\xA9t\xC3\xA9 \xD9\x84\xD8\xA7 12.5%";
        // The length is in bytes and leaves out the closing NUL. The same bytes go to
        // BuildGlyphString next.
        font->PrepareGlyphs(text, sizeof(text) - 1, true);
        u16 glyphs[64];
        u32 count = 0;
        u16 cursor = 3;
        // The build is given 40 of the 64 slots. WrapGlyphString gets the whole array and the
        // count by address, so it has at least 24 slots to grow into.
        if (font->BuildGlyphString(glyphs, 40, &count, text, sizeof(text) - 1, &cursor, true))
        {
            // Arabic letter forms depend on their neighbours in reading order, so shaping has to
            // come before the reordering.
            font->ShapeArabic(glyphs, 0, count);
            font->ReorderRightToLeft(glyphs, 0, count);
            font->MeasureGlyphString(glyphs, false, 0.1f, 0, count);
            bool truncated = false;
            font->WrapGlyphString(glyphs, 64, &count, false, 0.0f, 0.2f, 0.25f, 1.5f, true, &truncated,
                                  &cursor, nullptr, nullptr);
        }
        // Drawing does not depend on the layout above: it also runs when BuildGlyphString refused
        // the text.
        if (device)
            DrawText(device, font);
        font->Release();
    }
}

void RunEffect(const uint8_t *data, size_t size)
{
    GFXDevice *device = InitDevice();
    if (device)
        WriteNamedResources();
    // The same bytes go out as both kinds of file, and each reader decides for itself, so an input
    // may reach either branch, both or neither.
    WriteDataFile("Resources/Particles/Fuzz.par", data, size);
    WriteDataFile("Resources/Trails/Fuzz.tra", data, size);
    if (Resource *system = GetNamedResource(kResourceParticleSystem, "Fuzz"))
    {
        // The cast picks the overload, so it must match the resource kind requested.
        SimulateAndDraw(device, static_cast<GFXParticleSystem *>(system));
        system->Release();
    }
    if (Resource *trail = GetNamedResource(kResourcePolygonTrail, "Fuzz"))
    {
        SimulateAndDraw(device, static_cast<GFXPolygonTrail *>(trail));
        trail->Release();
    }
}
} // namespace fuzz
