// The HUD action interpreter: the commands that act at once with their argument conversions,
// the refusal of null and foreign objects, timed commands, restarts, calls and copies.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDInterpreterFixture.h"

namespace
{
// Appends a command's arguments that follow its target handle, so one case can write the same
// arguments behind several targets.
typedef std::function<void(Cmd &)> PushArguments;
// Tells whether a command's effect shows on an element. The tree is passed too because the modal
// component is kept by the tree and not by the element.
typedef std::function<bool(HUDTree &, HUDElement *)> Changed;

// A new component stands here, which lets the match cases show their effect as any move away from
// it.
const Vector2 kZero = {0.0f, 0.0f};

// The comparison is exact, so an expected value must be rounded the way the command rounds it. The
// size case therefore expects 10.0f * 0.02f as an expression.
bool Equal(const Vector2 &a, const Vector2 &b)
{
    return a.x == b.x && a.y == b.y;
}

// Takes all the bytes of the slot, so a stored text compares with its terminator: "cell" is five
// bytes.
std::string SlotText(const HUDActionArgument &slot)
{
    return std::string(reinterpret_cast<const char *>(slot.value.GetData()), slot.value.GetSize());
}

// A slot whose value is not four bytes long reads as 0. The copy through memcpy avoids reading a
// float from a byte buffer that may not be aligned for it.
f32 SlotNumber(const HUDActionArgument &slot)
{
    f32 value = 0.0f;
    if (slot.value.GetSize() == 4)
        std::memcpy(&value, slot.value.GetData(), 4);
    return value;
}
} // namespace

