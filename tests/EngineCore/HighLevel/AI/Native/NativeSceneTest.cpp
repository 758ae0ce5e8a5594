// The native callbacks of the scene package: colours, post effects, terrain and dynamics
// settings, tags, runtime objects, textures by name and the ocean as a plug-in calls them
// through its table, and each beside its script twin from Lua on the same scene.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Each test runs on two scenes, "Level" and "Other", on top of the engine, game, object and Lua
// state that the base fixture provides. The scene pointers are held twice: as members for the C++
// side, and in static slots for the two functions registered with Lua, which have no fixture to
// read from. SetUp fills both and TearDown releases through the slots. A test reaches a callback
// with Call, through its table slot directly, or from a Lua chunk through qeltest.call.
class NativeSceneTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        // The base goes first because the lines below already use its L, game and object.
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetScenePackage(), AIScriptAPI::GetObjectPackage()});
        tags = std::make_unique<ScriptTaggedObjects>(L);
        lua_register(L, "nativeScene", PushNativeScene);
        lua_register(L, "nativeOtherScene", PushNativeOtherScene);
        // One reference is stored in two places. The member serves the test bodies, and the static
        // slot serves the Lua functions and is what TearDown releases.
        scene = NativeScenes()[0] = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        other = NativeScenes()[1] = WorldContext::Get().sceneFactory->GetScene(String("Other"));
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(other, nullptr);
        // Only "Level" is referenced by the game, flagged as loaded and given the fixture's
        // object. Its object count therefore starts at 1, while "Other" gets nothing here and
        // serves as the foreign scene.
        game->AddSceneReference(String("Level"), 0);
        scene->flags |= Scene::kSceneLoaded;
        ASSERT_TRUE(scene->AddObject(object));
    }
    void TearDown() override
    {
        // Taken by reference so that the null below lands in the static slot. The slots outlive
        // the fixture, and a stale pointer would be carried into the next test.
        for (Scene *&held : NativeScenes())
        {
            // A fatal failure in SetUp skips the test body but still runs TearDown, so a slot may
            // be null here.
            if (held)
            {
                held->Clear();
                held->Release();
                held = nullptr;
            }
        }
        // The tags were built on the base's Lua state, so they go before the base tears down.
        tags.reset();
        QelTestPluginFixture::TearDown();
    }
    QelX::AIVariable SceneHandle(Scene *target)
    {
        // Each call makes a new handle, so a test can get a fresh one after a model's run has
        // dropped the earlier ones.
        return NativeHandle(engine->CreateHandle(kAIHandleScene, target, false));
    }
    QelX::AIVariable HandleOn(Object *target)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleObject, target, false));
    }
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        // The slot number as decimal text, which fits both uses: pasted into a Lua chunk as the
        // first argument of qeltest.call, and printed in a failure message to tell which row of a
        // table failed.
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }
    // A new object in the scene.
    Object *AddObject(Scene *to)
    {
        Object *added = NewObject();
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so
        // compile only in functions that return void.
        EXPECT_TRUE(to->AddObject(added));
        return added;
    }
    GFXTexture *NewTexture(const char *name)
    {
        // The caller owns the reference that comes back: the texture test counts it as 1 and ends
        // by releasing it.
        auto *texture = static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->CreateResource(kResourceTexture, String(name)));
        EXPECT_NE(texture, nullptr);
        return texture;
    }

    // Whether the line was logged as a warning or an error.
    bool Warned(const std::string &line) const
    {
        // Both logs are searched from their last clearing, so a test calls log.Clear() just before
        // the step it checks; otherwise an earlier message could satisfy it.
        return LogCapture::Count(log.warnings, line) + LogCapture::Count(log.errors, line) > 0;
    }

    // Reset by hand in TearDown, since leaving it to the destructor would be after the base's
    // TearDown.
    std::unique_ptr<ScriptTaggedObjects> tags;
    // Plain copies of the static slots. The references are given up through the slots, so these
    // two must not be released as well.
    Scene *scene = nullptr;
    Scene *other = nullptr;

  private:
    // Returns a reference to the array itself, so callers can assign to its elements. The array is
    // static because a lua_CFunction is a bare function pointer and cannot carry the fixture
    // along.
    static Scene *(&NativeScenes())[2]
    {
        static Scene *scenes[2] = {nullptr, nullptr};
        return scenes;
    }
    static int PushNativeScene(lua_State *state)
    {
        AIScriptAPI::PushHandle(state, kAIHandleScene, NativeScenes()[0]);
        // Tells Lua that one value, the handle just pushed, is the function's result.
        return 1;
    }
    static int PushNativeOtherScene(lua_State *state)
    {
        AIScriptAPI::PushHandle(state, kAIHandleScene, NativeScenes()[1]);
        return 1;
    }
};

