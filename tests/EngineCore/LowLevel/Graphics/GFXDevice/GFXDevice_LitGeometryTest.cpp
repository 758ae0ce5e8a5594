// The lit-geometry draw: early returns, light passes split by the per-pass limits, the
// overrides around the passes, a failing pass, and the projector passes.
#include <GLES2/gl2.h>

#include <algorithm>

#include "LitGeometryTestSupport.h"

namespace
{
// Checks how DrawGeometry divides its work into passes and what it leaves behind. Each test fills
// the light lists and projectors, calls DrawGeometry and reads three things: the growth of the
// draw counter, the return value, and the pending state and pass lists, which still describe the
// last pass. Lights have to be filed after they are added, and a projector adds a pass after the
// light passes. The shared device keeps overrides, projectors and cached programs between calls,
// so a test that draws several times clears or restores them itself.
class LitGeometryDrawTest : public LitGeometryTest
{
  protected:
    void SetUp() override
    {
        LitGeometryTest::SetUp();
        material = BindMaterial();
        material->SetLightingEnabled(true);
        material->diffuse = 0x808080FFu;
        BindCube();
        Matrix44 view;
        view.SetIdentity();
        // The camera stands at z = 3 looking down -z; whether a projector's box reaches behind it
        // depends on this.
        view.m[14] = -3.0f;
        device->SetViewProjection(view, nullptr);
        device->projectionMatrix.SetPerspective(1.2f, 1.2f, 0.5f, 20.0f, false);
    }
    // A running total, so tests compare it with a value taken just before the call.
    u32 Draws() const { return device->frameStatistics.drawCalls; }
    // The generic fragment keys cached now.
    std::vector<u64> FragmentKeys() const
    {
        std::vector<u64> keys;
        for (u32 i = 0; i < device->genericFragmentPrograms.keys.count; ++i)
            keys.push_back(device->genericFragmentPrograms.keys.items[i]);
        return keys;
    }
    // The projector looks down -z from z = 4 with a depth range of 1 to 10. The colour's alpha is
    // 0x80, so a test can tell blending by alpha from using the colour whole.
    void AddProjector(u8 kind, const BoundingBox &box, GFXTexture *map)
    {
        Matrix44 view, projection;
        view.SetIdentity();
        view.m[14] = -4.0f;
        projection.SetPerspective(0.8f, 0.8f, 1.0f, 10.0f, false);
        device->AddProjector(box, view, projection, 1.0f, 10.0f, kMapTypeTexture, map, 0x40C0FF80u, kind);
    }

