// GFXRenderTarget on the headless window, and the device's framebuffer tables and draw entry
// that render targets and offscreen passes use: pixels read back in every format and cut at
// the edges, copies into textures, resizing, the effect switches, framebuffer completeness
// and bindings, and the draw statistics.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/Kernel/DeviceContext.h"

#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
// The two sizes differ, so swapped rows and columns show in the tests. A full frame is 40 * 24 =
// 960 pixels.
constexpr u16 kWidth = 40;
constexpr u16 kHeight = 24;

// Asks GL itself rather than the device, so a test can hold the device's own record of the binding
// against the real one. 0 is the default framebuffer.
u32 FramebufferBinding()
{
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    return u32(binding);
}

// A pixel buffer released at the end of its scope.
class PixelBuffer
{
  public:
    // A failed Create is recorded as a test failure but does not stop the test, which is why the
    // destructor checks for null before releasing.
    PixelBuffer(u32 pixels, u32 format) { EXPECT_TRUE(GFXPixelBuffer::Create(pixels, format, &buffer)); }
    ~PixelBuffer()
    {
        if (buffer)
            buffer->Release();
    }
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would release the buffer twice.
    PixelBuffer(const PixelBuffer &) = delete;
    PixelBuffer &operator=(const PixelBuffer &) = delete;
    GFXPixelBuffer *get() const { return buffer; }
    GFXPixelBuffer *operator->() const { return buffer; }

  private:
    GFXPixelBuffer *buffer = nullptr;
};

// Brings up the device on a 40 x 24 headless window for each test and takes it down again. The
// textures a test makes through Texture() belong to the fixture, so tests do not release them
// themselves.
class RenderTargetTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        PlatformSettings &settings = PlatformSettings::Get();
        // The platform settings are shared beyond this fixture, so the old size is kept here and
        // put back in TearDown.
        savedWidth = settings.width;
        savedHeight = settings.height;
        settings.headless = true;
        settings.width = kWidth;
        settings.height = kHeight;
        ASSERT_TRUE(PlatformEvents::Init());
        device = DeviceContext::Get().graphicsDevice;
        ASSERT_TRUE(device->Init(0, 0, kWidth, kHeight, 0, 1, 0, 0, nullptr, 0, 0));
        target = device->GetMainRenderTarget();
        // Drops whatever start-up logged, so tests that compare the warnings exactly see only
        // their own.
        log.Clear();
    }
    void TearDown() override
    {
        // Textures come from the kernel's resource factory, so their references are given back
        // before the kernel fixture is torn down. The platform events started after the kernel and
        // are shut down after it.
        for (GFXTexture *texture : textures)
            texture->Release();
        KernelFixture::TearDown();
        PlatformEvents::Shutdown();
        PlatformSettings::Get().width = savedWidth;
        PlatformSettings::Get().height = savedHeight;
    }
    // The whole frame cleared to 0xRRGGBBAA.
    void ClearTo(u32 rgba) { device->Clear(true, true, false, true, rgba, true, true, true, true); }
    // Makes an empty texture, colour or 16-bit depth, and files it in the textures list, which
    // keeps the one reference that TearDown releases. A test that hands the texture to another
    // owner has to add a reference first.
    GFXTexture *Texture(u16 width, u16 height, u8 usage, bool depth = false)
    {
        GFXTexture *texture = static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
        EXPECT_NE(texture, nullptr);
        const bool made = depth ? texture->CreateDepth16(width, height, usage, 0, 0)
                                : texture->CreateColor(width, height, usage, 0, 0, nullptr, 3, 1);
        EXPECT_TRUE(made);
        textures.push_back(texture);
        return texture;
    }
    // The first pixel of a texture, read through a framebuffer of its own.
    static std::vector<u8> TexturePixel(const GFXTexture *texture, s32 x, s32 y)
    {
        // The pixel is the one at x, y, counted from the lower left. The framebuffer is made with
        // plain GL calls, so it does not appear in the device's tables and cannot upset their
        // counts.
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetDeviceName(),
                               0);
        std::vector<u8> pixel(4);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        // Leaves the default framebuffer bound, whatever was bound on entry, so reads of the main
        // target that follow do not hit the texture.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return pixel;
    }

    GFXDevice *device = nullptr;
    GFXRenderTarget *target = nullptr;
    std::vector<GFXTexture *> textures;
    u16 savedWidth = 0, savedHeight = 0;
};
} // namespace

