// The native callbacks of the hud package: a user's HUD (counts, destroying, focus, modal
// mode, the cursor, what lies under it or a point, the sounds of the bank), every component's
// properties with their units, and the text components; their edge cases as a plug-in calls
// them through its table, and each beside its script twin from Lua on the same components.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Fixture for the hud callbacks. It gives each test the local user's HUD tree and a second player
// flagged remote, builds handles for components, actions and users, and runs Lua so that a script
// function and its native callback can be compared on the same HUD.
class NativeHUDTest : public QelTestPluginFixture
{
  protected:
    // The traced lines of one Lua run, in order; a test compares them with literals or with each
    // other.
    typedef std::vector<std::string> Lines;

    // The base SetUp has to run first, because the lines after it use the user, the game and the
    // package registration it provides. The ASSERTs stop the setup before a null tree or player
    // could be dereferenced.
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetHUDPackage()});
        tree = user->GetHUDTree();
        ASSERT_NE(tree, nullptr);
        remote = game->CreatePlayer(8, 0x80000000u, 0x80000000u);
        ASSERT_NE(remote, nullptr);
        // The player is an ordinary one until this flag is set. It still owns a HUD tree, as the
        // next check shows, so a neutral result for it comes from the remote flag and not from a
        // missing tree.
        remote->flags |= kGamePlayerRemote;
        ASSERT_NE(remote->GetHUDTree(), nullptr);
    }

    // New handles, as a plug-in receives them.
    QelX::AIVariable On(HUDElement *component)
    {
        // A handle lasts only until a Lua handler returns, since that empties the handle table. A
        // test that calls Lua() must therefore build its handles again before the next native
        // call.
        return NativeHandle(engine->CreateHandle(kAIHandleHUDComponent, component, false));
    }
    QelX::AIVariable OnAction(HUDAction *action)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleHUDAction, action, false));
    }
    QelX::AIVariable OnUser(GamePlayer *player)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleUser, player, false));
    }
    // The number lies 100 past the table's count at the moment of the call, so it names nothing
    // even when a few more handles are created afterwards. A test that keeps the result while
    // adding over a hundred handles could no longer rely on that.
    QelX::AIVariable Bad() const { return NativeHandle(engine->GetHandles().count + 100); }

    // Creates the component in the given tree, or in the local user's tree when none is given. The
    // tree owns the result. A null tag leaves the component without one, which is not the same as
    // an empty tag.
    HUDElement *New(u8 kind, const char *tag = nullptr, HUDTree *in = nullptr)
    {
        HUDElement *component = (in ? in : tree)->CreateComponent(kind, tag);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns one. After a failure the caller gets the null pointer.
        EXPECT_NE(component, nullptr);
        return component;
    }
    // What the callback's first result names as a `kind` object; null for anything else.
    void *Resolved(NativeAPIIdentifier identifier, const std::vector<QelX::AIVariable> &arguments, u8 kind)
    {
        // Calls the callback straight through its table slot, without the text form of Call,
        // because the test needs the handle itself. The return value is the number of results, and
        // exactly one is expected.
        QelX::AIVariable results[4];
        const NativeAPICallback callback = PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier));
        EXPECT_EQ(callback(int(arguments.size()), arguments.data(), results), 1);
        // The type is checked before resolving since a callback may answer nil. A handle of
        // another kind than asked for also ends as null, so comparing with the expected pointer
        // checks the kind too.
        return results[0].type == QelX::AIVariable::kTypeHandle ? engine->ResolveHandle(results[0], kind)
                                                                : nullptr;
    }
    // The slot number as text. It serves both as the first argument of qeltest.call in generated
    // Lua and as the label in failure messages.
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }
    // Runs the text on the user's instance with `u` the user, each component tagged T of the
    // user's HUD as `T`, and trace showing its arguments as tostring gives them.
    Lines Lua(const std::string &code, const std::vector<const char *> &tags = {})
    {
        // The prologue goes in front of the code in the same chunk, so its locals are visible to
        // the code. It replaces nothing, so the code must not count on u being anything but the
        // user.
        std::string prologue =
            std::string(ScriptTaggedObjects::kTraceAsText) + "local u = this.getUser ( )\n";
        // Each tag is pasted in as a Lua variable name as well as a string, so it has to be a
        // valid Lua identifier, must not be "u", and should belong to a component that exists by
        // the time of the call.
        for (const char *tag : tags)
            prologue += std::string("local ") + tag + " = hud.getComponent ( u, '" + tag + "' )\n";
        return Run(userInstance, prologue + code);
    }

    // The local user's HUD. The fixture only borrows the pointer.
    HUDTree *tree = nullptr;
    // The player with the remote flag. A test may clear the flag to show that the same user then
    // answers normally.
    GamePlayer *remote = nullptr;
};

namespace
{
// The fields a setter may change, as one text, so that two components compare at once.
std::string HUDNativeSnapshot(const HUDElement *c)
{
    // snprintf cuts what does not fit, and differences after the cut would go unnoticed, so a
    // field added to the format must still fit into this buffer.
    char text[1024];
    // Floats are printed with %g, which keeps six significant digits and turns a NaN into text, so
    // two components that both hold a NaN compare equal, which a comparison of the floats would
    // not give. The wave and the parent are reduced to present or absent; which parent it is has
    // to be checked separately.
    std::snprintf(
        text, sizeof(text),
        "flags %x kind %x pos %g %g size %g %g rot %g origin %u opacity %u fill %u blend %u shape %u "
        "radius %g ellipse %g %g colours %x %x %x uv %g %g %g %g address %u %u z %u align %u %u "
        "metrics %g %g %g range %u %u max %u case %u encoding %u direction %u cursor %u "
        "wave %d parent %d",
        c->flags, c->kindFlags, c->position.x, c->position.y, c->size.x, c->size.y, c->rotation, c->origin,
        c->opacity, c->fillMode, c->blendMode, c->shapeType, c->cornerRadius, c->ellipseMinAngle,
        c->ellipseMaxAngle, c->backgroundColor, c->foregroundColor, c->borderColor, c->backgroundUVOffset.x,
        c->backgroundUVOffset.y, c->backgroundUVScale.x, c->backgroundUVScale.y, c->addressingModeU,
        c->addressingModeV, c->zOrder, c->textHorizontalAlignment, c->textVerticalAlignment, c->textHeight,
        c->letterSpacing, c->lineSpacing, c->displayRangeFirst, c->displayRangeLast, c->maxTextLength,
        c->textCase, c->textEncoding, c->textDirection, c->editCursor, c->GetOpacityWave() != nullptr,
        c->GetParent() != nullptr);
    return text;
}
} // namespace

