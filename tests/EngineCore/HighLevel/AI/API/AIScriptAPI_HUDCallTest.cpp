// The script package "hud": a user's actions run by tag from Lua: started with call
// arguments that the action's commands read, refused while running, stopped, paused and
// resumed, the warnings for absent tags, and a remote user.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIHUDFixture.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"

namespace
{
// Runs one action, tagged "go", by name from Lua and checks its state and its stored call
// arguments from the native side. SetUp creates it in the user's tree, and Slots turns its
// arguments into short text for comparison. The tests go from storing arguments, through commands
// that read them, to stopping and pausing, and end with tags and users that give no action. Show
// returns the script's own lines first and the logged ones after them, whatever order they arose
// in, and the expected lists rely on that.
class AIScriptAPI_HUDCallTest : public AIScriptAPI_HUDTest
{
  protected:
    void SetUp() override
    {
        AIScriptAPI_HUDTest::SetUp();
        go = tree->CreateAction("go");
        ASSERT_NE(go, nullptr);
    }
    // The call argument slots in use, each as "b:1", "n:5" or "s:x".
    std::vector<std::string> Slots() const
    {
        std::vector<std::string> slots;
        for (u32 i = 0; i < go->GetCallArgumentCount(); ++i)
        {
            const HUDActionArgument &slot = go->GetCallArgument(i);
            const u8 *bytes = static_cast<const u8 *>(slot.value.GetData());
            // The text stays "?" when a slot's size does not fit its type, or a string lacks its
            // closing zero. A badly stored argument then shows up as a mismatch and is not read
            // past its end.
            char text[64] = "?";
            if (slot.type == kHUDArgumentBoolean && slot.value.GetSize() == 1)
                std::snprintf(text, sizeof(text), "b:%u", bytes[0]);
            else if (slot.type == kHUDArgumentNumber && slot.value.GetSize() == 4)
            {
                f32 number;
                // Copied, because the buffer holds plain bytes and need not be aligned for a
                // float.
                std::memcpy(&number, bytes, 4);
                std::snprintf(text, sizeof(text), "n:%g", double(number));
            }
            else if (slot.type == kHUDArgumentString && slot.value.GetSize() > 0 &&
                     bytes[slot.value.GetSize() - 1] == 0)
                std::snprintf(text, sizeof(text), "s:%s", reinterpret_cast<const char *>(bytes));
            slots.push_back(text);
        }
        return slots;
    }

