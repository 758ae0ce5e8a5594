// The program caches on the headless GLES2 back end: creation on demand with its sources,
// logs and remembered failures, shader dumps, program name lists, destroy-all, per-draw
// program selection, CPU skinning and the vertex streams of a draw.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/FileContext.h"
#include "HeadlessDeviceFixture.h"

namespace
{
class ProgramCacheTest : public HeadlessDeviceFixture
{
  protected:
    void SetUp() override
    {
        HeadlessDeviceFixture::SetUp();
        // Too few vertex uniforms for a skinning palette: the skinning key kBadVertex reads a
        // palette its text cannot declare, so it fails to compile.
        deviceVertexUniforms = device->caps.maxVertexUniforms;
        device->caps.maxVertexUniforms = 8;
    }

    u32 deviceVertexUniforms = 0;
};

// Keys whose generated text compiles (generic vertex 0x408, generic fragment 0x101, special
// vertex 3 and 54), a key that fails without room for its palette (generic vertex 1, one
// skinning weight); tests mark special vertex 54 failed by hand, since every special text
// compiles.
constexpr u64 kGoodVertex = 0x408;
constexpr u64 kBadVertex = 0x1;
constexpr u64 kGoodFragment = 0x101;
constexpr u64 kGoodSpecialVertex = 3;
constexpr u64 kMarkedSpecialVertex = 54;

std::string ReadFile(const std::string &path)
{
    std::string text;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "<missing>";
    char buffer[4096];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, read);
    std::fclose(file);
    return text;
}

std::string DumpPath(const char *name)
{
    return std::string(FileContext::Get().dataPath.GetBuffer()) + "Shaders/" + name;
}

using Cache = SortedHashTable<ProgramKey, GFXShaderEntry, kMemShaders>;

TEST_F(ProgramCacheTest, CreationCachesLogsAndRemembersFailures)
{
    enum Kind
    {
        kGenericVertex,
        kSpecialVertex,
        kGenericFragment,
        kSpecialFragment,
    };
    struct Case
    {
        Kind kind;
        u64 key;
        bool created;
        // The shader the cache holds afterwards: 1 any GL name, -1 failed, 0 no entry.
        int stored;
        const char *message;
    } cases[] = {
        {kGenericVertex, kGoodVertex, true, 1, "Created generic vertex program %d : 0x0000000000000408"},
        {kGenericVertex, kBadVertex, false, 0, nullptr},
        {kSpecialVertex, kGoodSpecialVertex, true, 1,
         "Created special vertex program %d : 0x0000000000000003"},
        // No text: nothing stored, nothing compiled.
        {kSpecialVertex, 55, false, 0, nullptr},
        {kGenericFragment, kGoodFragment, true, 1,
         "Created generic fragment program %d : 0x0000000000000101"},
        {kSpecialFragment, 24, false, 0, nullptr},
        {kSpecialFragment, 61, false, 0, nullptr},
        {kSpecialFragment, 104, false, 0, nullptr},
        // A rectangle source: GLSL ES refuses it, the key is remembered as failed.
        {kSpecialFragment, 59, false, -1, "Could not create special fragment program : 0x000000000000003b"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.key);
        auto create = [&]
        {
            switch (c.kind)
            {
            case kGenericVertex:
                return device->CreateGenericVertexProgram(c.key);
            case kSpecialVertex:
                return device->CreateSpecialVertexProgram(c.key);
            case kGenericFragment:
                return device->CreateGenericFragmentProgram(c.key);
            default:
                return device->CreateSpecialFragmentProgram(c.key);
            }
        };
        Cache &cache = c.kind == kGenericVertex     ? device->genericVertexPrograms
                       : c.kind == kSpecialVertex   ? device->specialVertexPrograms
                       : c.kind == kGenericFragment ? device->genericFragmentPrograms
                                                    : device->specialFragmentPrograms;
        log.Clear();
        EXPECT_EQ(create(), c.created);
        const GFXShaderEntry *entry = cache.FindValue(c.key);
        if (c.stored == 0)
        {
            EXPECT_EQ(entry, nullptr);
        }
        else
        {
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->shader == -1 ? -1 : 1, c.stored);
        }
        if (c.message)
        {
            char expected[128];
            std::snprintf(expected, sizeof(expected), c.message, entry ? entry->shader : 0);
            // A failure follows the compiler's own warning.
            const std::vector<std::string> lines = Lines(kLogRendering);
            if (c.stored == -1)
            {
                ASSERT_FALSE(lines.empty());
                EXPECT_EQ(lines.back(), expected);
            }
            else
                EXPECT_EQ(lines, std::vector<std::string>{expected});
        }
        // A second try: a cached or failed key is not compiled again, a failed generic vertex
        // key is, but its compiler log is not repeated.
        if (c.kind == kGenericVertex && c.stored == 1)
            continue;
        const u32 compiled = device->frameStatistics.compiledShaders;
        const size_t lines = log.channels.size();
        EXPECT_EQ(create(), c.created);
        EXPECT_EQ(device->frameStatistics.compiledShaders, compiled);
        if (!c.created)
        {
            EXPECT_EQ(log.channels.size(), lines);
        }
    }
}

