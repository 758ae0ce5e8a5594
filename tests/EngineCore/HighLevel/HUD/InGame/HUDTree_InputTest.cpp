// The input routing, driven by input injected into the kernel's input device: hover, press,
// drag and click over Buttons, Checks, Lists and Sliders, focus, the modal stack, typing,
// the cursor, touches, joypads and the pick ray.
#include <cmath>
#include <cstring>
#include <string>

#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/InGame/HUDInputFixture.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Drives a HUD tree through the kernel's input device and checks the actions, focus, capture and
// values that the routing produces. The helpers build components with marker actions. MoveTo,
// Button and Click inject pointer input and have it routed, so checks can follow directly, while
// Frame routes what a test has pushed or set itself. Ran answers for the latest routing, so an
// action that ran a frame earlier no longer counts and must be checked before the next step. Touch
// comparison, joypad delay, key mapping and rounding are tested directly on HUDInputSnapshot and
// HUDTree's static functions.
class HUDTreeInputTest : public HUDInputFixture
{
  protected:
    // A Button with its four pointer actions.
    struct ButtonActions
    {
        HUDElement *button;
        // click runs at the press and clicked at a release over the same Button, so one full click
        // runs them in two successive routings.
        HUDAction *enter, *leave, *click, *clicked;
    };
    ButtonActions NewButton(Vector2 position)
    {
        // The members are filled in declaration order, so the four markers land as enter, leave,
        // click and clicked. Reordering the struct's fields would silently swap the events a test
        // observes.
        ButtonActions b = {Box(kHUDComponentButton, position, {0.4f, 0.4f}), Marker(), Marker(), Marker(),
                           Marker()};
        b.button->eventActions[kHUDEventMouseEnter].Set(b.enter);
        b.button->eventActions[kHUDEventMouseLeave].Set(b.leave);
        // The kind actions take their meaning from the component. For a Button the first is
        // on-click and the second on-clicked, for a Check they are checked and unchecked, and for
        // a List the first reports a selection change.
        b.button->firstKindAction.Set(b.click);
        b.button->secondKindAction.Set(b.clicked);
        return b;
    }
    // A component made from a template record, as a game author makes it, with its on-changed
    // action: the record's first action name, here "changed" (range 0 to 255 for a Slider).
    HUDElement *FromTemplate(u8 kind, Vector2 position, Vector2 size, HUDAction *&changed)
    {
        Resource *resource = nullptr;
        // On failure changed is left untouched, so callers start it at nullptr and assert on both
        // results before using them.
        if (!HUDTemplate::Create(&resource))
            return nullptr;
        HUDTemplate *hudTemplate = static_cast<HUDTemplate *>(resource);
        HUDTemplateComponent *record = hudTemplate->CreateComponent(String("c"), kind);
        hudTemplate->CreateAction(String("changed"));
        record->flags = kHUDFlagVisible | kHUDFlagActive;
        record->opacity = 255;
        record->position = position;
        record->size = size;
        record->sliderMaximum = 255;
        // The link is by name: this has to match the CreateAction name above for the component to
        // find its on-changed action.
        record->firstAction = String("changed");
        // The counter gives each instantiation its own prefix, t0, t1 and so on, so a test can
        // make several components although the template's names stay the same.
        const std::string prefix = "t" + std::to_string(templates++);
        tree->InstantiateTemplate(hudTemplate, prefix.c_str());
        hudTemplate->Release();
        // The tree holds the instances under prefixed names such as t0.changed and t0.c, so the
        // lookups no longer need the template released above.
        changed = tree->GetAction((prefix + ".changed").c_str());
        return tree->GetComponent((prefix + ".c").c_str());
    }
    u32 templates = 0;
    // Eight rows of a quarter over the whole viewport: the rows area is x below 0.8 of the
    // viewport, the thumb spans y 0 to 0.8 at scroll 0, the arrows are 0.2 high.
    HUDElement *NewList()
    {
        HUDElement *list = Box(kHUDComponentList, {0, 0}, {2, 2});
        list->listScrollBarWidth = 0.1f;
        list->listArrowHeight = 0.1f;
        // These sizes are fractions of the list's own size, which is 2 viewport units. A row of
        // 0.25 covers 0.5 units, so four of the eight rows are visible and the content is 2 list
        // heights long.
        list->listRowHeight = 0.25f;
        for (u32 i = 0; i < 8; ++i)
            list->AddListItem(String("row"), nullptr);
        return list;
    }
};
} // namespace

TEST_F(HUDTreeInputTest, LeavingAButtonRunsItsLeaveActionOnce)
{
    ButtonActions b = NewButton({0, 0});
    MoveTo({0, 0});
    EXPECT_TRUE(Ran(b.enter));
    EXPECT_EQ(tree->lastHovered, b.button);
    EXPECT_EQ(tree->hovered, b.button);
    // The Button spans -0.2 to 0.2 on both axes, so this point is well outside and the hover ends.
    MoveTo({0.9f, 0.9f});
    EXPECT_TRUE(Ran(b.leave));
    EXPECT_FALSE(Ran(b.enter));
    EXPECT_EQ(tree->lastHovered, nullptr);
    EXPECT_EQ(tree->hovered, nullptr);
    // A second move outside shows that the leave action belongs to the crossing and does not
    // repeat while the pointer stays away.
    MoveTo({0.8f, 0.8f});
    EXPECT_FALSE(Ran(b.leave));
}

