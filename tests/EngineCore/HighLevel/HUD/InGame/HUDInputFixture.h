// A current game with one user whose HUD reads the kernel's input device, fed in-process
// as the platform pump would feed it, one frame at a time.
#pragma once

#include <string>

#include "EngineCore/HighLevel/AI/AIGameFixture.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"

class HUDInputFixture : public AIGameFixture
{
  protected:
    void SetUp() override
    {
        AIGameFixture::SetUp();
        user = game->CreatePlayer(7, 0x80000000u, 0x80000000u);
        ASSERT_NE(user, nullptr);
        tree = user->GetHUDTree();
        ASSERT_NE(tree, nullptr);
        device = DeviceContext::Get().inputDevice;
        ASSERT_TRUE(device->EnableMouse());
    }

    // An action that starts and ends in one frame; whether it started in the last frame is
    // whether it is running after the routing.
    HUDAction *Marker()
    {
        HUDAction *action = tree->CreateAction(nullptr);
        action->commandStream.AppendU8(0);
        return action;
    }
    bool Ran(HUDAction *action) const { return tree->IsActionRunning(action); }
    HUDElement *Box(u8 kind, Vector2 position, Vector2 size, const char *tag = nullptr)
    {
        HUDElement *c = tree->CreateComponent(kind, tag);
        c->position = position;
        c->SetSize(size);
        return c;
    }

    // One frame: the device's pump and drain, then the routing; the actions of the frame
    // before are stopped first.
    void Frame()
    {
        device->Update();
        tree->StopAllActions(false);
        tree->UpdateFromInput(false);
    }
    void MoveTo(Vector2 p)
    {
        device->PushMouseMove(p);
        Frame();
    }
    void Button(bool down, u8 button = 0)
    {
        device->PushMouseButton(button, down);
        Frame();
    }
    void Click(Vector2 p)
    {
        MoveTo(p);
        Button(true);
        Button(false);
    }
    // A key held for one frame and let go in the next.
    void Tap(u8 key)
    {
        device->SetKeyDown(key, true);
        Frame();
        device->SetKeyDown(key, false);
        Frame();
    }
    std::string Text(const HUDElement *c) const
    {
        const String &text = c->GetText();
        return text.GetBuffer() ? std::string(text.GetBuffer(), text.GetCharCount()) : std::string();
    }

    GamePlayer *user = nullptr;
    HUDTree *tree = nullptr;
    InputDevice *device = nullptr;
};