// Every callback that takes a user gives its neutral result for a user added for a remote
// player, a handle that names nothing and a handle of another kind, and changes nothing of
// the remote user's HUD.
TEST_F(NativeHUDTest, UserCallbacksGiveNeutralResultsForUsersWithoutALocalHUD)
{
    // The remote HUD is filled with state that would show if a callback reached it: a focused
    // component, a component under the centre and a cursor away from the centre. On an empty HUD
    // many neutral results would be the right answers anyway.
    HUDTree *far = remote->GetHUDTree();
    HUDElement *focused = New(kHUDComponentButton, "F", far);
    focused->flags |= kHUDFlagActive | kHUDFlagFocusable;
    // A size of 2 by 2 spans the whole viewport, which runs from -1 to 1, so a lookup at 50, 50
    // that ignored the remote flag would find this button instead of nil.
    focused->size = {2.0f, 2.0f};
    ASSERT_TRUE(far->SetFocus(focused));
    // In interface units this is 60, 30, which differs from the neutral 50, 50 that
    // getCursorPosition must give below.
    far->SetCursorPosition({0.2f, -0.4f});
    far->SetCursorVisible(true);
    // Taken after the setup and before the first callback, so that the comparison at the end
    // covers the calls alone.
    const std::string before = HUDNativeSnapshot(focused);
    const u32 components = far->GetComponentCount();

    const QelX::AIVariable n50 = NativeNumber(50), n1 = NativeNumber(1), n255 = NativeNumber(255);
    const QelX::AIVariable t = NativeBoolean(true), f = NativeBoolean(false);
    // One callback with the arguments that follow the user, and the result expected for a user
    // that has no local HUD.
    struct Row
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> more;
        // In the text form of Call a letter gives the type: b for a boolean, n for a number, s for
        // a string, and nil for itself, with spaces between results. An empty text means no result
        // at all, while a lone "s" is one result that is an empty string.
        const char *neutral;
    };
    // The setters are in the table too. They give no result, so whether they did anything is seen
    // only from the state checks after the loop.
    const Row rows[] = {
        {kNativeAPI_hud_checkValidity, {}, "b0"},
        {kNativeAPI_hud_getComponentCount, {}, "n0"},
        {kNativeAPI_hud_getActionCount, {}, "n0"},
        {kNativeAPI_hud_getTimerCount, {}, "n0"},
        {kNativeAPI_hud_killFocus, {}, "b0"},
        {kNativeAPI_hud_getFocusedComponent, {}, "nil"},
        {kNativeAPI_hud_getUnderCursorComponent, {}, "nil"},
        {kNativeAPI_hud_getUnderCursorListItem, {}, "nil"},
        {kNativeAPI_hud_getComponentAtPoint, {n50, n50}, "nil"},
        {kNativeAPI_hud_setCursorVisible, {f}, ""},
        {kNativeAPI_hud_setCursorPosition, {n1, n1}, ""},
        {kNativeAPI_hud_getCursorPosition, {}, "n50 n50"},
        {kNativeAPI_hud_forceCursorShape, {NativeNumber(3)}, ""},
        {kNativeAPI_hud_playSound, {NativeNumber(0), n255, t}, ""},
        {kNativeAPI_hud_pauseSound, {NativeNumber(0)}, ""},
        {kNativeAPI_hud_resumeSound, {NativeNumber(0)}, ""},
        {kNativeAPI_hud_stopSound, {NativeNumber(0)}, ""},
        {kNativeAPI_hud_stopAllSounds, {}, ""},
        {kNativeAPI_hud_setSoundVolume, {NativeNumber(0), n255}, ""},
        {kNativeAPI_hud_getSoundPlaybackProgress, {NativeNumber(0)}, "n0"},
        {kNativeAPI_hud_isSoundPlaying, {NativeNumber(0)}, "b0"},
        {kNativeAPI_hud_isSoundPaused, {NativeNumber(0)}, "b0"},
        {kNativeAPI_hud_getSoundName, {NativeNumber(0)}, "s"},
    };
    // The three ways to miss a local HUD: a real user that is remote, a handle that names nothing,
    // and a valid handle of the wrong kind. The last one points at a real component, which must
    // not be taken for a user.
    const QelX::AIVariable users[] = {OnUser(remote), Bad(), On(focused)};
    for (const QelX::AIVariable &who : users)
    {
        for (const Row &row : rows)
        {
            // The user is the first argument in each row, so the list is rebuilt for each pair of
            // user and row.
            std::vector<QelX::AIVariable> arguments = {who};
            arguments.insert(arguments.end(), row.more.begin(), row.more.end());
            EXPECT_EQ(Call(row.identifier, arguments), row.neutral)
                << Slot(row.identifier) << " on " << NativeDescribe(who);
        }
    }
    // killFocus ran three times above and must not have reached this tree.
    EXPECT_EQ(far->GetFocus(), focused);
    // An exact comparison is right here because the value must never have been written. Had
    // setCursorPosition with 1, 1 gone through, x would be 1 / 50 - 1 = -0.98.
    EXPECT_EQ(far->GetCursorPosition().x, 0.2f);
    EXPECT_EQ(far->GetCursorPosition().y, -0.4f);
    EXPECT_EQ(far->GetComponentCount(), components);
    EXPECT_EQ(HUDNativeSnapshot(focused), before);
    // The same user made local again answers.
    remote->flags &= ~u32(kGamePlayerRemote);
    // Stored coordinates run from -1 to 1 and the interface uses 0 to 100: (0.2 + 1) * 50 = 60 and
    // (-0.4 + 1) * 50 = 30. Nothing but the flag has changed since the neutral answers.
    EXPECT_EQ(Call(kNativeAPI_hud_getCursorPosition, {OnUser(remote)}), "n60 n30");
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentCount, {OnUser(remote)}), "n" + std::to_string(components));
}

// The counts follow creation and destruction; destroying a container takes its children, and
// every handle on them then names nothing, so a later call gives the neutral result.
TEST_F(NativeHUDTest, CountsFollowCreationAndDestroyingClearsTheHandles)
{
    const QelX::AIVariable u = OnUser(user);
    // The count is taken before anything is created, so the expectations below hold whatever the
    // user's HUD already contains.
    const u32 base = tree->GetComponentCount();
    HUDElement *box = New(kHUDComponentContainer, "Box");
    HUDElement *child = New(kHUDComponentLabel, "Child");
    HUDElement *other = New(kHUDComponentLabel);
    // The child stays a component of the tree when it joins the container, so it still counts
    // below: box, child and other make base + 3.
    box->AddChild(child);
    ASSERT_EQ(child->GetParent(), box);
    ASSERT_NE(tree->CreateAction(nullptr), nullptr);
    ASSERT_NE(tree->CreateTimer(nullptr), nullptr);
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentCount, {u}), "n" + std::to_string(base + 3));
    // Compared with the tree's own count and not with a fixed number, so the callback is checked
    // without assuming that the HUD began without actions or timers.
    EXPECT_EQ(Call(kNativeAPI_hud_getActionCount, {u}), "n" + std::to_string(tree->GetActionCount()));
    EXPECT_EQ(Call(kNativeAPI_hud_getTimerCount, {u}), "n" + std::to_string(tree->GetTimerCount()));
    EXPECT_EQ(Call(kNativeAPI_hud_checkValidity, {u}), "b1");
    EXPECT_EQ(Call(kNativeAPI_hud_getContainerChildCount, {On(box)}), "n1");

    // The handles must be made while the components exist, because they are built from the
    // pointers. After the destruction box and child are dangling and only the handles may be used.
    const QelX::AIVariable boxHandle = On(box), childHandle = On(child), otherHandle = On(other);
    EXPECT_EQ(Call(kNativeAPI_hud_destroyComponent, {boxHandle}), "");
    // Two of the three new components are gone, the box and the child inside it, so base + 3
    // becomes base + 1.
    EXPECT_EQ(tree->GetComponentCount(), base + 1);
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentCount, {u}), "n" + std::to_string(base + 1));
    EXPECT_EQ(tree->GetComponent("Child"), nullptr);
    // The child was never destroyed by name, yet its handle has to behave like the one of the box.
    for (const QelX::AIVariable &gone : {boxHandle, childHandle})
    {
        EXPECT_EQ(engine->ResolveHandle(gone, kAIHandleHUDComponent), nullptr);
        EXPECT_EQ(Call(kNativeAPI_hud_getComponentType, {gone}), "nil");
        EXPECT_EQ(Call(kNativeAPI_hud_getComponentPosition, {gone}), "n50 n50");
        // Destroying through a dead handle does nothing and gives no result; the count after the
        // loop is still base + 1.
        EXPECT_EQ(Call(kNativeAPI_hud_destroyComponent, {gone}), "");
    }
    // The handle of the component that was not destroyed still resolves, so clearing the others
    // did not disturb it. The 4 is the type number of a label.
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentType, {otherHandle}), "n4");
    EXPECT_EQ(tree->GetComponentCount(), base + 1);
    EXPECT_EQ(Call(kNativeAPI_hud_checkValidity, {u}), "b1");
}

// The row under the cursor comes from the HUD's input routing: a row of a List's rows area
// gives its index, the scroll bar, another kind of component or nothing gives nil.
TEST_F(NativeHUDTest, UnderCursorListItemFollowsTheInputRouting)
{
    // The List covers the whole viewport, so a point decides only which part of it is hit and not
    // whether it is hit.
    HUDElement *list = New(kHUDComponentList, "List");
    list->size = {2.0f, 2.0f};
    list->listScrollBarWidth = 0.1f;
    list->listArrowHeight = 0.1f;
    list->listRowHeight = 0.25f;
    for (u32 i = 0; i < 8; ++i)
        list->AddListItem(String("row"), nullptr);
    InputDevice *device = DeviceContext::Get().inputDevice;
    ASSERT_TRUE(device->EnableMouse());
    // Moves the mouse to a point in HUD units, -1 to 1, and lets the HUD route it. The order
    // matters: the device must take in the move before the tree reads the input, and the callbacks
    // then read the hovered component, part and row that the routing left in the tree.
    auto pointAt = [&](Vector2 p)
    {
        device->PushMouseMove(p);
        device->Update();
        tree->UpdateFromInput(false);
    };
    QelX::AIVariable u = OnUser(user);
    pointAt({0.0f, -0.2f});
    // ASSERT, because the row result means nothing if the routing did not reach the List.
    ASSERT_EQ(tree->hovered, list);
    EXPECT_EQ(Call(kNativeAPI_hud_getUnderCursorListItem, {u}), "n2");
    EXPECT_EQ(Resolved(kNativeAPI_hud_getUnderCursorComponent, {u}, kAIHandleHUDComponent), list);
    // One trace shows the script function and then the native callback, both reading the same
    // routing state, so the line has the row twice.
    EXPECT_EQ(Lua("trace ( hud.getUnderCursorListItem ( u ), qeltest.call ( " +
                  Slot(kNativeAPI_hud_getUnderCursorListItem) + ", u ) )"),
              Lines{"2 2"});
    u = OnUser(user); // the handler's return emptied the handle table
    ASSERT_NE(engine->ResolveHandle(u, kAIHandleUser), nullptr);
    // The List's right edge is at 1 and its scroll bar is 0.1 wide, so x = 0.95 lies on the bar at
    // the same height that gave row 2 before. The List is still hovered; only the part differs.
    pointAt({0.95f, -0.2f});
    ASSERT_EQ(tree->hovered, list);
    EXPECT_EQ(Call(kNativeAPI_hud_getUnderCursorListItem, {u}), "nil") << "over the scroll bar";
    // The same part and row on a component that is no List.
    HUDElement *label = New(kHUDComponentLabel);
    // From here the routing state is written by hand, so that one condition at a time fails. Here
    // part and row are good and only the component is of the wrong kind. Another UpdateFromInput
    // would overwrite these fields.
    tree->hovered = label;
    tree->hitPart = kHUDHitPartListRows;
    tree->hitRow = 2;
    EXPECT_EQ(Call(kNativeAPI_hud_getUnderCursorListItem, {u}), "nil");
    // Now the component and the part are right again and only the row is missing, since -1 stands
    // for no row.
    tree->hovered = list;
    tree->hitRow = -1;
    EXPECT_EQ(Call(kNativeAPI_hud_getUnderCursorListItem, {u}), "nil") << "no row under the cursor";
    // Hiding alone does not refresh the hovered component in this test; the routing is run again
    // through pointAt, and it must pass over a hidden List, so both callbacks find nothing.
    list->SetVisible(false);
    pointAt({0.0f, -0.21f});
    EXPECT_EQ(Call(kNativeAPI_hud_getUnderCursorListItem, {u}), "nil");
    EXPECT_EQ(Call(kNativeAPI_hud_getUnderCursorComponent, {u}), "nil");
}