    HUDAction *go = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_HUDCallTest, CallArgumentsAreStoredInOrderAndReplacedByTheNextCall)
{
    EXPECT_EQ(Show("show ( hud.callAction ( u, 'go', 1, 'x', true ) )"), Lines{"true"});
    EXPECT_EQ(Slots(), (std::vector<std::string>{"n:1", "s:x", "b:1"}));
    EXPECT_TRUE(go->IsRunning());
    // Running: refused, the arguments kept.
    EXPECT_EQ(Show("show ( hud.callAction ( nil, 'go', 7 ) )"),
              (Lines{"false", "log: hud.callAction : action 'go' already running"}));
    EXPECT_EQ(Slots(), (std::vector<std::string>{"n:1", "s:x", "b:1"}));
    // The refusal is logged as a warning, not just as a line of output.
    EXPECT_EQ(log.warnings, std::vector<std::string>{"hud.callAction : action 'go' already running"});

    struct Case
    {
        const char *arguments;
        std::vector<std::string> slots;
        Lines lines;
    };
    // An unsupported value is logged and skipped without using a slot, so in "nil, 5" the 5 lands
    // in slot 0. Of six arguments the first four are kept, and one warning covers the two dropped.
    // The string '7' stays a string. None of this stops the call, which still answers true.
    const Case cases[] = {
        {"nil, 5", {"n:5"}, {"true", "log: Unsupported argument type"}},
        {"", {}, {"true"}},
        {"false, '', 2.5, 'a', 'past', true",
         {"b:0", "s:", "n:2.5", "s:a"},
         {"true", "log: hud.callAction : action 'go' takes 4 call arguments at most"}},
        {"{ }, r, print, '7'",
         {"s:7"},
         {"true", "log: Unsupported argument type", "log: Unsupported argument type",
          "log: Unsupported argument type"}},
    };
    for (const Case &c : cases)
    {
        // A running action refuses a call, so it has to be stopped before the next case. The old
        // arguments may stay until then: the shorter lists that follow prove that a call replaces
        // them all.
        tree->StopAction(go, false);
        const std::string call = std::string("show ( hud.callAction ( u, 'go'") + (*c.arguments ? ", " : "") +
                                 c.arguments + " ) )";
        EXPECT_EQ(Show(call), c.lines) << call;
        EXPECT_EQ(Slots(), c.slots) << call;
    }
}

TEST_F(AIScriptAPI_HUDCallTest, TheActionsCommandsReadTheCallArguments)
{
    HUDElement *label = Component(kHUDComponentLabel);
    const std::string l = ObjectArg(Hand(kAIHandleHUDComponent, label));
    // The command is written before the call and holds a reference to a call argument, not its
    // value. Arguments count from 0, so kRuntimeValueCallArgument1 is the second one, 'from the
    // call'.
    EXPECT_EQ(Show("local a = hud.getAction ( u, 'go' )\n"
                   "hud.beginActionCommand ( a, hud.kCommandTypeSetLabelText )\n"
                   "hud.pushActionCommandArgument ( a, " +
                   l +
                   " )\n"
                   "hud.pushActionCommandRuntimeArgument ( a, hud.kRuntimeValueCallArgument1 )\n"
                   "hud.endActionCommand ( a )\n"
                   "show ( hud.callAction ( u, 'go', 1, 'from the call', true ) )"),
              Lines{"true"});
    // The call just starts the action. The label changes when an update plays the command.
    tree->Update(1.0f / 60.0f);
    EXPECT_STREQ(label->GetText().GetBuffer(), "from the call");
}

TEST_F(AIScriptAPI_HUDCallTest, StopPauseResumeAndTheQueries)
{
    // Appended to each script to report both states on one line. It passes the user once and nil
    // once, so nil is also shown to mean the current user.
    const char *query = "show ( hud.isActionRunning ( u, 'go' ), hud.isActionPaused ( nil, 'go' ) )";
    // Not running: nothing changes and nothing is logged.
    EXPECT_EQ(Show(std::string("hud.stopAction ( u, 'go' ) hud.pauseAction ( u, 'go' ) "
                               "hud.resumeAction ( u, 'go' )\n") +
                   query),
              Lines{"false false"});
    // The earlier pause left no mark, so a later start does not begin paused.
    EXPECT_EQ(go->paused, 0u);
    EXPECT_EQ(Show(std::string("hud.callAction ( u, 'go' ) hud.pauseAction ( u, 'go' )\n") + query),
              Lines{"true true"});
    EXPECT_TRUE(go->IsRunning()) << "a paused action stays in the running list";
    EXPECT_EQ(Show(std::string("hud.resumeAction ( nil, 'go' )\n") + query), Lines{"true false"});
    // Stopping a paused action ends the pause as well: both answers become false.
    EXPECT_EQ(Show(std::string("hud.pauseAction ( u, 'go' ) hud.stopAction ( u, 'go' )\n") + query),
              Lines{"false false"});
    EXPECT_FALSE(go->IsRunning());
    EXPECT_EQ(tree->GetStoppingActionCount(), 0u) << "stopped at once";
    EXPECT_EQ(Show(std::string("hud.callAction ( u, 'go' )\n") + query), Lines{"true false"})
        << "a new start is unpaused";
}

TEST_F(AIScriptAPI_HUDCallTest, AbsentTagsWarnAndARemoteUserGetsNothing)
{
    log.Clear();
    // 'Go' differs from the existing tag in case alone and is not found, so tags are
    // case-sensitive. A nil tag is looked up as an empty one, which is why its warning shows ''.
    EXPECT_EQ(
        Show("hud.stopAction ( u, 'Go' ) hud.pauseAction ( u, 'Go' ) hud.resumeAction ( u, nil )\n"
             "show ( hud.isActionRunning ( u, 'x' ), hud.isActionPaused ( u, 'y' ), "
             "hud.callAction ( nil, 'z', 1 ) )"),
        (Lines{"false false false", "log: hud.stopAction : action 'Go' not found",
               "log: hud.pauseAction : action 'Go' not found", "log: hud.resumeAction : action '' not found",
               "log: hud.isActionRunning : action 'x' not found",
               "log: hud.isActionPaused : action 'y' not found",
               "log: hud.callAction : action 'z' not found"}));
    EXPECT_EQ(log.warnings.size(), 6u);
    // The failed call carried an argument, and it was not stored in the one action that exists.
    EXPECT_EQ(go->GetCallArgumentCount(), 0u);

    // The remote tree gets an action of the same tag, so the answers below come from the user
    // being remote, not from a missing action.
    ASSERT_NE(remote->GetHUDTree()->CreateAction("go"), nullptr);
    // Counting the results tells no value from nil: for a remote user the two queries return
    // nothing at all, while callAction returns false. The unknown tag 'nothing' logs no warning,
    // so the user is checked before the tag is looked up.
    EXPECT_EQ(
        Show("local function count ( ... ) return arg.n end\n"
             "show ( count ( hud.isActionRunning ( r, 'go' ) ), count ( hud.isActionPaused ( r, 'go' ) ), "
             "count ( hud.isActionRunning ( u, 'go' ) ), hud.callAction ( r, 'go' ) )\n"
             "hud.stopAction ( r, 'nothing' ) hud.pauseAction ( r, 'go' )"),
        Lines{"0 0 1 false"});
    EXPECT_EQ(remote->GetHUDTree()->GetRunningActionCount(), 0u);
}
