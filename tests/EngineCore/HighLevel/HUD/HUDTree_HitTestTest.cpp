// Hit testing: the topmost candidate through containers, ellipses and edges, list and slider
// parts, list rows with smooth scrolling, zero sizes and the local point conversion.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/KernelFixture.h"

namespace
{
// Checks which component the tree reports under a viewport point, and which part and row of a list
// or slider. Tests place elements with Box or FullList, query through Hit, and compare the
// returned pointer with the part and row kept in the fixture. Other tests call the part, row,
// local point and direction queries directly. The viewport runs from -1 to 1 on both axes with y
// upwards, and an element's position is its centre, given in its parent's space, which also runs
// from -1 to 1.
class HUDTreeHitTestTest : public KernelFixture
{
  protected:
    // Without a parent the element stays a root; with one, its position and size count in the
    // parent's space. A root at x 0.2 with width 1 covers x from -0.3 to 0.7. No tag is given, so
    // tests identify elements by the returned pointer.
    HUDElement *Box(u8 kind, Vector2 position, Vector2 size, HUDElement *parent = nullptr)
    {
        HUDElement *c = tree.CreateComponent(kind, nullptr);
        c->position = position;
        c->SetSize(size);
        if (parent)
            parent->AddChild(c);
        return c;
    }
    // Both outputs are preset to 99, which no expected hit on a label, list or slider yields, so a
    // test can tell a value that HitTest wrote from one it left alone.
    HUDElement *Hit(Vector2 point)
    {
        part = 99;
        row = 99;
        return tree.HitTest(point, part, row);
    }
    // A list of `rows` rows filling the viewport: rows area x below 0.9 in its unit square,
    // arrows 0.1 high.
    HUDElement *FullList(u32 rows, f32 rowHeight)
    {
        // Size 2 by 2 around the origin fills the viewport, so a unit square coordinate u lies at
        // u * 2 - 1 in the viewport.
        HUDElement *list = Box(kHUDComponentList, {0, 0}, {2, 2});
        list->listScrollBarWidth = 0.1f;
        list->listArrowHeight = 0.1f;
        list->listRowHeight = rowHeight;
        for (u32 i = 0; i < rows; ++i)
            list->AddListItem(String("row"), nullptr);
        return list;
    }
    HUDTree tree;
    u32 part = 0;
    s32 row = 0;
};
} // namespace

// The first box covers x from -0.5 to 0.5 and the second from -0.3 to 0.7, so x 0.1 is in both and
// 0.6 only in the second. A label hit writes part 0 and row -1.
TEST_F(HUDTreeHitTestTest, HighestZOrderWinsAndLaterWinsAmongEquals)
{
    HUDElement *first = Box(kHUDComponentLabel, {0, 0}, {1, 1});
    HUDElement *second = Box(kHUDComponentLabel, {0.2f, 0}, {1, 1});
    EXPECT_EQ(Hit({0.1f, 0}), second);
    EXPECT_EQ(part, 0u);
    EXPECT_EQ(row, -1);
    first->SetZOrder(200);
    tree.SortComponents();
    EXPECT_EQ(Hit({0.1f, 0}), first);
    EXPECT_EQ(Hit({0.6f, 0}), second) << "only the second covers this point";
    EXPECT_EQ(Hit({0.9f, 0.9f}), nullptr);
}

// Each exclusion is undone before the next is set, so every miss of the upper box has a single
// cause. The last one stays, which lets GetComponentAtPoint be checked under the same condition.
TEST_F(HUDTreeHitTestTest, ComponentsThatAreNotCandidatesLetTheOneBelowBeHit)
{
    HUDElement *below = Box(kHUDComponentLabel, {0, 0}, {1, 1});
    HUDElement *above = Box(kHUDComponentLabel, {0, 0}, {1, 1});
    EXPECT_EQ(Hit({0, 0}), above);
    above->flags |= kHUDFlagIgnoredByMouse;
    EXPECT_EQ(Hit({0, 0}), below);
    above->flags &= ~kHUDFlagIgnoredByMouse;
    above->opacity = 0;
    EXPECT_EQ(Hit({0, 0}), below);
    above->opacity = 255;
    above->flags &= ~kHUDFlagVisible;
    EXPECT_EQ(Hit({0, 0}), below);
    EXPECT_EQ(tree.GetComponentAtPoint({0, 0}), below);
}