TEST_F(RenderTargetTest, ReadPixelsGivesTheClearColourInEachFormat)
{
    // Four different bytes, red 0x10 to alpha 0x80, so that any swapped channel shows up.
    ClearTo(0x10204080u);
    struct Case
    {
        u32 format;
        // The expected bytes in memory order. Their number is also the size of a pixel: 4 for RGBA
        // and BGRA, 3 for RGB.
        std::vector<u8> pixel;
    };
    const Case cases[] = {{GFXPixelBuffer::kFormatRGBA, {0x10, 0x20, 0x40, 0x80}},
                          {GFXPixelBuffer::kFormatBGRA, {0x40, 0x20, 0x10, 0x80}},
                          {GFXPixelBuffer::kFormatRGB, {0x10, 0x20, 0x40}}};
    for (const Case &test : cases)
    {
        SCOPED_TRACE(int(test.format));
        PixelBuffer buffer(u32(kWidth) * kHeight, test.format);
        ASSERT_TRUE(target->ReadPixels(buffer.get(), 0, 0, kWidth, kHeight));
        const u32 size = u32(test.pixel.size());
        // Checks the first and the last pixel. The last starts at 959 * 4 = 3836 in the four-byte
        // formats and at 959 * 3 = 2877 in RGB, so a gap between rows would shift it.
        for (u32 offset : {0u, (u32(kWidth) * kHeight - 1) * size})
            EXPECT_EQ(std::vector<u8>(buffer->data + offset, buffer->data + offset + size), test.pixel);
    }
}

TEST_F(RenderTargetTest, ReadPixelsComesBottomUpAndIsCutAtTheEdges)
{
    // Opaque black: red is 0 outside the lowest row while alpha is 0xFF everywhere, which the
    // checks on single bytes below depend on.
    ClearTo(0x000000FFu);
    // The lowest row red: it comes first.
    device->GetMainRenderTarget()->viewport = GFXViewport{0.0f, 0.0f, 1.0f, 1.0f / kHeight};
    // The clear is confined to the viewport, whose height of 1/24 of the target is exactly one
    // row.
    device->Clear(true, false, false, true, 0xFF0000FFu, true, true, true, true);
    PixelBuffer buffer(100 * 100, GFXPixelBuffer::kFormatRGBA);
    // 0xEE is neither 0x00 nor 0xFF, the two values in the frame, so a byte still holding it was
    // not written.
    std::memset(buffer->data, 0xEE, 100 * 100 * 4);
    // 100 x 100 at x = width - 10: 10 columns of every row, tightly packed.
    ASSERT_TRUE(target->ReadPixels(buffer.get(), kWidth - 10, 0, 100, 100));
    // The rectangle is cut to 10 x 24 = 240 pixels or 960 bytes. Byte 959 is therefore the last
    // alpha and byte 960 the first one left alone; the second row starts at byte 40.
    const u8 *data = buffer->data;
    EXPECT_EQ(data[0], 0xFF) << "row 0 is the bottom row";
    EXPECT_EQ(data[10 * 4], 0x00) << "the second row follows after 10 pixels";
    EXPECT_EQ(data[10 * 4 * kHeight - 1], 0xFF) << "the last alpha of the cut rectangle";
    EXPECT_EQ(data[10 * 4 * kHeight], 0xEE) << "nothing past the cut rectangle";

    // Rectangles starting beyond the target, buffers too small or null: false, nothing read.
    EXPECT_FALSE(target->ReadPixels(buffer.get(), kWidth, 0, 1, 1));
    EXPECT_FALSE(target->ReadPixels(buffer.get(), 0, kHeight, 1, 1));
    // Here x + width wraps round to 84 in 32 bits, so the start has to be compared with the
    // target's width by itself.
    EXPECT_FALSE(target->ReadPixels(buffer.get(), 0xFFFFFFF0u, 0, 100, 1));
    EXPECT_FALSE(target->ReadPixels(nullptr, 0, 0, 1, 1));
    // Holds 2 * 2 * 3 = 12 bytes. A 3 x 3 read needs 27 and is refused, while 2 x 2 fits exactly
    // and must pass.
    PixelBuffer small(2 * 2, GFXPixelBuffer::kFormatRGB);
    EXPECT_FALSE(target->ReadPixels(small.get(), 0, 0, 3, 3));
    EXPECT_TRUE(target->ReadPixels(small.get(), 0, 0, 2, 2));
}

