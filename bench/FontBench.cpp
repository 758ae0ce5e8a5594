// Dynamic fonts: 1,000 distinct characters of a TrueType font rasterised into glyph pages
// (PrepareGlyphs, page textures made and uploaded on the headless device) against FreeType
// loading and rendering the same characters at the same size without pages. A third run
// gives the device a back end that keeps no textures, to show the engine's own share apart
// from what the software GL spends making page textures.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/UTF8.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureBackEnd.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
// The font scripts/install-deps.sh installs (fonts-dejavu-core).
const char *kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const u32 kCharacters = 1000;
const u32 kCell = GFXFont::kDefaultPageSize / 16;

// The kernel with its device, the font bytes and 1,000 characters the font draws.
struct Setup
{
    std::string data;
    std::vector<u32> characters;
    std::string text;
    bool ready = false;

    Setup()
    {
        Kernel *kernel = Kernel::GetInstance();
        GameContext::Install(*kernel);
        kernel->Init(1);
        PlatformSettings::Get().headless = true;
        if (!PlatformEvents::Init() || !DeviceContext::Get().graphicsDevice->Init(
                                           0, 0, 64, 64, false, 1, 0, true, nullptr, false, false))
            return;
        std::ifstream in(kFontPath, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        if (data.empty() || FT_Init_FreeType(&library) ||
            FT_New_Memory_Face(library, (const FT_Byte *)data.data(), (FT_Long)data.size(), 0, &face))
            return;
        FT_Set_Char_Size(face, kCell * 64, kCell * 64, 72, 72);
        for (u32 c = 0x21; characters.size() < kCharacters && c < 0x10000; ++c)
        {
            if (!FT_Get_Char_Index(face, c) || FT_Load_Char(face, c, FT_LOAD_RENDER) ||
                !face->glyph->bitmap.rows)
                continue;
            characters.push_back(c);
            char bytes[4];
            text.append(bytes, UTF8::Encode(c, bytes));
        }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        ready = characters.size() == kCharacters;
    }
    ~Setup()
    {
        Kernel::GetInstance()->Shutdown();
        PlatformEvents::Shutdown();
    }
};

Setup &GetSetup()
{
    static Setup setup;
    return setup;
}

// Accepts every texture and keeps nothing.
class NoTextures : public GFXTextureBackEnd
{
  public:
    u32 CreateTexture(u8, u32, u32, u32, const void *) override { return ++name; }
    bool UpdateTexture(u32, s32, u32, u32, u32, u32, const void *, u8) override { return true; }
    void DestroyTexture(u32) override {}
    u32 CreateRenderBuffer(u32, u32) override { return ++name; }
    void DestroyRenderBuffer(u32) override {}
    u32 name = 0;
};

void BM_PrepareGlyphs(benchmark::State &state)
{
    Setup &setup = GetSetup();
    if (!setup.ready)
    {
        state.SkipWithError("no device or font");
        return;
    }
    NoTextures noTextures;
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    if (state.range(0) == 0)
        device->SetTextureBackEnd(&noTextures);
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    for (auto _ : state)
    {
        state.PauseTiming();
        GFXFont *font = static_cast<GFXFont *>(factory->CreateTemporaryResource(kResourceFont));
        font->SetKind(GFXFont::kKindDynamic);
        font->SetFontDataFromFile(kFontPath);
        state.ResumeTiming();
        font->PrepareGlyphs(setup.text.data(), (u32)setup.text.size(), true);
        state.PauseTiming();
        if (font->GetNextGlyphCode() < kCharacters)
            state.SkipWithError("glyphs missing");
        font->Release();
        state.ResumeTiming();
    }
    device->SetTextureBackEnd(nullptr);
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

void BM_FreeTypeRenderOnly(benchmark::State &state)
{
    Setup &setup = GetSetup();
    if (!setup.ready)
    {
        state.SkipWithError("no device or font");
        return;
    }
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    for (auto _ : state)
    {
        state.PauseTiming();
        FT_Face face = nullptr;
        FT_New_Memory_Face(library, (const FT_Byte *)setup.data.data(), (FT_Long)setup.data.size(), 0, &face);
        FT_Set_Char_Size(face, kCell * 64, kCell * 64, 72, 72);
        state.ResumeTiming();
        for (u32 c : setup.characters)
        {
            FT_Load_Char(face, c, FT_LOAD_DEFAULT);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
        state.PauseTiming();
        FT_Done_Face(face);
        state.ResumeTiming();
    }
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
} // namespace

// Argument 1: page textures on the GL device; 0: on a back end that keeps nothing.
BENCHMARK(BM_PrepareGlyphs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeRenderOnly)->Unit(benchmark::kMillisecond);