// Runs through the point lookup, the cursor, the focus and the modal mode on one HUD. The state
// carries over from one part to the next: the first button is hidden before the others are made,
// and the cursor set natively is read back by the script.
TEST_F(NativeHUDTest, PointCursorFocusAndModalMode)
{
    QelX::AIVariable u = OnUser(user);
    HUDElement *full = New(kHUDComponentButton, "Full");
    full->size = {2.0f, 2.0f};
    // The point 50, 50 is the centre of the viewport, and the button covers all of it.
    EXPECT_EQ(Resolved(kNativeAPI_hud_getComponentAtPoint, {u, NativeNumber(50), NativeNumber(50)},
                       kAIHandleHUDComponent),
              full);
    // The native and the script lookup each return a handle of their own, so the comparison goes
    // through the component's tag and not through the handles.
    EXPECT_EQ(Lua("trace ( hud.getComponentTag ( qeltest.call ( " + Slot(kNativeAPI_hud_getComponentAtPoint) +
                  ", u, 50, 50 ) ), hud.getComponentTag ( hud.getComponentAtPoint ( u, 50, 50 ) ) )"),
              Lines{"Full Full"});
    u = OnUser(user); // the handler's return emptied the handle table
    full->SetVisible(false);
    // The lookup skips hidden components, even one that covers the point.
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentAtPoint, {u, NativeNumber(50), NativeNumber(50)}), "nil");

    // Interface to stored units: 25 / 50 - 1 = -0.5 and 75 / 50 - 1 = 0.5. The call after the
    // checks converts them back to 25 and 75.
    EXPECT_EQ(Call(kNativeAPI_hud_setCursorPosition, {u, NativeNumber(25), NativeNumber(75)}), "");
    EXPECT_FLOAT_EQ(tree->GetCursorPosition().x, -0.5f);
    EXPECT_FLOAT_EQ(tree->GetCursorPosition().y, 0.5f);
    EXPECT_EQ(Call(kNativeAPI_hud_getCursorPosition, {u}), "n25 n75");
    // For the shape and the visibility only the absence of a result is checked, natively here and
    // by running without an error from Lua below.
    EXPECT_EQ(Call(kNativeAPI_hud_forceCursorShape, {u, NativeNumber(258)}), "");
    EXPECT_EQ(Call(kNativeAPI_hud_setCursorVisible, {u, NativeBoolean(false)}), "");
    // The position set through the native callback is what the script reads, since both work on
    // the same tree.
    EXPECT_EQ(Lua("hud.setCursorVisible ( u, true ) hud.forceCursorShape ( u, 2 )\n"
                  "trace ( hud.getCursorPosition ( u ) )"),
              Lines{"25 75"});
    // The Lua run above has ended, so the old user handle is no longer valid.
    u = OnUser(user);

    // Focus: nothing focused, a focusable component, then a hidden one.
    EXPECT_EQ(Call(kNativeAPI_hud_killFocus, {u}), "b1");
    HUDElement *shown = New(kHUDComponentButton, "Shown");
    HUDElement *hidden = New(kHUDComponentButton);
    shown->flags |= kHUDFlagVisible | kHUDFlagActive | kHUDFlagFocusable;
    // Assigned and not or-ed in, so that the visible flag is off. That is the one thing this
    // button lacks compared with the other, and it makes setFocus refuse it.
    hidden->flags = kHUDFlagActive | kHUDFlagFocusable;
    EXPECT_EQ(Call(kNativeAPI_hud_setFocus, {On(shown)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_hud_setFocus, {On(hidden)}), "b0");
    // The refused call must not take the focus away from the component that already has it.
    EXPECT_EQ(tree->GetFocus(), shown);
    EXPECT_EQ(Resolved(kNativeAPI_hud_getFocusedComponent, {u}, kAIHandleHUDComponent), shown);
    // killFocus answers true both with and without a focused component; what it did shows in the
    // focus being null afterwards.
    EXPECT_EQ(Call(kNativeAPI_hud_killFocus, {u}), "b1");
    EXPECT_EQ(tree->GetFocus(), nullptr);
    EXPECT_EQ(Call(kNativeAPI_hud_getFocusedComponent, {u}), "nil");

    // Entering twice with the same component is refused the second time, and leaving gives no
    // result. The last call succeeds again, which shows that leaving really ended the mode.
    EXPECT_EQ(Call(kNativeAPI_hud_enterModalMode, {On(shown)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_hud_enterModalMode, {On(shown)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_hud_leaveModalMode, {On(shown)}), "");
    EXPECT_EQ(Call(kNativeAPI_hud_enterModalMode, {On(shown)}), "b1");
}

// The HUD's sounds on OpenAL Soft's null driver: volumes 0 to 255 limited to the device's 0
// to 1, progress back in 0 to 255, and the bank's sound names.
TEST_F(NativeHUDTest, SoundsPlayAtTheirVolumesAndFollowTheChannel)
{
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
    SNDDevice *device = DeviceContext::Get().soundDevice;
    ASSERT_TRUE(device->Init());
    // The samples are 16 bits wide, so the byte size passed to CreateBuffer is twice their number.
    const std::vector<s16> pcm = SoundTest::Tone(440.0f, 1.0f, 22050);
    u32 buffer = 0;
    ASSERT_TRUE(device->CreateBuffer(buffer, pcm.data(), (u32)pcm.size() * 2, true, 1, 22050));
    ResourceFactory *factory = kernel->GetResourceFactory();
    SNDSound *sound =
        static_cast<SNDSound *>(factory->CreateResource(kResourceSound, String("Sounds/Click")));
    SoundBank *bank =
        static_cast<SoundBank *>(factory->CreateResource(kResourceSoundBank, String("Sounds/Menu")));
    ASSERT_TRUE(sound && bank);
    sound->AttachBuffer(buffer, 1.0f);
    // The sound is at index 0 of the bank, which is the index each callback below uses. Index 1
    // stays empty on purpose for the name lookup.
    ASSERT_TRUE(bank->SetSound(0, sound));

    const QelX::AIVariable u = OnUser(user), zero = NativeNumber(0);
    // Without a bank the name is an empty string and not nil. An index without a sound gives the
    // same below.
    EXPECT_EQ(Call(kNativeAPI_hud_getSoundName, {u, zero}), "s") << "no bank";
    tree->SetSoundBank(bank);
    EXPECT_EQ(Call(kNativeAPI_hud_getSoundName, {u, zero}), "sSounds/Click");
    EXPECT_EQ(Call(kNativeAPI_hud_getSoundName, {u, NativeNumber(1)}), "s");
    // Reads the gain from the OpenAL source behind the channel of sound 0, so the value that
    // reached the device is checked and not one the HUD remembers. The start value -1 lies outside
    // the valid gains and shows a failed read. The sound needs a channel, because a negative
    // number would turn into a huge one in the cast.
    auto gain = [&]()
    {
        ALfloat value = -1.0f;
        alGetSourcef(SNDDeviceOpenAL::GetSource((u32)tree->GetSoundChannel(0)), AL_GAIN, &value);
        return value;
    };
    // The gain is the volume divided by 255, limited to 0 to 1. So 127.5 gives 0.5, 510 would be 2
    // and ends at 1, and -1 ends at 0. The last row leaves the sound playing at full volume for
    // the checks after the loop.
    const struct
    {
        f32 volume, gain;
    } volumes[] = {{510.0f, 1.0f}, {-1.0f, 0.0f}, {127.5f, 0.5f}, {255.0f, 1.0f}};
    for (const auto &v : volumes)
    {
        // Stopping first makes each round start the sound anew, so the gain comes from playSound
        // and not from the round before. In the first round nothing plays yet, and the call must
        // cope with that.
        Call(kNativeAPI_hud_stopSound, {u, zero});
        EXPECT_EQ(Call(kNativeAPI_hud_playSound, {u, zero, NativeNumber(v.volume), NativeBoolean(false)}),
                  "");
        // Stops the test before gain() could be called without a channel.
        ASSERT_GE(tree->GetSoundChannel(0), 0) << v.volume;
        EXPECT_NEAR(gain(), v.gain, 1e-6f) << v.volume;
    }
    // 51 / 255 = 0.2, applied to the sound that is already playing, without a restart.
    Call(kNativeAPI_hud_setSoundVolume, {u, zero, NativeNumber(51)});
    EXPECT_NEAR(gain(), 0.2f, 1e-6f);
    EXPECT_EQ(Call(kNativeAPI_hud_isSoundPlaying, {u, zero}), "b1");
    // Paused while the progress is read, so a loaded machine cannot play on in between.
    Call(kNativeAPI_hud_pauseSound, {u, zero});
    EXPECT_EQ(Call(kNativeAPI_hud_isSoundPaused, {u, zero}), "b1");
    // The device counts the progress from 0 to 1 and the callback from 0 to 255, so 0.5 is read as
    // 127.5.
    device->SetChannelPlaybackProgress(tree->GetSoundChannel(0), 0.5f);
    EXPECT_EQ(Call(kNativeAPI_hud_getSoundPlaybackProgress, {u, zero}), "n127.5");
    Call(kNativeAPI_hud_resumeSound, {u, zero});
    EXPECT_EQ(Call(kNativeAPI_hud_isSoundPaused, {u, zero}), "b0");
    Call(kNativeAPI_hud_stopSound, {u, zero});
    EXPECT_EQ(Call(kNativeAPI_hud_isSoundPlaying, {u, zero}), "b0");
    // A stopped sound has no progress left, although it stood at the middle just before.
    EXPECT_EQ(Call(kNativeAPI_hud_getSoundPlaybackProgress, {u, zero}), "n0");
    Call(kNativeAPI_hud_playSound, {u, zero, NativeNumber(255), NativeBoolean(true)});
    Call(kNativeAPI_hud_stopAllSounds, {u});
    EXPECT_EQ(Call(kNativeAPI_hud_isSoundPlaying, {u, zero}), "b0");
    // stopAllSounds not only silences the sound, it also leaves the HUD without any channel.
    EXPECT_EQ(tree->GetSoundChannelCount(), 0u);

    // The bank is taken off the HUD before the test gives back its references to the bank and the
    // sound, so the tree does not go on using a bank the test has let go of.
    tree->SetSoundBank(nullptr);
    bank->Release();
    sound->Release();
}

// Positions, sizes, colours and the corner radius in the units of the interface, and what
// they store.
TEST_F(NativeHUDTest, PropertiesConvertBetweenTheirUnitsAndTheStoredOnes)
{
    HUDElement *c = New(kHUDComponentLabel);
    const QelX::AIVariable h = On(c);
    // A new component sits at the stored position 0, 0, which is the centre, 50, 50.
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentPosition, {h}), "n50 n50");
    // Positions are shifted as well as scaled: 0 / 50 - 1 = -1 and 100 / 50 - 1 = 1.
    Call(kNativeAPI_hud_setComponentPosition, {h, NativeNumber(0), NativeNumber(100)});
    EXPECT_EQ(c->position.x, -1.0f);
    EXPECT_EQ(c->position.y, 1.0f);
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentPosition, {h}), "n0 n100");
    // Sizes are only scaled, with no shift: 100 / 50 = 2 is the full width of the viewport and 50
    // / 50 = 1 half its height.
    Call(kNativeAPI_hud_setComponentSize, {h, NativeNumber(100), NativeNumber(50)});
    EXPECT_EQ(c->size.x, 2.0f);
    EXPECT_EQ(c->size.y, 1.0f);
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentSize, {h}), "n100 n50");

    // The colours and the angle of a component nothing has changed yet. These checks must stay
    // ahead of the setters below.
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentBackgroundColor, {h}), "n68 n68 n68 n204");
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentForegroundColor, {h}), "n255 n255 n255 n255");
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentBorderColor, {h}), "n0 n0 n0 n255");
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentShapeEllipseMaxAngle, {h}), "n360");
    // Each channel keeps its low 8 bits, so 300 becomes 300 - 256 = 44, or 0x2C. Red is in the
    // highest byte and alpha in the lowest: FF, 80, 00, 2C.
    Call(kNativeAPI_hud_setComponentBackgroundColor,
         {h, NativeNumber(255), NativeNumber(128), NativeNumber(0), NativeNumber(300)});
    EXPECT_EQ(c->backgroundColor, 0xFF80002Cu);
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentBackgroundColor, {h}), "n255 n128 n0 n44");
    // The edges of the channel conversion: 256 wraps to 0, -5 gives 0 and not 251, 1.9 loses its
    // fraction and gives 1, and a NaN gives 0. Only the blue byte is set, hence 0x00000100.
    Call(kNativeAPI_hud_setComponentBorderColor, {h, NativeNumber(256), NativeNumber(-5), NativeNumber(1.9f),
                                                  NativeNumber(std::numeric_limits<f32>::quiet_NaN())});
    EXPECT_EQ(c->borderColor, 0x00000100u);

    // The percent is first cut to its low 8 bits and then limited to 50. So 60 is stored as 0.5,
    // while 300 first becomes 44 and is stored as 0.44; with the limit applied first it would be
    // 0.5. A negative value gives 0.
    const struct
    {
        f32 percent, stored;
    } radii[] = {{-10, 0.0f}, {30, 0.3f}, {50, 0.5f}, {60, 0.5f}, {300, 0.44f}, {0, 0.0f}};
    for (const auto &r : radii)
    {
        Call(kNativeAPI_hud_setComponentShapeRoundRectangleCornerRadius, {h, NativeNumber(r.percent)});
        EXPECT_FLOAT_EQ(c->cornerRadius, r.stored) << r.percent;
    }
    // The loop ends with a radius of 0, so the getter is tried on a value written directly: 0.5 *
    // 100 = 50.
    c->cornerRadius = 0.5f;
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentShapeRoundRectangleCornerRadius, {h}), "n50");

    // Bytes keep their low 8 bits; the z order re-sorts through the component.
    Call(kNativeAPI_hud_setComponentZOrder, {h, NativeNumber(300)});
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentZOrder, {h}), "n44");
    // 256 has no bits in the low byte and so turns the opacity to 0 instead of full. In the same
    // way 257 becomes addressing mode 1 below.
    Call(kNativeAPI_hud_setComponentOpacity, {h, NativeNumber(256)});
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentOpacity, {h}), "n0");
    Call(kNativeAPI_hud_setComponentBackgroundImageAddressingMode, {h, NativeNumber(0), NativeNumber(257)});
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentBackgroundImageAddressingMode, {h}), "n0 n1");
}

