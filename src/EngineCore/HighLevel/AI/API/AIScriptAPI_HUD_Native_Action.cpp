// The native callbacks of the hud package that build actions command by command, read an
// action's tag, destroy actions and timers, control every running action of a user, run
// timers, make timers, and call, stop, pause, resume and ask about actions by tag. Each gives
// what its script function of the same name gives, through the same action stream, tree
// operations, timer rules and call arguments. A handle that names nothing (or an object of
// another kind) gives the neutral result and changes nothing, except that the callbacks by
// tag and the new timer take the current user for a bad user handle; a user added for a
// remote player changes nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Rules.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::HUD;
using namespace HUDNative;

namespace
{
// The type byte opens a command, whatever came before.
int HUDBeginActionCommand(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDAction *action = ActionAt(a, 0))
        action->BeginCommand(u8(a.Unsigned(1)));
    return 0;
}

// Outside an open command the action logs and appends nothing.
int HUDPushActionCommandRuntimeArgument(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDAction *action = ActionAt(a, 0))
        action->PushRuntimeArgument(u8(a.Unsigned(1)));
    return 0;
}

// The end byte closes the command, open or not.
int HUDEndActionCommand(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (HUDAction *action = ActionAt(Arguments(count, arguments), 0))
    {
        action->EndCommand();
        action->CommitCommand();
    }
    return 0;
}

// nil for an untagged action and a bad handle.
int HUDGetActionTag(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDAction *action = ActionAt(Arguments(count, arguments), 0);
    const char *tag = action ? action->GetOwner()->GetActionTag(action) : nullptr;
    return tag ? NativeCallback::Text(results[0], tag) : NativeCallback::Nil(results[0]);
}

// The tree clears every handle on the action or timer as it frees it, so a later use of a
// plug-in's handle resolves to nothing.
int HUDDestroyAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (HUDAction *action = ActionAt(Arguments(count, arguments), 0))
        action->GetOwner()->DestroyAction(action);
    return 0;
}

int HUDDestroyTimer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (HUDTimer *timer = TimerAt(Arguments(count, arguments), 0))
        timer->GetOwner()->DestroyTimer(timer);
    return 0;
}

// Every running action leaves at once.
int HUDStopAllActions(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (HUDTree *tree = LocalUserTreeAt(Arguments(count, arguments)))
        tree->StopAllActions(false);
    return 0;
}

template <void (HUDTree::*control)()>
int HUDControlAllActions(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (HUDTree *tree = LocalUserTreeAt(Arguments(count, arguments)))
        (tree->*control)();
    return 0;
}

// A bad action keeps the earlier one.
int HUDSetTimerOnTickAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    HUDTimer *timer = TimerAt(a, 0);
    HUDAction *action = ActionAt(a, 1);
    if (timer && action)
        timer->onTickAction.Set(action);
    return 0;
}

// Seconds, unchanged.
int HUDSetTimerTickTime(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDTimer *timer = TimerAt(a, 0))
        timer->tickTime = a.Number(1);
    return 0;
}

// Start: a paused timer goes on, any other starts from 0. Stop keeps the elapsed time.
template <void (HUDTimer::*control)()>
int HUDControlTimer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (HUDTimer *timer = TimerAt(Arguments(count, arguments), 0))
        (timer->*control)();
    return 0;
}

// An untagged timer of the user's HUD; nil without a local user.
int HUDNewTimer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    HUDTree *tree = UserOrCurrentTreeAt(Arguments(count, arguments));
    return NativeCallback::Handle(results[0], kAIHandleHUDTimer, tree ? tree->CreateTimer(nullptr) : nullptr);
}

// Starts the action at once; the tree refuses an action of another tree and a running one.
int HUDSetInitialAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    HUDTree *tree = UserOrCurrentTreeAt(a);
    HUDAction *action = ActionAt(a, 1);
    if (tree && action)
        tree->SetInitialAction(action);
    return 0;
}

// Call argument `index` of hud.callAction: the plug-in's argument 2 + index by its type.
CallArgument NativeCallArgument(const void *source, u32 index)
{
    const QelX::AIVariable &value = static_cast<const Arguments *>(source)->At(index + 2);
    switch (value.type)
    {
    case QelX::AIVariable::kTypeBoolean:
        return {kHUDArgumentBoolean, value.booleanValue != 0, 0.0f, nullptr};
    case QelX::AIVariable::kTypeNumber:
        return {kHUDArgumentNumber, false, value.numberValue, nullptr};
    case QelX::AIVariable::kTypeString:
        return {kHUDArgumentString, false, 0.0f, value.stringValue ? value.stringValue : ""};
    default:
        return {kHUDArgumentNone, false, 0.0f, nullptr};
    }
}

