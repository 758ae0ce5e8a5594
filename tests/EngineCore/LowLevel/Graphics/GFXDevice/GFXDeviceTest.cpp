// GFXDevice on the headless window: the start-up report, Init and Shutdown, the frame cycle
// with its statistics, the main target, context loss, the content dump and the answers of a
// device without a back end.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <GLES2/gl2.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "HeadlessDeviceFixture.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"
#include "Platform/PlatformWindow.h"

namespace
{
// The start-up report prints this line between its sections. The comparison is exact, so the
// number of dashes counts. The content dump uses a different line, made of equals signs.
const char *const kRule = "--------------------------------------------";

// The kernel's device on a headless 64 x 32 window.
class GFXDeviceTest : public HeadlessWindow<KernelFixture>
{
  protected:
    // Opens the window with the fixed arguments that most tests share; only the multisampling taps
    // vary. The result is Init's own, so callers assert on it before they touch the target or the
    // cache, which are null until then.
    bool Open(u8 multisampleTaps = 0)
    {
        return device->Init(0, 0, kWidth, kHeight, 0, 1, multisampleTaps, 0, nullptr, 0, 0);
    }
    // Reads one pixel straight from GL, past the device and its state cache, so it shows what was
    // really drawn. It needs the current context that Open makes. The bytes come back as red,
    // green, blue, alpha, and y counts from the bottom row.
    static std::vector<u8> Pixel(s32 x, s32 y)
    {
        std::vector<u8> pixel(4);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }
    // The material arrives with one reference. A test that writes it straight into a device slot
    // hands that reference over; to look at the material after the device has let go, the test
    // must call AddRef first.
    GFXMaterial *NewMaterial()
    {
        return static_cast<GFXMaterial *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMaterial));
    }
};

// Whether the TGA file's bytes are a 40 x 20 frame all in the colour red, green, blue.
::testing::AssertionResult IsFrameOfOneColour(const std::string &file, u8 red, u8 green, u8 blue)
{
    // Four bytes for each pixel: 40 * 20 * 4 = 3200. The decoder is told the expected size, so a
    // file of another size counts as a failure and is not compared.
    std::vector<u8> pixels(40 * 20 * 4);
    if (!ImageUtils::DecodeTGA(reinterpret_cast<const u8 *>(file.data()), static_cast<u32>(file.size()), 40,
                               20, pixels.data()))
        return ::testing::AssertionFailure() << "not a 40 x 20 TGA frame (" << file.size() << " bytes)";
    // Steps a whole pixel at a time and leaves the fourth byte, alpha, out of the comparison. The
    // first mismatch ends the check and is named by pixel: byte 164 is pixel 41, the second one of
    // the second row.
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] != red || pixels[i + 1] != green || pixels[i + 2] != blue)
            return ::testing::AssertionFailure() << "pixel " << i / 4 << " is " << int(pixels[i]) << ", "
                                                 << int(pixels[i + 1]) << ", " << int(pixels[i + 2]);
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F(GFXDeviceTest, InitReportsTheBuildAndTheDisplayThenOpensTheWindow)
{
    ASSERT_TRUE(Open(4));
    // The head of the rendering log, in order. The pointer size is taken from the compiler, so the
    // list holds on 32-bit and 64-bit builds alike, while the other sizes are fixed.
    const std::vector<std::string> expected = {kRule,
                                               std::string("Engine build    : ") + System::GetBuildDate(),
                                               kRule,
                                               "Size of bool    : 1",
                                               "Size of float   : 4",
                                               "Size of uint8   : 1",
                                               "Size of uint16  : 2",
                                               "Size of uint32  : 4",
                                               "Size of uint64  : 8",
                                               "Size of uintptr : " + std::to_string(sizeof(void *)),
                                               kRule,
                                               "Support SSE     : 0",
                                               "Support VFP     : 0",
                                               "Support VFPU    : 0",
                                               "Support NEON    : 0",
                                               kRule,
                                               "Primary display adapter : Unknown",
                                               "Desired display mode : 64 x 32",
                                               "Desired multisampling taps : 4"};
    const std::vector<std::string> lines = Lines(kLogRendering);
    // Must hold before the next line, which copies the first 19 lines and would run past the end
    // of a shorter log. It is strictly greater because the closing line has to follow the report.
    ASSERT_GT(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(expected.size())), expected);
    // The window's own lines come between; the display is not known before the window.
    EXPECT_EQ(lines.back(), "Graphic device initialized !");
    EXPECT_EQ(LogCapture::Count(lines, "Valid display modes :"), 0u);
    EXPECT_TRUE(log.warnings.empty());

    EXPECT_TRUE(device->IsInitialized());
    EXPECT_EQ(device->GetDriverType(), u32(kGFXDriverGLES2));
    EXPECT_EQ(GFXDeviceState::GetDriverType(), u32(kGFXDriverGLES2));
    GFXRenderTarget *target = device->GetDefaultRenderTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(device->GetMainRenderTarget(), target);
    // One object fills both slots and each slot holds its own reference. Releasing one slot
    // therefore leaves the target alive for the other.
    EXPECT_EQ(target->GetRefCount(), 2u) << "the main and the default target";
    ASSERT_NE(target->state, nullptr);
    // The state cache belongs to the target, and Init has already made it the current one. The
    // cache points at the device's own caps and keeps no copy, so both see the same values.
    EXPECT_EQ(GFXDeviceState::GetCurrent(), target->state);
    EXPECT_EQ(target->state->caps, &device->caps);
    EXPECT_EQ(target->GetWidth(), 64);
    EXPECT_EQ(target->GetHeight(), 32);

    u16 size[2] = {0, 0};
    EXPECT_TRUE(device->GetCurrentDisplaySize(size));
    EXPECT_EQ(size[0], 64);
    EXPECT_EQ(size[1], 32);
    Array<GFXDisplayMode> modes;
    // Two entries that cannot be real modes. Ending with a count of 1 shows that GetDisplayModes
    // replaces the array's content and does not append to it.
    modes.Add({1, 1});
    modes.Add({2, 2});
    ASSERT_TRUE(device->GetDisplayModes(modes));
    ASSERT_EQ(modes.count, 1u);
    EXPECT_EQ(modes.items[0].width, 64);
    EXPECT_EQ(modes.items[0].height, 32);

    // What the back end makes for the draw paths.
    GFXTexture *texture = nullptr;
    ASSERT_TRUE(device->GetDefaultTexture(&texture));
    // A name other than 0 means that a GL texture stands behind the object.
    EXPECT_NE(texture->GetDeviceName(), 0u);
    EXPECT_NE(device->defaultMaterial, nullptr);
    ASSERT_NE(device->quadVertexBuffer, nullptr);
    EXPECT_EQ(device->quadVertexBuffer->GetFormat(), 20);
    EXPECT_EQ(device->quadVertexBuffer->GetVertexCount(), 5u);
}