// Each case writes its command up to four times into one stream, for a foreign, a null, a
// wrong-kind and finally the right target, and then the marker command. One step runs them all, so
// a refused command must still consume its arguments or the ones after it would be misread.
TEST_F(HUDInterpreterTest, ComponentCommandsConvertTheirArgumentsAndIgnoreNullForeignAndOtherKinds)
{
    HUDElement *anchor = tree.CreateComponent(kHUDComponentContainer, "anchor");
    // The anchor's position and size differ from those of a new component, so matching either of
    // them gives a visible change.
    anchor->position = Vector2{0.5f, 0.25f};
    anchor->SetSize(Vector2{0.2f, 0.4f});
    // The numbers show the conversions. A colour takes its first argument as the top byte and
    // keeps the low byte of each: 1, 2, 3, 260 gives 0x01020304, as 260 - 256 = 4. An angle comes
    // in degrees and is stored in radians within one turn, so 370 ends up near 10 degrees.
    const struct
    {
        const char *name;
        u8 command;
        u8 kind;
        // A kind the command must leave alone (0: any kind will do).
        u8 otherKind;
        PushArguments arguments;
        Changed changed;
    } cases[] = {
        {"visible", kHUDCommandSetVisible, kHUDComponentLabel, 0, [](Cmd &c) { c.B(false); },
         [](HUDTree &, HUDElement *e) { return !(e->flags & kHUDFlagVisible); }},
        {"active", kHUDCommandSetActive, kHUDComponentButton, 0, [](Cmd &c) { c.B(false); },
         [](HUDTree &, HUDElement *e) { return !(e->flags & kHUDFlagActive); }},
        {"position", kHUDCommandSetPosition, kHUDComponentLabel, 0, [](Cmd &c) { c.N(25.0f).N(75.0f); },
         [](HUDTree &, HUDElement *e) {
             // Positions come in percent and are stored from -1 to 1: 25 * 0.02 - 1 = -0.5 and 75
             // * 0.02 - 1 = 0.5.
             return Equal(e->position, Vector2{-0.5f, 0.5f});
         }},
        {"size", kHUDCommandSetSize, kHUDComponentLabel, 0, [](Cmd &c) { c.N(50.0f).N(10.0f); },
         [](HUDTree &, HUDElement *e) {
             // A size is scaled like a position but not shifted by -1: 50 * 0.02 = 1.
             return Equal(e->size, Vector2{1.0f, 10.0f * 0.02f});
         }},
        {"width", kHUDCommandSetWidth, kHUDComponentLabel, 0, [](Cmd &c) { c.N(50.0f); },
         [](HUDTree &, HUDElement *e) {
             // Setting the width alone leaves the height at its initial 0; the height case below
             // checks the reverse.
             return Equal(e->size, Vector2{1.0f, 0.0f});
         }},
        {"height", kHUDCommandSetHeight, kHUDComponentLabel, 0, [](Cmd &c) { c.N(50.0f); },
         [](HUDTree &, HUDElement *e) {
             return Equal(e->size, Vector2{0.0f, 1.0f});
         }},
        {"opacity byte 300", kHUDCommandSetOpacity, kHUDComponentLabel, 0, [](Cmd &c) { c.N(300.0f); },
         [](HUDTree &, HUDElement *e) { return e->opacity == 44; }},
        {"background colour", kHUDCommandSetBackgroundColor, kHUDComponentLabel, 0,
         [](Cmd &c) { c.N(1.0f).N(2.0f).N(3.0f).N(260.0f); },
         [](HUDTree &, HUDElement *e) { return e->backgroundColor == 0x01020304u; }},
        {"foreground colour", kHUDCommandSetForegroundColor, kHUDComponentLabel, 0,
         [](Cmd &c) { c.N(0.0f).N(0.0f).N(0.0f).N(0.0f); },
         [](HUDTree &, HUDElement *e) { return e->foregroundColor == 0u; }},
        {"border colour", kHUDCommandSetBorderColor, kHUDComponentLabel, 0,
         [](Cmd &c) { c.N(255.0f).N(0.0f).N(255.0f).N(-5.0f); },
         [](HUDTree &, HUDElement *e) { return e->borderColor == 0xFF00FF00u; }},
        {"label text", kHUDCommandSetLabelText, kHUDComponentLabel, kHUDComponentButton,
         [](Cmd &c) { c.S("hi"); },
         [](HUDTree &, HUDElement *e) { return e->GetText().Compare(String("hi"), true) == 0; }},
        {"button text", kHUDCommandSetButtonText, kHUDComponentButton, kHUDComponentLabel,
         [](Cmd &c) { c.S("hi"); },
         [](HUDTree &, HUDElement *e) { return e->GetText().Compare(String("hi"), true) == 0; }},
        {"edit text", kHUDCommandSetEditText, kHUDComponentEdit, kHUDComponentLabel,
         [](Cmd &c) { c.S("hi"); },
         [](HUDTree &, HUDElement *e) { return e->GetText().Compare(String("hi"), true) == 0; }},
        {"check text", kHUDCommandSetCheckText, kHUDComponentCheck, kHUDComponentLabel,
         [](Cmd &c) { c.S("hi"); },
         [](HUDTree &, HUDElement *e) { return e->GetText().Compare(String("hi"), true) == 0; }},
        {"check state", kHUDCommandSetCheckState, kHUDComponentCheck, kHUDComponentButton,
         [](Cmd &c) { c.B(true); },
         [](HUDTree &, HUDElement *e) { return (e->kindFlags & kHUDCheckChecked) != 0; }},
        {"rotation", kHUDCommandSetRotation, kHUDComponentLabel, 0, [](Cmd &c) { c.N(370.0f); },
         [](HUDTree &, HUDElement *e) { return e->rotation == fmodf(370.0f * 0.017453292f, 6.2831855f); }},
        {"rotate", kHUDCommandRotate, kHUDComponentLabel, 0, [](Cmd &c) { c.N(90.0f); },
         [](HUDTree &, HUDElement *e)
         { return e->rotation == fmodf(0.0f + 90.0f * 0.017453292f, 6.2831855f); }},
        {"uv offset", kHUDCommandSetBackgroundImageUVOffset, kHUDComponentLabel, 0,
         [](Cmd &c) { c.N(0.5f).N(7.0f); },
         [](HUDTree &, HUDElement *e) {
             // UV values are stored as given, with no percent scale and no wrapping, so 7 stays 7.
             return Equal(e->backgroundUVOffset, Vector2{0.5f, 7.0f});
         }},
        {"uv scale", kHUDCommandSetBackgroundImageUVScale, kHUDComponentLabel, 0,
         [](Cmd &c) { c.N(2.0f).N(3.0f); },
         [](HUDTree &, HUDElement *e) {
             return Equal(e->backgroundUVScale, Vector2{2.0f, 3.0f});
         }},
        {"modal", kHUDCommandEnterModalMode, kHUDComponentContainer, 0, [](Cmd &) {},
         [](HUDTree &t, HUDElement *e) { return t.GetModalComponent() == e; }},
        {"match centre", kHUDCommandMatchScreenSpaceCenter, kHUDComponentLabel, 0,
         [anchor](Cmd &c) { c.C(anchor); },
         [](HUDTree &, HUDElement *e) { return !Equal(e->position, kZero); }},
        {"match top right", kHUDCommandMatchScreenSpaceTopRightCorner, kHUDComponentLabel, 0,
         [anchor](Cmd &c) { c.C(anchor); },
         [](HUDTree &, HUDElement *e) { return !Equal(e->position, kZero); }},
        {"match width", kHUDCommandMatchScreenSpaceWidth, kHUDComponentLabel, 0,
         [anchor](Cmd &c) { c.C(anchor); }, [](HUDTree &, HUDElement *e) { return e->size.x != 0.0f; }},
        {"match height", kHUDCommandMatchScreenSpaceHeight, kHUDComponentLabel, 0,
         [anchor](Cmd &c) { c.C(anchor); }, [](HUDTree &, HUDElement *e) { return e->size.y != 0.0f; }},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one action, so each starts from an empty stream read from its beginning.
        action->commandStream.SetSize(0);
        action->readPosition = 0;
        // 255 differs from the 77 that the marker command writes, so a marker command that is not
        // reached cannot pass unnoticed.
        marker->SetOpacity(255);
        // The components carry no tag, because the trees keep those of earlier cases and a
        // repeated tag could clash.
        HUDElement *target = tree.CreateComponent(c.kind, nullptr);
        HUDElement *foreign = other.CreateComponent(c.kind, nullptr);
        HUDElement *wrongKind = c.otherKind ? tree.CreateComponent(c.otherKind, nullptr) : nullptr;
        ASSERT_NE(target, nullptr);
        ASSERT_NE(foreign, nullptr);
        ASSERT_FALSE(c.changed(tree, target)) << "the case must show a change";

        // The refused targets come before the right one. If one of them stopped the interpreter or
        // left arguments unread, the command for the right target would fail too.
        Cmd foreignCommand(action, c.command);
        foreignCommand.C(foreign);
        c.arguments(foreignCommand);
        foreignCommand.End();
        Cmd nullCommand(action, c.command);
        nullCommand.H(HUDHandle());
        c.arguments(nullCommand);
        nullCommand.End();
        if (wrongKind)
        {
            Cmd wrongCommand(action, c.command);
            wrongCommand.C(wrongKind);
            c.arguments(wrongCommand);
            wrongCommand.End();
        }
        Cmd command(action, c.command);
        command.C(target);
        c.arguments(command);
        command.End();
        Mark();

        EXPECT_TRUE(Step()) << "every command acts at once";
        EXPECT_TRUE(c.changed(tree, target));
        // The foreign element is checked against its own tree, so the modal case asks whether the
        // other tree's modal component was changed.
        EXPECT_FALSE(c.changed(other, foreign));
        if (wrongKind)
        {
            EXPECT_FALSE(c.changed(tree, wrongKind));
        }
        EXPECT_EQ(marker->opacity, 77) << "the arguments of every command were consumed";
        // Undoes the modal case, whose target would otherwise stay the tree's modal component
        // during the cases that follow.
        tree.LeaveModalMode(target);
    }
}

