// Object: world bounds from the attributes, transform propagation down the hierarchy and the
// bounds-dirty marks.
#include <cmath>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"

namespace
{
// These tests build objects through the inherited Make and Child, run UpdateTransforms or
// UpdateBoundingVolumes, and compare the world bounds, the bounds-dirty bit and the calls recorded
// in `trace`. The recording keeps growing through a test, so a test that checks the lines of one
// call clears them just before it.
class ObjectTransformTest : public ObjectFixture
{
  protected:
    static BoundingBox Box(Vector3 min, Vector3 max) { return BoundingBox{min, max}; }
    static void ExpectBox(const BoundingBox &box, Vector3 min, Vector3 max)
    {
        EXPECT_NEAR(box.min.x, min.x, 1e-5f);
        EXPECT_NEAR(box.min.y, min.y, 1e-5f);
        EXPECT_NEAR(box.min.z, min.z, 1e-5f);
        EXPECT_NEAR(box.max.x, max.x, 1e-5f);
        EXPECT_NEAR(box.max.y, max.y, 1e-5f);
        EXPECT_NEAR(box.max.z, max.z, 1e-5f);
    }
};

TEST_F(ObjectTransformTest, WithoutABoxTheObjectGetsAUnitCubeAroundItsPosition)
{
    // `trace.reports` says per attribute kind whether it answers with a box, and `trace.boxes`
    // holds the box it answers with.
    TraceAllButGroup();
    struct Case
    {
        const char *what;
        u32 mask;
        bool zeroBoxes;
    };
    const Case cases[] = {
        {"no attribute", 0, false},
        {"only a camera", Object::kAttributeCamera, true},
        {"only a collider", Object::kAttributeCollider, true},
        {"an empty group", Object::kAttributeGroup, false},
        {"all-zero boxes", Object::kAttributeShape | Object::kAttributeSensor | Object::kAttributeLight,
         true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // The trace outlives a case, so each kind is set again here; otherwise the boxes of one
        // case would reach the next.
        for (u32 kind = 0; kind < Object::kAttributeKindCount; ++kind)
        {
            trace.reports[kind] = c.zeroBoxes;
            trace.boxes[kind] = {};
        }
        Object *object = Make(c.mask, 1);
        object->transform.SetTranslation({2, -4, 6}, Transform::kParentSpace);
        // The cube reaches half a unit each way from (2, -4, 6), so x runs from 1.5 to 2.5. The
        // sphere's radius is half the cube's diagonal, sqrt(3) / 2, and the centre's distance from
        // the origin is sqrt(4 + 16 + 36) = sqrt(56).
        object->UpdateTransforms(false);
        ExpectBox(object->worldBox, {1.5f, -4.5f, 5.5f}, {2.5f, -3.5f, 6.5f});
        EXPECT_EQ(object->worldSphere.center, (Vector3{2, -4, 6}));
        EXPECT_NEAR(object->worldSphere.radius, std::sqrt(3.0f) / 2.0f, 1e-6f);
        EXPECT_NEAR(object->centreDistance, std::sqrt(56.0f), 1e-5f);
        EXPECT_EQ(object->state & Object::kStateBoundsDirty, 0u);
        object->Release();
    }
    // Making an object already asks for boxes, so no update is needed after this Make to see which
    // kinds are left out.
    trace.lines.clear();
    Object *camera = Make(Object::kAttributeCamera | Object::kAttributeCollider, 1);
    EXPECT_TRUE(trace.Starting("box").empty()) << "cameras and colliders are not asked";
    camera->Release();
}

TEST_F(ObjectTransformTest, BoxesAreAskedInTheirOrderAndLaterZeroBoxesAreLeftOut)
{
    TraceAllButGroup();
    Object *object = Make(Object::kAttributeAll & ~Object::kAttributeGroup, 1);
    // Each line gives the kind and then the object's ID. It reads #0 although Make is given ID 1,
    // as the boxes are asked before the ID is set. The order is not that of the kind numbers: the
    // shape, kind 4, comes first.
    EXPECT_EQ(trace.Starting("box"), (std::vector<std::string>{"box 4 #0", "box 6 #0", "box 5 #0", "box 2 #0",
                                                               "box 8 #0", "box 9 #0", "box 3 #0"}));

    // The shape's box is taken whole; the sensor reports a box of zeros, which merged
    // would pull the box to the origin; the light's box counts once it reports one.
    trace.reports[Object::kKindShape] = true;
    trace.boxes[Object::kKindShape] = Box({1, 1, 1}, {2, 3, 4});
    trace.reports[Object::kKindSensor] = true;
    // The light has a box now but does not report it yet, so the first update must still give the
    // shape's box alone.
    trace.boxes[Object::kKindLight] = Box({5, 5, 5}, {6, 6, 6});
    object->UpdateBoundingVolumes();
    ExpectBox(object->worldBox, {1, 1, 1}, {2, 3, 4});
    trace.reports[Object::kKindLight] = true;
    object->UpdateBoundingVolumes();
    ExpectBox(object->worldBox, {1, 1, 1}, {6, 6, 6});
    // The union runs from 1 to 6 on each axis: centre 3.5, and a radius of half the diagonal of a
    // cube with edge 5, sqrt(75) / 2.
    EXPECT_EQ(object->worldSphere.center, (Vector3{3.5f, 3.5f, 3.5f}));
    EXPECT_NEAR(object->worldSphere.radius, std::sqrt(75.0f) / 2.0f, 1e-5f);
    EXPECT_NEAR(object->centreDistance, std::sqrt(3 * 3.5f * 3.5f), 1e-5f);
    object->Release();
}

TEST_F(ObjectTransformTest, CleanSubtreesAreLeftAlone)
{
    TraceAllButGroup();
    Object *root = Make(Object::kAttributeGroup | Object::kAttributeShape, 1);
    Object *child = Child(root, Object::kAttributeGroup | Object::kAttributeShape, 2);
    Child(child, Object::kAttributeShape, 3);
    // This settles what creation and linking left pending, so the lines checked below come from
    // the later calls alone.
    root->UpdateTransforms(true);
    trace.lines.clear();

    EXPECT_FALSE(root->UpdateTransforms(false));
    EXPECT_TRUE(trace.lines.empty());

    // Only the child is marked, not its parent, so the root has to look below itself even when it
    // is clean. Neither the root nor the grandchild is asked for a box again, and the result stays
    // false because no transform changed.
    child->state |= Object::kStateBoundsDirty;
    EXPECT_FALSE(root->UpdateTransforms(false));
    EXPECT_EQ(trace.lines, std::vector<std::string>{"box 4 #2"}) << "bounds only, no transform change";
    root->Release();
}

TEST_F(ObjectTransformTest, AMovedGrandchildUpdatesItsLineUpToTheRoot)
{
    // Only the shape kind is traced, which keeps the groups' own calls out of the expected lines.
    Trace({4});
    Object *root = Make(Object::kAttributeGroup | Object::kAttributeShape, 1);
    Object *parent = Child(root, Object::kAttributeGroup | Object::kAttributeShape, 2);
    Object *uncle = Child(root, Object::kAttributeShape, 3);
    Object *grandchild = Child(parent, Object::kAttributeShape, 4);
    Object *sibling = Child(parent, Object::kAttributeShape, 5);
    Object *staleSibling = Child(parent, Object::kAttributeShape, 6);
    ASSERT_TRUE(grandchild->CreateDYNController());
    root->UpdateTransforms(true);
    trace.lines.clear();
    // Creation and the first update may have left change bits; cleared, the check below sees only
    // what the move sets.
    grandchild->GetDYNController()->changes = 0;

    grandchild->transform.SetTranslation({0, 5, 0}, Transform::kParentSpace);
    // This sibling has stale bounds but has not moved, so it must give a box line and no transform
    // line.
    staleSibling->state |= Object::kStateBoundsDirty;
    EXPECT_TRUE(root->UpdateTransforms(false));
    // Children come before their parent, because a parent's bounds take in those below it. The
    // chain is 4, then 2, then 1, with the stale 6 handled before their parent 2. Objects 3 and 5
    // are clean and do not appear.
    EXPECT_EQ(trace.lines,
              (std::vector<std::string>{"transform 4 #4", "box 4 #4", "box 4 #6", "transform 4 #2",
                                        "box 4 #2", "transform 4 #1", "box 4 #1"}));
    // The unit cube around y = 5 ends at 5.5, a value floats hold exactly, so no tolerance is
    // needed.
    EXPECT_EQ(grandchild->worldBox.max.y, 5.5f);
    EXPECT_EQ(grandchild->GetDYNController()->changes, (u32)DYNController::kDYNChangeTransform)
        << "the body follows at the next step";
    (void)uncle;
    (void)sibling;
    // Releasing the root is enough, since the groups hold their children.
    root->Release();
}

TEST_F(ObjectTransformTest, DirtyMarksGoUpOrDown)
{
    Object *root = Make(Object::kAttributeGroup, 1);
    Object *middle = Child(root, Object::kAttributeGroup, 2);
    Object *leaf = Child(middle, Object::kAttributeGroup, 3);
    Object *leaf2 = Child(leaf, 0, 4);
    Object *all[] = {root, middle, leaf, leaf2};
    struct Case
    {
        bool up, down;
        // Expected marks in the order of `all`: root, middle, leaf, leaf2.
        bool marked[4];
    };
    // The object named in the call is marked in each case; `up` adds the root and `down` adds both
    // levels below.
    const Case cases[] = {
        {false, false, {false, true, false, false}},
        {true, false, {true, true, false, false}},
        {false, true, {false, true, true, true}},
        {true, true, {true, true, true, true}},
    };
    for (const Case &c : cases)
    {
        // A full update clears the marks of the previous case, which would otherwise be counted in
        // this one.
        root->UpdateTransforms(true);
        SetObjectTransformDirty(middle, c.up, c.down);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ((all[i]->state & Object::kStateBoundsDirty) != 0, c.marked[i]) << c.up << c.down << i;
    }
    // A null object has to be accepted and ignored.
    SetObjectTransformDirty(nullptr, true, true);
    root->Release();
}

TEST_F(ObjectTransformTest, ChainPlacementMatchesTheTransformHierarchy)
{
    // The first set has all options on; each of the others turns off a single one, so a failure
    // points at the option that is handled differently.
    const u32 optionSets[] = {
        Transform::kAllOptions,
        Transform::kAllOptions & ~Transform::kInheritsParentTranslation,
        Transform::kAllOptions & ~Transform::kInheritsParentRotation,
        Transform::kAllOptions & ~Transform::kInheritsParentScale,
        Transform::kAllOptions & ~Transform::kTranslationAffectedByParentRotation,
        Transform::kAllOptions & ~Transform::kTranslationAffectedByParentScale,
    };
    for (u32 options : optionSets)
    {
        SCOPED_TRACE(options);
        Object *objects[3];
        // The reference: bare transforms linked directly by SetParent, given the same values as
        // the objects, which are linked through their groups.
        Transform plain[3];
        for (u32 level = 0; level < 3; ++level)
        {
            objects[level] = Make(Object::kAttributeGroup, level + 1);
            Quaternion q;
            // Axis and angle differ per level, so the rotations do not commute and a wrong order
            // of multiplication shows up.
            q.SetFromAxisAngle({0.3f * level + 0.1f, 1.0f, -0.5f}, 0.4f + 0.3f * level);
            for (Transform *t : {&objects[level]->transform, &plain[level]})
            {
                // Only the option bits are replaced; the other bits of the flags stay as they are.
                t->flags = (t->flags & ~Transform::kAllOptions) | options;
                t->SetTranslation({1.0f + level, -2.0f, 0.5f * level}, Transform::kParentSpace);
                t->SetRotation(q, Transform::kParentSpace);
                t->scale = {1.5f, 0.5f + level, 2.0f};
                // The scale and the flags are written straight to the fields, so the transform has
                // to be told that its derived values are out of date.
                t->InvalidateHierarchy();
            }
            if (level > 0)
            {
                objects[level - 1]->GetGroupAttributes()->AddChild(objects[level], false,
                                                                   ObjectGroupAttributes::kAppend);
                // The parent's group holds the child from here on, so the reference from Make is
                // given up and releasing objects[0] frees the chain.
                objects[level]->Release();
                plain[level].SetParent(&plain[level - 1], false);
            }
        }
        // The objects are updated from the root downwards, while the reference is asked at its
        // leaf.
        objects[0]->UpdateTransforms(false);
        plain[2].UpdateGlobalMatrix();
        for (u32 level = 0; level < 3; ++level)
        {
            const Vector3 a = objects[level]->transform.GetGlobalTranslation();
            const Vector3 b = plain[level].GetGlobalTranslation();
            EXPECT_NEAR(a.x, b.x, 1e-5f) << level;
            EXPECT_NEAR(a.y, b.y, 1e-5f) << level;
            EXPECT_NEAR(a.z, b.z, 1e-5f) << level;
            const Quaternion qa = objects[level]->transform.GetGlobalRotation();
            const Quaternion qb = plain[level].GetGlobalRotation();
            // q and -q are the same rotation, so the dot product may be 1 or -1.
            EXPECT_NEAR(std::fabs(qa.Dot(qb)), 1.0f, 1e-5f) << level;
            if (level == 2)
            {
                // The leaf's box is the unit cube around it, its parents' the union below.
                EXPECT_NEAR(objects[level]->worldSphere.center.x, b.x, 1e-5f);
                // Each group has one child and no box of its own, so the leaf's cube passes up
                // unchanged and the root's sphere is centred at the leaf's position, which is `b`
                // here.
                EXPECT_NEAR(objects[0]->worldSphere.center.y, b.y, 1e-5f);
            }
        }
        objects[0]->Release();
    }
}
} // namespace
