// GFXDevice: the 2D overlay on the headless window: pending state, programs, vertex counts,
// primitives and draw statistics, and read-backs against ImageMagick and plain arithmetic.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceImmediate.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/TestFrame.h"

namespace
{
constexpr f32 kPi = 3.14159265358979f;
// Four bytes per pixel in red, green, blue, alpha order, with rows bottom first as glReadPixels
// delivers them.
typedef std::vector<u8> Pixels;

// Holds only the components the tests check. Written() copies x, y, z as one block of 12 bytes and
// u, v as one of 8, so the members of each group must stay adjacent and in this order.
struct OverlayVertex
{
    f32 x, y, z, u, v;
};

// Opens a 128 x 64 window for each test and wraps the long draw calls in short helpers with
// neutral arguments. A test checks a shape in up to three ways: through the device's counters and
// pending state, through the vertices Written() copies out of the overlay buffer, or through the
// pixels Read() fetches. The draw helpers open no overlay themselves, so a test brackets them with
// Begin2D and End2D.
class GFXDevice2DTest : public KernelFixture
{
  protected:
    // The kernel comes up before the window, and TearDown takes them down in reverse. The
    // assertions are fatal, so a test body does not run with a null device or state.
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = TestFrame::Open(kWidth, kHeight);
        ASSERT_NE(device, nullptr);
        state = GFXDeviceState::GetCurrent();
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override
    {
        // The textures came from the kernel's resource factory, so they are released while the
        // kernel and the window both still exist.
        for (GFXTexture *texture : textures)
            texture->Release();
        KernelFixture::TearDown();
        TestFrame::Close();
    }