TEST_F(HUDTreeInputTest, PressAndReleaseOnAButtonClicksIt)
{
    ButtonActions b = NewButton({0, 0});
    MoveTo({0.1f, 0.1f});
    // The press gives the Button both the focus and the capture. The release below ends the
    // capture but keeps the focus.
    Button(true);
    EXPECT_TRUE(Ran(b.click));
    EXPECT_FALSE(Ran(b.clicked));
    EXPECT_EQ(tree->GetFocus(), b.button);
    EXPECT_EQ(tree->captured, b.button);
    Button(false);
    EXPECT_FALSE(Ran(b.click));
    EXPECT_TRUE(Ran(b.clicked));
    EXPECT_EQ(tree->captured, nullptr);
    EXPECT_EQ(tree->GetFocus(), b.button);
}

TEST_F(HUDTreeInputTest, ReleaseElsewhereDoesNotClick)
{
    ButtonActions a = NewButton({-0.5f, 0});
    ButtonActions b = NewButton({0.5f, 0});
    HUDAction *defaultClicked = Marker();

    // Released over another interactive component: that one hears the enter at the release.
    MoveTo({-0.5f, 0});
    Button(true);
    EXPECT_TRUE(Ran(a.click));
    // The captured Button still hears that the pointer left it, but b stays silent until the
    // release ends the capture.
    MoveTo({0.5f, 0});
    EXPECT_TRUE(Ran(a.leave));
    EXPECT_FALSE(Ran(b.enter)) << "not while the press is captured elsewhere";
    Button(false);
    EXPECT_TRUE(Ran(b.enter));
    // clicked needs the press and the release on the same component. Here a had the press and b
    // the release, so neither runs it.
    EXPECT_FALSE(Ran(a.clicked));
    EXPECT_FALSE(Ran(b.clicked));

    // Released over nothing: the tree's default on-clicked action instead.
    tree->SetDefaultOnClickedAction(defaultClicked);
    MoveTo({-0.5f, 0});
    Button(true);
    // Both Buttons end at y 0.2, so at 0.9 there is nothing under the pointer.
    MoveTo({0, 0.9f});
    Button(false);
    EXPECT_FALSE(Ran(a.clicked));
    EXPECT_TRUE(Ran(defaultClicked));
}

TEST_F(HUDTreeInputTest, APressIsJudgedWhereItHappenedWhenThePointerLeftBeforeItsFrame)
{
    // The platform's pass queues the press on the Button and, before the press's frame, the
    // pointer dragged out of the view and released there.
    ButtonActions b = NewButton({0, 0});
    device->PushMouseMove({0.1f, 0.1f});
    device->PushMouseButton(0, true);
    device->PushMouseMove({1.5f, -1.2f});
    device->PushMouseButton(0, false);
    // A press and a release queued together take two frames: this one reports the press and the
    // next one the release, so neither is lost.
    Frame();
    EXPECT_TRUE(tree->input.ButtonWentDown(0));
    EXPECT_TRUE(Ran(b.click));
    EXPECT_EQ(tree->captured, b.button);
    // The press position stays at 0.1 in spite of the later move to 1.5. A hit test at the
    // pointer's last position would miss the Button.
    EXPECT_FLOAT_EQ(tree->input.buttonPressPositions[0].x, 0.1f);
    Frame();
    EXPECT_TRUE(tree->input.ButtonWentUp(0));
    EXPECT_FALSE(Ran(b.clicked)) << "released outside the Button";
    EXPECT_EQ(tree->captured, nullptr);
    // The next press is seen.
    Click({0.1f, 0.1f});
    EXPECT_TRUE(Ran(b.clicked));
}

TEST_F(HUDTreeInputTest, PressOnEmptySpaceDropsTheFocus)
{
    HUDElement *edit = Box(kHUDComponentEdit, {0, 0}, {0.4f, 0.4f});
    HUDAction *gain = Marker(), *loose = Marker(), *defaultClick = Marker();
    edit->eventActions[kHUDEventGainFocus].Set(gain);
    edit->eventActions[kHUDEventLooseFocus].Set(loose);
    tree->SetDefaultOnClickAction(defaultClick);
    ASSERT_TRUE(tree->SetFocus(edit));
    // Moving over empty space leaves the focus alone. It takes the press further down to drop it.
    MoveTo({0.9f, 0.9f});
    EXPECT_TRUE(Ran(gain)) << "the focus changed since the last routing";
    EXPECT_FALSE(Ran(loose));
    // A frame without a focus change does not repeat the gain action.
    Frame();
    EXPECT_FALSE(Ran(gain));
    // The press finds nothing interactive, so one routing clears the focus, runs the Edit's loose
    // action and gives the press to the tree's default on-click action.
    Button(true);
    EXPECT_EQ(tree->GetFocus(), nullptr);
    EXPECT_TRUE(Ran(loose));
    EXPECT_TRUE(Ran(defaultClick));
    EXPECT_FALSE(Ran(gain));
}