// Channels become bytes (times 255, truncated, clamped) and read back as byte / 255; the
// background opacity is the alpha byte, which the colour setter keeps.
TEST_F(NativeSceneTest, ColoursAreClampedBytesAndTheOpacityIsKept)
{
    // Handles are passed by value in the argument lists, so one handle serves the whole test.
    const QelX::AIVariable s = SceneHandle(scene);
    // 0.5 * 255 = 127.5, truncated to 127 (0x7F). Reading back gives 127 / 255 = 0.498039, not the
    // 0.5 that was written.
    Call(kNativeAPI_scene_setBackgroundOpacity, {s, NativeNumber(0.5f)});
    EXPECT_EQ(scene->backgroundColor & 0xFFu, 127u);
    EXPECT_EQ(Call(kNativeAPI_scene_getBackgroundOpacity, {s}), "n0.498039");
    // The colour fills the upper three bytes as FF, 00 and 7F. The low 7F is the opacity from the
    // call above, so a setter that wrote an opaque alpha would give 0xFF007FFF and fail.
    Call(kNativeAPI_scene_setBackgroundColor, {s, NativeNumber(1), NativeNumber(0), NativeNumber(0.5f)});
    EXPECT_EQ(scene->backgroundColor, 0xFF007F7Fu);
    EXPECT_EQ(Call(kNativeAPI_scene_getBackgroundColor, {s}), "n1 n0 n0.498039");

    // The values above 1 tell clamping from wrapping: 200 * 255 = 51000 has a low byte of 56, and
    // 2 * 255 = 510 one of 254, yet both must give 255. 0.999 tells truncation from rounding:
    // 254.745 must give 254.
    const struct
    {
        f32 channel;
        u32 byte;
    } channels[] = {{1.0f, 255}, {0.5f, 127}, {200.0f, 255}, {2.0f, 255}, {-1.0f, 0}, {0.999f, 254}};
    for (const auto &c : channels)
    {
        Call(kNativeAPI_scene_setFogColor, {s, NativeNumber(c.channel), NativeNumber(0), NativeNumber(0)});
        // Red sits in the top byte and alpha in the lowest. Unlike the background, the fog colour
        // has its alpha set to FF by the setter.
        EXPECT_EQ(scene->fogColor, (c.byte << 24) | 0xFFu) << c.channel;
    }
    Call(kNativeAPI_scene_setFogColor, {s, NativeNumber(1), NativeNumber(0.5f), NativeNumber(0)});
    EXPECT_EQ(scene->fogColor, 0xFF7F00FFu);

    // Each three-channel colour is written opaque and read back by its getter.
    const struct
    {
        // The member pointer lets the loop seed and check the raw field, so an error in the setter
        // cannot be hidden by a matching one in the getter.
        NativeAPIIdentifier set, get;
        u32 Scene::*field;
    } colours[] = {
        {kNativeAPI_scene_setFogColor, kNativeAPI_scene_getFogColor, &Scene::fogColor},
        {kNativeAPI_scene_setAmbientColor, kNativeAPI_scene_getAmbientColor, &Scene::ambientColor},
        {kNativeAPI_scene_setShadowAmbientColor, kNativeAPI_scene_getShadowAmbientColor,
         &Scene::shadowAmbientColor},
        {kNativeAPI_scene_setSkyBoxColor, kNativeAPI_scene_getSkyBoxColor, &Scene::skyBoxColor},
        {kNativeAPI_scene_setOceanUnderwaterFogColor, kNativeAPI_scene_getOceanUnderwaterFogColor,
         &Scene::oceanUnderwaterFogColor},
    };
    for (const auto &c : colours)
    {
        // The seed has an alpha of 00, so the FF expected below can only come from the setter.
        scene->*c.field = 0x12345600u;
        // 2 clamps to FF, -1 clamps to 00, and 0.25 * 255 = 63.75 truncates to 3F, which gives
        // 0xFF003FFF. The last channel reads back as 63 / 255 = 0.247059.
        Call(c.set, {s, NativeNumber(2), NativeNumber(-1), NativeNumber(0.25f)});
        EXPECT_EQ(scene->*c.field, 0xFF003FFFu) << Slot(c.set);
        EXPECT_EQ(Call(c.get, {s}), "n1 n0 n0.247059") << Slot(c.get);
    }
    // Shows that the underwater fog colour in the last row was set and read with no ocean in the
    // scene.
    ASSERT_FALSE(scene->HasOcean());
}

// A handle that names nothing, or names an object rather than a scene, gives each getter's
// neutral result, with the row's result count, and makes setters change nothing.
TEST_F(NativeSceneTest, HandlesThatNameNoSceneGiveNeutralResults)
{
    // A number well past the count of handles in use, so it names no entry.
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 100);
    // A live handle of the wrong kind: it resolves as an object but must not be taken for a scene.
    const QelX::AIVariable notAScene = HandleOn(object);
    // The expected texts give one item per result, with a letter for its type: n for a number, s
    // for a string, b for a boolean, h for a handle, or the word nil. A bare "s" is thus an empty
    // string, and "n0 n0 n0" checks that three results come back even when the handle fails.
    const struct
    {
        NativeAPIIdentifier identifier;
        const char *neutral;
    } getters[] = {
        {kNativeAPI_scene_getBackgroundOpacity, "n1"},
        {kNativeAPI_scene_getDynamicShadowsMaxDistance, "n9999"},
        {kNativeAPI_scene_getDynamicShadowsFadeDistance, "n9999"},
        {kNativeAPI_scene_getPotentiallyOccludedObjectMaxSize, "n9999"},
        {kNativeAPI_scene_getOceanReflectedObjectsMaxSurfaceDistance, "n9999"},
        {kNativeAPI_scene_getDynamicsIterationsPerStep, "n10"},
        {kNativeAPI_scene_getDynamicsTimeStep, "n0.00833333"},
        {kNativeAPI_scene_getTerrainStatus, "n-1"},
        {kNativeAPI_scene_getDynamicsGravity, "n0 n0 n0"},
        {kNativeAPI_scene_getColorLevels, "n0 n0 n0 n0"},
        {kNativeAPI_scene_getOceanFoamMapScrollingSpeed, "n0 n0"},
        {kNativeAPI_scene_getName, "s"},
        {kNativeAPI_scene_getTaggedObject, "nil"},
    };
    for (const auto &g : getters)
    {
        // The extra text is there for getTaggedObject, which takes a tag; the other getters are
        // given it too and still return their neutral result.
        for (const QelX::AIVariable &h : {bad, notAScene})
            EXPECT_EQ(Call(g.identifier, {h, NativeText("x")}), g.neutral) << Slot(g.identifier);
    }
    const QelX::AIVariable s = SceneHandle(scene);
    EXPECT_EQ(NativeDescribe(s).substr(0, 1), "h");
    // Set on the scene directly, to a value other than the 3 passed below, so a setter that got
    // through would show.
    scene->fogDensity = 0.5f;
    Call(kNativeAPI_scene_setFogDensity, {notAScene, NativeNumber(3)});
    Call(kNativeAPI_scene_setFogColor, {notAScene, NativeNumber(0), NativeNumber(0), NativeNumber(0)});
    EXPECT_EQ(scene->fogDensity, 0.5f);
    // With a good handle the scene answers for itself. The time step is no proof of that, as its
    // usual value equals the neutral 1 / 120 = 0.00833333, but the name and the object count
    // differ from the neutral results.
    EXPECT_EQ(Call(kNativeAPI_scene_getDynamicsTimeStep, {s}), "n0.00833333");
    EXPECT_EQ(Call(kNativeAPI_scene_getName, {s}), "sLevel");
    EXPECT_EQ(Call(kNativeAPI_scene_getObjectCount, {s}), "n1");
}

