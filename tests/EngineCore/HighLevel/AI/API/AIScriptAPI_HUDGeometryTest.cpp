// The script package "hud": a component's z-order, container, offscreen output, size,
// rotation, opacity, flags, background image and opacity wave set from Lua, and its
// screen-space points read and matched, with containers, another user's tree and bad
// handles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIHUDFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Adds one shorthand to the shared HUD fixture. The tests below build elements in C++, turn them
// into script text with it, and then check results both through Lua and on the element itself.
class AIScriptAPI_HUDGeometryTest : public AIScriptAPI_HUDTest
{
  protected:
    // A component handed to scripts; its script text.
    std::string Handed(HUDElement *component) { return ObjectArg(Hand(kAIHandleHUDComponent, component)); }
};
} // namespace

// One label goes through all rows in order, each row being a single setter call that must return
// nothing and leave the expected field value. The final values matter as well: the bad-handle part
// compares against what the last size, opacity and z-order rows left.
TEST_F(AIScriptAPI_HUDGeometryTest, SettersStoreTheConvertedValues)
{
    HUDElement *c = Component(kHUDComponentLabel);
    const std::string h = Handed(c);
    struct Case
    {
        // Written against a local named h, which the loop defines in front of each call.
        const char *call;
        std::function<bool(const HUDElement &)> holds;
    };
    // Size is percent / 50 without the shift that positions have, so 100, 50 becomes 2, 1. Opacity
    // and z-order wrap to a byte (300 gives 44), with negatives giving 0. Rotation is stored in
    // radians with whole turns removed but the sign kept: 720 becomes 0, 450 becomes a quarter
    // turn and -90 stays negative. Flags follow Lua truth, where nil is false but 0 is true.
    const Case cases[] = {
        {"hud.setComponentSize ( h, 100, 50 )",
         [](const HUDElement &e) { return e.size.x == 2.0f && e.size.y == 1.0f; }},
        {"hud.setComponentOpacity ( h, 256 )", [](const HUDElement &e) { return e.opacity == 0; }},
        {"hud.setComponentOpacity ( h, 255.9 )", [](const HUDElement &e) { return e.opacity == 255; }},
        {"hud.setComponentOpacity ( h, -5 )", [](const HUDElement &e) { return e.opacity == 0; }},
        {"hud.setComponentOpacity ( h, 300 )", [](const HUDElement &e) { return e.opacity == 44; }},
        {"hud.setComponentRotation ( h, 720 )", [](const HUDElement &e) { return e.rotation == 0.0f; }},
        {"hud.setComponentRotation ( h, -90 )",
         [](const HUDElement &e) { return std::fabs(e.rotation + 1.5707964f) < 1e-6f; }},
        {"hud.setComponentRotation ( h, 450 )",
         [](const HUDElement &e) { return std::fabs(e.rotation - 1.5707964f) < 1e-5f; }},
        {"hud.setComponentZOrder ( h, 300 )", [](const HUDElement &e) { return e.zOrder == 44; }},
        {"hud.setComponentVisible ( h, nil )",
         [](const HUDElement &e) { return !(e.flags & kHUDFlagVisible); }},
        {"hud.setComponentVisible ( h, 0 )", [](const HUDElement &e) { return e.flags & kHUDFlagVisible; }},
        {"hud.setComponentActive ( h, true )", [](const HUDElement &e) { return e.flags & kHUDFlagActive; }},
        {"hud.setComponentActive ( h, false )",
         [](const HUDElement &e) { return !(e.flags & kHUDFlagActive); }},
        {"hud.setComponentOpacityWaveModifier ( h, 4294967296, 1, 2, 3, 4 )",
         [](const HUDElement &e)
         {
             const HUDOpacityWave *w = e.GetOpacityWave();
             // The wave type is limited and not wrapped: 4294967296 is one more than 32 bits can
             // hold and becomes 4294967295, where wrapping would give 0.
             return w && w->type == 4294967295u && w->base == 1.0f && w->amplitude == 2.0f &&
                    w->phase == 3.0f && w->frequency == 4.0f;
         }},
    };
    for (const Case &k : cases)
    {
        EXPECT_EQ(Show("local h = " + h + "\n" + k.call), Lines{}) << k.call;
        EXPECT_TRUE(k.holds(*c)) << k.call;
    }
    // Bad handles change nothing.
    for (const char *bad : {"nil", "u", "7", "hud.newAction ( u )"})
        EXPECT_EQ(Show(std::string("local h = ") + bad +
                       " hud.setComponentSize ( h, 10, 10 ) hud.setComponentOpacity ( h, 1 ) "
                       "hud.setComponentRotation ( h, 10 ) hud.setComponentZOrder ( h, 1 ) "
                       "hud.setComponentVisible ( h, true ) hud.setComponentActive ( h, false )"),
                  Lines{})
            << bad;
    // These are the leftovers of the rows above. The bad-handle calls asked for size 10, opacity 1
    // and z-order 1, so any of those reaching this label would show here.
    EXPECT_EQ(c->size.x, 2.0f);
    EXPECT_EQ(c->opacity, 44);
    EXPECT_EQ(c->zOrder, 44);
}

