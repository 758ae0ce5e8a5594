// The native callbacks of the hud package that build actions command by command, read their
// tags, destroy actions and timers, control every running action of a user, and run timers:
// the streams they write beside the script twins', the locked-action message, the timer's
// start and stop rules, the action slots, remote users, and handles after destruction.
#include <string>

#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "NativeHUDFixture.h"

// Lets the tests compare an action's raw command bytes. They drive the native callbacks through
// Call and then read the action, timer or tree directly, so a callback that returns normally
// without doing its work still fails.
class NativeHUDActionTest : public NativeHUDFixture
{
  protected:
    static std::string Stream(const HUDAction *action)
    {
        // The size is passed explicitly because a stream is binary: a zero byte inside it must not
        // end the string, or two different streams could compare equal.
        const u8 *bytes = action->commandStream.GetData();
        return std::string(reinterpret_cast<const char *>(bytes), action->commandStream.GetSize());
    }
};

TEST_F(NativeHUDActionTest, CommandsBuildTheScriptTwinsStream)
{
    // Both actions live in the same tree. The native calls reach theirs through a handle, while
    // the script finds the other by its tag, so the tags must differ.
    HUDAction *native = tree->CreateAction("native");
    HUDAction *script = tree->CreateAction("script");
    const QelX::AIVariable h = OnAction(native);
    Call(kNativeAPI_hud_beginActionCommand, {h, NativeNumber(kHUDCommandSetVisible)});
    Call(kNativeAPI_hud_pushActionCommandRuntimeArgument, {h, NativeNumber(kHUDRuntimeCurrentUser)});
    Call(kNativeAPI_hud_endActionCommand, {h});
    // Opcode and runtime id are raised by 256 here, while the script passes the plain values. The
    // streams still match because only the low byte is written: 256 + n is stored as n.
    Call(kNativeAPI_hud_beginActionCommand, {h, NativeNumber(256 + kHUDCommandSetActive)});
    Call(kNativeAPI_hud_pushActionCommandRuntimeArgument, {h, NativeNumber(256 + kHUDRuntimeRegister0)});
    Call(kNativeAPI_hud_endActionCommand, {h});
    Lua("local a = hud.getAction ( u, 'script' )\n"
        "hud.beginActionCommand ( a, " +
        std::to_string(kHUDCommandSetVisible) +
        " )\n"
        "hud.pushActionCommandRuntimeArgument ( a, " +
        std::to_string(kHUDRuntimeCurrentUser) +
        " )\n"
        "hud.endActionCommand ( a )\n"
        "hud.beginActionCommand ( a, " +
        std::to_string(kHUDCommandSetActive) +
        " )\n"
        "hud.pushActionCommandRuntimeArgument ( a, " +
        std::to_string(kHUDRuntimeRegister0) +
        " )\n"
        "hud.endActionCommand ( a )\n");
    // Two empty streams would also be equal, so the script's stream must hold something before the
    // comparison means anything.
    ASSERT_FALSE(Stream(script).empty());
    EXPECT_EQ(Stream(native), Stream(script));
    // Each command takes four bytes: the opcode, 11, the runtime id and the end marker. The check
    // against fixed bytes catches a change that alters both twins in the same way.
    const std::string expected = {
        char(kHUDCommandSetVisible), 11, char(kHUDRuntimeCurrentUser), char(kHUDCommandEnd),
        char(kHUDCommandSetActive),  11, char(kHUDRuntimeRegister0),   char(kHUDCommandEnd)};
    EXPECT_EQ(Stream(native), expected);

    // A runtime argument outside an open command: the message, and nothing appended.
    const std::string message = "HUD : Trying to push an argument into a locked action...";
    // This action has no tag, which is why getActionTag answers nil for it at the end of the test
    // although its handle is good.
    HUDAction *locked = tree->CreateAction(nullptr);
    const QelX::AIVariable l = OnAction(locked);
    Call(kNativeAPI_hud_pushActionCommandRuntimeArgument, {l, NativeNumber(kHUDRuntimeCurrentUser)});
    EXPECT_EQ(Stream(locked), "") << "before the command";
    EXPECT_EQ(log.Count(log.messages, message), 1u);
    EXPECT_TRUE(log.Logged(kLogScripting, message));
    // An empty command is opened and closed, leaving two bytes. The next push therefore meets a
    // closed command rather than a fresh action, and the message count rises from 1 to 2 because
    // the log is not cleared between.
    Call(kNativeAPI_hud_beginActionCommand, {l, NativeNumber(kHUDCommandSetVisible)});
    Call(kNativeAPI_hud_endActionCommand, {l});
    Call(kNativeAPI_hud_pushActionCommandRuntimeArgument, {l, NativeNumber(kHUDRuntimeCurrentUser)});
    EXPECT_EQ(Stream(locked), std::string({char(kHUDCommandSetVisible), char(kHUDCommandEnd)})) << "after it";
    EXPECT_EQ(log.Count(log.messages, message), 2u);

    // Call gives each result as text with a type letter in front, so the tag native comes back as
    // snative.
    EXPECT_EQ(Call(kNativeAPI_hud_getActionTag, {OnAction(native)}), "snative");
    EXPECT_EQ(Call(kNativeAPI_hud_getActionTag, {l}), "nil");
    EXPECT_EQ(Call(kNativeAPI_hud_getActionTag, {Bad()}), "nil");
}