// The post effects clamp as the scene's setters do, the factor first.
TEST_F(NativeSceneTest, PostEffectsAreClampedByTheScene)
{
    const QelX::AIVariable s = SceneHandle(scene);
    // One list for three setters: red 3, green -1, blue 0.5 and factor 2. It holds values above,
    // below and inside the range, so each row shows both limits.
    const std::vector<QelX::AIVariable> arguments = {s, NativeNumber(3), NativeNumber(-1), NativeNumber(0.5f),
                                                     NativeNumber(2)};
    // The upper limit differs by effect. Red 3 becomes 2 for the colour levels but 1 for
    // saturation and the monochrome filter, while the factor 2 becomes 1 in each row.
    const struct
    {
        NativeAPIIdentifier set, get;
        const char *read;
    } effects[] = {
        {kNativeAPI_scene_setColorLevels, kNativeAPI_scene_getColorLevels, "n2 n0 n0.5 n1"},
        {kNativeAPI_scene_setColorSaturation, kNativeAPI_scene_getColorSaturation, "n1 n0 n0.5 n1"},
        {kNativeAPI_scene_setMonochromeFilter, kNativeAPI_scene_getMonochromeFilter, "n1 n0 n0.5 n1"},
    };
    for (const auto &e : effects)
    {
        // An empty text means that the setter returned no results at all, which is not the same as
        // returning nil.
        EXPECT_EQ(Call(e.set, arguments), "");
        EXPECT_EQ(Call(e.get, {s}), e.read) << Slot(e.set);
    }
    // Contrast appears twice to reach both of its limits, -1 and 100. The bloom rows reach one
    // limit each, except for the motion blur factor, whose 0.25 is in range and comes back as it
    // was.
    const struct
    {
        NativeAPIIdentifier set, get;
        f32 value;
        const char *read;
    } singles[] = {
        {kNativeAPI_scene_setColorContrast, kNativeAPI_scene_getColorContrast, 200.0f, "n100"},
        {kNativeAPI_scene_setColorContrast, kNativeAPI_scene_getColorContrast, -5.0f, "n-1"},
        {kNativeAPI_scene_setBloomIntensity, kNativeAPI_scene_getBloomIntensity, 5.0f, "n3"},
        {kNativeAPI_scene_setBloomThreshold, kNativeAPI_scene_getBloomThreshold, 2.0f, "n1"},
        {kNativeAPI_scene_setBloomColoring, kNativeAPI_scene_getBloomColoring, -2.0f, "n0"},
        {kNativeAPI_scene_setBloomMotionBlurFactor, kNativeAPI_scene_getBloomMotionBlurFactor, 0.25f,
         "n0.25"},
        // Stored unclamped.
        {kNativeAPI_scene_setDynamicShadowsMaxDistance, kNativeAPI_scene_getDynamicShadowsMaxDistance, -4.0f,
         "n-4"},
        {kNativeAPI_scene_setHeightFogDensityFactor, kNativeAPI_scene_getHeightFogDensityFactor, 1e6f,
         "n1e+06"},
        {kNativeAPI_scene_setOceanWavesMeanHeight, kNativeAPI_scene_getOceanWavesMeanHeight, -7.0f, "n-7"},
    };
    for (const auto &c : singles)
    {
        Call(c.set, {s, NativeNumber(c.value)});
        EXPECT_EQ(Call(c.get, {s}), c.read) << Slot(c.set) << " " << c.value;
    }
}

// Terrain settings need a terrain and an index below the layer count; gravity is stored by
// the dynamics manager and read back.
TEST_F(NativeSceneTest, TerrainLayersAndDynamicsSettings)
{
    const QelX::AIVariable s = SceneHandle(scene);
    // Without a terrain the getters still answer, with -1 for the status and 0 for the layers.
    EXPECT_EQ(Call(kNativeAPI_scene_getTerrainStatus, {s}), "n-1");
    EXPECT_EQ(Call(kNativeAPI_scene_getTerrainVegetationLayerCount, {s}), "n0");
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain *terrain = scene->GetTerrain();
    // Filled by AddVegetationLayer with the index of the new layer. The test does not use it and
    // addresses the layers as 0 and 1.
    u32 index = 0;
    ASSERT_TRUE(terrain->AddVegetationLayer(index));
    ASSERT_TRUE(terrain->AddVegetationLayer(index));
    EXPECT_EQ(Call(kNativeAPI_scene_getTerrainVegetationLayerCount, {s}), "n2");
    // Kept from before the calls, so the checks compare with what the layers really started with
    // rather than with assumed defaults.
    const u8 flags[2] = {terrain->GetVegetationLayer(0)->flags, terrain->GetVegetationLayer(1)->flags};
    const u32 limits[2] = {terrain->GetVegetationLayer(0)->maxVisibleInstances,
                           terrain->GetVegetationLayer(1)->maxVisibleInstances};
    // Index 2 is the layer count: nothing changes.
    Call(kNativeAPI_scene_setTerrainVegetationLayerVisible, {s, NativeNumber(2), NativeBoolean(false)});
    Call(kNativeAPI_scene_setTerrainVegetationLayerMaxVisibleInstances,
         {s, NativeNumber(2), NativeNumber(9)});
    for (u32 i = 0; i < 2; ++i)
    {
        EXPECT_EQ(terrain->GetVegetationLayer(i)->flags, flags[i]) << i;
        EXPECT_EQ(terrain->GetVegetationLayer(i)->maxVisibleInstances, limits[i]) << i;
    }
    Call(kNativeAPI_scene_setTerrainVegetationLayerVisible, {s, NativeNumber(1), NativeBoolean(false)});
    // The count arrives as a float and is truncated: 9.7 gives 9, where rounding would give 10.
    Call(kNativeAPI_scene_setTerrainVegetationLayerMaxVisibleInstances,
         {s, NativeNumber(1), NativeNumber(9.7f)});
    // The flag has the opposite sense to the argument: visible = false sets kFlagHidden, and
    // visible = true clears it again and leaves the other flags as they were.
    EXPECT_NE(terrain->GetVegetationLayer(1)->flags & TerrainVegetationLayer::kFlagHidden, 0);
    EXPECT_EQ(terrain->GetVegetationLayer(1)->maxVisibleInstances, 9u);
    // Changing layer 1 must leave layer 0 alone.
    EXPECT_EQ(terrain->GetVegetationLayer(0)->flags, flags[0]);
    Call(kNativeAPI_scene_setTerrainVegetationLayerVisible, {s, NativeNumber(1), NativeBoolean(true)});
    EXPECT_EQ(terrain->GetVegetationLayer(1)->flags, flags[1]);

    Call(kNativeAPI_scene_setDynamicsGravity, {s, NativeNumber(1), NativeNumber(-2.5f), NativeNumber(3)});
    EXPECT_EQ(scene->GetDynamicsManager()->GetGravity(), (Vector3{1.0f, -2.5f, 3.0f}));
    EXPECT_EQ(Call(kNativeAPI_scene_getDynamicsGravity, {s}), "n1 n-2.5 n3");
    // The scene's world has it at once.
    ASSERT_NE(scene->GetDynamicsManager()->GetWorld(), nullptr);
    // ODE fills this in its own dReal, which may be float or double depending on how it was built.
    // The casts to f32 make the comparison the same in both cases, and 1, -2.5 and 3 are exact in
    // either.
    dVector3 applied;
    dWorldGetGravity(scene->GetDynamicsManager()->GetWorld(), applied);
    EXPECT_EQ(f32(applied[0]), 1.0f);
    EXPECT_EQ(f32(applied[1]), -2.5f);
    EXPECT_EQ(f32(applied[2]), 3.0f);
    Call(kNativeAPI_scene_setPaused, {s, NativeBoolean(true)});
    EXPECT_TRUE(scene->IsPaused());
}