TEST_F(HUDTreeInputTest, FocusActionsFollowEveryChange)
{
    HUDElement *a = Box(kHUDComponentButton, {-0.5f, 0}, {0.2f, 0.2f});
    HUDElement *b = Box(kHUDComponentButton, {0.5f, 0}, {0.2f, 0.2f});
    HUDAction *gainA = Marker(), *looseA = Marker(), *gainB = Marker();
    a->eventActions[kHUDEventGainFocus].Set(gainA);
    a->eventActions[kHUDEventLooseFocus].Set(looseA);
    b->eventActions[kHUDEventGainFocus].Set(gainB);
    // SetFocus only changes the focus. The matching actions run in the next routing, so a Frame is
    // needed before they can be checked.
    tree->SetFocus(a);
    Frame();
    EXPECT_TRUE(Ran(gainA));
    tree->SetFocus(b);
    // One routing runs both sides of the change, the loose action of a and the gain action of b.
    Frame();
    EXPECT_TRUE(Ran(looseA));
    EXPECT_TRUE(Ran(gainB));
    EXPECT_FALSE(Ran(gainA));
    // A focus that turns invisible is dropped by the next routing.
    b->flags &= ~kHUDFlagVisible;
    Frame();
    EXPECT_EQ(tree->GetFocus(), nullptr);
}

TEST_F(HUDTreeInputTest, SliderPressOnTheTrackMovesTheThumbAndDrags)
{
    // 2 wide, 0.5 high: the thumb is a quarter of the width; range 0 to 255.
    HUDAction *changed = nullptr;
    HUDElement *slider = FromTemplate(kHUDComponentSlider, {0, 0}, {2, 0.5f}, changed);
    ASSERT_TRUE(slider && changed);
    MoveTo({0.5f, 0});
    Button(true);
    // u 0.75: (0.75 - 0.125) x 255 / 0.75 = 212.5, halves round down.
    EXPECT_EQ(slider->sliderValue, 212);
    EXPECT_TRUE(Ran(changed));
    // A press on the track is captured as a grab of the thumb, which is why the moves below go on
    // dragging.
    EXPECT_EQ(tree->capturedPart, u32(kHUDHitPartSliderThumb));
    Vector2 thumbMin, thumbMax;
    slider->GetSliderThumbMin(thumbMin, 0.25f);
    slider->GetSliderThumbMax(thumbMax, 0.25f);
    // Value 212 puts the centre at 0.125 + 0.75 x 212 / 255 = 0.7485. One step of the value is
    // about 0.003 of the width, so the tolerance has to allow for rounding to a whole value.
    EXPECT_NEAR((thumbMin.x + thumbMax.x) * 0.5f, 0.75f, 0.005f) << "the thumb centre under the pointer";

    // Off the slider the drag goes on, clamped to the range both ways.
    MoveTo({0.99f, 0.9f});
    EXPECT_EQ(slider->sliderValue, 255);
    EXPECT_TRUE(Ran(changed));
    MoveTo({-3.0f, 0.9f});
    EXPECT_EQ(slider->sliderValue, 0);
    // Both -3.0 and -3.5 clamp to 0, so this move leaves the value as it was.
    MoveTo({-3.5f, 0.9f});
    EXPECT_FALSE(Ran(changed)) << "no change, no action";
    Button(false);
    MoveTo({0.5f, 0.9f});
    EXPECT_EQ(slider->sliderValue, 0) << "released: no more drag";

    // A range of one value never divides by zero or leaves the range.
    slider->sliderMinimum = slider->sliderMaximum = 40;
    MoveTo({0.3f, 0});
    Button(true);
    EXPECT_EQ(slider->sliderValue, 40);
    Button(false);
}

TEST_F(HUDTreeInputTest, FingerScrollingTogglesOnlyWithoutScrolling)
{
    HUDElement *list = NewList();
    list->EnableListFingerScrolling(true);
    HUDAction *selection = Marker();
    list->firstKindAction.Set(selection);

    // Row 1 lies at y 0 to 0.5 of the viewport.
    MoveTo({0, 0.2f});
    Button(true);
    EXPECT_EQ(list->GetListSelectedItemCount(), 0u) << "finger scrolling toggles at the release";
    // Nothing was scrolled since the press, so the release toggles row 1 and runs the selection
    // action.
    Button(false);
    EXPECT_TRUE(Ran(selection));
    ASSERT_EQ(list->GetListSelectedItemCount(), 1u);
    EXPECT_EQ(list->GetListSelectedItemAt(0), 1);

    // A drag of 0.4 scrolls by 0.5 x (0.4 / 2) / (2 - 1) = 0.1: no toggle.
    MoveTo({0, 0.2f});
    Button(true);
    // Moving up by 0.4 is 0.2 of the list's height. Scroll positions are fractions of the content,
    // which is 2 list heights long, so this gives 0.2 / 2 = 0.1.
    MoveTo({0, 0.6f});
    EXPECT_NEAR(list->GetListVerticalScrollPos(), 0.1f, 1e-5f);
    // Row 1 stays selected from the first press and release. A toggle here would have changed the
    // count of 1.
    Button(false);
    EXPECT_FALSE(Ran(selection));
    EXPECT_EQ(list->GetListSelectedItemCount(), 1u);
}