TEST_F(RenderTargetTest, CopyToTextureReplacesTheImageOrTheLowerLeftOverlap)
{
    ClearTo(0x20406080u);
    GFXTexture *full = Texture(kWidth, kHeight, GFXTexture::kUsageRenderTexture);
    EXPECT_TRUE(target->CopyToTexture(full));
    // The far corner is looked at because it is the last place a partial copy would reach.
    EXPECT_EQ(TexturePixel(full, kWidth - 1, kHeight - 1), (std::vector<u8>{0x20, 0x40, 0x60, 0x80}));

    GFXTexture *small = Texture(8, 8, GFXTexture::kUsageRenderTexture);
    // A new colour, so the small texture cannot pass with anything left from the first copy.
    ClearTo(0xFF8000FFu);
    EXPECT_TRUE(target->CopyToTexture(small));
    EXPECT_EQ(TexturePixel(small, 7, 7), (std::vector<u8>{0xFF, 0x80, 0x00, 0xFF}));

    // A depth texture, a depth render buffer and null all give false: the copy needs a colour
    // texture to write to.
    GFXTexture *depth = Texture(kWidth, kHeight, GFXTexture::kUsageRenderTexture, true);
    EXPECT_FALSE(target->CopyToTexture(depth));
    GFXTexture *renderBuffer = Texture(kWidth, kHeight, GFXTexture::kUsageRenderBuffer, true);
    EXPECT_FALSE(target->CopyToTexture(renderBuffer));
    EXPECT_FALSE(target->CopyToTexture(nullptr));
}

TEST_F(RenderTargetTest, ResizeAndTheEffectSwitches)
{
    // Resize returns true only when the size really changes; an equal size is a no-op, not an
    // error.
    EXPECT_FALSE(target->Resize(kWidth, kHeight)) << "the current size";
    EXPECT_TRUE(target->Resize(64, 32));
    EXPECT_EQ(target->GetWidth(), 64);
    // The two low bits are the history marks; 3 means that both are set.
    EXPECT_EQ(target->effectFlags & 3u, 3u) << "both histories invalid after the reset";

    // The resize re-initialises the effects: bloom runs on this device, depth outline
    // (depth-based) does not.
    EXPECT_EQ(target->SetEffectEnabled(0, 1), 1);
    EXPECT_EQ(target->effectEnabled[0], 1);
    // The return value is the state after the call, not a success flag: asking for 1 gives 0 when
    // the effect cannot run, and effectEnabled agrees.
    EXPECT_EQ(target->SetEffectEnabled(8, 1), 0);
    EXPECT_EQ(target->effectEnabled[8], 0);
    EXPECT_EQ(target->SetEffectEnabled(1, 1), 1);
    EXPECT_EQ(target->effectEnabled[1], 1);
    EXPECT_EQ(target->SetEffectEnabled(14, 1), 0);
    target->SetEffectParameter(61, 0.5f);
    // The write at 62 must leave the value at 61 as it was.
    target->SetEffectParameter(62, 1.0f);
    EXPECT_EQ(target->GetEffectParameter(61), 0.5f);

    // A resize releases the effect textures and framebuffers; the same size keeps them.
    GFXTexture *color = Texture(64, 32, GFXTexture::kUsageRenderTexture);
    GFXTexture *depth = Texture(64, 32, GFXTexture::kUsageRenderBuffer, true);
    // The target's slots each take over a reference, so one is added per texture. Colour then goes
    // from 1 to 2 and back to 1 at the resize; without this, TearDown would release a texture that
    // is already gone.
    color->AddRef();
    depth->AddRef();
    target->effectColorTextures[0] = color;
    target->blurDepthTextures[0] = depth;
    ASSERT_TRUE(device->CreateTargetFramebuffer(color, depth, &target->effectFramebuffers[0]));
    // 64 x 32 has been the current size since the first resize, so nothing is released.
    EXPECT_FALSE(target->Resize(64, 32));
    EXPECT_EQ(target->effectColorTextures[0], color);
    // A change in width alone is enough to drop the effect resources: slots become null,
    // framebuffer names 0, and the device's table of target framebuffers is empty.
    EXPECT_TRUE(target->Resize(48, 32));
    EXPECT_EQ(target->effectColorTextures[0], nullptr);
    EXPECT_EQ(target->effectFramebuffers[0], 0u);
    EXPECT_EQ(device->GetTargetFramebuffers().names.count, 0u);
    EXPECT_EQ(color->GetRefCount(), 1u);
}