TEST_F(HUDTreeHitTestTest, EdgesAreInsideAndEllipsesCutTheCorners)
{
    // The half sizes are 0.5 and 0.25. For the ellipse, (0.4, 0.2) gives 0.8² + 0.8² = 1.28, above
    // 1 and outside, while (0.3, 0.1) gives 0.6² + 0.4² = 0.52 and is inside. A sum of exactly 1,
    // as at (0.5, 0), still hits.
    HUDElement *box = Box(kHUDComponentLabel, {0, 0}, {1, 0.5f});
    struct Case
    {
        Vector2 point;
        bool rectangle;
        bool ellipse;
    } cases[] = {
        {{0.5f, 0.0f}, true, true},  {{-0.5f, 0.25f}, true, false},   {{0.5f, 0.25f}, true, false},
        {{0.0f, 0.25f}, true, true}, {{0.5001f, 0.0f}, false, false}, {{0.4f, 0.2f}, true, false},
        {{0.3f, 0.1f}, true, true},  {{0.0f, -0.26f}, false, false},
    };
    for (const Case &c : cases)
    {
        box->shapeType = 0;
        EXPECT_EQ(Hit(c.point) == box, c.rectangle) << c.point.x << "," << c.point.y;
        box->shapeType = 2;
        EXPECT_EQ(Hit(c.point) == box, c.ellipse) << c.point.x << "," << c.point.y;
    }
    // An ellipse without width contains nothing, not even its own centre.
    EXPECT_FALSE(HUDTree::IsPointInEllipse({0, 0}, {0, 0}, {0, 1}));
}

TEST_F(HUDTreeHitTestTest, ContainersAnswerThemselvesWhenNoChildIsUnderThePoint)
{
    // The container covers the right half of the viewport; its child the right half of it.
    HUDElement *container = Box(kHUDComponentContainer, {0.5f, 0}, {1, 2});
    HUDElement *child = Box(kHUDComponentList, {0.5f, 0}, {1, 2}, container);
    // In the viewport this covers x from 0 to 0.5 and y from -0.5 to 0.5. Its leaf, half as large
    // again around the same centre, covers x from 0.125 to 0.375, so x 0.25 hits the leaf and x
    // 0.1 only this container.
    HUDElement *grand = Box(kHUDComponentContainer, {-0.5f, 0}, {1, 1}, container);
    HUDElement *leaf = Box(kHUDComponentButton, {0, 0}, {1, 1}, grand);
    EXPECT_EQ(Hit({0.1f, 0.9f}), container);
    EXPECT_EQ(part, 99u) << "a container leaves the part as it was";
    EXPECT_EQ(row, 99);
    EXPECT_EQ(Hit({0.8f, 0.9f}), child);
    EXPECT_EQ(Hit({0.25f, 0.0f}), leaf) << "the grandchild, through two spaces";
    EXPECT_EQ(Hit({0.1f, 0.0f}), grand) << "inside the inner container, outside its child";
    EXPECT_EQ(Hit({-0.1f, 0.0f}), nullptr);
}

TEST_F(HUDTreeHitTestTest, AspectInvariantChildKeepsItsProportions)
{
    tree.inverseAspectRatio = 0.5f;
    // Root container 2 wide and 1 high: the child factor is 0.5, the child's half width
    // 0.25 x 0.5 x 0.5 of the container's space.
    HUDElement *container = Box(kHUDComponentContainer, {0, 0}, {2, 1});
    HUDElement *child = Box(kHUDComponentButton, {0, 0}, {0.5f, 0.5f}, container);
    // The half width becomes 0.0625, which the points at 0.06 and 0.07 enclose. Without the flag
    // it would be 0.25 and both points would hit the child.
    child->flags |= kHUDFlagAspectInvariant;
    EXPECT_EQ(Hit({0.06f, 0.0f}), child);
    EXPECT_EQ(Hit({0.07f, 0.0f}), container);
}

