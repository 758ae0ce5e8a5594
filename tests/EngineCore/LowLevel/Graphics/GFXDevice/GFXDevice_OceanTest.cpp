// GFXDevice: the ocean surface: program keys, blending and stages with and without a scene
// depth copy, the constants it hands the programs, the projection matrices against an
// independent computation, the fall-back without programs and a headless read-back.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <vector>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/ImmediateTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"

namespace
{
// Fixture that puts a generated plane straight into the device's vertex and index buffer slots, so
// a test can call DrawOcean or SetupOceanConstants with nothing but its own settings. The Expect
// helpers compare the shadow constants that SetupOceanConstants fills.
class GFXDeviceOceanTest : public ImmediateDeviceFixture
{
  protected:
    void SetUp() override
    {
        ImmediateDeviceFixture::SetUp();
        mesh = static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
        ASSERT_NE(mesh, nullptr);
        // A unit square facing the camera, inside the clip volume with identity matrices.
        ASSERT_TRUE(MeshGenerator::Get()->BuildPlane(mesh->AddSubset(), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0f,
                                                     1.0f, 1.0f));
        GFXMeshSubset *subset = mesh->GetSubset(0);
        // The device slots are assigned directly instead of through a setter, so the reference
        // each of them stands for has to be taken by hand. The subset keeps its own.
        subset->GetVertexBuffer()->AddRef();
        device->vertexBuffer = subset->GetVertexBuffer();
        if (subset->GetIndexBuffer())
        {
            subset->GetIndexBuffer()->AddRef();
            device->indexBuffer = subset->GetIndexBuffer();
        }
        // With projection, view and model all identity, object coordinates are clip coordinates.
        // The read-back test relies on this to know which pixels the square covers.
        device->projectionMatrix.SetIdentity();
        device->viewMatrix.SetIdentity();
        Matrix44 identity;
        identity.SetIdentity();
        device->SetModelMatrix(identity, nullptr);
        // This position is expected back unchanged, with w = 1, in fragment slot 0.
        device->cameraPosition = {0.0f, 0.0f, 5.0f};
    }
    // Runs even when an assertion in SetUp failed, hence the null test on mesh. The device goes
    // first, while the textures and the mesh it may still point at hold the fixture's references.
    // The base fixture is torn down last.
    void TearDown() override
    {
        device->Release();
        for (GFXTexture *texture : textures)
            texture->Release();
        if (mesh)
            mesh->Release();
        ImmediateDeviceFixture::TearDown();
    }
    // Creates a colour texture with every byte 128 and records it in textures, so callers must not
    // release the result themselves.
    GFXTexture *Texture(u16 width, u16 height, u8 levels = 1)
    {
        GFXTexture *texture = static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
        // Summed in 64 bits because the largest u16 sides times four bytes per pixel exceed 32
        // bits.
        u64 bytes = 0;
        // The buffer has to hold the whole mip chain, and a side stops halving at 1. For 16 x 16
        // with 5 levels that is 256 + 64 + 16 + 4 + 1 = 341 pixels, or 1364 bytes.
        for (u32 w = width, h = height, l = 0; l<levels; ++l, w = w> 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
            bytes += u64(w) * h * 4;
        std::vector<u8> pixels(bytes, 128);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(texture->CreateColor(width, height, 0, 0, 0, pixels.data(), 3, levels));
        textures.push_back(texture);
        return texture;
    }
    // Baseline settings for the tests. The zero initialisation leaves all maps null and
    // framebufferRefraction 0, so a test sets only what it is about.
    GFXOceanDrawParams Params() const
    {
        GFXOceanDrawParams p = {};
        p.farClip = 100.0f;
        p.underwaterFogColor = 0x336699FFu;
        p.underwaterFogDensity = 0.5f;
        p.surfaceColor = 0x336699FFu;
        // The offsets are fixture members and not locals, so a pointer to them stays valid after
        // this function returns.
        p.normalMapOffset = normalOffset;
        p.normalMapTiling = 3.0f;
        p.foamMapOffset = foamOffset;
        p.foamMapTiling = 5.0f;
        p.wavesAmplitude = 4.0f;
        p.reflectionNoiseScale = 0.25f;
        p.refractionNoiseScale = 0.125f;
        p.fresnelPower = 2.0f;
        p.fresnelBias = 0.5f;
        p.surfaceColorMaxDistance = 50.0f;
        return p;
    }
    // A shadow slot as SetupOceanConstants leaves it (a draw's upload empties the values).
    static void ExpectSlot(const GFXProgramConstants &k, u32 slot, u8 index, const char *name,
                           const f32 (&v)[4])
    {
        // The index tells which uniform the slot is written to, so a right value sent to the wrong
        // uniform fails as well.
        EXPECT_EQ(k.indices[slot], index) << name;
        for (u32 i = 0; i < 4; ++i)
            EXPECT_NEAR(k.values[slot][i], v[i], 1e-5f) << name << " [" << i << "]";
    }
    // Vertex slots from 8 on map to indices from 64 on, so slot 12 must carry index 68. Slots 0 to
    // 7 hold the rows of the two projection matrices and are checked in their own test.
    void ExpectVertex(u32 slot, const char *name, const f32 (&v)[4])
    {
        ExpectSlot(state->vertexConstants, slot, u8(64 + slot - 8), name, v);
    }
    // Fragment slot 0 maps to index 5 and slot 8 to index 13.
    void ExpectFragment(u32 slot, const char *name, const f32 (&v)[4])
    {
        ExpectSlot(state->fragmentConstants, slot, u8(5 + slot), name, v);
    }

    GFXMesh *mesh = nullptr;
    // One reference is held for each texture, dropped in TearDown.
    std::vector<GFXTexture *> textures;
    // Both offsets are expected with the opposite sign in the vertex constants, so (1.5, -2)
    // arrives as (-1.5, 2).
    f32 normalOffset[2] = {1.5f, -2.0f};
    f32 foamOffset[2] = {0.25f, 4.0f};
};
} // namespace

TEST_F(GFXDeviceOceanTest, WithoutDepthCopyKeys3And58NoBlendingAndSlots5To7Untouched)
{
    GFXTexture *reflection = Texture(64, 64);
    // Five levels are the full chain of a 16-pixel side: 16, 8, 4, 2, 1. Stage 2 is expected to
    // have another mip filter than the stages of the one-level maps.
    GFXTexture *normalMap = Texture(16, 16, 5);
    GFXTexture *foam = Texture(16, 16);
    GFXOceanDrawParams p = Params();
    p.reflectionMap = reflection;
    p.normalMap = normalMap;
    p.foamMap = foam;
    // Index 99 is a marker that none of the expected ocean indices (5 to 13) equals. If it is
    // still there after the draw, the slot was not written. Only the index can be checked then, as
    // the upload empties the values.
    for (u32 slot = 5; slot <= 7; ++slot)
        state->SetFragmentConstant(slot, 99, 7.0f, 7.0f, 7.0f, 7.0f);
    // A subset declared as a strip is still drawn as a triangle list.
    device->primitiveType = kGFXPrimitiveTriangleStrip;
    // Cleared so that the count below covers this one draw.
    device->frameStatistics = GFXFrameStatistics();
    EXPECT_TRUE(device->DrawOcean(nullptr, 0.0f, 1.0f, p));
    EXPECT_EQ(device->primitiveType, kGFXPrimitiveTriangles);
    EXPECT_EQ(device->frameStatistics.drawCalls, 1u);

    // ASSERT is needed here because the entry is dereferenced on the next line.
    const GFXLinkedProgram *linked = device->specialLinkedPrograms.Find({3, 58});
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(state->program, linked->program);
    EXPECT_EQ(device->specialLinkedPrograms.Find({4, 59}), nullptr);
    EXPECT_EQ(state->pending.blendEnable, 0u);
    EXPECT_EQ(state->pending.cullEnable, 0u);
    EXPECT_EQ(state->pending.depthWriteEnable, 1u);
    EXPECT_EQ(state->pending.depthTestEnable, 1u);
    for (u32 slot = 5; slot <= 7; ++slot)
        EXPECT_EQ(state->fragmentConstants.indices[slot], 99) << slot;

    // Stages: texture, addressing, mip filter, filter.
    const struct
    {
        // A texture of 0 means nothing is bound: this draw has no refraction map for stage 1 and
        // no depth copy for stage 4. Their sampler states are expected to be set all the same.
        u32 stage;
        u32 texture, address, mip, filter;
    } stages[] = {
        {0, reflection->GetDeviceName(), 20, 26, 30},
        {1, 0, 20, 26, 30},
        {2, normalMap->GetDeviceName(), 19, 28, 30},
        {3, foam->GetDeviceName(), 19, 26, 30},
        {4, 0, 21, 23, 29},
    };
    for (const auto &s : stages)
    {
        const GFXTextureStage &record = state->stages[s.stage];
        EXPECT_EQ(record.texture, s.texture) << s.stage;
        EXPECT_EQ(record.states.addressU, s.address) << s.stage;
        EXPECT_EQ(record.states.addressV, s.address) << s.stage;
        EXPECT_EQ(record.states.mipFilter, s.mip) << s.stage;
        EXPECT_EQ(record.states.filter, s.filter) << s.stage;
    }
    EXPECT_EQ(state->stages[3].states.maxAnisotropy, 1u);
    // Stages 0 and 1 are the two projected ones; the contents of their texGenMatrix are checked in
    // ProjectionMatricesMatchAnIndependentComputation.
    EXPECT_EQ(state->stages[0].states.texGenMode, 36u);
    EXPECT_EQ(state->stages[1].states.texGenMode, 36u);
}

// Neither 300 nor 200 is a power of two, while 256 and 128 both are, and the two sizes must end up
// with different addressing on stage 1.
TEST_F(GFXDeviceOceanTest, RefractionMapAddressingFollowsPowerOfTwoSides)
{
    const struct
    {
        u16 width, height;
        u32 address;
    } cases[] = {{300, 200, 21}, {256, 128, 20}};
    for (const auto &c : cases)
    {
        GFXOceanDrawParams p = Params();
        p.refractionMap = Texture(c.width, c.height);
        // The return value is left alone, since only the stage state matters here.
        device->DrawOcean(nullptr, 0.0f, 1.0f, p);
        EXPECT_EQ(state->stages[1].texture, p.refractionMap->GetDeviceName()) << c.width;
        EXPECT_EQ(state->stages[1].states.addressU, c.address) << c.width;
        EXPECT_EQ(state->stages[1].states.addressV, c.address) << c.width;
    }
}

// Calls SetupOceanConstants directly and never draws, because the values would be gone after the
// upload.
TEST_F(GFXDeviceOceanTest, ConstantsCarryTheSettings)
{
    Matrix44 model;
    model.SetIdentity();
    model.m[12] = 4.0f;
    model.m[13] = 2.0f;
    model.m[14] = -6.0f;
    // A w of 2 in the translation column shows that the position is divided by it: (4, 2, -6) / 2
    // = (2, 1, -3) in vertex slot 8.
    model.m[15] = 2.0f;
    device->SetModelMatrix(model, nullptr);
    device->heightFogValues[0] = 1.5f;
    device->heightFogValues[1] = 0.75f;
    device->heightFogValues[2] = 3.0f;
    // Vertex slot 12 depends on these switches. This combination, with the material's fog flag
    // set, must give (1.5, 0.75, -99999, 1); the opposite one in the loop below must give (1.5, 0,
    // -3, 0).
    device->heightFog = 1;
    device->distanceFog = 0;
    device->fogCombineMin = 1;
    device->fogColor = 0xFF0000FFu;
    device->fogDensity = 0.5f;
    GFXMaterial *material =
        static_cast<GFXMaterial *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMaterial));
    material->SetMaterialFlag(GFXMaterial::kFlagFog, true);
    // There is no AddRef, so the reference from the creation passes to the device field. The local
    // pointer is used again further down to clear the fog flag.
    device->material = material;

    GFXOceanDrawParams p = Params();
    // Red 51, green 102, blue 153, alpha 255; the refraction noise doubles with the frame
    // buffer as refraction map.
    p.surfaceColor = 0x336699FFu;
    p.framebufferRefraction = 1;
    device->SetupOceanConstants(nullptr, 0.0f, 2.0f, p);

    // The last component is the wave scale: amplitude 4 gives 1 / (4 / 2) = 0.5.
    ExpectVertex(8, "uVPCustom0", {2.0f, 1.0f, -3.0f, 0.5f});
    ExpectVertex(9, "uVPCustom1", {3.0f, 5.0f, 0.0f, 1.0f});
    ExpectVertex(10, "uVPCustom2", {-1.5f, 2.0f, 0.0f, 0.0f});
    ExpectVertex(11, "uVPCustom3", {-0.25f, -4.0f, 0.0f, 0.0f});
    ExpectVertex(12, "uVPCustom4", {1.5f, 0.75f, -99999.0f, 1.0f});
    ExpectFragment(0, "uFPCustom0", {0.0f, 0.0f, 5.0f, 1.0f});
    ExpectFragment(1, "uFPCustom1", {0.2f, 0.4f, 0.6f, 0.0f});
    ExpectFragment(2, "uFPCustom2", {2.0f, 0.5f, 50.0f, 1.0f});
    // The reflection noise stays 0.25, while the refraction noise of 0.125 is doubled to 0.25 by
    // framebufferRefraction. The loop below clears that setting and expects 0.125.
    ExpectFragment(3, "uFPCustom3", {0.25f, 0.25f, 0.0f, 1.0f});
    // With the third argument n = 2 and farClip f = 100, the middle terms are (n - f) / (n x f) =
    // -0.49 and 1 / (f - n) = 1 / 98. The second argument is 0 here, so its inverse is replaced by
    // 9999.
    ExpectFragment(4, "uFPCustom4", {0.5f, (2.0f - 100.0f) / 200.0f, 1.0f / 98.0f, 9999.0f});
    ExpectFragment(8, "uFPCustom8", {1.0f, 0.0f, 0.0f, 0.5f * 1.442695f});

    // Wave scale 1 / (amplitude / 2), 0.001 when that is zero or smaller; the depth term is
    // the inverse attenuation.
    const struct
    {
        // Amplitude 4000 would give 1 / 2000 = 0.0005 but is expected as 0.001 too, so 0.001 is
        // also the lower bound for positive scales. Attenuation 4 gives 0.25, while 0 and 1e-7
        // both give 9999.
        f32 amplitude, scale, attenuation, inverse;
    } cases[] = {
        {0.0f, 0.001f, 4.0f, 0.25f}, {4000.0f, 0.001f, 0.0f, 9999.0f}, {-4.0f, 0.001f, 1e-7f, 9999.0f}};
    device->heightFog = 0;
    device->distanceFog = 1;
    device->fogCombineMin = 0;
    material->SetMaterialFlag(GFXMaterial::kFlagFog, false);
    for (const auto &c : cases)
    {
        p.wavesAmplitude = c.amplitude;
        p.framebufferRefraction = 0;
        device->SetupOceanConstants(nullptr, c.attenuation, 2.0f, p);
        ExpectVertex(8, "uVPCustom0", {2.0f, 1.0f, -3.0f, c.scale});
        ExpectVertex(12, "uVPCustom4", {1.5f, 0.0f, -3.0f, 0.0f});
        ExpectFragment(3, "uFPCustom3", {0.25f, 0.125f, 0.0f, 1.0f});
        ExpectFragment(4, "uFPCustom4", {0.5f, (2.0f - 100.0f) / 200.0f, 1.0f / 98.0f, c.inverse});
        // The fog density on the device is still 0.5, yet the last component must be 0 once the
        // material's fog flag is off. The colour is passed on regardless.
        ExpectFragment(8, "uFPCustom8", {1.0f, 0.0f, 0.0f, 0.0f});
    }
}

