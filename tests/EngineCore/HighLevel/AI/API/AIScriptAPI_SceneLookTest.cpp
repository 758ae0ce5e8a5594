// The script package "scene": the background, sky box, ambient light and fog stored as the
// renderer reads them, the post effects clamped by the scene, the lighting limits stored as
// they come, and the neutral results of a bad handle.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/AI/API/SceneScriptFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Sets the look of a scene from Lua and checks both the value the script reads back and the field
// stored in the scene. The two can differ from the input: colours become bytes, post effects are
// clamped, while fog and lighting limits pass unchanged. Each test runs scripts on the fixture's
// scene through the handle s; only the bad handle test declares s itself. Textures are created by
// name beforehand, so a script can find them and the test can follow their reference counts.
class AIScriptAPI_SceneLookTest : public SceneScriptFixture
{
  protected:
    // A texture resource of that name, held by the factory's table until the test ends.
    GFXTexture *NewTexture(const char *name)
    {
        // The caller receives a reference of its own and has to release it when done.
        auto *texture = static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->CreateResource(kResourceTexture, String(name)));
        // An EXPECT, since a googletest ASSERT cannot be used in a function that returns a value.
        EXPECT_NE(texture, nullptr);
        return texture;
    }
};
} // namespace

// Colours are packed with red in the highest byte and alpha in the lowest, and a component is cut,
// not rounded, to its byte.
TEST_F(AIScriptAPI_SceneLookTest, ColoursBecomeClampedBytesAndTheOpacityIsTheAlphaByte)
{
    // The opaque alpha of the starting colour is what the first colour change below has to
    // preserve.
    ASSERT_EQ(scene->backgroundColor, 0x303030FFu);
    // 0.5 * 255 is 127.5, cut to 127 (0x7F), and 127 / 255 reads back as 0.498039.
    EXPECT_EQ(RunScene("scene.setBackgroundColor ( s, 1, 0.5, 0 ) trace ( scene.getBackgroundColor ( s ) )"),
              "1 0.498039 0");
    EXPECT_EQ(scene->backgroundColor, 0xFF7F00FFu);
    EXPECT_EQ(RunScene("scene.setBackgroundOpacity ( s, 0.5 ) trace ( scene.getBackgroundOpacity ( s ) ) "
                       "trace ( scene.getBackgroundColor ( s ) )"),
              "0.498039 | 1 0.498039 0");
    EXPECT_EQ(scene->backgroundColor, 0xFF7F007Fu);
    // The colour keeps the opacity.
    RunScene("scene.setBackgroundColor ( s, 0, 0, 1.5 )");
    // Blue 1.5 is clamped to 1 and becomes FF, while the alpha 7F from the opacity call stays.
    EXPECT_EQ(scene->backgroundColor, 0x0000FF7Fu);

    const struct
    {
        const char *function;
        // A member pointer lets one loop check the stored field of every colour next to its script
        // functions.
        u32 Scene::*field;
    } colours[] = {
        {"SkyBoxColor", &Scene::skyBoxColor},
        {"AmbientColor", &Scene::ambientColor},
        {"ShadowAmbientColor", &Scene::shadowAmbientColor},
        {"FogColor", &Scene::fogColor},
    };
    for (const auto &c : colours)
    {
        // Starts with alpha 00 so that the setter's own alpha is visible: unlike the background
        // colour, these four are written with FF.
        scene->*c.field = 0x12345600u;
        EXPECT_EQ(RunScene(std::string("scene.set") + c.function + " ( s, 2, -1, 0.25 ) trace ( scene.get" +
                           c.function + " ( s ) )"),
                  "1 0 0.247059")
            << c.function;
        // 2 clamps to FF, -1 to 00, and 0.25 * 255 = 63.75 is cut to 63, which is 3F.
        EXPECT_EQ(scene->*c.field, 0xFF003FFFu) << c.function;
    }
}