// A root without a size is still hit at exactly its position, while a child without a size yields
// to its container. The part and row queries give 0 and -1 when either side of the element is
// zero.
TEST_F(HUDTreeHitTestTest, ZeroSizesHitOnlyTheRootPosition)
{
    HUDElement *dot = Box(kHUDComponentLabel, {0.3f, 0.3f}, {0, 0});
    EXPECT_EQ(Hit({0.3f, 0.3f}), dot);
    EXPECT_EQ(Hit({0.3001f, 0.3f}), nullptr);
    HUDElement *container = Box(kHUDComponentContainer, {-0.5f, -0.5f}, {1, 1});
    Box(kHUDComponentLabel, {0, 0}, {0, 0}, container);
    EXPECT_EQ(Hit({-0.5f, -0.5f}), container) << "a child of size 0 is never hit";

    // Lists and sliders without a size have no part and no row.
    for (u8 kind : {u8(kHUDComponentList), u8(kHUDComponentSlider)})
    {
        HUDElement *flat = Box(kind, {0, 0}, {0, 1});
        // The item keeps an empty list from being the reason for row -1.
        flat->AddListItem(String("x"), nullptr);
        EXPECT_EQ(tree.GetComponentPartAtPoint({0, 0}, flat, 1.0f), 0u);
        EXPECT_EQ(tree.GetListItemAtPoint({0, 0}, flat, 1.0f), -1);
        flat->SetSize({1, 0});
        EXPECT_EQ(tree.GetComponentPartAtPoint({0, 0}, flat, 1.0f), 0u);
        EXPECT_EQ(tree.GetListItemAtPoint({0, 0}, flat, 1.0f), -1);
    }
}

TEST_F(HUDTreeHitTestTest, ListPartsFollowTheScrollBarGeometry)
{
    // Eight rows of a quarter: content 2, maximum scroll 0.5; at scroll 0 the thumb spans
    // y 0.5 to 0.9 of the unit square.
    HUDElement *list = FullList(8, 0.25f);
    struct Case
    {
        Vector2 unit;
        u32 part;
    } cases[] = {
        {{0.5f, 0.5f}, kHUDHitPartListRows},
        {{0.95f, 0.95f}, kHUDHitPartListTopArrow},
        {{0.95f, 0.92f}, kHUDHitPartListTopArrow},
        {{0.95f, 0.05f}, kHUDHitPartListBottomArrow},
        {{0.95f, 0.08f}, kHUDHitPartListBottomArrow},
        {{0.95f, 0.7f}, kHUDHitPartListThumb},
        {{0.95f, 0.3f}, kHUDHitPartNone},
    };
    for (const Case &c : cases)
    {
        const Vector2 point = {c.unit.x * 2 - 1, c.unit.y * 2 - 1};
        EXPECT_EQ(Hit(point), list);
        EXPECT_EQ(part, c.part) << c.unit.x << "," << c.unit.y;
    }
    // Scrolled to its end the thumb sits low: the track above it gives part 0.
    list->SetListVerticalScrollPos(0.5f);
    // In the unit square this is (0.95, 0.8), above the lowered thumb; the next point, at height
    // 0.3, is on it.
    Hit({0.9f, 0.6f});
    EXPECT_EQ(part, kHUDHitPartNone);
    Hit({0.9f, -0.4f});
    EXPECT_EQ(part, kHUDHitPartListThumb);

    // Rows without selection give part 0 unless finger scrolling is on.
    list->EnableListSelection(false);
    Hit({0, 0});
    EXPECT_EQ(part, kHUDHitPartNone);
    EXPECT_EQ(row, -1);
    list->EnableListFingerScrolling(true);
    Hit({0, 0});
    EXPECT_EQ(part, kHUDHitPartListRows);
}

// The scroll position is a fraction of the content height, and rows count downwards from the top.
// Unscrolled, row 0 spans 0.75 to 1 and owns its lower edge, so 0.75 gives row 0 and 0.74 row 1.
// At scroll 0.5 the offset is 1, a full view, which puts row 4 at the top.
TEST_F(HUDTreeHitTestTest, RowWalkFollowsTheScrollAndACutFirstRow)
{
    HUDElement *list = FullList(8, 0.25f);
    struct Case
    {
        f32 scroll;
        f32 v;
        s32 row;
    } cases[] = {
        {0.0f, 0.99f, 0},
        {0.0f, 0.75f, 0},
        {0.0f, 0.74f, 1},
        {0.0f, 0.01f, 3},
        // Scrolled by half a row (offset 0.125 of content 2): row 0 is cut in half, its lower
        // edge at 0.875.
        {0.0625f, 0.9f, 0},
        {0.0625f, 0.88f, 0},
        {0.0625f, 0.87f, 1},
        {0.0625f, 0.2f, 3},
        {0.0625f, 0.1f, 4},
        // At the end: rows 4 to 7.
        {0.5f, 0.99f, 4},
        {0.5f, 0.01f, 7},
    };
    for (const Case &c : cases)
    {
        list->SetListVerticalScrollPos(c.scroll);
        EXPECT_EQ(tree.GetListItemAtPoint({0, c.v * 2 - 1}, list, 1.0f), c.row) << c.scroll << " " << c.v;
    }
    list->RemoveListAllItems();
    EXPECT_EQ(tree.GetListItemAtPoint({0, 0}, list, 1.0f), -1);
}