TEST_F(RenderTargetTest, FramebuffersCompleteOnlyWithTheirDepthAndRestoreTheBinding)
{
    GFXTexture *color = Texture(16, 16, GFXTexture::kUsageRenderTexture);
    GFXTexture *depthBuffer = Texture(16, 16, GFXTexture::kUsageRenderBuffer, true);
    GFXTexture *depthTexture = Texture(16, 16, GFXTexture::kUsageRenderTexture, true);
    struct Case
    {
        GFXTexture *color;
        GFXTexture *depth;
        bool made;
    };
    // Colour needs a depth partner of either kind. Depth alone works as a texture but not as a
    // render buffer, and a render buffer is not accepted in the colour place.
    const Case cases[] = {{color, depthBuffer, true},       {color, depthTexture, true},
                          {nullptr, depthTexture, true},    {color, nullptr, false},
                          {nullptr, nullptr, false},        {nullptr, depthBuffer, false},
                          {depthBuffer, depthBuffer, false}};
    std::vector<u32> names;
    for (const Case &test : cases)
    {
        // Starts at a value that is not 0, so a failed creation has to write the 0 itself.
        u32 name = 99;
        EXPECT_EQ(device->CreateFramebuffer(test.color, test.depth, &name), test.made);
        EXPECT_EQ(name != 0, test.made);
        if (name)
            names.push_back(name);
    }
    // One entry for each of the three successful cases; the four failures leave none, and creation
    // puts the default binding back.
    ASSERT_EQ(device->GetFramebuffers().names.count, 3u);
    EXPECT_EQ(FramebufferBinding(), 0u);

    // Bind remembers, unbind restores; an effect framebuffer cannot bind inside.
    u32 effect = 0;
    // Kept in a table apart from the three above, with its own begin, end and destroy calls.
    ASSERT_TRUE(device->CreateTargetFramebuffer(color, depthBuffer, &effect));
    ASSERT_TRUE(device->BindFramebuffer(names[0]));
    EXPECT_EQ(FramebufferBinding(), names[0]);
    u16 w = 0, h = 0;
    EXPECT_TRUE(device->GetBoundTargetSize(w, h));
    EXPECT_EQ(w, 16);
    device->UpdateViewport(1.0f);
    EXPECT_EQ(device->viewportWidth, 16) << "the viewport follows the bound attachment";
    EXPECT_FALSE(device->BeginTargetFramebuffer(effect));
    EXPECT_TRUE(device->UnbindFramebuffer());
    EXPECT_EQ(FramebufferBinding(), 0u);
    // A name that is not in the device's table is refused.
    EXPECT_FALSE(device->BindFramebuffer(12345));
    EXPECT_TRUE(device->BeginTargetFramebuffer(effect));
    EXPECT_TRUE(device->EndTargetFramebuffer());

    // Destroying the bound framebuffer clears the binding; handles become 0.
    ASSERT_TRUE(device->BindFramebuffer(names[1]));
    device->DestroyFramebuffer(&names[1]);
    EXPECT_EQ(names[1], 0u);
    EXPECT_FALSE(device->GetBoundTargetSize(w, h));
    device->DestroyFramebuffer(&names[0]);
    device->DestroyFramebuffer(&names[2]);
    // The colour texture was attached to names[0], names[1] and this one, so only after the last
    // of them is gone does it stop counting as an attachment.
    device->DestroyTargetFramebuffer(&effect);
    EXPECT_EQ(device->GetFramebuffers().names.count, 0u);
    EXPECT_FALSE(device->IsFramebufferAttachment(color));
}