TEST_F(GFXDeviceOceanTest, ProjectionMatricesMatchAnIndependentComputation)
{
    // A perspective projection, a turned and moved view, a moved model and a sub-rectangle.
    const f32 projection[16] = {1.2f, 0, 0, 0, 0, 1.6f, 0, 0, 0, 0, -1.02f, -1, 0, 0, -0.202f, 0};
    // The factors 0.8 and 0.6 form an exact rotation about y (0.64 + 0.36 = 1). Elements 12 to 14
    // hold the translation, as the matrices are stored by columns.
    const f32 view[16] = {0.8f, 0, -0.6f, 0, 0, 1, 0, 0, 0.6f, 0, 0.8f, 0, 1, -2, -5, 1};
    const f32 model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0.5f, -2, 1};
    for (u32 i = 0; i < 16; ++i)
    {
        device->projectionMatrix.m[i] = projection[i];
        device->viewMatrix.m[i] = view[i];
    }
    Matrix44 w;
    for (u32 i = 0; i < 16; ++i)
        w.m[i] = model[i];
    // Position and size differ between x and y, so swapped axes or a mixed-up offset and scale
    // cannot pass unnoticed.
    device->viewRectPosition = {0.25f, 0.5f};
    device->viewRectSize = {0.5f, 0.25f};
    // The draw sets up its transforms from the device matrices.
    device->SetModelMatrix(w, nullptr);
    device->SetupOceanConstants(nullptr, 0.0f, 1.0f, Params());

    // clip = P V W x in double precision; texture = rect(bias(clip)).
    auto apply = [](const f32 *m, const double *x, double *out)
    {
        // Element 4 x column + row, the column order the device matrices use.
        for (u32 r = 0; r < 4; ++r)
            out[r] = m[r] * x[0] + m[4 + r] * x[1] + m[8 + r] * x[2] + m[12 + r] * x[3];
    };
    const double points[3][4] = {{0, 0, 0, 1}, {1, 2, -3, 1}, {-4, 0.5, 7, 1}};
    for (const auto &x : points)
    {
        double a[4], b[4], clip[4];
        apply(model, x, a);
        apply(view, a, b);
        apply(projection, b, clip);
        for (u32 mirrored = 0; mirrored < 2; ++mirrored)
        {
            // Despite its name, mirrored = 0 is the flipped case: it belongs to stage 0 and
            // negates y, while mirrored = 1 gives stage 1 with y upright.
            const double ySign = mirrored ? 0.5 : -0.5;
            const double tex[4] = {0.5 * clip[0] + 0.5 * clip[3], ySign * clip[1] + 0.5 * clip[3], clip[2],
                                   clip[3]};
            // The sub-rectangle scales x by 0.5 and y by 0.25, and its offset is multiplied by w
            // because the divide comes later. The origin, for example, has clip (2.64, -2.4,
            // 8.366, 8.4); for stage 0 this becomes tex (5.52, 5.4) and then (4.86, 5.55).
            const double expected[4] = {0.5 * tex[0] + 0.25 * tex[3], 0.25 * tex[1] + 0.5 * tex[3], tex[2],
                                        tex[3]};
            // Stage 0 (reflection, y flipped) and uniform rows 0 to 3; stage 1 and rows 4 to 7.
            const u32 stage = mirrored ? 1 : 0;
            // Unlike the device matrices, this one is read by rows: element 4 x row + column.
            const f32 *rows = state->stages[stage].texGenMatrix.m;
            for (u32 r = 0; r < 4; ++r)
            {
                const double got = rows[4 * r] * x[0] + rows[4 * r + 1] * x[1] + rows[4 * r + 2] * x[2] +
                                   rows[4 * r + 3] * x[3];
                EXPECT_NEAR(got, expected[r], 1e-4) << "stage " << stage << " row " << r;
                // The rows of the two matrices interleave: stage 0 uses indices 12, 16, 20, 24 and
                // stage 1 uses 13, 17, 21, 25.
                EXPECT_EQ(state->vertexConstants.indices[4 * stage + r], u8((stage ? 13 : 12) + 4 * r));
                for (u32 c = 0; c < 4; ++c)
                    EXPECT_FLOAT_EQ(state->vertexConstants.values[4 * stage + r][c], rows[4 * r + c]);
            }
        }
    }
}

