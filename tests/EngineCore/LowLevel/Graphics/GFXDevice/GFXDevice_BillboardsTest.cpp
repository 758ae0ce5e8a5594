// GFXDevice: particle billboards: batching in the billboard buffer, colours, quad axes
// against numpy, soft-particle programs and constants, and a textured read-back.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/BillboardReferenceData.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/ImmediateTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Draws small particle batches and reads the generated vertices back from the device's billboard
// buffer. Particle() builds the input, Draw() forwards it with neutral defaults, and Position()
// and Color() decode single vertices. Each draw replaces billboardRange, so results are looked up
// relative to its first vertex and before the next draw. Drawing belongs between BeginBillboards
// and EndBillboards, and matrices, camera axes and viewport are set before the pass begins.
class GFXDeviceBillboardsTest : public ImmediateDeviceFixture
{
  protected:
    void TearDown() override
    {
        // The textures go before the base class takes down the kernel and the device they belong
        // to.
        for (GFXTexture *texture : textures)
            texture->Release();
        ImmediateDeviceFixture::TearDown();
    }
    static GFXParticle Particle(Vector3 position, f32 size, u32 color = 0xFFFFFFFFu, u16 angle = 0,
                                Vector3 velocity = {0, 0, 0})
    {
        GFXParticle p;
        // Clears the fields that no parameter covers, so no draw depends on leftover stack
        // contents.
        std::memset(&p, 0, sizeof(p));
        p.position = position;
        p.size = size;
        p.color = color;
        p.angle = angle;
        p.velocity = velocity;
        return p;
    }
    // Passes no texture. Of the three switches, horizontal lays the quads flat, rotate applies the
    // particle's angle and velocityAligned turns them along their motion.
    bool Draw(const std::vector<GFXParticle> &particles, f32 opacity = 1.0f, bool horizontal = false,
              bool rotate = false, bool velocityAligned = false, f32 softDistance = 1.0f)
    {
        return device->DrawBillboards(particles.data(), u32(particles.size()), nullptr, false, false, opacity,
                                      horizontal, rotate, velocityAligned, softDistance);
    }
    // Position and colour bytes of vertex i of the billboard buffer.
    Vector3 Position(u32 i) const
    {
        // The index counts from the start of the buffer, not of the last batch, so callers add
        // billboardRange.first.
        const GFXVertexBuffer *b = device->quadVertexBufferB;
        Vector3 p;
        std::memcpy(&p, b->GetData() + u64(i) * b->GetStride() + b->GetComponentOffset(kGFXVertexPosition),
                    12);
        return p;
    }
    std::vector<u8> Color(u32 i) const
    {
        const GFXVertexBuffer *b = device->quadVertexBufferB;
        // The bytes are stored red first, so the colour 0x11223344 reads back as 11, 22, 33, 44.
        const u8 *c = b->GetData() + u64(i) * b->GetStride() + b->GetComponentOffset(kGFXVertexColor);
        return std::vector<u8>(c, c + 4);
    }
    // The pixels are RGBA for all levels one after the other, largest first, and must cover as
    // many levels as are asked for.
    GFXTexture *Texture(u16 width, u16 height, const std::vector<u8> &pixels, u8 levels = 1)
    {
        GFXTexture *texture = static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
        EXPECT_TRUE(texture->CreateColor(width, height, 0, 0, 0, pixels.data(), 3, levels));
        textures.push_back(texture);
        return texture;
    }
    static void ExpectNear(const Vector3 &a, const Vector3 &b, f32 tolerance, const char *what)
    {
        EXPECT_NEAR(a.x, b.x, tolerance) << what;
        EXPECT_NEAR(a.y, b.y, tolerance) << what;
        EXPECT_NEAR(a.z, b.z, tolerance) << what;
    }

    std::vector<GFXTexture *> textures;
};
} // namespace

