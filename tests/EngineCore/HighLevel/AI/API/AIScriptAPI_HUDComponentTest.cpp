// The script package "hud": one component's properties run from Lua: what a new component
// and a bad handle read, what each setter stores in the component's fields and reads back,
// the event handler slots that the input routing starts, and the slider and progress values
// with their kind tests.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "EngineCore/HighLevel/AI/API/ScriptAPIHUDFixture.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

// Runs each getter five times in one script, first on a new label and then on four arguments that
// are no component, so a row yields one fresh line and four identical bad ones. Both columns are
// needed because a fallback need not look like a default: position (50 50) and maximum angle (360)
// agree, but opacity is 255 against 0 and the UV offset 0 0 against 1 1.
TEST_F(AIScriptAPI_HUDTest, ANewComponentAndABadHandleReadTheirValues)
{
    const int label = Hand(kAIHandleHUDComponent, tree->CreateComponent(kHUDComponentLabel, nullptr));
    // A live handle of the wrong kind. It must read exactly like nil, which shows that the getters
    // check what a handle refers to and not just that it refers to something.
    const int action = Hand(kAIHandleHUDAction, tree->CreateAction(nullptr));
    // The two expectations are the text of one kept line, where several results of a getter are
    // joined by spaces, so "nil nil" stands for two results.
    struct Case
    {
        const char *getter;
        const char *fresh;
        const char *bad;
    };
    // The slider, progress, button and pixel map getters run on a label here, so their fresh
    // column is the answer for a component of another kind. A new component reads position 50 50
    // because scripts count in percent: the stored 0 lies halfway between -1 (0 percent) and 1
    // (100 percent).
    const Case cases[] = {
        {"getComponentType", "4", "nil"},
        {"getComponentZOrder", "127", "nil"},
        {"getComponentOrigin", "0", "0"},
        {"getComponentPosition", "50 50", "50 50"},
        {"getComponentSize", "0 0", "0 0"},
        {"getComponentRotation", "0", "0"},
        {"getComponentOpacity", "255", "0"},
        {"getComponentBackgroundColor", "68 68 68 204", "0 0 0 0"},
        {"getComponentForegroundColor", "255 255 255 255", "0 0 0 0"},
        {"getComponentBorderColor", "0 0 0 255", "0 0 0 0"},
        {"getComponentFillMode", "0", "0"},
        {"getComponentBlendMode", "0", "0"},
        {"getComponentShapeType", "0", "0"},
        {"getComponentShapeRoundRectangleCornerRadius", "5", "0"},
        {"getComponentShapeEllipseMinAngle", "0", "0"},
        {"getComponentShapeEllipseMaxAngle", "360", "360"},
        {"getComponentBackgroundImageUVOffset", "0 0", "1 1"},
        {"getComponentBackgroundImageUVScale", "1 1", "1 1"},
        {"getComponentBackgroundImageAddressingMode", "1 1", "1 1"},
        {"isComponentVisible", "true", "false"},
        {"isComponentActive", "false", "false"},
        {"getPixelMap", "nil", "nil"},
        {"getSliderType", "0", "0"},
        {"getSliderRange", "nil nil", "nil nil"},
        {"getSliderValue", "0", "0"},
        {"getProgressType", "0", "0"},
        {"getProgressValue", "0", "0"},
        {"getButtonOnClickAction", "nil", "nil"},
        {"getButtonOnClickedAction", "nil", "nil"},
    };
    // Bad: nothing, an action handle, a user handle and a number.
    for (const Case &c : cases)
    {
        // The call text stops after the opening parenthesis, so one prefix serves all five
        // arguments.
        const std::string call = std::string("keep ( hud.") + c.getter + " ( ";
        EXPECT_EQ(Lua(call + ObjectArg(label) + " ) )\n" + call + "nil ) )\n" + call + ObjectArg(action) +
                      " ) )\n" + call + "this.getUser ( ) ) )\n" + call + "3 ) )"),
                  (Lines{c.fresh, c.bad, c.bad, c.bad, c.bad}))
            << c.getter;
    }
}