// Tries each refusal first, while nothing has a parent, and then builds box, inner and label as a
// chain. A refused call returns false and leaves the tree as it was; an accepted one returns true.
TEST_F(AIScriptAPI_HUDGeometryTest, AContainerTakesOnlyComponentsItMayHold)
{
    HUDElement *box = Component(kHUDComponentContainer, {0.5f, 0.5f}, {1.0f, 1.0f});
    HUDElement *inner = Component(kHUDComponentContainer);
    HUDElement *label = Component(kHUDComponentLabel);
    HUDElement *c = Component(kHUDComponentLabel);
    // A real container, so its refusal can only be due to its being in another user's tree.
    HUDElement *foreign = remote->GetHUDTree()->CreateComponent(kHUDComponentContainer, nullptr);
    const std::string b = Handed(box), i = Handed(inner), l = Handed(label), h = Handed(c),
                      f = Handed(foreign);
    // In order: a label cannot hold children, nil is no container, the foreign container is in
    // another tree, and the box cannot hold itself.
    EXPECT_EQ(Show("show ( hud.setComponentContainer ( " + h + ", " + l + " ), hud.setComponentContainer ( " +
                   h + ", nil ), hud.setComponentContainer ( " + h + ", " + f +
                   " ), hud.setComponentContainer ( " + b + ", " + b + " ) )"),
              Lines{"false false false false"});
    EXPECT_EQ(c->GetParent(), nullptr);
    EXPECT_EQ(foreign->GetChildCount(), 0u);
    // The calls run from left to right, so by the third one the box already holds inner, and
    // accepting it would close a loop of parents.
    EXPECT_EQ(Show("show ( hud.setComponentContainer ( " + i + ", " + b + " ), hud.setComponentContainer ( " +
                   h + ", " + i + " ), hud.setComponentContainer ( " + b + ", " + i + " ) )"),
              Lines{"true true false"})
        << "a container cannot go inside its own child";
    EXPECT_EQ(c->GetParent(), inner);
    EXPECT_EQ(inner->GetParent(), box);
    EXPECT_EQ(box->GetParent(), nullptr);
    // From then on the component's position is relative to its containers.
    EXPECT_EQ(Show("show ( hud.getComponentScreenSpaceCenter ( " + h + " ) )"), Lines{"75 75"});
    // Moving to another container needs no detaching first: the label goes straight from inner to
    // the box. The centre read before this was 75 because the box sits at 0.5, (0.5 + 1) * 50, and
    // the two elements inside add no offset.
    EXPECT_EQ(Show("show ( hud.setComponentContainer ( " + h + ", " + h + " ), hud.setComponentContainer ( " +
                   h + ", " + b + " ) )"),
              Lines{"false true"});
    EXPECT_EQ(c->GetParent(), box);
}