// The neutral results of a handle that names no component, also one of another kind (the
// user's, an action's), which is never used as a component.
TEST_F(NativeHUDTest, BadHandlesGiveTheNeutralResults)
{
    HUDElement *c = New(kHUDComponentLabel);
    const std::string before = HUDNativeSnapshot(c);
    // One handle that names nothing and two valid ones of other kinds. The user and the action
    // exist, so only the check of the kind keeps them from being used as components.
    const QelX::AIVariable others[] = {Bad(), OnUser(user), OnAction(tree->CreateAction(nullptr))};
    // The neutral results differ by callback: some give nil, others the values a component would
    // commonly have, such as 360 for the ellipse's end or 0 to 65535 for the display range. A
    // plug-in that gets numbers here cannot tell from them that the handle was bad.
    const struct
    {
        NativeAPIIdentifier identifier;
        const char *neutral;
    } getters[] = {
        {kNativeAPI_hud_getComponentType, "nil"},
        {kNativeAPI_hud_getComponentZOrder, "nil"},
        {kNativeAPI_hud_getComponentPosition, "n50 n50"},
        {kNativeAPI_hud_getComponentSize, "n0 n0"},
        {kNativeAPI_hud_getComponentBackgroundImageUVOffset, "n1 n1"},
        {kNativeAPI_hud_getComponentBackgroundImageUVScale, "n1 n1"},
        {kNativeAPI_hud_getComponentBackgroundImageAddressingMode, "n1 n1"},
        {kNativeAPI_hud_getComponentShapeEllipseMaxAngle, "n360"},
        {kNativeAPI_hud_getComponentScreenSpaceCenter, "nil nil"},
        {kNativeAPI_hud_getComponentScreenSpaceTopRightCorner, "nil nil"},
        {kNativeAPI_hud_getComponentTag, "nil"},
        {kNativeAPI_hud_getEditTextDisplayRange, "n0 n65535"},
        {kNativeAPI_hud_getLabelTextAlignment, "n0 n0"},
        {kNativeAPI_hud_getButtonOnClickAction, "nil"},
    };
    for (const QelX::AIVariable &other : others)
    {
        for (const auto &g : getters)
            EXPECT_EQ(Call(g.identifier, {other}), g.neutral)
                << Slot(g.identifier) << " " << NativeDescribe(other);
        // The bad handle takes each role in turn: the component to move, the target to match, and
        // the container. Only the container call's answer is checked, and the snapshot after the
        // loop shows that none of the three touched the label.
        Call(kNativeAPI_hud_setComponentContainer, {other, On(c)});
        Call(kNativeAPI_hud_matchComponentScreenSpaceCenter, {On(c), other});
        EXPECT_EQ(Call(kNativeAPI_hud_setComponentContainer, {On(c), other}), "b0");
    }
    EXPECT_EQ(HUDNativeSnapshot(c), before);
}

