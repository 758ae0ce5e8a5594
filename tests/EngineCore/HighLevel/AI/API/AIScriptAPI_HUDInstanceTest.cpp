// The script package "hud": components, actions and timers made, found by tag, destroyed
// (their handles then bad for the rest of the call), the initial action, the default font
// and text shadow, the focus and the cursor, run from Lua on the user's HUD and on a remote
// user's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/HUDComponentScriptFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIHUDFixture.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace
{
// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class AIScriptAPI_HUDInstanceTest : public AIScriptAPI_HUDTest
{
};
} // namespace

// Makes objects with no tag, a tag, an empty tag and a surplus argument, then counts what is in
// the tree. The counts show that a call answering nil has made nothing, and that a remote user's
// HUD is never filled from here.
TEST_F(AIScriptAPI_HUDInstanceTest, ComponentsActionsAndTimersAreMadeWithTheirOptionalTags)
{
    // A nil user falls back to the current one, a remote user gets nil. Type 260 is refused and
    // not cut to a byte, or it would have made a label of type 4. An empty tag is a tag and reads
    // as an empty string, so two of them print as a single space. An action made with three
    // arguments stays untagged.
    EXPECT_EQ(
        Show("local c = hud.newComponent ( nil, hud.kComponentTypeLabel )\n"
             "show ( hud.getComponentType ( c ), hud.getComponentTag ( c ) )\n"
             "show ( hud.newComponent ( r, 4 ), hud.newComponent ( r, 4, 'x' ), hud.newAction ( r ), "
             "hud.newTimer ( r ), hud.newComponent ( u, 260 ) )\n"
             "local l = hud.newComponent ( u, 4, 'l' )\n"
             "show ( hud.getComponentTag ( l ), hud.getComponentTag ( hud.newComponent ( u, 4 ) ) )\n"
             "show ( hud.newComponent ( u, 2, 'l' ), hud.getComponentType ( hud.getComponent ( u, 'l' ) ) )\n"
             "show ( hud.getActionTag ( hud.newAction ( u, 'a' ) ), hud.getActionTag ( hud.newAction ( u, "
             "'b', 1 ) ) )\n"
             "show ( hud.getActionTag ( hud.newAction ( nil, '' ) ), hud.getComponentTag ( "
             "hud.newComponent ( u, 1, '' ) ) )\n"
             "local t = hud.newTimer ( u )\n"
             "show ( t ~= nil, hud.getComponentTag ( t ), hud.getActionTag ( t ) )"),
        (Lines{"4 nil", "nil nil nil nil nil", "l nil", "nil 4", "a nil", " ", "true nil nil"}));
    // Comes from the second 'l'. The first component keeps the tag and its type 4, so a duplicate
    // never replaces what is there.
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Could not create component : tag 'l' already in use"});
    // The label from the nil user, the one tagged 'l', the untagged one and the one with the empty
    // tag.
    EXPECT_EQ(tree->GetComponentCount(), 4u);
    EXPECT_EQ(tree->GetActionCount(), 3u);
    EXPECT_EQ(tree->GetTimerCount(), 1u);
    EXPECT_EQ(tree->GetAction("b"), nullptr) << "a third argument leaves the action untagged";
    HUDTree *remoteTree = remote->GetHUDTree();
    EXPECT_EQ(remoteTree->GetComponentCount() + remoteTree->GetActionCount() + remoteTree->GetTimerCount(),
              0u);
}

