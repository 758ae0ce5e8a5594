// The script package "scene": the ocean created and destroyed from Lua, its settings kept
// across oceans, the values that need the ocean object or mesh, the water under a point, the
// foam map, and the neutral results of a bad handle.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/AI/API/SceneScriptFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Runs short Lua snippets against the ocean functions of the scene package and compares the traced
// text with the scene's own fields. RunScene gives the script a scene handle as s and returns what
// it traced: values of one trace call are separated by a space, separate calls by " | ". Tests in
// which an ocean appears create it through the script or directly in C++, and TearDown destroys
// what is left before the base fixture is torn down. Tests that create the texture "Foam" hold one
// reference themselves, so a final count of 1 shows that the scene has let go of it.
class AIScriptAPI_SceneOceanTest : public SceneScriptFixture
{
  protected:
    void TearDown() override
    {
        // The scene is checked first so that teardown also works when no scene was set up, and the
        // ocean goes while the scene still exists.
        if (scene)
            scene->DestroyOcean(false);
        SceneScriptFixture::TearDown();
    }
};
} // namespace

TEST_F(AIScriptAPI_SceneOceanTest, CreatingRefusesGridSizesThatAreNotPowersOfTwo)
{
    // A gridSize of 0 marks a refused case, for which no ocean is expected. 65536 + 32 is 65568,
    // whose low 16 bits are 32, a power of two, so it is accepted.
    const struct
    {
        const char *arguments;
        const char *made;
        u16 gridSize;
    } cases[] = {
        {"64, 2, 4", "true", 64},
        {"100, 2, 4", "false", 0},
        {"16, 1, 1", "true", 16},
        // The grid size keeps its low 16 bits: 65536 becomes 0.
        {"65536, 1, 1", "false", 0},
        {"65536 + 32, 1, 2", "true", 32},
        {"-8, 1, 1", "false", 0},
    };
    // The cases share one scene and their order matters: 100 is refused right after 64 was
    // accepted, so the ocean of 64 must be gone by then.
    for (const auto &c : cases)
    {
        EXPECT_EQ(RunScene(std::string("trace ( scene.createOcean ( s, ") + c.arguments + " ) )"), c.made)
            << c.arguments;
        // A refused size leaves the scene without ocean: the earlier one is gone.
        EXPECT_EQ(scene->HasOcean(), c.gridSize != 0) << c.arguments;
        if (c.gridSize)
        {
            EXPECT_EQ(scene->oceanGridSize, c.gridSize) << c.arguments;
        }
    }
    // The 2 is the third argument of the last accepted case, "65536 + 32, 1, 2". The refused case
    // after it passed 1 there, so a refusal must not overwrite the tiling.
    EXPECT_EQ(scene->oceanWavesTiling, 2.0f);
    RunScene("scene.destroyOcean ( s )");
    EXPECT_FALSE(scene->HasOcean());
}

