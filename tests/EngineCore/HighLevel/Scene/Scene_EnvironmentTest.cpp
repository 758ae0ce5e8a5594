// Scene environment settings: the clamping setters, the values Clear restores or keeps, and
// the texture slots' references.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

class SceneEnvironmentTest : public SceneFixture
{
};

TEST_F(SceneEnvironmentTest, ClampingSettersStoreTheNearerBound)
{
    struct Case
    {
        const char *setter;
        void (*set)(Scene *, f32);
        f32 Scene::*member;
        f32 value;
        f32 stored;
    };
    const f32 nan = std::nanf("");
    const Case cases[] = {
        {"bloom intensity", [](Scene *s, f32 v) { s->SetBloomIntensity(v); }, &Scene::bloomIntensity, 5.0f,
         3.0f},
        {"bloom intensity", [](Scene *s, f32 v) { s->SetBloomIntensity(v); }, &Scene::bloomIntensity, -1.0f,
         0.0f},
        {"bloom intensity", [](Scene *s, f32 v) { s->SetBloomIntensity(v); }, &Scene::bloomIntensity, nan,
         0.0f},
        {"bloom intensity", [](Scene *s, f32 v) { s->SetBloomIntensity(v); }, &Scene::bloomIntensity, 1.5f,
         1.5f},
        {"bloom threshold", [](Scene *s, f32 v) { s->SetBloomThreshold(v); }, &Scene::bloomThreshold, 2.0f,
         1.0f},
        {"bloom parameter 3", [](Scene *s, f32 v) { s->SetBloomParameter3(v); }, &Scene::bloomParameter3,
         0.5f, 1.0f},
        {"bloom parameter 3", [](Scene *s, f32 v) { s->SetBloomParameter3(v); }, &Scene::bloomParameter3, nan,
         1.0f},
        {"bloom coloring", [](Scene *s, f32 v) { s->SetBloomColoring(v); }, &Scene::bloomColoring, 0.25f,
         0.25f},
        {"motion blur", [](Scene *s, f32 v) { s->SetBloomMotionBlurFactor(v); },
         &Scene::bloomMotionBlurFactor, -0.5f, 0.0f},
        {"levels factor", [](Scene *s, f32 v) { s->SetColorLevelsFactor(v); }, &Scene::colorLevelsFactor,
         1.5f, 1.0f},
        {"levels red", [](Scene *s, f32 v) { s->SetColorLevelsRed(v); }, &Scene::colorLevelsRed, 3.0f, 2.0f},
        {"levels green", [](Scene *s, f32 v) { s->SetColorLevelsGreen(v); }, &Scene::colorLevelsGreen, 1.5f,
         1.5f},
        {"levels blue", [](Scene *s, f32 v) { s->SetColorLevelsBlue(v); }, &Scene::colorLevelsBlue, -1.0f,
         0.0f},
        {"saturation factor", [](Scene *s, f32 v) { s->SetColorSaturationFactor(v); },
         &Scene::colorSaturationFactor, 7.0f, 1.0f},
        {"saturation red", [](Scene *s, f32 v) { s->SetColorSaturationRed(v); }, &Scene::colorSaturationRed,
         0.5f, 0.5f},
        {"saturation green", [](Scene *s, f32 v) { s->SetColorSaturationGreen(v); },
         &Scene::colorSaturationGreen, 2.0f, 1.0f},
        {"saturation blue", [](Scene *s, f32 v) { s->SetColorSaturationBlue(v); },
         &Scene::colorSaturationBlue, -2.0f, 0.0f},
        {"contrast", [](Scene *s, f32 v) { s->SetColorContrast(v); }, &Scene::colorContrast, -4.0f, -1.0f},
        {"contrast", [](Scene *s, f32 v) { s->SetColorContrast(v); }, &Scene::colorContrast, 250.0f, 100.0f},
        {"contrast", [](Scene *s, f32 v) { s->SetColorContrast(v); }, &Scene::colorContrast, 42.0f, 42.0f},
        {"monochrome factor", [](Scene *s, f32 v) { s->SetMonochromeFilterFactor(v); },
         &Scene::monochromeFilterFactor, 2.0f, 1.0f},
        {"monochrome red", [](Scene *s, f32 v) { s->SetMonochromeFilterRed(v); }, &Scene::monochromeFilterRed,
         0.3f, 0.3f},
        {"monochrome green", [](Scene *s, f32 v) { s->SetMonochromeFilterGreen(v); },
         &Scene::monochromeFilterGreen, -1.0f, 0.0f},
        {"monochrome blue", [](Scene *s, f32 v) { s->SetMonochromeFilterBlue(v); },
         &Scene::monochromeFilterBlue, 9.0f, 1.0f},
    };
    for (const Case &c : cases)
    {
        c.set(scene, c.value);
        EXPECT_EQ(scene->*c.member, c.stored) << c.setter << " " << c.value;
    }

    struct Element
    {
        bool blockB;
        u32 element;
        f32 value;
        f32 stored;
    };
    const Element elements[] = {
        {false, 0, 2.0f, 1.0f}, {false, 4, -1.0f, 0.0f},  {true, 4, 2.0f, 1.0f},     {true, 5, 10.0f, 4.0f},
        {true, 5, 3.0f, 3.0f},  {true, 6, 1e6f, 9999.0f}, {true, 7, 500.0f, 500.0f}, {true, 7, nan, 0.0f},
    };
    for (const Element &e : elements)
    {
        if (e.blockB)
            scene->SetPostEffectB(e.element, e.value);
        else
            scene->SetPostEffectA(e.element, e.value);
        const f32 stored = e.blockB ? scene->postEffectB[e.element] : scene->postEffectA[e.element];
        EXPECT_EQ(stored, e.stored) << (e.blockB ? "B" : "A") << e.element << " " << e.value;
    }
    scene->SetPostEffectB(8, 0.5f);
    scene->SetPostEffectA(5, 0.5f);
    EXPECT_EQ(scene->postEffectB[7], 0.0f) << "an element past the block is ignored";
}

