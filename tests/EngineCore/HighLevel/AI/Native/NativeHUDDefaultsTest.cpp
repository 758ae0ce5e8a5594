// The native callbacks of the hud package that act on a user's whole HUD by name: the default
// font and text shadow colour, the sound bank, template instances, new timers, the initial
// and default click actions, and actions called, stopped, paused, resumed and asked about by
// tag with call arguments; the current user for a bad user handle, remote users, and the
// script twins beside them.
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "NativeHUDFixture.h"

// Three players are kept apart so that a test can tell whose HUD a callback changed: user is named
// by its handle, current is what a bad handle falls back to, and remote carries the remote flag.
// Resources made by a test are held in made until the HUD trees have been cleared.
class NativeHUDDefaultsTest : public NativeHUDFixture
{
  protected:
    void SetUp() override
    {
        NativeHUDFixture::SetUp();
        current = game->GetCurrentPlayer();
        ASSERT_NE(current, nullptr);
        // If the two were the same player, a callback that wrongly fell back to the current user
        // could not be told from one that used the handle.
        ASSERT_NE(current, user);
        remote = game->CreatePlayer(8, 0x80000000u, 0x80000000u);
        ASSERT_NE(remote, nullptr);
        remote->flags |= kGamePlayerRemote;
    }
    // Creates a resource under a name the callbacks can look up. The fixture keeps the pointer
    // until TearDown releases it, so tests can compare it with what a tree holds.
    Resource *Make(u32 type, const char *name)
    {
        Resource *resource = kernel->GetResourceFactory()->CreateResource(type, String(name));
        EXPECT_NE(resource, nullptr) << name;
        made.push_back(resource);
        return resource;
    }
    void TearDown() override
    {
        // The order matters: the trees may still refer to the fonts and banks, so they are emptied
        // before the resources are released. The base class comes last because the players are
        // still needed here.
        for (GamePlayer *player : {user, current, remote})
            player->GetHUDTree()->Clear();
        for (Resource *resource : made)
            resource->Release();
        NativeHUDFixture::TearDown();
    }
    // The call argument slots in use, each as "b:1", "n:5" or "s:x".
    static std::vector<std::string> HUDDefaultsSlots(const HUDAction *action)
    {
        // The result has one entry for each slot in use, in call order, so comparing the vectors
        // checks count, order, type and value together.
        std::vector<std::string> slots;
        for (u32 i = 0; i < action->GetCallArgumentCount(); ++i)
        {
            const HUDActionArgument &slot = action->GetCallArgument(i);
            const u8 *bytes = static_cast<const u8 *>(slot.value.GetData());
            // The question mark stays if the type and the stored size do not fit, for example a
            // number that is not 4 bytes long. A malformed slot then fails the comparison instead
            // of being read.
            std::string text = "?";
            if (slot.type == kHUDArgumentBoolean && slot.value.GetSize() == 1)
                text = "b:" + std::to_string(bytes[0]);
            else if (slot.type == kHUDArgumentNumber && slot.value.GetSize() == 4)
            {
                f32 number;
                // The value sits in a plain byte buffer, so it is copied out rather than read
                // through a float pointer, which could break alignment and aliasing rules.
                std::memcpy(&number, bytes, 4);
                // The cast drops any fraction, so 5.0 shows as n:5 and 5.7 would too. Tests using
                // this helper should pass whole numbers.
                text = "n:" + std::to_string(int(number));
            }
            else if (slot.type == kHUDArgumentString && slot.value.GetSize() > 0 &&
                     bytes[slot.value.GetSize() - 1] == 0)
                text = "s:" + std::string(reinterpret_cast<const char *>(bytes));
            slots.push_back(text);
        }
        return slots;
    }

    GamePlayer *current = nullptr;
    GamePlayer *remote = nullptr;
    std::vector<Resource *> made;
};