// With a depth texture the draw must ask for vertex program 4 and blend. The framebufferRefraction
// setting picks fragment program 59 or 86.
TEST_F(GFXDeviceOceanTest, ADepthCopyTakesTheDepthProgramsBlendingAndViewportConstants)
{
    GFXTexture *depth = Texture(64, 64);
    device->GetMainRenderTarget()->viewport = {0.25f, 0.0f, 0.5f, 1.0f};
    const struct
    {
        u8 framebuffer;
        u64 fragmentKey;
    } cases[] = {{0, 59}, {1, 86}};
    for (const auto &c : cases)
    {
        GFXOceanDrawParams p = Params();
        p.framebufferRefraction = c.framebuffer;
        device->DrawOcean(depth, 2.0f, 1.0f, p);
        EXPECT_EQ(state->pending.blendEnable, 1u) << c.fragmentKey;
        EXPECT_EQ(state->stages[4].texture, depth->GetDeviceName());
        // The depth programs were asked for (this back end never has a depth copy, so they
        // need not compile here).
        EXPECT_NE(device->specialVertexPrograms.FindValue(4), nullptr);
        EXPECT_NE(device->specialFragmentPrograms.FindValue(c.fragmentKey), nullptr) << c.fragmentKey;

        // The draw above may have written slot 7, so the marker goes in afterwards and the
        // constants are set up a second time, without a draw that would empty them.
        state->SetFragmentConstant(7, 99, 0, 0, 0, 0);
        device->SetupOceanConstants(depth, 2.0f, 1.0f, p);
        // The viewport starts at (0.25, 0) with size (0.5, 1). Its centre (0.25 + 0.25, 0 + 0.5)
        // goes to slot 5 and its half size (0.25, 0.5) to slot 6.
        ExpectFragment(5, "uFPCustom5", {0.5f, 0.5f, 0.0f, 0.0f});
        ExpectFragment(6, "uFPCustom6", {0.25f, 0.5f, 1.0f, 1.0f});
        // Slot 7 is written for program 86 only; with 59 the marker must survive.
        if (c.framebuffer)
            ExpectFragment(7, "uFPCustom7", {0.2f, 0.4f, 0.6f, 0.5f * 1.442695f});
        else
            EXPECT_EQ(state->fragmentConstants.indices[7], 99);
    }
    // A depth copy of other sides on a device without such textures is addressed in texels.
    GFXTexture *texelDepth = Texture(48, 32);
    const u8 nonPowerOfTwo = device->caps.hasNonPowerOfTwoTextures;
    device->caps.hasNonPowerOfTwoTextures = 0;
    device->SetupOceanConstants(texelDepth, 2.0f, 1.0f, Params());
    // Put back before the expectations, so a failing one cannot leave the capability changed.
    device->caps.hasNonPowerOfTwoTextures = nonPowerOfTwo;
    ExpectFragment(5, "uFPCustom5", {48.0f * 0.5f, 32.0f * 0.5f, 0.0f, 0.0f});
    ExpectFragment(6, "uFPCustom6", {48.0f * 0.25f, 32.0f * 0.5f, 1.0f, 1.0f});
    device->GetMainRenderTarget()->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
}