// Tags: only objects of the scene, an empty tag untags, a tag another object holds is
// refused with a warning, and a number names the tag of its text.
TEST_F(NativeSceneTest, TagsFollowTheScenesRules)
{
    const QelX::AIVariable s = SceneHandle(scene);
    Object *second = AddObject(scene);
    Object *elsewhere = AddObject(other);
    // The object does have a tag, but in the other scene. Asking the first scene for it must give
    // an empty string and not "far".
    ASSERT_TRUE(other->SetObjectTag(String("far"), elsewhere->GetID()));
    EXPECT_EQ(Call(kNativeAPI_scene_getObjectTag, {s, HandleOn(elsewhere)}), "s");
    // Removing a tag from an object that has none counts as success, and nil is treated like the
    // empty string.
    EXPECT_EQ(Call(kNativeAPI_scene_setObjectTag, {s, HandleOn(object), NativeText("")}), "b1");
    EXPECT_EQ(Call(kNativeAPI_scene_setObjectTag, {s, HandleOn(object), NativeNil()}), "b1");
    EXPECT_EQ(Call(kNativeAPI_scene_setObjectTag, {s, HandleOn(elsewhere), NativeText("mine")}), "b0");
    // Neither the two removals nor the refused foreign object may leave an entry behind.
    EXPECT_EQ(scene->GetTagCount(), 0u);

    EXPECT_EQ(Call(kNativeAPI_scene_setObjectTag, {s, HandleOn(object), NativeText("hero")}), "b1");
    // The number becomes the text "12", and the same conversion happens on lookup, so the tag can
    // be set and found by number and still reads back as a string.
    EXPECT_EQ(Call(kNativeAPI_scene_setObjectTag, {s, HandleOn(second), NativeNumber(12)}), "b1");
    log.Clear();
    // The first object already holds "hero". The refusal must not cost the second object its own
    // tag, which is read back below as "12".
    EXPECT_EQ(Call(kNativeAPI_scene_setRuntimeObjectTag, {s, HandleOn(second), NativeText("hero")}), "b0");
    EXPECT_TRUE(Warned("Tag 'hero' already in use"));
    EXPECT_EQ(Call(kNativeAPI_scene_getObjectTag, {s, HandleOn(object)}), "shero");
    EXPECT_EQ(Call(kNativeAPI_scene_getObjectTag, {s, HandleOn(second)}), "s12");
    EXPECT_EQ(Call(kNativeAPI_scene_getTaggedObjectCount, {s}), "n2");

    QelX::AIVariable found;
    const std::vector<QelX::AIVariable> byNumber = {s, NativeNumber(12)};
    // Called through the slot rather than with Call, which gives back only text; the raw result is
    // needed to resolve the handle to its object. The callback takes the argument count, the
    // arguments and the place for its results, and returns how many it wrote.
    ASSERT_EQ(PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_scene_getTaggedObject))(
                  2, byNumber.data(), &found),
              1);
    EXPECT_EQ(engine->ResolveHandle(found, kAIHandleObject), second);
    EXPECT_EQ(Call(kNativeAPI_scene_getTaggedObject, {s, NativeText("nobody")}), "nil");

    // Untagging with an empty tag; the hidden slot shares the callback.
    EXPECT_EQ(Call(kNativeAPI_scene_setObjectTag, {s, HandleOn(second), NativeText("")}), "b1");
    EXPECT_EQ(scene->GetObjectTag(second), nullptr);
    EXPECT_EQ(PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_scene_setObjectTag)),
              PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_scene_setRuntimeObjectTag)));
}