// Looking up a tag twice gives two different handles that refer to the same object, so scripts
// cannot compare handles with == to learn whether they hold the same component.
TEST_F(AIScriptAPI_HUDInstanceTest, TagsAreFoundExactlyWithANewHandleEachTime)
{
    HUDElement *label = tree->CreateComponent(kHUDComponentLabel, "l");
    ASSERT_NE(tree->CreateAction("go"), nullptr);
    // Gives the remote user a component with the same tag, so the nil for that user below means
    // the lookup is refused and not that nothing is there.
    ASSERT_NE(remote->GetHUDTree()->CreateComponent(kHUDComponentLabel, "l"), nullptr);
    const int l = Hand(kAIHandleHUDComponent, label);
    // The tag must match in case, and components and actions are looked up apart: 'l' names a
    // component, so asking for an action 'l' gives nil.
    EXPECT_EQ(
        Show(
            "local a, b = hud.getComponent ( u, 'l' ), hud.getComponent ( nil, 'l' )\n"
            "show ( a ~= b, is ( a, " +
            std::to_string(l) + " ), is ( b, " + std::to_string(l) +
            " ) )\n"
            "show ( hud.getComponent ( u, 'L' ), hud.getComponent ( u, nil ), hud.getComponent ( r, 'l' ) )\n"
            "show ( hud.getAction ( u, 'go' ) ~= nil, hud.getAction ( u, 'Go' ), hud.getAction ( r, 'go' ), "
            "hud.getAction ( u, 'l' ) )"),
        (Lines{"true true true", "nil nil nil", "true nil nil nil"}));
}

TEST_F(AIScriptAPI_HUDInstanceTest, DestroyedObjectsHandlesReadAsBadForTheRestOfTheCall)
{
    // Each destroyer, then every function of the family on the same handle, which must all
    // answer neutral; a container goes with its child.
    struct Case
    {
        // These three pieces are joined into one script around a local h, so making, destroying
        // and using the stale handle happen within the same call.
        const char *make;
        const char *destroy;
        const char *after;
        Lines expected;
    };
    // The container row puts the child's handle into h after destroying the parent, so what is
    // tested is a handle nobody destroyed directly. Calling the destroyed action by name also
    // leaves a log line besides its false.
    const Case cases[] = {
        {"hud.newComponent ( u, 4, 'c' )",
         "hud.destroyComponent ( h )",
         "hud.getComponentTag ( h ), hud.setFocus ( h ), hud.getComponent ( u, 'c' )",
         {"nil false nil"}},
        {"hud.newAction ( u, 'a' )",
         "hud.destroyAction ( h )",
         "hud.getActionTag ( h ), hud.getAction ( u, 'a' ), hud.callAction ( u, 'a' )",
         {"nil nil false", "log: hud.callAction : action 'a' not found"}},
        {"hud.newTimer ( u )",
         "hud.destroyTimer ( h )",
         "hud.getComponentTag ( h ), hud.getTimerCount ( u )",
         {"nil 0"}},
        {"hud.newComponent ( u, 1, 'box' )",
         "local k = hud.newComponent ( u, 4, 'kid' ) hud.setComponentContainer ( k, h ) "
         "hud.destroyComponent ( h ) h = k",
         "hud.getComponentTag ( h ), hud.getComponentCount ( u )",
         {"nil 0"}},
        {"hud.newComponent ( u, 4, 'm.a' )",
         "hud.destroyTemplateInstance ( u, 'm' )",
         "hud.getComponentTag ( h ), hud.getComponentCount ( u )",
         {"nil 0"}},
    };
    // After each, the three destroyers are given the stale handle again.
    for (const Case &c : cases)
    {
        // Starts each row with an empty tree, as the rows count all objects and expect 0.
        tree->Clear();
        EXPECT_EQ(Show(std::string("local h = ") + c.make + "\n" + c.destroy +
                       "\nhud.destroyComponent ( h ) hud.destroyAction ( h ) hud.destroyTimer ( h )"
                       "\nshow ( " +
                       c.after + " )"),
                  c.expected)
            << c.destroy;
    }
    // A template instance goes by its prefix and a dot only.
    tree->Clear();
    // The tags 'mx.a' and 'm' are near misses: the first shares only the letter, the second lacks
    // the dot. Both must survive, while 'm.a' and 'm.b' go.
    for (const char *tag : {"m.a", "m.b", "mx.a", "m"})
        ASSERT_NE(tree->CreateComponent(kHUDComponentLabel, tag), nullptr);
    ASSERT_NE(tree->CreateAction("m.go"), nullptr);
    ASSERT_NE(tree->CreateAction("mx.go"), nullptr);
    // The remote call names a prefix that exists in the local tree, so 'mx.a' and 'mx.go' also
    // show that it did not fall back to the current user.
    EXPECT_EQ(Show("hud.destroyTemplateInstance ( u, 'm' ) hud.destroyTemplateInstance ( r, 'mx' )"),
              Lines{});
    EXPECT_EQ(tree->GetComponent("m.a"), nullptr);
    EXPECT_EQ(tree->GetComponent("m.b"), nullptr);
    EXPECT_EQ(tree->GetAction("m.go"), nullptr);
    EXPECT_NE(tree->GetComponent("mx.a"), nullptr);
    EXPECT_NE(tree->GetComponent("m"), nullptr);
    EXPECT_NE(tree->GetAction("mx.go"), nullptr);
}