TEST_F(GFXDeviceOceanTest, WithoutSpecialProgramsTheReflectionMapIsProjectedAndFlipped)
{
    // A fragment program remembered as failed cannot be created again.
    device->specialFragmentPrograms.Add(58, GFXShaderEntry{-1, 0});
    GFXTexture *reflection = Texture(32, 32);
    GFXOceanDrawParams p = Params();
    p.reflectionMap = reflection;
    EXPECT_TRUE(device->DrawOcean(nullptr, 0.0f, 1.0f, p));
    EXPECT_EQ(state->program, 0u);
    EXPECT_EQ(state->vertexProgram, 0);
    EXPECT_EQ(state->fragmentProgram, 0);
    const GFXTextureStage &stage = state->stages[0];
    EXPECT_EQ(stage.texture, reflection->GetDeviceName());
    EXPECT_EQ(stage.states.texGenMode, 36u);
    EXPECT_EQ(stage.states.textureMatrixEnable, 1u);
    EXPECT_FLOAT_EQ(stage.textureMatrix.m[0], 1.0f);
    // Elements 5 and 13 together turn v into 1 - v, so 0.25 becomes 0.75; u stays as it is.
    EXPECT_FLOAT_EQ(stage.textureMatrix.m[5], -1.0f);
    EXPECT_FLOAT_EQ(stage.textureMatrix.m[12], 0.0f);
    EXPECT_FLOAT_EQ(stage.textureMatrix.m[13], 1.0f);
    const u32 combiners[6] = {stage.states.colorOp,   stage.states.colorArg1, stage.states.colorArg2,
                              stage.states.colorArg0, stage.states.alphaOp,   stage.states.alphaArg1};
    const u32 expected[6] = {3, 9, 6, 6, 4, 6};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(combiners[i], expected[i]) << i;
    // No ocean constants were written.
    EXPECT_NE(state->vertexConstants.indices[8], 64);
}