TEST_F(ProgramCacheTest, InitLoadsNoStoredPrograms)
{
    // Even with dumps of an earlier run under the data directory, nothing is loaded: the
    // caches start empty and fill on demand.
    device->SetDumpShaders(true);
    ASSERT_TRUE(device->CreateGenericFragmentProgram(kGoodFragment));
    ASSERT_TRUE(device->DestroyAllShaders());
    EXPECT_FALSE(device->LoadProgramStore(FileContext::Get().dataPath));
    EXPECT_EQ(device->genericFragmentPrograms.keys.count, 0u);
    EXPECT_STREQ(device->GetCompiledShaderList(false).GetBuffer(), "");
}

TEST_F(ProgramCacheTest, AFailedGenericFragmentLogsOnceAndStoresMinusOne)
{
    // The compiled entry of a fragment key is found without compiling again.
    ASSERT_TRUE(device->CreateGenericFragmentProgram(kGoodFragment));
    const u32 compiled = device->frameStatistics.compiledShaders;
    EXPECT_TRUE(device->CreateGenericFragmentProgram(kGoodFragment));
    EXPECT_EQ(device->frameStatistics.compiledShaders, compiled);
    // A -1 entry answers false at once.
    device->genericFragmentPrograms.Add(0x202, {-1, 0});
    device->specialVertexPrograms.Add(kMarkedSpecialVertex, {-1, 0});
    log.Clear();
    EXPECT_FALSE(device->CreateGenericFragmentProgram(0x202));
    EXPECT_FALSE(device->CreateSpecialVertexProgram(kMarkedSpecialVertex));
    EXPECT_TRUE(log.channels.empty());
    EXPECT_EQ(device->frameStatistics.compiledShaders, compiled);
}

TEST_F(ProgramCacheTest, DumpsHoldTheCompiledTextUnderTheDataDirectory)
{
    // Without the option nothing is written.
    ASSERT_TRUE(device->CreateGenericFragmentProgram(0x1));
    EXPECT_EQ(ReadFile(DumpPath("G0000000000000001.fps")), "<missing>");

    device->SetDumpShaders(true);
    // This fragment key has a hand-written text, which creation asks first; the vertex key
    // has none, so its dump is the generated text translated.
    const std::string fragment = GFXDevice::GetHandWrittenFragmentProgram(kGoodFragment);
    ASSERT_FALSE(fragment.empty());
    ASSERT_STREQ(GFXDevice::GetHandWrittenVertexProgram(kGoodVertex), "");
    ASSERT_TRUE(device->CreateGenericFragmentProgram(kGoodFragment));
    EXPECT_EQ(ReadFile(DumpPath("G0000000000000101.fps")), fragment);
    const std::string vertex = GFXDevice::TranslateProgramTextToGLSL(
        kGoodVertex, device->BuildGenericVertexProgramText(kGoodVertex));
    ASSERT_TRUE(device->CreateGenericVertexProgram(kGoodVertex));
    EXPECT_EQ(ReadFile(DumpPath("G0000000000000408.vps")), vertex);
    ASSERT_TRUE(device->CreateSpecialVertexProgram(kGoodSpecialVertex));
    EXPECT_NE(ReadFile(DumpPath("S0000000000000003.vps")), "<missing>");
    // A fragment text is dumped before its compile, so a text the compiler refuses (a
    // rectangle texture) is there too.
    GFXFragmentProgramDesc rectangle = {};
    rectangle.effectMode = 1;
    rectangle.baseRectangle = 1;
    const u64 refused = GFXProgramKeyLayout::PackFragment(rectangle);
    const std::string refusedText =
        GFXDevice::TranslateProgramTextToGLSL(refused, GFXDevice::BuildGenericFragmentProgramText(refused));
    EXPECT_FALSE(device->CreateGenericFragmentProgram(refused));
    char name[32];
    std::snprintf(name, sizeof(name), "G%08x%08x.fps", u32(refused >> 32), u32(refused));
    EXPECT_EQ(ReadFile(DumpPath(name)), refusedText);
    // Vertex programs that do not compile are not dumped.
    EXPECT_FALSE(device->CreateGenericVertexProgram(kBadVertex));
    EXPECT_EQ(ReadFile(DumpPath("G0000000000000001.vps")), "<missing>");
}