TEST_F(RenderTargetTest, AnIncompleteFramebufferLogsItsStatusAndLeavesNothing)
{
    // A colour texture without storage: incomplete attachment.
    GFXTexture *color = Texture(16, 16, GFXTexture::kUsageRenderTexture);
    GFXTexture *depth = Texture(16, 16, GFXTexture::kUsageRenderBuffer, true);
    glBindTexture(GL_TEXTURE_2D, color->GetDeviceName());
    // Replaces the storage with a 0 x 0 image behind the texture object's back. The object was
    // created as a valid 16 x 16 texture, so it is GL's completeness check that has to catch it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    u32 name = 7;
    EXPECT_FALSE(device->CreateFramebuffer(color, depth, &name));
    EXPECT_EQ(name, 0u);
    // Asserted rather than expected, because the next line indexes the first warning.
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(log.warnings[0], "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT");
    EXPECT_EQ(device->GetFramebuffers().names.count, 0u);
    EXPECT_EQ(FramebufferBinding(), 0u);
}

TEST_F(RenderTargetTest, AnUploadedTextureReadsBackThroughAFramebuffer)
{
    // The remaining 52 bytes are zero. Pixel (1, 0) is the second in memory, bytes 4 to 7, which
    // hold 5, 6, 7, 8.
    const u8 pixels[4 * 4 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    GFXTexture *texture =
        static_cast<GFXTexture *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
    // Filed before the assertion, which leaves the test on failure; TearDown still releases the
    // texture then.
    textures.push_back(texture);
    ASSERT_TRUE(texture->CreateColor(4, 4, GFXTexture::kUsageStatic, 0, 0, pixels, 3, 1));
    EXPECT_EQ(TexturePixel(texture, 1, 0), (std::vector<u8>{5, 6, 7, 8}));
    // 0 is neither of the expected values, so a query that wrote nothing would fail the checks.
    GLint filter = 0, wrap = 0;
    glBindTexture(GL_TEXTURE_2D, texture->GetDeviceName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(filter, GL_NEAREST);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
}

TEST_F(RenderTargetTest, DrawPrimitivesCountsAndRefusesWhatItCannotDraw)
{
    GFXVertexBuffer *vertices = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(1, 0, 0, 10, &vertices));
    // The device's slot holds its own reference, so the local one can go at once and the buffer
    // lives on for the draws below.
    ReplaceReference(device->vertexBuffer, vertices);
    vertices->Release();
    // A copy to subtract from, since the counters need not be zero at this point.
    const GFXFrameStatistics before = device->frameStatistics;
    device->primitiveType = kGFXPrimitiveLineStrip;
    EXPECT_TRUE(device->DrawPrimitives());
    // Integer division, also for a line strip, where ten vertices make nine lines and no triangle.
    EXPECT_EQ(device->frameStatistics.triangles - before.triangles, 3u) << "10 / 3 for every type";
    EXPECT_EQ(device->frameStatistics.vertices - before.vertices, 10u);
    EXPECT_EQ(device->frameStatistics.drawCalls - before.drawCalls, 1u);

    device->primitiveType = 5;
    EXPECT_FALSE(device->DrawPrimitives());
    // A valid type again, so the index buffer is the only reason left for the next refusal.
    device->primitiveType = kGFXPrimitiveTriangles;
    GFXIndexBuffer *indices = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(4, 0, 0, 3, &indices));
    ReplaceReference(device->indexBuffer, indices);
    indices->Release();
    EXPECT_FALSE(device->DrawPrimitives());
    // One warning for each refused draw, in call order. The draw count still stands at 1, so
    // refused draws are not counted.
    EXPECT_EQ(log.warnings, (std::vector<std::string>{"Unknown Primitive Type", "Bad Index Size"}));
    EXPECT_EQ(device->frameStatistics.drawCalls - before.drawCalls, 1u);
}