TEST_F(GFXDeviceTest, ShutdownReleasesWhatTheDeviceOwnsAndTheTargetsLast)
{
    ASSERT_TRUE(Open());
    // These two buffers are made on request, so they are requested here. Otherwise the null checks
    // after the shutdown could pass for buffers that never existed.
    ASSERT_TRUE(device->EnsureOverlayVertexBuffer(64));
    ASSERT_TRUE(device->EnsureStripVertexBuffer(16));
    GFXTexture *held =
        static_cast<GFXTexture *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
    // Assigning to the slot directly takes no reference, so this one is taken for it. The texture
    // has two, Shutdown gives back the slot's, and the test still holds the last one when it
    // checks for 1.
    held->AddRef();
    device->effectMaps[2] = {kMapTypeTexture, held};
    // No AddRef here: the slot gets the only reference, so Shutdown destroys the material. That
    // makes it one of the three temporary resources that disappear.
    device->material = NewMaterial();
    static const GFXLight light = {kGFXLightDirectional, 0, {0.0f, -1.0f, 0.0f}, 0.0f, 0xFFFFFFFFu};
    ASSERT_TRUE(device->AddLight(&light));
    // Counted once everything exists, so the difference afterwards is exactly what Shutdown
    // destroyed. The held texture is in both counts.
    const u32 temporaryBefore = kernel->GetResourceFactory()->GetTemporaryResourceCount();
    log.Clear();

    EXPECT_TRUE(device->Shutdown());
    // Each entry pairs a channel with its text, and the whole log is compared, so an extra line or
    // another order fails. Only the first line goes to the rendering channel. The current target
    // goes before the default one.
    const std::vector<std::pair<u32, std::string>> expected = {
        {kLogRendering, "Graphic device shutting down..."},
        {kLogNone, "Releasing current render target..."},
        {kLogNone, "Releasing default render target..."},
        {kLogNone, "Graphic device shut down..."}};
    EXPECT_EQ(log.channels, expected);
    EXPECT_FALSE(device->IsInitialized());
    EXPECT_EQ(device->GetMainRenderTarget(), nullptr);
    EXPECT_EQ(device->GetDefaultRenderTarget(), nullptr);
    EXPECT_EQ(GFXDeviceState::GetCurrent(), nullptr);
    EXPECT_EQ(device->defaultTexture, nullptr);
    EXPECT_EQ(device->defaultMaterial, nullptr);
    EXPECT_EQ(device->quadVertexBuffer, nullptr);
    EXPECT_EQ(device->overlayVertexBuffer, nullptr);
    EXPECT_EQ(device->stripVertexBuffer, nullptr);
    EXPECT_EQ(device->material, nullptr);
    EXPECT_EQ(device->effectMaps[2].object, nullptr);
    EXPECT_EQ(device->effectMaps[2].kind, kMapTypeUnknown);
    EXPECT_EQ(device->directionalLights.count, 0u);
    EXPECT_EQ(held->GetRefCount(), 1u);
    EXPECT_EQ(kernel->GetResourceFactory()->GetTemporaryResourceCount(), temporaryBefore - 3)
        << "the default texture, the default material and the bound material are gone";
    // The last reference is dropped with the device already shut down, so a texture may outlive
    // the device's use of it.
    held->Release();

    EXPECT_TRUE(device->Shutdown()) << "nothing to do twice";
    // Init may run again.
    ASSERT_TRUE(Open());
    EXPECT_TRUE(device->IsInitialized());
}

TEST_F(GFXDeviceTest, AWindowThatCannotBeMadeLeavesTheDeviceUninitialised)
{
    // A display without a size.
    PlatformSettings::Get().width = 0;
    EXPECT_FALSE(device->Init(0, 0, 64, 32, 0, 1, 0, 0, nullptr, 0, 0));
    EXPECT_EQ(LogCapture::Count(log.warnings, "screen_set_window_property_iv(SCREEN_PROPERTY_SIZE) failed"),
              1u);
    // The same failure is reported twice, once as a warning and once on the rendering channel,
    // after the window's own warning about the property that was refused.
    EXPECT_EQ(LogCapture::Count(log.warnings, "Could not create 3D window"), 1u);
    EXPECT_TRUE(log.Logged(kLogRendering, "Could not create 3D window"));
    EXPECT_EQ(LogCapture::Count(Lines(kLogRendering), "Graphic device initialized !"), 0u);
    EXPECT_FALSE(device->IsInitialized());
    EXPECT_EQ(device->GetMainRenderTarget(), nullptr);
    EXPECT_EQ(device->GetDefaultRenderTarget(), nullptr);
    // Shutdown also succeeds on a device whose Init failed, so a caller may clean up without
    // asking how far Init got.
    EXPECT_TRUE(device->Shutdown());
}