TEST_F(HUDTreeInputTest, ListThumbDragAndArrowsScroll)
{
    HUDElement *list = NewList();
    // Bottom arrow, then top arrow: one row of a content of 2 each.
    Click({0.9f, -0.95f});
    EXPECT_NEAR(list->GetListVerticalScrollPos(), 0.125f, 1e-6f);
    Click({0.9f, 0.95f});
    EXPECT_NEAR(list->GetListVerticalScrollPos(), 0.0f, 1e-6f);

    // The thumb, grabbed at its centre (y 0.4): the track runs from 0.8 to -0.8, the thumb
    // is 0.8 long, so its centre travels from 0.4 to -0.4.
    MoveTo({0.9f, 0.4f});
    Button(true);
    EXPECT_EQ(tree->capturedPart, u32(kHUDHitPartListThumb));
    // A grab at the thumb's centre gives an offset of 0, so in the moves below the centre follows
    // the pointer's y exactly.
    EXPECT_NEAR(tree->dragOffset, 0.0f, 1e-6f);
    // A centre at y 0 is halfway along its travel from 0.4 to -0.4, which gives half of the
    // largest scroll position, 0.5.
    MoveTo({0.9f, 0.0f});
    EXPECT_NEAR(list->GetListVerticalScrollPos(), 0.25f, 1e-5f);
    // The captured thumb follows y although x 0 is off the scroll bar. A centre at -0.99 would be
    // past the end of the travel at -0.4, so the scroll stops at (2 - 1) / 2 = 0.5, where the last
    // row meets the bottom.
    MoveTo({0.0f, -0.99f});
    EXPECT_NEAR(list->GetListVerticalScrollPos(), 0.5f, 1e-6f) << "clamped at the end";
    Button(false);
}

TEST_F(HUDTreeInputTest, ButtonOutsideTheTopModalComponentIsNotInteractive)
{
    HUDElement *first = Box(kHUDComponentContainer, {-0.5f, 0.5f}, {0.5f, 0.5f});
    HUDElement *second = Box(kHUDComponentContainer, {0.5f, 0.5f}, {0.5f, 0.5f});
    ButtonActions inside = NewButton({0, 0});
    // A child's position is relative to its parent, so the Button's {0, 0} becomes the centre of
    // second, {0.5, 0.5}, where it is clicked at the end.
    second->AddChild(inside.button);
    ButtonActions outside = NewButton({0, -0.5f});
    HUDAction *defaultClick = Marker(), *defaultClicked = Marker();
    tree->SetDefaultOnClickAction(defaultClick);
    tree->SetDefaultOnClickedAction(defaultClicked);
    ASSERT_TRUE(tree->EnterModalMode(first));
    // Modal components stack. The one entered last is on top and limits interaction to what
    // belongs to it.
    ASSERT_TRUE(tree->EnterModalMode(second));

    MoveTo({0, -0.5f});
    EXPECT_FALSE(Ran(outside.enter));
    // The outside Button lies under the pointer but is treated like empty space, so the tree's
    // default actions take both the press and the release.
    Button(true);
    EXPECT_FALSE(Ran(outside.click));
    EXPECT_TRUE(Ran(defaultClick));
    Button(false);
    EXPECT_FALSE(Ran(outside.clicked));
    EXPECT_TRUE(Ran(defaultClicked));

    // The top one's child is interactive.
    Click({0.5f, 0.5f});
    EXPECT_TRUE(Ran(inside.clicked));
}

