// Renderer: the ocean pass: which views draw it, when the scene depth is asked for, the ocean
// material, and the scene's settings as the ocean programs receive them.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// The ocean pass is called directly instead of through a whole frame, so SetUp does the
// preparation itself: it creates the ocean, hands the scene to the renderer, recreates the
// reflection and refraction maps and sets up the view. DrawCount then runs the pass and reports
// its draws. What the pass sent to the driver is read back from the cached device state and from
// the GL program, so the state and uniform checks have to follow a DrawCount call that really
// drew.
class RendererOceanTest : public RendererFixture
{
  protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        ASSERT_TRUE(scene->CreateOcean(8, 1.0f, 4.0f));
        renderer->scene = scene;
        reflector = static_cast<ObjectReflectorAttributes *>(
            scene->GetOceanObject()->GetAttribute(Object::kKindReflector));
        ASSERT_NE(reflector, nullptr);
        ASSERT_NE(reflector->GetReflectionMap(), nullptr);
        ASSERT_TRUE(reflector->GetReflectionMap()->Recreate());
        // Both program paths are on here, so the scene made a refraction map.
        ASSERT_NE(reflector->GetRefractionMap(), nullptr);
        ASSERT_TRUE(reflector->GetRefractionMap()->Recreate());
        ASSERT_TRUE(renderer->SetupView(camera, nullptr, nullptr));
    }
    u32 DrawCount()
    {
        // All statistics are cleared, so the count returned is that of this single pass.
        device->frameStatistics = GFXFrameStatistics();
        renderer->RenderOcean(camera, true);
        return device->frameStatistics.drawCalls;
    }
    // A uniform of the program the ocean drew with.
    void ExpectUniform(const char *name, const f32 (&want)[4])
    {
        const GFXDeviceState *state = GFXDeviceState::GetCurrent();
        const GLint location = glGetUniformLocation(state->program, name);
        // GL returns -1 for a name that is not an active uniform. The ASSERT then leaves just this
        // helper; the calling test goes on to its next check.
        ASSERT_GE(location, 0) << name;
        GLfloat got[4] = {};
        // GL keeps uniform values in the program object, so they can still be read after the draw.
        // The array has room for the four floats of a vec4.
        glGetUniformfv(state->program, location, got);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5f) << name << " [" << i << "]";
    }

    ObjectReflectorAttributes *reflector = nullptr;
};
} // namespace

