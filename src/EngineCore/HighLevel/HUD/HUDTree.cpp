// HUDTree: viewport and per-frame steps of a user's HUD.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <cmath>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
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
    runningActions.Clear(true);
    actionTags.Clear(true);
    for (u32 i = 0; i < actions.count; ++i)
        QEL_DELETE(actions.items[i]);
    actions.Clear(true);
}

bool HUDTree::OwnsAction(const HUDAction *action) const
{
    return action && action->GetOwner() == this;
}

HUDAction *HUDTree::CreateAction(const char *tag)
{
    HUDAction *action = QEL_NEW(HUDAction, kMemHUD);
    if (!action)
        return nullptr;
    if (actions.Add(action) == 0xFFFFFFFFu)
    {
        QEL_DELETE(action);
        return nullptr;
    }
    action->SetOwner(this);
    u32 index = 0;
    if (tag && !actionTags.FindText(tag, index))
        actionTags.Add(String(tag), action);
    return action;
}

void HUDTree::DestroyAction(HUDAction *action)
{
    if (!OwnsAction(action))
        return;
    StopAction(action);
    for (u32 i = 0; i < actionTags.values.count; ++i)
    {
        if (actionTags.values.items[i] == action)
        {
            actionTags.RemoveAt(i);
            break;
        }
    }
    for (u32 i = 0; i < actions.count; ++i)
    {
        if (actions.items[i] == action)
        {
            actions.RemoveAt(i);
            break;
        }
    }
    QEL_DELETE(action);
}

HUDAction *HUDTree::GetAction(const char *tag) const
{
    u32 index = 0;
    return tag && actionTags.FindText(tag, index) ? actionTags.values.items[index] : nullptr;
}

bool HUDTree::CallAction(HUDAction *action)
{
    if (!OwnsAction(action) || IsActionRunning(action))
        return false;
    action->Reset();
    return runningActions.Add(action) != 0xFFFFFFFFu;
}

void HUDTree::StopAction(HUDAction *action)
{
    for (u32 i = 0; action && i < runningActions.count; ++i)
    {
        if (runningActions.items[i] == action)
        {
            runningActions.RemoveAt(i);
            return;
        }
    }
}

bool HUDTree::IsActionRunning(const HUDAction *action) const
{
    for (u32 i = 0; action && i < runningActions.count; ++i)
    {
        if (runningActions.items[i] == action)
            return true;
    }
    return false;
}