TEST_F(NativeHUDDefaultsTest, DefaultFontShadowColourAndSoundBank)
{
    GFXFont *font = static_cast<GFXFont *>(Make(kResourceFont, "Fonts/Main"));
    SoundBank *bank = static_cast<SoundBank *>(Make(kResourceSoundBank, "Sounds/Menu"));
    // Most steps below come in variants: the user's own handle, a bad or nil handle that stands
    // for the current user, and the remote user. The callbacks do not all treat the last one
    // alike.
    const QelX::AIVariable u = OnUser(user), r = OnUser(remote);

    EXPECT_EQ(Call(kNativeAPI_hud_setDefaultFont, {u, NativeText("Fonts/Main")}), "b1");
    EXPECT_EQ(user->GetHUDTree()->GetDefaultFont(), font);
    EXPECT_EQ(Call(kNativeAPI_hud_getDefaultFontName, {u}), "sFonts/Main");
    EXPECT_EQ(Call(kNativeAPI_hud_setDefaultFont, {u, NativeText("Fonts/Missing")}), "b0");
    EXPECT_EQ(user->GetHUDTree()->GetDefaultFont(), font) << "a missing font keeps the old one";
    EXPECT_EQ(Call(kNativeAPI_hud_setDefaultFont, {u, NativeText("")}), "b1");
    EXPECT_EQ(user->GetHUDTree()->GetDefaultFont(), nullptr);
    // With no font set the getter still writes a string, shown as the type letter alone, and not
    // nil.
    EXPECT_EQ(Call(kNativeAPI_hud_getDefaultFontName, {u}), "s");
    // A bad handle means the current user; a remote user found through the handle is not
    // replaced, and the font setter alone does not ask for a local one.
    EXPECT_EQ(Call(kNativeAPI_hud_setDefaultFont, {Bad(), NativeText("Fonts/Main")}), "b1");
    EXPECT_EQ(current->GetHUDTree()->GetDefaultFont(), font);
    // Nil in place of a handle falls back to the current user just as a bad handle does.
    EXPECT_EQ(Call(kNativeAPI_hud_getDefaultFontName, {NativeNil()}), "sFonts/Main");
    EXPECT_EQ(Call(kNativeAPI_hud_setDefaultFont, {r, NativeText("Fonts/Main")}), "b1");
    EXPECT_EQ(remote->GetHUDTree()->GetDefaultFont(), font);
    // The getter does ask for a local user. The font was set on the remote tree just above, yet
    // its name is not given.
    EXPECT_EQ(Call(kNativeAPI_hud_getDefaultFontName, {r}), "s");
    // Without any user: false, nothing changed.
    GameContext::Get().SetCurrentGame(nullptr);
    // With no current game there is no current player to fall back to, so the bad handle leaves
    // the callback without a tree to act on.
    EXPECT_EQ(Call(kNativeAPI_hud_setDefaultFont, {Bad(), NativeText("")}), "b0");
    // The game is put back before anything else, because the check below and the sound bank steps
    // rely on the current user again.
    GameContext::Get().SetCurrentGame(game);
    EXPECT_EQ(current->GetHUDTree()->GetDefaultFont(), font);

    // Only the low byte of each channel counts.
    const struct
    {
        // The channels are floats as a script would pass them, and read is what the getter then
        // returns. 300 is 256 + 44 and comes back as 44, 511 as 255, and 255.9 loses its fraction.
        // The -1 comes back as 0, so it does not wrap round to 255.
        f32 red, green, blue, alpha;
        const char *read;
    } colours[] = {
        {256, 0, 0, 0, "n0 n0 n0 n0"},
        {1, 300, 3, 4, "n1 n44 n3 n4"},
        {255.9f, -1, 511, 128, "n255 n0 n255 n128"},
    };
    for (const auto &c : colours)
    {
        Call(kNativeAPI_hud_setDefaultTextShadowColor,
             {u, NativeNumber(c.red), NativeNumber(c.green), NativeNumber(c.blue), NativeNumber(c.alpha)});
        // The getter writes four separate results in the order red, green, blue, alpha, and Call
        // joins them with spaces.
        EXPECT_EQ(Call(kNativeAPI_hud_getDefaultTextShadowColor, {u}), c.read) << c.red << " " << c.green;
    }
    // The colour is put straight on the tree since the callback would refuse the remote user. All
    // four bytes are nonzero, so four zeros from the getter can only mean that it did not read
    // them.
    remote->GetHUDTree()->SetDefaultTextShadowColor(0x01020304u);
    EXPECT_EQ(Call(kNativeAPI_hud_getDefaultTextShadowColor, {r}), "n0 n0 n0 n0");
    Call(kNativeAPI_hud_setDefaultTextShadowColor, {r, NativeNumber(9), NativeNumber(9), NativeNumber(9)});
    EXPECT_EQ(remote->GetHUDTree()->GetDefaultTextShadowColor(), 0x01020304u);

    // The sound bank: a bad handle acts on the current user; a remote user gets nothing.
    EXPECT_EQ(Call(kNativeAPI_hud_setSoundBank, {Bad(), NativeText("Sounds/Menu")}), "b1");
    EXPECT_EQ(current->GetHUDTree()->GetSoundBank(), bank);
    EXPECT_EQ(Call(kNativeAPI_hud_getSoundBankName, {NativeNil()}), "sSounds/Menu");
    EXPECT_EQ(Call(kNativeAPI_hud_setSoundBank, {NativeNil(), NativeText("Sounds/Missing")}), "b0");
    EXPECT_EQ(current->GetHUDTree()->GetSoundBank(), bank);
    // This differs from the font setter, which accepted the same remote handle above.
    EXPECT_EQ(Call(kNativeAPI_hud_setSoundBank, {r, NativeText("Sounds/Menu")}), "b0");
    EXPECT_EQ(remote->GetHUDTree()->GetSoundBank(), nullptr);
    // The bank was set through a bad handle, so it went to the current user; the user named by u
    // must still have none.
    EXPECT_EQ(Call(kNativeAPI_hud_getSoundBankName, {u}), "s");
    // A number is turned into its text and looked up like any other name, which fails here. Nil
    // counts as having no name and succeeds.
    EXPECT_EQ(Call(kNativeAPI_hud_setSoundBank, {NativeNil(), NativeNumber(3)}), "b0") << "the name \"3\"";
    EXPECT_EQ(Call(kNativeAPI_hud_setSoundBank, {NativeNil(), NativeNil()}), "b1") << "no name clears";
    EXPECT_EQ(current->GetHUDTree()->GetSoundBank(), nullptr);
}

