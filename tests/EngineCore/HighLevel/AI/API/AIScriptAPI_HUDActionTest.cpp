// The script package "hud": timers, component actions, a user's running actions and command
// writing, run from Lua: the command bytes each function appends, byte for byte, and the
// commands a script wrote played by the tree's update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIHUDFixture.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace
{
// Drives the hud functions from Lua and checks the native HUD objects they change. Tests create
// elements, actions and timers in the user's tree, turn them into script handles with Hand and
// ObjectArg, and bind those to short Lua locals in a prologue placed before the code under test.
// Written commands are checked in two ways: as raw bytes of the action's stream, and by their
// effect once CallAction has started the action and Update plays it. The byte helpers build the
// expected streams independently of the code that writes them.
typedef std::vector<u8> StreamBytes;

// A handle argument as the stream holds it: tag 10, the kind, the address and the check.
StreamBytes HandleArgumentBytes(const HUDHandle &handle)
{
    StreamBytes bytes = {kHUDTagHandle, handle.kind};
    // Both 64-bit values go in low byte first, whatever the host's byte order. With the tag and
    // the kind, a handle argument takes 2 + 8 + 8 = 18 bytes.
    for (u64 value : {handle.address, handle.check})
        for (int i = 0; i < 8; ++i)
            bytes.push_back(u8(value >> (8 * i)));
    return bytes;
}

StreamBytes Join(std::initializer_list<StreamBytes> parts)
{
    StreamBytes joined;
    for (const StreamBytes &part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

StreamBytes StreamOf(const HUDAction *action)
{
    // Copies the bytes out, so the result stays valid when the stream is emptied for the next
    // case.
    return StreamBytes(action->commandStream.GetData(),
                       action->commandStream.GetData() + action->commandStream.GetSize());
}
} // namespace

TEST_F(AIScriptAPI_HUDTest, CommandsAreWrittenByteForByte)
{
    HUDElement *component = tree->CreateComponent(kHUDComponentLabel, nullptr);
    HUDAction *action = tree->CreateAction(nullptr);
    HUDAction *other = tree->CreateAction(nullptr);
    HUDTimer *timer = tree->CreateTimer(nullptr);
    HUDElement *doomed = tree->CreateComponent(kHUDComponentLabel, nullptr);
    // The index is kept because the script needs it twice: to get a handle on the component and to
    // name it to destroy.
    const int doomedIndex = Hand(kAIHandleHUDComponent, doomed);
    // The locals are a for the action written into, c for a component, o for another action, t for
    // a timer and d for the component that one case destroys.
    const std::string prologue = "local a, c, o, t, d = " + ObjectArg(Hand(kAIHandleHUDAction, action)) +
                                 ", " + ObjectArg(Hand(kAIHandleHUDComponent, component)) + ", " +
                                 ObjectArg(Hand(kAIHandleHUDAction, other)) + ", " +
                                 ObjectArg(Hand(kAIHandleHUDTimer, timer)) + ", " + ObjectArg(doomedIndex) +
                                 "\n";
    const std::string sceneObject = ObjectArg(Hand(kAIHandleObject, object));
    // A default handle's bytes are what nil, a table, a destroyed object or an unsuitable handle
    // must leave in the stream. The argument still takes its place, so the later ones do not
    // shift.
    const StreamBytes null = HandleArgumentBytes(HUDHandle());
    const std::string locked = "log: HUD : Trying to push an argument into a locked action...";
    struct Case
    {
        std::string code;
        // The whole stream expected after the code: the command's byte, then each argument behind
        // its type tag, then 255 if the command was ended.
        StreamBytes bytes;
        // What the run must log. A case with no lines also proves that bad arguments are accepted
        // silently.
        Lines lines;
    };
    // The number 1.5 is tag 8 and the float 0x3FC00000, low byte first: 00 00 C0 3F. The string
    // 'ab' is tag 9, a four-byte length of 3 that counts the closing zero, then 61 62 00. A
    // command constant pushed as an argument is an ordinary number: kCommandTypeSleep gives 00 00
    // 50 41, which is 13.0. Command numbers are cut to one byte, so 300 is written as 300 - 256 =
    // 44. Beginning a command while another is open is not refused, and a second end writes
    // another 255.
    const Case cases[] = {
        {"hud.beginActionCommand ( a, hud.kCommandTypeSetVisible ) hud.pushActionCommandArgument ( a, c )\n"
         "hud.pushActionCommandArgument ( a, true ) hud.endActionCommand ( a )",
         Join({{4}, HandleArgumentBytes(HUDHandle::FromComponent(component)), {1, 1, 255}}),
         {}},
        {"hud.beginActionCommand ( a, 13 ) hud.pushActionCommandArgument ( a, 1.5 )",
         {13, 0x08, 0x00, 0x00, 0xC0, 0x3F},
         {}},
        {"hud.beginActionCommand ( a, 29 ) hud.pushActionCommandArgument ( a, 'ab' )",
         {29, 0x09, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x00},
         {}},
        {"hud.beginActionCommand ( a, 4 ) hud.pushActionCommandArgument ( a, nil )\n"
         "hud.pushActionCommandArgument ( a, { } ) hud.pushActionCommandArgument ( a, false )",
         Join({{4}, null, null, {1, 0}}),
         {}},
        {"hud.beginActionCommand ( a, 7 ) hud.pushActionCommandRuntimeArgument ( a, "
         "hud.kRuntimeValueRegister0 )",
         {7, 0x0B, 0x0E},
         {}},
        // Handles of every kind name their objects; a destroyed component and handles of
        // other kinds give the null reference.
        {"hud.beginActionCommand ( a, 2 ) hud.pushActionCommandArgument ( a, o )\n"
         "hud.pushActionCommandArgument ( a, t ) hud.pushActionCommandArgument ( a, this.getUser ( ) )\n"
         "hud.pushActionCommandArgument ( a, " +
             sceneObject + " ) destroy ( " + std::to_string(doomedIndex) +
             " )\n"
             "hud.pushActionCommandArgument ( a, d ) hud.pushActionCommandArgument ( a, "
             "hud.kCommandTypeSleep )",
         Join({{2},
               HandleArgumentBytes(HUDHandle::FromAction(other)),
               HandleArgumentBytes(HUDHandle::FromTimer(timer)),
               HandleArgumentBytes(HUDHandle::FromUser(user)),
               HandleArgumentBytes(HUDHandle::FromObject(object)),
               null,
               {0x08, 0x00, 0x00, 0x50, 0x41}}),
         {}},
        // Open and closed commands.
        {"hud.pushActionCommandArgument ( a, 1 ) hud.pushActionCommandRuntimeArgument ( a, 14 )",
         {},
         {locked, locked}},
        {"hud.beginActionCommand ( a, 4 ) hud.beginActionCommand ( a, 5 ) hud.endActionCommand ( a )\n"
         "hud.endActionCommand ( a ) hud.beginActionCommand ( a, 300 )",
         {4, 5, 255, 255, 44},
         {}},
        // A bad action writes nothing anywhere.
        {"hud.beginActionCommand ( c, 4 ) hud.pushActionCommandArgument ( nil, 1 ) hud.endActionCommand ( t "
         ")",
         {},
         {}},
    };
    for (const Case &c : cases)
    {
        // Several cases leave their command open. Without clearing both the bytes and the open
        // mark, the case that expects a locked action would find it open and the streams would run
        // together.
        action->commandStream.Empty(true);
        action->commandOpen = 0;
        EXPECT_EQ(Lua(prologue + c.code), c.lines) << c.code;
        EXPECT_EQ(StreamOf(action), c.bytes) << c.code;
    }
    // This action was passed as an argument but never as the target, so a byte here would mean
    // that a command went into the wrong action.
    EXPECT_EQ(other->commandStream.GetSize(), 0u);
}

TEST_F(AIScriptAPI_HUDTest, ScriptWrittenCommandsPlayAlsoIntoARunningAction)
{
    HUDElement *first = tree->CreateComponent(kHUDComponentLabel, nullptr);
    HUDElement *second = tree->CreateComponent(kHUDComponentLabel, nullptr);
    HUDAction *action = tree->CreateAction(nullptr);
    // Each run defines hide again. It appends one whole command that makes the given component
    // invisible, always to the same action a, so a second run extends the stream the first one
    // began.
    const std::string prologue =
        "local a, f, s = " + ObjectArg(Hand(kAIHandleHUDAction, action)) + ", " +
        ObjectArg(Hand(kAIHandleHUDComponent, first)) + ", " +
        ObjectArg(Hand(kAIHandleHUDComponent, second)) +
        "\n"
        "local function hide ( h )\n"
        "  hud.beginActionCommand ( a, hud.kCommandTypeSetVisible )\n"
        "  hud.pushActionCommandArgument ( a, h ) hud.pushActionCommandArgument ( a, false )\n"
        "  hud.endActionCommand ( a )\n"
        "end\n";
    // Hide the first, then sleep 500 ms.
    EXPECT_EQ(Lua(prologue + "hide ( f ) hud.beginActionCommand ( a, hud.kCommandTypeSleep )\n"
                             "hud.pushActionCommandArgument ( a, 500 ) hud.endActionCommand ( a )"),
              Lines{});
    // Starting the action does not depend on its length at that moment: commands added later are
    // still reached. The next update plays the hide and then stops at the sleep.
    ASSERT_TRUE(tree->CallAction(action));
    tree->Update(0.1f);
    EXPECT_FALSE(first->flags & kHUDFlagVisible);
    EXPECT_TRUE(tree->IsActionRunning(action)) << "asleep";
    // Written while it sleeps, played once the sleep is over.
    EXPECT_EQ(Lua(prologue + "hide ( s )"), Lines{});
    // Only 0.1 s of the 500 ms has been added since the sleep began, so the new command must still
    // wait.
    tree->Update(0.1f);
    EXPECT_TRUE(second->flags & kHUDFlagVisible);
    // Five more frames make 0.6 s since the frame that reached the sleep, past the 500 ms with a
    // frame to spare for rounding.
    for (int frame = 0; frame < 5; ++frame)
        tree->Update(0.1f);
    EXPECT_FALSE(second->flags & kHUDFlagVisible);
}

TEST_F(AIScriptAPI_HUDTest, TimersStartStopPauseAndTick)
{
    HUDTimer *timer = tree->CreateTimer(nullptr);
    HUDAction *tick = tree->CreateAction(nullptr);
    HUDAction *pause = tree->CreateAction(nullptr);
    HUDElement *shown = tree->CreateComponent(kHUDComponentLabel, nullptr);
    const std::string prologue = "local t, k, p, c = " + ObjectArg(Hand(kAIHandleHUDTimer, timer)) + ", " +
                                 ObjectArg(Hand(kAIHandleHUDAction, tick)) + ", " +
                                 ObjectArg(Hand(kAIHandleHUDAction, pause)) + ", " +
                                 ObjectArg(Hand(kAIHandleHUDComponent, shown)) + "\n";
    // A stopped timer restarts from 0.
    timer->elapsed = 0.7f;
    Lua(prologue + "hud.startTimer ( t )");
    EXPECT_EQ(timer->elapsed, 0.0f);
    // The flags are compared as a whole, so a paused bit left beside the running one would fail
    // too.
    EXPECT_EQ(timer->flags, HUDTimer::kRunning);

    // The PauseTimer command, written by the script and played by the tree; a start resumes.
    Lua(prologue +
        "hud.beginActionCommand ( p, hud.kCommandTypePauseTimer ) hud.pushActionCommandArgument ( p, t )\n"
        "hud.endActionCommand ( p )");
    // This frame gives the running timer some elapsed time before the pause. Without it, a resume
    // that wrongly restarted from 0 could not be told from a correct one.
    tree->Update(0.25f);
    ASSERT_TRUE(tree->CallAction(pause));
    tree->Update(0.25f);
    ASSERT_EQ(timer->flags, HUDTimer::kPaused);
    // The value is read and not assumed, because it depends on whether the timer or the action is
    // updated first in the frame that pauses.
    const f32 paused = timer->elapsed;
    EXPECT_GT(paused, 0.0f);
    Lua(prologue + "hud.startTimer ( t )");
    // The same function that reset a stopped timer leaves a paused one's time alone. What it does
    // depends on the flags it finds.
    EXPECT_EQ(timer->elapsed, paused);
    EXPECT_EQ(timer->flags, HUDTimer::kRunning);

    // A stop clears both flags and keeps the elapsed time.
    Lua(prologue + "hud.stopTimer ( t ) hud.stopTimer ( k )");
    // The second stop was given an action's handle, which is not a timer, and had no effect.
    EXPECT_EQ(timer->flags, 0u);
    EXPECT_EQ(timer->elapsed, paused);

    // A tick time of 0.5 with frames of 0.2 s calls the on-tick action on the third frame; a
    // nil action keeps it.
    Lua(prologue +
        "hud.beginActionCommand ( k, hud.kCommandTypeSetVisible ) hud.pushActionCommandArgument ( k, c )\n"
        "hud.pushActionCommandArgument ( k, false ) hud.endActionCommand ( k )\n"
        "hud.setTimerTickTime ( t, 0.5 ) hud.setTimerOnTickAction ( t, k )\n"
        "hud.setTimerOnTickAction ( t, nil ) hud.setTimerOnTickAction ( t, c ) hud.startTimer ( t )");
    EXPECT_EQ(timer->tickTime, 0.5f);
    // After k was set, the script passed nil and then a component. Neither replaces the stored
    // action.
    EXPECT_EQ(tree->ResolveAction(timer->onTickAction), tick);
    // The timer was stopped before this start, so it counts from 0: 0.2, 0.4, then 0.6, which
    // passes 0.5. The action it calls is played within that same update, so the component is
    // already hidden when the third check runs.
    for (int frame = 1; frame <= 3; ++frame)
    {
        tree->Update(0.2f);
        EXPECT_EQ((shown->flags & kHUDFlagVisible) == 0, frame == 3) << frame;
    }
}

TEST_F(AIScriptAPI_HUDTest, ComponentActionsShareTwoFields)
{
    // A single component serves for all the setters, because they do not ask for the kind their
    // name mentions. The click, checked and list setters write the first field; the clicked,
    // unchecked, edit and slider setters write the second.
    HUDElement *check = tree->CreateComponent(kHUDComponentCheck, nullptr);
    HUDAction *first = tree->CreateAction(nullptr);
    HUDAction *second = tree->CreateAction(nullptr);
    const int firstIndex = Hand(kAIHandleHUDAction, first);
    const std::string prologue = "local c, a, b = " + ObjectArg(Hand(kAIHandleHUDComponent, check)) + ", " +
                                 ObjectArg(firstIndex) + ", " + ObjectArg(Hand(kAIHandleHUDAction, second)) +
                                 "\n";
    // Gives both fields as two letters, first field first. A dash stands for a link that resolves
    // to neither of the two actions, such as an empty one.
    auto fields = [&]()
    {
        auto name = [&](const HUDActionLink &link)
        {
            HUDAction *action = tree->ResolveAction(link);
            return std::string(action == first ? "a" : (action == second ? "b" : "-"));
        };
        return name(check->firstKindAction) + name(check->secondKindAction);
    };
    EXPECT_EQ(Lua(prologue + "keep ( hud.getButtonOnClickAction ( c ), hud.getButtonOnClickedAction ( c ) )"),
              Lines{"nil nil"});
    struct Case
    {
        const char *code;
        const char *fields;
    };
    // The cases run in order on the same component, and each starts from the fields the last one
    // left. From "ab", the slider's setter changes the second field and gives "aa". Its nil then
    // empties that field, "a-", and the list's setter given a component empties the first, "--".
    // Moving or removing a case changes what the later ones must expect.
    const Case cases[] = {
        {"hud.setButtonOnClickAction ( c, a ) hud.setButtonOnClickedAction ( c, b )", "ab"},
        {"hud.setCheckOnCheckedAction ( c, b ) hud.setCheckOnUncheckedAction ( c, a )", "ba"},
        {"hud.setListOnSelectionChangedAction ( c, a ) hud.setEditOnChangedAction ( c, b )", "ab"},
        {"hud.setSliderOnChangedAction ( c, a )", "aa"},
        // A bad action keeps the old one, except for the slider's and the list's setters.
        {"hud.setButtonOnClickAction ( c, nil ) hud.setButtonOnClickedAction ( c, c )\n"
         "hud.setCheckOnCheckedAction ( c, 1 ) hud.setCheckOnUncheckedAction ( c, nil )\n"
         "hud.setEditOnChangedAction ( c, this.getUser ( ) )",
         "aa"},
        {"hud.setSliderOnChangedAction ( c, nil )", "a-"},
        {"hud.setListOnSelectionChangedAction ( c, c )", "--"},
        {"hud.setButtonOnClickAction ( c, a )", "a-"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Lua(prologue + c.code), Lines{}) << c.code;
        EXPECT_EQ(fields(), c.fields) << c.code;
    }
    // The getter returns a handle that names the same object as the one the action was handed over
    // with. The emptied second field reads as nil.
    EXPECT_EQ(Lua(prologue + "local h = hud.getButtonOnClickAction ( c ) keep ( h, is ( h, " +
                  std::to_string(firstIndex) + " ), hud.getButtonOnClickedAction ( c ) )"),
              Lines{"handle true nil"});

    // An action destroyed earlier in the same call is a bad action: never stored, never
    // written into.
    HUDTimer *timer = tree->CreateTimer(nullptr);
    const int doomed = Hand(kAIHandleHUDAction, tree->CreateAction(nullptr));
    // The timer gets a good action before the destroy, so the test can tell a refused setter from
    // one that cleared the field. The handle d was fetched while its action still existed, which
    // is how a script comes to hold a stale one.
    EXPECT_EQ(Lua(prologue + "local t, d = " + ObjectArg(Hand(kAIHandleHUDTimer, timer)) + ", " +
                  ObjectArg(doomed) + " hud.setTimerOnTickAction ( t, a ) destroy ( " +
                  std::to_string(doomed) +
                  " )\n"
                  "hud.setButtonOnClickAction ( c, d ) hud.setTimerOnTickAction ( t, d )\n"
                  "hud.beginActionCommand ( d, 4 ) hud.pushActionCommandArgument ( d, 1 ) "
                  "hud.endActionCommand ( d )"),
              Lines{});
    // The first field still holds a from the last case, so the setter refused the destroyed action
    // and did not clear the link.
    EXPECT_EQ(fields(), "a-");
    EXPECT_EQ(tree->ResolveAction(timer->onTickAction), first);
}

TEST_F(AIScriptAPI_HUDTest, AUsersRunningActionsStopPauseAndResumeTogether)
{
    // Two actions in the local tree show that a call reaches all that run, and one in the remote
    // user's tree shows where it must stop.
    HUDAction *actions[2] = {tree->CreateAction(nullptr), tree->CreateAction(nullptr)};
    HUDTree *remoteTree = remote->GetHUDTree();
    HUDAction *remoteAction = remoteTree->CreateAction(nullptr);
    // Each sleeps a long time, so it keeps running.
    for (HUDAction *action : {actions[0], actions[1], remoteAction})
    {
        action->BeginCommand(kHUDCommandSleep);
        // Sleeps are in milliseconds, so this is about 1000 seconds. No update runs in this test,
        // and the actions stay in the running list until something stops them.
        action->PushNumberArgument(1e6f);
        action->EndCommand();
        ASSERT_TRUE(action->GetOwner()->CallAction(action));
    }
    // One digit per action: the two local ones, then the remote one. "110" means that both local
    // actions are paused and the remote one is not.
    auto paused = [&]()
    {
        return std::to_string(actions[0]->paused) + std::to_string(actions[1]->paused) +
               std::to_string(remoteAction->paused);
    };
    Lua("hud.pauseAllActions ( this.getUser ( ) ) hud.pauseAllActions ( object ( 1 ) )");
    EXPECT_EQ(paused(), "110");
    // For these functions nil does not stand for the current user: the pause that follows the
    // resume leaves all three digits at 0.
    Lua("hud.resumeAllActions ( this.getUser ( ) ) hud.pauseAllActions ( nil )");
    EXPECT_EQ(paused(), "000");
    Lua("hud.stopAllActions ( object ( 1 ) ) hud.stopAllActions ( nil )");
    EXPECT_EQ(tree->GetRunningActionCount(), 2u);
    Lua("hud.stopAllActions ( this.getUser ( ) )");
    EXPECT_EQ(tree->GetRunningActionCount(), 0u) << "at once, not at the next update";
    EXPECT_EQ(remoteTree->GetRunningActionCount(), 1u) << "a remote user is ignored";

    // The default click actions fall back to the current user; a bad action changes nothing.
    const std::string a = ObjectArg(Hand(kAIHandleHUDAction, actions[0]));
    Lua("hud.setDefaultOnClickAction ( nil, " + a + " ) hud.setDefaultOnClickedAction ( this.getUser ( ), " +
        a +
        " )\n"
        "hud.setDefaultOnClickAction ( object ( 1 ), " +
        a + " ) hud.setDefaultOnClickedAction ( nil, nil )");
    // The first default was set with nil as the user and the second with the user itself, and both
    // landed in the local tree. The last call passed a nil action, which left the second default
    // in place.
    EXPECT_EQ(tree->ResolveAction(tree->GetDefaultOnClickAction()), actions[0]);
    EXPECT_EQ(tree->ResolveAction(tree->GetDefaultOnClickedAction()), actions[0]);
    EXPECT_EQ(remoteTree->GetDefaultOnClickAction().action, nullptr);
}