// The float becomes an integer first and then loses all but its low byte: 300 gives 300 - 256 = 44
// and 255.9 is cut to 255. Negative values and NaN give 0, so -5 does not wrap to 251. Infinity
// and 1e20 give 255, the low byte of an integer with all bits set.
TEST_F(HUDInterpreterTest, ByteArgumentsKeepTheLowBitsOfADefinedConversion)
{
    const struct
    {
        f32 value;
        u8 byte;
    } cases[] = {
        {300.0f, 44},
        {-5.0f, 0},
        {255.9f, 255},
        {std::numeric_limits<f32>::quiet_NaN(), 0},
        {std::numeric_limits<f32>::infinity(), 255},
        {1e20f, 255},
    };
    for (const auto &c : cases)
    {
        action->commandStream.SetSize(0);
        marker->SetOpacity(1);
        Mark(0);
        Cmd(action, kHUDCommandSetOpacity).C(marker).N(c.value).End();
        Step();
        EXPECT_EQ(marker->opacity, c.byte) << c.value;
    }
}

TEST_F(HUDInterpreterTest, AnEmptyStreamFinishesAtOnceAndBytesOutsideTheCommandsAreSkipped)
{
    EXPECT_TRUE(Step());
    Cmd(action, 1).End();
    // These bytes follow without a type byte, so the interpreter meets them one by one where it
    // expects a command and passes over each until it reaches the marker's.
    Cmd(action, 0).Bytes({68, 254, 255}).End();
    Mark();
    EXPECT_TRUE(Step());
    EXPECT_EQ(marker->opacity, 77);
    EXPECT_EQ(action->readPosition, 0u) << "rewound for the next start";
}

// A visit compares the timer with the duration before it adds the frame time. A sleep therefore
// ends on the visit after the one that filled the timer, while a sleep of 0 ms passes the
// comparison at once.
TEST_F(HUDInterpreterTest, SleepCompletesOnTheVisitAfterItsTimerReachedTheDuration)
{
    // 0 ms: done at once, the next command runs in the same frame.
    Cmd(action, kHUDCommandSleep).N(0.0f).End();
    Mark(1);
    EXPECT_TRUE(Step(0.4f));
    EXPECT_EQ(marker->opacity, 1);

    action->commandStream.SetSize(0);
    Cmd(action, kHUDCommandSleep).N(1000.0f).End();
    Mark(2);
    // With frames of 0.4 s against 1000 ms, the third visit would reach 1.2 and is held at the
    // duration, 1.0.
    const f32 timers[] = {0.4f, 0.8f, 1.0f};
    for (f32 expected : timers)
    {
        EXPECT_FALSE(Step(0.4f));
        EXPECT_FLOAT_EQ(action->timer, expected);
        EXPECT_EQ(marker->opacity, 1);
        EXPECT_EQ(action->readPosition, 0u) << "re-read from its command byte";
    }
    EXPECT_TRUE(Step(0.4f)) << "the fourth visit completes";
    EXPECT_EQ(marker->opacity, 2);
    // The timer is cleared when the sleep completes, so a later sleep counts from 0.
    EXPECT_EQ(action->timer, 0.0f);

    // A paused action keeps its timer and place.
    EXPECT_FALSE(Step(0.4f));
    action->paused = 1;
    EXPECT_FALSE(Step(0.4f));
    EXPECT_FLOAT_EQ(action->timer, 0.4f);
}

// The restart rewinds and also ends the action's turn. Without the second part a stream such as
// this one would loop forever inside a single step.
TEST_F(HUDInterpreterTest, RestartRunsTheCommandsAgainInTheNextFrameAndNeverFinishes)
{
    HUDElement *counter = tree.CreateComponent(kHUDComponentContainer, nullptr);
    // Rotate adds to the current angle, so the component's rotation counts how often the commands
    // ran, one degree for each run.
    Cmd(action, kHUDCommandRotate).C(counter).N(1.0f).End();
    Cmd(action, kHUDCommandRestart).End();
    Mark();
    for (int frame = 1; frame <= 3; ++frame)
    {
        EXPECT_FALSE(Step());
        // The angle is a sum of rounded steps, hence the tolerant comparison with the product.
        EXPECT_FLOAT_EQ(counter->rotation, frame * 0.017453292f) << "once per frame";
        EXPECT_EQ(action->readPosition, 0u);
    }
    EXPECT_EQ(marker->opacity, 255) << "nothing after the restart runs";
}

// Focus differs from the other component commands: a foreign target is not ignored but takes the
// focus away from the tree's own component, and the other tree gains none.
TEST_F(HUDInterpreterTest, FocusGoesToATreeComponentAndAnythingElseClearsIt)
{
    HUDElement *button = tree.CreateComponent(kHUDComponentButton, nullptr);
    HUDElement *foreign = other.CreateComponent(kHUDComponentButton, nullptr);
    Cmd(action, kHUDCommandSetFocus).C(button).End();
    Step();
    EXPECT_EQ(tree.GetFocus(), button);
    // Emptying the stream is enough between steps here, since a run that reached the end has
    // already rewound the read position.
    action->commandStream.SetSize(0);
    Cmd(action, kHUDCommandSetFocus).C(foreign).End();
    Step();
    EXPECT_EQ(tree.GetFocus(), nullptr);
    EXPECT_EQ(other.GetFocus(), nullptr);

    // And a modal component leaves the stack again.
    action->commandStream.SetSize(0);
    Cmd(action, kHUDCommandEnterModalMode).C(button).End();
    // Leaving modal mode with a foreign component must not remove the button entered just before
    // it.
    Cmd(action, kHUDCommandLeaveModalMode).C(foreign).End();
    Step();
    EXPECT_EQ(tree.GetModalComponent(), button);
    action->commandStream.SetSize(0);
    Cmd(action, kHUDCommandLeaveModalMode).C(button).End();
    Step();
    EXPECT_EQ(tree.GetModalComponent(), nullptr);
}