// Passes live handles of each kind to the functions of the other kinds. The objects must all
// survive, which the counts at the end confirm.
TEST_F(AIScriptAPI_HUDInstanceTest, HandlesOfOtherKindsDestroyAndFindNothing)
{
    HUDElement *label = tree->CreateComponent(kHUDComponentLabel, "l");
    HUDAction *action = tree->CreateAction("a");
    HUDTimer *timer = tree->CreateTimer(nullptr);
    const int l = Hand(kAIHandleHUDComponent, label);
    const int a = Hand(kAIHandleHUDAction, action);
    const int t = Hand(kAIHandleHUDTimer, timer);
    const std::string c = ObjectArg(l), h = ObjectArg(a), m = ObjectArg(t);
    // The last line is the exception: the user argument of newComponent accepts a component handle
    // by falling back to the current user, so it makes a second component. The killFocus call has
    // no such fallback and answers false.
    EXPECT_EQ(Show("hud.destroyComponent ( " + h + " ) hud.destroyComponent ( " + m + " )\n" +
                   "hud.destroyAction ( " + c + " ) hud.destroyAction ( " + m + " )\n" +
                   "hud.destroyTimer ( " + c + " ) hud.destroyTimer ( " + h + " ) hud.destroyTimer ( u )\n" +
                   "show ( hud.getComponentTag ( " + h + " ), hud.getActionTag ( " + c +
                   " ), hud.setFocus ( " + m + " ), hud.killFocus ( " + c + " ) )\n" +
                   "show ( hud.newComponent ( " + c + ", 4 ) ~= nil )"),
              (Lines{"nil nil false false", "true"}));
    EXPECT_EQ(tree->GetComponentCount(), 2u) << "the fallback takes the current user for a component handle";
    EXPECT_EQ(tree->GetActionCount(), 1u);
    EXPECT_EQ(tree->GetTimerCount(), 1u);
}

// Tries an action from another user's tree first, under both users, and then a local one. Neither
// foreign call may start anything, not even the one naming the action's own user.
TEST_F(AIScriptAPI_HUDInstanceTest, TheInitialActionStartsAtOnceInItsOwnTreeOnly)
{
    HUDAction *action = tree->CreateAction("go");
    // Has the same tag as the local action, so the two can only be told apart by the handle.
    HUDAction *foreign = remote->GetHUDTree()->CreateAction("go");
    const int a = Hand(kAIHandleHUDAction, action);
    const int f = Hand(kAIHandleHUDAction, foreign);
    EXPECT_EQ(Show("hud.setInitialAction ( u, " + ObjectArg(f) + " ) hud.setInitialAction ( r, " +
                   ObjectArg(f) + " )"),
              Lines{});
    EXPECT_FALSE(foreign->IsRunning());
    EXPECT_EQ(Show("hud.setInitialAction ( nil, " + ObjectArg(a) + " ) hud.setInitialAction ( u, " +
                   ObjectArg(a) + " )"),
              Lines{});
    EXPECT_TRUE(action->IsRunning());
    // Set twice, once through the nil fallback and once by the user handle, yet it counts as one
    // running action.
    EXPECT_EQ(tree->GetRunningActionCount(), 1u);
}