TEST_F(GFXDeviceTest, PresentSwapsRollsTheStatisticsAndStartsTheCacheAgain)
{
    ASSERT_TRUE(Open());
    GFXDeviceState *cache = GFXDeviceState::GetCurrent();
    ASSERT_NE(cache, nullptr);
    // Each count has its own value, so two swapped fields would show. The times are 0.5 and 0.25,
    // which a float holds exactly, so they can be compared with plain equality.
    device->frameStatistics = {3, 10, 30, 2, 1, 0.5f, 0.25f};
    // One state of each sort, both moved off their defaults. After Present, blendEnable is back to
    // 0, while fogStart is among the words a reset leaves alone and still reads 4.0.
    cache->Set(&GFXRenderStates::blendEnable, 1u);
    cache->Set(&GFXRenderStates::fogStart, 4.0f);
    const u32 before = PlatformEvents::GetPresentedFrameCount();

    EXPECT_TRUE(device->Present());
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), before + 1);
    const GFXFrameStatistics &last = device->lastFrameStatistics;
    EXPECT_EQ(last.drawCalls, 3u);
    EXPECT_EQ(last.triangles, 10u);
    EXPECT_EQ(last.vertices, 30u);
    EXPECT_EQ(last.compiledShaders, 2u);
    EXPECT_EQ(last.linkedShaders, 1u);
    EXPECT_EQ(last.shaderCompileTime, 0.5f);
    EXPECT_EQ(last.shaderLinkTime, 0.25f);
    const GFXFrameStatistics &now = device->frameStatistics;
    EXPECT_EQ(now.drawCalls + now.triangles + now.vertices + now.compiledShaders + now.linkedShaders, 0u);
    EXPECT_EQ(now.shaderCompileTime, 0.0f);
    EXPECT_EQ(now.shaderLinkTime, 0.0f);
    // Present also refreshes the elapsed time from the frame timer, so the two agree until the
    // next Present.
    EXPECT_EQ(device->elapsedTime, device->frameTimer.elapsed);
    EXPECT_GT(device->elapsedTime, 0.0f);
    // Reset and applied: defaults everywhere, nothing pending, the kept words kept.
    EXPECT_EQ(cache->pending.blendEnable, 0u);
    EXPECT_EQ(cache->pending.fogStart, 4.0f);
    EXPECT_EQ(cache->dirtyFlags, 0u);
    EXPECT_EQ(cache->dirtyFlags2, 0u);

    // GLES2 cannot suspend rendering: the option changes nothing and Present presents.
    device->SetRenderingEnabled(true);
    EXPECT_FALSE(device->IsRenderingDisabled());
    EXPECT_TRUE(device->Present());
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), before + 2);
    // A back end that could would see it return at once.
    device->caps.canSuspendRendering = 1;
    // With the capability set, passing true leaves rendering disabled, as the next line checks.
    // Without the capability, the same call a few lines up had no effect.
    device->SetRenderingEnabled(true);
    EXPECT_TRUE(device->IsRenderingDisabled());
    // Marks the running statistics. A suspended Present returns before it rolls them, so the 7
    // stays in the current frame and the presented count stays at before + 2.
    device->frameStatistics.drawCalls = 7;
    EXPECT_TRUE(device->Present());
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), before + 2);
    EXPECT_EQ(device->frameStatistics.drawCalls, 7u);
}

TEST_F(GFXDeviceTest, ElapsedTimeRunsOnPastADay)
{
    // Without a window: nothing to swap, the clock still runs.
    device->frameTimer.startSeconds -= 86400 + 5;
    EXPECT_TRUE(device->Present());
    EXPECT_GE(device->elapsedTime, 5.0f);
    EXPECT_LT(device->elapsedTime, 7.0f);
    // Three more days in one step. The result is again about 5, so however many whole days have
    // passed, all of them are dropped and not just one.
    device->frameTimer.startSeconds -= 3 * 86400;
    EXPECT_TRUE(device->Present());
    EXPECT_GE(device->elapsedTime, 5.0f);
    EXPECT_LT(device->elapsedTime, 7.0f);
}