TEST_F(AIScriptAPI_SceneOceanTest, SettingsAreStoredWithOrWithoutAnOceanAndOutliveIt)
{
    // The text read back differs from the text set just for DepthAttenuationFactor, which is kept
    // within 0 to 32: 50 reads 32, -1 reads 0 and the NaN of 0/0 reads 0. Its 7.5 has to stay the
    // last of its rows, because the end of the test expects that value.
    const struct
    {
        const char *name;
        const char *value;
        const char *read;
    } settings[] = {
        {"WavesAmplitude", "3.5", "3.5"},
        {"WavesMeanHeight", "-2", "-2"},
        {"WavesFrequency", "0.75", "0.75"},
        {"UnderwaterFogDensity", "0.5", "0.5"},
        {"FoamMapTiling", "0.125", "0.125"},
        {"NormalMapTiling", "8", "8"},
        {"ReflectionNoiseScale", "-1", "-1"},
        {"RefractionNoiseScale", "2", "2"},
        {"FresnelPower", "12", "12"},
        {"FresnelBias", "0.3", "0.3"},
        {"ReflectorBias", "-0.5", "-0.5"},
        {"DepthAttenuationFactor", "50", "32"},
        {"DepthAttenuationFactor", "-1", "0"},
        {"DepthAttenuationFactor", "0/0", "0"},
        {"DepthAttenuationFactor", "7.5", "7.5"},
        {"ReflectedObjectsMaxSurfaceDistance", "-3", "-3"},
    };
    // The round without an ocean must come first, as the scene starts with none. The second round
    // leaves its ocean alive, which the destroy call at the end of the test relies on.
    for (bool withOcean : {false, true})
    {
        if (withOcean)
        {
            ASSERT_EQ(RunScene("trace ( scene.createOcean ( s, 32, 1, 4 ) )"), "true");
        }
        for (const auto &c : settings)
        {
            // The row for FresnelPower, for example, becomes "scene.setOceanFresnelPower ( s, 12 )
            // trace ( scene.getOceanFresnelPower ( s ) )".
            EXPECT_EQ(RunScene(std::string("scene.setOcean") + c.name + " ( s, " + c.value +
                               " ) trace ( scene.getOcean" + c.name + " ( s ) )"),
                      c.read)
                << c.name << " " << c.value;
        }
    }
    // Colour components are clamped to 0..1 and kept in 8 bits: 2 becomes 1, -1 becomes 0, and 0.5
    // becomes 127, which reads back as 127 / 255 = 0.498039. The scrolling speeds are not clamped,
    // so -2 survives.
    EXPECT_EQ(RunScene("scene.setOceanUnderwaterFogColor ( s, 2, 0.5, -1 ) "
                       "scene.setOceanFoamMapScrollingSpeed ( s, 1, -2 ) "
                       "scene.setOceanNormalMapScrollingSpeed ( s, 0.5, 3 ) "
                       "scene.setOceanUseFramebufferAsRefractionMap ( s, true ) "
                       "trace ( scene.getOceanUnderwaterFogColor ( s ) ) "
                       "trace ( scene.getOceanFoamMapScrollingSpeed ( s ) ) "
                       "trace ( scene.getOceanNormalMapScrollingSpeed ( s ) ) "
                       "trace ( scene.getOceanUseFramebufferAsRefractionMap ( s ) )"),
              "1 0.498039 0 | 1 -2 | 0.5 3 | true");
    // Red lies in the highest byte, then green, blue and alpha: FF, 7F, 00, and an alpha of FF
    // that the script did not pass.
    EXPECT_EQ(scene->oceanUnderwaterFogColor, 0xFF7F00FFu);
    // The mean height of the waves is the y of the ocean's position, here the -2 from the table.
    EXPECT_EQ(scene->oceanPosition.y, -2.0f);

    // The settings outlive the ocean.
    EXPECT_EQ(RunScene("scene.destroyOcean ( s ) trace ( scene.getOceanFresnelPower ( s ), "
                       "scene.getOceanWavesMeanHeight ( s ), scene.getOceanDepthAttenuationFactor ( s ) )"),
              "12 -2 7.5");
}

TEST_F(AIScriptAPI_SceneOceanTest, SurfaceValuesNeedTheOceanAndTheWaterIsReadUnderAPoint)
{
    // Before the ocean exists the surface colour, its factor and its distance change nothing.
    EXPECT_EQ(
        RunScene(
            "scene.setOceanSurfaceColor ( s, 0, 0, 1 ) scene.setOceanSurfaceColorFactor ( s, 1 ) "
            "scene.setOceanSurfaceColorMaxDistance ( s, 5 ) trace ( scene.getOceanSurfaceColor ( s ) ) "
            "trace ( scene.getOceanSurfaceColorFactor ( s ), scene.getOceanSurfaceColorMaxDistance ( s ), "
            "scene.getOceanHeight ( s, 0, 0 ) ) trace ( scene.getOceanNormal ( s, 0, 0 ) )"),
        "0 0 0 | 0 0 0 | 0 1 0");
    // The getters return zeros while there is no ocean, but the stored defaults are still there.
    // The low byte 7F is the colour factor.
    EXPECT_EQ(scene->oceanSurfaceColor, 0xFFFFFF7Fu);
    EXPECT_EQ(scene->oceanSurfaceColorMaxDistance, 1000.0f);

    // The mean height is set before the ocean is made, and the far sample at the end of the test
    // must return this 4.
    ASSERT_EQ(RunScene("scene.setOceanWavesMeanHeight ( s, 4 ) trace ( scene.createOcean ( s, 16, 1, 4 ) )"),
              "true");
    ASSERT_NE(scene->GetOceanObject(), nullptr);
    // The factor starts at 127 / 255 = 0.498039 and a 2 is clamped to 1. Colour and factor share
    // one packed value, so the colour is read again after the factor changes to show that its
    // three components are kept.
    EXPECT_EQ(
        RunScene("trace ( scene.getOceanSurfaceColorFactor ( s ) ) scene.setOceanSurfaceColorFactor ( s, 2 ) "
                 "trace ( scene.getOceanSurfaceColorFactor ( s ) ) "
                 "scene.setOceanSurfaceColor ( s, 0, 0.5, 1 ) trace ( scene.getOceanSurfaceColor ( s ) ) "
                 "scene.setOceanSurfaceColorFactor ( s, 0.25 ) trace ( scene.getOceanSurfaceColor ( s ) ) "
                 "scene.setOceanSurfaceColorMaxDistance ( s, 5 ) "
                 "trace ( scene.getOceanSurfaceColorMaxDistance ( s ) )"),
        "0.498039 | 1 | 0 0.498039 1 | 0 0.498039 1 | 5");
    // Red 0, green 0.5 as 7F, blue 1 as FF, and the factor 0.25 as 3F, since 0.25 * 255 = 63.75 is
    // cut to 63.
    EXPECT_EQ(scene->oceanSurfaceColor, 0x007FFF3Fu);
    // Far outside the ocean's square the water lies at the mean height, flat.
    EXPECT_EQ(RunScene("trace ( scene.getOceanHeight ( s, 1e6, -1e6 ) ) "
                       "trace ( scene.getOceanNormal ( s, 1e6, -1e6 ) )"),
              "4 | 0 1 0");
}