TEST_F(ProgramCacheTest, FailedAndCompiledListsWalkTheCachesInOrder)
{
    device->genericFragmentPrograms.Add(0x101, {-1, 0});
    EXPECT_STREQ(device->GetFailedShaderList().GetBuffer(), "G0000000000000101.fps");
    device->specialVertexPrograms.Add(3, {-1, 0});
    EXPECT_STREQ(device->GetFailedShaderList().GetBuffer(), "S0000000000000003.vps G0000000000000101.fps");
    EXPECT_STREQ(device->GetCompiledShaderList(false).GetBuffer(), "");

    // Light counts: vertex 2 directional (bits 3-4) + 3 flat point lights (bits 32-33);
    // fragment 5 point lights (bits 35-38).
    const u64 vertexA = (u64(3) << 32) | (2 << 3) | 0x400;
    const u64 vertexB = (u64(1) << 32) | (1 << 3) | 0x400;
    const u64 fragment = u64(5) << 35;
    device->genericVertexPrograms.Add(vertexA, {7, 0});
    device->genericVertexPrograms.Add(vertexB, {8, 0});
    device->specialVertexPrograms.Add(9, {9, 0});
    device->genericFragmentPrograms.Add(fragment, {10, 0});
    device->specialFragmentPrograms.Add(60, {11, 0});
    EXPECT_STREQ(device->GetCompiledShaderList(false).GetBuffer(),
                 "G0000000100000408.vps G0000000300000410.vps S0000000000000009.vps G0000002800000000.fps "
                 "S000000000000003c.fps");
    // Both vertex keys collapse to one name.
    EXPECT_STREQ(device->GetCompiledShaderList(true).GetBuffer(),
                 "G0000000100000408.vps S0000000000000009.vps G0000000800000000.fps S000000000000003c.fps");
    // The entries the test made up name no GL object of its own.
    device->genericVertexPrograms.Clear(true);
    device->specialVertexPrograms.Clear(true);
    device->genericFragmentPrograms.Clear(true);
    device->specialFragmentPrograms.Clear(true);
}