// Checks both ends of a setter: the C++ field through the predicate and the value Lua reads back
// through the expected lines. All rows share one component and run in order, so a field keeps its
// value until a later row sets it. The last row depends on this: it clears the two flags that the
// row before it set.
TEST_F(AIScriptAPI_HUDTest, SettersStoreTheirFieldsInScriptUnits)
{
    HUDElement *component = tree->CreateComponent(kHUDComponentLabel, nullptr);
    const std::string c = ObjectArg(Hand(kAIHandleHUDComponent, component));
    // A row whose setters have no getter in the snippet expects no lines and rests on the
    // predicate alone.
    struct Case
    {
        std::string code;
        std::function<bool(const HUDElement &)> stored;
        Lines read;
    };
    // A position p is stored as p / 50 - 1, so 25 becomes -0.5 and 75 becomes 0.5. Enums and
    // colour channels end in one byte: origin 261 gives 261 - 256 = 5 and channel 300 gives 44
    // (0x2C), while -1 gives 0 and 255.9 loses its fraction. The corner radius passes through the
    // byte before its cap of 0.5: 80 is capped and reads 50, but 300 has already become 44 and is
    // stored as 0.44.
    const Case cases[] = {
        {"hud.setComponentPosition ( c, 50, 50 ) keep ( hud.getComponentPosition ( c ) )",
         [](const HUDElement &e) { return e.position.x == 0.0f && e.position.y == 0.0f; },
         {"50 50"}},
        {"hud.setComponentPosition ( c, 25, 75 ) hud.setComponentOrigin ( c, 261 )\n"
         "keep ( hud.getComponentPosition ( c ) ) keep ( hud.getComponentOrigin ( c ) )",
         [](const HUDElement &e) { return e.position.x == -0.5f && e.position.y == 0.5f && e.origin == 5; },
         {"25 75", "5"}},
        {"hud.setComponentBackgroundColor ( c, 256, 255.9, -1, 7 ) keep ( hud.getComponentBackgroundColor ( "
         "c ) )",
         [](const HUDElement &e) { return e.backgroundColor == 0x00FF0007u; },
         {"0 255 0 7"}},
        {"hud.setComponentForegroundColor ( c, 1, 2, 3, 4 ) keep ( hud.getComponentForegroundColor ( c ) )",
         [](const HUDElement &e) { return e.foregroundColor == 0x01020304u; },
         {"1 2 3 4"}},
        {"hud.setComponentBorderColor ( c, 10, 20, 30, 300 ) keep ( hud.getComponentBorderColor ( c ) )",
         [](const HUDElement &e) { return e.borderColor == 0x0A141E2Cu; },
         {"10 20 30 44"}},
        {"hud.setComponentFillMode ( c, 1 ) hud.setComponentBlendMode ( c, 2 ) hud.setComponentShapeType ( "
         "c, 258 )\n"
         "keep ( hud.getComponentFillMode ( c ), hud.getComponentBlendMode ( c ), hud.getComponentShapeType "
         "( c ) )",
         [](const HUDElement &e) { return e.fillMode == 1 && e.blendMode == 2 && e.shapeType == 2; },
         {"1 2 2"}},
        {"hud.setComponentShapeRoundRectangleCornerRadius ( c, 30 ) "
         "keep ( hud.getComponentShapeRoundRectangleCornerRadius ( c ) )",
         [](const HUDElement &e) { return e.cornerRadius == 0.29999998f; },
         {"29.9999981"}},
        {"hud.setComponentShapeRoundRectangleCornerRadius ( c, 80 ) "
         "keep ( hud.getComponentShapeRoundRectangleCornerRadius ( c ) )",
         [](const HUDElement &e) { return e.cornerRadius == 0.5f; },
         {"50"}},
        {"hud.setComponentShapeRoundRectangleCornerRadius ( c, 300 ) "
         "keep ( hud.getComponentShapeRoundRectangleCornerRadius ( c ) )",
         [](const HUDElement &e) { return e.cornerRadius == 0.44f; },
         {"44"}},
        {"hud.setComponentShapeRoundRectangleCornerRadius ( c, -5 ) "
         "keep ( hud.getComponentShapeRoundRectangleCornerRadius ( c ) )",
         [](const HUDElement &e) { return e.cornerRadius == 0.0f; },
         {"0"}},
        {"hud.setComponentShapeEllipseMinAngle ( c, 180 ) hud.setComponentShapeEllipseMaxAngle ( c, 720 )\n"
         "keep ( hud.getComponentShapeEllipseMinAngle ( c ), hud.getComponentShapeEllipseMaxAngle ( c ) )",
         [](const HUDElement &e)
         { return std::fabs(e.ellipseMinAngle - 3.1415927f) < 1e-6f && e.ellipseMaxAngle > 12.56f; },
         {"180 720"}},
        {"hud.setComponentBackgroundImageUVOffset ( c, 0.25, -3 ) hud.setComponentBackgroundImageUVScale ( "
         "c, 2, 0.5 )\n"
         "hud.setComponentBackgroundImageAddressingMode ( c, 0, 257 )\n"
         "keep ( hud.getComponentBackgroundImageUVOffset ( c ) ) keep ( "
         "hud.getComponentBackgroundImageUVScale ( c ) )\n"
         "keep ( hud.getComponentBackgroundImageAddressingMode ( c ) )",
         [](const HUDElement &e)
         {
             // Offset and scale are stored unconverted, the negative offset included. Only the
             // addressing modes are narrowed, 257 to 1.
             return e.backgroundUVOffset.x == 0.25f && e.backgroundUVOffset.y == -3.0f &&
                    e.backgroundUVScale.x == 2.0f && e.backgroundUVScale.y == 0.5f &&
                    e.addressingModeU == 0 && e.addressingModeV == 1;
         },
         {"0.25 -3", "2 0.5", "0 1"}},
        {"hud.setComponentIgnoredByMouse ( c, true ) hud.setComponentAdjustedToNearestPixels ( c, 1 )",
         [](const HUDElement &e) { return (e.flags & 0x60u) == 0x60u; },
         {}},
        {"hud.setComponentIgnoredByMouse ( c, false ) hud.setComponentAdjustedToNearestPixels ( c, nil )",
         [](const HUDElement &e) { return (e.flags & 0x60u) == 0u && (e.flags & kHUDFlagVisible); },
         {}},
    };
    for (const Case &test : cases)
    {
        // Binding the handle to a local named c lets the rows be written without its number. The
        // script has to run before the field check below, which reads the same component directly.
        EXPECT_EQ(Lua("local c = " + c + "\n" + test.code), test.read) << test.code;
        EXPECT_TRUE(test.stored(*component)) << test.code;
    }
    // The ellipse angle is stored unwrapped.
    EXPECT_FLOAT_EQ(component->ellipseMaxAngle, 720.0f * 0.017453292f);

    // Visible and active are bits 1 and 2.
    component->flags = kHUDFlagActive;
    // The assignment replaced the whole flag word, so the visible bit of a new component is gone.
    // With just one of the two bits set, getters that mixed them up would give "true false".
    EXPECT_EQ(Lua("keep ( hud.isComponentVisible ( " + c + " ), hud.isComponentActive ( " + c + " ) )"),
              Lines{"false true"});

    // A bad handle changes nothing: every setter on a destroyed component.
    HUDElement *doomed = tree->CreateComponent(kHUDComponentLabel, nullptr);
    // Taken while the component is still alive; the script then destroys the component and goes on
    // using the same handle value.
    const int d = Hand(kAIHandleHUDComponent, doomed);
    // The setters keep no line, so the single nil comes from the type getter at the end. It is
    // reached only if the setters before it return without a Lua error.
    EXPECT_EQ(Lua("local d = " + ObjectArg(d) + " destroy ( " + std::to_string(d) +
                  " )\n"
                  "hud.setComponentPosition ( d, 1, 1 ) hud.setComponentBackgroundColor ( d, 1, 1, 1, 1 )\n"
                  "hud.setComponentShapeEllipseMaxAngle ( d, 5 ) keep ( hud.getComponentType ( d ) )"),
              Lines{"nil"});
}