// Names are taken in the folder of the running AI model.
TEST_F(NativeHUDDefaultsTest, NamesAreRelativeToTheRunningModel)
{
    GFXFont *font = static_cast<GFXFont *>(Make(kResourceFont, "Menus/Fonts/Main"));
    // This second font carries exactly the name the script passes. Without it the test could not
    // show that the model's folder is put in front even when the bare name exists as well.
    Make(kResourceFont, "Fonts/Main");
    userInstance->model->folder.Add(String("Menus"));
    // The native callbacks are called from inside a script so that a model is running and its
    // folder applies. The getter gives the full name with the folder, not the text that was passed
    // in.
    EXPECT_EQ(Lua("trace ( qeltest.call ( " + Slot(kNativeAPI_hud_setDefaultFont) +
                  ", u, 'Fonts/Main' ) )\n"
                  "trace ( qeltest.call ( " +
                  Slot(kNativeAPI_hud_getDefaultFontName) + ", u ) )"),
              (std::vector<std::string>{"true", "Menus/Fonts/Main"}));
    EXPECT_EQ(user->GetHUDTree()->GetDefaultFont(), font);
    // The folder was added to the model of the shared fixture, so it is emptied again once the
    // check is done.
    userInstance->model->folder.Clear(true);
}

TEST_F(NativeHUDDefaultsTest, TemplatesNeedTheUsersOwnHandle)
{
    ASSERT_TRUE(WriteData("Resources/HUD/keep", ""));
    Resource *resource = nullptr;
    ASSERT_TRUE(HUDTemplate::Create(&resource));
    HUDTemplate *menu = static_cast<HUDTemplate *>(resource);
    menu->SetName(String("menu"));
    ASSERT_NE(menu->CreateComponent(String("title"), kHUDComponentLabel), nullptr);
    // The template holds one component and one action, and the action is also its initial one.
    // That is enough to see that an instance copies both kinds and starts the action.
    HUDTemplateAction *go = menu->CreateAction(String("go"));
    ASSERT_NE(go, nullptr);
    go->commands.Add(String("<2>"));
    menu->SetInitialAction(String("go"));
    ASSERT_TRUE(menu->Save());
    // The test gives up its own reference after saving, so the calls below go by the template's
    // name alone.
    menu->Release();

    const QelX::AIVariable u = OnUser(user);
    const struct
    {
        // Each row spoils one argument and keeps the other two good, so a refusal can be traced to
        // that argument.
        QelX::AIVariable user, name, prefix;
        const char *why;
    } refused[] = {
        {Bad(), NativeText("menu"), NativeText("m"), "no fallback to the current user"},
        {OnUser(remote), NativeText("menu"), NativeText("m"), "a remote user"},
        {u, NativeText(""), NativeText("m"), "no name"},
        {u, NativeNil(), NativeText("m"), "no name either"},
        {u, NativeText("missing"), NativeText("m"), "no such template"},
        {u, NativeText("menu"), NativeNil(), "no prefix"},
    };
    for (const auto &c : refused)
        EXPECT_EQ(Call(kNativeAPI_hud_newTemplateInstance, {c.user, c.name, c.prefix}), "b0") << c.why;
    // Both trees are checked: with a bad handle, a mistaken fallback would have built the instance
    // in the current user's tree.
    EXPECT_EQ(tree->GetComponentCount(), 0u);
    EXPECT_EQ(current->GetHUDTree()->GetComponentCount(), 0u);

    // Every name in an instance is the prefix, a dot and the template's own name, so prefix 7
    // turns title into 7.title and go into 7.go.
    EXPECT_EQ(Call(kNativeAPI_hud_newTemplateInstance, {u, NativeText("menu"), NativeNumber(7)}), "b1");
    ASSERT_NE(tree->GetComponent("7.title"), nullptr) << "a number prefix is its text";
    ASSERT_NE(tree->GetAction("7.go"), nullptr);
    EXPECT_TRUE(tree->GetAction("7.go")->IsRunning()) << "the initial action runs";
    // Neither call may remove anything. The first has a good prefix but a bad user, with no
    // fallback here either, and the second has a good user but no prefix.
    Call(kNativeAPI_hud_destroyTemplateInstance, {Bad(), NativeNumber(7)});
    Call(kNativeAPI_hud_destroyTemplateInstance, {u, NativeNil()});
    EXPECT_NE(tree->GetComponent("7.title"), nullptr);
    // The text 7 finds the instance made with the number 7, as both give the same prefix. The
    // component and the action go together, although the action was started and never stopped by
    // the test.
    Call(kNativeAPI_hud_destroyTemplateInstance, {u, NativeText("7")});
    EXPECT_EQ(tree->GetComponent("7.title"), nullptr);
    EXPECT_EQ(tree->GetAction("7.go"), nullptr);
    EXPECT_TRUE(tree->CheckValidity());
}

