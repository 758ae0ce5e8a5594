// The platform event pump: platform events into the input device, once per frame.
#include "EngineCore/Kernel/PlatformEventPump.h"

#include <cmath>

#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformWindow.h"

namespace
{
struct PumpState
{
    Vector3 acceleration{0.0f, 0.0f, 1.0f};
    u16 displayWidth = 0;
    u16 displayHeight = 0;
    PlatformWindow *window = nullptr;
    // The window left the foreground while button changes were queued: it turns inactive
    // once the frames have taken them.
    bool inactivePending = false;
};

PumpState pump;

const char *const kMediaErrorTexts[] = {
    nullptr,
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_UNKNOWN",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_INVALID_PARAMETER",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_INVALID_STATE",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_UNSUPPORTED_VALUE",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_UNSUPPORTED_MEDIA_TYPE",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_MEDIA_PROTECTED",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_UNSUPPORTED_OPERATION",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_READ",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_WRITE",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_MEDIA_UNAVAILABLE",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_MEDIA_CORRUPTED",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_OUTPUT_UNAVAILABLE",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_NO_MEMORY",
    "MMRENDERER_STATE_CHANGE ERROR: MMR_ERROR_RESOURCE_UNAVAILABLE",
};

// Window pixels to view units: the top-left pixel is (-1, 1); a size too small to divide
// by gives that corner too.
f32 MapAxis(s32 pixel, u16 size)
{
    const f32 extent = static_cast<f32>(size);
    return std::fabs(extent) < 1e-6f ? 0.0f : 2.0f * static_cast<f32>(pixel) / extent;
}
} // namespace

void PlatformEventPump::Run(InputDevice &device)
{
    device.exitRequested = 0;
    device.overlayMovieStopped = 0;
    device.overlayMoviePlaying = 0;

    // An inactive window waits for the next event: a paused player then uses no time. A
    // window that turns inactive in this pass does not wait: this frame pauses the game.
    PlatformEvent event;
    s32 timeout = device.windowActive ? 0 : -1;
    // The button changes that held the window active have been taken by earlier frames.
    if (pump.inactivePending && !device.HasQueuedButtonChange())
    {
        device.windowActive = 0;
        pump.inactivePending = false;
    }
    while (!device.exitRequested && PlatformEvents::GetEvent(event, timeout))
    {
        timeout = 0;
        switch (event.domain)
        {
        case kPlatformDomainScreen:
            if (event.code == kScreenEventContactDown || event.code == kScreenEventContactMoved ||
                event.code == kScreenEventContactReleased)
            {
                const Vector2 p{MapAxis(event.x, pump.displayWidth) - 1.0f,
                                1.0f - MapAxis(event.y, pump.displayHeight)};
                if (device.mouseEnabled && event.touchId == 0)
                {
                    device.PushMouseMove(p);
                    if (event.code == kScreenEventContactDown)
                        device.PushMouseButton(0, true);
                    else if (event.code == kScreenEventContactReleased)
                        device.PushMouseButton(0, false);
                }
                if (device.multiTouchEnabled && event.touchId >= 0 && event.touchId <= 7)
                    device.SetTouch(static_cast<u32>(event.touchId), 0,
                                    event.code == kScreenEventContactReleased ? 0 : 1, p);
            }
            // Window creation (code 1) places another component's window above ours on the
            // tablet; X11 windows of this player have no such children.
            break;
        case kPlatformDomainNavigator:
            if (event.code == kNavigatorEventExit)
                device.exitRequested = 1;
            else if (event.code == kNavigatorEventWindowState)
            {
                // Only the full-screen state is the foreground. A window that leaves it while
                // a release (or a whole click) waits in the pointer queue stays active until
                // the frames have taken them: the game sees the release before it pauses,
                // not once the window is back.
                const bool active = event.windowState == kWindowStateFullScreen;
                pump.inactivePending = !active && device.windowActive && device.HasQueuedButtonChange();
                if (!pump.inactivePending)
                    device.windowActive = active;
            }
            break;
        case kPlatformDomainVirtualKeyboard:
            // The keyboard's height is read and not used; no virtual keyboard here anyway.
            break;
        case kPlatformDomainLocale:
            // The next language query reads the locale again.
            if (event.code == kLocaleEventInfo)
                System::SetOSLanguage(System::kLanguageUnknown);
            break;
        case kPlatformDomainMediaRenderer:
            if (event.code == kMediaRendererEventStateChange)
            {
                if (event.mediaState == 2)
                    device.overlayMovieStopped = 1;
                else if (event.mediaState == 3)
                    device.overlayMoviePlaying = 1;
                if (event.mediaError >= 1 && event.mediaError <= 14)
                    Log::Error(kLogNone, kMediaErrorTexts[event.mediaError]);
            }
            else if (event.code == kMediaRendererEventWarning)
            {
                Log::MessageF(kLogNone, "MMRENDERER_WARNING: %s",
                              event.mediaWarning ? event.mediaWarning : "");
            }
            break;
        default:
            break;
        }
    }
    // No accelerometer on this platform: joypads stay unavailable and the reading stays.
}

Vector3 PlatformEventPump::GetAcceleration()
{
    return pump.acceleration;
}

u16 PlatformEventPump::GetDisplayWidth()
{
    return pump.displayWidth;
}

u16 PlatformEventPump::GetDisplayHeight()
{
    return pump.displayHeight;
}

void PlatformEventPump::Reset()
{
    pump = PumpState();
}

void InputDevice::SetWindow(PlatformWindow *window)
{
    if (!window)
        return;
    pump.displayWidth = window->GetWidth();
    pump.displayHeight = window->GetHeight();
    pump.window = window;
    // A desktop window comes with a pointer: its first contact drives the mouse, so the HUD
    // and the input handlers see the clicks. A headless player gets input only from its host.
    if (!window->IsHeadless())
        EnableMouse();
}

bool InputDevice::InitAccelerometer()
{
    // No accelerometer on a Linux desktop.
    joypadsAvailable = 0;
    return joypadsAvailable != 0;
}