// A component can be given an offscreen output by the name of a render map, but only while it has
// no parent. An empty name takes the output away again.
TEST_F(AIScriptAPI_HUDGeometryTest, OffscreenOutputIsForRootComponents)
{
    // Created first under the name the script uses, so that the lookup has something to find.
    Resource *map = kernel->GetResourceFactory()->CreateResource(kResourceRenderMap, String("rm"));
    ASSERT_NE(map, nullptr);
    HUDElement *box = Component(kHUDComponentContainer);
    HUDElement *c = Component(kHUDComponentLabel);
    const std::string h = Handed(c);
    // The first empty name returns false because there is no output to take away; the same call
    // returns true after 'rm' has been set.
    EXPECT_EQ(Show("show ( hud.setComponentOffscreenOutput ( " + h +
                   ", '' ), hud.setComponentOffscreenOutput ( " + h +
                   ", 'rm' ), hud.setComponentOffscreenOutput ( " + h + ", '' ) )"),
              Lines{"false true true"});
    EXPECT_EQ(tree->GetOffscreenOutputCount(), 0u) << "the output left empty is dropped";
    box->AddChild(c);
    // Fatal, since the refusal below proves nothing unless the label really has a parent. The map
    // name is the one that worked before, which leaves the parent as the reason.
    ASSERT_EQ(c->GetParent(), box);
    EXPECT_EQ(Show("show ( hud.setComponentOffscreenOutput ( " + h +
                   ", 'rm' ), "
                   "hud.setComponentOffscreenOutput ( nil, 'rm' ) )"),
              Lines{"false false"});
    EXPECT_EQ(tree->GetOffscreenOutputCount(), 0u);
    map->Release();
}

// Covers the three outcomes of setting an image: a known name replaces it, an unknown one returns
// false and keeps the old image, and nil clears it and returns true. The texture's reference count
// shows at the end that the component gave its reference back.
TEST_F(AIScriptAPI_HUDGeometryTest, TheBackgroundImageIsSetByNameOrCleared)
{
    auto *wood = static_cast<GFXTexture *>(
        kernel->GetResourceFactory()->CreateResource(kResourceTexture, String("Textures/Wood")));
    ASSERT_NE(wood, nullptr);
    HUDElement *c = Component(kHUDComponentPicture);
    const std::string h = Handed(c);
    // The getter is the next argument of the same call, so it reads the state just after the
    // setter. A bad handle gives an empty name, which leaves "false " with a trailing space.
    EXPECT_EQ(Show("show ( hud.setComponentBackgroundImage ( " + h +
                   ", 'Textures/Wood' ), "
                   "hud.getComponentBackgroundImageName ( " +
                   h +
                   " ) )\n"
                   "show ( hud.setComponentBackgroundImage ( " +
                   h +
                   ", 'Textures/Missing' ), "
                   "hud.getComponentBackgroundImageName ( " +
                   h +
                   " ) )\n"
                   "show ( hud.setComponentBackgroundImage ( u, 'Textures/Wood' ), "
                   "hud.getComponentBackgroundImageName ( nil ) )"),
              (Lines{"true Textures/Wood", "false Textures/Wood", "false "}));
    // The component uses the texture created above, so the name led to the existing resource and
    // not to a second load.
    EXPECT_EQ(c->GetBackgroundImage(), wood);
    EXPECT_EQ(Show("show ( hud.setComponentBackgroundImage ( " + h +
                   ", nil ), "
                   "hud.getComponentBackgroundImageName ( " +
                   h + " ) )"),
              Lines{"true "});
    EXPECT_EQ(c->GetBackgroundImage(), nullptr);
    // Just the creator's reference is left; a count of 2 would mean that clearing the image leaked
    // the component's one.
    EXPECT_EQ(wood->GetRefCount(), 1u);
    wood->Release();
}