TEST_F(GFXDeviceTest, AFrameClearsItsViewportAndEndsReleasingWhatWasBound)
{
    ASSERT_TRUE(Open());
    GFXDeviceState *cache = GFXDeviceState::GetCurrent();
    // The whole window red first, then a frame in the left half only.
    ASSERT_TRUE(device->Clear(true, true, true, true, 0xFF0000FFu, true, true, true, true));
    // The viewport is given in fractions of the target: 0.5 * 64 = 32 columns, 0 to 31. Column 10
    // lies inside and takes the new clear colour; column 50 lies outside and stays red.
    device->GetMainRenderTarget()->viewport = {0.0f, 0.0f, 0.5f, 1.0f};
    device->clearColour = 0x336699FFu;
    ASSERT_TRUE(device->BeginFrame(true, true, true));
    EXPECT_EQ(Pixel(10, 10), (std::vector<u8>{0x33, 0x66, 0x99, 0xFF}));
    EXPECT_EQ(Pixel(50, 10), (std::vector<u8>{0xFF, 0x00, 0x00, 0xFF})) << "the scissor keeps the right half";
    EXPECT_EQ(device->viewportWidth, 32);
    // The device and the cache each keep a mark of the open frame. BeginFrame sets both and
    // EndFrame must clear both, or the next BeginFrame would be refused.
    EXPECT_EQ(device->insideFrame, 1);
    EXPECT_EQ(cache->frameFlags & GFXDeviceState::kFrameInside, 1u);
    EXPECT_EQ(cache->dirtyFlags, 0u) << "reset and applied";
    EXPECT_FALSE(device->BeginFrame(false, false, false)) << "already inside a frame";

    GFXVertexBuffer *buffer = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(1, 0, 0, 3, &buffer));
    // The slots below are filled directly, which takes no reference, so each object gets one extra
    // for its slot. EndFrame gives that one back, and the count of 1 afterwards is the test's own.
    buffer->AddRef();
    device->vertexBuffer = buffer;
    GFXMaterial *material = NewMaterial();
    material->AddRef();
    device->material = material;
    GFXTexture *map =
        static_cast<GFXTexture *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
    map->AddRef();
    device->effectMaps[1] = {kMapTypeTexture, map};
    device->fogEnabled = 1;
    static const GFXLight point = {0, 0, {1.0f, 2.0f, 3.0f}, 10.0f, 0xFF0000FFu};
    ASSERT_TRUE(device->AddLight(&point));
    // The program names are written into the cache with no GL call. What is checked is that
    // EndFrame sets both fields back to 0, so that no later draw takes them for bound programs.
    cache->vertexProgram = 5;
    cache->fragmentProgram = 6;
    cache->Set(&GFXRenderStates::cullEnable, 1u);

    // Ending the frame undoes what was set during it: bound objects, fog, lights, program names
    // and the pending render states. State that has to last longer must be set again in the next
    // frame.
    EXPECT_TRUE(device->EndFrame());
    EXPECT_EQ(device->vertexBuffer, nullptr);
    EXPECT_EQ(device->material, nullptr);
    EXPECT_EQ(device->effectMaps[1].object, nullptr);
    EXPECT_EQ(device->effectMaps[1].kind, kMapTypeUnknown);
    EXPECT_EQ(buffer->GetRefCount(), 1u);
    EXPECT_EQ(material->GetRefCount(), 1u);
    EXPECT_EQ(map->GetRefCount(), 1u);
    EXPECT_EQ(device->fogEnabled, 0);
    EXPECT_EQ(device->pointLights.count, 0u);
    EXPECT_EQ(cache->vertexProgram, 0);
    EXPECT_EQ(cache->fragmentProgram, 0);
    EXPECT_EQ(cache->pending.cullEnable, 0u);
    EXPECT_EQ(device->insideFrame, 0);
    EXPECT_EQ(cache->frameFlags & GFXDeviceState::kFrameInside, 0u);
    // BeginFrame and EndFrame must come in pairs; a second EndFrame returns false.
    EXPECT_FALSE(device->EndFrame()) << "no frame to end";
    buffer->Release();
    material->Release();
    map->Release();

    // Without clears, BeginFrame still places the viewport.
    device->GetMainRenderTarget()->viewport = {0.5f, 0.0f, 0.5f, 1.0f};
    ASSERT_TRUE(device->BeginFrame(false, false, false));
    EXPECT_EQ(device->viewportX, 32);
    EXPECT_TRUE(device->EndFrame());
}

TEST_F(GFXDeviceTest, TheMainTargetAgainReleasesNothing)
{
    ASSERT_TRUE(Open());
    GFXRenderTarget *target = device->GetMainRenderTarget();
    GFXMaterial *material = NewMaterial();
    material->AddRef();
    device->material = material;
    // Setting the target that is already set returns early in effect: the material stays bound and
    // the count stays at 2, one for each slot.
    EXPECT_TRUE(device->SetMainRenderTarget(target));
    EXPECT_EQ(device->material, material);
    EXPECT_EQ(target->GetRefCount(), 2u);

    // No target: the bound objects go, and the cache stays current.
    EXPECT_TRUE(device->SetMainRenderTarget(nullptr));
    EXPECT_EQ(device->material, nullptr);
    EXPECT_EQ(material->GetRefCount(), 1u);
    // The default slot still holds its reference. That keeps the target alive, and with it the
    // state cache the next line compares.
    EXPECT_EQ(target->GetRefCount(), 1u);
    EXPECT_EQ(GFXDeviceState::GetCurrent(), target->state);
    EXPECT_TRUE(device->SetMainRenderTarget(target));
    EXPECT_EQ(target->GetRefCount(), 2u);
    material->Release();
}