TEST_F(GFXDeviceBillboardsTest, BatchesAreCutToTheBufferAndAppendedUntilFull)
{
    ASSERT_TRUE(device->BeginBillboards(nullptr, 1.0f, 100.0f));
    EXPECT_EQ(device->billboardPass, 1);
    EXPECT_EQ(device->quadVertexBufferB->GetVertexCount(), 4096u);
    // No particle: no lock, no draw.
    const GFXDrawRange before = device->billboardRange;
    device->frameStatistics = GFXFrameStatistics();
    EXPECT_TRUE(Draw({}));
    // A null pointer counts as no particles even with a count of 5. The call succeeds and leaves
    // the range and the counters untouched.
    EXPECT_TRUE(device->DrawBillboards(nullptr, 5, nullptr, false, false, 1, false, false, false, 1));
    EXPECT_EQ(device->billboardRange.first, before.first);
    EXPECT_EQ(device->billboardRange.end, before.end);
    EXPECT_EQ(device->frameStatistics.drawCalls, 0u);

    // 1000 particles: 682 of 6 vertices fit.
    std::vector<GFXParticle> many(1000, Particle({0, 0, 0}, 0.1f));
    ASSERT_TRUE(Draw(many));
    EXPECT_EQ(device->billboardRange.first, 0u);
    // 4096 / 6 leaves 682 whole particles, and 682 * 6 = 4092 vertices. The remaining 318
    // particles are dropped and not drawn in a second batch.
    EXPECT_EQ(device->billboardRange.end, 4092u);
    EXPECT_EQ(device->frameStatistics.drawCalls, 1u);
    EXPECT_EQ(device->frameStatistics.vertices, 4092u);
    EXPECT_EQ(device->primitiveType, kGFXPrimitiveTriangles);

    // A batch ending exactly at the last vertex starts again at 0; a smaller one appends.
    device->billboardRange = {0, 4096 - 60};
    // Ten particles need 60 vertices, exactly the room that is left, and are still moved to the
    // start.
    ASSERT_TRUE(Draw(std::vector<GFXParticle>(10, Particle({0, 0, 0}, 0.1f))));
    EXPECT_EQ(device->billboardRange.first, 0u);
    EXPECT_EQ(device->billboardRange.end, 60u);
    // The range is put back, because the draw above replaced it. Nine particles need 54 of the 60
    // vertices, so they are appended at 4036.
    device->billboardRange = {0, 4096 - 60};
    ASSERT_TRUE(Draw(std::vector<GFXParticle>(9, Particle({0, 0, 0}, 0.1f))));
    EXPECT_EQ(device->billboardRange.first, 4096u - 60u);
    EXPECT_TRUE(device->EndBillboards());
    EXPECT_EQ(device->billboardPass, 0);
    EXPECT_EQ(device->vertexBuffer, nullptr);

    // Quads: 1024 particles of 4 vertices.
    device->caps.hasQuadPrimitive = 1;
    ASSERT_TRUE(device->BeginBillboards(nullptr, 1.0f, 100.0f));
    ASSERT_TRUE(Draw(std::vector<GFXParticle>(1100, Particle({0, 0, 0}, 0.1f))));
    // Without the shared corners written twice a particle takes four vertices, so 1024 of the 1100
    // fit. A batch that starts at 0 may fill the buffer to its last vertex.
    EXPECT_EQ(device->billboardRange.end - device->billboardRange.first, 4096u);
    device->EndBillboards();
    // The capability is switched only between passes and is set back, so the rest of the run uses
    // triangles again.
    device->caps.hasQuadPrimitive = 0;
}

TEST_F(GFXDeviceBillboardsTest, OpacityScalesOnlyTheAlphaByte)
{
    ASSERT_TRUE(device->BeginBillboards(nullptr, 1.0f, 100.0f));
    // Half of 255 is 127.5 and is cut to 127, not rounded up. Red, green and blue keep their
    // values even at opacity 0.
    const struct
    {
        f32 opacity;
        u32 color;
        std::vector<u8> bytes;
    } cases[] = {{1.0f, 0x11223344u, {0x11, 0x22, 0x33, 0x44}},
                 {0.5f, 0x112233FFu, {0x11, 0x22, 0x33, 127}},
                 {0.0f, 0x112233FFu, {0x11, 0x22, 0x33, 0}}};
    for (const auto &c : cases)
    {
        ASSERT_TRUE(Draw({Particle({0, 0, 0}, 1.0f, c.color)}, c.opacity));
        // All six vertices of the particle are checked, since a colour missed on one corner would
        // show as a gradient.
        for (u32 v = device->billboardRange.first; v < device->billboardRange.end; ++v)
            EXPECT_EQ(Color(v), c.bytes) << c.opacity;
    }
    device->EndBillboards();
}

