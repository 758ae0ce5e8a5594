// HUD components: kinds, geometry, focus rules, children, matching, slider thumbs and the
// resource setters.
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/DeviceContext.h"

#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace
{
// Exercises HUD components inside a live HUDTree, with the kernel fixture supplying the log
// capture, the video device and the resource factory. Components start as roots of the tree, and
// the tests then nest, resize, focus or destroy them and read the outcome back from both the
// component and the tree. Geometry is checked by mapping local points, where -1 to 1 spans a
// component, to the screen. Ownership is checked through component counts and texture reference
// counts.
class HUDElementTest : public KernelFixture
{
  protected:
    // Writes the geometry straight into the fields, so none of the side effects of SetSize, such
    // as losing focus, take place here. EXPECT_NE is used because ASSERT_NE returns without a
    // value and would not compile in a function that returns a pointer.
    HUDElement *Make(u8 kind, Vector2 position = {0, 0}, Vector2 size = {1, 1}, u8 origin = 0)
    {
        HUDElement *c = tree.CreateComponent(kind, nullptr);
        EXPECT_NE(c, nullptr);
        c->position = position;
        c->size = size;
        c->origin = origin;
        return c;
    }
    static void ExpectPoint(const Vector2 &p, f32 x, f32 y)
    {
        EXPECT_NEAR(p.x, x, 1e-5f);
        EXPECT_NEAR(p.y, y, 1e-5f);
    }
    // Googletest builds a new fixture for each test, so the absolute component and root counts
    // below start from an empty tree.
    HUDTree tree;
};
} // namespace

TEST_F(HUDElementTest, SetTypeGivesEachKindItsFlags)
{
    const struct
    {
        u8 kind;
        u32 flags;
    } cases[] = {
        {kHUDComponentContainer, kHUDFlagVisible | kHUDFlagActive},
        {kHUDComponentButton, kHUDFlagVisible | kHUDFlagActive | kHUDFlagFocusable},
        {kHUDComponentList, kHUDFlagVisible | kHUDFlagActive | kHUDFlagFocusable},
        {kHUDComponentLabel, kHUDFlagVisible},
        {kHUDComponentPicture, kHUDFlagVisible},
        {kHUDComponentEdit, kHUDFlagVisible | kHUDFlagActive | kHUDFlagFocusable},
        {kHUDComponentMovie, kHUDFlagVisible},
        {kHUDComponentProgress, kHUDFlagVisible},
        {kHUDComponentSlider, kHUDFlagVisible | kHUDFlagActive | kHUDFlagFocusable},
        {kHUDComponentRenderMap, kHUDFlagVisible},
        {kHUDComponentCheck, kHUDFlagVisible | kHUDFlagActive | kHUDFlagFocusable},
    };
    for (const auto &c : cases)
    {
        HUDElement *component = Make(c.kind);
        EXPECT_EQ(component->flags, c.flags) << int(c.kind);
        // A List starts with one column, so rows can be shown without any column setup; the other
        // kinds in the table start with none.
        EXPECT_EQ(component->GetListColumnCount(), c.kind == kHUDComponentList ? 1u : 0u) << int(c.kind);
    }
    HUDElement *list = Make(kHUDComponentList);
    ASSERT_EQ(list->GetListColumnCount(), 1u);
    EXPECT_EQ(list->GetListColumnAt(0).width, 1.0f);
    // Changing a List's kind drops its rows and columns.
    list->AddListItem(String("row"), nullptr);
    // SetType also works on a component already in use, so it has to clear what belonged to the
    // old kind as well as set the new flags.
    list->SetType(kHUDComponentLabel);
    EXPECT_EQ(list->GetListItemCount(), 0u);
    EXPECT_EQ(list->GetListColumnCount(), 0u);
}