TEST_F(NativeHUDActionTest, TimersStartStopAndTick)
{
    HUDTimer *timer = tree->CreateTimer("clock");
    ASSERT_NE(timer, nullptr);
    const QelX::AIVariable t = OnTimer(timer);
    // One row is one call on the same timer: the flags are forced, the callback runs, and the
    // flags and elapsed time are compared.
    struct Step
    {
        const char *what;
        u32 flagsBefore;
        NativeAPIIdentifier identifier;
        u32 flagsAfter;
        f32 elapsedAfter;
    };
    // Bit 1 is running and bit 2 is paused. A start always leaves flags 1, but it keeps the 0.5
    // elapsed only if bit 2 was set; from 0 or 1 it goes back to 0. A stop clears both bits and
    // leaves the time alone.
    const Step steps[] = {
        {"start a stopped timer", 0, kNativeAPI_hud_startTimer, 1, 0.0f},
        {"start a running timer", 1, kNativeAPI_hud_startTimer, 1, 0.0f},
        {"resume a paused timer", 1 | 2, kNativeAPI_hud_startTimer, 1, 0.5f},
        {"resume a timer paused only", 2, kNativeAPI_hud_startTimer, 1, 0.5f},
        {"stop keeps the elapsed time", 1, kNativeAPI_hud_stopTimer, 0, 0.5f},
        {"stop a paused timer", 1 | 2, kNativeAPI_hud_stopTimer, 0, 0.5f},
    };
    for (const Step &s : steps)
    {
        // Both fields are written again for each row because the call before changed them. The 0.5
        // is not zero, so a reset shows, and it is exact in binary, so plain equality works.
        timer->flags = s.flagsBefore;
        timer->elapsed = 0.5f;
        Call(s.identifier, {t});
        EXPECT_EQ(timer->flags, s.flagsAfter) << s.what;
        EXPECT_EQ(timer->elapsed, s.elapsedAfter) << s.what;
    }
    // Stop, then start: from 0.
    timer->elapsed = 0.25f;
    Call(kNativeAPI_hud_stopTimer, {t});
    Call(kNativeAPI_hud_startTimer, {t});
    EXPECT_EQ(timer->elapsed, 0.0f);

    // A negative tick time is stored as given, neither clamped nor refused.
    Call(kNativeAPI_hud_setTimerTickTime, {t, NativeNumber(-2.5f)});
    EXPECT_EQ(timer->tickTime, -2.5f) << "unchanged";
    HUDAction *tick = tree->CreateAction("tick");
    Call(kNativeAPI_hud_setTimerOnTickAction, {t, OnAction(tick)});
    EXPECT_EQ(tree->ResolveAction(timer->onTickAction), tick);
    Call(kNativeAPI_hud_setTimerOnTickAction, {t, Bad()});
    EXPECT_EQ(tree->ResolveAction(timer->onTickAction), tick) << "a bad action keeps the earlier one";
    // The label's handle refers to a live object, so this checks that the kind is compared too,
    // not just whether the handle resolves.
    Call(kNativeAPI_hud_setTimerOnTickAction, {t, On(tree->CreateComponent(kHUDComponentLabel, nullptr))});
    EXPECT_EQ(tree->ResolveAction(timer->onTickAction), tick) << "so does a handle of another kind";
}

