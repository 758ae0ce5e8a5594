// The per-draw render state of the lit draw (order, culling, blending, depth bias, colours,
// lights, overlay blend modes), the material overrides and the reset after each draw.
#include "LitGeometryTestSupport.h"

namespace
{
using PerDrawStateTest = LitGeometryTest;

// Builds a pure scale matrix. A negative x factor mirrors the model, which is how the culling
// cases reverse the winding.
Matrix44 Scaled(f32 x, f32 y, f32 z)
{
    Matrix44 m;
    m.SetIdentity();
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

// The factor is first turned into a whole number of 255ths, then each byte moves by a truncated
// step. For 0.25 the factor is 63: byte 0xFF toward 0 loses 63 and becomes 0xC0, and 0x80 loses 31
// (31.6 truncated) and becomes 0x61.
TEST(LerpColorOverrideTest, BlendsEachByteByTheTruncatedFactor)
{
    struct Case
    {
        u32 color, target;
        // Factors very close to 0 or 1 count as exactly that. Without this, 0.9999995 would
        // truncate to 254 / 255 and miss the target colour by a step in some bytes.
        f32 factor;
        u32 expected;
    } cases[] = {
        {0x00000000u, 0xFFFFFFFFu, 0.5f, 0x7F7F7F7Fu},
        {0x12345678u, 0xFFFFFFFFu, 0.9e-6f, 0x12345678u},
        {0x12345678u, 0xABCDEF01u, 0.9999995f, 0xABCDEF01u},
        {0xFF000080u, 0x00FF0000u, 0.25f, 0xC03F0061u},
        // A NaN factor leaves the colour; a huge one takes the override whole.
        {0x10203040u, 0x00000000u, std::nanf(""), 0x10203040u},
        {0x10203040u, 0x00000000u, 1e30f, 0x00000000u},
    };
    for (const Case &c : cases)
    {
        // The function changes its first argument in place, so it gets a copy and the case stays
        // intact for the message.
        u32 color = c.color;
        GFXDevice::LerpColorOverride(color, c.target, c.factor);
        EXPECT_EQ(color, c.expected) << std::hex << c.color << " toward " << c.target << " by " << c.factor;
    }
}

TEST_F(PerDrawStateTest, TheStepsLeaveLessEqualDepthAndTheCullingFollowsTheModelMatrix)
{
    GFXMaterial *material = BindMaterial();
    struct Case
    {
        // Inverting, flipping and a mirrored model each swap the culled face: an odd number of
        // them culls front faces, an even number back faces. Two-sided switches culling off,
        // except when culling is inverted, where front faces are still culled.
        bool twoSided, invert, flip;
        Matrix44 model;
        u32 cullEnable, cullFace;
    } cases[] = {
        {true, false, false, Scaled(1, 1, 1), 0, kGFXCullBack},
        {true, true, false, Scaled(1, 1, 1), 1, kGFXCullFront},
        {false, false, false, Scaled(-1, 1, 1), 1, kGFXCullFront},
        {false, false, true, Scaled(-1, 1, 1), 1, kGFXCullBack},
        {false, true, true, Scaled(-1, 1, 1), 1, kGFXCullFront},
    };
    for (const Case &c : cases)
    {
        material->SetTwoSided(c.twoSided);
        device->invertCulling = c.invert;
        device->flipRendering = c.flip;
        device->modelMatrix = c.model;
        // Starts from another depth function, so that the less-equal result can only come from
        // SetupDrawState in this very round.
        state->Set(&GFXRenderStates::depthFunc, 0u);
        EXPECT_TRUE(device->SetupDrawState());
        EXPECT_EQ(state->pending.depthFunc, u32(kGFXCompareLessEqual));
        EXPECT_EQ(state->pending.cullEnable, c.cullEnable);
        EXPECT_EQ(state->pending.cullFace, c.cullFace);
        // A factor of -1 mirrors without changing lengths, so normals need no renormalising. The
        // scale by 2 below is the case that sets nonUnitScale.
        EXPECT_EQ(state->pending.normalizeNormals, 0u);
    }
    device->modelMatrix = Scaled(2, 1, 1);
    device->SetupCulling();
    EXPECT_EQ(device->nonUnitScale, 1);
    // With the flip byte the projection's column 1 is negated.
    device->projectionMatrix.SetIdentity();
    device->flipRendering = 1;
    device->SetupTransforms();
    // The flip negates y only, so element 0 must keep its 1.
    EXPECT_EQ(state->projectionMatrix.m[5], -1.0f);
    EXPECT_EQ(state->projectionMatrix.m[0], 1.0f);
}

// The steps share one material and build on each other: flags, threshold and texture set in one
// step stay in force until a later one changes them.
TEST_F(PerDrawStateTest, BlendingAndAlphaTestFollowTheMaterialAndThePass)
{
    GFXMaterial *material = BindMaterial();
    device->opacity = 1.0f;
    // Opacity override 0.5 on an opaque material that writes depth, alpha reference 0.
    material->SetDepthWrite(true);
    material->opacityThreshold = 0;
    device->overrides.opacity = 0.5f;
    // The override counts by its factor: 1 takes the 0.5 whole, and 0 further down leaves the
    // device opacity of 1.
    device->overrides.opacityFactor = 1.0f;
    device->SetupBlending();
    EXPECT_EQ(device->translucent, 1);
    EXPECT_FLOAT_EQ(device->finalOpacity, 0.5f);
    EXPECT_EQ(state->pending.blendEnable, 1u);
    EXPECT_EQ(state->pending.blendSrc, u32(kGFXBlendSrcAlpha));
    EXPECT_EQ(state->pending.blendDst, u32(kGFXBlendInvSrcAlpha));
    EXPECT_EQ(state->pending.alphaTestEnable, 1u);
    EXPECT_EQ(state->pending.alphaFunc, u32(kGFXCompareGreater));
    EXPECT_EQ(state->pending.alphaRef, 0.0f);
    EXPECT_EQ(state->pending.depthWriteEnable, 1u);
    material->opacityThreshold = 51;
    device->SetupBlending();
    // The threshold is a byte, so 51 becomes 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(state->pending.alphaRef, 0.2f);

    // Additive and fully opaque: one / one without alpha test.
    device->overrides.opacityFactor = 0.0f;
    material->SetMaterialFlag(0x40, true);
    device->SetupBlending();
    EXPECT_EQ(device->translucent, 0);
    EXPECT_EQ(state->pending.blendSrc, u32(kGFXBlendOne));
    EXPECT_EQ(state->pending.blendDst, u32(kGFXBlendOne));
    EXPECT_EQ(state->pending.alphaTestEnable, 0u);
    // Cleared again, as the additive blend factors would otherwise carry over into the second-pass
    // check.
    material->SetMaterialFlag(0x40, false);

    // The second light pass of an alpha-blended material: source alpha / one, black fog, no
    // depth writes and, with reference 0, no alpha test.
    GFXTexture *alphaTexture = NewTexture(4, 4, 0xFFFFFF80u);
    material->SetEffectMap0Texture(alphaTexture);
    material->opacityThreshold = 0;
    device->fogEnabled = 1;
    device->fogDensity = 0.5f;
    device->fogColor = 0x336699FFu;
    device->subsequentPass = 1;
    device->SetupBlending();
    device->SetupFog();
    EXPECT_EQ(device->textureAlpha, 1);
    EXPECT_EQ(state->pending.blendSrc, u32(kGFXBlendSrcAlpha));
    EXPECT_EQ(state->pending.blendDst, u32(kGFXBlendOne));
    // The second pass wins over the material, which still has depth writing switched on.
    EXPECT_EQ(state->pending.depthWriteEnable, 0u);
    EXPECT_EQ(state->pending.alphaTestEnable, 0u);
    // The pass is added to what is already in the frame buffer, so a coloured fog would be counted
    // once more with each light pass. Black adds nothing.
    EXPECT_EQ(state->pending.fogColor, 0x000000FFu);
    device->subsequentPass = 0;
    device->SetupFog();
    EXPECT_EQ(state->pending.fogColor, 0x336699FFu);

    // Alpha mode 1 on an opaque draw tests alpha without blending.
    material->SetAlphaField(1);
    device->SetupBlending();
    EXPECT_EQ(state->pending.blendEnable, 0u);
    EXPECT_EQ(state->pending.alphaTestEnable, 1u);

    // Without a material nothing blends and the opacity is whole.
    Bind(device->material, static_cast<GFXMaterial *>(nullptr));
    device->SetupBlending();
    EXPECT_EQ(device->finalOpacity, 1.0f);
    EXPECT_EQ(state->pending.blendEnable, 0u);
}

// A bias of 0.5e-6 counts as none and leaves the offset off, whereas wireframe switches the offset
// on even with a bias of 0. The line width is passed on in solid mode too.
TEST_F(PerDrawStateTest, DepthBiasFillModeAndLineWidth)
{
    struct Case
    {
        bool wireframe;
        f32 bias;
        u32 offsetEnable;
        f32 offset;
        u32 fill;
    } cases[] = {
        {false, 0.5e-6f, 0, 0.0f, kGFXFillSolid},
        {false, -1.0f, 1, -1.0f, kGFXFillSolid},
        {true, 0.0f, 1, 0.0f, kGFXFillWireframe},
    };
    device->lineWidth = 3.0f;
    for (const Case &c : cases)
    {
        device->wireframe = c.wireframe;
        device->passDepthBias = c.bias;
        device->SetupDepthBias();
        EXPECT_EQ(state->pending.polygonOffsetEnable, c.offsetEnable) << c.bias;
        EXPECT_EQ(state->pending.polygonOffset, c.offset);
        EXPECT_EQ(state->pending.fillMode, c.fill);
        EXPECT_EQ(state->pending.lineWidth, 3.0f);
    }
}

// The viewport is half as high as it is wide, which gives 0.5; a rotation by 90 degrees exchanges
// the sides and gives 1 / 0.5 = 2.
TEST_F(PerDrawStateTest, ViewportRotationInvertsTheAspect)
{
    GFXRenderTarget *target = device->GetMainRenderTarget();
    target->viewport = {0.0f, 0.0f, 1.0f, 0.5f};
    device->UpdateViewport(1.0f);
    EXPECT_FLOAT_EQ(device->aspectRatio, 0.5f);
    device->screenRotation = 90;
    device->UpdateViewport(1.0f);
    EXPECT_FLOAT_EQ(device->aspectRatio, 2.0f);
    // Rotation and viewport go back to their defaults because both were changed on the device and
    // its main target, not on copies.
    device->screenRotation = 0;
    target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
}

// Runs from no material through an unlit to a lit one. The order matters, since the lights,
// overrides and flags added on the way are never removed.
TEST_F(PerDrawStateTest, MaterialColoursAndTheLightArrays)
{
    // Without material or lights: the constant grey.
    device->SetupMaterialColors();
    EXPECT_EQ(state->pending.colorSource, u32(kGFXColorSourceConstant));
    EXPECT_EQ(state->pending.baseColor, 0x808080FFu);

    GFXMaterial *material = BindMaterial();
    material->emissive = 0x102030FFu;
    material->ambient = 0x80FF4040u;
    material->diffuse = 0x406080FFu;
    material->specular = 0x204060FFu;
    material->shininess = 64;
    device->ambientColor = 0xFF8000FFu;
    // Unlit: E = min(255, emissive + ambient x device ambient / 255) per channel.
    device->SetupMaterialColors();
    // Red is 0x10 + 0x80 x 255 / 255 = 0x90, green 0x20 + 0xFF x 0x80 / 255 = 0xA0, and blue stays
    // 0x30 because the device ambient has no blue.
    EXPECT_EQ(state->pending.emissiveColor, 0x90A030FFu);
    EXPECT_EQ(state->pending.baseColor, 0x90A030FFu);
    EXPECT_EQ(state->pending.colorSource, u32(kGFXColorSourceMaterial));

    const GFXLight *sun = AddLight(kGFXLightDirectional, {0, 0, -1}, 0xFFFFFFFFu);
    const GFXLight *lamp = AddLight(1, {1, 2, 3}, 0xFF0000FFu, 0, 7.0f);
    const GFXLight *second = AddLight(1, {4, 5, 6}, 0x00FF00FFu, kGFXLightSecondPointList, 9.0f);
    // The pass lists are filled by hand here, and SetupLights below reads them.
    device->passDirectionalLights.Add(sun);
    device->passPointLights.Add(lamp);
    device->passSecondPointLights.Add(second);
    // Half of the override 1.0 is mixed with half of the material's 64 / 255, and the result is
    // scaled to 128.
    device->overrides.shininess = 1.0f;
    device->overrides.shininessFactor = 0.5f;
    device->SetupMaterialColors();
    EXPECT_EQ(state->pending.ambientColor, 0u);
    EXPECT_EQ(state->pending.diffuseColor, 0x406080FFu);
    EXPECT_EQ(state->pending.specularColor, 0x204060FFu);
    // (0.5 + 0.5 x 64 / 255) x 128 = 80.06.
    EXPECT_EQ(state->pending.shininess, 80u);
    // A lit material with a colour stream drops the emissive term.
    material->SetLightingEnabled(true);
    GFXVertexBuffer *colors = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatColorStream, 0, 0, 4, &colors));
    Bind(device->colorStream, colors);
    device->SetupMaterialColors();
    EXPECT_EQ(state->pending.emissiveColor, 0u);