TEST_F(NativeHUDDefaultsTest, NewTimersInitialAndDefaultClickActions)
{
    QelX::AIVariable results[1];
    const QelX::AIVariable u[] = {OnUser(user)};
    // Call only returns results as text, so the callback is fetched from the plug-in table and
    // called directly to get a handle that can be resolved.
    const NativeAPICallback newTimer =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_hud_newTimer));
    // A callback takes the argument count, the arguments and the result array, and returns how
    // many results it wrote.
    ASSERT_EQ(newTimer(1, u, results), 1);
    HUDTimer *timer = static_cast<HUDTimer *>(engine->ResolveHandle(results[0], kAIHandleHUDTimer));
    ASSERT_NE(timer, nullptr) << "a kind 7 handle";
    EXPECT_EQ(tree->GetTimerCount(), 1u);
    EXPECT_EQ(Call(kNativeAPI_hud_newTimer, {OnUser(remote)}), "nil");
    // The handle's value is not fixed, so only its type letter is compared; the timer count of the
    // current user's tree shows where the timer went.
    EXPECT_EQ(Call(kNativeAPI_hud_newTimer, {Bad()}).substr(0, 1), "h");
    EXPECT_EQ(current->GetHUDTree()->GetTimerCount(), 1u) << "the current user's";

    HUDAction *start = tree->CreateAction("start");
    start->BeginCommand(kHUDCommandSetVisible);
    start->EndCommand();
    // A bad action must not start anything. With a good one, setting the initial action also runs
    // it at once, with no update in between.
    Call(kNativeAPI_hud_setInitialAction, {u[0], Bad()});
    EXPECT_FALSE(start->IsRunning());
    Call(kNativeAPI_hud_setInitialAction, {u[0], OnAction(start)});
    EXPECT_TRUE(start->IsRunning());

    HUDAction *click = current->GetHUDTree()->CreateAction("click");
    const QelX::AIVariable arguments[] = {Bad(), OnAction(click)};
    // Both callbacks are called before either field is read, so a callback that wrote into the
    // other's field would be noticed if its own stayed empty.
    HUDNative::HUDSetDefaultOnClickAction(2, arguments, results);
    HUDNative::HUDSetDefaultOnClickedAction(2, arguments, results);
    EXPECT_EQ(current->GetHUDTree()->GetDefaultOnClickAction().action, click);
    EXPECT_EQ(current->GetHUDTree()->GetDefaultOnClickedAction().action, click);
    // Nil selects the current user, whose click action is already set. The call therefore gets as
    // far as the bad action and has something it could wrongly clear.
    const QelX::AIVariable badAction[] = {NativeNil(), Bad()};
    HUDNative::HUDSetDefaultOnClickAction(2, badAction, results);
    EXPECT_EQ(current->GetHUDTree()->GetDefaultOnClickAction().action, click)
        << "a bad action changes nothing";
    const QelX::AIVariable onRemote[] = {OnUser(remote), OnAction(click)};
    HUDNative::HUDSetDefaultOnClickedAction(2, onRemote, results);
    EXPECT_EQ(remote->GetHUDTree()->GetDefaultOnClickedAction().action, nullptr);
}

