// What the tests of the hud package's lists, value and media components, actions and timers
// share: handles as a plug-in receives them, the callback's slot, Lua on the user's instance
// with tagged components as locals, and a table of getters checked against their script twins.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

class NativeHUDFixture : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetHUDPackage()});
        tree = user->GetHUDTree();
        ASSERT_NE(tree, nullptr);
    }

    QelX::AIVariable On(HUDElement *component)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleHUDComponent, component, false));
    }
    QelX::AIVariable OnAction(HUDAction *action)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleHUDAction, action, false));
    }
    QelX::AIVariable OnTimer(HUDTimer *timer)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleHUDTimer, timer, false));
    }
    QelX::AIVariable OnUser(GamePlayer *player)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleUser, player, false));
    }
    QelX::AIVariable Bad() const { return NativeHandle(engine->GetHandles().count + 100); }
    HUDElement *New(u8 kind, const char *tag = nullptr)
    {
        HUDElement *component = tree->CreateComponent(kind, tag);
        EXPECT_NE(component, nullptr);
        return component;
    }
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }
    // Runs the text on the user's instance with `u` the user, each component tagged T of the
    // user's HUD as `T`, and trace showing its arguments as tostring gives them.
    std::vector<std::string> Lua(const std::string &code, const std::vector<const char *> &tags = {})
    {
        std::string prologue =
            std::string(ScriptTaggedObjects::kTraceAsText) + "local u = this.getUser ( )\n";
        for (const char *tag : tags)
            prologue += std::string("local ") + tag + " = hud.getComponent ( u, '" + tag + "' )\n";
        return Run(userInstance, prologue + code);
    }

    // A getter called through the plug-in's table and as its script twin, with the same
    // arguments (Lua text over the tagged components).
    struct TwinCase
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    void ExpectTwinResults(const std::vector<TwinCase> &cases, const std::vector<const char *> &tags)
    {
        for (const TwinCase &t : cases)
        {
            const std::vector<std::string> traced =
                Lua("trace ( qeltest.call ( " + Slot(t.identifier) + ", " + t.arguments +
                        " ) )\ntrace ( hud." + t.function + " ( " + t.arguments + " ) )",
                    tags);
            ASSERT_EQ(traced.size(), 2u) << t.function;
            EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
        }
    }

    HUDTree *tree = nullptr;
};