// Runtime objects: an empty visible one for nil, nothing for a model that does not load, a
// destroyed runtime child takes its parent's group with it, and nothing without a game.
TEST_F(NativeSceneTest, RuntimeObjectsAreCreatedAndDestroyed)
{
    const QelX::AIVariable s = SceneHandle(scene);
    // The checks below are relative to this count, because the fixture has already put an object
    // in the scene.
    const u32 count = scene->GetObjectCount();
    QelX::AIVariable made;
    const std::vector<QelX::AIVariable> nilModel = {s, NativeNil()};
    // The raw slot again, since the handle it returns has to be resolved.
    ASSERT_EQ(PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_scene_createRuntimeObject))(
                  2, nilModel.data(), &made),
              1);
    Object *empty = static_cast<Object *>(engine->ResolveHandle(made, kAIHandleObject));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsRuntimeObject());
    EXPECT_NE(empty->flags & Object::kFlagVisible, 0u);
    EXPECT_EQ(empty->GetScene(), scene);
    EXPECT_EQ(scene->GetObjectCount(), count + 1);

    log.Clear();
    EXPECT_EQ(Call(kNativeAPI_scene_createRuntimeObject, {s, NativeText("Missing")}), "nil");
    EXPECT_TRUE(Warned("Cannot load object model 'Missing'"));
    // Still one more than at the start: that one is the empty object made above, and the failed
    // load added none.
    EXPECT_EQ(scene->GetObjectCount(), count + 1);

    // An object loaded with the scene is left alone.
    Object *persistent = scene->CreateObject(0);
    ASSERT_NE(persistent, nullptr);
    ASSERT_TRUE(scene->SetObjectTag(String("kept"), persistent->GetID()));
    Call(kNativeAPI_scene_destroyRuntimeObject, {s, HandleOn(persistent)});
    EXPECT_EQ(scene->GetTaggedObject(String("kept")), persistent);
    EXPECT_EQ(game->GetPendingObjectDeletionCount(), 0u);

    // The last child of a runtime group: the parent loses its group attribute at once.
    Object *parent = AddObject(scene);
    ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, true));
    Object *child = AddObject(scene);
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
    ASSERT_TRUE(scene->SetObjectTag(String("leaf"), child->GetID()));
    // Saved now because the object is deleted further down; after that only its ID may be used,
    // never the pointer.
    const u32 childID = child->GetID();
    // Destruction has two stages. The child leaves its group and loses its tag at once, but the
    // object itself is only queued, so it can still be found by its ID until the game updates.
    Call(kNativeAPI_scene_destroyRuntimeObject, {s, HandleOn(child)});
    EXPECT_FALSE(parent->HasAttributes(Object::kAttributeGroup));
    EXPECT_EQ(scene->GetTaggedObject(String("leaf")), nullptr);
    EXPECT_EQ(game->GetPendingObjectDeletionCount(), 1u);
    EXPECT_EQ(scene->GetObjectByID(childID), child);

    // Without a current game, handles name nothing and nothing is made or destroyed.
    const QelX::AIVariable emptyHandle = HandleOn(empty);
    GameContext::Get().SetCurrentGame(nullptr);
    EXPECT_EQ(Call(kNativeAPI_scene_createRuntimeObject, {s, NativeNil()}), "nil");
    EXPECT_EQ(Call(kNativeAPI_scene_combineRuntimeObjectsGroup, {s, HandleOn(parent)}), "nil");
    Call(kNativeAPI_scene_destroyRuntimeObject, {s, emptyHandle});
    // The one pending deletion is still the child's; the empty object was not added to the queue.
    EXPECT_EQ(game->GetPendingObjectDeletionCount(), 1u);
    // Called on the game directly, so it works with no current game set. This is where the queued
    // child is really deleted.
    game->Update();
    GameContext::Get().SetCurrentGame(game);
    EXPECT_EQ(scene->GetObjectByID(childID), nullptr);
    EXPECT_EQ(game->GetPendingObjectDeletionCount(), 0u);
    // The object whose destruction was asked for without a game is still in its scene.
    EXPECT_EQ(empty->GetScene(), scene);
}

// Combining: a group whose combine fails leaves no runtime object behind; one that succeeds
// gives a new object in the scene holding the combined meshes.
TEST_F(NativeSceneTest, CombiningGivesANewObjectOrLeavesNothing)
{
    const QelX::AIVariable s = SceneHandle(scene);
    // Both counts are needed: a leftover object could be out of the scene and still be held by the
    // game.
    const u32 runtimeObjects = game->GetRuntimeObjectCount();
    const u32 count = scene->GetObjectCount();
    EXPECT_EQ(Call(kNativeAPI_scene_combineRuntimeObjectsGroup, {s, HandleOn(object)}), "nil");
    EXPECT_EQ(game->GetRuntimeObjectCount(), runtimeObjects);
    EXPECT_EQ(scene->GetObjectCount(), count);

    ObjectFactory *factory = WorldContext::Get().objectFactory;
    // Comes from the factory with a reference owned by the test and is never added to the scene,
    // so the test releases it at the end.
    Object *group = factory->CreateObject(Object::kAttributeGroup, 0);
    ASSERT_NE(group, nullptr);
    GFXMesh *mesh =
        static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
    GFXMeshSubset *subset = mesh->AddSubset();
    GFXVertexBuffer *vertices = nullptr;
    // Three vertices for each mesh, small enough for the combined count below to be easy to
    // follow.
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTex, 0, 0, 3, &vertices));
    // 32 bytes a vertex: three floats of position, three of normal and two of texture coordinates.
    // Clearing them gives UpdateBoundingVolumes defined values to read.
    std::memset(vertices->GetData(), 0, 3 * 32);
    subset->SetVertexBuffer(vertices);
    // The subset keeps its own reference, so the one from Create is dropped here. The same pattern
    // is used for the children, which the group keeps after AddChild.
    vertices->Release();
    mesh->UpdateBoundingVolumes();
    // Both children share the one mesh, so the combined result has to hold its vertices twice.
    for (int i = 0; i < 2; ++i)
    {
        Object *child = factory->CreateObject(Object::kAttributeShape, 0);
        ASSERT_NE(child, nullptr);
        static_cast<ObjectShapeAttributes *>(child->GetAttribute(Object::kKindShape))->SetMesh(mesh);
        ASSERT_TRUE(group->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
        child->Release();
    }
    QelX::AIVariable made;
    const std::vector<QelX::AIVariable> arguments = {s, HandleOn(group)};
    ASSERT_EQ(PluginTable().GetSlot(PluginEngineAPITable::FindSlot(
                  kNativeAPI_scene_combineRuntimeObjectsGroup))(2, arguments.data(), &made),
              1);
    Object *combined = static_cast<Object *>(engine->ResolveHandle(made, kAIHandleObject));
    ASSERT_NE(combined, nullptr);
    EXPECT_TRUE(combined->IsRuntimeObject());
    EXPECT_EQ(combined->GetScene(), scene);
    const auto *shape =
        static_cast<const ObjectShapeAttributes *>(combined->GetAttribute(Object::kKindShape));
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape->GetMeshInstance(), nullptr);
    ASSERT_NE(shape->GetMeshInstance()->GetMesh(), nullptr);
    // 2 children * 3 vertices = 6. A combine that took in only one child, or merely reused the
    // shared mesh, would leave 3.
    EXPECT_EQ(shape->GetMeshInstance()->GetMesh()->GetSubset(0)->GetVertexBuffer()->GetVertexCount(), 6u);
    group->Release();
    mesh->Release();
}