TEST_F(GFXDeviceTest, CachesTakeTurnsAsTheCurrentOne)
{
    ASSERT_TRUE(Open());
    GFXDeviceState *window = GFXDeviceState::GetCurrent();
    ASSERT_NE(window, nullptr);
    // The current cache again: true, and nothing is reset.
    window->Set(&GFXRenderStates::depthTestEnable, 1u);
    // A reset would put the pending value back to 0 and clear its dirty bit. Both survive, so
    // making the current cache current again is harmless in the middle of setting states.
    EXPECT_TRUE(GFXDeviceState::MakeCurrent(window));
    EXPECT_EQ(window->pending.depthTestEnable, 1u);
    // Bit 9 of dirtyFlags stands for the depth test: the change is recorded but not yet sent to
    // GL.
    EXPECT_NE(window->dirtyFlags & (1u << 9), 0u);

    // Another one: the window's cache goes back to its defaults first. This one has no
    // surface, so EGL refuses it, and it is current all the same.
    GFXDeviceState other;
    EXPECT_FALSE(GFXDeviceState::MakeCurrent(&other));
    EXPECT_EQ(GFXDeviceState::GetCurrent(), &other);
    EXPECT_EQ(window->pending.depthTestEnable, 0u);
    EXPECT_EQ(window->dirtyFlags, 0u);

    // Set works on a cache that is not current: it only records the value. Becoming current then
    // discards it, so states must be set after MakeCurrent, not before.
    window->Set(&GFXRenderStates::blendEnable, 1u);
    EXPECT_TRUE(GFXDeviceState::MakeCurrent(window));
    EXPECT_EQ(window->pending.blendEnable, 0u) << "made current: reset and applied";
    EXPECT_EQ(window->dirtyFlags, 0u);
    // MakeCurrent must bring back the surface as well as the cache. Reading the green pixel back
    // proves that drawing reaches the window.
    EXPECT_TRUE(device->Clear(true, false, false, true, 0x00FF00FFu, true, true, true, true));
    EXPECT_EQ(Pixel(5, 5), (std::vector<u8>{0x00, 0xFF, 0x00, 0xFF})) << "the window draws again";
}

TEST_F(GFXDeviceTest, AClearPutsItsMasksBackOnTheNextApply)
{
    ASSERT_TRUE(Open());
    GFXDeviceState *cache = GFXDeviceState::GetCurrent();
    // Opaque black as the starting point, so that each channel the next clear touches can be told
    // from those it leaves.
    ASSERT_TRUE(device->Clear(true, true, true, true, 0x000000FFu, true, true, true, true));
    // Green only: red stays what it was.
    ASSERT_TRUE(device->Clear(true, false, false, true, 0xFFFF00FFu, false, true, false, false));
    EXPECT_EQ(Pixel(5, 5), (std::vector<u8>{0x00, 0xFF, 0x00, 0xFF}));
    // The applied block holds what GL has now, here 2 for green alone. The pending block holds
    // what drawing wants, 1 + 2 + 4 + 8 = 15 for all four channels. The dirty bit makes the next
    // Apply send the 15 again; without it, later draws would write green only.
    EXPECT_EQ(cache->applied.colorWriteMask, 2u);
    EXPECT_EQ(cache->pending.colorWriteMask, 15u);
    EXPECT_NE(cache->dirtyFlags & (1u << 7), 0u);
    // The mask picks two groups of four bits, 9 to 12 and 17 to 20, for the viewport and scissor
    // words. None may still be waiting, since the clear itself has sent them.
    EXPECT_EQ(cache->dirtyFlags2 & (0xFu << 9 | 0xFu << 17), 0u) << "the clear placed viewport and scissor";
    // Asks GL and not the cache, so the check would also catch a cache that only believes it sent
    // the viewport.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 32);

    // Colour off: the colour mask is left alone in both blocks.
    cache->Apply();
    ASSERT_TRUE(device->Clear(false, true, true, false, 0, true, true, true, true));
    EXPECT_EQ(cache->applied.colorWriteMask, 15u);
    EXPECT_EQ(cache->dirtyFlags & (1u << 7), 0u);
    // A depth clear needs depth writes and a stencil clear needs the whole stencil mask, so Clear
    // turns both on itself. Bits 10 and 18 mark them for the next Apply, which puts the drawing
    // values back.
    EXPECT_EQ(cache->applied.depthWriteEnable, 1u);
    EXPECT_NE(cache->dirtyFlags & (1u << 10), 0u);
    EXPECT_EQ(cache->applied.stencilWriteMask, 0xFFFFFFFFu);
    EXPECT_NE(cache->dirtyFlags & (1u << 18), 0u);
}

TEST_F(GFXDeviceTest, ContextLossDropsTheProgramsAndNothingElse)
{
    ASSERT_TRUE(Open());
    // Real GL objects, so that their deletion can be seen. The shaders are not attached to the
    // program: GL would keep an attached shader until the program let go of it, and glIsShader
    // would still answer true.
    const GLuint vertexShader = glCreateShader(GL_VERTEX_SHADER);
    const GLuint fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    const GLuint program = glCreateProgram();
    ASSERT_NE(vertexShader, 0u);
    ASSERT_NE(program, 0u);
    ASSERT_TRUE(device->genericVertexPrograms.Add(0x408, {s32(vertexShader), 0}));
    ASSERT_TRUE(device->specialFragmentPrograms.Add(64, {s32(fragmentShader), 0}));
    // An entry with -1 where the others hold a shader's name. The table must be emptied even when
    // an entry has no GL object from this test behind it.
    ASSERT_TRUE(device->genericFragmentPrograms.Add(0x101, {-1, 0}));
    GFXLinkedProgram linked = {};
    linked.program = program;
    // A linked program is stored under a pair of keys, the vertex key first. Only the program name
    // is filled in; the other fields are zero.
    ASSERT_TRUE(device->specialLinkedPrograms.Add({9, 64}, linked));
    GFXRenderTarget *target = device->GetDefaultRenderTarget();
    GFXTexture *texture = device->defaultTexture;

    // The GL context is still alive in this test, so the call can delete the objects and GL can be
    // asked about them afterwards.
    EXPECT_TRUE(device->HandleContextLoss());
    EXPECT_EQ(device->genericVertexPrograms.keys.count, 0u);
    EXPECT_EQ(device->specialFragmentPrograms.keys.count, 0u);
    EXPECT_EQ(device->genericFragmentPrograms.keys.count, 0u);
    EXPECT_EQ(device->specialLinkedPrograms.keys.count, 0u);
    EXPECT_FALSE(glIsShader(vertexShader));
    EXPECT_FALSE(glIsShader(fragmentShader));
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_TRUE(device->IsInitialized());
    // The same pointers as before: the target and the default texture are neither released nor
    // made anew.
    EXPECT_EQ(device->GetDefaultRenderTarget(), target);
    EXPECT_EQ(device->defaultTexture, texture);
}

