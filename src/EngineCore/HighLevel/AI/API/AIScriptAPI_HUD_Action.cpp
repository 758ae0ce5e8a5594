// The script package "hud": timers, the actions of components and timers, the control of
// every running action of a user, and writing commands into an action's stream, which the
// HUD's interpreter then plays. Handle arguments of a command are written as the stream's
// own checked references, so the interpreter reaches only live objects of the kind each
// command expects.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

namespace
{
// Sets a component's action field to the action at 2. A bad action keeps the old one, or
// with `clearOnBad` removes it.
int SetComponentAction(lua_State *L, HUDActionLink HUDElement::*field, bool clearOnBad)
{
    HUDElement *component = ComponentArgument(L, 1);
    HUDAction *action = ActionArgument(L, 2);
    if (component && (action || clearOnBad))
        (component->*field).Set(action);
    return 0;
}

int GetComponentAction(lua_State *L, HUDActionLink HUDElement::*field)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushAction(L, component ? component->GetTree()->ResolveAction(component->*field) : nullptr);
}

// The stream reference of the object that the handle at `index` names.
HUDHandle ReferenceArgument(lua_State *L, int index)
{
    const AIEngine *engine = GetEngine();
    return ReferenceOf(engine ? engine->GetHandles().GetEntry(
                                    u64(reinterpret_cast<uintptr_t>(lua_tolightuserdata(L, index))))
                              : nullptr);
}
} // namespace

// hud.startTimer (hTimer): a stopped timer starts from 0, a paused one goes on.
int AIScriptAPI::HUD::StartTimer(lua_State *L)
{
    if (HUDTimer *timer = TimerArgument(L, 1))
        timer->Start();
    return 0;
}

// hud.stopTimer (hTimer): the elapsed time stays until the next start.
int AIScriptAPI::HUD::StopTimer(lua_State *L)
{
    if (HUDTimer *timer = TimerArgument(L, 1))
        timer->Stop();
    return 0;
}

// hud.setTimerTickTime (hTimer, nTime): seconds, unchanged.
int AIScriptAPI::HUD::SetTimerTickTime(lua_State *L)
{
    if (HUDTimer *timer = TimerArgument(L, 1))
        timer->tickTime = GetNumberArgument(L, 2);
    return 0;
}

// hud.setTimerOnTickAction (hTimer, hAction): a bad action keeps the old one.
int AIScriptAPI::HUD::SetTimerOnTickAction(lua_State *L)
{
    HUDTimer *timer = TimerArgument(L, 1);
    HUDAction *action = ActionArgument(L, 2);
    if (timer && action)
        timer->onTickAction.Set(action);
    return 0;
}

// The two action fields of a component, named by its kind: the first is a Button's on-click,
// a Check's on-checked and a List's on-selection-changed action; the second a Button's
// on-clicked, a Check's on-unchecked and an Edit's and a Slider's on-changed action.
int AIScriptAPI::HUD::SetButtonOnClickAction(lua_State *L)
{
    return SetComponentAction(L, &HUDElement::firstKindAction, false);
}

int AIScriptAPI::HUD::SetButtonOnClickedAction(lua_State *L)
{
    return SetComponentAction(L, &HUDElement::secondKindAction, false);
}

int AIScriptAPI::HUD::SetCheckOnCheckedAction(lua_State *L)
{
    return SetComponentAction(L, &HUDElement::firstKindAction, false);
}

int AIScriptAPI::HUD::SetCheckOnUncheckedAction(lua_State *L)
{
    return SetComponentAction(L, &HUDElement::secondKindAction, false);
}

int AIScriptAPI::HUD::SetEditOnChangedAction(lua_State *L)
{
    return SetComponentAction(L, &HUDElement::secondKindAction, false);
}

int AIScriptAPI::HUD::SetSliderOnChangedAction(lua_State *L)
{
    return SetComponentAction(L, &HUDElement::secondKindAction, true);
}

int AIScriptAPI::HUD::SetListOnSelectionChangedAction(lua_State *L)
{
    return SetComponentAction(L, &HUDElement::firstKindAction, true);
}

int AIScriptAPI::HUD::GetButtonOnClickAction(lua_State *L)
{
    return GetComponentAction(L, &HUDElement::firstKindAction);
}