// Textures by name: the background keeps its texture when a name does not load, the foam
// map and sky box faces are emptied; a face beyond 5 looks the texture up and releases it;
// names are taken in the folder of the running AI model, and as they are without one.
TEST_F(NativeSceneTest, TexturesAreFoundRelativeToTheRunningModel)
{
    const QelX::AIVariable s = SceneHandle(scene);
    // The test's own reference makes the count 1; the counts checked below are this one plus the
    // scene's users of the texture.
    GFXTexture *sky = NewTexture("Sky");
    Call(kNativeAPI_scene_setBackgroundTexture, {s, NativeText("Sky")});
    Call(kNativeAPI_scene_setOceanFoamMap, {s, NativeText("Sky")});
    Call(kNativeAPI_scene_setSkyBoxFaceMap, {s, NativeNumber(Scene::kSkyBoxTop), NativeText("Sky")});
    EXPECT_EQ(scene->GetBackgroundTexture(), sky);
    EXPECT_EQ(scene->GetSkyBoxFaceMap(Scene::kSkyBoxTop), sky);
    // One reference for the test, and one each for the background, the foam map and the sky box
    // face.
    EXPECT_EQ(sky->GetRefCount(), 4u);

    log.Clear();
    // The same missing name goes to the three setters, and they differ: the background ignores it,
    // while the foam map and the face are emptied. The count thus falls from 4 to 2.
    Call(kNativeAPI_scene_setBackgroundTexture, {s, NativeText("Missing")});
    Call(kNativeAPI_scene_setOceanFoamMap, {s, NativeText("Missing")});
    Call(kNativeAPI_scene_setSkyBoxFaceMap, {s, NativeNumber(Scene::kSkyBoxTop), NativeText("Missing")});
    EXPECT_EQ(scene->GetBackgroundTexture(), sky);
    EXPECT_EQ(scene->GetSkyBoxFaceMap(Scene::kSkyBoxTop), nullptr);
    EXPECT_EQ(sky->GetRefCount(), 2u) << "the background holds it; foam and face let go";

    // Face 6: the texture is looked up and released; no face changes.
    const u32 held = sky->GetRefCount();
    Call(kNativeAPI_scene_setSkyBoxFaceMap, {s, NativeNumber(6), NativeText("Sky")});
    // Looking the texture up takes a reference, so an unchanged count shows that it was given back
    // when the face was refused.
    EXPECT_EQ(sky->GetRefCount(), held);
    for (u32 face = 0; face < Scene::kSkyBoxFaceCount; ++face)
        EXPECT_EQ(scene->GetSkyBoxFaceMap(face), nullptr) << face;
    log.Clear();
    // A name that does not exist proves that the lookup happens even for a refused face; if the
    // index were checked first, nothing would be logged.
    Call(kNativeAPI_scene_setSkyBoxFaceMap, {s, NativeNumber(6), NativeText("Nowhere")});
    EXPECT_TRUE(Warned("Could not load resource 'Nowhere'"));

    // The model Sets/Level asking for Wall gets Sets/Wall.
    GFXTexture *wall = NewTexture("Sets/Wall");
    AIModel *model = NewModel("Sets/Level");
    // The handler compiles and runs the text passed to it as "code", so the test can run any chunk
    // as part of this model. That is what makes names relative to the model's folder.
    AddHandler(model, "onRun", "assert ( loadstring ( code ) ) ( )", 0, "code");
    AIModelInstance *instance = AIController::Of(object)->AddInstance(model);
    model->Release();
    ASSERT_NE(instance, nullptr);
    Run(instance,
        "qeltest.call ( " + Slot(kNativeAPI_scene_setBackgroundTexture) + ", nativeScene ( ), 'Wall' )");
    // Had the name been taken as it stands, "Wall" would not have loaded and the background would
    // have kept the sky texture.
    EXPECT_EQ(scene->GetBackgroundTexture(), wall);

    // The handles made before went with the model's call.
    Call(kNativeAPI_scene_setBackgroundTexture, {s, NativeText("")});
    EXPECT_EQ(scene->GetBackgroundTexture(), wall);
    Call(kNativeAPI_scene_setBackgroundTexture, {SceneHandle(scene), NativeText("")});
    EXPECT_EQ(scene->GetBackgroundTexture(), nullptr);
    // Only the test's own references are left, so the scene gave back each one it took; the two
    // releases below then drop the last.
    EXPECT_EQ(sky->GetRefCount(), 1u);
    EXPECT_EQ(wall->GetRefCount(), 1u);
    sky->Release();
    wall->Release();
}