TEST_F(NativeHUDActionTest, AllActionsOfALocalUserOnly)
{
    GamePlayer *remote = game->CreatePlayer(8, 0x80000000u, 0x80000000u);
    ASSERT_NE(remote, nullptr);
    // Both passes make the same calls; this flag is what the callbacks must go by when they leave
    // the second player's action alone.
    remote->flags |= kGamePlayerRemote;
    for (GamePlayer *player : {user, remote})
    {
        HUDTree *hud = player->GetHUDTree();
        HUDAction *action = hud->CreateAction("wait");
        // The action needs a command to have something to run. The tree is not updated in this
        // loop, so a finished command cannot be mistaken for a stop.
        action->BeginCommand(kHUDCommandSetVisible);
        action->EndCommand();
        ASSERT_TRUE(hud->CallAction(action));
        const bool local = player == user;
        const QelX::AIVariable u = OnUser(player);
        Call(kNativeAPI_hud_pauseAllActions, {u});
        EXPECT_EQ(action->paused != 0, local);
        // Pausing did nothing for the remote user, so the field is set by hand. Resume must then
        // bring it to 0 for the local user and leave it at 1 for the remote one.
        action->paused = 1;
        Call(kNativeAPI_hud_resumeAllActions, {u});
        EXPECT_EQ(action->paused == 0, local);
        action->paused = 0;
        Call(kNativeAPI_hud_stopAllActions, {u});
        EXPECT_EQ(hud->IsActionRunning(action), !local) << (local ? "local" : "remote");
        // A stopped action could also wait in the tree's stopping list. Zero here means the local
        // stop took effect at once and the remote one queued nothing.
        EXPECT_EQ(hud->GetStoppingActionCount(), 0u) << "not deferred";
    }
}

// Destroying through a plug-in clears the handles on the object, so a later call with the
// same handle resolves to nothing instead of reaching freed memory.
TEST_F(NativeHUDActionTest, DestroyingClearsThePluginsHandles)
{
    HUDAction *action = tree->CreateAction("gone");
    HUDTimer *timer = tree->CreateTimer("gone");
    // The handles are taken before the objects go and are kept on purpose, since everything after
    // the first two calls uses them stale.
    const QelX::AIVariable a = OnAction(action), t = OnTimer(timer);
    Call(kNativeAPI_hud_destroyAction, {a});
    Call(kNativeAPI_hud_destroyTimer, {t});
    EXPECT_EQ(tree->GetActionCount(), 0u);
    EXPECT_EQ(tree->GetTimerCount(), 0u);
    EXPECT_EQ(engine->ResolveHandle(a, kAIHandleHUDAction), nullptr);
    EXPECT_EQ(engine->ResolveHandle(t, kAIHandleHUDTimer), nullptr);
    EXPECT_EQ(Call(kNativeAPI_hud_getActionTag, {a}), "nil");
    // These four calls have no result to compare. They must leave the tree alone, a second destroy
    // included, and the validity check at the end looks for damage.
    Call(kNativeAPI_hud_beginActionCommand, {a, NativeNumber(1)});
    Call(kNativeAPI_hud_startTimer, {t});
    Call(kNativeAPI_hud_destroyAction, {a});
    Call(kNativeAPI_hud_destroyTimer, {t});
    EXPECT_TRUE(tree->CheckValidity());
}
