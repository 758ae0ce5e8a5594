// Material set-up of the lit draw: stage order, map resolution and sampling, texture
// coordinates, the program descriptors, the fragment program and its constants.
#include "LitGeometryTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

namespace
{
using MaterialStagesTest = LitGeometryTest;

// Runs the material set-up steps of the lit draw one at a time, without drawing, and checks what
// they write. The tests set material, override and device fields, call a step such as
// SetupEffectMap0Stage, SetupTexCoords or SetupFragmentProgram, and read the result from the
// pending device state, for which Stage is the shortcut to one stage's values. The descriptors
// link the steps: the Build calls fill them from the material and the pass lights, and
// SetupFragmentProgram turns the fragment one into stages, a program and constants. State persists
// between calls, so the cases reset what they depend on.
const GFXStageStates &Stage(const GFXDeviceState *state, u32 i)
{
    return state->stages[i].states;
}

// (u, v) through rows 0 and 1 of a column-major texture matrix.
void Apply(const Matrix44 &m, f32 u, f32 v, f32 out[2])
{
    // The point is taken as (u, v, 0, 1), so elements 12 and 13 are added whole as the offset.
    out[0] = m.m[0] * u + m.m[4] * v + m.m[12];
    out[1] = m.m[1] * u + m.m[5] * v + m.m[13];
}

TEST_F(MaterialStagesTest, StageOrderFollowsTheDescriptor)
{
    GFXMaterial *material = BindMaterial();
    GFXTexture *base = NewTexture(4, 4, 0xFF0000FFu), *effect = NewTexture(4, 4, 0x00FF00FFu);
    GFXTexture *lightmap = NewTexture(4, 4, 0x0000FFFFu);
    material->SetEffectMap0Texture(base);
    material->SetEffectMap1Texture(effect);
    // The field is assigned directly, so the reference it holds has to be added by hand.
    device->lightmapTexture = lightmap;
    lightmap->AddRef();

    // The lightmap takes stage 0, then effect map 0.
    device->fragmentProgramDesc = {};
    // The descriptor is filled by hand, so the stage order is tested apart from the rules that
    // derive it from a material.
    device->fragmentProgramDesc.lightmap = 1;
    device->fragmentProgramDesc.effectMode = 1;
    ASSERT_TRUE(device->SetupFragmentProgram());
    EXPECT_EQ(state->stages[0].texture, lightmap->GetDeviceName());
    // Clamped and without mipmaps, whatever the material asks for its own maps.
    EXPECT_EQ(Stage(state, 0).addressU, 21u);
    EXPECT_EQ(Stage(state, 0).mipFilter, 26u);
    EXPECT_EQ(state->stages[1].texture, base->GetDeviceName());

    // Mode 5: effect map 1 on the lower stage.
    device->fragmentProgramDesc = {};
    device->fragmentProgramDesc.effectMode = 5;
    ASSERT_TRUE(device->SetupFragmentProgram());
    EXPECT_EQ(state->stages[0].texture, effect->GetDeviceName());
    EXPECT_EQ(state->stages[1].texture, base->GetDeviceName());

    // A material without maps has no effect-map stage.
    GFXMaterial *plain = BindMaterial();
    plain->SetLightingEnabled(true);
    device->BuildFragmentDescriptor();
    EXPECT_EQ(device->fragmentProgramDesc.effectMode, 0);
    // The earlier cases left stages counted; from zero, a count still at zero shows that none was
    // added.
    state->stageCount = 0;
    ASSERT_TRUE(device->SetupFragmentProgram());
    EXPECT_EQ(state->stageCount, 0u);
}

TEST_F(MaterialStagesTest, MapsResolveThroughOverridesAndSampleByTheMaterialModes)
{
    GFXMaterial *material = BindMaterial();
    // Four levels, 8, 4, 2 and 1 pixels wide, so that the mipmap filter, bias and anisotropy
    // apply.
    GFXTexture *own = NewTexture(8, 8, 0xFF0000FFu, 4);
    material->SetEffectMap0Texture(own);
    material->filteringMode = 2;
    device->mipmapBias = -0.5f;
    device->textureAnisotropy = 4;

    // A clip override without frames falls back to the material's own map.
    GFXTextureClip *clip = nullptr;
    Resource *made = nullptr;
    ASSERT_TRUE(GFXTextureClip::Create(&made));
    clip = static_cast<GFXTextureClip *>(made);
    // The clip must be kept alive by the override, since the test drops its own reference before
    // the stage is set up.
    device->SetEffectMap0Override(clip, kMapTypeTextureClip);
    clip->Release();
    device->SetupEffectMap0Stage(0);
    EXPECT_EQ(state->stages[0].texture, own->GetDeviceName());
    EXPECT_EQ(Stage(state, 0).mipFilter, 28u);
    EXPECT_EQ(Stage(state, 0).filter, 30u);
    EXPECT_EQ(Stage(state, 0).maxAnisotropy, 4u);
    EXPECT_EQ(Stage(state, 0).lodBias, -0.5f);
    ResetMaterialOverrides(device);

    // A texture of one level samples without mipmaps and without bias.
    GFXTexture *flat = NewTexture(8, 8, 0x00FF00FFu, 1);
    device->SetEffectMap0Override(flat, kMapTypeTexture);
    device->SetupEffectMap0Stage(0);
    EXPECT_EQ(state->stages[0].texture, flat->GetDeviceName());
    EXPECT_EQ(Stage(state, 0).mipFilter, 26u);
    EXPECT_EQ(Stage(state, 0).lodBias, 0.0f);
    ResetMaterialOverrides(device);

    // A mipmapped normal map on a nearest-filtered material: trilinear; as specular map the
    // material's nearest filtering stays.
    material->filteringMode = 0;
    material->SetNormalMapTexture(own);
    material->SetSpecularMapTexture(own);
    device->SetupNormalMapStage(1);
    EXPECT_EQ(Stage(state, 1).mipFilter, 28u);
    EXPECT_EQ(Stage(state, 1).filter, 30u);
    device->SetupSpecularMapStage(2);
    EXPECT_EQ(Stage(state, 2).mipFilter, 24u);
    EXPECT_EQ(Stage(state, 2).filter, 29u);
    // The device still allows an anisotropy of 4, but nearest filtering takes none of it.
    EXPECT_EQ(Stage(state, 2).maxAnisotropy, 1u);

    // Addressing: 0 repeat, 1 clamp, 2 mirrored.
    const u32 expected[3] = {19, 21, 20};
    for (u8 mode = 0; mode < 3; ++mode)
    {
        material->addressingMode = mode;
        // Set directly on a spare stage; both axes must follow the material's one addressing mode.
        device->SetStageSampling(material, 3, false, false);
        EXPECT_EQ(Stage(state, 3).addressU, expected[mode]);
        EXPECT_EQ(Stage(state, 3).addressV, expected[mode]);
    }
}

TEST_F(MaterialStagesTest, TheScreenCopyIsTakenAgainAndClampedUnlessAFramebufferIsBound)
{
    GFXMaterial *material = BindMaterial();
    material->SetEffectMap0Kind6(true);
    // Mirrored addressing is asked for so that the clamp found below cannot have come from the
    // material.
    material->addressingMode = 2;
    GFXRenderTarget *target = device->GetMainRenderTarget();
    // A viewport covering the middle half of the width, so a missing transform would show in u.
    target->viewport = {0.25f, 0.0f, 0.5f, 1.0f};
    device->SetupEffectMap0Stage(0);
    ASSERT_NE(target->effectColorTextures[0], nullptr);
    EXPECT_EQ(state->stages[0].texture, target->effectColorTextures[0]->GetDeviceName());
    EXPECT_EQ(Stage(state, 0).addressU, 21u);
    // The UV transform takes the viewport: u' = 0.5 u + 0.25.
    EXPECT_EQ(Stage(state, 0).textureMatrixEnable, 1u);
    f32 uv[2];
    // At the right edge u' = 0.5 * 1 + 0.25 = 0.75, while v keeps its value because the viewport
    // has full height.
    Apply(state->stages[0].textureMatrix, 1.0f, 1.0f, uv);
    EXPECT_FLOAT_EQ(uv[0], 0.75f);
    EXPECT_FLOAT_EQ(uv[1], 1.0f);
    // The viewport must be worked into the matrix without being written back, or the next draw
    // would apply it twice.
    EXPECT_EQ(device->overrides.uvScale[0].x, 1.0f) << "the override fields stay";
    // Every such draw copies again.
    target->effectFlags &= ~kEffectColorCopyCurrent;
    device->SetupEffectMap0Stage(0);
    EXPECT_NE(target->effectFlags & kEffectColorCopyCurrent, 0u);

    // With an offscreen framebuffer bound: the default texture.
    GFXTexture *color = GFXTexture::CreateTemporary();
    ASSERT_TRUE(color->CreateColor(16, 16, GFXTexture::kUsageRenderTexture, 0, 0, nullptr, 0, 1));
    owned.push_back(color);
    GFXTexture *depth = GFXTexture::CreateTemporary();
    ASSERT_TRUE(depth->CreateDepth(16, 16, GFXTexture::kUsageRenderBuffer, 0, 0));
    owned.push_back(depth);
    u32 framebuffer = 0;
    ASSERT_TRUE(device->CreateFramebuffer(color, depth, &framebuffer));
    // From here the screen copy is not taken, even though the material still asks for it.
    ASSERT_TRUE(device->BindFramebuffer(framebuffer));
    device->SetupEffectMap0Stage(0);
    EXPECT_EQ(state->stages[0].texture, device->defaultTexture->GetDeviceName());
    // Unbound before it is destroyed, so the device is not left with a framebuffer that no longer
    // exists.
    device->UnbindFramebuffer();
    device->DestroyFramebuffer(&framebuffer);
    target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
}

TEST_F(MaterialStagesTest, TextureCoordinatesAndTheirMatrix)
{
    GFXMaterial *material = BindMaterial();
    // The generator has to exist before GetTexGen can hand it out.
    ASSERT_TRUE(material->GetOrCreateTexGen());
    GFXTexGen *texGen = material->GetTexGen(0);
    const GFXUVRotation none = {0.0f, 0.0f, 0.0f};
    f32 uv[2];

    // Mode 0 with offset (0.5, 0): no generation, a matrix adding 0.5 to u.
    {
        const f32 offset[2] = {0.5f, 0.0f}, scale[2] = {1.0f, 1.0f};
        // A known starting value; mode 0 has to leave the stage at 31.
        state->SetStage(0, &GFXStageStates::texGenMode, 31u);
        device->SetupTexCoords(texGen, offset, scale, none, 0);
        EXPECT_EQ(Stage(state, 0).texGenMode, 31u);
        EXPECT_EQ(device->vertexProgramDesc.texMatrix[0], 1);
        Apply(state->stages[0].textureMatrix, 0.25f, 0.75f, uv);
        EXPECT_FLOAT_EQ(uv[0], 0.75f);
        EXPECT_FLOAT_EQ(uv[1], 0.75f);
    }
    // Scale (2, 2), offset (0.1, 0): u' = 2u + 0.1; with a tiny rotation about (0.5, 0.5) the
    // offset goes first: u' = 0.5 + 2 (u + 0.1 - 0.5).
    {
        const f32 offset[2] = {0.1f, 0.0f}, scale[2] = {2.0f, 2.0f};
        device->SetupTexCoords(texGen, offset, scale, none, 1);
        Apply(state->stages[1].textureMatrix, 0.3f, 0.0f, uv);
        // Scale before offset: 2 * 0.3 + 0.1 = 0.7.
        EXPECT_FLOAT_EQ(uv[0], 0.7f);
        // The rotation is tiny but not zero, which is enough to choose the other order while
        // hardly moving the result. With v at the centre, 0.5, the angle adds nothing from v to u.
        device->SetupTexCoords(texGen, offset, scale, GFXUVRotation{0.5f, 0.5f, 1e-3f}, 1);
        Apply(state->stages[1].textureMatrix, 0.3f, 0.5f, uv);
        // 0.5 + 2 * (0.3 + 0.1 - 0.5) = 0.3, far from the 0.7 of the unrotated case, so the two
        // orders cannot be confused.
        EXPECT_NEAR(uv[0], 0.5f + 2.0f * (0.3f + 0.1f - 0.5f), 1e-3f);
    }
    // Identity with no animation leaves the stage without a matrix.
    device->vertexProgramDesc = {};
    {
        const f32 offset[2] = {0.0f, 0.0f}, scale[2] = {1.0f, 1.0f};
        // Starts switched off, so the check shows that an identity transform does not switch it
        // on.
        state->SetStage(2, &GFXStageStates::textureMatrixEnable, 0u);
        device->SetupTexCoords(texGen, offset, scale, none, 2);
        EXPECT_EQ(Stage(state, 2).textureMatrixEnable, 0u);
        EXPECT_EQ(device->vertexProgramDesc.texMatrix[2], 0);

        // Generation modes: the stage mode, the descriptor byte and the rows of 2 to 8.
        Matrix44 model;
        model.SetIdentity();
        // Sixteen different values, so a wrong row or a missed transpose cannot match by chance.
        for (u32 i = 0; i < 16; ++i)
            model.m[i] = f32(i + 1);
        device->modelMatrix = model;
        const struct
        {
            u8 mode;
            u32 texGenMode;
            u8 byte;
            s8 row0, row1; // source rows, -1 for none
            // Set for modes 6 to 8, whose rows come from the identity instead of the model matrix.
            bool object;
        } cases[] = {{1, 32, 1, -1, -1, false}, {2, 35, 2, 0, 1, false},   {3, 35, 2, 1, 2, false},
                     {4, 35, 2, 0, 2, false},   {5, 36, 3, -1, -1, false}, {6, 35, 2, 0, 1, true},
                     {7, 35, 2, 1, 2, true},    {8, 35, 2, 0, 2, true}};
        for (const auto &c : cases)
        {
            texGen->mode = c.mode;
            device->SetupTexCoords(texGen, offset, scale, none, 3);
            EXPECT_EQ(Stage(state, 3).texGenMode, c.texGenMode) << int(c.mode);
            EXPECT_EQ(device->vertexProgramDesc.texGen[3], c.byte) << int(c.mode);
            // Modes 1 and 5 name no source rows, so just the stage mode and the descriptor byte
            // are checked.
            if (c.row0 < 0)
                continue;
            Matrix44 source;
            source.SetIdentity();
            if (!c.object)
                source = model;
            const f32 *stored = state->stages[3].texGenMatrix.m;
            for (u32 k = 0; k < 4; ++k)
            {
                // A source row is gathered across the columns and stored as four neighbours. Mode
                // 3 takes rows 1 and 2 of the model: 2, 6, 10, 14 and then 3, 7, 11, 15.
                EXPECT_EQ(stored[k], source.m[4 * k + u32(c.row0)]) << int(c.mode);
                EXPECT_EQ(stored[4 + k], source.m[4 * k + u32(c.row1)]) << int(c.mode);
            }
        }
    }
    // Animation reads the waves at the frame timer's seconds: U offset = 0.25 constant,
    // V scale = 3 constant.
    {
        texGen->mode = 0;
        // Two of the waves are switched on; the offset in v and the scale in u stay at the values
        // passed in.
        texGen->animationBits = GFXTexGen::kAnimateOffsetU | GFXTexGen::kAnimateScaleV;
        texGen->waves[GFXTexGen::kOffsetU].base = 0.25f;
        texGen->waves[GFXTexGen::kScaleV].base = 3.0f;
        const f32 offset[2] = {0.0f, 0.0f}, scale[2] = {1.0f, 1.0f};
        device->SetupTexCoords(texGen, offset, scale, none, 0);
        // u' = 0.5 + 0.25 = 0.75 and v' = 0.5 * 3 = 1.5.
        Apply(state->stages[0].textureMatrix, 0.5f, 0.5f, uv);
        EXPECT_FLOAT_EQ(uv[0], 0.75f);
        EXPECT_FLOAT_EQ(uv[1], 1.5f);
    }
}

TEST_F(MaterialStagesTest, DescriptorsOfOneDirectionalLight)
{
    GFXMaterial *material = BindMaterial();
    material->SetLightingEnabled(true);
    material->diffuse = 0x808080FFu;
    material->specular = 0x404040FFu;
    BindCube();
    const GFXLight *sun = AddLight(kGFXLightDirectional, {1.0f, -2.0f, -0.5f}, 0xFF8040FFu);
    // Put straight into the pass list, which the descriptors count; DrawGeometry would otherwise
    // fill it when it splits the lights.
    device->passDirectionalLights.Add(sun);
    Matrix44 view;
    view.SetIdentity();
    // A rotation of 90 degrees about y with a translation.
    view.m[0] = 0.0f;
    view.m[2] = -1.0f;
    view.m[8] = 1.0f;
    view.m[10] = 0.0f;
    // The translation must not reach the light, since a direction is only rotated.
    view.m[14] = -5.0f;
    device->SetViewProjection(view, nullptr);

    device->SetupDrawState();
    device->BuildVertexDescriptor();
    device->BuildFragmentDescriptor();
    EXPECT_EQ(device->vertexProgramDesc.dirLights, 1);
    EXPECT_EQ(device->vertexProgramDesc.perPixelLighting, 0);
    EXPECT_EQ(device->vertexProgramDesc.specular, 1);
    // Lit per vertex, the light must not be counted for the fragment program too, or it would be
    // applied twice.
    EXPECT_EQ(device->fragmentProgramDesc.ppDirLights + device->fragmentProgramDesc.ppPointLights +
                  device->fragmentProgramDesc.ppFlatPointLights,
              0);
    EXPECT_EQ(device->fragmentProgramDesc.litByVertexColor, 1);
    ASSERT_TRUE(device->SetupFragmentProgram());
    // Slot 5 receives the light's direction in the per-pixel case below, so it has to be untouched
    // here.
    EXPECT_FALSE(state->fragmentConstants.IsDirty(5));

    // Per pixel: the material asks and the renderer allows.
    device->ResetDrawState();
    material->SetMaterialFlag(0x80000, true);
    device->perPixelLightingAllowed = 1;
    device->SetupDrawState();
    device->BuildVertexDescriptor();
    device->BuildFragmentDescriptor();
    EXPECT_EQ(device->vertexProgramDesc.perPixelLighting, 1);
    EXPECT_EQ(device->vertexProgramDesc.dirLights + device->vertexProgramDesc.pointLights +
                  device->vertexProgramDesc.flatPointLights,
              0);
    EXPECT_EQ(device->fragmentProgramDesc.ppDirLights, 1);
    EXPECT_EQ(device->fragmentProgramDesc.ppSpecular, 1);
    ASSERT_TRUE(device->SetupFragmentProgram());
    // Independent: d = the view's rotation of the direction, normalised.
    const f32 len = std::sqrt(1.0f + 4.0f + 0.25f);
    // The view turns (x, y, z) into (z, y, -x), so (1, -2, -0.5) becomes (-0.5, -2, -1); its
    // length is the square root of 5.25, about 2.29.
    const f32 d[3] = {-0.5f / len, -2.0f / len, -1.0f / len};
    const f32 *dir = state->fragmentConstants.values[5];
    EXPECT_EQ(state->fragmentConstants.indices[5], 15);
    // Stored negated, pointing from the surface towards the light, as a diffuse dot product needs
    // it.
    EXPECT_NEAR(dir[0], -d[0], 1e-5f);
    EXPECT_NEAR(dir[1], -d[1], 1e-5f);
    EXPECT_NEAR(dir[2], -d[2], 1e-5f);
    // The half vector adds the view direction (0, 0, 1) to the direction towards the light and is
    // then normalised.
    const f32 h[3] = {-d[0], -d[1], 1.0f - d[2]};
    const f32 hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    const f32 *half = state->fragmentConstants.values[6];
    EXPECT_EQ(state->fragmentConstants.indices[6], 16);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_NEAR(half[i], h[i] / hl, 1e-5f);
    const f32 *color = state->fragmentConstants.values[7];
    EXPECT_EQ(state->fragmentConstants.indices[7], 17);
    // The light's colour is multiplied by the material's diffuse beforehand: red 1.0 * 0.502,
    // green 0.502 * 0.502 = 0.252, blue 0.251 * 0.502 = 0.126.
    EXPECT_NEAR(color[0], 1.0f * 128.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(color[1], (128.0f / 255.0f) * (128.0f / 255.0f), 1e-5f);
    EXPECT_NEAR(color[2], (64.0f / 255.0f) * (128.0f / 255.0f), 1e-5f);
}

TEST_F(MaterialStagesTest, EffectModesFogShininessAndLaterPasses)
{
    GFXMaterial *material = BindMaterial();
    material->SetLightingEnabled(true);
    GFXTexture *base = NewTexture(4, 4, 0xFFFFFFFFu);
    material->SetEffectMap0Texture(base);
    material->SetEffectMap1Texture(base);
    material->shininess = 255;
    material->fifthColor = 0x10203040u;
    BindCube();

    // Mode 3 needs vertex colours.
    material->SetBlendingMode(3);
    // Without a colour stream, mode 3 has no vertex colours to blend by and falls back to mode 1.
    device->colorStreamBound = 0;
    device->BuildFragmentDescriptor();
    EXPECT_EQ(device->fragmentProgramDesc.effectMode, 1);
    device->colorStreamBound = 1;
    device->BuildFragmentDescriptor();
    EXPECT_EQ(device->fragmentProgramDesc.effectMode, 3);
    // Mode 7 in a later pass.
    material->SetBlendingMode(7);
    device->subsequentPass = 1;
    device->BuildFragmentDescriptor();
    EXPECT_EQ(device->fragmentProgramDesc.effectMode, 1);
    // The Fresnel term belongs to the first pass; the later ones are added on top and would count
    // it again.
    EXPECT_EQ(device->fragmentProgramDesc.fresnel[1], 0);
    device->subsequentPass = 0;
    device->BuildFragmentDescriptor();
    EXPECT_EQ(device->fragmentProgramDesc.fresnel[1], 1);
    // One texture unit: modes 2 to 10 become 1.
    const u32 units = device->caps.maxTextureUnits;
    device->caps.maxTextureUnits = 1;
    for (u8 mode = 2; mode <= 10; ++mode)
    {
        // The maps stay set on the material, so the fallback comes from the unit limit alone.
        material->SetBlendingMode(mode);
        device->BuildFragmentDescriptor();
        EXPECT_EQ(device->fragmentProgramDesc.effectMode, 1) << int(mode);
        EXPECT_EQ(device->fragmentProgramDesc.normalMap + device->fragmentProgramDesc.specularMap +
                      device->fragmentProgramDesc.lightmap,
                  0);
    }
    // Put back before the remaining checks, which need the usual number of units.
    device->caps.maxTextureUnits = units;

    // Fog constant and shininess; a later pass has black fog and no lightmap or vertex colour.
    material->SetBlendingMode(1);
    device->fogEnabled = 1;
    device->fogDensity = 0.25f;
    device->fogColor = 0x336699FFu;
    device->SetupDrawState();
    device->BuildVertexDescriptor();
    device->BuildFragmentDescriptor();
    ASSERT_TRUE(device->SetupFragmentProgram());
    // This points into the constants themselves, so the same pointer shows the new values after
    // the later pass is set up.
    const f32 *fog = state->fragmentConstants.values[2];
    EXPECT_EQ(state->fragmentConstants.indices[2], 1);
    EXPECT_FLOAT_EQ(fog[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(fog[2], 0x99 / 255.0f);
    // The density is scaled for a base-2 exponential: 0.25 * 1.442695 = 0.361.
    EXPECT_FLOAT_EQ(fog[3], 0.25f * 1.442695f);
    // The top of the range: 255 / 255 * 128 = 128.
    EXPECT_FLOAT_EQ(state->fragmentConstants.values[3][3], 128.0f);
    EXPECT_FLOAT_EQ(state->fragmentConstants.values[4][3], 0x40 / 255.0f);
    device->ResetDrawState();
    device->subsequentPass = 1;
    device->BuildVertexDescriptor();
    device->BuildFragmentDescriptor();
    ASSERT_TRUE(device->SetupFragmentProgram());
    // Fog in an additive pass has to fade the light towards black; with its own colour it would
    // brighten the picture once per pass.
    EXPECT_EQ(fog[0] + fog[1] + fog[2], 0.0f);
    EXPECT_EQ(device->vertexProgramDesc.lightmapCoords + device->fragmentProgramDesc.lightmap +
                  device->vertexProgramDesc.vertexColor + device->fragmentProgramDesc.fresnel[1],
              0);
    device->subsequentPass = 0;
}

TEST_F(MaterialStagesTest, SkinningWeightsAndARememberedFailure)
{
    GFXMaterial *material = BindMaterial();
    (void)material;
    // A buffer with weights: present, skinned on the CPU (the device sets no GPU skinning).
    GFXVertexBuffer *skinned = nullptr;
    u8 format = 0;
    // Takes the first format that has weights; a negative offset means the element is absent. Ids
    // start at 1, so 0 can stand for none found.
    for (u8 id = 1; id <= kGFXVertexFormatLast && !format; ++id)
    {
        if (GFXVertexFormat::Get(id).offsets[kGFXVertexWeights] >= 0)
            format = id;
    }
    ASSERT_NE(format, 0);
    ASSERT_TRUE(GFXVertexBuffer::Create(format, 0, 0, 3, &skinned));
    Bind(device->vertexBuffer, skinned);
    device->BuildVertexDescriptor();
    // The weights are not passed to the vertex program, though the draw is still marked as
    // skinned.
    EXPECT_EQ(device->vertexProgramDesc.skinWeights, 0);
    EXPECT_EQ(device->drawIsSkinned, 1);
    EXPECT_EQ(device->gpuSkinning, 0);

    // A fragment key recorded as failed: false at once, nothing compiled.
    device->fragmentProgramDesc = {};
    device->fragmentProgramDesc.fog = 1;
    // The key must come from the same descriptor that SetupFragmentProgram will read, or the
    // recorded failure would not be found.
    const u64 key = device->ComputeFragmentProgramKey(device->fragmentProgramDesc);
    device->genericFragmentPrograms.Add(key, {-1, 0});
    const u32 compiled = device->frameStatistics.compiledShaders;
    EXPECT_FALSE(device->SetupFragmentProgram());
    // An unchanged count shows that the failure is remembered and not tried again on each draw.
    EXPECT_EQ(device->frameStatistics.compiledShaders, compiled);
}
} // namespace