TEST_F(HUDElementTest, CaptureViewsAreCaptureUsersOnlyWhileTheCaptureIsOpen)
{
    VIDDevice *video = DeviceContext::Get().videoDevice;
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetCaptureTextureUserCount(), 0u);
    HUDElement *first = Make(kHUDComponentCaptureView);
    HUDElement *second = Make(kHUDComponentCaptureView);
    EXPECT_EQ(video->GetCaptureTextureUserCount(), 0u) << "no camera on this platform: no capture";
    EXPECT_FALSE(video->IsCapturing());
    EXPECT_EQ(video->GetCaptureTexture(), nullptr);
    // The two views leave by different routes: this one is destroyed as a capture view, the other
    // changes its kind first and is destroyed as a Picture. Neither was counted as a user, so
    // neither route may lower the count.
    tree.DestroyComponent(first);
    second->SetType(kHUDComponentPicture);
    tree.DestroyComponent(second);
    EXPECT_EQ(video->GetCaptureTextureUserCount(), 0u) << "never below zero";
}

TEST_F(HUDElementTest, OriginOffsetsFollowTheTable)
{
    // Offsets are in half sizes and lead from the position point to the centre. Origin 5 is {1,
    // -1}: the position is the top left corner, and the centre lies half a width right and half a
    // height down. Origin 9 gives no offset, just like origin 0.
    const Vector2 expected[] = {{0, 0},  {1, 0},   {-1, 0}, {0, -1}, {0, 1},
                                {1, -1}, {-1, -1}, {1, 1},  {-1, 1}, {0, 0}};
    HUDElement *c = Make(kHUDComponentPicture);
    for (u8 origin = 0; origin < 10; ++origin)
    {
        c->origin = origin;
        Vector2 offset;
        c->GetOriginOffset(offset);
        EXPECT_EQ(offset.x, expected[origin].x) << int(origin);
        EXPECT_EQ(offset.y, expected[origin].y) << int(origin);
    }
}

TEST_F(HUDElementTest, ScreenSpacePointsAndTheirInverse)
{
    // Top left origin: the top left corner is the position point.
    HUDElement *topLeft = Make(kHUDComponentPicture, {-0.5f, 0.25f}, {0.5f, 0.4f}, 5);
    Vector2 p;
    topLeft->ComputeScreenSpacePoint(p, {-1, 1}, 1.0f);
    EXPECT_EQ(p.x, -0.5f);
    EXPECT_EQ(p.y, 0.25f);
    // The half size is (0.25, 0.2), so the centre is (-0.5 + 0.25, 0.25 - 0.2) = (-0.25, 0.05).
    // Going another half size right and down gives (0, -0.15).
    topLeft->ComputeScreenSpacePoint(p, {1, -1}, 1.0f);
    ExpectPoint(p, 0.0f, -0.15f);
    // Centre origin: the centre is.
    HUDElement *centred = Make(kHUDComponentPicture, {0.3f, -0.2f}, {0.4f, 0.6f}, 0);
    centred->ComputeScreenSpacePoint(p, {0, 0}, 1.0f);
    EXPECT_EQ(p.x, 0.3f);
    EXPECT_EQ(p.y, -0.2f);

    // Nested with an aspect invariant child and a 16:9 viewport: the inverse gives the local
    // point back.
    HUDElement *box = Make(kHUDComponentContainer, {0.1f, 0.2f}, {1.2f, 0.8f}, 7);
    HUDElement *child = Make(kHUDComponentPicture, {-0.3f, 0.4f}, {0.5f, 0.5f}, 2);
    child->flags |= kHUDFlagAspectInvariant;
    box->AddChild(child);
    // The factor is viewport height over width, 0.5625 here. Both directions must be given the
    // same value, or the aspect correction would not cancel out.
    const f32 k = 9.0f / 16.0f;
    const Vector2 locals[] = {{0, 0}, {-1, 1}, {0.5f, -0.25f}, {1, 1}};
    for (const Vector2 &local : locals)
    {
        Vector2 screen, back;
        child->ComputeScreenSpacePoint(screen, local, k);
        child->ComputeLocalPoint(back, screen, k);
        ExpectPoint(back, local.x, local.y);
    }
}