    GFXMaterial *material = nullptr;
};

TEST_F(LitGeometryDrawTest, NothingToDrawAnswersTrueWithoutDrawing)
{
    // With a projector waiting, an early return that skipped just the light passes would still
    // raise the draw count.
    AddProjector(0, BoundingBox{{-1, -1, -1}, {1, 1, 1}}, NewTexture(4, 4, 0xFFFFFFFFu));
    const u32 before = Draws();
    // Material opacity 0, an opacity override to 0, the draw's opacity 0.
    material->opacity = 0;
    EXPECT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    material->opacity = 255;
    // The material is opaque again, so the override alone has to stop this draw.
    device->overrides.opacityFactor = 1.0f;
    EXPECT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    device->overrides.opacityFactor = 0.0f;
    EXPECT_TRUE(device->DrawGeometry(false, false, 15, 0.0f, 0.0f, 1.0f));
    // No vertex buffer, then no material.
    GFXVertexBuffer *vb = device->vertexBuffer;
    device->vertexBuffer = nullptr;
    EXPECT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    device->vertexBuffer = vb;
    GFXMaterial *own = device->material;
    device->material = nullptr;
    EXPECT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    device->material = own;
    // One comparison covers the five calls above, since none of them may draw.
    EXPECT_EQ(Draws(), before);
    EXPECT_EQ(device->subsequentPass, 0);
}

TEST_F(LitGeometryDrawTest, LightsAreSplitIntoPassesByTheLimits)
{
    // Black diffuse and specular after the overrides: one pass without lights.
    AddLight(kGFXLightDirectional, {0, 0, -1});
    FileLights();
    material->specular = 0x000000FFu;
    // The material's diffuse is grey; the override is what makes it black, so the test for useless
    // lights must look at the colours after overriding.
    device->overrides.diffuse = 0x000000FFu;
    u32 before = Draws();
    EXPECT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(Draws(), before + 1);
    EXPECT_EQ(device->passDirectionalLights.count, 0u);
    device->overrides.diffuse = 0;

    // Four directional lights per vertex: 3, then 1 in an additive pass without emissive and
    // ambient, the bias 1.0 lower; the caller's overrides back afterwards.
    lights.clear();
    for (u32 i = 0; i < 4; ++i)
        AddLight(kGFXLightDirectional, {0, 0, -1}, 0x202020FFu);
    FileLights();
    device->overrides.emissive = 0x804020FFu;
    device->overrides.ambient = 0x10101080u;
    before = Draws();
    EXPECT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 2.0f, 1.0f));
    EXPECT_EQ(Draws(), before + 2);
    // The pass lists keep what the last pass used: 4 lights less the 3 of the first pass.
    EXPECT_EQ(device->passDirectionalLights.count, 1u);
    // The bias argument 2.0 reaches the state negated, and the second pass goes 1.0 further: -2.0
    // - 1.0 = -3.0.
    EXPECT_EQ(state->pending.polygonOffset, -3.0f);
    // Emissive must be black here, because an additive pass would otherwise add it to the picture
    // a second time.
    EXPECT_EQ(state->pending.emissiveColor, 0x000000FFu);
    EXPECT_EQ(state->pending.blendSrc, u32(kGFXBlendSrcAlpha));
    EXPECT_EQ(state->pending.blendDst, u32(kGFXBlendOne));
    EXPECT_EQ(device->overrides.emissive, 0x804020FFu);
    EXPECT_EQ(device->overrides.ambient, 0x10101080u);
    EXPECT_EQ(device->subsequentPass, 0);

    // 2 directional, 3 point and 3 second point lights: T = 8, 2 passes; the second takes
    // the last 2 second point lights. Per pixel the limits are 6 and again 2 passes.
    lights.clear();
    for (u32 i = 0; i < 2; ++i)
        AddLight(kGFXLightDirectional, {0, 0, -1}, 0x202020FFu);
    for (u32 i = 0; i < 3; ++i)
        AddLight(1, {0, 0, 2}, 0x202020FFu);
    for (u32 i = 0; i < 3; ++i)
        AddLight(1, {0, f32(i), 2}, 0x202020FFu, kGFXLightSecondPointList);
    FileLights();
    // In both modes the first pass takes 2 + 3 + 1 = 6 lights, so the same two are left over.
    for (bool perPixel : {false, true})
    {
        material->SetMaterialFlag(0x80000, perPixel);
        device->perPixelLightingAllowed = perPixel;
        before = Draws();
        EXPECT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
        EXPECT_EQ(Draws(), before + 2) << perPixel;
        EXPECT_EQ(device->passDirectionalLights.count, 0u);
        EXPECT_EQ(device->passPointLights.count, 0u);
        ASSERT_EQ(device->passSecondPointLights.count, 2u);
        // The lists point at the elements of lights. Indices 0 and 1 are directional, 2 to 4 point
        // and 5 to 7 second point lights, so 6 and 7 are the last two.
        EXPECT_EQ(device->passSecondPointLights.items[0], &lights[6]);
        EXPECT_EQ(device->passSecondPointLights.items[1], &lights[7]);
    }
}