TEST_F(GFXDeviceBillboardsTest, QuadAxesFollowTheCameraTheFloorOrTheMotion)
{
    ASSERT_TRUE(device->BeginBillboards(nullptr, 1.0f, 100.0f));
    const Vector3 p = {1.0f, 2.0f, 3.0f};
    // Angle 65535 is a whole turn.
    ASSERT_TRUE(Draw({Particle(p, 0.5f, ~0u, 0)}, 1, false, true));
    // The positions are copied out now, because the next draw moves the range.
    std::vector<Vector3> zero;
    for (u32 v = 0; v < 6; ++v)
        zero.push_back(Position(device->billboardRange.first + v));
    ASSERT_TRUE(Draw({Particle(p, 0.5f, ~0u, 65535)}, 1, false, true));
    for (u32 v = 0; v < 6; ++v)
        ExpectNear(Position(device->billboardRange.first + v), zero[v], 1e-5f, "a full turn");
    // Camera-facing without a camera: right x, up y; corners c0 c1 c2 c3 c0 c2.
    ExpectNear(zero[0], {0.5f, 1.5f, 3.0f}, 1e-6f, "c0");
    // The size is half the side: 0.5 around (1, 2, 3) reaches from (0.5, 1.5) to (1.5, 2.5) in the
    // plane z = 3.
    ExpectNear(zero[2], {1.5f, 2.5f, 3.0f}, 1e-6f, "c2");
    // The two triangles share the diagonal c0 c2. Their common corners must be equal to the last
    // bit, hence the tolerance of 0, or cracks could appear between them.
    ExpectNear(zero[4], zero[0], 0, "c0 again");
    ExpectNear(zero[5], zero[2], 0, "c2 again");

    // Flat: in the X-Z plane, a quarter turn about Y.
    ASSERT_TRUE(Draw({Particle(p, 0.5f, ~0u, 65535 / 4)}, 1, true, true));
    // However far the quad is turned about Y, its height must not change. 65535 / 4 is 16383, a
    // quarter turn to within a fraction of a degree.
    for (u32 v = 0; v < 6; ++v)
        EXPECT_NEAR(Position(device->billboardRange.first + v).y, 2.0f, 1e-6f);
    // The quad's second axis is Z here: c0 lies 0.5 lower in x and z while y stays at 2.
    ASSERT_TRUE(Draw({Particle(p, 0.5f)}, 1, true, false));
    ExpectNear(Position(device->billboardRange.first), {0.5f, 2.0f, 2.5f}, 1e-6f, "flat c0");

    // Aligned with a zero velocity: every corner on the position.
    ASSERT_TRUE(Draw({Particle(p, 0.5f, ~0u, 0, {0, 0, 0})}, 1, false, false, true));
    // Without a direction there is no axis to build, so the quad shrinks to a point. The exact
    // comparison would also fail on a NaN from dividing by the zero length.
    for (u32 v = 0; v < 6; ++v)
        ExpectNear(Position(device->billboardRange.first + v), p, 0, "no motion");
    device->EndBillboards();
}

TEST_F(GFXDeviceBillboardsTest, CornersMatchRodriguesFormulaInNumpy)
{
    const f32(*axes)[3] = kBillboardReferenceAxes;
    // The quads are built from these camera axes, so they are replaced by the reference axes
    // before the pass begins.
    device->cameraAxisX = {axes[0][0], axes[0][1], axes[0][2]};
    device->cameraAxisY = {axes[1][0], axes[1][1], axes[1][2]};
    device->cameraAxisZ = {axes[2][0], axes[2][1], axes[2][2]};
    ASSERT_TRUE(device->BeginBillboards(nullptr, 1.0f, 100.0f));
    for (const BillboardReferenceCase &c : kBillboardReferenceCases)
    {
        const GFXParticle particle = Particle({c.position[0], c.position[1], c.position[2]}, c.size, ~0u,
                                              c.angle, {c.velocity[0], c.velocity[1], c.velocity[2]});
        // Mode 0 of a reference case turns the quad by its angle, mode 1 aligns it with its
        // velocity.
        ASSERT_TRUE(Draw({particle}, 1, false, c.mode == 0, c.mode == 1));
        // The reference lists four corners and the buffer holds six vertices. This maps each
        // vertex to its corner, with c0 and c2 used twice.
        static const u32 kOrder[6] = {0, 1, 2, 3, 0, 2};
        for (u32 v = 0; v < 6; ++v)
        {
            const f32 *corner = c.corners[kOrder[v]];
            ExpectNear(Position(device->billboardRange.first + v), {corner[0], corner[1], corner[2]}, 2e-4f,
                       c.mode ? "aligned" : "rotated");
        }
    }
    device->EndBillboards();
}