// A container must be a Container; a refused or missing one leaves the component where it was.
TEST_F(NativeHUDTest, ContainersTagsAndScreenSpacePoints)
{
    HUDElement *box = New(kHUDComponentContainer), *label = New(kHUDComponentLabel);
    HUDElement *c = New(kHUDComponentButton);
    EXPECT_EQ(Call(kNativeAPI_hud_setComponentContainer, {On(c), On(box)}), "b1");
    EXPECT_EQ(Resolved(kNativeAPI_hud_getComponentContainer, {On(c)}, kAIHandleHUDComponent), box);
    // Neither a label nor nil is accepted as a container. Passing nil does not detach the
    // component either; its parent stays the box.
    EXPECT_EQ(Call(kNativeAPI_hud_setComponentContainer, {On(c), On(label)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_hud_setComponentContainer, {On(c), NativeNil()}), "b0");
    EXPECT_EQ(c->GetParent(), box);
    // A container cannot hold itself, which would make a loop in the tree of parents. The two
    // checks after this show no parent and still just the one child.
    EXPECT_EQ(Call(kNativeAPI_hud_setComponentContainer, {On(box), On(box)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentContainer, {On(box)}), "nil");
    EXPECT_EQ(Call(kNativeAPI_hud_getContainerChildCount, {On(box)}), "n1");
    // A component that is no Container has 0 children, not nil.
    EXPECT_EQ(Call(kNativeAPI_hud_getContainerChildCount, {On(label)}), "n0");

    // A component made without a tag gives nil, one made with an empty tag gives an empty string.
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentTag, {On(label)}), "nil");
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentTag, {On(New(kHUDComponentLabel, ""))}), "s");
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentTag, {On(New(kHUDComponentLabel, "Named"))}), "sNamed");

    // A root component at the default position, half the viewport wide and high.
    HUDElement *root = New(kHUDComponentLabel);
    const QelX::AIVariable h = On(root);
    // Asked before a size is set: the centre depends on the position alone here.
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentScreenSpaceCenter, {h}), "n50 n50");
    root->size = {1.0f, 1.0f};
    // With a ratio of 1 the aspect plays no part in the corner checks that follow.
    tree->inverseAspectRatio = 1.0f;
    // The stored size 1 is 50 in interface units, so each corner is 25 away from the centre at 50.
    // The top corners have the larger y, 75, because y grows upwards.
    const struct
    {
        NativeAPIIdentifier identifier;
        const char *point;
    } corners[] = {
        {kNativeAPI_hud_getComponentScreenSpaceCenter, "n50 n50"},
        {kNativeAPI_hud_getComponentScreenSpaceBottomLeftCorner, "n25 n25"},
        {kNativeAPI_hud_getComponentScreenSpaceTopLeftCorner, "n25 n75"},
        {kNativeAPI_hud_getComponentScreenSpaceBottomRightCorner, "n75 n25"},
        {kNativeAPI_hud_getComponentScreenSpaceTopRightCorner, "n75 n75"},
    };
    for (const auto &corner : corners)
        EXPECT_EQ(Call(corner.identifier, {h}), corner.point) << Slot(corner.identifier);
    // An aspect-invariant box keeps its shape on a viewport twice as wide as high.
    root->flags |= kHUDFlagAspectInvariant;
    // Only the width is scaled by the ratio: 50 * 0.5 = 25, half of it is 12.5, so the right edge
    // moves from 75 to 62.5. The height is unchanged and the top stays at 75.
    tree->inverseAspectRatio = 0.5f;
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentScreenSpaceTopRightCorner, {h}), "n62.5 n75");
    // Matching moves the component's position point onto the other's corner.
    HUDElement *mover = New(kHUDComponentLabel);
    Call(kNativeAPI_hud_matchComponentScreenSpaceTopRightCorner, {On(mover), h});
    EXPECT_EQ(Call(kNativeAPI_hud_getComponentPosition, {On(mover)}), "n62.5 n75");
}

// The aspect flag and the text properties invalidate the text layout only when they change.
TEST_F(NativeHUDTest, TextLayoutIsInvalidatedOnlyByAChange)
{
    // An Edit is used for the whole table, including the setters named after labels, buttons and
    // checks, because those work on fields that every kind shares.
    HUDElement *c = New(kHUDComponentEdit);
    const QelX::AIVariable h = On(c);
    // For each setter a first set of arguments and a second one that must end as a different
    // stored value. The difference has to survive the conversion: the encoding 256 is cut to 0,
    // which still differs from the 1 before it.
    const struct
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> value, other;
    } setters[] = {
        {kNativeAPI_hud_setComponentAspectInvariant, {NativeBoolean(false)}, {NativeBoolean(true)}},
        {kNativeAPI_hud_setLabelTextHeight, {NativeNumber(40)}, {NativeNumber(41)}},
        {kNativeAPI_hud_setEditTextLetterSpacing, {NativeNumber(5)}, {NativeNumber(7)}},
        {kNativeAPI_hud_setCheckTextLineSpacing, {NativeNumber(5)}, {NativeNumber(9)}},
        {kNativeAPI_hud_setButtonTextAlignment,
         {NativeNumber(0), NativeNumber(0)},
         {NativeNumber(0), NativeNumber(4)}},
        {kNativeAPI_hud_setLabelTextCase, {NativeNumber(0)}, {NativeNumber(1)}},
        {kNativeAPI_hud_setCheckTextEncoding, {NativeNumber(0)}, {NativeNumber(1)}},
        {kNativeAPI_hud_setEditTextEncoding, {NativeNumber(1)}, {NativeNumber(256)}},
        {kNativeAPI_hud_setButtonTextDirection, {NativeNumber(0)}, {NativeNumber(1)}},
        {kNativeAPI_hud_setLabelTextDisplayRange,
         {NativeNumber(0), NativeNumber(65535)},
         {NativeNumber(0), NativeNumber(12)}},
        {kNativeAPI_hud_setEditTextMaxLength, {NativeNumber(1024)}, {NativeNumber(10)}},
        {kNativeAPI_hud_setEditSecure, {NativeBoolean(false)}, {NativeBoolean(true)}},
    };
    // A layout cache on the stack, marked valid, is lent to the component. A setter that
    // invalidates the layout clears the valid field, which the test can read directly.
    HUDTextLayoutCache cache = {1};
    c->textLayoutCache = &cache;
    for (const auto &s : setters)
    {
        std::vector<QelX::AIVariable> arguments = {h};
        arguments.insert(arguments.end(), s.value.begin(), s.value.end());
        Call(s.identifier, arguments); // now the value is stored, whatever it was
        // The first call may or may not have changed the value, so the mark is set again before
        // the call that counts.
        cache.valid = 1;
        Call(s.identifier, arguments);
        EXPECT_EQ(cache.valid, 1u) << Slot(s.identifier) << ": the same value";
        // Drops the values and keeps the handle at the front, so the second set can be appended.
        arguments.resize(1);
        arguments.insert(arguments.end(), s.other.begin(), s.other.end());
        Call(s.identifier, arguments);
        EXPECT_EQ(cache.valid, 0u) << Slot(s.identifier) << ": a new value";
    }
    // Antialiasing changes no layout.
    cache.valid = 1;
    Call(kNativeAPI_hud_enableEditTextAntialiasing, {h, NativeBoolean(true)});
    EXPECT_EQ(cache.valid, 1u);
    // The component outlives this function's local cache, so the pointer must be taken back before
    // the test returns.
    c->textLayoutCache = nullptr;
}