// The cursor position is stored as given, unlike a component's: 0.25 stays 0.25, where
// set-position would turn it into 0.25 * 0.02 - 1 = -0.995.
TEST_F(HUDInterpreterTest, CursorCommandsSetTheVisibilityAndThePositionUnconverted)
{
    Cmd(action, kHUDCommandSetCursorVisible).B(false).End();
    Cmd(action, kHUDCommandSetCursorPosition).N(0.25f).N(-0.5f).End();
    Step();
    EXPECT_EQ(tree.input.cursorVisible, 0);
    EXPECT_TRUE(Equal(tree.GetCursorPosition(), Vector2{0.25f, -0.5f}));
    action->commandStream.SetSize(0);
    Cmd(action, kHUDCommandSetCursorVisible).B(true).End();
    Step();
    EXPECT_EQ(tree.input.cursorVisible, 1);
}

// The timer's flags are compared as a whole value, so running and paused must exclude each other
// and a stopped timer has no flag at all. What a start does to the elapsed time depends on the
// state it finds.
TEST_F(HUDInterpreterTest, TimerCommandsStartPauseAndStopTheTreesTimers)
{
    HUDTimer *timer = tree.CreateTimer("t");
    HUDTimer *foreign = other.CreateTimer("t");
    // An elapsed time left over on a stopped timer shows that the start clears it.
    timer->elapsed = 0.7f;
    Cmd(action, kHUDCommandStartTimer).T(timer).End();
    Cmd(action, kHUDCommandStartTimer).T(foreign).End();
    Step();
    EXPECT_EQ(timer->flags, HUDTimer::kRunning);
    EXPECT_EQ(timer->elapsed, 0.0f) << "a stopped timer starts from 0";
    EXPECT_EQ(foreign->flags, 0u);

    // 0.5 is set by hand while the timer runs; it has to survive the pause, the second start and
    // the stop.
    timer->elapsed = 0.5f;
    action->commandStream.SetSize(0);
    Cmd(action, kHUDCommandPauseTimer).T(timer).End();
    Step();
    EXPECT_EQ(timer->flags, HUDTimer::kPaused);
    action->commandStream.SetSize(0);
    Cmd(action, kHUDCommandStartTimer).T(timer).End();
    Step();
    EXPECT_EQ(timer->flags, HUDTimer::kRunning);
    EXPECT_EQ(timer->elapsed, 0.5f) << "a paused timer goes on";
    action->commandStream.SetSize(0);
    Cmd(action, kHUDCommandStopTimer).T(timer).End();
    Step();
    EXPECT_EQ(timer->flags, 0u);
    EXPECT_EQ(timer->elapsed, 0.5f) << "stopping keeps the elapsed time";
}

// The looping action is called first, so it has its turn before the action that stops it. By the
// end of the same update it must no longer be running.
TEST_F(HUDInterpreterTest, StopActionTakesTheActionOutBeforeItsNextTurn)
{
    HUDAction *looping = tree.CreateAction("loop");
    // 100000 ms is 100 s against a frame of 0.1 s, so the action cannot end by itself during the
    // test.
    Cmd(looping, kHUDCommandSleep).N(100000.0f).End();
    ASSERT_TRUE(tree.CallAction(looping));
    Cmd(action, kHUDCommandStopAction).A(looping).End();
    ASSERT_TRUE(tree.CallAction(action));
    tree.Update(0.1f);
    EXPECT_FALSE(looping->IsRunning());
}

// One frame of the tree over actions that end, wait, are stopped and are called again: the
// ones left keep their order, and an action that ended earlier in the frame and is called
// again runs again in the same frame.
TEST_F(HUDInterpreterTest, AFrameDropsTheActionsThatLeaveAndKeepsTheOrderOfTheOthers)
{
    // Twelve actions: every third ends at once, the others wait; the last one stops the
    // second waiting one and calls the first ending one again.
    std::vector<HUDAction *> actions;
    // All actions are created before any stream is written, because the last stream holds handles
    // to actions 2 and 0.
    for (u32 i = 0; i < 12; ++i)
    {
        HUDAction *a = tree.CreateAction(nullptr);
        ASSERT_NE(a, nullptr);
        actions.push_back(a);
    }
    for (u32 i = 0; i < 12; ++i)
    {
        // Each moves the marker to its own x, so the last to run in a frame shows.
        Cmd(actions[i], kHUDCommandSetPosition).C(marker).N(f32(i)).N(0.0f).End();
        // Actions 0, 3, 6 and 9 hold just the position command, so they finish in their first
        // turn.
        if (i % 3 == 0)
            continue;
        if (i == 11)
        {
            // Action 2 has already run in this frame and sleeps when action 11 stops it, so it
            // must leave the list although its own turn did not end it.
            Cmd(actions[i], kHUDCommandStopAction).A(actions[2]).End();
            // Action 0 finished earlier in the frame, so this call can start it again. The false
            // means that action 11 does not wait for it and goes on to its sleep.
            Cmd(actions[i], kHUDCommandCallAction).A(actions[0]).B(false).End();
        }
        Cmd(actions[i], kHUDCommandSleep).N(100000.0f).End();
    }
    for (HUDAction *a : actions)
        ASSERT_TRUE(tree.CallAction(a));
    // If action 11 had run last, the marker would stand at 11 * 0.02 - 1 = -0.78. The second run
    // of action 0 after it leaves -1.
    tree.Update(0.1f);
    // Left: 1, 2 (stopped at the frame's end), 4, 5, 7, 8, 10, 11; 0 ran again after 11.
    EXPECT_FLOAT_EQ(marker->position.x, 0.0f * 0.02f - 1.0f) << "action 0 ran last";
    const u32 running[] = {1, 4, 5, 7, 8, 10, 11};
    EXPECT_EQ(tree.GetRunningActionCount(), 7u);
    for (u32 i : running)
        EXPECT_TRUE(actions[i]->IsRunning()) << i;
    for (u32 i : {0u, 2u, 3u, 6u, 9u})
        EXPECT_FALSE(actions[i]->IsRunning()) << i;
    // A frame in which nothing leaves keeps them all; then the list runs in the order of the
    // calls that filled it.
    tree.Update(0.1f);
    // The waiting actions are read again from their sleep, so action 11 does not repeat its stop
    // and call, and the count stays at 7.
    EXPECT_EQ(tree.GetRunningActionCount(), 7u);
    tree.StopAllActions(false);
    EXPECT_EQ(tree.GetRunningActionCount(), 0u);
    // The calls go against the order of creation, 10 before 4, so the result shows that the list
    // follows the calls.
    for (u32 i : {10u, 4u})
        ASSERT_TRUE(tree.CallAction(actions[i]));
    // The marker ends at 4 * 0.02 - 1 = -0.92. The position command stands before the sleep, so
    // seeing this value also means that action 4 started again from the top of its stream.
    tree.Update(0.1f);
    EXPECT_FLOAT_EQ(marker->position.x, 4.0f * 0.02f - 1.0f) << "called last, runs last";
}