TEST_F(NativeHUDDefaultsTest, CallActionFillsTheSlotsTheCommandsRead)
{
    HUDAction *go = tree->CreateAction("go");
    HUDElement *label = New(kHUDComponentLabel, "L");
    const QelX::AIVariable g = OnAction(go);
    Call(kNativeAPI_hud_beginActionCommand, {g, NativeNumber(kHUDCommandSetLabelText)});
    // The label's handle is pushed through the engine while the command opened by the native
    // callback is still open. It must come first, because the command takes its target before the
    // text.
    go->PushHandleArgument(HUDHandle::FromComponent(label));
    // Call arguments count from 0, so this is the second value after the tag: the text, not the
    // number 1.
    Call(kNativeAPI_hud_pushActionCommandRuntimeArgument, {g, NativeNumber(kHUDRuntimeCallArgument0 + 1)});
    Call(kNativeAPI_hud_endActionCommand, {g});
    const QelX::AIVariable u = OnUser(user);

    log.Clear();
    EXPECT_EQ(
        Call(kNativeAPI_hud_callAction, {u, NativeText("go"), NativeNumber(1), NativeText("from the plug-in"),
                                         NativeBoolean(true), NativeNil()}),
        "b1");
    // The nil at the end took no slot and gave the one warning; the three values before it kept
    // their order.
    EXPECT_EQ(HUDDefaultsSlots(go), (std::vector<std::string>{"n:1", "s:from the plug-in", "b:1"}));
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Unsupported argument type"});
    EXPECT_TRUE(log.Logged(kLogScripting, "Unsupported argument type"));
    EXPECT_TRUE(go->IsRunning());
    // The update is what runs the command, so the label can only be checked after it. The command
    // then finishes the action, which is why it can be called again below.
    tree->Update(1.0f / 60.0f);
    EXPECT_STREQ(label->GetText().GetBuffer(), "from the plug-in") << "the command read call argument 1";

    // Running: refused, the slots kept.
    log.Clear();
    go->BeginCommand(kHUDCommandSetVisible);
    go->EndCommand();
    // The action is started through the tree and not by the callback, so the slots still hold the
    // three values of the first call.
    ASSERT_TRUE(tree->CallAction(go));
    EXPECT_EQ(Call(kNativeAPI_hud_callAction, {NativeNil(), NativeText("go"), NativeNumber(5)}), "b0")
        << "the current user has no action go";
    EXPECT_EQ(Call(kNativeAPI_hud_callAction, {u, NativeText("go"), NativeNumber(5)}), "b0");
    EXPECT_EQ(log.warnings, (std::vector<std::string>{"hud.callAction : action 'go' not found",
                                                      "hud.callAction : action 'go' already running"}));
    // Had the refused call filled the slots before looking at the running state, there would be a
    // single n:5 here.
    EXPECT_EQ(HUDDefaultsSlots(go).size(), 3u);

    // At most four slots: the rest is left out with one warning; a handle takes no slot.
    const struct
    {
        // Each row gives the values after the tag, the slots they should fill and the warnings. In
        // the second row six values are passed, four are kept, and the two left over share one
        // warning. In the last row the handle is skipped without leaving a gap, so the 3 lands in
        // the first slot.
        std::vector<QelX::AIVariable> arguments;
        std::vector<std::string> slots;
        std::vector<std::string> warnings;
    } cases[] = {
        {{}, {}, {}},
        {{NativeBoolean(false), NativeText(""), NativeNumber(2), NativeText("a"), NativeText("past"),
          NativeBoolean(true)},
         {"b:0", "s:", "n:2", "s:a"},
         {"hud.callAction : action 'go' takes 4 call arguments at most"}},
        {{OnUser(user), NativeNumber(3)}, {"n:3"}, {"Unsupported argument type"}},
    };
    for (const auto &c : cases)
    {
        // The action still runs from the step before, and a running action would refuse the call.
        // The log is cleared too, so that each row sees its own warnings.
        tree->StopAction(go, false);
        log.Clear();
        std::vector<QelX::AIVariable> arguments = {u, NativeText("go")};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(Call(kNativeAPI_hud_callAction, arguments), "b1");
        // The slots are built anew by each call: the first row passes no values and must leave
        // none of the three from before.
        EXPECT_EQ(HUDDefaultsSlots(go), c.slots);
        EXPECT_EQ(log.warnings, c.warnings);
    }
    tree->StopAction(go, false);
    EXPECT_EQ(Call(kNativeAPI_hud_callAction, {OnUser(remote), NativeText("go")}), "b0");
    EXPECT_FALSE(go->IsRunning());
}