TEST_F(AIScriptAPI_SceneOceanTest, TheFoamMapIsRemovedByANameThatCannotBeLoaded)
{
    // The script refers to the texture by its resource name, so it has to exist before the first
    // call. The reference obtained here is given back at the end of the test.
    auto *foam = static_cast<GFXTexture *>(
        kernel->GetResourceFactory()->CreateResource(kResourceTexture, String("Foam")));
    ASSERT_NE(foam, nullptr);
    RunScene("scene.setOceanFoamMap ( s, 'Foam' )");
    EXPECT_EQ(scene->GetOceanFoamMap(), foam);
    RunScene("scene.setOceanFoamMap ( s, 'Missing' )");
    EXPECT_EQ(scene->GetOceanFoamMap(), nullptr);
    // The map is set again first, so that the second call has one to remove.
    RunScene("scene.setOceanFoamMap ( s, 'Foam' ) scene.setOceanFoamMap ( s, '' )");
    EXPECT_EQ(scene->GetOceanFoamMap(), nullptr);
    // Destroying the ocean releases the foam map too.
    RunScene("scene.setOceanFoamMap ( s, 'Foam' ) scene.createOcean ( s, 8, 1, 1 ) scene.destroyOcean ( s )");
    EXPECT_EQ(scene->GetOceanFoamMap(), nullptr);
    // One reference is the test's own, so each time the map was set, the scene's reference was
    // later given back.
    EXPECT_EQ(foam->GetRefCount(), 1u);
    foam->Release();
}

// A script changes every ocean value each frame while the updater thread evolves the waves
// the frame asked for: run in the thread sanitizer build this shows that the worker reads
// none of the values the script sets, and the values read back are the last frame's.
TEST_F(AIScriptAPI_SceneOceanTest, EveryValueChangesEachFrameWhileTheUpdaterWorks)
{
    ASSERT_NE(AddActiveCamera({3.0f, 5.0f, -2.0f}), nullptr);
    auto *foam = static_cast<GFXTexture *>(
        kernel->GetResourceFactory()->CreateResource(kResourceTexture, String("Foam")));
    ASSERT_NE(foam, nullptr);
    ASSERT_EQ(RunScene("trace ( scene.createOcean ( s, 32, 1, 4 ) )"), "true");
    // The snippet uses the locals v, odd and foam, which the frame loop declares in front of it.
    // Nearly all values derive from v, so they differ from one frame to the next, and the two
    // reads at the end sample the water at the camera's x and z, 3 and -2.
    const std::string changes =
        "scene.setOceanWavesAmplitude ( s, v * 0.5 ) scene.setOceanWavesMeanHeight ( s, v - 1 ) "
        "scene.setOceanWavesFrequency ( s, 0.1 + v ) scene.setOceanUnderwaterFogDensity ( s, v / 8 ) "
        "scene.setOceanUnderwaterFogColor ( s, v / 4, 0.5, 1 ) scene.setOceanSurfaceColor ( s, 1, v / 4, 0 ) "
        "scene.setOceanSurfaceColorFactor ( s, v / 4 ) scene.setOceanSurfaceColorMaxDistance ( s, 100 + v ) "
        "scene.setOceanFoamMap ( s, foam ) scene.setOceanFoamMapTiling ( s, v ) "
        "scene.setOceanNormalMapTiling ( s, v + 1 ) scene.setOceanReflectionNoiseScale ( s, v ) "
        "scene.setOceanRefractionNoiseScale ( s, v ) scene.setOceanFresnelPower ( s, v + 2 ) "
        "scene.setOceanFresnelBias ( s, v / 10 ) scene.setOceanReflectorBias ( s, -v ) "
        "scene.setOceanDepthAttenuationFactor ( s, v * 10 ) "
        "scene.setOceanReflectedObjectsMaxSurfaceDistance ( s, 50 * v ) "
        "scene.setOceanFoamMapScrollingSpeed ( s, v, -v ) scene.setOceanNormalMapScrollingSpeed ( s, -v, v ) "
        "scene.setOceanUseFramebufferAsRefractionMap ( s, odd ) "
        "scene.getOceanHeight ( s, 3, -2 ) scene.getOceanNormal ( s, 3, -2 )";
    // The worker may finish before the pending state is asked for, so the test counts the busy
    // frames and requires at least one instead of all 24.
    int framesWithTheWorkerBusy = 0;
    for (int frame = 0; frame < 24; ++frame)
    {
        // The frame's request goes to the worker, then the script runs beside it.
        scene->UpdateOcean(0.05f);
        framesWithTheWorkerBusy += scene->IsOceanUpdatePending() ? 1 : 0;
        // v runs through 0, 1, 2, 3. The last frame is 23, so the script ends with v = 3, odd true
        // and the foam map removed.
        const int v = frame % 4;
        RunScene("local v, odd, foam = " + std::to_string(v) + ", " + (v % 2 ? "true" : "false") + ", " +
                 (v % 2 ? "''" : "'Foam'") + " " + changes);
    }
    EXPECT_GT(framesWithTheWorkerBusy, 0);
    // With v = 3: amplitude 3 * 0.5 = 1.5, mean height 3 - 1 = 2, Fresnel power 3 + 2 = 5, depth
    // attenuation 3 * 10 = 30, which is below the limit of 32, and normal map scrolling -3 and 3.
    EXPECT_EQ(RunScene("trace ( scene.getOceanWavesAmplitude ( s ), scene.getOceanWavesMeanHeight ( s ), "
                       "scene.getOceanFresnelPower ( s ), scene.getOceanDepthAttenuationFactor ( s ), "
                       "scene.getOceanUseFramebufferAsRefractionMap ( s ) ) "
                       "trace ( scene.getOceanNormalMapScrollingSpeed ( s ) )"),
              "1.5 2 5 30 true | -3 3");
    EXPECT_EQ(scene->GetOceanFoamMap(), nullptr);
    RunScene("scene.destroyOcean ( s )");
    // Destroying the ocean must not leave an update request behind.
    EXPECT_FALSE(scene->IsOceanUpdatePending());
    EXPECT_EQ(foam->GetRefCount(), 1u);
    foam->Release();
}