TEST_F(LitGeometryDrawTest, AFailingPassEndsTheCallAndKeepsWhatWasDrawn)
{
    // A Fresnel colour changes the fragment key of the later passes; that key failed before.
    material->fifthColor = 0x000000FFu;
    for (u32 i = 0; i < 4; ++i)
        AddLight(kGFXLightDirectional, {0, 0, -1}, 0x202020FFu);
    FileLights();
    AddProjector(0, BoundingBox{{-1, -1, -1}, {1, 1, 1}}, NewTexture(4, 4, 0xFFFFFFFFu));
    // The key of a later pass is found by running the same set-up steps with subsequentPass set.
    // The draw state and the flag are then put back, so DrawGeometry starts as usual.
    device->subsequentPass = 1;
    device->SetupDrawState();
    device->BuildVertexDescriptor();
    device->BuildFragmentDescriptor();
    const u64 laterKey = device->ComputeFragmentProgramKey(device->fragmentProgramDesc);
    device->ResetDrawState();
    device->subsequentPass = 0;
    // A shader of -1 records the key as failed, so the second pass stops without compiling
    // anything.
    device->genericFragmentPrograms.Add(laterKey, {-1, 0});

    device->overrides.emissive = 0x11223344u;
    const u32 before = Draws();
    // Four lights need two passes: the first succeeds and the second meets the failed key.
    EXPECT_FALSE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(Draws(), before + 1) << "the first pass stays drawn, no projector pass";
    // The second pass replaces emissive for its own use, so the caller's value must come back on
    // the failing path as well.
    EXPECT_EQ(device->overrides.emissive, 0x11223344u);
    EXPECT_EQ(device->subsequentPass, 0);
}