TEST_F(HUDElementTest, AnAspectInvariantChildIsSquareOnScreen)
{
    // Twice as wide as high on screen with a square viewport.
    HUDElement *box = Make(kHUDComponentContainer, {0, 0}, {2.0f, 1.0f});
    HUDElement *child = Make(kHUDComponentPicture, {0, 0}, {1.0f, 1.0f});
    box->AddChild(child);
    // Measures the on-screen size between opposite corners. The child is captured by reference, so
    // the same lambda sees the flag once it is set.
    const auto extent = [&](Vector2 &out)
    {
        Vector2 low, high;
        child->ComputeScreenSpacePoint(low, {-1, -1}, 1.0f);
        child->ComputeScreenSpacePoint(high, {1, 1}, 1.0f);
        out = Vector2{high.x - low.x, high.y - low.y};
    };
    Vector2 e;
    extent(e);
    // The box has half extents 1.0 by 0.5 and the child covers half of it each way, so the child
    // measures 1.0 by 0.5 on screen.
    EXPECT_FLOAT_EQ(e.x, 2.0f * e.y) << "without the flag it stretches with its parent";
    child->flags |= kHUDFlagAspectInvariant;
    extent(e);
    EXPECT_FLOAT_EQ(e.x, e.y);
}

TEST_F(HUDElementTest, FocusRulesOfTheSetters)
{
    HUDElement *button = Make(kHUDComponentButton);
    // A valid value of 1 marks the cached text layout as current, so a setter that drops the
    // layout shows up as 0.
    HUDTextLayoutCache cache{1};
    button->textLayoutCache = &cache;

    ASSERT_TRUE(tree.SetFocus(button));
    button->SetSize(button->size);
    EXPECT_EQ(cache.valid, 1u) << "the same size changes nothing";
    button->SetSize({0.5f, 1.0f});
    EXPECT_EQ(cache.valid, 0u);
    EXPECT_EQ(tree.GetFocus(), button);
    // A component without area cannot keep the focus, whereas the shrink to half width above left
    // it in place.
    button->SetSize({0, 0});
    EXPECT_EQ(tree.GetFocus(), nullptr);

    // The size has to come back before focus is requested again, since the zero size is what took
    // it away.
    button->SetSize({1, 1});
    ASSERT_TRUE(tree.SetFocus(button));
    button->SetOpacity(0);
    EXPECT_EQ(tree.GetFocus(), nullptr);
    button->SetOpacity(255);
    EXPECT_EQ(tree.GetFocus(), nullptr) << "opacity does not give the focus back";

    ASSERT_TRUE(tree.SetFocus(button));
    // Setting a state the button already has must not disturb the focus; only the change to false
    // further down takes it away.
    button->SetVisible(true);
    button->SetActive(true);
    EXPECT_EQ(tree.GetFocus(), button);
    button->SetActive(false);
    EXPECT_EQ(tree.GetFocus(), nullptr);
    button->SetActive(true);
    ASSERT_TRUE(tree.SetFocus(button));
    button->SetVisible(false);
    EXPECT_EQ(tree.GetFocus(), nullptr);
    // Another component's setters leave the focus alone.
    button->SetVisible(true);
    ASSERT_TRUE(tree.SetFocus(button));
    Make(kHUDComponentButton)->SetOpacity(0);
    EXPECT_EQ(tree.GetFocus(), button);
}

TEST_F(HUDElementTest, AddingAChildAgainChangesAndSortsNothing)
{
    HUDElement *box = Make(kHUDComponentContainer);
    HUDElement *child = Make(kHUDComponentPicture);
    box->AddChild(child);
    ASSERT_EQ(box->GetChildCount(), 1u);
    EXPECT_EQ(child->GetParent(), box);
    EXPECT_FALSE(tree.IsRoot(child));
    // 99 is a marker: a sort would assign the key anew, so finding it intact shows that the second
    // AddChild stopped early.
    child->sortKey = 99;
    box->AddChild(child);
    EXPECT_EQ(box->GetChildCount(), 1u);
    EXPECT_EQ(child->sortKey, 99u) << "no sort ran";
}

TEST_F(HUDElementTest, MovingAChildPassesThroughTheRootListAndEndsInTheNewParent)
{
    HUDElement *a = Make(kHUDComponentContainer);
    HUDElement *b = Make(kHUDComponentContainer);
    HUDElement *child = Make(kHUDComponentPicture);
    a->AddChild(child);
    b->AddChild(child);
    EXPECT_EQ(a->GetChildCount(), 0u);
    ASSERT_EQ(b->GetChildCount(), 1u);
    EXPECT_EQ(b->GetChildAt(0), child);
    EXPECT_EQ(child->GetParent(), b);
    EXPECT_FALSE(tree.IsRoot(child));
    // Only a and b remain as roots. The child left the root list when a took it in, and its stop
    // there during the move must not leave an entry behind.
    EXPECT_EQ(tree.GetRootCount(), 2u);
    // Removing puts it back on the root list.
    b->RemoveChild(child);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_TRUE(tree.IsRoot(child));
}