// Fog values get no range check, while the mapping modes are reduced to a byte.
TEST_F(AIScriptAPI_SceneLookTest, FogAndBackgroundMappingAreStoredAsTheyCome)
{
    EXPECT_EQ(RunScene("scene.setFogDensity ( s, -2 ) scene.setDistanceFogStart ( s, 40 ) "
                       "scene.setHeightFogLevel ( s, -7.5 ) scene.setHeightFogDensityFactor ( s, 300 ) "
                       "trace ( scene.getFogDensity ( s ), scene.getDistanceFogStart ( s ), "
                       "scene.getHeightFogLevel ( s ), scene.getHeightFogDensityFactor ( s ) )"),
              "-2 40 -7.5 300");
    // The fields are read as well, so a getter and setter that agree on a wrong value would not
    // pass.
    EXPECT_EQ(scene->fogDensity, -2.0f);
    EXPECT_EQ(scene->heightFogDensityFactor, 300.0f);

    RunScene(
        "scene.setBackgroundTextureUVOffset ( s, 0.25, -1 ) scene.setBackgroundTextureUVScale ( s, 2, 3 ) "
        "scene.setBackgroundTextureAddressingMode ( s, 257, scene.kAddressingModeClamp ) "
        "scene.setBackgroundTextureFilteringMode ( s, 7 )");
    EXPECT_EQ(scene->backgroundTextureUVOffset.x, 0.25f);
    EXPECT_EQ(scene->backgroundTextureUVOffset.y, -1.0f);
    EXPECT_EQ(scene->backgroundTextureUVScale.x, 2.0f);
    EXPECT_EQ(scene->backgroundTextureUVScale.y, 3.0f);
    // 257 keeps its low 8 bits, 257 - 256 = 1, the same value as kAddressingModeClamp.
    EXPECT_EQ(scene->backgroundTextureAddressingModeU, 1);
    EXPECT_EQ(scene->backgroundTextureAddressingModeV, 1);
    EXPECT_EQ(scene->backgroundTextureFilteringMode, 7);
    RunScene("scene.setBackgroundTextureAddressingMode ( s, -3, 0/0 ) "
             "scene.setBackgroundTextureFilteringMode ( s, scene.kFilteringModeTrilinear )");
    // A negative number and NaN both end as 0; -3 does not wrap round to 253.
    EXPECT_EQ(scene->backgroundTextureAddressingModeU, 0);
    EXPECT_EQ(scene->backgroundTextureAddressingModeV, 0);
    EXPECT_EQ(scene->backgroundTextureFilteringMode, 2);
}