// Follows the font's reference count through setting, failed loading and clearing, then checks how
// the shadow colour is packed. Both settings fall back to the current user on nil and leave a
// remote user's HUD alone.
TEST_F(AIScriptAPI_HUDInstanceTest, TheDefaultFontAndTextShadow)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    auto *font = static_cast<GFXFont *>(factory->CreateResource(kResourceFont, String("Fonts/Title")));
    ASSERT_NE(font, nullptr);
    // The second row asks for a font that cannot be found and still reads the old name. The remote
    // row reads an empty name even though the font itself exists.
    EXPECT_EQ(Show("show ( hud.setDefaultFont ( u, 'Fonts/Title' ), hud.getDefaultFontName ( nil ) )\n"
                   "show ( hud.setDefaultFont ( u, 'Fonts/Missing' ), hud.getDefaultFontName ( u ) )\n"
                   "show ( hud.setDefaultFont ( r, 'Fonts/Title' ), hud.getDefaultFontName ( r ) )"),
              (Lines{"true Fonts/Title", "false Fonts/Title", "false "}));
    EXPECT_EQ(tree->GetDefaultFont(), font) << "a font that does not load keeps the old one";
    EXPECT_EQ(font->GetRefCount(), 2u) << "the creator's reference and the tree's";
    // An empty name counts as a request to clear, so it succeeds where an unknown name fails, and
    // the tree drops its reference.
    EXPECT_EQ(Show("show ( hud.setDefaultFont ( u, '' ), hud.getDefaultFontName ( u ) )"), Lines{"true "});
    EXPECT_EQ(tree->GetDefaultFont(), nullptr);
    EXPECT_EQ(font->GetRefCount(), 1u);
    font->Release();

    struct Case
    {
        const char *arguments;
        u32 color;
    };
    // Packed from the highest byte down in argument order, each channel cut to a byte: 256 gives
    // 0, 300 gives 0x2C, 1.9 gives 1 and -1 gives 0. The remote row expects the colour of the row
    // before it, as that call must change nothing here.
    const Case cases[] = {
        {"u, 256, 0, 0, 255", 0x000000FFu},
        {"u, 300, 1, 2, 3", 0x2C010203u},
        {"nil, 1.9, -1, 255.9, 0", 0x0100FF00u},
        {"r, 9, 9, 9, 9", 0x0100FF00u},
    };
    for (const Case &c : cases)
    {
        Show(std::string("hud.setDefaultTextShadowColor ( ") + c.arguments + " )");
        EXPECT_EQ(tree->GetDefaultTextShadowColor(), c.color) << c.arguments;
    }
    EXPECT_EQ(remote->GetHUDTree()->GetDefaultTextShadowColor(), 0u);
}