// Reads the centre and corners of one component, then moves it onto the points of another, and
// last tries partners that must not move it.
TEST_F(AIScriptAPI_HUDGeometryTest, ScreenSpacePointsAreReadAndMatched)
{
    HUDElement *a = Component(kHUDComponentLabel, {0.0f, 0.0f}, {0.5f, 0.5f});
    HUDElement *b = Component(kHUDComponentLabel, {-0.5f, 0.2f}, {0.4f, 0.2f});
    HUDElement *foreign = remote->GetHUDTree()->CreateComponent(kHUDComponentLabel, nullptr);
    const std::string ha = Handed(a), hb = Handed(b), hf = Handed(foreign);
    // The size 0.5 reaches 0.25 to each side of the centre: (-0.25 + 1) * 50 = 37.5 and (0.25 + 1)
    // * 50 = 62.5. The top corners have the larger y, so y grows upwards.
    EXPECT_EQ(Show("local a = " + ha +
                   "\n"
                   "show ( hud.getComponentScreenSpaceCenter ( a ) )\n"
                   "show ( hud.getComponentScreenSpaceBottomLeftCorner ( a ) )\n"
                   "show ( hud.getComponentScreenSpaceTopLeftCorner ( a ) )\n"
                   "show ( hud.getComponentScreenSpaceBottomRightCorner ( a ) )\n"
                   "show ( hud.getComponentScreenSpaceTopRightCorner ( a ) )\n"
                   "show ( hud.getComponentScreenSpaceCenter ( nil ) )\n"
                   "show ( hud.getComponentScreenSpaceTopRightCorner ( u ) )"),
              (Lines{"50 50", "37.5 37.5", "37.5 62.5", "62.5 37.5", "62.5 62.5", "nil nil", "nil nil"}));
    struct Case
    {
        const char *match;
        const char *point;
    };
    // The name picks the point of the second component; it is always the centre of the first that
    // lands there. For TopRightCorner, b at -0.5, 0.2 with size 0.4, 0.2 has its corner at -0.3,
    // 0.3, which scripts see as 35, 65.
    const Case cases[] = {
        {"Center", "Center"},
        {"BottomLeftCorner", "BottomLeftCorner"},
        {"TopLeftCorner", "TopLeftCorner"},
        {"BottomRightCorner", "BottomRightCorner"},
        {"TopRightCorner", "TopRightCorner"},
    };
    for (const Case &c : cases)
    {
        // Back to the origin, so each match has to move the component itself and cannot pass on
        // the result of the previous row.
        a->position = {0.0f, 0.0f};
        // Compares the squared distance with 1e-8, a tolerance of 0.0001 percent, because the
        // points go through float arithmetic both ways.
        const std::string code = "local a, b = " + ha + ", " + hb + "\nhud.matchComponentScreenSpace" +
                                 c.match + " ( a, b )\nlocal x, y = hud.getComponentScreenSpace" + c.point +
                                 " ( b )\nlocal cx, cy = hud.getComponentScreenSpaceCenter ( a )\n"
                                 "local dx, dy = x - cx, y - cy\n"
                                 "show ( dx * dx + dy * dy < 1e-8 )";
        EXPECT_EQ(Show(code), Lines{"true"}) << c.match;
    }
    a->position = {0.1f, 0.1f};
    // Missing partner, partner in another user's tree, missing component and a user handle as
    // partner: none may move the component, so its position is compared exactly.
    EXPECT_EQ(Show("hud.matchComponentScreenSpaceTopRightCorner ( " + ha +
                   ", nil ) "
                   "hud.matchComponentScreenSpaceTopRightCorner ( " +
                   ha + ", " + hf +
                   " ) "
                   "hud.matchComponentScreenSpaceTopRightCorner ( nil, " +
                   hb +
                   " ) "
                   "hud.matchComponentScreenSpaceTopRightCorner ( " +
                   ha + ", u )"),
              Lines{});
    EXPECT_EQ(a->position.x, 0.1f);
    EXPECT_EQ(a->position.y, 0.1f);
}