// A copy command writes its register even when the source is null, foreign or of the wrong kind,
// and then stores a neutral value: an empty string, false, 0, or -1 for the last selected row. The
// type of the register stays the command's own in either case.
TEST_F(HUDInterpreterTest, CopyCommandsWriteTheirValueOrTheNeutralOne)
{
    HUDElement *edit = tree.CreateComponent(kHUDComponentEdit, "edit");
    edit->SetEditText(String("typed"));
    HUDElement *check = tree.CreateComponent(kHUDComponentCheck, nullptr);
    check->SetCheckState(true);
    HUDElement *list = tree.CreateComponent(kHUDComponentList, nullptr);
    list->AddListItem(String("row0"), nullptr);
    list->AddListItem(String("row1"), nullptr);
    // The indices are row and then column, so this fills the second column of the second row,
    // which the list cell case reads with 1, 1.
    list->SetListItemTextAt(1, 1, String("cell"));
    HUDElement *emptyList = tree.CreateComponent(kHUDComponentList, nullptr);
    HUDElement *progress = tree.CreateComponent(kHUDComponentProgress, nullptr);
    progress->progressValue = 200;
    HUDElement *slider = tree.CreateComponent(kHUDComponentSlider, nullptr);
    slider->sliderValue = -12;
    HUDElement *label = tree.CreateComponent(kHUDComponentLabel, nullptr);
    HUDElement *foreign = other.CreateComponent(kHUDComponentEdit, "edit");
    // The foreign edit has the same tag as the tree's own but another text, so reading from it by
    // mistake would show in the register.
    foreign->SetEditText(String("theirs"));

    const struct
    {
        const char *name;
        u8 command;
        HUDElement *component;
        // Writes the arguments between the component and the register number. It stays null for
        // commands that have none, and the loop tests it before the call.
        PushArguments indices;
        u8 type;
        // Strings include their terminator. The number cases leave this empty, because their
        // values come from the list after the table.
        std::string value;
    } cases[] = {
        {"edit text", kHUDCommandCopyEditTextToRegister, edit, nullptr, kHUDArgumentString,
         std::string("typed", 6)},
        {"edit text of a label", kHUDCommandCopyEditTextToRegister, label, nullptr, kHUDArgumentString,
         std::string("", 1)},
        {"foreign edit", kHUDCommandCopyEditTextToRegister, foreign, nullptr, kHUDArgumentString,
         std::string("", 1)},
        {"tag", kHUDCommandCopyTagToRegister, edit, nullptr, kHUDArgumentString, std::string("edit", 5)},
        {"untagged", kHUDCommandCopyTagToRegister, label, nullptr, kHUDArgumentString, std::string("", 1)},
        {"foreign tag", kHUDCommandCopyTagToRegister, foreign, nullptr, kHUDArgumentString,
         std::string("", 1)},
        {"check", kHUDCommandCopyCheckStateToRegister, check, nullptr, kHUDArgumentBoolean,
         std::string("\1", 1)},
        {"check of a label", kHUDCommandCopyCheckStateToRegister, label, nullptr, kHUDArgumentBoolean,
         std::string("\0", 1)},
        {"list cell", kHUDCommandCopyListItemTextToRegister, list, [](Cmd &c) { c.N(1.0f).N(1.0f); },
         kHUDArgumentString, std::string("cell", 5)},
        {"list cell beyond the columns", kHUDCommandCopyListItemTextToRegister, list,
         [](Cmd &c) { c.N(0.0f).N(3.0f); }, kHUDArgumentString, std::string("", 1)},
        {"list cell beyond the rows", kHUDCommandCopyListItemTextToRegister, list,
         [](Cmd &c) { c.N(2.0f).N(0.0f); }, kHUDArgumentString, std::string("", 1)},
        {"progress", kHUDCommandCopyProgressValueToRegister, progress, nullptr, kHUDArgumentNumber, ""},
        {"progress of a slider", kHUDCommandCopyProgressValueToRegister, slider, nullptr, kHUDArgumentNumber,
         ""},
        {"slider", kHUDCommandCopySliderValueToRegister, slider, nullptr, kHUDArgumentNumber, ""},
        {"slider of null", kHUDCommandCopySliderValueToRegister, nullptr, nullptr, kHUDArgumentNumber, ""},
        {"list without selection", kHUDCommandCopyListLastSelectedItemToRegister, emptyList, nullptr,
         kHUDArgumentNumber, ""},
        {"last selected of a label", kHUDCommandCopyListLastSelectedItemToRegister, label, nullptr,
         kHUDArgumentNumber, ""},
    };
    // One value for each number case, in the order of the table: progress 200, progress of a
    // slider 0, slider -12, slider of null 0, then -1 twice for a missing selection. A number case
    // added to the table needs its value at the same place here.
    const f32 numbers[] = {200.0f, 0.0f, -12.0f, 0.0f, -1.0f, -1.0f};
    u32 number = 0;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        action->commandStream.SetSize(0);
        // The register starts with an old text, so a command that skipped the write instead of
        // storing the neutral value would be noticed.
        action->SetRegisterString(2, "old");
        Cmd command(action, c.command);
        command.C(c.component);
        if (c.indices)
            c.indices(command);
        // The register number is the last argument, after the component and any indices.
        command.N(2.0f).End();
        Mark();
        // The marker command is already in the stream but has not run yet, so this 0 is what its
        // 77 replaces during the step.
        marker->SetOpacity(0);
        Step();
        EXPECT_EQ(marker->opacity, 77);
        EXPECT_EQ(action->registers[2].type, c.type);
        if (c.type == kHUDArgumentNumber)
            EXPECT_EQ(SlotNumber(action->registers[2]), numbers[number++]);
        else
            EXPECT_EQ(SlotText(action->registers[2]), c.value);
    }

    // The last selected row of a list with a selection.
    list->SelectListItemAt(0, true);
    // Row 1 is selected after row 0, so the copy has to give 1, counted from 0.
    list->SelectListItemAt(1, true);
    action->commandStream.SetSize(0);
    Cmd(action, kHUDCommandCopyListLastSelectedItemToRegister).C(list).N(0.0f).End();
    // Register numbers above 3 write nothing (and nothing beyond the four).
    Cmd(action, kHUDCommandCopyTagToRegister).C(edit).N(4.0f).End();
    // 260 becomes the byte 4, which is above 3 like the command before it. Register 0 would lose
    // its number if the value were cut down to the four registers instead.
    Cmd(action, kHUDCommandCopyTagToRegister).C(edit).N(260.0f).End();
    Step();
    EXPECT_EQ(SlotNumber(action->registers[0]), 1.0f);
    EXPECT_EQ(action->registers[3].type, kHUDArgumentNone);
    EXPECT_EQ(action->registers[0].type, kHUDArgumentNumber) << "260 as a byte is register 4, not 0";
}