TEST_F(GFXDeviceTest, LinkedProgramsAreOrderedByTheirFragmentKeyFirst)
{
    const GFXLinkedProgram linked = {};
    // Added out of order, each as vertex key then fragment key. In sorted order {9, 1} leads
    // despite the largest vertex key, because its fragment key is the smallest; {2, 2} comes
    // before {5, 2} because the vertex key settles a tie.
    ASSERT_TRUE(device->genericLinkedPrograms.Add({5, 2}, linked));
    ASSERT_TRUE(device->genericLinkedPrograms.Add({1, 3}, linked));
    ASSERT_TRUE(device->genericLinkedPrograms.Add({9, 1}, linked));
    ASSERT_TRUE(device->genericLinkedPrograms.Add({2, 2}, linked));
    EXPECT_FALSE(device->genericLinkedPrograms.Add({2, 2}, linked)) << "one entry per key";
    const u64 expected[4][2] = {{9, 1}, {2, 2}, {5, 2}, {1, 3}};
    // Checked before the loop, which reads four keys. It also shows that the refused duplicate
    // left the table as it was.
    ASSERT_EQ(device->genericLinkedPrograms.keys.count, 4u);
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(device->genericLinkedPrograms.keys.items[i].vertexKey, expected[i][0]) << i;
        EXPECT_EQ(device->genericLinkedPrograms.keys.items[i].fragmentKey, expected[i][1]) << i;
    }
    // Works without a window too. The entries have program name 0, and the table is emptied all
    // the same.
    EXPECT_TRUE(device->DestroyAllShaders());
    EXPECT_EQ(device->genericLinkedPrograms.keys.count, 0u);
}

TEST_F(GFXDeviceTest, DumpContentCountsTheLiveObjects)
{
    ASSERT_TRUE(Open());
    // Init makes buffers and textures of its own, so the expected counts are these figures plus
    // what the test adds. Render buffers have no such base: exactly one is expected.
    const u32 vertexBuffers = device->GetLiveVertexBufferCount();
    const u32 indexBuffers = device->GetLiveIndexBufferCount();
    const u32 textures = device->GetLiveTextureCount();
    u32 vertexBuffer = 0, renderBuffer = 0, textureA = 0, textureB = 0;
    ASSERT_TRUE(device->CreateVertexBuffer(&vertexBuffer, 32, 64, 0, 0));
    ASSERT_TRUE(device->CreateRenderBuffer(&renderBuffer, 16, 4, 4, nullptr));
    ASSERT_TRUE(device->CreateTexture(&textureA, 3, 4, 4, 1, 0, 0, nullptr, 0, 3, nullptr, nullptr, 0));
    ASSERT_TRUE(device->CreateTexture(&textureB, 3, 4, 4, 1, 0, 0, nullptr, 0, 3, nullptr, nullptr, 0));
    // Drops the start-up lines, so the log compared below holds the dump and nothing else.
    log.Clear();
    device->DumpContent();
    const auto count = [](const char *label, u32 value) { return label + std::to_string(value); };
    const char *const rule = "========================================================";
    const std::vector<std::pair<u32, std::string>> expected = {
        {kLogDebug, rule},
        {kLogDebug, "Dumping Graphic Device Content :"},
        {kLogDebug, rule},
        {kLogDebug, count("Active vertex buffers: ", vertexBuffers + 1)},
        {kLogDebug, count("Active index  buffers: ", indexBuffers)},
        {kLogDebug, "Active render buffers: 1"},
        {kLogDebug, count("Active textures:       ", textures + 2)},
        {kLogDebug, rule}};
    EXPECT_EQ(log.channels, expected);
    // These were made through the device directly and no resource object owns them, so the test
    // has to destroy each one by hand.
    device->DestroyVertexBuffer(&vertexBuffer);
    device->DestroyRenderBuffer(&renderBuffer, nullptr);
    device->DestroyTexture(&textureA, nullptr, nullptr);
    device->DestroyTexture(&textureB, nullptr, nullptr);
}

TEST_F(GFXDeviceTest, SwapIntervalsAboveFourAreFour)
{
    ASSERT_TRUE(Open());
    // Larger values are brought down to the limit, 9 to 4, and not refused. Values from 0 to 4 are
    // kept, and 0 is not raised to 1.
    device->SetSwapInterval(9);
    EXPECT_EQ(device->GetSwapInterval(), 4);
    device->SetSwapInterval(2);
    EXPECT_EQ(device->GetSwapInterval(), 2);
    device->SetSwapInterval(0);
    EXPECT_EQ(device->GetSwapInterval(), 0);
}

