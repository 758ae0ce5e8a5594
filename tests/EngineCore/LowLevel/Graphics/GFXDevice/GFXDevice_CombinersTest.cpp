// Fixed-function texture combiners on a device whose capability bytes the tests set: stage
// layouts by effect mode, recipes, fall-backs, the unsupported-mode warning and the
// operations nothing calls.
#include "LitGeometryTestSupport.h"

namespace
{
// Puts the device in a known state with combiners and texture add present. Each test then sets the
// unit count and the effect mode, runs the setup and reads the stages back.
class CombinersTest : public LitGeometryTest
{
  protected:
    void SetUp() override
    {
        LitGeometryTest::SetUp();
        material = BindMaterial();
        base = NewTexture(4, 4, 0xFFFFFF80u);
        material->SetEffectMap0Texture(base);
        material->SetEffectMap1Texture(NewTexture(4, 4, 0x00FF00FFu));
        device->caps.hasTextureCombiners = 1;
        device->caps.hasTextureAdd = 1;
        // Zeroes the whole description, so a test states just the fields that matter to it.
        device->fragmentProgramDesc = {};
        // Stage words at their defaults (arguments 7, the previous stage).
        state->Reset();
        // Every stage starts with a texture so that unbinding shows.
        for (u32 s = 0; s < GFXDeviceState::kStageCount; ++s)
            state->stages[s].texture = 99;
    }
    // Colour op and arguments 1, 2, then alpha op and arguments 1, 2 of a stage.
    std::vector<u32> Recipe(u32 stage) const
    {
        // Six words in a fixed order, so one comparison covers a whole stage. In {2, 6, 9, 4, 6,
        // 7} the colour op is 2 and the alpha op is 4.
        const GFXStageStates &s = state->stages[stage].states;
        return {s.colorOp, s.colorArg1, s.colorArg2, s.alphaOp, s.alphaArg1, s.alphaArg2};
    }