// Setting the text a label already has must not invalidate its layout, while a different text
// must. The valid field of the cache shows which of the two happened.
TEST_F(HUDInterpreterTest, ASameLabelTextKeepsTheLayoutAndADifferentOneReplacesIt)
{
    HUDElement *label = tree.CreateComponent(kHUDComponentLabel, nullptr);
    label->SetText(String("same"));
    HUDTextLayoutCache cache = {1};
    // The label just points at this local cache, and the tree that holds the label outlives the
    // test body, so the pointer has to be cleared before the test returns.
    label->textLayoutCache = &cache;
    Cmd(action, kHUDCommandSetLabelText).C(label).S("same").End();
    Step();
    EXPECT_EQ(cache.valid, 1u);
    action->commandStream.SetSize(0);
    Cmd(action, kHUDCommandSetLabelText).C(label).S("other").End();
    Step();
    EXPECT_EQ(cache.valid, 0u);
    EXPECT_STREQ(label->GetText().GetBuffer(), "other");
    // A null text and a handle where the text belongs both count as "".
    action->commandStream.SetSize(0);
    Cmd(action, kHUDCommandSetLabelText).C(label).S(nullptr).End();
    Step();
    EXPECT_STREQ(label->GetText().GetBuffer(), "");
    // The text was emptied by the command above, so it is filled again to make the next empty
    // result a visible change.
    label->SetText(String("x"));
    action->commandStream.SetSize(0);
    // The second handle stands where the text belongs. It is read as an empty string and the
    // command still runs.
    Cmd(action, kHUDCommandSetLabelText).C(label).C(label).End();
    Step();
    EXPECT_STREQ(label->GetText().GetBuffer(), "");
    label->textLayoutCache = nullptr;
}

// A call with the wait argument set keeps the caller at the call command for as long as the called
// action runs. Here that action was already running, so the call waits on it and must leave its
// progress alone.
TEST_F(HUDInterpreterTest, ACallThatWaitsOnARunningActionWaitsWithoutRestartingIt)
{
    HUDAction *called = tree.CreateAction("called");
    Cmd(called, kHUDCommandSleep).N(100000.0f).End();
    ASSERT_TRUE(tree.CallAction(called));
    // Steps the called action directly to bring its timer to 0.5; a restart by the caller would
    // show as a timer back at 0.
    EXPECT_FALSE(Step(0.5f, called));
    Cmd(action, kHUDCommandCallAction).A(called).B(true).End();
    Mark();
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_FALSE(Step());
        // The read position stays at the call command, so each frame reads the same call again and
        // the marker behind it is not reached.
        EXPECT_EQ(action->readPosition, 0u);
        EXPECT_EQ(action->waiting, 1);
    }
    EXPECT_FLOAT_EQ(called->timer, 0.5f) << "not restarted";
    EXPECT_EQ(marker->opacity, 255);
    // The called action is ended from outside, as its own sleep would last 100 s. The caller's
    // next step then finds it no longer running.
    tree.StopAction(called, false);
    EXPECT_TRUE(Step()) << "goes on once the called action has ended";
    EXPECT_EQ(marker->opacity, 77);
    EXPECT_EQ(action->waiting, 0);

    // An action that is not the tree's: nothing to wait for.
    HUDAction *foreign = other.CreateAction("called");
    // The foreign action would sleep for 100 s if it were started, so a caller that waited on it
    // could not finish in this step.
    Cmd(foreign, kHUDCommandSleep).N(100000.0f).End();
    action->commandStream.SetSize(0);
    // The number is an argument meant for the called action. For a foreign action it has to be
    // read past without being stored, which the count of 0 below checks.
    Cmd(action, kHUDCommandCallAction).A(foreign).B(true).N(1.0f).End();
    // 78 is used because the marker still shows 77 from the run before, which would hide a command
    // that did not run.
    Mark(78);
    EXPECT_TRUE(Step());
    EXPECT_EQ(marker->opacity, 78);
    EXPECT_FALSE(foreign->IsRunning());
    EXPECT_EQ(foreign->GetCallArgumentCount(), 0);
}