// The ocean: power-of-two grid sizes (low 16 bits), the surface colour and its factor with
// the ocean object only, the depth attenuation clamped.
TEST_F(NativeSceneTest, OceanCreationAndItsSurface)
{
    const QelX::AIVariable s = SceneHandle(scene);
    // Read without an ocean.
    scene->oceanUnderwaterFogColor = 0xFF7F00FFu;
    EXPECT_EQ(Call(kNativeAPI_scene_getOceanUnderwaterFogColor, {s}), "n1 n0.498039 n0");
    // Seeded so that both sides can be seen without an ocean: the setters leave the field as it
    // is, and the getters return zeros although the field is not zero.
    scene->oceanSurfaceColor = 0x336699AAu;
    Call(kNativeAPI_scene_setOceanSurfaceColor, {s, NativeNumber(1), NativeNumber(1), NativeNumber(1)});
    Call(kNativeAPI_scene_setOceanSurfaceColorFactor, {s, NativeNumber(0)});
    EXPECT_EQ(scene->oceanSurfaceColor, 0x336699AAu);
    EXPECT_EQ(Call(kNativeAPI_scene_getOceanSurfaceColor, {s}), "n0 n0 n0");
    EXPECT_EQ(Call(kNativeAPI_scene_getOceanSurfaceColorFactor, {s}), "n0");

    // 100 is not a power of two, so creation fails and must leave no ocean.
    EXPECT_EQ(Call(kNativeAPI_scene_createOcean, {s, NativeNumber(100), NativeNumber(1), NativeNumber(4)}),
              "b0");
    EXPECT_FALSE(scene->HasOcean());
    EXPECT_EQ(Call(kNativeAPI_scene_createOcean, {s, NativeNumber(64), NativeNumber(1), NativeNumber(4)}),
              "b1");
    EXPECT_EQ(scene->oceanGridSize, 64);
    // 65600 = 65536 + 64, so its low 16 bits are 64, a valid size. The call succeeds with a grid
    // of 64 although an ocean already exists.
    EXPECT_EQ(Call(kNativeAPI_scene_createOcean, {s, NativeNumber(65600), NativeNumber(1), NativeNumber(4)}),
              "b1");
    EXPECT_EQ(scene->oceanGridSize, 64);
    ASSERT_NE(scene->GetOceanObject(), nullptr);

    // The factor is the alpha byte and is clamped and truncated like a channel: 1.5 gives 255,
    // -0.5 gives 0, and 0.5 gives 127.
    const struct
    {
        f32 factor;
        u32 byte;
    } factors[] = {{1.5f, 255}, {-0.5f, 0}, {0.5f, 127}};
    for (const auto &f : factors)
    {
        Call(kNativeAPI_scene_setOceanSurfaceColorFactor, {s, NativeNumber(f.factor)});
        // The upper three bytes still hold the seeded 336699, so the factor setter touches the
        // alpha alone.
        EXPECT_EQ(scene->oceanSurfaceColor, 0x33669900u | f.byte) << f.factor;
    }
    Call(kNativeAPI_scene_setOceanSurfaceColor, {s, NativeNumber(1), NativeNumber(0), NativeNumber(0.5f)});
    // The last factor, 0.5, left an alpha of 7F, and the colour setter keeps it, as the
    // background's does.
    EXPECT_EQ(scene->oceanSurfaceColor, 0xFF007F7Fu);
    EXPECT_EQ(Call(kNativeAPI_scene_getOceanSurfaceColor, {s}), "n1 n0 n0.498039");

    // The range is 0 to 32: one value above it, one below, and one inside that must be stored
    // unchanged.
    const struct
    {
        f32 value, stored;
    } depths[] = {{40.0f, 32.0f}, {-3.0f, 0.0f}, {12.5f, 12.5f}};
    for (const auto &d : depths)
    {
        Call(kNativeAPI_scene_setOceanDepthAttenuationFactor, {s, NativeNumber(d.value)});
        EXPECT_EQ(scene->oceanDepthAttenuationFactor, d.stored) << d.value;
    }
    Call(kNativeAPI_scene_destroyOcean, {s});
    EXPECT_FALSE(scene->HasOcean());
}

