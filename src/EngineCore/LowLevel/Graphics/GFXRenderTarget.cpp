// GFXRenderTarget: window targets and their geometry.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "Platform/PlatformWindow.h"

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