TEST_F(NativeHUDDefaultsTest, ActionsByTagStopPauseResumeAndTheQuestions)
{
    HUDAction *go = tree->CreateAction("go");
    go->BeginCommand(kHUDCommandSetVisible);
    go->EndCommand();
    const QelX::AIVariable u = OnUser(user), tag = NativeText("go");
    // Joins the two answers, running first and paused second, so b1 b0 is an action that runs and
    // is not paused.
    auto state = [&]()
    {
        return Call(kNativeAPI_hud_isActionRunning, {u, tag}) + " " +
               Call(kNativeAPI_hud_isActionPaused, {u, tag});
    };
    log.Clear();
    // Not running: nothing changes and nothing is logged.
    for (const NativeAPIIdentifier control :
         {kNativeAPI_hud_stopAction, kNativeAPI_hud_pauseAction, kNativeAPI_hud_resumeAction})
        Call(control, {u, tag});
    // The field is read directly as well as through the callback, so a pause stored on an idle
    // action cannot hide behind the answer.
    EXPECT_EQ(go->paused, 0u);
    EXPECT_EQ(state(), "b0 b0");
    EXPECT_TRUE(log.warnings.empty());

    ASSERT_TRUE(tree->CallAction(go));
    Call(kNativeAPI_hud_pauseAction, {u, tag});
    EXPECT_EQ(state(), "b1 b1");
    Call(kNativeAPI_hud_resumeAction, {u, tag});
    EXPECT_EQ(state(), "b1 b0");
    // The action is paused again before the stop, since a stop must also end the paused state and
    // not leave an action that is idle but paused.
    Call(kNativeAPI_hud_pauseAction, {u, tag});
    Call(kNativeAPI_hud_stopAction, {u, tag});
    EXPECT_EQ(state(), "b0 b0") << "paused, then stopped";
    EXPECT_EQ(tree->GetStoppingActionCount(), 0u) << "stopped at once";

    // Absent tags warn, by the callback's name; a tag without a text shows as ''.
    const struct
    {
        // The three controls write no result, while the questions and callAction answer false.
        // Tags are compared with case, so Go is not found although go exists, and the number 2 is
        // looked up as the text 2.
        NativeAPIIdentifier identifier;
        QelX::AIVariable tag;
        const char *written, *warning;
    } absent[] = {
        {kNativeAPI_hud_stopAction, NativeText("Go"), "", "hud.stopAction : action 'Go' not found"},
        {kNativeAPI_hud_pauseAction, NativeNumber(2), "", "hud.pauseAction : action '2' not found"},
        {kNativeAPI_hud_resumeAction, NativeNil(), "", "hud.resumeAction : action '' not found"},
        {kNativeAPI_hud_isActionRunning, NativeText("x"), "b0", "hud.isActionRunning : action 'x' not found"},
        {kNativeAPI_hud_isActionPaused, NativeText("y"), "b0", "hud.isActionPaused : action 'y' not found"},
        {kNativeAPI_hud_callAction, NativeText("z"), "b0", "hud.callAction : action 'z' not found"},
    };
    for (const auto &c : absent)
    {
        log.Clear();
        EXPECT_EQ(Call(c.identifier, {u, c.tag}), c.written) << c.warning;
        // Comparing the whole list also proves that there was just one warning, not one from the
        // callback and another from a lookup below it.
        EXPECT_EQ(log.warnings, std::vector<std::string>{c.warning});
        EXPECT_TRUE(log.Logged(kLogScripting, c.warning));
    }

    // A remote user: the questions write no result, and nothing is logged.
    log.Clear();
    // The remote tree gets its own running action with the same tag. A callback that overlooked
    // the remote flag would find it and change it, instead of failing for want of a match.
    HUDAction *far = remote->GetHUDTree()->CreateAction("go");
    far->BeginCommand(kHUDCommandSetVisible);
    far->EndCommand();
    ASSERT_TRUE(remote->GetHUDTree()->CallAction(far));
    const QelX::AIVariable r = OnUser(remote);
    EXPECT_EQ(Call(kNativeAPI_hud_isActionRunning, {r, tag}), "");
    // The tag none is absent from the remote tree, yet no warning follows: the remote user is
    // turned away before the tag is reported missing.
    EXPECT_EQ(Call(kNativeAPI_hud_isActionPaused, {r, NativeText("none")}), "");
    Call(kNativeAPI_hud_pauseAction, {r, tag});
    Call(kNativeAPI_hud_stopAction, {r, tag});
    EXPECT_TRUE(far->IsRunning());
    EXPECT_EQ(far->paused, 0u);
    EXPECT_TRUE(log.warnings.empty());
}