    // An identity-window quad, filled or outlined.
    bool Quad(Vector2 min, Vector2 max, u32 color = 0xFFFFFFFFu, bool filled = true,
              GFXTexture *texture = nullptr, u8 blendMode = 0, f32 rotation = 0.0f)
    {
        // After the texture come four crops, two texture offsets and two texture scales. Zeros for
        // the first six and ones for the scales leave the whole texture window on the whole
        // rectangle.
        return device->Draw2DQuad(&min, &max, rotation, filled, color, blendMode, texture, 0, 0, 0, 0, 0, 0,
                                  1, 1, true, true, false);
    }
    // Always opaque white and unrotated, so the shape depends only on the corners and the radius
    // in the last argument. The result is false when the device refuses the texture.
    bool Rounded(Vector2 min, Vector2 max, f32 radius, bool filled = true, GFXTexture *texture = nullptr)
    {
        return device->Draw2DRoundedQuad(&min, &max, 0.0f, filled, 0xFFFFFFFFu, 0, texture, 0, 0, 0, 0, 0, 0,
                                         1, 1, true, true, false, radius);
    }
    // The angles are in radians and 0 to 2 * kPi is the full ellipse. The ellipse fills the box
    // from min to max, so the radii are half the box's sides.
    bool Ellipse(Vector2 min, Vector2 max, f32 start, f32 end, bool filled, GFXTexture *texture = nullptr)
    {
        return device->Draw2DEllipse(&min, &max, 0.0f, filled, 0xFFFFFFFFu, 0, texture, 0, 0, 0, 0, 0, 0, 1,
                                     1, true, true, false, start, end);
    }
    // The vertices of the overlay's last range.
    std::vector<OverlayVertex> Written() const
    {
        // Reads the buffer's own data, not the GPU's. A draw that writes no vertices leaves the
        // range alone, and this would then return the vertices of an earlier shape.
        std::vector<OverlayVertex> out;
        const GFXVertexBuffer *buffer = device->overlayVertexBuffer;
        for (u32 i = device->overlayRange.first; i < device->overlayRange.end; ++i)
        {
            OverlayVertex v;
            // The index is widened first, so the byte offset is computed in 64 bits. Stride and
            // component offsets are asked of the buffer, so the layout may change without touching
            // the tests.
            const u8 *at = buffer->GetData() + u64(i) * buffer->GetStride();
            std::memcpy(&v.x, at + buffer->GetComponentOffset(kGFXVertexPosition), 12);
            std::memcpy(&v.u, at + buffer->GetComponentOffset(kGFXVertexTexCoord0), 8);
            out.push_back(v);
        }
        return out;
    }
    // Makes an opaque white texture with a single level. The source always has four bytes per
    // pixel, whatever the format. In these tests format 3 is treated as having alpha and format 1
    // as having none.
    GFXTexture *Texture(u16 width, u16 height, u8 format)
    {
        GFXTexture *texture = static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
        std::vector<u8> pixels(size_t(width) * height * 4, 0xFF);
        EXPECT_TRUE(texture->CreateColor(width, height, 0, 0, 0, pixels.data(), format, 1));
        // The fixture keeps the reference and releases it in TearDown, so a test must not release
        // the texture itself.
        textures.push_back(texture);
        return texture;
    }
    // Colours are written with red in the highest byte and alpha in the lowest, so the default
    // 0x000000FF is opaque black.
    void Clear(u32 rgba = 0x000000FFu)
    {
        device->Clear(true, true, false, true, rgba, true, true, true, true);
    }
    static Pixels Read()
    {
        // Waits until the drawing is done before the pixels are fetched. A row is 128 * 4 = 512
        // bytes, a multiple of four, so GL's default pack alignment adds no padding and the vector
        // needs no extra room.
        glFinish();
        Pixels pixels(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // Pixels of the frame that differ from a reference in red, rows bottom first.
    static u32 Differences(const Pixels &a, const Pixels &b)
    {
        // Steps from red byte to red byte, and each comparison adds 0 or 1. The second picture
        // must be at least as long as the first.
        u32 n = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            n += a[i] != b[i];
        return n;
    }

    // The red channel of the frame against ImageMagick's drawing of `primitive` in white on
    // black (its rows top first, pixel centres at integer coordinates): the count of pixels
    // that differ.
    u32 CompareWithImageMagick(const Pixels &frame, const std::string &primitive)
    {
        const std::string ours = temp / "ours.pgm", theirs = temp / "theirs.pgm";
        FILE *file = std::fopen(ours.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        // The largest u32 exceeds every tolerance, so a comparison that could not be made also
        // fails at the caller.
        if (!file)
            return 0xFFFFFFFFu;
        std::fprintf(file, "P5\n%d %d\n255\n", kWidth, kHeight);
        // A PGM file starts with the top row while the frame starts with the bottom one, so y runs
        // downwards. Only the red byte is written, which is enough for white shapes on black.
        for (int y = kHeight - 1; y >= 0; --y)
            for (int x = 0; x < kWidth; ++x)
                std::fputc(frame[(size_t(y) * kWidth + x) * 4], file);
        std::fclose(file);
        // With +antialias ImageMagick turns smoothing off, so the reference holds only black and
        // white pixels and can be compared exactly. The single quotes hand the primitive, which
        // contains spaces, to -draw as one argument.
        const std::string draw = "convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                 " xc:black +antialias -fill white -stroke none -draw '" + primitive +
                                 "' -depth 8 " + theirs;
        EXPECT_EQ(std::system(draw.c_str()), 0) << draw;
        const std::string metric = temp / "metric.txt";
        // The AE metric is the count of differing pixels. The tool prints it to standard error,
        // hence the redirection of stream 2, and the null: output throws the difference image
        // away.
        const std::string command = "compare -metric AE " + ours + " " + theirs + " null: 2>" + metric;
        // The exit status is not checked because compare also returns non-zero when the pictures
        // merely differ. Whether it worked is judged by the number in the metric file.
        std::system(command.c_str());
        FILE *result = std::fopen(metric.c_str(), "r");
        // Stays at -1 if the file is absent or does not start with a number, for example when it
        // holds an error message. The check below then fails and prints the command.
        double count = -1;
        if (result)
        {
            if (std::fscanf(result, "%lf", &count) != 1)
                count = -1;
            std::fclose(result);
        }
        EXPECT_GE(count, 0.0) << command;
        return count < 0 ? 0xFFFFFFFFu : u32(count);
    }

    // The window is deliberately not square: with an aspect value of 0.5, a mix-up of horizontal
    // and vertical scale shows in the results.
    static constexpr int kWidth = 128, kHeight = 64;
    GFXDevice *device = nullptr;
    GFXDeviceState *state = nullptr;
    std::vector<GFXTexture *> textures;
    TestTempDir temp;
};

// Before C++17 a static constexpr member that is bound to a reference, as test macros do with
// their arguments, also needs this definition outside the class.
constexpr int GFXDevice2DTest::kWidth;
constexpr int GFXDevice2DTest::kHeight;
} // namespace

TEST_F(GFXDevice2DTest, Begin2DSetsTheOverlayStateAndMakesItsPrograms)
{
    ASSERT_TRUE(device->Begin2D(false, 1.0f));
    EXPECT_EQ(device->overlayMode, 1);
    // The table holds pointers to members, so one loop can check all the fields.
    const struct
    {
        u32 GFXRenderStates::*field;
        u32 value;
    } expected[] = {
        {&GFXRenderStates::fillMode, kGFXFillSolid},
        {&GFXRenderStates::colorSource, kGFXColorSourceMaterial},
        {&GFXRenderStates::alphaTestEnable, 0},
        {&GFXRenderStates::colorWriteMask, 15},
        {&GFXRenderStates::depthTestEnable, 0},
        {&GFXRenderStates::depthWriteEnable, 0},
        {&GFXRenderStates::lightingEnable, 0},
        {&GFXRenderStates::blendEnable, 1},
        {&GFXRenderStates::blendSrc, kGFXBlendSrcAlpha},
        {&GFXRenderStates::blendDst, kGFXBlendInvSrcAlpha},
        {&GFXRenderStates::cullEnable, 0},
        {&GFXRenderStates::fogEnable, 0},
        {&GFXRenderStates::colorVertexEnable, 0},
        {&GFXRenderStates::overlayMode, 1},
    };
    // The message gives the field's distance from blendEnable, counted in u32 fields, since a
    // pointer to member has no printable name.
    for (const auto &e : expected)
        EXPECT_EQ(state->pending.*e.field, e.value)
            << (&(state->pending.*e.field) - &state->pending.blendEnable);
    EXPECT_EQ(state->stages[0].states.addressU, 21u);
    EXPECT_EQ(state->stages[0].states.addressV, 21u);
    EXPECT_EQ(state->stages[0].states.mipFilter, 26u);
    EXPECT_EQ(state->stages[0].states.filter, 30u);
    EXPECT_EQ(state->stages[0].states.texGenMode, 31u);
    // Begin2D must have built the programs before anything is drawn: vertex program 7 and the
    // fragment programs 60 and 84, which the shapes are later linked from.
    for (u64 key : {7})
        ASSERT_NE(device->specialVertexPrograms.FindValue(key), nullptr);
    for (u64 key : {60, 84})
        ASSERT_NE(device->specialFragmentPrograms.FindValue(key), nullptr) << key;
    EXPECT_EQ(device->vertexBuffer, device->overlayVertexBuffer);
    EXPECT_GE(device->overlayVertexBuffer->GetVertexCount(), 4096u);
    // The orthographic projection of [-1, 1] in x, y and z.
    EXPECT_FLOAT_EQ(device->projectionMatrix.m[0], 1.0f);
    EXPECT_FLOAT_EQ(device->projectionMatrix.m[5], 1.0f);
    // End2D must undo what outlives the pass: the mode on the device, its copy in the pending
    // state, and the bound vertex buffer.
    EXPECT_TRUE(device->End2D());
    EXPECT_EQ(device->overlayMode, 0);
    EXPECT_EQ(state->pending.overlayMode, 0u);
    EXPECT_EQ(device->vertexBuffer, nullptr);
}

TEST_F(GFXDevice2DTest, TheProjectionTurnsWithTheViewportUnlessAskedNotTo)
{
    // Column 0 is the image of x: a quarter turn one way or the other, a half turn, or none.
    // The sense of a turn is the engine's quaternion convention: +90 and -90 are opposite.
    const struct
    {
        // In the expected values, 45 is not a multiple of a quarter turn and leaves the projection
        // unturned. The last case has a real turn of 90 but asks to ignore it, so it gives the
        // plain 1, 0 as well.
        s16 rotation;
        bool ignore;
        f32 m0, m1;
    } cases[] = {
        {90, false, 0, -1}, {-90, false, 0, 1}, {180, false, -1, 0}, {45, false, 1, 0}, {90, true, 1, 0}};
    for (const auto &c : cases)
    {
        // The rotation has to be set before Begin2D, which builds the projection from it. The
        // matrix is read before End2D, while it is still the overlay's.
        device->screenRotation = c.rotation;
        ASSERT_TRUE(device->Begin2D(c.ignore, 1.0f));
        EXPECT_NEAR(device->projectionMatrix.m[0], c.m0, 1e-6f) << c.rotation << c.ignore;
        EXPECT_NEAR(device->projectionMatrix.m[1], c.m1, 1e-6f) << c.rotation << c.ignore;
        device->End2D();
    }
    device->screenRotation = 0;
}

TEST_F(GFXDevice2DTest, Begin2DFailsWhenTheOverlayBufferCannotBeMade)
{
    // Enough failures are queued that no allocation inside Begin2D can succeed. They are cancelled
    // before the first check, so only Begin2D runs under them.
    Memory::FailNextAllocations(1000);
    const bool begun = device->Begin2D(false, 1.0f);
    Memory::FailNextAllocations(0);
    EXPECT_FALSE(begun);
    // A failed Begin2D leaves no overlay open, so the caller owes no End2D.
    EXPECT_EQ(device->overlayMode, 0);
}

TEST_F(GFXDevice2DTest, TheUntouchedQuadComesFromTheUnitQuadAndAnyChangeWritesTheSamePicture)
{
    GFXTexture *texture = Texture(16, 16, 3);
    ASSERT_TRUE(device->Begin2D(false, 1.0f));
    Clear();
    const Vector2 min = {-0.5f, -0.5f}, max = {0.25f, 0.75f};
    // The counters are cleared after Begin2D and Clear, so they hold this one draw.
    device->frameStatistics = GFXFrameStatistics();
    const GFXDrawRange before = device->overlayRange;
    ASSERT_TRUE(device->Draw2DQuad(&min, &max, 0, true, 0x808080FFu, 0, texture, 0, 0, 0, 0, 0, 0, 1, 1, true,
                                   true, false));
    // With no rotation, crop or offset and a scale of 1, the device draws a ready-made unit quad.
    // The range therefore does not move, although four vertices are counted as drawn.
    EXPECT_EQ(device->overlayRange.end, before.end) << "no vertex written";
    EXPECT_EQ(device->frameStatistics.drawCalls, 1u);
    EXPECT_EQ(device->frameStatistics.vertices, 4u);
    EXPECT_EQ(device->primitiveType, kGFXPrimitiveTriangleFan);
    EXPECT_EQ(device->vertexBuffer, device->overlayVertexBuffer) << "the overlay buffer is bound again";
    const Pixels fast = Read();
    // Guards the comparisons below: if nothing had been drawn, ten equally empty pictures would
    // pass them.
    EXPECT_GT(Differences(fast, Pixels(fast.size(), 0)), 0u);

    // Each of the nine values changed by 1e-6.
    for (u32 changed = 0; changed < 10; ++changed)
    {
        // In call order: the rotation, four crops, two texture offsets and two texture scales, at
        // the values that allow the unit quad. The tenth round, changed == 9, alters nothing and
        // must take the short way again.
        f32 v[9] = {0, 0, 0, 0, 0, 0, 0, 1, 1};
        // The scales start at 1, where neighbouring floats are about 1.2e-7 apart, so adding 2e-6
        // still gives a different value.
        if (changed < 9)
            v[changed] += changed < 7 ? 1e-6f : 2e-6f;
        const bool written = changed < 9;
        Clear();
        // Noted on every pass, because each written quad moves the range on by four vertices.
        const u32 end = device->overlayRange.end;
        ASSERT_TRUE(device->Draw2DQuad(&min, &max, v[0], true, 0x808080FFu, 0, texture, v[1], v[2], v[3],
                                       v[4], v[5], v[6], v[7], v[8], true, true, false));
        if (written)
            EXPECT_EQ(device->overlayRange.end - device->overlayRange.first, 4u) << changed;
        else
            EXPECT_EQ(device->overlayRange.end, end);
        // The two ways of drawing must be interchangeable. The changes are far smaller than a
        // pixel or a texel, so not one red byte may differ.
        EXPECT_EQ(Differences(Read(), fast), 0u) << changed;
    }
    device->End2D();
}

TEST_F(GFXDevice2DTest, OutlinesAreClosedLineStripsAndFilledQuadsFans)
{
    ASSERT_TRUE(device->Begin2D(false, 1.0f));
    // An outline needs a fifth vertex because a line strip does not close itself, while a fan of
    // four already covers the rectangle. Each kind is drawn without and with a crop, as a crop
    // makes the device write its own vertices.
    const struct
    {
        bool filled;
        f32 crop;
        u32 vertices;
        u8 primitive;
    } cases[] = {{true, 0.0f, 4, kGFXPrimitiveTriangleFan},
                 {false, 0.0f, 5, kGFXPrimitiveLineStrip},
                 {true, 0.1f, 4, kGFXPrimitiveTriangleFan},
                 {false, 0.1f, 5, kGFXPrimitiveLineStrip}};
    for (const auto &c : cases)
    {
        device->frameStatistics = GFXFrameStatistics();
        const Vector2 min = {-0.5f, -0.5f}, max = {0.5f, 0.5f};
        ASSERT_TRUE(device->Draw2DQuad(&min, &max, 0, c.filled, 0xFFFFFFFFu, 0, nullptr, c.crop, 0, 0, 0, 0,
                                       0, 1, 1, true, true, false));
        EXPECT_EQ(device->frameStatistics.vertices, c.vertices) << c.filled << c.crop;
        EXPECT_EQ(device->primitiveType, c.primitive);
        if (c.crop > 0 && !c.filled)
        {
            // Looked at only for the cropped outline, where the vertices are known to be written.
            // The fifth must equal the first exactly, or the outline would show a gap.
            const std::vector<OverlayVertex> written = Written();
            ASSERT_EQ(written.size(), 5u);
            EXPECT_EQ(written[4].x, written[0].x);
            EXPECT_EQ(written[4].y, written[0].y);
        }
    }
    device->End2D();
}

TEST_F(GFXDevice2DTest, BlendingIsOffOnlyForOpaqueFilledShapesInTheDefaultMode)
{
    GFXTexture *rgb = Texture(16, 16, 1);
    GFXTexture *rgba = Texture(16, 16, 3);
    ASSERT_TRUE(device->Begin2D(false, 1.0f));
    // Each row after the first two breaks one condition for opaque drawing. An alpha of 254 is
    // enough to blend, and so is the format of the second texture although all its pixels are
    // opaque. Mode 1 multiplies the background by the source, factors zero and source colour. Mode
    // 2 adds the source weighted by its alpha.
    const struct
    {
        u32 color;
        bool filled;
        GFXTexture *texture;
        u8 mode;
        u32 blend, src, dst;
    } cases[] = {
        {0xFFFFFFFFu, true, rgb, 0, 0, 0, 0},
        {0xFFFFFFFFu, true, nullptr, 0, 0, 0, 0},
        {0xFFFFFFFEu, true, rgb, 0, 1, kGFXBlendSrcAlpha, kGFXBlendInvSrcAlpha},
        {0xFFFFFFFFu, false, rgb, 0, 1, kGFXBlendSrcAlpha, kGFXBlendInvSrcAlpha},
        {0xFFFFFFFFu, true, rgba, 0, 1, kGFXBlendSrcAlpha, kGFXBlendInvSrcAlpha},
        {0xFFFFFFFFu, true, rgb, 1, 1, kGFXBlendZero, kGFXBlendSrcColor},
        {0xFFFFFFFFu, true, rgb, 2, 1, kGFXBlendSrcAlpha, kGFXBlendOne},
    };
    for (const auto &c : cases)
    {
        ASSERT_TRUE(Quad({-1, -1}, {0, 0}, c.color, c.filled, c.texture, c.mode));
        EXPECT_EQ(state->pending.blendEnable, c.blend) << std::hex << c.color << c.filled << int(c.mode);
        // Pending is what was asked for and applied is what reached GL. Their agreement shows that
        // the draw flushed the state.
        EXPECT_EQ(state->applied.blendEnable, c.blend);
        // With blending off the factors have no effect, so the zeros in the table are placeholders
        // and are not compared.
        if (c.blend)
        {
            EXPECT_EQ(state->pending.blendSrc, c.src);
            EXPECT_EQ(state->pending.blendDst, c.dst);
        }
        EXPECT_EQ(state->pending.emissiveColor, c.color);
        EXPECT_EQ(state->pending.baseColor, c.color);
    }
    // Modulate uses fragment program 84, the others 60.
    ASSERT_NE(device->specialLinkedPrograms.Find({7, 84}), nullptr);
    // The program in use is that of the last row, mode 2. A row with mode 1 put at the end would
    // make this check fail.
    EXPECT_EQ(state->program, device->specialLinkedPrograms.Find({7, 60})->program);
    device->End2D();
}

TEST_F(GFXDevice2DTest, CropsCutThePositionsAndTheTextureWindowTogether)
{
    ASSERT_TRUE(device->Begin2D(false, 1.0f));
    const Vector2 min = {-1.0f, -1.0f}, max = {1.0f, 0.0f};
    // The rectangle is 2 wide and 1 high. Cropping a quarter on the left moves x from -1 to -1 +
    // 0.25 * 2 = -0.5, and cropping half at the top moves y from 0 to -0.5. The texture window
    // starts at 0.2, 0.1 and is 2 by 4 in size.
    ASSERT_TRUE(device->Draw2DQuad(&min, &max, 0, true, 0xFFFFFFFFu, 0, nullptr, 0.25f, 0.0f, 0.5f, 0.0f,
                                   0.2f, 0.1f, 2.0f, 4.0f, true, true, false));
    const std::vector<OverlayVertex> v = Written();
    ASSERT_EQ(v.size(), 4u);
    // Lower left, lower right, upper right, upper left.
    EXPECT_FLOAT_EQ(v[0].x, -0.5f);
    // The crop is a fraction of the texture window too: u = 0.2 + 0.25 * 2 = 0.7 on the left, and
    // v = 0.1 + 0.5 * 4 = 2.1 at the top. The picture is thus cut off, not squeezed.
    EXPECT_FLOAT_EQ(v[0].u, 0.2f + 0.25f * 2.0f);
    EXPECT_FLOAT_EQ(v[1].x, 1.0f);
    EXPECT_FLOAT_EQ(v[1].u, 0.2f + 2.0f);
    EXPECT_FLOAT_EQ(v[2].y, -0.5f);
    EXPECT_FLOAT_EQ(v[2].v, 0.1f + 0.5f * 4.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.1f);
    for (const OverlayVertex &vertex : v)
        EXPECT_EQ(vertex.z, 0.0f);
    device->End2D();
}

TEST_F(GFXDevice2DTest, AQuadTurnedByNinetyDegreesStaysARectangleOnAWideScreen)
{
    // 128 x 64: the aspect value is 0.5.
    ASSERT_TRUE(device->Begin2D(false, 1.0f));
    EXPECT_FLOAT_EQ(device->aspectRatio, 0.5f);
    const Vector2 min = {-0.5f, -0.25f}, max = {0.5f, 0.25f};
    ASSERT_TRUE(Quad(min, max, 0xFFFFFFFFu, true, nullptr, 0, kPi / 2.0f));
    // The corners in pixels.
    Vector3 corners[4];
    // The corners before the turn, in the order lower left, lower right, upper right, upper left.
    // The turn is taken from the model matrix.
    const Vector3 local[4] = {{min.x, min.y, 0}, {max.x, min.y, 0}, {max.x, max.y, 0}, {min.x, max.y, 0}};
    for (int i = 0; i < 4; ++i)
    {
        const Vector3 p = device->modelMatrix.TransformPoint(local[i]);
        // Maps -1..1 to 0..128 and 0..64. Angles and lengths have to be measured in pixels,
        // because one unit is 64 pixels across but only 32 high.
        corners[i] = {(p.x + 1) * kWidth / 2, (p.y + 1) * kHeight / 2, 0};
    }
    const Vector3 a = corners[1] - corners[0], b = corners[3] - corners[0];
    EXPECT_NEAR(a.x * b.x + a.y * b.y, 0.0f, 1e-3f) << "the sides stay perpendicular";
    // 64 x 16 pixels before, 16 x 64 after.
    EXPECT_NEAR(a.GetLength(), 64.0f, 1e-3f);
    EXPECT_NEAR(b.GetLength(), 16.0f, 1e-3f);
    // The side that was horizontal is now vertical. The absolute value leaves open which way the
    // quad turned.
    EXPECT_NEAR(std::fabs(a.y), 64.0f, 1e-3f);
    device->End2D();
}

TEST_F(GFXDevice2DTest, RoundedCornersNeverExceedHalfTheSmallerSide)
{
    ASSERT_TRUE(device->Begin2D(false, 1.0f));
    const f32 k = device->aspectRatio;
    // One wide and one tall rectangle, so that both branches of the radius calculation below are
    // taken.
    const struct
    {
        Vector2 min, max;
    } cases[] = {{{-0.8f, -0.2f}, {0.8f, 0.4f}}, {{-0.1f, -0.9f}, {0.1f, 0.9f}}};
    for (const auto &c : cases)
    {
        // A radius of 5 is larger than the whole screen, so the limit decides in both cases.
        ASSERT_TRUE(Rounded(c.min, c.max, 5.0f));
        const std::vector<OverlayVertex> v = Written();
        // Four arcs of nine vertices make 36. The fan adds one vertex in front and repeats the
        // first arc vertex at the end to close, which gives 38.
        ASSERT_EQ(v.size(), 38u);
        const f32 w = c.max.x - c.min.x, h = c.max.y - c.min.y;
        // For the wide case w = 1.6 and h = 0.6, so the smaller of 0.6 and 0.5 * 1.6 = 0.8 gives
        // 0.3. Then ry = 0.3 and rx = 0.15, both 9.6 pixels. The tall case gives rx = 0.05 and ry
        // = 0.1, both 3.2 pixels, so the corners are circular on the screen.
        const f32 half = std::fmin(h, k * w) / 2.0f;
        f32 rx, ry;
        if (w > h)
            ry = half, rx = k * half;
        else
            rx = half, ry = half / k;
        // Vertex 1 starts the upper right arc on its right edge, vertex 9 ends it on the top.
        EXPECT_NEAR(v[1].x, c.max.x, 1e-5f);
        EXPECT_NEAR(v[1].y, c.max.y - ry, 1e-5f);
        EXPECT_NEAR(v[9].x, c.max.x - rx, 1e-3f);
        EXPECT_NEAR(v[9].y, c.max.y, 1e-3f);
        EXPECT_EQ(v[37].x, v[1].x) << "closed";
        EXPECT_EQ(v[37].y, v[1].y);
    }
    ASSERT_TRUE(Rounded({-0.5f, -0.5f}, {0.5f, 0.5f}, 0.1f, false));
    // An outline does not have the fan's leading vertex, so one fewer is written.
    EXPECT_EQ(Written().size(), 37u);
    device->frameStatistics = GFXFrameStatistics();
    // A rectangle without width is not an error: the call succeeds and issues no draw.
    EXPECT_TRUE(Rounded({0.5f, -0.5f}, {0.5f, 0.5f}, 0.1f)) << "a degenerate rectangle";
    EXPECT_EQ(device->frameStatistics.drawCalls, 0u);
    device->End2D();
}

TEST_F(GFXDevice2DTest, EllipsesHaveTheirVertexCounts)
{
    ASSERT_TRUE(device->Begin2D(false, 1.0f));
    const Vector2 min = {-0.5f, -0.5f}, max = {0.5f, 0.3f};
    // The centre of the box: (-0.5 + 0.3) / 2 = -0.1 in y. The radii are 0.5 across and 0.4 high.
    const f32 cx = 0.0f, cy = -0.1f;
    // An arc has 33 rim vertices whatever its length. Filling puts the centre in front, which
    // makes 34, and the full outline also has 34.
    const struct
    {
        f32 start, end;
        bool filled;
        u32 count;
    } cases[] = {
        {0, 2 * kPi, false, 34}, {0, 2 * kPi, true, 34}, {0.5f, 2.0f, true, 34}, {0.5f, 2.0f, false, 33}};
    for (const auto &c : cases)
    {
        ASSERT_TRUE(Ellipse(min, max, c.start, c.end, c.filled));
        const std::vector<OverlayVertex> v = Written();
        ASSERT_EQ(v.size(), c.count) << c.end << c.filled;
        EXPECT_EQ(device->primitiveType, c.filled ? kGFXPrimitiveTriangleFan : kGFXPrimitiveLineStrip);
        if (c.filled)
        {
            EXPECT_FLOAT_EQ(v[0].x, cx);
            EXPECT_FLOAT_EQ(v[0].y, cy);
        }
        // In a fan the rim starts at index 1, behind the centre.
        const OverlayVertex &first = v[c.filled ? 1 : 0];
        EXPECT_NEAR(first.x, cx + 0.5f * std::cos(c.start), 1e-5f);
        EXPECT_NEAR(first.y, cy + 0.4f * std::sin(c.start), 1e-5f);
    }
    ASSERT_TRUE(Ellipse(min, max, 0, 2 * kPi, false));
    // The full outline must end where it began, at angle 0. Texture coordinates span the box, so
    // the rightmost point at mid height has u = 1 and v = 0.5.
    const OverlayVertex last = Written().back();
    EXPECT_FLOAT_EQ(last.x, 0.5f);
    EXPECT_FLOAT_EQ(last.y, cy);
    EXPECT_FLOAT_EQ(last.u, 1.0f);
    EXPECT_FLOAT_EQ(last.v, 0.5f);
    device->End2D();
}

TEST_F(GFXDevice2DTest, AShapeThatDoesNotFitBehindTheLastRangeStartsAgainAtZero)
{
    ASSERT_TRUE(device->Begin2D(false, 1.0f));
    const u32 capacity = device->overlayVertexBuffer->GetVertexCount();
    // Pretends that the buffer is nearly full: three vertices are left and the rounded quad needs
    // 38. Writing must restart at 0 and must not run past the end.
    device->overlayRange = {capacity - 40, capacity - 3};
    ASSERT_TRUE(Rounded({-0.5f, -0.5f}, {0.5f, 0.5f}, 0.1f));
    EXPECT_EQ(device->overlayRange.first, 0u);
    EXPECT_EQ(device->overlayRange.end, 38u);
    ASSERT_TRUE(Rounded({-0.5f, -0.5f}, {0.5f, 0.5f}, 0.1f));
    EXPECT_EQ(device->overlayRange.first, 38u) << "appended behind";
    device->End2D();

    // The lock flags: no-overwrite behind the range, discard from zero.
    GFXVertexBuffer *buffer = device->overlayVertexBuffer;
    // Four vertices remain behind this range. A request for three fits and goes behind it, where
    // no earlier draw reads, so nothing needs to be waited for.
    GFXDrawRange range = {0, capacity - 4};
    ASSERT_NE(GFXImmediate::LockRange(buffer, range, 3), nullptr);
    EXPECT_EQ(range.first, capacity - 4);
    EXPECT_EQ(buffer->GetLockFlags(), kGFXLockNoOverwrite);
    buffer->Unlock();
    // LockRange changed the range, so it is set again. Four vertices would end exactly at the
    // capacity, and that already counts as not fitting: the lock moves to 0 and discards the old
    // contents.
    range = {0, capacity - 4};
    ASSERT_NE(GFXImmediate::LockRange(buffer, range, 4), nullptr);
    EXPECT_EQ(range.first, 0u);
    EXPECT_EQ(buffer->GetLockFlags(), kGFXLockDiscard);
    buffer->Unlock();
}

TEST_F(GFXDevice2DTest, ATextureOfOtherSidesDrawsOnlyAsAQuad)
{
    GFXTexture *texture = Texture(100, 50, 3);
    ASSERT_FALSE(texture->IsPowerOfTwo());
    ASSERT_TRUE(device->Begin2D(false, 1.0f));
    device->frameStatistics = GFXFrameStatistics();
    // Neither 100 nor 50 is a power of two. These shapes report the refusal by returning false,
    // and must do so before anything is drawn.
    EXPECT_FALSE(Rounded({-0.5f, -0.5f}, {0.5f, 0.5f}, 0.1f, true, texture));
    EXPECT_FALSE(Ellipse({-0.5f, -0.5f}, {0.5f, 0.5f}, 0, 2 * kPi, true, texture));
    EXPECT_EQ(device->frameStatistics.drawCalls, 0u);
    EXPECT_TRUE(Quad({-0.5f, -0.5f}, {0.5f, 0.5f}, 0xFFFFFFFFu, true, texture));
    EXPECT_EQ(device->frameStatistics.drawCalls, 1u);
    device->End2D();
}

TEST_F(GFXDevice2DTest, ALineWritesTwoVerticesAndKeepsTheProgram)
{
    ASSERT_TRUE(device->Begin2D(false, 1.0f));
    // Drawn only so that a program is bound. The line must leave it in place and link no new one.
    ASSERT_TRUE(Quad({-1, -1}, {0, 0}));
    const u32 program = state->program;
    const u32 linked = device->specialLinkedPrograms.GetCount();
    device->frameStatistics = GFXFrameStatistics();
    const Vector2 from = {-1.0f, 0.0f}, to = {1.0f, 0.0f};
    ASSERT_TRUE(device->Draw2DLine(&from, &to, 0x00FF00FFu, 2));
    EXPECT_EQ(Written().size(), 2u);
    EXPECT_EQ(device->primitiveType, kGFXPrimitiveLines);
    EXPECT_EQ(device->frameStatistics.drawCalls, 1u);
    EXPECT_EQ(device->frameStatistics.vertices, 2u);
    EXPECT_EQ(state->program, program);
    EXPECT_EQ(device->specialLinkedPrograms.GetCount(), linked);
    // The line was drawn with mode 2, so the blend mode takes effect even though the program is
    // kept.
    EXPECT_EQ(state->pending.blendDst, u32(kGFXBlendOne));
    device->End2D();
}

TEST_F(GFXDevice2DTest, TheFadeIsOneFullScreenQuadOfTheHalvedColour)
{
    // Opaque: the programs double the halved colour back.
    device->frameStatistics = GFXFrameStatistics();
    // Called without Begin2D, since the fade opens and closes the overlay itself. The colour's own
    // alpha byte is 0 and the result is still opaque, so the opacity argument decides.
    ASSERT_TRUE(device->DrawFade(0x80402000u, 1.0f));
    EXPECT_EQ(device->frameStatistics.drawCalls, 1u);
    EXPECT_EQ(device->frameStatistics.vertices, 4u);
    EXPECT_EQ(device->overlayMode, 0);
    const Pixels opaque = Read();
    for (size_t i = 0; i < opaque.size(); i += 4)
    {
        ASSERT_NEAR(opaque[i], 0x80, 1) << i / 4;
        ASSERT_NEAR(opaque[i + 1], 0x40, 1);
        ASSERT_NEAR(opaque[i + 2], 0x20, 1);
    }
    // Half opacity over the painted quadrants: an even mix.
    TestFrame::Paint(kWidth, kHeight);
    // The background is read before the fade covers it, as the expected mix is calculated from it.
    const Pixels background = Read();
    ASSERT_TRUE(device->DrawFade(0xFFFFFFFFu, 0.5f));
    const Pixels mixed = Read();
    // An opacity of 0.5 is 127.5 in bytes and is stored as 127. White halves to 127 and doubles to
    // 254, not 255. Over black this gives 254 * 127 / 255, about 126.5, and over white about
    // 254.5.
    const f32 alpha = 127.0f / 255.0f;
    for (size_t i = 0; i < mixed.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(mixed[i + c], 254.0f * alpha + background[i + c] * (1.0f - alpha), 2.0f) << i / 4;
}

TEST_F(GFXDevice2DTest, ShapesMatchImageMagicksDrawingsWithinTheirEdges)
{
    // NDC to ImageMagick pixel coordinates (centres at integers, rows top first).
    auto px = [](f32 x) { return (x + 1.0f) * kWidth / 2.0f - 0.5f; };
    // The y axis is turned over as well as scaled: 0.75 becomes 0.25 * 32 - 0.5 = 7.5, the upper
    // edge of pixel row 8.
    auto py = [](f32 y) { return (1.0f - y) * kHeight / 2.0f - 0.5f; };
    auto num = [](f32 v)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.3f", v);
        return std::string(text);
    };
    const Vector2 min = {-0.75f, -0.5f}, max = {0.5f, 0.75f};
    // The edges lie halfway between pixel centres, so half a pixel inwards names the outermost
    // covered pixels. The result is 16,8 to 95,47, which is 80 x 40 pixels.
    const std::string box = num(px(min.x) + 0.5f) + "," + num(py(max.y) + 0.5f) + " " +
                            num(px(max.x) - 0.5f) + "," + num(py(min.y) - 0.5f);
    struct Case
    {
        const char *name;
        std::string primitive;
        u32 tolerance;
    };
    // The rounded corner radius: 0.25 high, as much across in pixels. ImageMagick's ellipses
    // without antialiasing cover half a pixel more than the pixel centres inside them.
    const f32 radius = 0.25f;
    // 0.25 * 64 / 2 = 8 pixels, used for both radii because the corners are circular on the
    // screen.
    const f32 ryPixels = radius * kHeight / 2.0f;
    // The last number is how many pixels may differ. The rectangle has to match exactly, while the
    // curved shapes may disagree along their edges. The ellipse is centred at 55.5, 27.5 with
    // radii 39.5 and 19.5, each shortened by the half pixel named above.
    const Case cases[] = {
        {"rectangle", "rectangle " + box, 0},
        {"rounded", "roundrectangle " + box + " " + num(ryPixels) + "," + num(ryPixels), 24},
        {"ellipse",
         "ellipse " + num(px((min.x + max.x) / 2)) + "," + num(py((min.y + max.y) / 2)) + " " +
             num((max.x - min.x) * kWidth / 4.0f - 0.5f) + "," +
             num((max.y - min.y) * kHeight / 4.0f - 0.5f) + " 0,360",
         12},
    };
    for (const Case &c : cases)
    {
        ASSERT_TRUE(device->Begin2D(false, 1.0f));
        // Wipes the previous shape, which would otherwise be counted as a difference.
        Clear();
        // Copied into a string so that == compares the text and not the addresses.
        const std::string name = c.name;
        if (name == "rectangle")
            ASSERT_TRUE(Quad(min, max));
        else if (name == "rounded")
            ASSERT_TRUE(Rounded(min, max, radius));
        else
            ASSERT_TRUE(Ellipse(min, max, 0, 2 * kPi, true));
        device->End2D();
        EXPECT_LE(CompareWithImageMagick(Read(), c.primitive), c.tolerance) << c.name << ": " << c.primitive;
    }
}