TEST_F(HUDElementTest, ChildrenOnlyGoIntoContainersAndNeverMakeACycle)
{
    HUDElement *label = Make(kHUDComponentLabel);
    HUDElement *picture = Make(kHUDComponentPicture);
    label->AddChild(picture);
    // RemoveChild on a non-container logs the same message as AddChild, which is why the count
    // below is 2.
    label->RemoveChild(picture);
    EXPECT_EQ(LogCapture::Count(log.warnings, "Trying to add a child to an element that is not a container"),
              2u);
    EXPECT_TRUE(log.Logged(kLogNone, "Trying to add a child to an element that is not a container"));
    EXPECT_EQ(picture->GetParent(), nullptr);

    HUDElement *outer = Make(kHUDComponentContainer);
    HUDElement *inner = Make(kHUDComponentContainer);
    outer->AddChild(inner);
    log.Clear();
    // inner already sits under outer, so taking outer in would close a loop, and the next call
    // tries the shortest loop, a component inside itself. Each attempt logs one warning and leaves
    // both parents as they were.
    inner->AddChild(outer);
    outer->AddChild(outer);
    EXPECT_EQ(log.warnings.size(), 2u);
    EXPECT_EQ(outer->GetParent(), nullptr);
    EXPECT_EQ(inner->GetParent(), outer);
    EXPECT_EQ(inner->GetChildCount(), 0u);
    EXPECT_TRUE(tree.IsRoot(outer));
}

TEST_F(HUDElementTest, AChildThatCannotBeTakenInStaysWhereItWas)
{
    HUDElement *a = Make(kHUDComponentContainer);
    HUDElement *b = Make(kHUDComponentContainer);
    HUDElement *child = Make(kHUDComponentPicture);
    a->AddChild(child);
    // Makes the next allocation fail, which hits b as it makes room for its first child. The child
    // may leave its old parent only once that room is certain, otherwise a failure would strand
    // it. b is still empty afterwards, so the second attempt below has to allocate too.
    Memory::FailNextAllocations(1);
    b->AddChild(child);
    EXPECT_EQ(child->GetParent(), a);
    EXPECT_EQ(a->GetChildCount(), 1u);
    EXPECT_EQ(b->GetChildCount(), 0u);
    // A root component stays on the root list.
    HUDElement *root = Make(kHUDComponentPicture);
    Memory::FailNextAllocations(1);
    b->AddChild(root);
    EXPECT_TRUE(tree.IsRoot(root));
    EXPECT_EQ(root->GetParent(), nullptr);
}

TEST_F(HUDElementTest, DestroyingAContainerDestroysItsChildrenLastFirst)
{
    HUDElement *box = Make(kHUDComponentContainer);
    HUDElement *inner = Make(kHUDComponentContainer);
    HUDElement *first = Make(kHUDComponentPicture);
    HUDElement *second = Make(kHUDComponentPicture);
    HUDElement *deep = Make(kHUDComponentPicture);
    box->AddChild(first);
    box->AddChild(inner);
    box->AddChild(second);
    inner->AddChild(deep);
    ASSERT_TRUE(tree.SetFocus(nullptr));
    // deep sits two levels below box, so clearing this pointer depends on destruction reaching
    // grandchildren; otherwise the tree would keep pointing at a destroyed component.
    tree.hovered = deep;
    const u32 before = tree.GetComponentCount();
    tree.DestroyComponent(box);
    // The five are box, inner, first, second and deep.
    EXPECT_EQ(tree.GetComponentCount(), before - 5);
    EXPECT_FALSE(tree.HasComponent(deep));
    EXPECT_EQ(tree.hovered, nullptr);
    EXPECT_EQ(tree.GetRootCount(), 0u);
    EXPECT_TRUE(tree.CheckValidity());
}