TEST_F(HUDTreeInputTest, TypingIntoEdits)
{
    device->EnableKeyboard();
    HUDElement *edit = Box(kHUDComponentEdit, {0, 0}, {1, 0.2f});
    ASSERT_TRUE(tree->SetFocus(edit));

    // ASCII from the held keys: shift makes capitals, both digit rows type digits.
    device->SetKeyDown(28, true);
    // Letters count from key 0, so 0 with shift held gives A, and 1 after its release gives b. The
    // digit rows start at 57 and 67, and both of these type 1.
    Tap(0);
    device->SetKeyDown(28, false);
    Tap(1);
    Tap(57);
    Tap(67);
    EXPECT_EQ(Text(edit), "Ab11");
    device->SetKeyDown(58, true);
    device->SetKeyDown(68, true);
    // Keys 58 and 68 are the digit 2 on the two rows. They go down in the same frame and must not
    // give 22.
    Frame();
    device->SetKeyDown(58, false);
    device->SetKeyDown(68, false);
    EXPECT_EQ(Text(edit), "Ab112") << "one digit typed on both rows in a frame goes in once";

    // The editing keys: backspace, home, delete, end, left.
    Tap(76);
    EXPECT_EQ(Text(edit), "Ab11");
    Tap(39);
    Tap(42);
    EXPECT_EQ(Text(edit), "b11");
    // After the delete the caret stands at the start of b11. End and then left put it before the
    // last 1, so c goes in there and gives b1c1.
    Tap(40);
    Tap(33);
    Tap(2);
    EXPECT_EQ(Text(edit), "b1c1");
    // This key takes the caret past the last 1 again, since the space typed next lands at the end
    // of the text.
    Tap(32);
    Tap(36);
    EXPECT_EQ(Text(edit), "b1c1 ");

    // The key event queue of a UTF-8 Edit: the event's character, whatever the shift.
    edit->SetEditText(String(""));
    edit->SetEditTextEncoding(kHUDEncodingUTF8);
    device->EnableKeyEvents();
    device->SetKeyDown(28, true);
    // The fields are the character, the key code and whether the key is down. 0xE9 becomes the
    // bytes C3 A9 and 0x20AC becomes E2 82 AC. The event without a character and the one for a key
    // that is up add nothing.
    const InputKeyEvent events[] = {{0xE9, 4, 1}, {0, 9, 1}, {0x20AC, 5, 1}, {0x41, 6, 0}};
    for (const InputKeyEvent &event : events)
        ASSERT_TRUE(device->PushKeyEvent(&event));
    Frame();
    // The second frame has no new events and must add nothing, as a queued event is typed once.
    Frame();
    EXPECT_EQ(Text(edit), "\xC3\xA9\xE2\x82\xAC");
    device->SetKeyDown(28, false);

    // An ASCII Edit fed by the queue types from the key code only.
    edit->SetEditText(String(""));
    edit->SetEditTextEncoding(kHUDEncodingASCII);
    // Key 7 gives h although its event carries the character 0x7A. Key 98 gives the byte 0x80, and
    // key 120 types nothing.
    const InputKeyEvent ascii[] = {{0x7A, 7, 1}, {0, 98, 1}, {0, 120, 1}};
    for (const InputKeyEvent &event : ascii)
        ASSERT_TRUE(device->PushKeyEvent(&event));
    Frame();
    EXPECT_EQ(Text(edit), "h\x80");
}

TEST_F(HUDTreeInputTest, TypingTableMapsTheSigns)
{
    const char *expected = ",!:;<=>?@[]{}()_.#/\\$\x80&-+*'`\"|\xE8\xE9\xE0\xE7\xF9";
    // The string follows the key order from 77, so key 98 is checked against index 98 - 77 = 21,
    // the byte 0x80. The cast matters from 0x80 up: where char is signed, those bytes would be
    // negative and would not match.
    for (u32 key = 77; key <= 111; ++key)
        EXPECT_EQ(HUDTree::GetTypedByte(key, false), u8(expected[key - 77])) << key;
    EXPECT_EQ(HUDTree::GetTypedByte(114, false), u8('%'));
    // A result of 0 means that the key types nothing.
    EXPECT_EQ(HUDTree::GetTypedByte(112, false), 0);
    EXPECT_EQ(HUDTree::GetTypedByte(113, false), 0);
    EXPECT_EQ(HUDTree::GetTypedByte(115, false), 0);
    EXPECT_EQ(HUDTree::GetTypedByte(25, true), u8('Z'));
    // A digit row runs from 1 to 9 and ends with 0. With key 57 as 1, key 65 is 9 and key 66 is 0.
    EXPECT_EQ(HUDTree::GetTypedByte(65, false), u8('9'));
    EXPECT_EQ(HUDTree::GetTypedByte(66, false), u8('0'));
}

TEST_F(HUDTreeInputTest, ReturnRunsTheFocusClickedOrChangedAction)
{
    device->EnableKeyboard();
    ButtonActions b = NewButton({0, 0});
    HUDAction *changed = nullptr, *up = Marker();
    HUDElement *edit = FromTemplate(kHUDComponentEdit, {0, 0.6f}, {1, 0.2f}, changed);
    ASSERT_TRUE(edit && changed);
    edit->eventActions[kHUDEventKeyUp].Set(up);
    tree->SetFocus(b.button);
    // Return on a focused Button counts as clicked, with no pointer press involved.
    device->SetKeyDown(35, true);
    Frame();
    EXPECT_TRUE(Ran(b.clicked));
    // The key goes up before the focus changes, so that setting it down again below is a new press
    // for the Edit.
    device->SetKeyDown(35, false);
    Frame();
    tree->SetFocus(edit);
    device->SetKeyDown(35, true);
    // Return and key 30 go down in the same frame, and the Edit must run an action for both, its
    // changed action and its kHUDEventKeyUp action.
    device->SetKeyDown(30, true);
    Frame();
    EXPECT_TRUE(Ran(changed));
    EXPECT_TRUE(Ran(up));
    EXPECT_FALSE(Ran(b.clicked));
}