// Follows the reference counts to see that the scene takes a reference when a texture is set and
// gives it back when it is replaced or removed.
TEST_F(AIScriptAPI_SceneLookTest, TexturesAreLoadedRelativeToTheRunningModel)
{
    GFXTexture *sky = NewTexture("Sky");
    GFXTexture *clouds = NewTexture("Clouds");

    // The background keeps its texture when a name cannot be loaded; nil or "" removes it.
    RunScene("scene.setBackgroundTexture ( s, 'Sky' )");
    EXPECT_EQ(scene->GetBackgroundTexture(), sky);
    // One reference is the test's and one the scene's, so the name led to the existing texture.
    EXPECT_EQ(sky->GetRefCount(), 2u);
    RunScene("scene.setBackgroundTexture ( s, 'Missing' )");
    EXPECT_EQ(scene->GetBackgroundTexture(), sky);
    RunScene("scene.setBackgroundTexture ( s, '' )");
    EXPECT_EQ(scene->GetBackgroundTexture(), nullptr);
    EXPECT_EQ(sky->GetRefCount(), 1u);

    // The face keeps the low 8 bits of its number (260 is the top face); a face outside 0
    // to 5 loads nothing and changes no face; a name that cannot be loaded empties its face.
    RunScene("scene.setSkyBoxFaceMap ( s, scene.kSkyBoxFaceTop, 'Sky' ) "
             "scene.setSkyBoxFaceMap ( s, scene.kSkyBoxFaceFront, 'Sky' ) "
             "scene.setSkyBoxFaceMap ( s, 260, 'Clouds' )");
    EXPECT_EQ(scene->GetSkyBoxFaceMap(Scene::kSkyBoxTop), clouds);
    EXPECT_EQ(scene->GetSkyBoxFaceMap(Scene::kSkyBoxFront), sky);
    // Clouds took the top face from Sky, which now remains on the front face alone.
    EXPECT_EQ(clouds->GetRefCount(), 2u);
    // 262 keeps 6 as its low bits and is refused like 6. 1e10 is a multiple of 256, so plain low
    // bits would give face 0; the loop below finds no Clouds there. The empty name must not clear
    // a face either.
    RunScene("scene.setSkyBoxFaceMap ( s, 6, 'Clouds' ) scene.setSkyBoxFaceMap ( s, 6, '' ) "
             "scene.setSkyBoxFaceMap ( s, 262, 'Clouds' ) scene.setSkyBoxFaceMap ( s, 1e10, 'Clouds' )");
    for (u32 face = 0; face < Scene::kSkyBoxFaceCount; ++face)
    {
        GFXTexture *expected = face == Scene::kSkyBoxTop     ? clouds
                               : face == Scene::kSkyBoxFront ? sky
                                                             : nullptr;
        EXPECT_EQ(scene->GetSkyBoxFaceMap(face), expected) << face;
    }
    // A missing name empties a face, whereas the background kept its texture in the same case.
    RunScene("scene.setSkyBoxFaceMap ( s, scene.kSkyBoxFaceTop, 'Missing' ) "
             "scene.setSkyBoxFaceMap ( s, scene.kSkyBoxFaceFront, nil )");
    EXPECT_EQ(scene->GetSkyBoxFaceMap(Scene::kSkyBoxTop), nullptr);
    EXPECT_EQ(scene->GetSkyBoxFaceMap(Scene::kSkyBoxFront), nullptr);
    EXPECT_EQ(sky->GetRefCount(), 1u);
    EXPECT_EQ(clouds->GetRefCount(), 1u);
    // Gives back the test's own references, the last ones counted above.
    sky->Release();
    clouds->Release();
}