TEST_F(HUDElementTest, MatchingMovesThePositionPointOntoTheOthersAnchor)
{
    // The Match methods take no aspect argument and use the tree's value, so it must equal the 0.5
    // passed to ComputeScreenSpacePoint below.
    tree.inverseAspectRatio = 0.5f;
    HUDElement *target = Make(kHUDComponentPicture, {0.2f, 0.3f}, {0.4f, 0.6f});
    // Origin 5 makes the top left corner the position point, so matching a centre puts this
    // corner, not the mover's own centre, on the target's centre.
    HUDElement *mover = Make(kHUDComponentPicture, {0, 0}, {0.1f, 0.1f}, 5);
    const struct
    {
        void (HUDElement::*match)(HUDElement *);
        Vector2 anchor;
    } cases[] = {
        {&HUDElement::MatchScreenSpaceCenter, {0, 0}},
        {&HUDElement::MatchScreenSpaceTopLeftCorner, {-1, 1}},
        {&HUDElement::MatchScreenSpaceTopRightCorner, {1, 1}},
        {&HUDElement::MatchScreenSpaceBottomLeftCorner, {-1, -1}},
        {&HUDElement::MatchScreenSpaceBottomRightCorner, {1, -1}},
    };
    for (const auto &c : cases)
    {
        (mover->*c.match)(target);
        Vector2 expected;
        target->ComputeScreenSpacePoint(expected, c.anchor, 0.5f);
        ExpectPoint(mover->position, expected.x, expected.y);
    }
    // Inside a container the position is in the container's space.
    HUDElement *box = Make(kHUDComponentContainer, {0.5f, 0.5f}, {1.0f, 1.0f});
    box->AddChild(mover);
    mover->MatchScreenSpaceCenter(target);
    Vector2 onScreen;
    // {-1, 1} is the mover's position point under origin 5. Its stored position is relative to the
    // box: (0.2 - 0.5) / 0.5 = -0.6 across and (0.3 - 0.5) / 0.5 = -0.4 up.
    mover->ComputeScreenSpacePoint(onScreen, {-1, 1}, 0.5f);
    ExpectPoint(onScreen, 0.2f, 0.3f);
    // The container is half as large as the viewport: the same on-screen size is twice as
    // large in its space.
    mover->MatchScreenSpaceWidth(target);
    EXPECT_NEAR(mover->size.x, 0.8f, 1e-5f);
    // Matching the width leaves the height alone; the height call then turns the target's 0.6 into
    // 1.2 by the same doubling.
    EXPECT_NEAR(mover->size.y, 0.1f, 1e-5f);
    mover->MatchScreenSpaceHeight(target);
    EXPECT_NEAR(mover->size.y, 1.2f, 1e-5f);

    // Null and another tree's component change nothing.
    HUDTree other;
    HUDElement *foreign = other.CreateComponent(kHUDComponentPicture, nullptr);
    const Vector2 kept = mover->position;
    mover->MatchScreenSpaceCenter(nullptr);
    mover->MatchScreenSpaceCenter(foreign);
    mover->MatchScreenSpaceWidth(foreign);
    EXPECT_EQ(mover->position.x, kept.x);
    EXPECT_EQ(mover->position.y, kept.y);
    EXPECT_NEAR(mover->size.x, 0.8f, 1e-5f);
}