TEST_F(NativeHUDDefaultsTest, TwinsGiveTheSameResults)
{
    Make(kResourceFont, "Fonts/Main");
    // Four different bytes make a swapped channel visible in either twin.
    tree->SetDefaultTextShadowColor(0x10203040u);
    HUDAction *go = tree->CreateAction("go");
    go->BeginCommand(kHUDCommandSetVisible);
    go->EndCommand();
    // A row holds the script function, the native callback and one argument text for both. Asking
    // twice must not change the answer, so the rows are questions, settings that can be repeated,
    // and calls that fail.
    ExpectTwinResults(
        {
            {"getDefaultFontName", kNativeAPI_hud_getDefaultFontName, "u"},
            {"getDefaultTextShadowColor", kNativeAPI_hud_getDefaultTextShadowColor, "u"},
            {"getDefaultTextShadowColor", kNativeAPI_hud_getDefaultTextShadowColor, "nil"},
            {"getSoundBankName", kNativeAPI_hud_getSoundBankName, "u"},
            {"setDefaultFont", kNativeAPI_hud_setDefaultFont, "u, 'Fonts/Main'"},
            {"setDefaultFont", kNativeAPI_hud_setDefaultFont, "u, 'Fonts/Missing'"},
            {"setSoundBank", kNativeAPI_hud_setSoundBank, "u, ''"},
            {"setSoundBank", kNativeAPI_hud_setSoundBank, "nil, 'Sounds/Missing'"},
            {"isActionRunning", kNativeAPI_hud_isActionRunning, "u, 'go'"},
            {"isActionPaused", kNativeAPI_hud_isActionPaused, "nil, 'go'"},
            {"newTemplateInstance", kNativeAPI_hud_newTemplateInstance, "u, 'missing', 'm'"},
        },
        {});
    // callAction last: it starts the action, so the twins are asked in turn.
    EXPECT_EQ(Lua("trace ( qeltest.call ( " + Slot(kNativeAPI_hud_callAction) +
                  ", u, 'go', 4, 'x', true ) )\n"
                  "trace ( hud.callAction ( u, 'go', 4, 'x', true ) )"),
              (std::vector<std::string>{"true", "false"}));
    // The native call came first and started the action, so the script twin found it running and
    // answered false. The slots are those of the native call.
    EXPECT_EQ(HUDDefaultsSlots(go), (std::vector<std::string>{"n:4", "s:x", "b:1"}));
}