TEST_F(SceneEnvironmentTest, ClearRestoresSomeSettingsAndKeepsOthers)
{
    scene->SetBloomIntensity(2.0f);
    scene->SetColorLevelsRed(0.5f);
    scene->SetColorSaturationFactor(0.5f);
    scene->SetMonochromeFilterFactor(0.5f);
    scene->fogDensity = 0.3f;
    scene->dynamicShadowsMaxDistance = 50.0f;
    scene->renderingThreshold1 = 0.5f;
    scene->shadowCasterMinScreenSize = 0.5f;
    scene->SetColorContrast(12.0f);
    scene->SetPostEffectA(4, 0.9f);
    scene->SetPostEffectB(5, 2.0f);
    scene->SetBackgroundTextureUVOffset({0.25f, 0.5f});
    scene->SetBackgroundTextureUVScale({2.0f, 3.0f});
    scene->SetBackgroundTextureAddressingModeU(0);
    scene->SetBackgroundTextureAddressingModeV(0);
    scene->SetBackgroundTextureFilteringMode(2);

    scene->Clear();
    EXPECT_EQ(scene->bloomIntensity, 0.0f);
    EXPECT_EQ(scene->colorLevelsRed, 1.0f);
    EXPECT_EQ(scene->colorSaturationFactor, 0.0f);
    EXPECT_EQ(scene->monochromeFilterFactor, 0.0f);
    EXPECT_EQ(scene->fogDensity, 0.0f);
    EXPECT_EQ(scene->dynamicShadowsMaxDistance, 1000.0f);
    EXPECT_EQ(scene->renderingThreshold1, 0.025f);
    EXPECT_EQ(scene->shadowCasterMinScreenSize, 0.05f);
    EXPECT_EQ(scene->fogColor, 0x808080FFu);
    EXPECT_EQ(scene->ambientColor, 0x808080FFu);
    EXPECT_EQ(scene->shadowAmbientColor, 0x808080FFu);
    EXPECT_EQ(scene->backgroundColor, 0x8C808CFFu);
    // Kept.
    EXPECT_EQ(scene->colorContrast, 12.0f);
    EXPECT_EQ(scene->postEffectA[4], 0.9f);
    EXPECT_EQ(scene->postEffectB[5], 2.0f);
    EXPECT_EQ(scene->backgroundTextureUVOffset.x, 0.25f);
    EXPECT_EQ(scene->backgroundTextureUVOffset.y, 0.5f);
    EXPECT_EQ(scene->backgroundTextureUVScale.y, 3.0f);
    EXPECT_EQ(scene->backgroundTextureAddressingModeU, 0);
    EXPECT_EQ(scene->backgroundTextureAddressingModeV, 0);
    EXPECT_EQ(scene->backgroundTextureFilteringMode, 2);

    // A new scene has the construction values of what Clear keeps.
    Scene *fresh = WorldContext::Get().sceneFactory->GetScene(String("Fresh"));
    EXPECT_EQ(fresh->colorContrast, 0.0f);
    EXPECT_EQ(fresh->postEffectA[4], 0.3f);
    EXPECT_EQ(fresh->postEffectB[4], 0.1f);
    EXPECT_EQ(fresh->postEffectB[5], 1.0f);
    EXPECT_EQ(fresh->postEffectB[7], 9999.0f);
    EXPECT_EQ(fresh->backgroundTextureUVScale.x, 1.0f);
    EXPECT_EQ(fresh->backgroundTextureAddressingModeU, 1);
    EXPECT_EQ(fresh->backgroundTextureFilteringMode, 1);
    EXPECT_EQ(fresh->skyBoxColor, 0x7F7F7FFFu);
    EXPECT_EQ(fresh->oceanSurfaceColor, 0xFFFFFF7Fu);
    EXPECT_EQ(fresh->oceanGridSize, 128);
    EXPECT_FALSE(fresh->HasOcean());
    fresh->Release();
}