// (hUser, sActionTag, ...): the arguments after the tag become the action's call arguments.
int HUDCallAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDTree *tree = UserOrCurrentTreeAt(a);
    const u32 callArguments = a.GetCount() > 2 ? a.GetCount() - 2 : 0;
    return NativeCallback::Boolean(
        results[0], tree && CallTaggedAction(tree, a.Text(1), &a, callArguments, NativeCallArgument));
}

// The action of the tag argument in the user's HUD, with the function's warning when there is
// none; null without a local user, which logs nothing.
HUDAction *TaggedActionOf(const Arguments &a, HUDTree *tree, const char *function)
{
    return tree ? FindTaggedAction(tree, a.Text(1), function) : nullptr;
}

// An action that is not running is left alone; a running one leaves the list at once.
int HUDStopAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    HUDTree *tree = UserOrCurrentTreeAt(a);
    HUDAction *action = TaggedActionOf(a, tree, "hud.stopAction");
    if (action && action->IsRunning())
        tree->StopAction(action, false);
    return 0;
}

// A running action stays listed, paused or not.
int HUDPauseAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    HUDAction *action = TaggedActionOf(a, UserOrCurrentTreeAt(a), "hud.pauseAction");
    if (action && action->IsRunning())
        action->paused = 1;
    return 0;
}

int HUDResumeAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    HUDAction *action = TaggedActionOf(a, UserOrCurrentTreeAt(a), "hud.resumeAction");
    if (action && action->IsRunning())
        action->paused = 0;
    return 0;
}

// No result at all without a local user.
int HUDIsActionRunning(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDTree *tree = UserOrCurrentTreeAt(a);
    if (!tree)
        return 0;
    const HUDAction *action = TaggedActionOf(a, tree, "hud.isActionRunning");
    return NativeCallback::Boolean(results[0], action && action->IsRunning());
}

// Paused and running; no result at all without a local user.
int HUDIsActionPaused(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDTree *tree = UserOrCurrentTreeAt(a);
    if (!tree)
        return 0;
    const HUDAction *action = TaggedActionOf(a, tree, "hud.isActionPaused");
    return NativeCallback::Boolean(results[0], action && action->paused && action->IsRunning());
}

const NativeCallback::Registration kActionRegistrations[] = {
    {kNativeAPI_hud_beginActionCommand, HUDBeginActionCommand},
    {kNativeAPI_hud_pushActionCommandRuntimeArgument, HUDPushActionCommandRuntimeArgument},
    {kNativeAPI_hud_endActionCommand, HUDEndActionCommand},
    {kNativeAPI_hud_getActionTag, HUDGetActionTag},
    {kNativeAPI_hud_destroyAction, HUDDestroyAction},
    {kNativeAPI_hud_stopAllActions, HUDStopAllActions},
    {kNativeAPI_hud_pauseAllActions, HUDControlAllActions<&HUDTree::PauseAllActions>},
    {kNativeAPI_hud_resumeAllActions, HUDControlAllActions<&HUDTree::ResumeAllActions>},
    {kNativeAPI_hud_setTimerOnTickAction, HUDSetTimerOnTickAction},
    {kNativeAPI_hud_setTimerTickTime, HUDSetTimerTickTime},
    {kNativeAPI_hud_startTimer, HUDControlTimer<&HUDTimer::Start>},
    {kNativeAPI_hud_stopTimer, HUDControlTimer<&HUDTimer::Stop>},
    {kNativeAPI_hud_destroyTimer, HUDDestroyTimer},
    {kNativeAPI_hud_newTimer, HUDNewTimer},
    {kNativeAPI_hud_setInitialAction, HUDSetInitialAction},
    {kNativeAPI_hud_callAction, HUDCallAction},
    {kNativeAPI_hud_stopAction, HUDStopAction},
    {kNativeAPI_hud_pauseAction, HUDPauseAction},
    {kNativeAPI_hud_resumeAction, HUDResumeAction},
    {kNativeAPI_hud_isActionRunning, HUDIsActionRunning},
    {kNativeAPI_hud_isActionPaused, HUDIsActionPaused},
};
} // namespace

NativeCallback::RegistrationList HUDNative::GetActionRegistrations()
{
    return {kActionRegistrations, sizeof(kActionRegistrations) / sizeof(kActionRegistrations[0])};
}