TEST_F(GFXDeviceTest, WithoutItsBackEndTheDeviceAnswersNothing)
{
    // A device before Init has no driver: every back-end operation answers 0, false or null.
    ASSERT_EQ(device->GetDriverType(), u32(kGFXDriverNone));
    // Choosing a driver only names one. It does not start it, so the calls that follow still find
    // no back end.
    EXPECT_EQ(device->ChooseDriver(0), kGFXDriverGLES2);
    EXPECT_EQ(device->ChooseDriver(7), kGFXDriverGLES2) << "whatever the hint";
    EXPECT_EQ(device->CreateWindow(0, 0, 64, 32, 0, 1, 0, nullptr, 0), nullptr);
    EXPECT_FALSE(device->Clear(true, true, true, true, 0, true, true, true, true));
    // Starts at a value other than 0, so that the 0 read afterwards shows the failed call wrote
    // its output. Callers never see a stale name.
    u32 query = 77;
    EXPECT_FALSE(device->CreateOcclusionQuery(&query));
    EXPECT_EQ(query, 0u);
    EXPECT_FALSE(device->IsOcclusionQueryResultAvailable(1));
    // Returns nothing to check; it only has to come back without a driver to call.
    device->DestroyOcclusionQuery(1);
    EXPECT_FALSE(device->DestroyProgram(5));
    EXPECT_FALSE(device->DestroyVertexShader(5));
    EXPECT_FALSE(device->BeginFrame(true, true, true)) << "no cache to start a frame on";
    EXPECT_FALSE(device->EndFrame());
    EXPECT_FALSE(device->DrawDebugLines(nullptr, 0, 12));
    EXPECT_EQ(device->GetNativeDevice(), nullptr);
    EXPECT_STREQ(device->GetAdapterName().GetBuffer(), "Unknown");
    EXPECT_FALSE(device->SwitchToFullScreen(640, 480));
    EXPECT_FALSE(device->SwitchToWindowed());
    EXPECT_FALSE(device->IsFullScreen());
    // An address that is never read through. It shows that a failed call overwrites the caller's
    // pointer with null.
    GFXTexture *texture = reinterpret_cast<GFXTexture *>(1);
    EXPECT_FALSE(device->GetDefaultTexture(&texture));
    EXPECT_EQ(texture, nullptr);
    Array<GFXDisplayMode> modes;
    // The array is emptied even when the call fails, so old modes cannot be taken for an answer.
    modes.Add({1, 1});
    EXPECT_FALSE(device->GetDisplayModes(modes));
    EXPECT_EQ(modes.count, 0u);
    // Before the window exists, the display is the size the window will take.
    u16 size[2] = {0, 0};
    ASSERT_TRUE(device->GetCurrentDisplaySize(size));
    EXPECT_EQ(size[0], PlatformSettings::Get().width);
    EXPECT_EQ(size[1], PlatformSettings::Get().height);
    // Both succeed with nothing to release, and Open works after them, so neither leaves the
    // device unusable.
    EXPECT_TRUE(device->Release());
    EXPECT_TRUE(device->Shutdown());

    // GLES2 has no occlusion queries either.
    ASSERT_TRUE(Open());
    EXPECT_FALSE(device->CreateOcclusionQuery(&query));
    EXPECT_FALSE(device->DrawDebugLines(nullptr, 0, 12));
}

TEST_F(GFXDeviceTest, HeadlessWindowPresentsAndSavesTheLastFrame)
{
    TestTempDir frames;
    const std::string path = frames / "last.tga";
    PlatformSettings &settings = PlatformSettings::Get();
    // The settings are shared by the whole process and are read when the window is made, so the
    // size goes in before Init. The capture path is cleared at the end of the test, while the
    // temporary directory still exists.
    settings.frameCaptureFile = path.c_str();
    settings.width = 40;
    settings.height = 20;
    // The 1 after the size asks for full screen; Open passes 0 there.
    ASSERT_TRUE(device->Init(0, 0, 40, 20, 1, 1, 0, 0, nullptr, 0, 0));
    EXPECT_TRUE(device->IsFullScreen());

    // Having no frame to save is not an error: the call returns true, logs a message and creates
    // no file.
    EXPECT_TRUE(PlatformWindow::SaveLastFrame()) << "nothing presented yet";
    EXPECT_EQ(LogCapture::Count(log.messages, "No frame was presented: nothing saved to '" + path + "'"), 1u);
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    // Packed as red 0xFF, green 0x80, blue 0x00, the three values the saved file is compared with
    // at the end. The clear in BeginFrame is the frame's only drawing.
    device->clearColour = 0xFF8000FFu;
    ASSERT_TRUE(device->BeginFrame(true, true, true));
    ASSERT_TRUE(device->EndFrame());
    const u32 before = PlatformEvents::GetPresentedFrameCount();
    EXPECT_TRUE(device->Present());
    EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), before + 1);

    // Written while the window is open, so that a failure still reaches the log.
    EXPECT_TRUE(PlatformWindow::SaveLastFrame());
    EXPECT_EQ(LogCapture::Count(log.messages, "Last frame saved to '" + path + "'"), 1u);
    // The directory does not exist, so the file cannot be opened, and the log must carry the
    // system's reason. The path differs from the first one, which leaves the file saved before
    // untouched for the check below.
    settings.frameCaptureFile = (frames / "missing/last.tga").c_str();
    EXPECT_FALSE(PlatformWindow::SaveLastFrame());
    EXPECT_EQ(LogCapture::Count(log.errors, "Cannot save the last frame to '" + frames / "missing/last.tga" +
                                                "' (No such file or directory)"),
              1u);
    EXPECT_TRUE(device->Shutdown());

    // The whole frame in the clear colour: the pbuffer is read back in bands as it is written.
    EXPECT_TRUE(IsFrameOfOneColour(TestTempDir::ReadFile(path), 0xFF, 0x80, 0x00));
    settings.frameCaptureFile.Clear();
}

