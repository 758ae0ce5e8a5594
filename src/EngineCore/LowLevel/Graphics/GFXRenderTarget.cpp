// GFXRenderTarget: window targets and their geometry.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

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
    target->width = window->GetWidth();
    target->height = window->GetHeight();
    target->fullScreen = fullScreen;
    return target;
}

GFXRenderTarget::~GFXRenderTarget()
{
    PlatformWindow::Close(window);
}

void GFXRenderTarget::SetPosition(u16 newX, u16 newY)
{
    x = newX;
    y = newY;
}

void GFXRenderTarget::SetSize(u16 newWidth, u16 newHeight)
{
    width = newWidth;
    height = newHeight;
}