// Uses the validity mark of the layout cache as a probe: the setter must clear it when the flag
// really changes and leave it alone otherwise. Three calls cover off to on, on to on, and on to
// off.
TEST_F(AIScriptAPI_HUDTest, AspectInvarianceRebuildsTheTextLayoutOnlyOnAChange)
{
    HUDElement *component = tree->CreateComponent(kHUDComponentLabel, nullptr);
    // Starts out valid, so the 0 found after the first call must come from the setter.
    HUDTextLayoutCache cache = {1};
    component->textLayoutCache = &cache;
    // Stops before the second argument; each call below appends true or false and the closing
    // parenthesis.
    const std::string set =
        "hud.setComponentAspectInvariant ( " + ObjectArg(Hand(kAIHandleHUDComponent, component));
    Lua(set + ", true )");
    EXPECT_EQ(component->flags & kHUDFlagAspectInvariant, u32(kHUDFlagAspectInvariant));
    EXPECT_EQ(cache.valid, 0u);
    // Marked valid again by hand. Left at 0, the next check could not tell a skipped rebuild from
    // the one before.
    cache.valid = 1;
    Lua(set + ", true )");
    EXPECT_EQ(cache.valid, 1u) << "no change, no rebuild";
    Lua(set + ", false )");
    EXPECT_EQ(component->flags & kHUDFlagAspectInvariant, 0u);
    EXPECT_EQ(cache.valid, 0u);
    // The cache is a local of this test while the component belongs to the fixture's tree, so the
    // pointer is taken back before the cache goes out of scope.
    component->textLayoutCache = nullptr;
}