    // Per-vertex lights in list order, world space; per-pixel lighting turns lighting off.
    device->useFragmentPrograms = 1;
    device->SetupLights();
    EXPECT_EQ(state->pending.lightingEnable, 1u);
    ASSERT_EQ(state->directionalLights.count, 1u);
    EXPECT_EQ(state->directionalLights.items[0].direction, (Vector3{0, 0, -1}));
    // The second point list is appended to the first, so the lamp comes first and the green light
    // second.
    ASSERT_EQ(state->pointLights.count, 2u);
    EXPECT_EQ(state->pointLights.items[0].position, (Vector3{1, 2, 3}));
    EXPECT_EQ(state->pointLights.items[0].range, 7.0f);
    EXPECT_EQ(state->pointLights.items[1].color, 0x00FF00FFu);
    material->SetMaterialFlag(0x80000, true);
    device->perPixelLightingAllowed = 1;
    device->SetupLights();
    EXPECT_EQ(state->pending.lightingEnable, 0u);
}

// The call returns the destination factor it set. An unknown mode such as 7 is returned as it came
// and changes no state, so the factors of mode 2, the last in the loop, must still be there.
TEST_F(PerDrawStateTest, OverlayBlendModes)
{
    const struct
    {
        u32 mode, src, dst;
    } cases[] = {{0, kGFXBlendSrcAlpha, kGFXBlendInvSrcAlpha},
                 {1, kGFXBlendZero, kGFXBlendSrcColor},
                 {2, kGFXBlendSrcAlpha, kGFXBlendOne}};
    for (const auto &c : cases)
    {
        EXPECT_EQ(device->SetOverlayBlendMode(c.mode), c.dst);
        EXPECT_EQ(state->pending.blendSrc, c.src);
        EXPECT_EQ(state->pending.blendDst, c.dst);
    }
    EXPECT_EQ(device->SetOverlayBlendMode(7), 7u);
    EXPECT_EQ(state->pending.blendSrc, u32(kGFXBlendSrcAlpha));
    EXPECT_EQ(state->pending.blendDst, u32(kGFXBlendOne));
}