TEST_F(GFXDeviceBillboardsTest, SoftParticlesTakeTheDepthProgramsAndConstants)
{
    // The depth values do not matter here. Unequal sides of 32 and 16 make a swap of width and
    // height visible in the constants.
    std::vector<u8> pixels(32 * 16 * 4, 0);
    GFXTexture *depth = Texture(32, 16, pixels);
    device->GetMainRenderTarget()->viewport = {0.25f, 0.0f, 0.5f, 1.0f};
    ASSERT_TRUE(device->BeginBillboards(depth, 2.0f, 10.0f));
    // The viewport is put back before the checks, so the expected values can only have been taken
    // by BeginBillboards.
    device->GetMainRenderTarget()->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    EXPECT_EQ(device->softParticles, 1);
    ASSERT_NE(device->specialLinkedPrograms.Find({6, 66}), nullptr);
    EXPECT_EQ(state->program, device->specialLinkedPrograms.Find({6, 66})->program);
    EXPECT_EQ(state->stages[1].texture, depth->GetDeviceName());
    const GFXProgramConstants &k = state->fragmentConstants;
    // The distances 2 and 10 give 1 / 2, then (2 - 10) / (2 * 10) = -0.4, then 1 / (10 - 2). The
    // second row is the depth texture's size. In the third, 0.5, 0.5 equals the viewport's centre,
    // 0.25 + 0.5 / 2 and 0 + 1 / 2, and in the fourth 0.25, 0.5 equals its half size.
    const f32 expected[4][4] = {{0.5f, (2.0f - 10.0f) / 20.0f, 1.0f / 8.0f, 0.0f},
                                {32.0f, 16.0f, 0.0f, 0.0f},
                                {0.5f, 0.5f, 0.0f, 0.0f},
                                {0.25f, 0.5f, 1.0f, 1.0f}};
    for (u32 slot = 0; slot < 4; ++slot)
    {
        // The four constants must occupy consecutive uniform slots starting at uFPCustom0.
        EXPECT_EQ(k.indices[slot], u8(GFXDevice::FindFragmentUniform("uFPCustom0") + slot));
        for (u32 i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(k.values[slot][i], expected[slot][i]) << slot << " " << i;
    }
    // A soft distance of 0 counts as 0.001; the upload empties the shadow, GL keeps the value.
    ASSERT_TRUE(Draw({Particle({0, 0, 0}, 0.1f)}, 1, false, false, false, 0.0f));
    const GLint location = glGetUniformLocation(state->program, "uFPCustom4");
    ASSERT_GE(location, 0);
    GLfloat custom4[4] = {};
    glGetUniformfv(state->program, location, custom4);
    // The soft distance is passed on as its reciprocal, 1 / 0.001 = 1000. The lower limit keeps a
    // distance of 0 from becoming a division by zero.
    EXPECT_FLOAT_EQ(custom4[0], 1000.0f);
    EXPECT_FLOAT_EQ(custom4[1], 1.0f);
    device->EndBillboards();
    EXPECT_EQ(device->softParticles, 0);

    // Without a depth texture the same pass falls back to the plain programs, even directly after
    // a soft one.
    ASSERT_TRUE(device->BeginBillboards(nullptr, 2.0f, 10.0f));
    EXPECT_EQ(device->softParticles, 0);
    ASSERT_NE(device->specialLinkedPrograms.Find({5, 103}), nullptr);
    EXPECT_EQ(state->program, device->specialLinkedPrograms.Find({5, 103})->program);
    device->EndBillboards();
}

TEST_F(GFXDeviceBillboardsTest, ATexturedBatchReadsBackWhereItsCornersSay)
{
    // Left half red, right half green, 16 x 16 with its mip levels (billboards sample with
    // nearest mip levels).
    std::vector<u8> pixels;
    // The sides 16, 8, 4, 2 and 1 make the five levels passed below, and 1 / 2 = 0 ends the loop.
    // The single pixel of the last level is green, because no x is below 0.
    for (u32 side = 16; side >= 1; side /= 2)
        for (u32 y = 0; y < side; ++y)
            for (u32 x = 0; x < side; ++x)
                pixels.insert(pixels.end(), {u8(x < side / 2 ? 255 : 0), u8(x < side / 2 ? 0 : 255), 0, 255});
    GFXTexture *texture = Texture(16, 16, pixels, 5);
    // With identity matrices particle positions are already screen coordinates from -1 to 1, so
    // the covered pixels can be worked out by hand.
    device->projectionMatrix.SetIdentity();
    device->viewMatrix.SetIdentity();
    device->modelMatrix.SetIdentity();
    ASSERT_TRUE(device->BeginBillboards(nullptr, 1.0f, 100.0f));
    device->Clear(true, true, false, true, 0x000000FFu, true, true, true, true);
    const std::vector<GFXParticle> particles = {Particle({0.0f, 0.0f, 0.0f}, 0.5f)};
    device->frameStatistics = GFXFrameStatistics();
    ASSERT_TRUE(
        device->DrawBillboards(particles.data(), 1, texture, false, false, 1, false, false, false, 1));
    EXPECT_EQ(device->frameStatistics.drawCalls, 1u);
    device->EndBillboards();
    glFinish();
    // Window pixels of a 64 x 64 target: the quad covers 16..47.
    const struct
    {
        // On 64 pixels -0.5 falls on 0.5 * 32 = 16 and 0.5 on 48. The first two probes lie in the
        // red and the green half, away from the seam at 32. The other three lie left, right and
        // above the quad, where the black of the clear must remain.
        int x, y;
        u8 r, g;
    } probes[] = {{20, 32, 255, 0}, {44, 20, 0, 255}, {8, 32, 0, 0}, {56, 32, 0, 0}, {32, 52, 0, 0}};
    for (const auto &probe : probes)
    {
        u8 pixel[4];
        glReadPixels(probe.x, probe.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], probe.r) << probe.x << "," << probe.y;
        EXPECT_EQ(pixel[1], probe.g) << probe.x << "," << probe.y;
    }
}