// At value 0 the thumb covers viewport x from -1 to -0.5, and at 255 from 0.5 to 1. That is why
// -0.8 and then 0.8 hit it and the middle does not.
TEST_F(HUDTreeHitTestTest, SliderThumbIsPartFive)
{
    // A slider 2 wide and 0.5 high: its thumb is a quarter of its width (pixel aspect 0.25),
    // at the start for value 0.
    HUDElement *slider = Box(kHUDComponentSlider, {0, 0}, {2, 0.5f});
    Hit({-0.8f, 0});
    EXPECT_EQ(part, kHUDHitPartSliderThumb);
    Hit({0.0f, 0});
    EXPECT_EQ(part, kHUDHitPartNone);
    slider->sliderValue = 255;
    Hit({0.8f, 0});
    EXPECT_EQ(part, kHUDHitPartSliderThumb);
    EXPECT_EQ(row, -1);
}

// Compares the tree's conversion with the element's own ComputeLocalPoint and ComputeBoxRatio
// through two nested containers. Differing origins and aspect invariant elements at two levels
// make an error in either step show. The ratio is passed in as 1 and comes back as the leaf's.
TEST_F(HUDTreeHitTestTest, LocalPointComposesParentSpaces)
{
    tree.inverseAspectRatio = 0.75f;
    HUDElement *outer = Box(kHUDComponentContainer, {0.2f, -0.1f}, {1.2f, 0.8f});
    outer->origin = 5;
    HUDElement *inner = Box(kHUDComponentContainer, {0.1f, 0.2f}, {0.6f, 1.0f}, outer);
    inner->flags |= kHUDFlagAspectInvariant;
    HUDElement *leaf = Box(kHUDComponentSlider, {-0.3f, 0.1f}, {0.5f, 0.4f}, inner);
    leaf->flags |= kHUDFlagAspectInvariant;
    leaf->origin = 2;
    const Vector2 points[] = {{0.3f, 0.05f}, {-0.7f, 0.6f}, {0.0f, 0.0f}};
    for (const Vector2 &p : points)
    {
        f32 aspect = 1.0f;
        Vector2 got, want;
        tree.GetLocalPoint(got, p, leaf, aspect);
        leaf->ComputeLocalPoint(want, p, tree.inverseAspectRatio);
        EXPECT_NEAR(got.x, want.x, 1e-5f);
        EXPECT_NEAR(got.y, want.y, 1e-5f);
        EXPECT_NEAR(aspect, leaf->ComputeBoxRatio(tree.inverseAspectRatio), 1e-5f);
    }
    // Through a parent without width every point is (0, 0).
    outer->SetSize({0, 0.8f});
    f32 aspect = 1.0f;
    // Starting from (5, 5) shows that the zeros are written and not left over.
    Vector2 got = {5, 5};
    tree.GetLocalPoint(got, {0.3f, 0.3f}, leaf, aspect);
    EXPECT_EQ(got.x, 0.0f);
    EXPECT_EQ(got.y, 0.0f);
}

TEST_F(HUDTreeHitTestTest, NearestComponentInADirection)
{
    HUDElement *a = Box(kHUDComponentButton, {0, 0}, {0.1f, 0.1f});
    HUDElement *b = Box(kHUDComponentButton, {0, 0.5f}, {0.1f, 0.1f});
    HUDElement *c = Box(kHUDComponentButton, {0.4f, 0.1f}, {0.1f, 0.1f});
    // c is about 0.41 away and b 0.5 straight above, so the nearer one wins although it is not in
    // line with a.
    EXPECT_EQ(tree.FindNearestComponentInDirection(a, 0), c);
    EXPECT_EQ(tree.FindNearestComponentInDirection(a, 2), c);
    EXPECT_EQ(tree.FindNearestComponentInDirection(a, 1), nullptr);
    EXPECT_EQ(tree.FindNearestComponentInDirection(c, 3), a);
    // Without a start component, c is about 1.25 from (1, -1), a about 1.41 and b about 1.8.
    EXPECT_EQ(tree.FindNearestComponentInDirection(nullptr, 0), c) << "from (1, -1) upwards";
    b->flags &= ~kHUDFlagVisible;
    // a and c are still visible, so the null result comes from the direction value, which is none
    // of 0 to 3.
    EXPECT_EQ(tree.FindNearestComponentInDirection(nullptr, 5), nullptr);
}
