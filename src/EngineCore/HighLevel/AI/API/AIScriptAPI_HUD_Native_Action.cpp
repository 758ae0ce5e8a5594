// The native callbacks of the hud package that build actions command by command, read an
// action's tag, destroy actions and timers, control every running action of a user, and run
// timers. Each gives what its script function of the same name gives, through the same
// action stream, tree operations and timer rules. A handle that names nothing (or an object
// of another kind) gives the neutral result and changes nothing; a user added for a remote
// player changes nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

using NativeCallback::Arguments;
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
};
} // namespace

NativeCallback::RegistrationList HUDNative::GetActionRegistrations()
{
    return {kActionRegistrations, sizeof(kActionRegistrations) / sizeof(kActionRegistrations[0])};
}
