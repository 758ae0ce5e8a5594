// GFXRenderTarget: window targets, their geometry and the read-back of their pixels.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "Platform/PlatformWindow.h"

namespace
{
bool IsGLDriver()
{
    const GFXDevice *device = Kernel::GetInstance()->GetGFXDevice();
    const u32 driver = device ? device->GetDriverType() : u32(kGFXDriverNone);
    return driver == kGFXDriverGL || driver == kGFXDriverGLES2;
}

// The layout the read-back converts the framebuffer's R, G, B, A into; 0 for none.
u8 GetReadBackLayout(u32 pixelFormat)
{
    switch (pixelFormat)
    {
    case GFXPixelBuffer::kFormatRGB:
        return kPixelFormatRGB;
    case GFXPixelBuffer::kFormatRGBA:
        return kPixelFormatRGBA;
    case GFXPixelBuffer::kFormatBGRA:
        return kPixelFormatBGRA;
    default:
        return 0;
    }
}
} // namespace

GFXRenderTarget *GFXRenderTarget::CreateWindowTarget(PlatformWindow *window, u16 x, u16 y, bool fullScreen)
{
    if (!window)
        return nullptr;
    GFXRenderTarget *target = QEL_NEW(GFXRenderTarget, kMemTextures);
    if (!target)
        return nullptr;
    target->window = window;
    target->x = x;
    target->y = y;
    target->fullScreen = fullScreen;
    return target;
}

GFXRenderTarget::~GFXRenderTarget()
{
    // The cache goes first: its context belongs to the window.
    QEL_DELETE(state);
    PlatformWindow::Close(window);
}

u16 GFXRenderTarget::GetWidth() const
{
    return state ? state->width : 0;
}

u16 GFXRenderTarget::GetHeight() const
{
    return state ? state->height : 0;
}

void GFXRenderTarget::SetPosition(u16 newX, u16 newY)
{
    x = newX;
    y = newY;
}

void GFXRenderTarget::SetSize(u16 newWidth, u16 newHeight)
{
    if (!state)
        return;
    state->width = newWidth;
    state->height = newHeight;
}

bool GFXRenderTarget::ReadPixels(GFXPixelBuffer *buffer, u32 readX, u32 readY, u32 readWidth, u32 readHeight)
{
    if (!IsGLDriver() || !buffer || !window)
        return false;
    const u8 layout = GetReadBackLayout(buffer->format);
    const u64 pixels = (u64)readWidth * readHeight;
    if (!layout || pixels == 0 || pixels > buffer->count ||
        !buffer->Lock(GFXPixelBuffer::kLockWrite, 0, (u32)pixels))
        return false;
    bool read;
    if (layout == kPixelFormatRGBA)
        read = window->ReadPixels(readX, readY, readWidth, readHeight, buffer->locked);
    else
    {
        // The framebuffer reads as R, G, B, A only: through a copy for the other layouts.
        u8 *rgba = ImageUtils::AllocBlock(pixels * 4);
        read =
            rgba && window->ReadPixels(readX, readY, readWidth, readHeight, rgba) &&
            ImageUtils::ConvertPixels(readWidth, readHeight, rgba, kPixelFormatRGBA, buffer->locked, layout);
        ImageUtils::FreeBlock(rgba);
    }
    buffer->Unlock();
    return read;
}