TEST_F(LitGeometryDrawTest, ProjectorPassesByKind)
{
    AddLight(kGFXLightDirectional, {0, 0, -1});
    FileLights();
    GFXTexture *map = NewTexture(4, 4, 0xFFFFFFFFu);
    // Expected state per kind, indexed by the kind's number. Kind 1 gives screen * source, and
    // kind 3 adds source * screen twice, giving 2 * source * screen.
    struct Kind
    {
        u8 blendingMode;
        u32 src, dst;
        // Apart from kind 0, the fog colour is the one that leaves the screen as it is under that
        // blend: white when multiplying, black when adding, and half grey for kind 3, as 2 * 127 /
        // 255 is about 1.
        u32 fog;
    } kinds[4] = {{8, kGFXBlendSrcAlpha, kGFXBlendInvSrcAlpha, 0x336699FFu},
                  {9, kGFXBlendZero, kGFXBlendSrcColor, 0xFFFFFFFFu},
                  {2, kGFXBlendSrcAlpha, kGFXBlendOne, 0x000000FFu},
                  {9, kGFXBlendDstColor, kGFXBlendSrcColor, 0x7F7F7FFFu}};
    device->fogEnabled = 1;
    device->fogDensity = 0.01f;
    device->fogColor = 0x336699FFu;
    for (u8 k = 0; k < 4; ++k)
    {
        // One projector per round, so the count below is one light pass and one projector pass.
        device->projectors.Clear(false);
        AddProjector(k, BoundingBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, map);
        // Set again in every round, because the projector pass is expected to clear it.
        device->overrides.diffuse = 0x102030FFu;
        const u32 before = Draws();
        EXPECT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
        EXPECT_EQ(Draws(), before + 2) << int(k);
        EXPECT_EQ(device->auxMaterial->blendingMode, kinds[k].blendingMode);
        EXPECT_EQ(state->pending.blendSrc, kinds[k].src);
        EXPECT_EQ(state->pending.blendDst, kinds[k].dst);
        EXPECT_EQ(state->pending.fogColor, kinds[k].fog);
        EXPECT_EQ(state->pending.depthWriteEnable, 0u);
        EXPECT_EQ(state->pending.alphaRef, 0.0f);
        // Emissive: the colour whole for kinds 0 and 2, blended by its alpha for 1 and 3.
        u32 emissive = 0x7F7F7FFFu;
        // Starts from 0x7F7F7F and moves towards the colour in place. With the alpha 128 / 255 red
        // goes from 127 about halfway to 64, near 95; with 1.0 it becomes 64.
        GFXDevice::LerpColorOverride(emissive, k == 0 || k == 2 ? 0x40C0FFFFu : 0x40C0FF80u,
                                     k == 0 || k == 2 ? 1.0f : 128.0f / 255.0f);
        EXPECT_EQ(state->pending.emissiveColor, emissive) << int(k);
        EXPECT_EQ(device->overrides.diffuse, 0u) << "every override cleared";
        EXPECT_EQ(device->effectMaps[0].object, nullptr);
        EXPECT_EQ(device->material, material);
    }
    // Kind 3 samples the grey range mask.
    EXPECT_EQ(state->stages[1].texture, device->auxTextureB->GetDeviceName());

    // Stage 0: B x Pp x Vp x view2, stage 1: Dp x R x Vp x model, both stored transposed.
    const GFXProjector &p = device->projectors.items[0];
    EXPECT_EQ(state->stages[0].states.texGenMode, 36u);
    EXPECT_EQ(state->stages[0].states.addressU, 22u);
    EXPECT_EQ(state->stages[1].states.texGenMode, 35u);
    EXPECT_EQ(state->stages[1].states.mipFilter, 23u);
    // Multiplies from left to right, so {A, B, C} gives A x B x C, with the last matrix applied to
    // the point first.
    auto product = [](std::vector<const Matrix44 *> ms)
    {
        // Plain row-by-column products over column-major storage, transposed at the end.
        f32 r[16];
        for (u32 i = 0; i < 16; ++i)
            r[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        for (const Matrix44 *m : ms)
        {
            // A fresh zeroed matrix per factor, since the loops add into it while r is still being
            // read.
            f32 t[16] = {};
            for (u32 row = 0; row < 4; ++row)
                for (u32 col = 0; col < 4; ++col)
                    for (u32 k = 0; k < 4; ++k)
                        t[4 * col + row] += r[4 * k + row] * m->m[4 * col + k];
            std::memcpy(r, t, sizeof(r));
        }
        std::vector<f32> rows(16);
        for (u32 row = 0; row < 4; ++row)
            for (u32 col = 0; col < 4; ++col)
                rows[4 * row + col] = r[4 * col + row];
        return rows;
    };
    Matrix44 bias;
    bias.SetIdentity();
    // Maps clip -1 to 1 onto 0 to 1: x = -1 gives 0 and x = 1 gives 1 once divided by w.
    bias.m[0] = bias.m[5] = bias.m[12] = bias.m[13] = 0.5f;
    const std::vector<f32> stage0 = product({&bias, &p.projection, &p.view, &device->viewMatrix2});
    // The range is 10 - 1 = 9, the margin 0.28125 and the span 9.5625. The near distance then
    // falls at 0.28125 / 9.5625 = 0.029 and the far one at 0.971, both inside the edge rows of a
    // mask 32 rows high.
    const f32 range = 9.0f, margin = range / 32.0f, span = range + 2.0f * margin;
    Matrix44 depth, rotation;
    depth.SetIdentity();
    depth.m[5] = -1.0f / span;
    depth.m[13] = -(1.0f - margin) / span;
    // A quarter turn about x that brings the projector's depth axis into y: y' = z, z' = -y,
    // so t grows from the near distance (minus the margin) to the far one.
    rotation.SetIdentity();
    rotation.m[5] = 0.0f;
    rotation.m[6] = -1.0f;
    rotation.m[9] = 1.0f;
    rotation.m[10] = 0.0f;
    const std::vector<f32> stage1 = product({&depth, &rotation, &p.view, &device->modelMatrix});
    for (u32 i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(state->stages[0].texGenMatrix.m[i], stage0[i], 1e-5f) << i;
        EXPECT_NEAR(state->stages[1].texGenMatrix.m[i], stage1[i], 1e-5f) << i;
    }
}

TEST_F(LitGeometryDrawTest, ProjectorScissorRangeMasksWireframeAndFailures)
{
    GFXTexture *map = NewTexture(4, 4, 0xFFFFFFFFu);
    // Drawn before a projector exists, so the keys cached now belong to the plain draw; the end of
    // the test finds the projector's keys by leaving these out.
    ASSERT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    const std::vector<u64> plain = FragmentKeys();
    // A box in front of the camera: the corners' rectangle.
    const BoundingBox box = {{-0.25f, -0.5f, -0.25f}, {0.5f, 0.25f, 0.25f}};
    AddProjector(0, box, map);
    ASSERT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    Matrix44 vp;
    vp.Multiply(device->projectionMatrix, device->viewMatrix);
    f32 lo[2] = {1e6f, 1e6f}, hi[2] = {-1e6f, -1e6f};
    for (u32 c = 0; c < 8; ++c)
    {
        // The bits of c choose max or min per axis: c = 5 is max x, min y, max z.
        const Vector3 corner = {(c & 1) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y,
                                (c & 4) ? box.max.z : box.min.z};
        const Vector4 h = vp.TransformVector4({corner.x, corner.y, corner.z, 1.0f});
        for (u32 a = 0; a < 2; ++a)
        {
            // Dividing by w is sound because the whole box lies in front of the camera, about 2.75
            // to 3.25 away.
            const f32 v = (a ? h.y : h.x) / h.w;
            lo[a] = std::min(lo[a], v);
            hi[a] = std::max(hi[a], v);
        }
    }
    const s32 left = s32((lo[0] + 1) / 2 * kSize), bottom = s32((lo[1] + 1) / 2 * kSize);
    EXPECT_EQ(state->pending.scissorX, left);
    EXPECT_EQ(state->pending.scissorY, bottom);
    // Within one pixel, since the edges are rounded to whole pixels.
    EXPECT_NEAR(state->pending.scissorWidth, (hi[0] - lo[0]) / 2 * kSize, 1.0);
    EXPECT_NEAR(state->pending.scissorHeight, (hi[1] - lo[1]) / 2 * kSize, 1.0);

    // A box reaching behind the camera: the whole viewport.
    device->projectors.Clear(false);
    // At z = 5 the corners are 2 behind the camera, where w is negative and the division would
    // mirror them, so no rectangle can be taken from them.
    AddProjector(0, BoundingBox{{-1, -1, -1}, {1, 1, 5}}, map);
    ASSERT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(state->pending.scissorX, 0);
    EXPECT_EQ(state->pending.scissorWidth, s32(kSize));
    EXPECT_EQ(state->pending.scissorHeight, s32(kSize));

    // The range masks: 32 x 32, first and last rows transparent, the rest white or grey.
    for (GFXTexture *mask : {device->auxTextureA, device->auxTextureB})
    {
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->GetWidth(), 32);
        EXPECT_EQ(mask->GetHeight(), 32);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // OpenGL ES 2 cannot read a texture directly, so the mask is attached to a temporary
        // framebuffer and read from there.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mask->GetDeviceName(), 0);
        std::vector<u8> pixels(32 * 32 * 4);
        glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        const u8 inner = mask == device->auxTextureA ? 255 : 127;
        // Both edge rows, their inner neighbours and one in the middle; column 7 stands for the
        // whole row.
        for (u32 y : {0u, 1u, 16u, 30u, 31u})
        {
            const u8 *px = &pixels[4 * 32 * y + 4 * 7];
            const bool edge = y == 0 || y == 31;
            EXPECT_EQ(px[0], edge ? 0 : inner) << y;
            EXPECT_EQ(px[3], edge ? 0 : 255) << y;
        }
    }

    // Wireframe: no projector pass, fill mode 512.
    u32 before = Draws();
    // The projector added above is still in the list, so a single draw shows that it was passed
    // over.
    ASSERT_TRUE(device->DrawGeometry(true, false, 15, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(Draws(), before + 1);
    EXPECT_EQ(state->pending.fillMode, u32(kGFXFillWireframe));

    // A projector whose programs failed is skipped; the call still answers true.
    for (u64 key : FragmentKeys())
    {
        // Keys that the plain draw did not use are marked failed, which leaves the light pass able
        // to draw.
        if (std::find(plain.begin(), plain.end(), key) == plain.end())
            device->genericFragmentPrograms.FindValue(key)->shader = -1;
    }
    before = Draws();
    // Unlike a failing light pass, which makes the call answer false, a failing projector pass
    // costs just its own draw.
    EXPECT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(Draws(), before + 1);
    EXPECT_EQ(device->material, material);
    EXPECT_EQ(device->subsequentPass, 0);
}
} // namespace