TEST_F(HUDTreeInputTest, ProgramMovesAreNotPointerMoves)
{
    MoveTo({0.1f, 0.1f});
    MoveTo({0.2f, 0.1f});
    EXPECT_TRUE(tree->input.pointerMoved);
    // The cursor is set from code here. The next frame must show the new position without
    // pointerMoved, and the frame after it checks that the move is not reported late either.
    tree->SetCursorPosition({0.5f, 0.5f});
    Frame();
    EXPECT_FALSE(tree->input.pointerMoved);
    EXPECT_EQ(tree->GetCursorPosition().x, 0.5f);
    Frame();
    EXPECT_FALSE(tree->input.pointerMoved);
    MoveTo({0.4f, 0.5f});
    EXPECT_TRUE(tree->input.pointerMoved);
}

TEST_F(HUDTreeInputTest, CursorShapes)
{
    Box(kHUDComponentEdit, {-0.5f, 0.5f}, {0.4f, 0.4f});
    Box(kHUDComponentButton, {0.5f, 0.5f}, {0.4f, 0.4f});
    Box(kHUDComponentLabel, {0.5f, -0.5f}, {0.4f, 0.4f});
    // The Slider spans x -0.9 to -0.1 with its thumb at the left end. The cases below expect the
    // hand over the thumb at -0.85 and the default shape over the bare track at -0.3.
    Box(kHUDComponentSlider, {-0.5f, -0.5f}, {0.8f, 0.2f});
    struct Case
    {
        Vector2 point;
        // kHUDCursorShapeNone leaves the shape to what is under the pointer. Another value wins,
        // both over a component and over empty space.
        u8 forced;
        u8 shape;
    } cases[] = {
        {{-0.5f, 0.5f}, kHUDCursorShapeNone, kHUDCursorShapeIBeam},
        {{0.5f, 0.5f}, kHUDCursorShapeNone, kHUDCursorShapeHandPointing},
        {{0.5f, -0.5f}, kHUDCursorShapeNone, kHUDCursorShapeDefault},
        {{0.0f, 0.0f}, kHUDCursorShapeNone, kHUDCursorShapeDefault},
        {{-0.85f, -0.5f}, kHUDCursorShapeNone, kHUDCursorShapeHandPointing},
        {{-0.3f, -0.5f}, kHUDCursorShapeNone, kHUDCursorShapeDefault},
        {{0.5f, 0.5f}, kHUDCursorShapeCross, kHUDCursorShapeCross},
        {{0.0f, 0.0f}, kHUDCursorShapeWaiting, kHUDCursorShapeWaiting},
    };
    for (const Case &c : cases)
    {
        // The shape is forced before the move because cursorShape is worked out in the frame that
        // MoveTo runs.
        tree->ForceCursorShape(c.forced);
        MoveTo(c.point);
        EXPECT_EQ(tree->input.cursorShape, c.shape) << c.point.x << "," << c.point.y;
    }
    // While the press on an Edit is held, the I-beam stays wherever the pointer goes.
    tree->ForceCursorShape(kHUDCursorShapeNone);
    MoveTo({-0.5f, 0.5f});
    Button(true);
    // This is empty space, where the loop above expects the default shape.
    MoveTo({0.0f, 0.0f});
    EXPECT_EQ(tree->input.cursorShape, kHUDCursorShapeIBeam);
    Button(false);
}

TEST_F(HUDTreeInputTest, TouchSequenceEdges)
{
    ASSERT_TRUE(device->EnableMultiTouch());
    Frame();
    EXPECT_FALSE(tree->input.touchBegan);
    // This is the first contact, so it begins the sequence. The second one, at index 1, joins a
    // running sequence and counts as a change without a new beginning.
    device->SetTouch(0, 0, 1, {0.1f, 0.2f});
    Frame();
    EXPECT_TRUE(tree->input.touchBegan);
    EXPECT_TRUE(tree->input.touchChanged);
    EXPECT_FALSE(tree->input.touchEnded);
    device->SetTouch(1, 0, 1, {0.3f, 0.2f});
    Frame();
    EXPECT_FALSE(tree->input.touchBegan);
    EXPECT_TRUE(tree->input.touchChanged);
    Frame();
    EXPECT_FALSE(tree->input.touchChanged) << "the same records";
    device->SetTouch(0, 0, 0, {0.1f, 0.2f});
    Frame();
    EXPECT_FALSE(tree->input.touchEnded) << "one contact is still down";
    // With the last contact gone the sequence ends, and the lifted record is a change as well.
    device->SetTouch(1, 0, 0, {0.3f, 0.2f});
    Frame();
    EXPECT_TRUE(tree->input.touchEnded);
    EXPECT_TRUE(tree->input.touchChanged);
}