// On the first update the caller passes its arguments, starts the called action and waits. On the
// second it finds that action ended, steps over the arguments once more and goes on with the
// command behind them.
TEST_F(HUDInterpreterTest, ACallPassesItsArgumentsWithTheirTypesAndGoesOnAfterThemWhenTheCalledActionEnds)
{
    HUDAction *called = tree.CreateAction("called");
    // The called action reads its arguments back: the number becomes the marker's opacity.
    Cmd(called, kHUDCommandSetOpacity).C(marker).R(kHUDRuntimeCallArgument0).End();
    // The call must clear this old argument first. Otherwise the 12 would land in slot 1 and slot
    // 0 would still hold the text.
    called->AddCallArgumentString("stale");
    HUDElement *label = tree.CreateComponent(kHUDComponentLabel, nullptr);
    // Arguments whose bytes would read as commands (8 is set-size, 9 set-opacity) if the
    // caller took them for its next commands.
    Cmd(action, kHUDCommandCallAction).A(called).B(true).N(12.0f).S("text").B(false).C(label).N(5.0f).End();
    // Shows when the caller gets past its call: the label keeps opacity 255 during the first
    // update and has 33 after the second.
    Cmd(action, kHUDCommandSetOpacity).C(label).N(33.0f).End();

    ASSERT_TRUE(tree.CallAction(action));
    tree.Update(0.1f);
    EXPECT_EQ(marker->opacity, 12) << "the called action ran in its turn of the same update";
    ASSERT_EQ(called->GetCallArgumentCount(), 4) << "the fifth argument is dropped";
    // The object type belongs to the label's handle, so a component can be passed as an argument
    // like a plain value.
    const u8 types[] = {kHUDArgumentNumber, kHUDArgumentString, kHUDArgumentBoolean, kHUDArgumentObject};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(called->GetCallArgument(i).type, types[i]) << i;
    EXPECT_EQ(SlotNumber(called->GetCallArgument(0)), 12.0f);
    EXPECT_EQ(SlotText(called->GetCallArgument(1)), std::string("text", 5));
    EXPECT_EQ(SlotText(called->GetCallArgument(2)), std::string("\0", 1));
    EXPECT_EQ(label->opacity, 255) << "still waiting on the first frame";
    EXPECT_TRUE(action->IsRunning());

    tree.Update(0.1f);
    EXPECT_EQ(label->opacity, 33);
    EXPECT_FALSE(action->IsRunning());
    EXPECT_EQ(marker->opacity, 12) << "the call arguments were not run as commands";
    // A number argument starts with the type byte 8, which is also the set-size command, so a size
    // other than 0 would mean that arguments were run as commands.
    EXPECT_EQ(label->size.x, 0.0f);
}

// Unknown type bytes, unknown runtime numbers and a register that was not set add no argument and
// take no slot. Of the six arguments only the number 4 arrives, in slot 0.
TEST_F(HUDInterpreterTest, ArgumentsWithoutATypeAreSkippedAndACutStreamDoesNotStall)
{
    HUDAction *called = tree.CreateAction("called");
    Cmd(action, kHUDCommandCallAction)
        .A(called)
        .B(false)
        .Bytes({0})
        .Bytes({12})
        .R(1)
        .R(kHUDRuntimeRegister0 + 3)
        .R(200)
        .N(4.0f)
        .End();
    Mark();
    EXPECT_TRUE(Step());
    EXPECT_EQ(marker->opacity, 77);
    ASSERT_EQ(called->GetCallArgumentCount(), 1);
    EXPECT_EQ(SlotNumber(called->GetCallArgument(0)), 4.0f);

    // A command cut short before its end byte: the readers meet the stream's end.
    action->commandStream.SetSize(0);
    // The command is written with the action's own functions and left without its end byte, so the
    // argument loop has nothing but the end of the stream to stop it.
    ASSERT_TRUE(action->BeginCommand(kHUDCommandCallAction));
    ASSERT_TRUE(action->PushHandleArgument(HUDHandle::FromAction(called)));
    ASSERT_TRUE(action->PushBooleanArgument(false));
    ASSERT_TRUE(action->PushNumberArgument(1.0f));
    // The wait argument is false and the stream ends right after the number, so the step has to
    // finish instead of looking for more arguments.
    EXPECT_TRUE(Step());
}