// Focus first, then the cursor. Both take a user strictly: nil and the remote user are refused
// where other functions would fall back to the current user.
TEST_F(AIScriptAPI_HUDInstanceTest, FocusAndCursor)
{
    HUDElement *edit = tree->CreateComponent(kHUDComponentEdit, nullptr);
    edit->SetSize({0.5f, 0.5f});
    HUDElement *hidden = tree->CreateComponent(kHUDComponentEdit, nullptr);
    hidden->SetSize({0.5f, 0.5f});
    // The two edits have the same kind and size, so visibility alone explains why this one is
    // refused the focus.
    hidden->SetVisible(false);
    const std::string e = ObjectArg(Hand(kAIHandleHUDComponent, edit));
    const std::string x = ObjectArg(Hand(kAIHandleHUDComponent, hidden));
    // Clearing the focus succeeds even when nothing has it, so true does not mean that a focus was
    // lost.
    EXPECT_EQ(Show("show ( hud.killFocus ( u ), hud.setFocus ( " + e + " ), hud.setFocus ( " + x +
                   " ), hud.setFocus ( nil ) )"),
              Lines{"true true false false"});
    EXPECT_EQ(tree->GetFocus(), edit) << "a refused focus keeps the previous one";
    EXPECT_EQ(Show("show ( hud.killFocus ( r ), hud.killFocus ( nil ) )"), Lines{"false false"});
    EXPECT_EQ(tree->GetFocus(), edit) << "killFocus takes no fallback";
    EXPECT_EQ(Show("show ( hud.killFocus ( u ) )"), Lines{"true"});
    EXPECT_EQ(tree->GetFocus(), nullptr);

    // Reading with nil or the remote user gives a neutral 50 50 and not the actual 75 150, which
    // shows that the getter has no fallback either.
    EXPECT_EQ(Show("hud.setCursorPosition ( u, 50, 50 ) show ( hud.getCursorPosition ( u ) )\n"
                   "hud.setCursorPosition ( u, 75, 150 ) show ( hud.getCursorPosition ( u ) )\n"
                   "hud.setCursorPosition ( nil, 0, 0 ) hud.setCursorPosition ( r, 0, 0 )\n"
                   "show ( hud.getCursorPosition ( u ) )\n"
                   "show ( hud.getCursorPosition ( nil ) ) show ( hud.getCursorPosition ( r ) )"),
              (Lines{"50 50", "75 150", "75 150", "50 50", "50 50"}));
    // Cursor positions convert like component positions: 75 / 50 - 1 = 0.5 and 150 / 50 - 1 = 2,
    // beyond the edge at 1.
    EXPECT_FLOAT_EQ(tree->GetCursorPosition().x, 0.5f);
    EXPECT_FLOAT_EQ(tree->GetCursorPosition().y, 2.0f) << "not clamped";
}

// Without a current user the fallback functions reach no HUD at all.
class AIScriptAPI_HUDInstanceWithoutUserTest : public HUDComponentScriptTest
{
};

// Prepares a tree in which each call would have a visible effect, then runs the calls without a
// current user and checks that nothing changed.
TEST_F(AIScriptAPI_HUDInstanceWithoutUserTest, FallbackFunctionsGiveTheirNeutralResults)
{
    ASSERT_EQ(game->GetCurrentPlayer(), nullptr);
    auto *font =
        static_cast<GFXFont *>(kernel->GetResourceFactory()->CreateResource(kResourceFont, String("F")));
    ASSERT_NE(font, nullptr);
    // Set beforehand because the script passes an empty font name, which would clear it if the
    // call reached this tree.
    tree->SetDefaultFont(font);
    // Exists so that the false from callAction cannot be put down to an unknown action.
    ASSERT_NE(tree->CreateAction("go"), nullptr);
    // Compared as before and after, so the check does not depend on how many components the
    // fixture has made itself.
    const u32 components = tree->GetComponentCount();
    // The count helper tells no result apart from a nil result: isActionPaused returns nothing at
    // all here, so it counts 0. The two spaces after the first false enclose the empty font name.
    EXPECT_EQ(Lua("local function count ( ... ) return arg.n end\n"
                  "show ( hud.setDefaultFont ( nil, '' ), hud.getDefaultFontName ( nil ), "
                  "hud.newComponent ( nil, 4 ), hud.newAction ( nil, 'a' ), hud.getComponent ( h, 'x' ), "
                  "hud.callAction ( nil, 'go' ), count ( hud.isActionPaused ( nil, 'go' ) ) )\n"
                  "hud.setDefaultTextShadowColor ( nil, 1, 2, 3, 4 ) hud.setSoundBank ( nil, '' )"),
              Lines{"false  nil nil nil false 0"});
    EXPECT_EQ(tree->GetDefaultFont(), font) << "no HUD touched";
    EXPECT_EQ(tree->GetDefaultTextShadowColor(), 0u);
    EXPECT_EQ(tree->GetComponentCount(), components);
    // The tree gives up its reference before the creator's is released.
    tree->SetDefaultFont(nullptr);
    font->Release();
}