TEST_F(HUDTreeInputTest, TouchRecordsCompareFieldByField)
{
    // Records equal in every field but with other bytes in their padding are equal.
    HUDTouchRecord a[HUDInputSnapshot::kTouchCount], b[HUDInputSnapshot::kTouchCount];
    // The two fills leave different bytes in any padding, while the fields are assigned equal
    // values below. Comparing the records with memcmp could then report a change that did not
    // happen.
    std::memset(a, 0x00, sizeof(a));
    std::memset(b, 0xA5, sizeof(b));
    for (u32 i = 0; i < HUDInputSnapshot::kTouchCount; ++i)
    {
        a[i].down = b[i].down = i == 0;
        a[i].state = b[i].state = 0;
        a[i].position = b[i].position = {0.5f, f32(i)};
    }
    HUDInputSnapshot snapshot;
    // The snapshot has seen no touch before, so the record at index 0 being down begins one.
    snapshot.StepTouches(a);
    EXPECT_TRUE(snapshot.touchBegan);
    snapshot.StepTouches(b);
    EXPECT_FALSE(snapshot.touchChanged);
}

TEST_F(HUDTreeInputTest, JoypadChangesAreReportedOneFrameLate)
{
    HUDInputSnapshot snapshot;
    HUDJoypadReading still = {};
    still.motions[0] = still.motions[1] = {0, 0, 1};
    for (Vector3 &dot : still.irDots)
        dot = {0, 0, -1};
    HUDJoypadReading moved = still;
    moved.sticks[0] = {0.5f, 0.0f};
    moved.buttons = 1u << 3;

    // Two equal steps settle the snapshot first, so that what is found later comes from the stick
    // alone.
    snapshot.StepJoypad(2, still);
    snapshot.StepJoypad(2, still);
    EXPECT_FALSE(snapshot.stick0Moved[2]);
    // The stick moves in this step, the next step reports it, and a further step with the same
    // reading clears the report. The buttons are not delayed in this way.
    snapshot.StepJoypad(2, moved);
    EXPECT_FALSE(snapshot.stick0Moved[2]) << "frame N";
    EXPECT_TRUE(snapshot.JoypadButton(2, 3, false)) << "buttons are current";
    EXPECT_FALSE(snapshot.JoypadButton(2, 3, true));
    snapshot.StepJoypad(2, moved);
    EXPECT_TRUE(snapshot.stick0Moved[2]) << "frame N + 1";
    EXPECT_FALSE(snapshot.stick1Moved[2]);
    snapshot.StepJoypad(2, moved);
    EXPECT_FALSE(snapshot.stick0Moved[2]);

    // The IR dots start far away: the first reading is a change, found a frame later.
    HUDInputSnapshot fresh;
    fresh.StepJoypad(0, still);
    EXPECT_FALSE(fresh.irChanged[0]);
    fresh.StepJoypad(0, still);
    EXPECT_TRUE(fresh.irChanged[0]);
}

TEST_F(HUDTreeInputTest, PickRayGoesThroughTheCameraInverseViewProjection)
{
    Object *camera = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeCamera, 0);
    ASSERT_NE(camera, nullptr);
    user->SetMainCamera(camera);
    ObjectCameraAttributes *attributes =
        static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    attributes->minViewDistance = 0.5f;
    // Column-major: a scale by (2, 3, 1), a translation by (1, 0, -4) and w = 1 + 0.25 z.
    const f32 m[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0.25f, 1, 0, -4, 1};
    // This translation is the ray's origin o in the computation below.
    camera->transform.SetTranslation({0.0f, 1.0f, 0.0f}, 0);
    SetObjectTransformDirty(camera, true, true);
    camera->UpdateTransforms(true);
    // Set after the move, which rebuilds the camera's matrices.
    std::memcpy(attributes->inverseViewProjectionMatrix.m, m, sizeof(m));
    // Computed apart in double precision: q = M (0.5, -0.25, -0.5, 1) = (2, -0.75, -4.5) / 0.875;
    // d = normalise(q - (0, 1, 0)); start = o + d x 0.5; end = start + d x 100.
    const f32 start[3] = {0.19284108f, 0.84331662f, -0.43389243f};
    const f32 end[3] = {38.761057f, -30.493359f, -87.212378f};
    MoveTo({0.5f, -0.25f});
    EXPECT_NEAR(tree->pickRayStart.x, start[0], 1e-4f);
    EXPECT_NEAR(tree->pickRayStart.y, start[1], 1e-4f);
    EXPECT_NEAR(tree->pickRayStart.z, start[2], 1e-4f);
    // The end lies 100 units along the ray, so a small error in the direction grows with it and
    // the tolerance is ten times wider than at the start.
    EXPECT_NEAR(tree->pickRayEnd.x, end[0], 1e-3f);
    EXPECT_NEAR(tree->pickRayEnd.y, end[1], 1e-3f);
    EXPECT_NEAR(tree->pickRayEnd.z, end[2], 1e-3f);

    // A screen turned by 90 degrees reads (y, -x): (-0.25, -0.5) gives another ray.
    GFXDevice *graphics = DeviceContext::Get().graphicsDevice;
    ASSERT_NE(graphics, nullptr);
    graphics->screenRotation = 90;
    // The pointer is still at (0.5, -0.25), which the turned screen reads as (-0.25, -0.5).
    Frame();
    const Vector3 turned = tree->pickRayStart;
    // The rotation is put back before the move, because the point to compare with has to be read
    // unturned.
    graphics->screenRotation = 0;
    MoveTo({-0.25f, -0.5f});
    EXPECT_NEAR(turned.x, tree->pickRayStart.x, 1e-5f);
    EXPECT_NEAR(turned.y, tree->pickRayStart.y, 1e-5f);
    EXPECT_NEAR(turned.z, tree->pickRayStart.z, 1e-5f);
    // The user lets go of the camera before the test gives up its own reference.
    user->SetMainCamera(nullptr);
    camera->Release();
}