TEST_F(PerDrawStateTest, MapOverridesHoldOneReferenceAndResetClearsEverything)
{
    GFXTexture *texture = NewTexture(4, 4, 0xFFFFFFFFu);
    const u32 before = texture->GetRefCount();
    device->SetEffectMap0Override(texture, kMapTypeTexture);
    // Setting the same texture again is ignored as a whole: neither the reference count nor the
    // recorded kind changes, even though another kind is passed.
    device->SetEffectMap0Override(texture, kMapTypeRenderMap);
    EXPECT_EQ(device->effectMaps[0].kind, kMapTypeTexture);
    EXPECT_EQ(texture->GetRefCount(), before + 1);
    // The second slot takes its own reference although it holds the same texture, so the reset has
    // to drop two.
    device->SetEffectMap1Override(texture, kMapTypeTexture);
    EXPECT_EQ(texture->GetRefCount(), before + 2);

    device->overrides.emissive = 0x112233FFu;
    device->overrides.opacityFactor = 1.0f;
    device->overrides.uvScale[1] = {3.0f, 3.0f};
    device->overrides.uvRotation[0].angle = 1.0f;
    ResetMaterialOverrides(device);
    EXPECT_EQ(texture->GetRefCount(), before);
    for (const GFXMapSlot &slot : device->effectMaps)
        EXPECT_TRUE(slot.object == nullptr && slot.kind == kMapTypeUnknown);
    EXPECT_EQ(device->overrides.emissive, 0u);
    EXPECT_EQ(device->overrides.opacityFactor, 0.0f);
    // The neutral value of a scale is 1, unlike the colours, factors and angles, which go back to
    // 0.
    EXPECT_EQ(device->overrides.uvScale[1].x, 1.0f);
    EXPECT_EQ(device->overrides.uvRotation[0].angle, 0.0f);

    // The draw reset: descriptors zero, no vertex colour (dirty against what was applied),
    // per-draw flags clear, final opacity 0.
    std::memset(&device->vertexProgramDesc, 3, sizeof(device->vertexProgramDesc));
    std::memset(&device->fragmentProgramDesc, 3, sizeof(device->fragmentProgramDesc));
    state->Set(&GFXRenderStates::colorVertexEnable, 1u);
    // Makes 1 the applied value. Only then does the reset to 0 differ from it and raise the dirty
    // bit checked below.
    state->Apply();
    device->drawIsSkinned = device->gpuSkinning = device->nonUnitScale = 1;
    device->colorStreamBound = device->translucent = device->textureAlpha = 1;
    device->finalOpacity = 0.7f;
    device->ResetDrawState();
    const GFXVertexProgramDesc zeroVertex = {};
    const GFXFragmentProgramDesc zeroFragment = {};
    EXPECT_EQ(std::memcmp(&device->vertexProgramDesc, &zeroVertex, sizeof(zeroVertex)), 0);
    EXPECT_EQ(std::memcmp(&device->fragmentProgramDesc, &zeroFragment, sizeof(zeroFragment)), 0);
    EXPECT_EQ(state->pending.colorVertexEnable, 0u);
    EXPECT_NE(state->dirtyFlags & (1u << 6), 0u);
    // Adding the flags checks all six at once; the sum is 0 only if each of them was cleared.
    EXPECT_EQ(device->drawIsSkinned + device->gpuSkinning + device->nonUnitScale + device->colorStreamBound +
                  device->translucent + device->textureAlpha,
              0);
    EXPECT_EQ(device->finalOpacity, 0.0f);
}
} // namespace