// Fills, refuses and clears handler slots from Lua, then sends a real pointer move through the
// input device to show that a filled slot is acted on. The rows build on each other, and the last
// one must leave just the mouse-enter slot filled for the pointer part.
TEST_F(AIScriptAPI_HUDTest, EventHandlersFillTheirSlotsAndTheInputRoutingStartsThem)
{
    HUDElement *button = tree->CreateComponent(kHUDComponentButton, nullptr);
    // Elements span -1 to 1 on each axis, so a size of 2 around the new component's position of 0
    // covers everything, including the point 0, 0 used below.
    button->SetSize({2.0f, 2.0f});
    HUDAction *enter = tree->CreateAction(nullptr);
    const std::string b = ObjectArg(Hand(kAIHandleHUDComponent, button));
    const std::string a = ObjectArg(Hand(kAIHandleHUDAction, enter));
    const std::string add = "hud.addComponentEventHandler ( " + b + ", ";
    // Draws the slots as a string with one digit each: 1 where the link resolves to the action, 0
    // for an empty slot or a link to anything else.
    auto slots = [&]()
    {
        std::string filled;
        for (const HUDActionLink &link : button->eventActions)
            filled += tree->ResolveAction(link) == enter ? '1' : '0';
        return filled;
    };
    // Slots in the element's order: key up, down, right, left, gain focus, lose focus,
    // mouse enter, mouse leave.
    struct Case
    {
        std::string code;
        const char *slots;
    };
    // Event numbers out of range are ignored and not cut to a byte: 257 taken as 1 would have
    // marked a second slot. Adding nil, or a handle that is no action, does not keep the old
    // handler but empties the slot: the component handle takes lose focus from 1 to 0, turning
    // "00000110" into "00000010".
    const Case cases[] = {
        {add + "hud.kEventTypeMouseEnter, " + a + " )", "00000010"},
        {add + "9, " + a + " ) " + add + "257, " + a + " ) " + add + "-1, " + a + " )", "00000010"},
        {add + "hud.kEventTypeKeyUp, " + a + " ) " + add + "hud.kEventTypeLooseFocus, " + a + " )",
         "10000110"},
        {add + "hud.kEventTypeKeyUp, nil )", "00000110"},
        {add + "hud.kEventTypeLooseFocus, " + b + " )", "00000010"},
        {add + "hud.kEventTypeGainFocus, " + a + " ) hud.removeComponentEventHandler ( " + b +
             ", hud.kEventTypeGainFocus )",
         "00000010"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Lua(c.code), Lines{}) << c.code;
        EXPECT_EQ(slots(), c.slots) << c.code;
    }
    // The pointer entering the button starts the mouse-enter action.
    InputDevice *device = DeviceContext::Get().inputDevice;
    // The calls follow the path of the input: the device gets its mouse, receives a move and is
    // updated, and only then does the tree read it.
    ASSERT_TRUE(device->EnableMouse());
    device->PushMouseMove({0.0f, 0.0f});
    device->Update();
    tree->UpdateFromInput(false);
    // Fatal, so that a pointer which missed the button is not mistaken for a handler that failed
    // to start.
    ASSERT_EQ(tree->hovered, button);
    EXPECT_TRUE(tree->IsActionRunning(enter));
}