TEST_F(HUDTreeInputTest, UninitialisedDeviceStopsTheFrame)
{
    ButtonActions b = NewButton({0, 0});
    MoveTo({0, 0});
    device->PushMouseButton(0, true);
    // This takes the queued press into the device before it is shut down, so a tree that read the
    // device regardless would run the click action.
    device->Update();
    device->Shutdown();
    log.Clear();
    tree->StopAllActions(false);
    tree->UpdateFromInput(false);
    EXPECT_TRUE(log.Logged(kLogDebug, "HUDTree::UpdateFromInput ( ) : input device not initialized"));
    EXPECT_EQ(log.warnings.size(), 1u);
    EXPECT_FALSE(Ran(b.click));
    EXPECT_FALSE(tree->input.ButtonWentDown(0));
    // The kernel's device is left initialised, as the test found it.
    device->Init();
}

TEST_F(HUDTreeInputTest, ChecksToggleOnClick)
{
    HUDElement *check = Box(kHUDComponentCheck, {0, 0}, {0.4f, 0.4f});
    HUDAction *checked = Marker(), *unchecked = Marker();
    check->firstKindAction.Set(checked);
    check->secondKindAction.Set(unchecked);
    // The flag flips with each full click: the first sets it and runs the first kind action, the
    // second clears it and runs the other.
    Click({0, 0});
    EXPECT_TRUE(check->kindFlags & kHUDCheckChecked);
    EXPECT_TRUE(Ran(checked));
    Click({0, 0});
    EXPECT_FALSE(check->kindFlags & kHUDCheckChecked);
    EXPECT_TRUE(Ran(unchecked));
}

TEST_F(HUDTreeInputTest, RoundToPixelRoundsHalvesDown)
{
    // The expected values agree with ceil(x - 0.5): 2.5 gives ceil(2.0) = 2, -2.5 gives ceil(-3.0)
    // = -3 and -2.4 gives ceil(-2.9) = -2. Rounding halves away from zero would give 3 for the
    // first.
    const f32 cases[][2] = {{2.5f, 2.0f}, {2.51f, 3.0f}, {-2.5f, -3.0f}, {-2.4f, -2.0f}, {7.0f, 7.0f}};
    for (const auto &c : cases)
        EXPECT_EQ(HUDTree::RoundToPixel(c[0]), c[1]) << c[0];
}

TEST_F(HUDTreeInputTest, KeyEventThatCannotBeStoredIsDropped)
{
    device->EnableKeyboard();
    device->EnableKeyEvents();
    HUDElement *edit = Box(kHUDComponentEdit, {0, 0}, {1, 0.2f});
    ASSERT_TRUE(tree->SetFocus(edit));
    // The focus change is routed in a frame of its own, ahead of the frame whose allocation is
    // made to fail.
    Frame();
    const InputKeyEvent events[] = {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}};
    for (const InputKeyEvent &event : events)
        ASSERT_TRUE(device->PushKeyEvent(&event));
    // The frame's first allocation is the event list's first block.
    Memory::FailNextAllocations(1, 0);
    // The first event, key 0 for a, meets the failed allocation and is lost. The later ones are
    // stored, so b and c are still typed in order.
    Frame();
    Memory::FailNextAllocations(0);
    EXPECT_EQ(Text(edit), "bc");
    EXPECT_EQ(tree->input.keyEvents.count, 2u);
}

TEST_F(HUDTreeInputTest, SliderDragWithAnUndefinedPointerTakesTheMinimum)
{
    HUDElement *slider = Box(kHUDComponentSlider, {0, 0}, {2, 0.5f});
    slider->sliderMinimum = 10;
    slider->sliderMaximum = 20;
    MoveTo({0.5f, 0});
    Button(true);
    // The pointer at 0.5 is 0.75 of the width, and (0.75 - 0.125) x 10 / 0.75 = 8.33 above the
    // minimum of 10 gives 18.
    EXPECT_EQ(slider->sliderValue, 18);
    // Ordered comparisons with NaN are false, so a clamp built from them can let it through, and
    // converting NaN to an integer is undefined in C++. The drag has to settle on a value within
    // the range.
    MoveTo({std::nanf(""), 0});
    EXPECT_EQ(slider->sliderValue, 10);
    Button(false);
}