TEST_F(ProgramCacheTest, EstimateExpandsLightCountsWithoutRepeats)
{
    struct Case
    {
        const char *list;
        const char *expected;
    } cases[] = {
        {"G0000000000000408.vps", "G0000000000000408.vps G0000000000000400.vps"},
        {"", ""},
        {"S0000000000000003.fps S0000000000000003.fps", "S0000000000000003.fps S0000000000000003.fps"},
        // A fragment key with one directional and one point light: 2 x 2 names.
        {"G0000000900000001.fps",
         "G0000000900000001.fps G0000000000000001.fps G0000000800000001.fps G0000000100000001.fps"},
        // A last name of 20 or 22 characters without a space after it is ignored.
        {"S0000000000000003.fps G000000000000408.vps", "S0000000000000003.fps"},
        {"S0000000000000003.fps G00000000000000408.vps", "S0000000000000003.fps"},
        // A trailing space, an unscannable name and a name without a kind.
        {"Gxyz.vps G0000000000000000.vps ", "G0000000000000000.vps"},
        {"G0000000000000000.txt S0000000000000001.txt ", "G0000000000000000.txt"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(device->EstimateShaderVariations(String(c.list)).GetBuffer(), c.expected) << c.list;

    // Five light fields give the product of (value + 1) names: 4 x 4 x 4 x 4 x 4 for a vertex
    // key with every field at 3.
    const u64 full = (3 << 3) | (3 << 5) | (u64(0x3F) << 32);
    char name[32];
    std::snprintf(name, sizeof(name), "G%08x%08x.vps", u32(full >> 32), u32(full));
    const String estimate = device->EstimateShaderVariations(String(name));
    EXPECT_EQ(estimate.GetCharCount(), 1024u * 22u - 1u);
}

TEST_F(ProgramCacheTest, EstimateOfAHugeListIsCapped)
{
    // Eight fragment keys at every light count would give 8 x 8 x 16^4 names.
    log.Clear();
    std::string list;
    for (u32 i = 0; i < 8; ++i)
    {
        const u64 key = (u64(0x7FFFF) << 32) | i;
        char name[32];
        std::snprintf(name, sizeof(name), "%sG%08x%08x.fps", list.empty() ? "" : " ", u32(key >> 32),
                      u32(key));
        list += name;
    }
    const String estimate = device->EstimateShaderVariations(String(list.c_str()));
    EXPECT_LE(estimate.GetCharCount(), (GFXDevice::kMaxEstimatedNames + 8) * 22u);
    EXPECT_NE(std::find_if(log.channels.begin(), log.channels.end(),
                           [](const std::pair<u32, std::string> &line)
                           { return line.second.find("estimate stopped") != std::string::npos; }),
              log.channels.end());
}

TEST_F(ProgramCacheTest, CompilingAListTwiceCreatesNothingTheSecondTime)
{
    const String list("G0000000000000408.vps G0000000000000001.vps S0000000000000003.vps "
                      "S0000000000000036.vps G0000000000000101.fps X0000000000000101.fps");
    device->specialVertexPrograms.Add(kMarkedSpecialVertex, {-1, 0});
    device->CompileShaderList(list);
    EXPECT_NE(device->genericVertexPrograms.FindValue(kGoodVertex), nullptr);
    EXPECT_EQ(device->genericVertexPrograms.FindValue(kBadVertex), nullptr);
    EXPECT_EQ(device->specialVertexPrograms.FindValue(kMarkedSpecialVertex)->shader, -1);
    EXPECT_NE(device->genericFragmentPrograms.FindValue(kGoodFragment), nullptr);
    EXPECT_EQ(device->genericLinkedPrograms.GetCount(), 0u);
    const u32 compiled = device->frameStatistics.compiledShaders;
    device->CompileShaderList(list);
    EXPECT_EQ(device->frameStatistics.compiledShaders, compiled);
    EXPECT_STREQ(device->GetCompiledShaderList(false).GetBuffer(),
                 "G0000000000000408.vps S0000000000000003.vps G0000000000000101.fps");
}

TEST_F(ProgramCacheTest, DestroyAllEmptiesTheCachesAndFailedKeysAreTriedAgain)
{
    device->CompileShaderList(String("G0000000000000408.vps G0000000000000101.fps"));
    ASSERT_TRUE(device->LinkGenericProgram({kGoodVertex, kGoodFragment}));
    for (bool contextLoss : {false, true})
    {
        SCOPED_TRACE(contextLoss);
        const GLuint program = device->genericLinkedPrograms.GetRecord(0)->program;
        const GLuint shader = GLuint(device->genericVertexPrograms.FindValue(kGoodVertex)->shader);
        device->specialVertexPrograms.Add(kMarkedSpecialVertex, {-1, 0});
        EXPECT_TRUE(contextLoss ? device->HandleContextLoss() : device->DestroyAllShaders());
        EXPECT_EQ(device->genericVertexPrograms.keys.count + device->specialVertexPrograms.keys.count +
                      device->genericFragmentPrograms.keys.count +
                      device->specialFragmentPrograms.keys.count + device->genericLinkedPrograms.GetCount() +
                      device->specialLinkedPrograms.GetCount(),
                  0u);
        EXPECT_FALSE(glIsProgram(program));
        EXPECT_FALSE(glIsShader(shader));
        // A key marked failed is compiled again.
        EXPECT_TRUE(device->CreateSpecialVertexProgram(kMarkedSpecialVertex));
        // The next draw recreates its programs.
        device->CompileShaderList(String("G0000000000000408.vps G0000000000000101.fps"));
        ASSERT_TRUE(device->LinkGenericProgram({kGoodVertex, kGoodFragment}));
    }
}
TEST_F(ProgramCacheTest, SkinningKeysCompileAndLinkWithTheirPalette)
{
    // With the device's own uniform limit every weight count, with normals and tangents, has
    // its palette, its address register and a program that links.
    device->caps.maxVertexUniforms = deviceVertexUniforms;
    ASSERT_TRUE(device->CreateGenericFragmentProgram(0));
    for (u8 weights = 1; weights <= 4; ++weights)
    {
        for (u8 lit : {0, 1})
        {
            GFXVertexProgramDesc desc = {};
            desc.skinWeights = weights;
            desc.dirLights = lit;
            desc.tangentFrame = lit;
            const u64 key = GFXProgramKeyLayout::PackVertex(desc);
            SCOPED_TRACE(key);
            EXPECT_TRUE(device->CreateGenericVertexProgram(key));
            EXPECT_TRUE(device->LinkGenericProgram({key, 0}));
        }
    }
}

TEST_F(ProgramCacheTest, SelectionPointsTheStateIntoTheLinkedRecord)
{
    // Descriptors at zero: generic keys 0 and 0, created, linked and selected.
    device->vertexProgramDesc = {};
    device->fragmentProgramDesc = {};
    // The material set-up creates the fragment program of its descriptor.
    ASSERT_TRUE(device->CreateGenericFragmentProgram(0));
    ASSERT_TRUE(device->SelectProgram());
    const GFXLinkedProgram *linked = device->genericLinkedPrograms.Find({0, 0});
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(state->program, linked->program);
    EXPECT_EQ(state->vertexProgram, device->genericVertexPrograms.FindValue(0)->shader);
    EXPECT_EQ(state->vertexUniformLocations, linked->vertexUniformLocations);
    EXPECT_EQ(state->samplerLocations, linked->samplerLocations);

    // Without linked programs only the vertex program is set.
    state->program = 0;
    device->caps.linkedPrograms = 0;
    EXPECT_TRUE(device->SelectProgram());
    EXPECT_EQ(state->program, 0u);
    device->caps.linkedPrograms = 1;

    // A vertex key that does not compile (a palette without room) skips the draw.
    device->vertexProgramDesc.skinWeights = 1;
    EXPECT_FALSE(device->SelectProgram());
    EXPECT_EQ(state->vertexProgram, 0);

    // A special pair whose fragment program failed.
    device->specialFragmentPrograms.Add(62, {-1, 0});
    EXPECT_FALSE(device->SetSpecialProgram(kGoodSpecialVertex, 62));
    EXPECT_EQ(state->vertexProgram, device->specialVertexPrograms.FindValue(kGoodSpecialVertex)->shader);
    EXPECT_EQ(state->fragmentProgram, -1);
    EXPECT_EQ(state->program, 0u);
    EXPECT_EQ(state->vertexUniformLocations, nullptr);
}

TEST_F(ProgramCacheTest, FogConstantsAndEmptyStreams)
{
    device->modelMatrix.m[1] = 2.0f;
    device->modelMatrix.m[13] = 5.0f;
    device->heightFogValues[0] = 1.0f;
    device->heightFogValues[1] = 3.0f;
    device->heightFogValues[2] = 4.0f;
    device->vertexProgramDesc = {};
    device->vertexProgramDesc.heightFog = 1;
    ASSERT_TRUE(device->SetupVertexProgramConstants());
    const f32 *row = state->vertexConstants.values[0];
    EXPECT_EQ(std::vector<f32>(row, row + 4), (std::vector<f32>{2.0f, 1.0f, 0.0f, 5.0f}));
    const f32 *fog = state->vertexConstants.values[1];
    EXPECT_EQ(std::vector<f32>(fog, fog + 4), (std::vector<f32>{1.0f, 3.0f, -4.0f, 0.0f}));
    device->vertexProgramDesc.heightFog = 0;
    device->vertexProgramDesc.distanceFog = 1;
    ASSERT_TRUE(device->SetupVertexProgramConstants());
    EXPECT_EQ(std::vector<f32>(fog, fog + 4), (std::vector<f32>{0.0f, 3.0f, -4.0f, 0.0f}));

    // No bound vertex buffer: every slot empty, no vertex colour.
    state->streams[kGFXStreamPosition].buffer = 7;
    state->streamSourceMask = 1;
    state->Set(&GFXRenderStates::colorVertexEnable, 1u);
    EXPECT_TRUE(device->BindVertexStreams());
    for (const GFXVertexStream &stream : state->streams)
        EXPECT_EQ(stream.buffer + stream.offset + stream.stride + (stream.pointer != nullptr), 0u);
    EXPECT_EQ(state->streamSourceMask, 0u);
    EXPECT_EQ(state->pending.colorVertexEnable, 0u);
}
} // namespace