// The same command must give the same result whether its arguments come as floats, runtime
// references or small integers, and whether or not its end byte is there.
TEST_F(HUDInterpreterTest, SetPositionAndSleepActTheSameInEveryFormTheirArgumentsTake)
{
    // Set-position: the usual form (handle, two floats) and the others the readers accept.
    HUDElement *target = tree.CreateComponent(kHUDComponentLabel, nullptr);
    HUDTimer *timer = tree.CreateTimer(nullptr);
    HUDElement *foreign = other.CreateComponent(kHUDComponentLabel, nullptr);
    // Used by the register case for x: 75 * 0.02 - 1 = 0.5.
    action->SetRegisterNumber(0, 75.0f);
    struct
    {
        const char *what;
        // A plain function pointer, so the lambdas in the table cannot capture. The objects they
        // need come in as parameters: the action, the target, the timer and the foreign component.
        void (*write)(HUDAction *, HUDElement *, HUDTimer *, HUDElement *);
        // False where the handle does not name a component of this tree; the target then has to
        // keep the position it was given before the step.
        bool moves;
        Vector2 position;
    } cases[] = {
        {"floats",
         [](HUDAction *a, HUDElement *c, HUDTimer *, HUDElement *)
         { Cmd(a, kHUDCommandSetPosition).C(c).N(25.0f).N(50.0f).End(); },
         true,
         {-0.5f, 0.0f}},
        {"no end byte",
         [](HUDAction *a, HUDElement *c, HUDTimer *, HUDElement *)
         { Cmd(a, kHUDCommandSetPosition).C(c).N(25.0f).N(50.0f); },
         true,
         {-0.5f, 0.0f}},
        {"register x",
         [](HUDAction *a, HUDElement *c, HUDTimer *, HUDElement *)
         { Cmd(a, kHUDCommandSetPosition).C(c).R(kHUDRuntimeRegister0).N(50.0f).End(); },
         true,
         {0.5f, 0.0f}},
        {"uint8 y",
         [](HUDAction *a, HUDElement *c, HUDTimer *, HUDElement *) {
             // Type 3 is followed by a single unsigned byte, so y is 100 and becomes 100 * 0.02 -
             // 1 = 1.
             Cmd(a, kHUDCommandSetPosition).C(c).N(25.0f).Bytes({3, 100}).End();
         },
         true,
         {-0.5f, 1.0f}},
        // The last two bytes of y lie past the end and read as the command byte (7).
        {"cut y",
         [](HUDAction *a, HUDElement *c, HUDTimer *, HUDElement *) {
             // Type 8 needs four bytes and two are there. With 7 for the missing ones the float is
             // about 1e-34, which vanishes next to the -1, so y comes out as exactly -1.
             Cmd(a, kHUDCommandSetPosition).C(c).N(25.0f).Bytes({8, 0, 0});
         },
         true,
         {-0.5f, -1.0f}},
        {"timer handle",
         [](HUDAction *a, HUDElement *, HUDTimer *t, HUDElement *)
         { Cmd(a, kHUDCommandSetPosition).T(t).N(25.0f).N(50.0f).End(); },
         false,
         {}},
        {"foreign",
         [](HUDAction *a, HUDElement *, HUDTimer *, HUDElement *f)
         { Cmd(a, kHUDCommandSetPosition).C(f).N(25.0f).N(50.0f).End(); },
         false,
         {}},
    };
    for (const auto &c : cases)
    {
        action->commandStream.SetSize(0);
        action->readPosition = 0;
        // No case produces 9, so it tells a component that was left alone from one that was moved.
        target->position = Vector2{9.0f, 9.0f};
        foreign->position = Vector2{9.0f, 9.0f};
        c.write(action, target, timer, foreign);
        // These two streams must end where they are cut, as a marker command behind them would
        // supply the missing bytes. They are picked by their text in the table, so renaming a case
        // there needs the same change here.
        const bool cut = std::string(c.what) == "cut y" || std::string(c.what) == "no end byte";
        if (!cut)
            Mark(1);
        EXPECT_TRUE(Step()) << c.what;
        const Vector2 expected = c.moves ? c.position : Vector2{9.0f, 9.0f};
        EXPECT_EQ(target->position.x, expected.x) << c.what;
        EXPECT_EQ(target->position.y, expected.y) << c.what;
        EXPECT_EQ(foreign->position.x, 9.0f) << c.what;
        EXPECT_EQ(action->readPosition, 0u) << c.what;
    }

    // Sleep of 1000 ms with frames of 0.4 s, its duration written as a float, a runtime value
    // and an unsigned 16-bit integer: three waiting visits, then the next command.
    action->SetRegisterNumber(1, 1000.0f);
    void (*sleeps[])(HUDAction *) = {
        [](HUDAction *a) { Cmd(a, kHUDCommandSleep).N(1000.0f).End(); },
        [](HUDAction *a) { Cmd(a, kHUDCommandSleep).R(kHUDRuntimeRegister0 + 1).End(); },
        [](HUDAction *a) {
            // Type 5 is followed by two bytes, the low one first: 0xE8, 0x03 is 0x03E8 = 1000.
            Cmd(a, kHUDCommandSleep).Bytes({5, 0xE8, 0x03}).End();
        },
    };
    for (u32 i = 0; i < 3; ++i)
    {
        action->commandStream.SetSize(0);
        action->readPosition = 0;
        // Cleared for each form, since the marker would otherwise still show the 2 of the form
        // before.
        marker->SetOpacity(0);
        sleeps[i](action);
        Mark(2);
        // The timer goes through 0.4, 0.8 and 1.0 in these visits, and the visit after them finds
        // the duration reached.
        for (int visit = 0; visit < 3; ++visit)
            EXPECT_FALSE(Step(0.4f)) << i;
        EXPECT_EQ(marker->opacity, 0) << i;
        EXPECT_TRUE(Step(0.4f)) << i;
        EXPECT_EQ(marker->opacity, 2) << i;
    }

    // A duration that is not a number is never reached; the timer goes on counting.
    action->commandStream.SetSize(0);
    action->readPosition = 0;
    // Comparisons with NaN are false, so the timer neither counts as having reached the duration
    // nor gets held at it.
    Cmd(action, kHUDCommandSleep).N(std::numeric_limits<f32>::quiet_NaN()).End();
    for (int visit = 1; visit <= 3; ++visit)
    {
        EXPECT_FALSE(Step(0.5f));
        // Multiples of 0.5 are exact in a float, so the sums 0.5, 1.0 and 1.5 can be compared
        // without a tolerance.
        EXPECT_EQ(action->timer, 0.5f * f32(visit));
    }
}