// Checks real pixels: with no maps bound and the settings below, the square must show exactly the
// surface colour on the cleared black frame.
TEST_F(GFXDeviceOceanTest, ReadBackShowsTheSurfaceColourWithoutReflectionMap)
{
    device->Clear(true, true, false, true, 0x000000FFu, true, true, true, true);
    GFXOceanDrawParams p = Params();
    // All surface colour: full factor, far colour distance, Fresnel bias 1.
    p.surfaceColor = 0x3366CCFFu;
    p.surfaceColorMaxDistance = 1e6f;
    p.fresnelBias = 1.0f;
    p.wavesAmplitude = 0.0f;
    device->frameStatistics = GFXFrameStatistics();
    ASSERT_TRUE(device->DrawOcean(nullptr, 0.0f, 1.0f, p));
    // Also rules out the fall-back path, which draws without any linked program.
    ASSERT_NE(device->specialLinkedPrograms.Find({3, 58}), nullptr);
    EXPECT_EQ(state->program, device->specialLinkedPrograms.Find({3, 58})->program);
    EXPECT_GE(device->frameStatistics.drawCalls, 1u);
    glFinish();
    // The square covers the middle half of the 64 x 64 frame.
    const struct
    {
        // The square spans pixels 16 to 48 on both axes. The first two probes lie inside it; (4,
        // 4) and (60, 32) lie outside and must keep the clear colour.
        int x, y;
        u8 r, g, b;
    } probes[] = {{32, 32, 0x33, 0x66, 0xCC}, {20, 44, 0x33, 0x66, 0xCC}, {4, 4, 0, 0, 0}, {60, 32, 0, 0, 0}};
    for (const auto &probe : probes)
    {
        u8 pixel[4];
        glReadPixels(probe.x, probe.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // A difference of 2 out of 255 allows for rounding in the shader and the frame buffer.
        EXPECT_NEAR(pixel[0], probe.r, 2) << probe.x << "," << probe.y;
        EXPECT_NEAR(pixel[1], probe.g, 2) << probe.x << "," << probe.y;
        EXPECT_NEAR(pixel[2], probe.b, 2) << probe.x << "," << probe.y;
    }
}
