// GFXDevice: initialisation, the main render target, clear and present.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "Platform/PlatformSettings.h"
#include "Platform/PlatformWindow.h"

// Opens one GLES2 window, wraps it in a render target, and clears and presents through that
// target. The window target and the main target are two counted references, which start out on the
// same object and may differ once SetMainRenderTarget is called. Clear and Present use the main
// target, while the size, mode and window queries use the window target. Clear does nothing until
// Init has succeeded, and Shutdown gives both references back.
GFXDevice::GFXDevice()
    : clearColour(0x000000FFu), screenRotation(0), dumpShaders(false), slopeScaleDepthBias(false),
      textureAnisotropy(1), maxTextureAnisotropy(1), mipmapBias(0.0f), maxMipmapBias(0.0f), shaderSwitch1(0),
      shaderSwitch2(0), capabilityA(0), capabilityB(0), capabilityC(0), initialized(false),
      renderingDisabled(false), shaderCapability(false), contextCanBeLost(false), swapInterval(1),
      driverType(kGFXDriverNone), windowRenderTarget(nullptr), mainRenderTarget(nullptr)
{
}

GFXDevice::~GFXDevice()
{
    Shutdown();
}

bool GFXDevice::Init(u16 x, u16 y, u16 width, u16 height, bool fullScreen, u8, u8 multisampleTaps, bool,
                     void *, bool, bool)
{
    // A second Init succeeds without looking at its arguments, so a new size takes effect only
    // after Shutdown.
    if (initialized)
        return true;
    Log::MessageF(kLogRendering, "Desired display mode : %d x %d", width, height);
    Log::MessageF(kLogRendering, "Desired multisampling taps : %d", multisampleTaps);
    driverType = kGFXDriverGLES2;
    PlatformWindow *window = GFXDeviceGLES2::CreateWindow(width, height);
    GFXRenderTarget *target =
        window ? GFXRenderTarget::CreateWindowTarget(window, x, y, fullScreen) : nullptr;
    // A null target means either that no window opened or that the window got no target. Only in
    // the second case is there a window to close.
    if (!target)
    {
        if (window)
            PlatformWindow::Close(window);
        Log::Warning(kLogRendering, "Could not create 3D window");
        driverType = kGFXDriverNone;
        return false;
    }
    // The creation reference stays here and SetMainRenderTarget adds its own, so Shutdown has two
    // to release.
    windowRenderTarget = target;
    SetMainRenderTarget(target);
    shaderCapability = GFXDeviceGLES2::InitCapabilities();
    InitTextureCaps();
    // An interval set before Init was only stored, and reaches the back end here.
    GFXDeviceGLES2::SetSwapInterval(window, swapInterval);
    initialized = true;
    Log::Message(kLogRendering, "Graphic device initialized !");
    return true;
}

bool GFXDevice::Shutdown()
{
    if (!initialized)
        return true;
    Log::Message(kLogRendering, "Graphic device shutting down...");
    SetMainRenderTarget(nullptr);
    Log::Message(kLogRendering, "Releasing default render target...");
    if (windowRenderTarget)
        windowRenderTarget->Release();
    windowRenderTarget = nullptr;
    driverType = kGFXDriverNone;
    initialized = false;
    Log::Message(kLogRendering, "Graphic device shut down...");
    return true;
}

bool GFXDevice::IsFullScreen() const
{
    return windowRenderTarget && windowRenderTarget->IsFullScreen();
}

bool GFXDevice::GetCurrentDisplaySize(u16 out[2]) const
{
    if (windowRenderTarget)
    {
        out[0] = windowRenderTarget->GetWidth();
        out[1] = windowRenderTarget->GetHeight();
        return true;
    }
    const PlatformSettings &settings = PlatformSettings::Get();
    out[0] = settings.width;
    out[1] = settings.height;
    return true;
}

bool GFXDevice::GetDisplayModes(Array<GFXDisplayMode> &modes) const
{
    if (!windowRenderTarget)
        return false;
    // The mode is appended without emptying the list first, and a result of 0xFFFFFFFF from Add is
    // reported as false.
    return modes.Add({windowRenderTarget->GetWidth(), windowRenderTarget->GetHeight()}) != 0xFFFFFFFFu;
}

bool GFXDevice::SetMainRenderTarget(GFXRenderTarget *target)
{
    // This early return also protects the order below: releasing before AddRef could destroy the
    // target if old and new were the same object.
    if (target == mainRenderTarget)
        return true;
    if (mainRenderTarget)
        mainRenderTarget->Release();
    mainRenderTarget = target;
    if (target)
        target->AddRef();
    return true;
}

PlatformWindow *GFXDevice::GetWindow() const
{
    return windowRenderTarget ? windowRenderTarget->GetWindow() : nullptr;
}

void GFXDevice::Clear(bool colour, bool depth, bool stencil)
{
    if (!initialized || renderingDisabled || !mainRenderTarget)
        return;
    GFXDeviceGLES2::Clear(mainRenderTarget->GetWindow(), clearColour, colour, depth, stencil);
}

bool GFXDevice::Present()
{
    // Skipping the swap still counts as success.
    if (renderingDisabled)
        return true;
    if (mainRenderTarget)
        GFXDeviceGLES2::SwapBuffers(mainRenderTarget->GetWindow());
    return true;
}

void GFXDevice::SetSwapInterval(u8 interval)
{
    // Intervals above 4 are clamped, so 7 is stored as 4.
    swapInterval = interval > 4 ? 4 : interval;
    if (initialized)
        GFXDeviceGLES2::SetSwapInterval(GetWindow(), swapInterval);
}

void GFXDevice::SetRenderingDisabled(bool disabled)
{
    if (initialized)
        renderingDisabled = disabled;
}
