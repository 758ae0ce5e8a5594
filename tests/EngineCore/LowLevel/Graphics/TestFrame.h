// A headless frame whose pixels the tests know: four quadrants of different colours, drawn
// with scissored clears into the window's framebuffer.
#pragma once

#include <GLES2/gl2.h>

#include <vector>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace TestFrame
{
// Colour of the pixel in column x, row y (row 0 at the bottom) of a width x height frame:
// red bottom left, green bottom right, blue top left, yellow top right.
inline void Colour(u32 x, u32 y, u32 width, u32 height, u8 rgb[3])
{
    const bool right = x >= width / 2, top = y >= height / 2;
    static const u8 colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    const u8 *c = colours[(top ? 2 : 0) + (right ? 1 : 0)];
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
}

// Draws the quadrants into the current framebuffer.
inline void Paint(u32 width, u32 height)
{
    glEnable(GL_SCISSOR_TEST);
    for (u32 quadrant = 0; quadrant < 4; ++quadrant)
    {
        const u32 x = (quadrant & 1) ? width / 2 : 0, y = (quadrant & 2) ? height / 2 : 0;
        const u32 w = (quadrant & 1) ? width - width / 2 : width / 2;
        const u32 h = (quadrant & 2) ? height - height / 2 : height / 2;
        u8 rgb[3];
        Colour(x, y, width, height, rgb);
        glScissor((GLint)x, (GLint)y, (GLsizei)w, (GLsizei)h);
        glClearColor(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glFinish();
}

// The kernel's graphics device on a headless window of that size, main render target of the
// kernel, with the quadrants drawn; null on failure. Close undoes it after the kernel's
// shutdown.
// The window takes the display size of the settings: it is set to the frame's for the time
// of the test.
struct SavedSize
{
    u16 width = 0, height = 0;
};
inline SavedSize &Saved()
{
    static SavedSize saved;
    return saved;
}

inline GFXDevice *Open(u32 width, u32 height)
{
    PlatformSettings &settings = PlatformSettings::Get();
    settings.headless = true;
    Saved().width = settings.width;
    Saved().height = settings.height;
    settings.width = (u16)width;
    settings.height = (u16)height;
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    if (!PlatformEvents::Init() ||
        !device->Init(0, 0, (u16)width, (u16)height, true, 1, 0, false, nullptr, false, false))
        return nullptr;
    DeviceContext::Get().SetMainRenderTarget(device->GetMainRenderTarget());
    Paint(width, height);
    return device;
}

inline void Close()
{
    PlatformEvents::Shutdown();
    PlatformSettings::Get().width = Saved().width;
    PlatformSettings::Get().height = Saved().height;
}

// The frame as R, G, B rows, bottom row first.
inline std::vector<u8> Expected(u32 width, u32 height)
{
    std::vector<u8> pixels((size_t)width * height * 3);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            Colour(x, y, width, height, &pixels[((size_t)y * width + x) * 3]);
    return pixels;
}
} // namespace TestFrame