TEST_F(RendererOceanTest, MirroredAndRefractionViewsNeverDrawIt)
{
    const struct
    {
        // Either flag alone is enough to suppress the ocean; the first row proves that the same
        // setup draws when both are clear.
        u8 mirrored, refraction;
        u32 draws;
    } cases[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (const auto &c : cases)
    {
        renderer->mirroredView = c.mirrored;
        renderer->refractionView = c.refraction;
        EXPECT_EQ(DrawCount(), c.draws) << int(c.mirrored) << int(c.refraction);
    }
    // Both flags are cleared before the ocean is destroyed, so the zero below comes from the
    // absent ocean and not from the last row's refraction flag.
    renderer->mirroredView = 0;
    renderer->refractionView = 0;
    scene->DestroyOcean(false);
    EXPECT_EQ(DrawCount(), 0u);
}

TEST_F(RendererOceanTest, SceneDepthIsAskedForOnlyWhereItCanExistAndIsNeeded)
{
    const struct
    {
        // Without the device flag the answer is no, even with attenuation and bit 0x2 both asking.
        // With it, either of the two suffices. An attenuation of 1e-7 counts as none, and bit 0x1
        // is no reason to want depth.
        u8 deviceFlag;
        f32 attenuation;
        u16 flags;
        bool wanted;
    } cases[] = {
        {0, 4.0f, 0x2, false}, {1, 0.0f, 0x0, false}, {1, 1e-7f, 0x1, false},
        {1, 2.0f, 0x0, true},  {1, 0.0f, 0x2, true},
    };
    for (const auto &c : cases)
    {
        device->sceneDepthTextures = c.deviceFlag;
        EXPECT_EQ(Renderer::WantsOceanDepth(device, c.attenuation, c.flags), c.wanted)
            << int(c.deviceFlag) << " " << c.attenuation << " " << c.flags;
    }
    device->sceneDepthTextures = 0;
}

TEST_F(RendererOceanTest, MaterialAndSettingsReachTheOceanDraw)
{
    // The settings differ from one another where they share a uniform, so a value that lands in
    // the wrong component fails the comparison.
    scene->oceanPosition = {1.0f, 2.0f, 3.0f};
    scene->oceanSurfaceColor = 0x336699FFu;
    scene->oceanFresnelPower = 3.0f;
    scene->oceanFresnelBias = 0.25f;
    scene->oceanSurfaceColorMaxDistance = 40.0f;
    scene->oceanReflectionNoiseScale = 0.5f;
    scene->oceanRefractionNoiseScale = 0.75f;
    scene->oceanNormalMapTiling = 2.0f;
    scene->oceanFoamMapTiling = 6.0f;
    scene->SetOceanNormalMapScrollingSpeed(1.0f, 0.0f);
    scene->SetOceanFoamMapScrollingSpeed(0.0f, 0.5f);
    scene->oceanWavesAmplitude = 4.0f;
    scene->fogDensity = 0.3f;
    // Fog on the ocean and the frame buffer as refraction map, which a device without scene
    // depth textures cannot give: the reflector's refraction map stays.
    scene->oceanFlags = 0x1 | 0x2;
    renderer->distanceFogOn = 1;
    renderer->heightFogOn = 0;
    // Scrolling is speed times this time: the normal map moves 1 * 2 = 2 in x and the foam map 0.5
    // * 2 = 1 in y. Both reach the program negated, as -2 in uVPCustom2 and -1 in uVPCustom3.
    device->elapsedTime = 2.0f;

    EXPECT_EQ(DrawCount(), 1u);
    const GFXMaterial *material = renderer->oceanMaterial;
    EXPECT_EQ(material->blendingMode, 0);
    EXPECT_EQ(material->emissive, 0x000000FFu);
    EXPECT_EQ(material->ambient, 0x000000FFu);
    EXPECT_EQ(material->diffuse, 0x808080FFu);
    EXPECT_EQ(material->specular, 0x808080FFu);
    const u32 flags = material->GetFlags1();
    EXPECT_TRUE(flags & GFXMaterial::kFlagDepthWrite);
    EXPECT_TRUE(flags & GFXMaterial::kFlagLit);
    EXPECT_FALSE(flags & GFXMaterial::kFlagPerPixelLighting);
    // The field is masked and then shifted down, so the comparison is with its plain value and not
    // with its bits in place.
    EXPECT_EQ((flags & GFXMaterial::kFlagAlphaFieldMask) >> GFXMaterial::kFlagAlphaFieldShift, 3u);
    EXPECT_TRUE(flags & GFXMaterial::kFlagFog);
    EXPECT_EQ(device->fogEnabled, 1);

    const GFXDeviceState *state = GFXDeviceState::GetCurrent();
    // The stages hold GL texture names, so the maps are compared by name: reflection in stage 0,
    // refraction in stage 1, normal map in stage 2.
    EXPECT_EQ(state->stages[0].texture, reflector->GetReflectionMap()->GetTexture()->GetDeviceName());
    EXPECT_EQ(state->stages[1].texture, reflector->GetRefractionMap()->GetTexture()->GetDeviceName());
    ASSERT_NE(scene->GetOceanNormalMap(), nullptr);
    EXPECT_EQ(state->stages[2].texture, scene->GetOceanNormalMap()->GetDeviceName());
    EXPECT_EQ(state->stages[4].texture, 0u);
    EXPECT_EQ(state->pending.blendEnable, 0u);
    // Asserted first because the next line dereferences the result of the same lookup.
    ASSERT_NE(device->specialLinkedPrograms.Find({3, 58}), nullptr);
    EXPECT_EQ(state->program, device->specialLinkedPrograms.Find({3, 58})->program);

    // Model translation and wave scale; tilings; one unit per second of scrolling in x.
    ExpectUniform("uVPCustom0", {1.0f, 2.0f, 3.0f, 0.5f});
    ExpectUniform("uVPCustom1", {2.0f, 6.0f, 0.0f, 1.0f});
    ExpectUniform("uVPCustom2", {-2.0f, 0.0f, 0.0f, 0.0f});
    ExpectUniform("uVPCustom3", {0.0f, -1.0f, 0.0f, 0.0f});
    // The surface colour as fractions of 255: 0x33 is 51 / 255 = 0.2, 0x66 gives 0.4 and 0x99
    // gives 0.6. The last component is 0 although the colour's low byte is 0xFF.
    ExpectUniform("uFPCustom1", {0.2f, 0.4f, 0.6f, 0.0f});
    ExpectUniform("uFPCustom2", {3.0f, 0.25f, 40.0f, 1.0f});
    ExpectUniform("uFPCustom3", {0.5f, 0.75f, 0.0f, 1.0f});

    // Without the ocean's fog flag neither the material nor the device fogs it.
    scene->oceanFlags = 0;
    // The renderer's distance fog is still on, so the ocean's own flag alone accounts for the
    // change.
    EXPECT_EQ(DrawCount(), 1u);
    EXPECT_FALSE(renderer->oceanMaterial->GetFlags1() & GFXMaterial::kFlagFog);
    EXPECT_EQ(device->fogEnabled, 0);
}