// One slider and one progress bar go through all rows, and both elements are checked after each
// row, so a setter that reached the wrong element shows up at once. The expected 4464 and 255 are
// repeated in later rows because nothing there may change them.
TEST_F(AIScriptAPI_HUDTest, SlidersAndProgressBarsKeepToTheirKinds)
{
    HUDElement *slider = tree->CreateComponent(kHUDComponentSlider, nullptr);
    HUDElement *progress = tree->CreateComponent(kHUDComponentProgress, nullptr);
    const std::string s = ObjectArg(Hand(kAIHandleHUDComponent, slider));
    const std::string p = ObjectArg(Hand(kAIHandleHUDComponent, progress));
    struct Case
    {
        std::string code;
        s16 sliderValue;
        u8 progressValue;
        Lines read;
    };
    // Values are clamped to the range: 5 becomes 10 and 30 becomes 20. The reversed range 20, 10
    // is not ignored, or 15 would have been stored; the result is 20. A value is cut to 16 bits
    // before the clamp: 70000 - 65536 = 4464, where clamping first would give 30000. Progress is
    // cut to a byte, so 256 reads 0. Type setters check the kind, hence 3 is refused on the
    // slider, but both type getters read the byte of either kind.
    const Case cases[] = {
        {"hud.setSliderRange ( s, 10, 20 ) hud.setSliderValue ( s, 5 ) keep ( hud.getSliderValue ( s ) )",
         10,
         0,
         {"10"}},
        {"hud.setSliderValue ( s, 30 ) keep ( hud.getSliderRange ( s ) )", 20, 0, {"10 20"}},
        {"hud.setSliderRange ( s, 20, 10 ) hud.setSliderValue ( s, 15 )", 20, 0, {}},
        {"hud.setSliderRange ( s, -1000, 30000 ) hud.setSliderValue ( s, 70000 ) keep ( hud.getSliderValue ( "
         "s ) )",
         4464,
         0,
         {"4464"}},
        // Each kind's setter leaves the other kind alone.
        {"hud.setSliderValue ( p, 12 ) hud.setProgressValue ( s, 12 ) hud.setSliderRange ( p, 1, 2 )\n"
         "keep ( hud.getSliderRange ( p ) ) keep ( hud.getSliderValue ( p ) )",
         4464,
         0,
         {"nil nil", "0"}},
        {"hud.setProgressValue ( p, 256 ) keep ( hud.getProgressValue ( p ) )", 4464, 0, {"0"}},
        {"hud.setProgressValue ( p, 255 ) keep ( hud.getProgressValue ( p ) )", 4464, 255, {"255"}},
        // The type is one byte shared by both kinds.
        {"hud.setSliderType ( s, 2 ) hud.setProgressType ( s, 3 ) hud.setSliderType ( p, 1 )\n"
         "keep ( hud.getProgressType ( s ), hud.getSliderType ( s ), hud.getProgressType ( p ), "
         "hud.getSliderType ( p ) )",
         4464,
         255,
         {"2 2 0 0"}},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Lua("local s, p = " + s + ", " + p + "\n" + c.code), c.read) << c.code;
        EXPECT_EQ(slider->sliderValue, c.sliderValue) << c.code;
        EXPECT_EQ(progress->progressValue, c.progressValue) << c.code;
    }
    // The fields that scripts cannot read on the wrong kind are checked directly: the refused 12,
    // range and type must have left nothing behind.
    EXPECT_EQ(slider->progressValue, 0u);
    EXPECT_EQ(progress->sliderValue, 0);
    EXPECT_EQ(progress->sliderMinimum, 0);
    EXPECT_EQ(progress->progressType, 0u);
}

// The getter answers nil until a map is attached and then hands out a handle to that very map, not
// to a copy.
TEST_F(AIScriptAPI_HUDTest, APixelMapComponentGivesItsMap)
{
    HUDElement *component = tree->CreateComponent(kHUDComponentPixelMap, nullptr);
    const int c = Hand(kAIHandleHUDComponent, component);
    EXPECT_EQ(Lua("keep ( hud.getPixelMap ( " + ObjectArg(c) + " ) )"), Lines{"nil"});
    Resource *resource = nullptr;
    ASSERT_TRUE(GFXPixelMap::Create(&resource));
    GFXPixelMap *map = static_cast<GFXPixelMap *>(resource);
    component->SetPixelMap(map);
    // Registers the same map a second time from C++, which gives the script a number to compare
    // its own handle with.
    const int m = Hand(kAIHandlePixelMap, map);
    EXPECT_EQ(Lua("local h = hud.getPixelMap ( " + ObjectArg(c) + " ) keep ( h, is ( h, " +
                  std::to_string(m) + " ) )"),
              Lines{"handle true"});
    // The component lets go of the map before the creator's reference is released, so it cannot be
    // left holding a map that is gone.
    component->SetPixelMap(nullptr);
    map->Release();
}