TEST_F(SceneEnvironmentTest, TextureSlotsHoldOneReferenceEach)
{
    GFXTexture *front = QEL_NEW(GFXTexture, kMemTextures);
    GFXTexture *other = QEL_NEW(GFXTexture, kMemTextures);
    scene->SetSkyBoxFaceMap(Scene::kSkyBoxFront, front);
    scene->SetSkyBoxFaceMap(Scene::kSkyBoxFront, front);
    EXPECT_EQ(front->GetRefCount(), 2u) << "the same texture twice keeps one reference";
    EXPECT_EQ(scene->GetSkyBoxFaceMap(0), front) << "front is face 0";
    for (u32 face = 1; face < Scene::kSkyBoxFaceCount; ++face)
        EXPECT_EQ(scene->GetSkyBoxFaceMap(face), nullptr) << face;
    scene->SetSkyBoxFaceMap(Scene::kSkyBoxBottom, other);
    EXPECT_EQ(scene->GetSkyBoxFaceMap(5), other) << "bottom is face 5";
    scene->SetSkyBoxFaceMap(6, other);
    EXPECT_EQ(other->GetRefCount(), 2u) << "no seventh face";
    EXPECT_EQ(scene->GetSkyBoxFaceMap(6), nullptr);
    scene->SetSkyBoxFaceMap(Scene::kSkyBoxFront, nullptr);
    EXPECT_EQ(front->GetRefCount(), 1u) << "null releases the face";

    scene->SetBackgroundTexture(front);
    scene->SetBackgroundTexture(front);
    EXPECT_EQ(front->GetRefCount(), 2u);
    scene->SetBackgroundTexture(other);
    EXPECT_EQ(front->GetRefCount(), 1u);
    EXPECT_EQ(other->GetRefCount(), 3u);
    scene->Clear();
    EXPECT_EQ(other->GetRefCount(), 1u);
    front->Release();
    other->Release();
}