// Each row sets a value and reads it back in one script, mostly from outside the allowed range.
TEST_F(AIScriptAPI_SceneLookTest, PostEffectsAreClampedByTheScene)
{
    const struct
    {
        const char *code;
        // The limits seen here: colour levels 0 to 2 with a factor up to 1, saturation 0 to 1 with
        // NaN as 0, contrast -1 to 100, bloom intensity up to 3.
        const char *traced;
    } cases[] = {
        {"scene.setColorLevels ( s, 3, -1, 1.5, 2 ) trace ( scene.getColorLevels ( s ) )", "2 0 1.5 1"},
        {"scene.setColorSaturation ( s, 0.5, 2, 0/0, -1 ) trace ( scene.getColorSaturation ( s ) )",
         "0.5 1 0 0"},
        {"scene.setMonochromeFilter ( s, 0.25, 0.5, 0.75, 0.5 ) trace ( scene.getMonochromeFilter ( s ) )",
         "0.25 0.5 0.75 0.5"},
        {"scene.setColorContrast ( s, -5 ) trace ( scene.getColorContrast ( s ) )", "-1"},
        {"scene.setColorContrast ( s, 500 ) trace ( scene.getColorContrast ( s ) )", "100"},
        {"scene.setBloomIntensity ( s, 5 ) trace ( scene.getBloomIntensity ( s ) )", "3"},
        {"scene.setBloomThreshold ( s, -0.1 ) trace ( scene.getBloomThreshold ( s ) )", "0"},
        {"scene.setBloomColoring ( s, 0.3 ) trace ( scene.getBloomColoring ( s ) )", "0.3"},
        {"scene.setBloomMotionBlurFactor ( s, 2 ) trace ( scene.getBloomMotionBlurFactor ( s ) )", "1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunScene(c.code), c.traced) << c.code;
    // The clamped values are what the scene stores, so the limit is applied when setting and not
    // just when reading.
    EXPECT_EQ(scene->colorLevelsRed, 2.0f);
    EXPECT_EQ(scene->colorLevelsFactor, 1.0f);
    EXPECT_EQ(scene->bloomIntensity, 3.0f);
}

TEST_F(AIScriptAPI_SceneLookTest, LightingLimitsAreStoredWithoutACheck)
{
    // Reads the defaults first, because the loop below overwrites every one of them.
    EXPECT_EQ(
        RunScene(
            "trace ( scene.getPerPixelLightingMinScreenSize ( s ), "
            "scene.getNormalMappingMinScreenSize ( s ), scene.getNormalMappingFadeScreenSize ( s ), "
            "scene.getSpecularLightingMinScreenSize ( s ), scene.getSpecularLightingFadeScreenSize ( s ), "
            "scene.getDynamicShadowsFadeDistance ( s ), scene.getDynamicShadowsMaxDistance ( s ), "
            "scene.getPotentiallyOccludedObjectMaxSize ( s ) )"),
        "0.03 0.03 0.05 0.02 0.05 900 1000 9999");
    const char *const limits[] = {"PerPixelLightingMinScreenSize",  "NormalMappingMinScreenSize",
                                  "NormalMappingFadeScreenSize",    "SpecularLightingMinScreenSize",
                                  "SpecularLightingFadeScreenSize", "DynamicShadowsFadeDistance",
                                  "DynamicShadowsMaxDistance",      "PotentiallyOccludedObjectMaxSize"};
    // The name is pasted into both calls, so a new limit needs only an entry in the list. -3 makes
    // no sense as a size or distance and must still be stored.
    for (const char *limit : limits)
        EXPECT_EQ(
            RunScene(std::string("scene.set") + limit + " ( s, -3 ) trace ( scene.get" + limit + " ( s ) )"),
            "-3")
            << limit;
    EXPECT_EQ(scene->dynamicShadowsFadeDistance, -3.0f);
    EXPECT_EQ(scene->potentiallyOccludedObjectMaxSize, -3.0f);
}

// Reads and then writes through handles that name no scene, and finally checks the fixture's scene
// for changes.
TEST_F(AIScriptAPI_SceneLookTest, ABadHandleReadsTheNeutralResultsAndChangesNothing)
{
    const std::string reads =
        "trace ( scene.getBackgroundColor ( s ) ) trace ( scene.getBackgroundOpacity ( s ), "
        "scene.getFogDensity ( s ), scene.getHeightFogDensityFactor ( s ), scene.getColorContrast ( s ), "
        "scene.getBloomThreshold ( s ), scene.getDynamicShadowsFadeDistance ( s ), "
        "scene.getDynamicShadowsMaxDistance ( s ), scene.getPotentiallyOccludedObjectMaxSize ( s ), "
        "scene.getPerPixelLightingMinScreenSize ( s ) ) trace ( scene.getColorLevels ( s ) ) "
        "trace ( scene.getSkyBoxColor ( s ) ) "
        "scene.setBackgroundColor ( s, 1, 1, 1 ) scene.setBackgroundOpacity ( s, 0 ) "
        "scene.setFogColor ( s, 1, 1, 1 ) scene.setColorLevels ( s, 0, 0, 0, 1 ) scene.setBloomIntensity ( "
        "s, 1 ) "
        "scene.setBackgroundTexture ( s, '' ) scene.setSkyBoxFaceMap ( s, 0, '' ) "
        "scene.setDynamicShadowsMaxDistance ( s, 1 )";
    // RunOne is used because the script declares s itself. The opacity reads 1 and the distances
    // 9999, unlike this scene's own 900 and 1000, so the results cannot come from it.
    for (const std::string &handle : HandlesOfNoScene())
        EXPECT_EQ(RunOne("local s = " + handle + " " + reads),
                  "0 0 0 | 1 0 0 0 0 9999 9999 9999 0 | 0 0 0 0 | 0 0 0")
            << handle;
    // The scene still has its starting values; the setters above would have left other colours, a
    // factor of 1 and a distance of 1.
    EXPECT_EQ(scene->backgroundColor, 0x303030FFu);
    EXPECT_EQ(scene->fogColor, 0x7F7F7FFFu);
    EXPECT_EQ(scene->colorLevelsFactor, 0.0f);
    EXPECT_EQ(scene->dynamicShadowsMaxDistance, 1000.0f);
}