// Getters through qeltest.call against their script functions on the same scene give the
// same text; setters run natively on one scene and from Lua on the other leave both alike.
TEST_F(NativeSceneTest, TwinsGiveTheSameResults)
{
    // Two separate tags with the same name. The first belongs to the scene and is what
    // getObjectTag returns; the second lets the chunks name the object with tagged ( 'hero' ).
    ASSERT_TRUE(scene->SetObjectTag(String("hero"), object->GetID()));
    tags->Tag("hero", object);
    // Values chosen here, so the colour, opacity and level getters have something other than a
    // default to agree on.
    scene->backgroundColor = 0x10203040u;
    scene->SetColorLevelsRed(1.5f);
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    } getters[] = {
        {"getName", kNativeAPI_scene_getName, ""},
        {"getObjectCount", kNativeAPI_scene_getObjectCount, ""},
        {"getTaggedObjectCount", kNativeAPI_scene_getTaggedObjectCount, ""},
        {"getUserCount", kNativeAPI_scene_getUserCount, ""},
        {"getObjectTag", kNativeAPI_scene_getObjectTag, ", tagged ( 'hero' )"},
        {"getBackgroundColor", kNativeAPI_scene_getBackgroundColor, ""},
        {"getBackgroundOpacity", kNativeAPI_scene_getBackgroundOpacity, ""},
        {"getFogColor", kNativeAPI_scene_getFogColor, ""},
        {"getAmbientColor", kNativeAPI_scene_getAmbientColor, ""},
        {"getColorLevels", kNativeAPI_scene_getColorLevels, ""},
        {"getMonochromeFilter", kNativeAPI_scene_getMonochromeFilter, ""},
        {"getBloomIntensity", kNativeAPI_scene_getBloomIntensity, ""},
        {"getDynamicsGravity", kNativeAPI_scene_getDynamicsGravity, ""},
        {"getDynamicsTimeStep", kNativeAPI_scene_getDynamicsTimeStep, ""},
        {"getDynamicsIterationsPerStep", kNativeAPI_scene_getDynamicsIterationsPerStep, ""},
        {"getDynamicShadowsMaxDistance", kNativeAPI_scene_getDynamicShadowsMaxDistance, ""},
        {"getOceanUnderwaterFogColor", kNativeAPI_scene_getOceanUnderwaterFogColor, ""},
        {"getOceanNormalMapScrollingSpeed", kNativeAPI_scene_getOceanNormalMapScrollingSpeed, ""},
        {"getOceanReflectedObjectsMaxSurfaceDistance",
         kNativeAPI_scene_getOceanReflectedObjectsMaxSurfaceDistance, ""},
        {"getOceanUseFramebufferAsRefractionMap", kNativeAPI_scene_getOceanUseFramebufferAsRefractionMap, ""},
        {"getTerrainStatus", kNativeAPI_scene_getTerrainStatus, ""},
    };
    for (const auto &g : getters)
    {
        // The second handle names an object where a scene is wanted, so each getter is also
        // compared with its twin on its failure path.
        for (const char *handle : {"nativeScene ( )", "tagged ( 'hero' )"})
        {
            // The tail of the second trace, closing parenthesis included. For getName the chunk
            // traces qeltest.call ( slot, nativeScene ( ) ) and then scene.getName ( nativeScene (
            // ) ), one line each.
            const std::string call = std::string(" ( ") + handle + g.arguments + " ) )";
            const std::vector<std::string> traced =
                Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) +
                                        "trace ( qeltest.call ( " + Slot(g.identifier) + ", " + handle +
                                        g.arguments + " ) )\ntrace ( scene." + g.function + call);
            // Fatal, because the next check indexes both lines; a chunk that stopped early would
            // have traced fewer.
            ASSERT_EQ(traced.size(), 2u) << g.function;
            EXPECT_EQ(traced[0], traced[1]) << g.function << " " << handle;
        }
    }

    // The arguments are pasted into both calls as the same text. Many lie outside the range on
    // purpose, so the two paths must also agree on clamping and conversion.
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    } setters[] = {
        {"setBackgroundColor", kNativeAPI_scene_setBackgroundColor, "0.2, 2, -1"},
        {"setBackgroundOpacity", kNativeAPI_scene_setBackgroundOpacity, "0.75"},
        {"setFogColor", kNativeAPI_scene_setFogColor, "1, 0.5, 0"},
        {"setSkyBoxColor", kNativeAPI_scene_setSkyBoxColor, "0.1, 0.2, 0.3"},
        {"setAmbientColor", kNativeAPI_scene_setAmbientColor, "3, 0.5, 0.25"},
        {"setShadowAmbientColor", kNativeAPI_scene_setShadowAmbientColor, "0, 0, 1"},
        {"setFogDensity", kNativeAPI_scene_setFogDensity, "0.125"},
        {"setColorLevels", kNativeAPI_scene_setColorLevels, "3, -1, 0.5, 2"},
        {"setColorSaturation", kNativeAPI_scene_setColorSaturation, "0.3, 0.2, 0.1, 0.9"},
        {"setMonochromeFilter", kNativeAPI_scene_setMonochromeFilter, "1, 1, 1, -1"},
        {"setColorContrast", kNativeAPI_scene_setColorContrast, "500"},
        {"setBloomThreshold", kNativeAPI_scene_setBloomThreshold, "0.3"},
        {"setBackgroundTextureAddressingMode", kNativeAPI_scene_setBackgroundTextureAddressingMode, "257, 1"},
        {"setBackgroundTextureUVScale", kNativeAPI_scene_setBackgroundTextureUVScale, "2, 3"},
        {"setDynamicsGravity", kNativeAPI_scene_setDynamicsGravity, "0, -1, 0"},
        {"setOceanWavesMeanHeight", kNativeAPI_scene_setOceanWavesMeanHeight, "4"},
        {"setOceanDepthAttenuationFactor", kNativeAPI_scene_setOceanDepthAttenuationFactor, "40"},
        {"setOceanFoamMapScrollingSpeed", kNativeAPI_scene_setOceanFoamMapScrollingSpeed, "1, -2"},
        {"setOceanUnderwaterFogColor", kNativeAPI_scene_setOceanUnderwaterFogColor, "0.5, 0.5, 2"},
        {"setOceanUseFramebufferAsRefractionMap", kNativeAPI_scene_setOceanUseFramebufferAsRefractionMap,
         "true"},
        {"setPotentiallyOccludedObjectMaxSize", kNativeAPI_scene_setPotentiallyOccludedObjectMaxSize, "-3"},
    };
    // What the setters change, as text.
    const auto snapshot = [](const Scene *of)
    {
        // snprintf cuts the text at the buffer's end instead of running over it, so a field added
        // to the format needs room here or it would drop out of the comparison. Colours are
        // printed in hex to show single bytes, and %g keeps six significant digits.
        char text[512];
        std::snprintf(
            text, sizeof(text),
            "%08x %08x %08x %08x %08x %08x %08x %g | %g %g %g %g | %g %g %g %g | %g %g %g %g | %g %g | %d %d "
            "%g %g | %g %g %g | %g %g %g %g %x %g",
            of->backgroundColor, of->fogColor, of->skyBoxColor, of->ambientColor, of->shadowAmbientColor,
            of->oceanUnderwaterFogColor, of->oceanSurfaceColor, of->fogDensity, of->colorLevelsRed,
            of->colorLevelsGreen, of->colorLevelsBlue, of->colorLevelsFactor, of->colorSaturationRed,
            of->colorSaturationGreen, of->colorSaturationBlue, of->colorSaturationFactor,
            of->monochromeFilterRed, of->monochromeFilterGreen, of->monochromeFilterBlue,
            of->monochromeFilterFactor, of->colorContrast, of->bloomThreshold,
            of->backgroundTextureAddressingModeU, of->backgroundTextureAddressingModeV,
            of->backgroundTextureUVScale.x, of->backgroundTextureUVScale.y,
            of->GetDynamicsManager()->GetGravity().x, of->GetDynamicsManager()->GetGravity().y,
            of->GetDynamicsManager()->GetGravity().z, of->oceanPosition.y, of->oceanDepthAttenuationFactor,
            of->oceanFoamMapScrollingSpeed.x, of->oceanFoamMapScrollingSpeed.y, unsigned(of->oceanFlags),
            of->potentiallyOccludedObjectMaxSize);
        return std::string(text);
    };
    // Only the first scene was changed above. The two must start out alike, or each comparison in
    // the loop would fail whatever the setter did.
    other->backgroundColor = scene->backgroundColor;
    other->SetColorLevelsRed(scene->colorLevelsRed);
    ASSERT_EQ(snapshot(scene), snapshot(other));
    for (const auto &c : setters)
    {
        // The native call goes to the first scene and the script function to the other, in one
        // chunk and with the same arguments.
        Run(objectInstance, "qeltest.call ( " + Slot(c.identifier) + ", nativeScene ( ), " + c.arguments +
                                " )\nscene." + c.function + " ( nativeOtherScene ( ), " + c.arguments + " )");
        // The whole snapshot is compared after each setter, so a change to a field the setter
        // should not touch shows too. The scenes are not reset between rows, so one difference can
        // make later rows fail as well; start from the first failure.
        EXPECT_EQ(snapshot(scene), snapshot(other)) << c.function;
    }
}