TEST_F(HUDElementTest, SliderThumbCornersFollowTheTable)
{
    HUDElement *slider = Make(kHUDComponentSlider);
    slider->sliderMinimum = 10;
    slider->sliderMaximum = 20;
    slider->sliderValue = 15;
    // t is the value's place in the range, (15 - 10) / (20 - 10) = 0.5. k sets the thumb's length
    // along the track: k for types 0 and 1, 1 / k for types 2 and 3.
    const f32 k = 0.25f, t = 0.5f;
    const struct
    {
        u8 type;
        Vector2 center, half;
    } cases[] = {
        {0, {k / 2 + (1 - k) * t, 0.5f}, {k / 2, 0.5f}},
        {1, {k / 2 + (1 - k) * (1 - t), 0.5f}, {k / 2, 0.5f}},
        {2, {0.5f, 0.5f / k + (1 - 1 / k) * t}, {0.5f, 0.5f / k}},
        {3, {0.5f, 0.5f / k + (1 - 1 / k) * (1 - t)}, {0.5f, 0.5f / k}},
        {9, {k / 2 + (1 - k) * t, 0.5f}, {k / 2, 0.5f}},
    };
    for (const auto &c : cases)
    {
        slider->progressType = c.type;
        Vector2 low, high;
        slider->GetSliderThumbMin(low, k);
        slider->GetSliderThumbMax(high, k);
        ExpectPoint(low, c.center.x - c.half.x, c.center.y - c.half.y);
        ExpectPoint(high, c.center.x + c.half.x, c.center.y + c.half.y);
    }
    // Right to left at the maximum: the thumb is at the left end.
    slider->progressType = 1;
    slider->sliderValue = 20;
    Vector2 low;
    slider->GetSliderThumbMin(low, k);
    // With t = 1 the reversed centre is k / 2 = 0.125, and taking off the half width of 0.125
    // leaves 0.
    EXPECT_NEAR(low.x, 0.0f, 1e-6f);
    // No range: the thumb stays at its start.
    slider->progressType = 0;
    // Both ends at 7 make the range 0, which cannot be divided by. t counts as 0 instead, even
    // though the value is still 20.
    slider->sliderMinimum = slider->sliderMaximum = 7;
    slider->GetSliderThumbMin(low, k);
    EXPECT_FALSE(std::isnan(low.x));
    EXPECT_EQ(low.x, 0.0f);
}

TEST_F(HUDElementTest, ResourceSettersHoldOneReference)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    GFXTexture *a = static_cast<GFXTexture *>(factory->CreateTemporaryResource(kResourceTexture));
    GFXTexture *b = static_cast<GFXTexture *>(factory->CreateTemporaryResource(kResourceTexture));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    HUDElement *c = Make(kHUDComponentList);
    using Setter = void (HUDElement::*)(GFXTexture *);
    using Getter = GFXTexture *(HUDElement::*)() const;
    const struct
    {
        Setter set;
        Getter get;
    } cases[] = {
        {&HUDElement::SetBackgroundImage, &HUDElement::GetBackgroundImage},
        {&HUDElement::SetLabelIcon, &HUDElement::GetIconImage},
        {&HUDElement::SetCheckUncheckedIcon, &HUDElement::GetUncheckedIcon},
        {&HUDElement::SetListItemsBackgroundImage, &HUDElement::GetListItemsBackgroundImage},
        {&HUDElement::SetListItemsBackgroundImageSelected, &HUDElement::GetListItemsBackgroundImageSelected},
    };
    // Each case ends by setting null, so both textures are back to the test's single reference
    // before the next setter runs.
    for (const auto &s : cases)
    {
        (c->*s.set)(a);
        // One reference belongs to the test and one to the component.
        EXPECT_EQ(a->GetRefCount(), 2u);
        (c->*s.set)(a);
        EXPECT_EQ(a->GetRefCount(), 2u) << "the same pointer does nothing";
        (c->*s.set)(b);
        EXPECT_EQ(a->GetRefCount(), 1u);
        // Replacing a with b has to release the old texture as well as reference the new one, or a
        // would stay at 2.
        EXPECT_EQ(b->GetRefCount(), 2u);
        EXPECT_EQ((c->*s.get)(), b);
        (c->*s.set)(nullptr);
        EXPECT_EQ(b->GetRefCount(), 1u);
    }
    // Clearing the rows lets go of every row's icons.
    c->AddListItem(String("one"), a);
    c->AddListItem(String("two"), b);
    c->SetListItemIconAt(1, 1, a);
    // The test holds one reference, row 0 another and the second column of row 1 the third.
    EXPECT_EQ(a->GetRefCount(), 3u);
    c->RemoveListAllItems();
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(b->GetRefCount(), 1u);
    // The destructor lets go of whatever is still held.
    c->SetBackgroundImage(a);
    c->SetListScrollBarForegroundMiddleImage(a);
    c->AddListItem(String("row"), a);
    c->SetListItemIconAt(0, 2, b);
    // The four are the test's own, the background, the scroll bar image and the row's icon.
    EXPECT_EQ(a->GetRefCount(), 4u);
    tree.DestroyComponent(c);
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(b->GetRefCount(), 1u);
    // These give up the test's own references, so they must follow the last count check.
    a->Release();
    b->Release();
}