    GFXMaterial *material = nullptr;
    GFXTexture *base = nullptr;
};

TEST_F(CombinersTest, ALightmapOnTwoUnitsFallsBackToTheBaseLayout)
{
    // Two units are filled by the lightmap in stage 0 and the base texture in stage 1, which
    // leaves no stage for the effect map of mode 2.
    device->caps.maxTextureUnits = 2;
    GFXTexture *lightmap = NewTexture(4, 4, 0x808080FFu);
    lightmap->AddRef();
    device->lightmapTexture = lightmap;
    device->fragmentProgramDesc.effectMode = 2;
    device->fragmentProgramDesc.lightmap = 1;
    EXPECT_TRUE(device->SetupTextureCombiners());
    // The fall-back is written into the description itself, so code reading effectMode after the
    // call sees 1 and not the requested 2.
    EXPECT_EQ(device->fragmentProgramDesc.effectMode, 1);
    EXPECT_EQ(state->stages[0].texture, lightmap->GetDeviceName());
    EXPECT_EQ(Recipe(0), (std::vector<u32>{2, 6, 9, 4, 6, 7}));
    EXPECT_EQ(state->stages[1].texture, base->GetDeviceName());
    EXPECT_EQ(Recipe(1), (std::vector<u32>{1, 7, 9, 0, 8, 9}));
}

TEST_F(CombinersTest, AnUnsupportedModeWarnsAtEveryCallAndUnbindsEveryStage)
{
    device->caps.maxTextureUnits = 4;
    device->fragmentProgramDesc.effectMode = 11;
    // Two calls must log two warnings, so the message is not held back after the first. The call
    // still returns true for a mode it cannot build.
    for (u32 call = 0; call < 2; ++call)
        EXPECT_TRUE(device->SetupTextureCombiners());
    EXPECT_EQ(LogCapture::Count(log.warnings, "FFP : Material texture combinaison not currently supported"),
              2u);
    EXPECT_TRUE(log.Logged(kLogRendering, "FFP : Material texture combinaison not currently supported"));
    // The clearing covers as many stages as there are units: 0 to 3 here, while stage 4 keeps the
    // 99 from SetUp.
    for (u32 s = 0; s < 4; ++s)
        EXPECT_EQ(state->stages[s].texture, 0u) << s;
    EXPECT_EQ(state->stages[4].texture, 99u) << "past the units nothing changes";
}

TEST_F(CombinersTest, TheBaseLayoutMultipliesConstantTextureAndVertexAlpha)
{
    device->caps.maxTextureUnits = 4;
    device->fragmentProgramDesc.effectMode = 1;
    device->fragmentProgramDesc.vertexAlphaModulate = 1;
    device->textureAlpha = 1;
    device->finalOpacity = 0.5f;
    EXPECT_TRUE(device->SetupTextureCombiners());
    // 0.5 x 255 is 127.5, and the fraction is dropped; rounding would give 128.
    EXPECT_EQ(state->pending.constantAlpha, 127u);
    EXPECT_EQ(Recipe(0), (std::vector<u32>{1, 6, 9, 0, 8, 9}));
    // Vertex alpha needs a stage of its own after the base texture. The default texture is bound
    // there, although the arguments checked below are 7 and 6.
    EXPECT_EQ(state->stages[1].texture, device->defaultTexture->GetDeviceName());
    EXPECT_EQ(state->stages[1].states.colorOp, 4u);
    EXPECT_EQ(state->stages[1].states.colorArg1, 7u);
    EXPECT_EQ(state->stages[1].states.alphaOp, 0u);
    EXPECT_EQ(state->stages[1].states.alphaArg1, 7u);
    EXPECT_EQ(state->stages[1].states.alphaArg2, 6u);
    EXPECT_EQ(state->stages[2].texture, 0u);
    EXPECT_EQ(state->stages[3].texture, 0u);

    // Puts the marker back, since the first run left the default texture here. The 0 expected at
    // the end then proves that the second run unbound the stage.
    state->stages[1].texture = 99;
    device->finalOpacity = 1.0f;
    EXPECT_TRUE(device->SetupTextureCombiners());
    EXPECT_EQ(state->pending.constantAlpha, 255u);
    // At full opacity the first alpha argument changes from 8 to 6, and the rest of the recipe
    // stays the same.
    EXPECT_EQ(Recipe(0), (std::vector<u32>{1, 6, 9, 0, 6, 9}));
    EXPECT_EQ(state->stages[1].texture, 0u);
}

TEST_F(CombinersTest, BumpStageAndNoCombiners)
{
    // Mode 5 on a driver other than 4: default stage, base, then the bump stage.
    device->caps.maxTextureUnits = 4;
    device->caps.hasBumpEnvMap = 1;
    material->effectIntensity = 0.25f;
    device->fragmentProgramDesc.effectMode = 5;
    EXPECT_TRUE(device->SetupTextureCombiners());
    EXPECT_EQ(state->stages[0].texture, device->defaultTexture->GetDeviceName());
    EXPECT_EQ(state->stages[1].texture, base->GetDeviceName());
    EXPECT_EQ(state->stages[2].states.colorOp, u32(kGFXTextureOpBumpEnvMap));
    const f32 *m = state->stages[2].bumpMatrix;
    // The intensity 0.25 appears in all four entries, positive on the diagonal and negative off
    // it.
    EXPECT_EQ(std::vector<f32>(m, m + 4), (std::vector<f32>{0.25f, -0.25f, -0.25f, 0.25f}));
    EXPECT_EQ(state->stages[3].texture, 0u);

    // Neither combiners nor a stage operation, mode 0: nothing set up, stage 0 unbound.
    device->caps.hasTextureCombiners = 0;
    device->caps.hasStageOperation = 0;
    device->fragmentProgramDesc.effectMode = 0;
    state->stages[0].texture = 99;
    // A marker that must survive: the texture is unbound, but the stage's recipe is left alone.
    state->stages[0].states.colorOp = 33;
    EXPECT_TRUE(device->SetupTextureCombiners());
    EXPECT_EQ(state->stages[0].texture, 0u);
    EXPECT_EQ(state->stages[0].states.colorOp, 33u);
}

TEST_F(CombinersTest, RotationNoiseReservedQueryAndTheProgramPath)
{
    device->caps.maxTextureUnits = 4;
    EXPECT_TRUE(device->SetupRotationNoiseStage(2));
    // Stops here on null, because the following checks read through the pointer. The call is
    // expected to have created the texture and bound it to the stage passed in, 2.
    ASSERT_NE(device->rotationNoiseTexture, nullptr);
    EXPECT_EQ(device->rotationNoiseTexture->GetWidth(), 64);
    EXPECT_EQ(device->rotationNoiseTexture->GetHeight(), 64);
    EXPECT_EQ(device->rotationNoiseTexture->GetFormat(), 3);
    EXPECT_EQ(state->stages[2].texture, device->rotationNoiseTexture->GetDeviceName());
    EXPECT_EQ(state->stages[2].states.texGenMode, 31u);
    EXPECT_FALSE(device->QueryReserved6());

    // The GLES2 device always takes the program path: the combiners' constant stays.
    ASSERT_EQ(device->useFragmentPrograms, 1);
    // An arbitrary marker. With opacity 1 the combiner setup would store 255, as the base layout
    // test shows, so finding 0x1234 afterwards means SetupMaterial did not go that way.
    state->Set(&GFXRenderStates::constantAlpha, 0x1234u);
    device->finalOpacity = 1.0f;
    EXPECT_TRUE(device->SetupMaterial());
    EXPECT_EQ(state->pending.constantAlpha, 0x1234u);
}
} // namespace