TEST_F(GFXDeviceBillboardsTest, RotationAroundAnAxisIsRodriguesFormula)
{
    // (1, 2, 2) has length 3, so dividing by 3 gives the unit axis that the formula requires.
    const Vector3 axis = Vector3{1.0f, 2.0f, 2.0f} * (1.0f / 3.0f);
    const Vector3 v = {0.3f, -1.0f, 2.0f};
    for (f32 angle : {0.0f, 0.7f, 3.0f, -2.0f})
    {
        Vector3 out;
        GFXDevice::RotateAroundAxis(out, v, axis, angle);
        const f32 c = std::cos(angle), s = std::sin(angle);
        const f32 dot = axis.x * v.x + axis.y * v.y + axis.z * v.z;
        // The first two terms turn the part perpendicular to the axis, and the last restores the
        // part along it. At angle 0 the sum is v itself.
        const Vector3 expected = v * c + axis.Cross(v) * s + axis * (dot * (1 - c));
        ExpectNear(out, expected, 1e-5f, "rotated");
    }
    // ScaleColorAlpha saturates before converting.
    const struct
    {
        // 255 * 0.5 = 127.5 is cut to 127, 200 * 2 stops at 255, and negative or NaN products give
        // 0. The limits must come first, because converting a float outside the range of u8 is
        // undefined.
        u8 alpha;
        f32 factor;
        u8 result;
    } cases[] = {{255, 0.5f, 127}, {200, 2.0f, 255}, {200, -1.0f, 0}, {200, NAN, 0}, {100, 1e30f, 255}};
    for (const auto &c : cases)
    {
        // The function changes its argument in place, so it is given a copy of the table's value.
        u8 alpha = c.alpha;
        GFXDevice::ScaleColorAlpha(alpha, c.factor);
        EXPECT_EQ(alpha, c.result) << c.factor;
    }
}