namespace
{
// Binds a, a again, b, then null through the setter, checking the references each holds.
template <typename T>
void CheckBindingRule(GFXDevice *device, bool (GFXDevice::*set)(T *), T *GFXDevice::*slot, T *a, T *b)
{
    ASSERT_TRUE(a && b);
    EXPECT_TRUE((device->*set)(a));
    EXPECT_EQ(device->*slot, a);
    // One reference for the caller and one for the slot.
    EXPECT_EQ(a->GetRefCount(), 2u);
    // The slot must not take a second reference here, since it gives back only one when it
    // changes; the object would never be freed.
    EXPECT_TRUE((device->*set)(a)) << "binding what is bound changes nothing";
    EXPECT_EQ(a->GetRefCount(), 2u);
    // The replacement moves the slot's reference: a falls from 2 to 1 while b rises from 1 to 2.
    EXPECT_TRUE((device->*set)(b));
    EXPECT_EQ(device->*slot, b);
    EXPECT_EQ(a->GetRefCount(), 1u) << "the old one is released once";
    EXPECT_EQ(b->GetRefCount(), 2u);
    // Null empties the slot and gives back its reference, so no separate call is needed to unbind.
    EXPECT_TRUE((device->*set)(nullptr));
    EXPECT_EQ(device->*slot, nullptr);
    EXPECT_EQ(b->GetRefCount(), 1u);
    a->Release();
    b->Release();
}
} // namespace

// The material, vertex buffer and index buffer slots hold one reference each, by one rule.
TEST_F(GFXDeviceTest, BindingSettersHoldOneReference)
{
    // No window is open in this test. The setters only keep the slot and the reference count, and
    // need no back end for that.
    CheckBindingRule(device, &GFXDevice::SetMaterial, &GFXDevice::material, NewMaterial(), NewMaterial());
    GFXVertexBuffer *vertices[2] = {};
    GFXIndexBuffer *indices[2] = {};
    for (u32 i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(GFXVertexBuffer::Create(1, 0, 0, 3, &vertices[i]));
        ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 3, &indices[i]));
    }
    CheckBindingRule(device, &GFXDevice::SetVertexBuffer, &GFXDevice::vertexBuffer, vertices[0], vertices[1]);
    CheckBindingRule(device, &GFXDevice::SetIndexBuffer, &GFXDevice::indexBuffer, indices[0], indices[1]);
}

namespace
{
// A frame reader that fails after a call of its own left errno set, as the driver's do.
bool FailingFrameReader(void *, u32, u32, u8 *)
{
    // Were the saver to report errno, its message would say that no such file exists, which would
    // be a false reason. The expected error names the failed read instead.
    errno = ENOENT;
    return false;
}
} // namespace

TEST_F(GFXDeviceTest, TheSavedFrameIsTheWholeSurfaceWhateverSizeTheTargetWasGiven)
{
    // The client resizes the main target to the host's viewport when it leaves full screen,
    // as a game that quits does: the player sets none (0 x 0). The frame file still takes the
    // surface's rows, at the display size. Before, 0 x 0 failed the read and a smaller size
    // gave rows of the wrong width.
    struct Case
    {
        u16 width;
        u16 height;
    };
    // A size of nothing, one smaller than the surface and the surface's own size. All three must
    // give the same file.
    const Case cases[] = {{0, 0}, {20, 10}, {40, 20}};
    TestTempDir frames;
    const std::string path = frames / "last.tga";
    PlatformSettings &settings = PlatformSettings::Get();
    settings.frameCaptureFile = path.c_str();
    settings.width = 40;
    settings.height = 20;
    ASSERT_TRUE(device->Init(0, 0, 40, 20, 1, 1, 0, 0, nullptr, 0, 0));
    device->clearColour = 0x20A0E0FFu;
    ASSERT_TRUE(device->BeginFrame(true, true, true));
    ASSERT_TRUE(device->EndFrame());
    ASSERT_TRUE(device->Present());
    GFXRenderTarget *target = device->GetMainRenderTarget();
    ASSERT_NE(target, nullptr);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Changes the size the target reports, not the 40 x 20 surface behind it. The frame
        // presented once above is saved anew on each pass.
        target->Resize(c.width, c.height);
        ASSERT_TRUE(PlatformWindow::SaveLastFrame());
        const std::string file = TestTempDir::ReadFile(path);
        // The header plus 40 * 20 * 4 = 3200 bytes of pixels. Had the target's size been used, the
        // 20 x 10 case would give only 800.
        ASSERT_EQ(file.size(), ImageUtils::kTGAHeaderSize + 40u * 20 * 4);
        EXPECT_TRUE(IsFrameOfOneColour(file, 0x20, 0xA0, 0xE0));
    }

    // A frame that cannot be read back says so, not the errno a driver's call left behind,
    // and the file saved before stays whole.
    const std::string before = TestTempDir::ReadFile(path);
    // Takes the place of the window's real reader, so the failure happens at the read and not at
    // the file. It stays in place until the shutdown, so nothing after this can save a frame.
    target->GetWindow()->SetFrameReader(FailingFrameReader, nullptr);
    EXPECT_FALSE(PlatformWindow::SaveLastFrame());
    EXPECT_EQ(LogCapture::Count(log.errors, "Cannot save the last frame to '" + path +
                                                "' (the graphics device could not read the frame back)"),
              1u);
    // Compared byte for byte: a failed read must not truncate or partly overwrite the earlier
    // file.
    EXPECT_EQ(TestTempDir::ReadFile(path), before);
    EXPECT_TRUE(device->Shutdown());
    settings.frameCaptureFile.Clear();
}