// The text callbacks carry the names of component kinds, but most work on shared fields, which
// this test shows by setting through one name and reading through another. The edit cursor is an
// exception and works on Edits only. The last parts cover the action slots and the antialiasing
// flag.
TEST_F(NativeHUDTest, TextPropertiesEditCursorAndActionSlots)
{
    HUDElement *label = New(kHUDComponentLabel);
    const QelX::AIVariable l = On(label);
    // The defaults of a new component, read through the names of three different kinds although
    // this is a label.
    EXPECT_EQ(Call(kNativeAPI_hud_getLabelTextHeight, {l}), "n50");
    EXPECT_EQ(Call(kNativeAPI_hud_getButtonTextLetterSpacing, {l}), "n5");
    EXPECT_EQ(Call(kNativeAPI_hud_getEditTextLineSpacing, {l}), "n5");
    Call(kNativeAPI_hud_setLabelTextHeight, {l, NativeNumber(40)});
    EXPECT_EQ(Call(kNativeAPI_hud_getLabelTextHeight, {l}), "n40");
    EXPECT_EQ(Call(kNativeAPI_hud_getCheckTextHeight, {l}), "n40") << "one field for every kind";
    // The range is kept in 16 bits: 70000 - 65536 = 4464, and a negative number becomes 0 and does
    // not wrap to 65535.
    Call(kNativeAPI_hud_setLabelTextDisplayRange, {l, NativeNumber(70000), NativeNumber(-1)});
    EXPECT_EQ(label->displayRangeFirst, 4464u);
    EXPECT_EQ(label->displayRangeLast, 0u);
    EXPECT_EQ(Call(kNativeAPI_hud_getEditTextDisplayRange, {l}), "n4464 n0");
    // The alignment is kept in 8 bits: 258 - 256 = 2, while 4 is stored as it is.
    Call(kNativeAPI_hud_setEditTextAlignment, {l, NativeNumber(258), NativeNumber(4)});
    EXPECT_EQ(Call(kNativeAPI_hud_getCheckTextAlignment, {l}), "n2 n4");

    // The edit cursor: edits only, in characters of a UTF-8 text.
    label->SetText(String("abc"));
    EXPECT_EQ(Call(kNativeAPI_hud_getEditCursorPosition, {l}), "n0");
    Call(kNativeAPI_hud_setEditCursorPosition, {l, NativeNumber(2)});
    EXPECT_EQ(label->editCursor, 0u);
    EXPECT_EQ(Call(kNativeAPI_hud_getEditTextBeforeCursor, {l}), "s");
    HUDElement *edit = New(kHUDComponentEdit);
    const QelX::AIVariable e = On(edit);
    // The encoding is set to UTF-8 before the text and the cursor are used, because a position is
    // counted in characters only then.
    Call(kNativeAPI_hud_setEditTextEncoding, {e, NativeNumber(1)});
    edit->SetEditText(String("h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC!"));
    const struct
    {
        f32 position;
        u16 byte;
        const char *before, *after;
    } cursors[] = {
        {7, 8, "h\xC3\xA9llo w", "\xC3\xB6rld \xE2\x82\xAC!"},
        {13, 17, "h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC", "!"},
        {0, 0, "", "h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC!"},
        {65536 + 2, 3, "h\xC3\xA9", "llo w\xC3\xB6rld \xE2\x82\xAC!"},
    };
    for (const auto &k : cursors)
    {
        Call(kNativeAPI_hud_setEditCursorPosition, {e, NativeNumber(k.position)});
        EXPECT_EQ(edit->editCursor, k.byte) << k.position;
        // The callback must return the wrapped position in characters, not the byte offset that
        // the component stores.
        const u16 position = u16(u32(k.position) & 0xFFFFu);
        EXPECT_EQ(Call(kNativeAPI_hud_getEditCursorPosition, {e}), "n" + std::to_string(position));
        EXPECT_EQ(Call(kNativeAPI_hud_getEditTextBeforeCursor, {e}), std::string("s") + k.before);
        EXPECT_EQ(Call(kNativeAPI_hud_getEditTextAfterCursor, {e}), std::string("s") + k.after);
    }
    // Making the edit secure changes no text: getEditText still gives it in clear.
    Call(kNativeAPI_hud_setEditSecure, {e, NativeBoolean(true)});
    EXPECT_EQ(Call(kNativeAPI_hud_isEditSecure, {e}), "b1");
    EXPECT_EQ(Call(kNativeAPI_hud_getEditText, {e}), "sh\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC!");

    // Action slots: a bad action keeps the earlier one; the button's names reach a check's.
    HUDElement *button = New(kHUDComponentButton), *check = New(kHUDComponentCheck);
    HUDAction *click = tree->CreateAction(nullptr), *clicked = tree->CreateAction(nullptr);
    // The two calls after this pass a handle that names nothing and a component where an action
    // belongs. Both are ignored, and the getter still finds the first action.
    Call(kNativeAPI_hud_setButtonOnClickAction, {On(button), OnAction(click)});
    Call(kNativeAPI_hud_setButtonOnClickAction, {On(button), Bad()});
    Call(kNativeAPI_hud_setButtonOnClickAction, {On(button), On(check)});
    Call(kNativeAPI_hud_setButtonOnClickedAction, {On(button), OnAction(clicked)});
    EXPECT_EQ(Resolved(kNativeAPI_hud_getButtonOnClickAction, {On(button)}, kAIHandleHUDAction), click);
    EXPECT_EQ(Resolved(kNativeAPI_hud_getButtonOnClickedAction, {On(button)}, kAIHandleHUDAction), clicked);
    // The check has no action yet, so this must be nil although the button already has one. The
    // next call fills the check's own slot.
    EXPECT_EQ(Call(kNativeAPI_hud_getButtonOnClickAction, {On(check)}), "nil");
    Call(kNativeAPI_hud_setButtonOnClickAction, {On(check), OnAction(click)});
    EXPECT_EQ(check->firstKindAction.action, click) << "the check's on-checked action";
    Call(kNativeAPI_hud_setCheckOnUncheckedAction, {On(check), OnAction(clicked)});
    // An edit's on-changed action and a check's on-unchecked action are stored in the same field,
    // secondKindAction, each in its own component.
    Call(kNativeAPI_hud_setEditOnChangedAction, {e, OnAction(clicked)});
    EXPECT_EQ(check->secondKindAction.action, clicked);
    EXPECT_EQ(edit->secondKindAction.action, clicked);
    Call(kNativeAPI_hud_setCheckState, {On(check), NativeBoolean(true)});
    EXPECT_EQ(Call(kNativeAPI_hud_getCheckState, {On(check)}), "b1");
    // The button still had this action in its slot. After the destruction the getter must answer
    // nil and not a handle to the dead action.
    tree->DestroyAction(click);
    EXPECT_EQ(Call(kNativeAPI_hud_getButtonOnClickAction, {On(button)}), "nil") << "a destroyed action";

    // One antialiasing callback under every kind's names, a List's too.
    HUDElement *list = New(kHUDComponentList);
    ASSERT_EQ(
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_hud_enableListTextAntialiasing)),
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_hud_enableLabelTextAntialiasing)));
    // The flag is cleared first, so that the enabling call has something to change whatever the
    // default is.
    list->flags &= ~u32(kHUDFlagTextAntialiasing);
    Call(kNativeAPI_hud_enableListTextAntialiasing, {On(list), NativeBoolean(true)});
    EXPECT_TRUE(list->flags & kHUDFlagTextAntialiasing);
    EXPECT_EQ(Call(kNativeAPI_hud_isLabelTextAntialiasingEnabled, {On(list)}), "b1");
    Call(kNativeAPI_hud_enableButtonTextAntialiasing, {On(list), NativeBoolean(false)});
    EXPECT_EQ(Call(kNativeAPI_hud_isListTextAntialiasingEnabled, {On(list)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_hud_getLabelTextTotalLineCount, {On(list)}), "n0") << "no font";
}

// The event type numbers run in another order than the slots are stored: the action stored
// for type 7 is the one the routing runs when the component gains the focus.
TEST_F(NativeHUDTest, EventHandlersFollowTheirTypeNumbers)
{
    HUDElement *c = New(kHUDComponentButton);
    // The component must be visible, active and focusable, or setFocus below would refuse it and
    // the gain action could not run.
    c->flags |= kHUDFlagVisible | kHUDFlagActive | kHUDFlagFocusable;
    c->size = {1.0f, 1.0f};
    HUDAction *enter = tree->CreateAction(nullptr), *gain = tree->CreateAction(nullptr);
    const QelX::AIVariable h = On(c);
    // The snapshot leaves out the event actions, so it stays equal even when handlers are added
    // and shows that nothing else changes.
    const std::string before = HUDNativeSnapshot(c);
    // Type numbers outside the known ones, below, above and far too large, are ignored. The loop
    // over all slots checks that none of them landed in a neighbouring slot.
    for (const f32 type : {0.0f, 9.0f, -1.0f, 4294967296.0f + 5.0f})
        Call(kNativeAPI_hud_addComponentEventHandler, {h, NativeNumber(type), OnAction(enter)});
    for (const HUDActionLink &slot : c->eventActions)
        EXPECT_EQ(slot.action, nullptr);
    // Type 5 goes to the mouse-enter slot and type 7, further down, to the gain-focus slot. The
    // test reads the slots by their own constants, so a change in either order shows up here.
    Call(kNativeAPI_hud_addComponentEventHandler, {h, NativeNumber(5), OnAction(enter)});
    EXPECT_EQ(c->eventActions[kHUDEventMouseEnter].action, enter);
    // This differs from the button's action setter, where a bad action leaves the earlier one in
    // place.
    Call(kNativeAPI_hud_addComponentEventHandler, {h, NativeNumber(5), Bad()});
    EXPECT_EQ(c->eventActions[kHUDEventMouseEnter].action, nullptr) << "a bad action clears the slot";
    Call(kNativeAPI_hud_addComponentEventHandler, {h, NativeNumber(7), OnAction(gain)});
    EXPECT_EQ(c->eventActions[kHUDEventGainFocus].action, gain);
    EXPECT_EQ(HUDNativeSnapshot(c), before);

    InputDevice *device = DeviceContext::Get().inputDevice;
    ASSERT_TRUE(device->EnableMouse());
    // The focus is given first and the input routed afterwards, and the action is looked for only
    // then. The enter action must not run, because its slot was cleared above.
    EXPECT_EQ(Call(kNativeAPI_hud_setFocus, {h}), "b1");
    device->Update();
    tree->UpdateFromInput(false);
    EXPECT_TRUE(tree->IsActionRunning(gain));
    EXPECT_FALSE(tree->IsActionRunning(enter));

    // Removing type 8 must leave the slot of type 7 alone; only the matching number clears it.
    Call(kNativeAPI_hud_removeComponentEventHandler, {h, NativeNumber(8)});
    EXPECT_EQ(c->eventActions[kHUDEventGainFocus].action, gain);
    Call(kNativeAPI_hud_removeComponentEventHandler, {h, NativeNumber(7)});
    EXPECT_EQ(c->eventActions[kHUDEventGainFocus].action, nullptr);
}