TEST_F(AIScriptAPI_SceneOceanTest, ABadHandleReadsTheNeutralResultsAndChangesNothing)
{
    // The ocean is made in C++ with its defaults, so that there is something a bad handle could
    // wrongly change.
    ASSERT_TRUE(scene->CreateOcean(8, 1.0f, 4.0f));
    // The snippet tries to replace, destroy and change the ocean as well as read it. Neutral means
    // false or 0, except for the reflected objects' distance, which is 9999, and the normal, which
    // points straight up.
    const std::string reads =
        "trace ( scene.createOcean ( s, 16, 1, 1 ), scene.getOceanWavesAmplitude ( s ), "
        "scene.getOceanWavesMeanHeight ( s ), scene.getOceanFresnelPower ( s ), "
        "scene.getOceanReflectedObjectsMaxSurfaceDistance ( s ), scene.getOceanSurfaceColorFactor ( s ), "
        "scene.getOceanHeight ( s, 0, 0 ), scene.getOceanUseFramebufferAsRefractionMap ( s ) ) "
        "trace ( scene.getOceanNormal ( s, 0, 0 ) ) trace ( scene.getOceanFoamMapScrollingSpeed ( s ) ) "
        "scene.destroyOcean ( s ) scene.setOceanWavesAmplitude ( s, 0 ) scene.setOceanFresnelPower ( s, 1 ) "
        "scene.setOceanFoamMap ( s, '' ) scene.setOceanSurfaceColorFactor ( s, 0 )";
    // RunOne gets a script that declares s itself, so that s can be a handle of no scene.
    for (const std::string &handle : HandlesOfNoScene())
        EXPECT_EQ(RunOne("local s = " + handle + " " + reads), "false 0 0 0 9999 0 0 false | 0 1 0 | 0 0")
            << handle;
    EXPECT_TRUE(scene->HasOcean());
    // The size is still 8 and not the 16 the script asked for; amplitude and Fresnel power
    // likewise keep their defaults instead of the 0 and 1 passed.
    EXPECT_EQ(scene->oceanGridSize, 8);
    EXPECT_EQ(scene->oceanWavesAmplitude, 2.0f);
    EXPECT_EQ(scene->oceanFresnelPower, 8.0f);
    // The low byte is the surface colour factor, still 7F although the script passed 0.
    EXPECT_EQ(scene->oceanSurfaceColor & 0xFFu, 0x7Fu);
}
