// HUDTree: viewport and per-frame steps of a user's HUD.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <cmath>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

HUDTree::HUDTree()
    : ownerUser(nullptr), aspectRatio(1.0f), inverseAspectRatio(1.0f), viewport{0.0f, 0.0f, 1.0f, 1.0f},
      focus(nullptr)
{
}

HUDTree::~HUDTree()
{
    Clear();
}

void HUDTree::SetViewport(const f32 rect[4])
{
    for (u32 i = 0; i < 4; ++i)
        viewport[i] = rect[i];
    f32 width = rect[2];
    f32 height = rect[3];
    GFXDevice *device = Kernel::GetInstance()->GetGFXDevice();
    if (device && (device->screenRotation == 90 || device->screenRotation == -90))
    {
        const f32 swap = width;
        width = height;
        height = swap;
    }
    aspectRatio = std::fabs(height) > 1e-6f ? width / height : 1.0f;
    inverseAspectRatio = std::fabs(aspectRatio) > 1e-6f ? 1.0f / aspectRatio : 1.0f;
}

bool HUDTree::WantsVirtualKeyboard() const
{
    if (!focus || focus->GetType() != kHUDComponentEdit)
        return false;
    GameFactory *factory = Kernel::GetInstance()->GetGameFactory();
    Game *game = factory ? factory->GetGame(0) : nullptr;
    return game && game->GetOption(kOptionAutomaticVirtualKeyboard) != 0;
}

void HUDTree::UpdateFromInput(bool) {}

void HUDTree::Update(f32) {}

void HUDTree::Clear()
{
    focus = nullptr;
}