// Each callback gives what its script function gives: getters on the same components, and
// setters on two fresh components of one kind, one through each, which end alike.
TEST_F(NativeHUDTest, TwinsGiveTheSameResults)
{
    // The tags double as the names of Lua locals in the tables below, which is why they are single
    // letters.
    HUDElement *label = New(kHUDComponentLabel, "L"), *edit = New(kHUDComponentEdit, "E");
    HUDElement *check = New(kHUDComponentCheck, "C"), *box = New(kHUDComponentContainer, "K");
    New(kHUDComponentButton, "B");
    // The check gets a parent, so the container getter has a component to name and the corner
    // getters also see a nested component.
    box->AddChild(check);
    // Values away from the defaults, so that a callback that returns a default or mixes up two
    // fields differs from its script function.
    label->position = {0.25f, -0.5f};
    label->size = {0.5f, 0.3f};
    label->rotation = 0.7f;
    label->SetText(String("Hi"));
    // The encoding comes before the text and the cursor. The text has characters of two bytes, so
    // a mix-up of characters and bytes would change the cursor results.
    edit->SetEditTextEncoding(1);
    edit->SetEditText(String("d\xC3\xA9j\xC3\xA0 vu"));
    edit->SetEditCursorPosition(3, true);
    check->SetCheckState(true);
    tree->inverseAspectRatio = 0.75f;
    // A script function and its callback, with the arguments as Lua text. The same text goes into
    // both calls, so the two cannot drift apart.
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    // Rows with nil as the argument compare the neutral results of both sides. The expected values
    // are not written down; it only matters that the two agree.
    const Case getters[] = {
        {"getComponentCount", kNativeAPI_hud_getComponentCount, "u"},
        {"getActionCount", kNativeAPI_hud_getActionCount, "u"},
        {"checkValidity", kNativeAPI_hud_checkValidity, "u"},
        {"getCursorPosition", kNativeAPI_hud_getCursorPosition, "u"},
        {"getCursorPosition", kNativeAPI_hud_getCursorPosition, "nil"},
        {"getSoundName", kNativeAPI_hud_getSoundName, "u, 0"},
        {"isSoundPlaying", kNativeAPI_hud_isSoundPlaying, "u, 0"},
        {"getUnderCursorListItem", kNativeAPI_hud_getUnderCursorListItem, "u"},
        {"getComponentType", kNativeAPI_hud_getComponentType, "K"},
        {"getComponentType", kNativeAPI_hud_getComponentType, "nil"},
        {"getComponentZOrder", kNativeAPI_hud_getComponentZOrder, "L"},
        {"getComponentOrigin", kNativeAPI_hud_getComponentOrigin, "L"},
        {"getComponentPosition", kNativeAPI_hud_getComponentPosition, "L"},
        {"getComponentSize", kNativeAPI_hud_getComponentSize, "L"},
        {"getComponentRotation", kNativeAPI_hud_getComponentRotation, "L"},
        {"getComponentOpacity", kNativeAPI_hud_getComponentOpacity, "L"},
        {"isComponentVisible", kNativeAPI_hud_isComponentVisible, "L"},
        {"isComponentActive", kNativeAPI_hud_isComponentActive, "E"},
        {"getComponentBackgroundImageName", kNativeAPI_hud_getComponentBackgroundImageName, "L"},
        {"getComponentBackgroundColor", kNativeAPI_hud_getComponentBackgroundColor, "L"},
        {"getComponentForegroundColor", kNativeAPI_hud_getComponentForegroundColor, "nil"},
        {"getComponentBorderColor", kNativeAPI_hud_getComponentBorderColor, "L"},
        {"getComponentFillMode", kNativeAPI_hud_getComponentFillMode, "L"},
        {"getComponentBlendMode", kNativeAPI_hud_getComponentBlendMode, "L"},
        {"getComponentShapeType", kNativeAPI_hud_getComponentShapeType, "L"},
        {"getComponentShapeRoundRectangleCornerRadius",
         kNativeAPI_hud_getComponentShapeRoundRectangleCornerRadius, "L"},
        {"getComponentShapeEllipseMinAngle", kNativeAPI_hud_getComponentShapeEllipseMinAngle, "L"},
        {"getComponentShapeEllipseMaxAngle", kNativeAPI_hud_getComponentShapeEllipseMaxAngle, "L"},
        {"getComponentShapeEllipseMaxAngle", kNativeAPI_hud_getComponentShapeEllipseMaxAngle, "nil"},
        {"getComponentBackgroundImageUVOffset", kNativeAPI_hud_getComponentBackgroundImageUVOffset, "L"},
        {"getComponentBackgroundImageUVOffset", kNativeAPI_hud_getComponentBackgroundImageUVOffset, "nil"},
        {"getComponentBackgroundImageUVScale", kNativeAPI_hud_getComponentBackgroundImageUVScale, "L"},
        {"getComponentBackgroundImageAddressingMode",
         kNativeAPI_hud_getComponentBackgroundImageAddressingMode, "L"},
        {"getComponentTag", kNativeAPI_hud_getComponentTag, "E"},
        {"getContainerChildCount", kNativeAPI_hud_getContainerChildCount, "K"},
        {"getComponentScreenSpaceCenter", kNativeAPI_hud_getComponentScreenSpaceCenter, "L"},
        {"getComponentScreenSpaceBottomLeftCorner", kNativeAPI_hud_getComponentScreenSpaceBottomLeftCorner,
         "C"},
        {"getComponentScreenSpaceTopLeftCorner", kNativeAPI_hud_getComponentScreenSpaceTopLeftCorner, "L"},
        {"getComponentScreenSpaceBottomRightCorner", kNativeAPI_hud_getComponentScreenSpaceBottomRightCorner,
         "L"},
        {"getComponentScreenSpaceTopRightCorner", kNativeAPI_hud_getComponentScreenSpaceTopRightCorner,
         "nil"},
        {"getLabelText", kNativeAPI_hud_getLabelText, "L"},
        {"getEditText", kNativeAPI_hud_getEditText, "E"},
        {"getButtonText", kNativeAPI_hud_getButtonText, "nil"},
        {"getLabelTextHeight", kNativeAPI_hud_getLabelTextHeight, "L"},
        {"getEditTextLetterSpacing", kNativeAPI_hud_getEditTextLetterSpacing, "E"},
        {"getCheckTextLineSpacing", kNativeAPI_hud_getCheckTextLineSpacing, "C"},
        {"getButtonTextAlignment", kNativeAPI_hud_getButtonTextAlignment, "L"},
        {"getLabelTextCase", kNativeAPI_hud_getLabelTextCase, "L"},
        {"getEditTextEncoding", kNativeAPI_hud_getEditTextEncoding, "E"},
        {"getCheckTextDirection", kNativeAPI_hud_getCheckTextDirection, "C"},
        {"getLabelTextDisplayRange", kNativeAPI_hud_getLabelTextDisplayRange, "L"},
        {"getEditTextDisplayRange", kNativeAPI_hud_getEditTextDisplayRange, "nil"},
        {"getEditTextMaxLength", kNativeAPI_hud_getEditTextMaxLength, "E"},
        {"getLabelFontName", kNativeAPI_hud_getLabelFontName, "L"},
        {"isLabelTextAntialiasingEnabled", kNativeAPI_hud_isLabelTextAntialiasingEnabled, "L"},
        {"isListTextAntialiasingEnabled", kNativeAPI_hud_isListTextAntialiasingEnabled, "E"},
        {"getLabelTextTotalLineCount", kNativeAPI_hud_getLabelTextTotalLineCount, "L"},
        {"isEditSecure", kNativeAPI_hud_isEditSecure, "E"},
        {"getEditCursorPosition", kNativeAPI_hud_getEditCursorPosition, "E"},
        {"getEditCursorPosition", kNativeAPI_hud_getEditCursorPosition, "L"},
        {"getEditTextBeforeCursor", kNativeAPI_hud_getEditTextBeforeCursor, "E"},
        {"getEditTextAfterCursor", kNativeAPI_hud_getEditTextAfterCursor, "E"},
        {"getCheckState", kNativeAPI_hud_getCheckState, "C"},
    };
    const std::vector<const char *> tags = {"L", "E", "C", "K", "B"};
    for (const Case &t : getters)
    {
        // Both calls are in one script, with nothing between them that changes the HUD, so they
        // see the same state. The first line is the callback's and the second the script
        // function's.
        const Lines traced = Lua("trace ( qeltest.call ( " + Slot(t.identifier) + ", " + t.arguments +
                                     " ) )\ntrace ( hud." + t.function + " ( " + t.arguments + " ) )",
                                 tags);
        // Must be an ASSERT, because the next line indexes both entries. A call that raises an
        // error would leave fewer lines.
        ASSERT_EQ(traced.size(), 2u) << t.function;
        EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
    }
    // Handle results name the same component or action.
    const Case handles[] = {
        {"getComponentContainer", kNativeAPI_hud_getComponentContainer, "C"},
        {"getFocusedComponent", kNativeAPI_hud_getFocusedComponent, "u"},
        {"getComponentAtPoint", kNativeAPI_hud_getComponentAtPoint, "u, 62, 25"},
        {"getComponentAtPoint", kNativeAPI_hud_getComponentAtPoint, "u, 0, 0"},
    };
    for (const Case &t : handles)
    {
        // The two handles are turned into tags before tracing, since two handles to one component
        // need not print alike.
        const Lines traced = Lua("trace ( hud.getComponentTag ( qeltest.call ( " + Slot(t.identifier) + ", " +
                                     t.arguments + " ) ) )\ntrace ( hud.getComponentTag ( hud." + t.function +
                                     " ( " + t.arguments + " ) ) )",
                                 tags);
        ASSERT_EQ(traced.size(), 2u) << t.function;
        EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
    }

    // Like Case, with the kind of component to create. The arguments leave out the component,
    // which is put in front of them when the script is built.
    struct SetterCase
    {
        u8 kind;
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    };
    // Many values sit at the edges of the conversions: numbers over 8 or 16 bits, negative ones,
    // 0/0 as a NaN, a number given as a string, and nil or 1 where a boolean belongs. One
    // container row passes a label, which both sides have to refuse.
    const SetterCase setters[] = {
        {kHUDComponentLabel, "setComponentZOrder", kNativeAPI_hud_setComponentZOrder, "300"},
        {kHUDComponentLabel, "setComponentContainer", kNativeAPI_hud_setComponentContainer, "K"},
        {kHUDComponentLabel, "setComponentContainer", kNativeAPI_hud_setComponentContainer, "L"},
        {kHUDComponentLabel, "setComponentOrigin", kNativeAPI_hud_setComponentOrigin, "7"},
        {kHUDComponentLabel, "setComponentPosition", kNativeAPI_hud_setComponentPosition, "12.5, -40"},
        {kHUDComponentLabel, "setComponentSize", kNativeAPI_hud_setComponentSize, "33, 0/0"},
        {kHUDComponentLabel, "setComponentOpacity", kNativeAPI_hud_setComponentOpacity, "-4"},
        {kHUDComponentLabel, "setComponentVisible", kNativeAPI_hud_setComponentVisible, "false"},
        {kHUDComponentLabel, "setComponentActive", kNativeAPI_hud_setComponentActive, "nil"},
        {kHUDComponentLabel, "setComponentBackgroundColor", kNativeAPI_hud_setComponentBackgroundColor,
         "1, 2.9, 300, -1"},
        {kHUDComponentLabel, "setComponentForegroundColor", kNativeAPI_hud_setComponentForegroundColor,
         "255, 0, 128, 64"},
        {kHUDComponentLabel, "setComponentBorderColor", kNativeAPI_hud_setComponentBorderColor,
         "'12', 4, 5, 6"},
        {kHUDComponentLabel, "setComponentFillMode", kNativeAPI_hud_setComponentFillMode, "2"},
        {kHUDComponentLabel, "setComponentBlendMode", kNativeAPI_hud_setComponentBlendMode, "3"},
        {kHUDComponentLabel, "setComponentShapeType", kNativeAPI_hud_setComponentShapeType, "1"},
        {kHUDComponentLabel, "setComponentShapeRoundRectangleCornerRadius",
         kNativeAPI_hud_setComponentShapeRoundRectangleCornerRadius, "300"},
        {kHUDComponentLabel, "setComponentShapeEllipseMinAngle",
         kNativeAPI_hud_setComponentShapeEllipseMinAngle, "-45"},
        {kHUDComponentLabel, "setComponentShapeEllipseMaxAngle",
         kNativeAPI_hud_setComponentShapeEllipseMaxAngle, "720"},
        {kHUDComponentLabel, "setComponentOpacityWaveModifier",
         kNativeAPI_hud_setComponentOpacityWaveModifier, "2, 0.5, 0.25, 1, 3"},
        {kHUDComponentLabel, "setComponentAspectInvariant", kNativeAPI_hud_setComponentAspectInvariant,
         "true"},
        {kHUDComponentLabel, "setComponentIgnoredByMouse", kNativeAPI_hud_setComponentIgnoredByMouse, "1"},
        {kHUDComponentLabel, "setComponentAdjustedToNearestPixels",
         kNativeAPI_hud_setComponentAdjustedToNearestPixels, "true"},
        {kHUDComponentLabel, "setComponentBackgroundImageUVOffset",
         kNativeAPI_hud_setComponentBackgroundImageUVOffset, "0.5, -2"},
        {kHUDComponentLabel, "setComponentBackgroundImageUVScale",
         kNativeAPI_hud_setComponentBackgroundImageUVScale, "3, 4"},
        {kHUDComponentLabel, "setComponentBackgroundImageAddressingMode",
         kNativeAPI_hud_setComponentBackgroundImageAddressingMode, "0, 513"},
        {kHUDComponentLabel, "matchComponentScreenSpaceTopLeftCorner",
         kNativeAPI_hud_matchComponentScreenSpaceTopLeftCorner, "L"},
        {kHUDComponentLabel, "matchComponentScreenSpaceBottomRightCorner",
         kNativeAPI_hud_matchComponentScreenSpaceBottomRightCorner, "C"},
        {kHUDComponentLabel, "setLabelTextHeight", kNativeAPI_hud_setLabelTextHeight, "40"},
        {kHUDComponentEdit, "setEditTextLetterSpacing", kNativeAPI_hud_setEditTextLetterSpacing, "7.5"},
        {kHUDComponentCheck, "setCheckTextLineSpacing", kNativeAPI_hud_setCheckTextLineSpacing, "-3"},
        {kHUDComponentButton, "setButtonTextAlignment", kNativeAPI_hud_setButtonTextAlignment, "258, 4"},
        {kHUDComponentLabel, "setLabelTextCase", kNativeAPI_hud_setLabelTextCase, "1"},
        {kHUDComponentCheck, "setCheckTextEncoding", kNativeAPI_hud_setCheckTextEncoding, "257"},
        {kHUDComponentEdit, "setEditTextEncoding", kNativeAPI_hud_setEditTextEncoding, "1"},
        {kHUDComponentButton, "setButtonTextDirection", kNativeAPI_hud_setButtonTextDirection, "1"},
        {kHUDComponentEdit, "setEditTextDisplayRange", kNativeAPI_hud_setEditTextDisplayRange, "70000, -1"},
        {kHUDComponentEdit, "setEditTextMaxLength", kNativeAPI_hud_setEditTextMaxLength, "65537"},
        {kHUDComponentEdit, "setEditSecure", kNativeAPI_hud_setEditSecure, "true"},
        {kHUDComponentCheck, "setCheckState", kNativeAPI_hud_setCheckState, "1"},
        {kHUDComponentList, "enableListTextAntialiasing", kNativeAPI_hud_enableListTextAntialiasing, "true"},
        {kHUDComponentLabel, "enableLabelTextAntialiasing", kNativeAPI_hud_enableLabelTextAntialiasing,
         "false"},
        {kHUDComponentEdit, "setEditCursorPosition", kNativeAPI_hud_setEditCursorPosition, "2"},
        {kHUDComponentLabel, "setEditCursorPosition", kNativeAPI_hud_setEditCursorPosition, "2"},
    };
    for (const SetterCase &s : setters)
    {
        // Two fresh components for each row, so no earlier setter can hide a difference. They
        // differ in their tags, which the snapshot does not contain.
        HUDElement *native = New(s.kind, "N"), *script = New(s.kind, "S");
        // Both start with the same UTF-8 text, so that the rows that set the edit cursor have
        // characters to move over.
        for (HUDElement *c : {native, script})
        {
            c->SetText(String("d\xC3\xA9j\xC3\xA0"));
            c->textEncoding = 1;
        }
        // The callback changes N and the script function S within one run. L, C and K are there
        // because some rows use them as a container or as the target to match.
        Lua("qeltest.call ( " + Slot(s.identifier) + ", N, " + s.arguments + " )\nhud." + s.function +
                " ( S, " + s.arguments + " )",
            {"L", "C", "K", "N", "S"});
        EXPECT_EQ(HUDNativeSnapshot(native), HUDNativeSnapshot(script))
            << s.function << " ( " << s.arguments << " )";
        // The pair must go before the next round, because hud.getComponent looks components up by
        // tag and the next pair uses N and S again.
        tree->DestroyComponent(native);
        tree->DestroyComponent(script);
    }
}