int AIScriptAPI::HUD::GetButtonOnClickedAction(lua_State *L)
{
    return GetComponentAction(L, &HUDElement::secondKindAction);
}

// hud.stopAllActions (hUser): every running action leaves at once.
int AIScriptAPI::HUD::StopAllActions(lua_State *L)
{
    if (HUDTree *tree = UserTree(L, 1, false))
        tree->StopAllActions(false);
    return 0;
}

int AIScriptAPI::HUD::PauseAllActions(lua_State *L)
{
    if (HUDTree *tree = UserTree(L, 1, false))
        tree->PauseAllActions();
    return 0;
}

int AIScriptAPI::HUD::ResumeAllActions(lua_State *L)
{
    if (HUDTree *tree = UserTree(L, 1, false))
        tree->ResumeAllActions();
    return 0;
}

// hud.setDefaultOnClickAction (hUser, hAction): a bad user handle means the current user; a
// bad action changes nothing. Likewise the default on-clicked action.
int AIScriptAPI::HUD::SetDefaultOnClickAction(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    HUDAction *action = ActionArgument(L, 2);
    if (tree && action)
        tree->SetDefaultOnClickAction(action);
    return 0;
}

int AIScriptAPI::HUD::SetDefaultOnClickedAction(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    HUDAction *action = ActionArgument(L, 2);
    if (tree && action)
        tree->SetDefaultOnClickedAction(action);
    return 0;
}

// hud.beginActionCommand (hAction, kCommandType): the type byte opens a command, whatever
// came before.
int AIScriptAPI::HUD::BeginActionCommand(lua_State *L)
{
    if (HUDAction *action = ActionArgument(L, 1))
        action->BeginCommand(GetUnsigned8Argument(L, 2));
    return 0;
}

// hud.pushActionCommandArgument (hAction, vArgument): a boolean, number or string as itself,
// a handle of any kind as the reference of its object, anything else as the null reference.
// Outside an open command the action logs and writes nothing.
int AIScriptAPI::HUD::PushActionCommandArgument(lua_State *L)
{
    HUDAction *action = ActionArgument(L, 1);
    if (!action)
        return 0;
    switch (GetArgumentType(L, 2))
    {
    case kArgumentBoolean:
        action->PushBooleanArgument(GetBooleanArgument(L, 2));
        break;
    case kArgumentNumber:
        action->PushNumberArgument(GetNumberArgument(L, 2));
        break;
    case kArgumentString:
        action->PushStringArgument(GetStringArgument(L, 2));
        break;
    default:
        action->PushHandleArgument(ReferenceArgument(L, 2));
        break;
    }
    return 0;
}

// hud.pushActionCommandRuntimeArgument (hAction, kRuntimeArgument)
int AIScriptAPI::HUD::PushActionCommandRuntimeArgument(lua_State *L)
{
    if (HUDAction *action = ActionArgument(L, 1))
        action->PushRuntimeArgument(GetUnsigned8Argument(L, 2));
    return 0;
}

// hud.endActionCommand (hAction): the end byte closes the command, open or not.
int AIScriptAPI::HUD::EndActionCommand(lua_State *L)
{
    if (HUDAction *action = ActionArgument(L, 1))
    {
        action->EndCommand();
        action->CommitCommand();
    }
    return 0;
}

HUDHandle AIScriptAPI::HUD::ReferenceOf(const AIHandleEntry *entry)
{
    if (!entry || !entry->object)
        return HUDHandle();
    switch (entry->kind & 0xFFu)
    {
    case kAIHandleHUDComponent:
        return HUDHandle::FromComponent(static_cast<const HUDElement *>(entry->object));
    case kAIHandleHUDAction:
        return HUDHandle::FromAction(static_cast<const HUDAction *>(entry->object));
    case kAIHandleHUDTimer:
        return HUDHandle::FromTimer(static_cast<const HUDTimer *>(entry->object));
    case kAIHandleObject:
        return HUDHandle::FromObject(static_cast<const Object *>(entry->object));
    case kAIHandleUser:
        return HUDHandle::FromUser(static_cast<const GamePlayer *>(entry->object));
    default:
        return HUDHandle();
    }
}
