// The shape attribute: its box, segment tests, record chunk, listed resources, copy, reset,
// curves, and the binding of children to the joints of a skinned parent.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"
#include "EngineCore/HighLevel/Object/ShapeTestSupport.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"

namespace
{
// Runs the shape attribute on real objects and compares what it reports with values worked out by
// hand. Most tests make an object with the fixture's helpers, change its transform, mesh instance,
// curves or flags, and read the result back through the attribute. Transform edits are followed by
// UpdateTransforms before anything is measured in world space. Record tests write and read through
// one File, so the cursor goes back to 0 between the two. Boxes are compared here component by
// component, with a tolerance that absorbs float rounding.
void ExpectBox(const BoundingBox &box, const Vector3 &min, const Vector3 &max)
{
    EXPECT_NEAR(box.min.x, min.x, 1e-4f);
    EXPECT_NEAR(box.min.y, min.y, 1e-4f);
    EXPECT_NEAR(box.min.z, min.z, 1e-4f);
    EXPECT_NEAR(box.max.x, max.x, 1e-4f);
    EXPECT_NEAR(box.max.y, max.y, 1e-4f);
    EXPECT_NEAR(box.max.z, max.z, 1e-4f);
}

class ObjectShapeAttributesTest : public ShapeFixture
{
  protected:
    // Opens a fresh file for each call, so one test can hold two at once, such as shape1 and
    // shape2. It returns void because ASSERT_TRUE can only be used in a void function.
    void Open(File &file)
    {
        ASSERT_TRUE(file.OpenForWrite(Data("shape" + std::to_string(++serial)).c_str(), true, 64));
    }
    // Raised before use, so the first file is shape1. GoogleTest builds a new fixture for each
    // test, so the numbering starts again every time.
    int serial = 0;
};

TEST_F(ObjectShapeAttributesTest, BoxOfNothingAndOfCurvesAlone)
{
    Object *object = Make(Object::kAttributeShape, 1);
    object->transform.SetTranslation({10.0f, 0.0f, 0.0f}, Transform::kGlobalSpace);
    object->UpdateTransforms(true);
    ObjectShapeAttributes *shape = Shape(object);
    // Filled with non-zero values, so that the zero check below proves the failing call wrote to
    // the box.
    BoundingBox box = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_FALSE(shape->GetBoundingBox(box));
    EXPECT_TRUE(box.IsZero());

    // A curve entirely at negative coordinates: the box must not be stretched to the origin.
    ObjectShapeCurve *first = shape->AddCurve();
    ASSERT_NE(first, nullptr);
    // Compared for equality: adding a curve sets the curve flag and must not claim a mesh
    // instance.
    EXPECT_EQ(shape->flags, ObjectShapeAttributes::kFlagCurves);
    first->curve.AddPoint({-5, -4, -3});
    first->curve.AddPoint({-2, -1, -1});
    ASSERT_TRUE(shape->GetBoundingBox(box));
    // Curve points are local to the object, so its translation of 10 along x is added: -5 and -2
    // become 5 and 8, while y and z stay as they were.
    ExpectBox(box, {5, -4, -3}, {8, -1, -1});

    ObjectShapeCurve *second = shape->AddCurve();
    // One point is enough for a curve to count. It lands at (9, 2, -8) in the world, so the union
    // with the first curve takes its min z from here and its min x and y from the first.
    second->curve.AddPoint({-1, 2, -8});
    ASSERT_TRUE(shape->GetBoundingBox(box));
    ExpectBox(box, {5, -4, -8}, {9, 2, -1});
    object->Release();
}

TEST_F(ObjectShapeAttributesTest, MeshBoxFollowsTheFullTransformTheSkeletonAndTheCubeOptions)
{
    GFXMesh *mesh = Walls("Box", {0.0f, -2.0f});
    Object *object = ShapeObject(mesh, 1);
    object->transform.SetTranslation({0.0f, 10.0f, 0.0f}, Transform::kGlobalSpace);
    object->transform.scale = {2.0f, 1.0f, 1.0f};
    object->UpdateTransforms(true);
    ObjectShapeAttributes *shape = Shape(object);
    BoundingBox box;
    ASSERT_TRUE(shape->GetBoundingBox(box));
    // The mesh reaches from -1 to 1 in x and y and from -2 to 0 in z. Scaling doubles x to -2..2
    // and the translation moves y to 9..11, so both parts of the transform have to be applied.
    ExpectBox(box, {-2, 9, -2}, {2, 11, 0});

    // The cube of the same centre whose half side is half the diagonal (4, 2, 2).
    const f32 half = 0.5f * std::sqrt(16.0f + 4.0f + 4.0f);
    struct Case
    {
        u32 options;
        bool cube;
    };
    // Either 0x02 or 0x10 is enough to ask for the cube, and both together give the same one. The
    // last row sets four other bits at once to show that none of them does.
    const Case cases[] = {{0x02, true}, {0x10, true}, {0x12, true}, {0x01 | 0x04 | 0x20 | 0x40, false}};
    for (const Case &c : cases)
    {
        // Nothing is updated between this write and the query, so the box has to follow the
        // options as they are at the time of the call.
        shape->GetMeshInstance()->options = c.options;
        ASSERT_TRUE(shape->GetBoundingBox(box));
        // The centre is (0, 10, -1) and half is about 2.449, so y runs from about 7.551 to 12.449.
        // The cube can be larger than the plain box on every side.
        if (c.cube)
            ExpectBox(box, {-half, 10 - half, -1 - half}, {half, 10 + half, -1 + half});
        else
            ExpectBox(box, {-2, 9, -2}, {2, 11, 0});
    }
    object->Release();

    // Skinned: the skeleton's box is added, unless all six values are zero.
    Object *skinned = ShapeObject(SkinnedWalls("Body", {"Root", "Hand"}), 2);
    GFXSkeletonInstance *pose = Shape(skinned)->GetMeshInstance()->GetSkeletonInstance();
    ASSERT_NE(pose, nullptr);
    ASSERT_TRUE(Shape(skinned)->GetBoundingBox(box));
    ExpectBox(box, {-1, -1, 0}, {1, 1, 0});
    // Joint changes are made between BeginJointEdit and EndJointEdit, and the pose is marked dirty
    // before the edit is closed, so that the next box query sees the moved joint.
    pose->BeginJointEdit(GFXSkeletonInstance::kEditWrite);
    pose->GetJoint(1).localTranslation = {0.0f, 0.0f, 5.0f};
    pose->MarkDirty();
    pose->EndJointEdit();
    ASSERT_TRUE(Shape(skinned)->GetBoundingBox(box));
    // Only the far z face moves, from 0 to 5: the joint's new position is joined to the mesh box,
    // which itself stays where it was.
    ExpectBox(box, {-1, -1, 0}, {1, 1, 5});
    // Reset puts the pose back: the box of the mesh alone again.
    Shape(skinned)->Reset();
    ASSERT_TRUE(Shape(skinned)->GetBoundingBox(box));
    ExpectBox(box, {-1, -1, 0}, {1, 1, 0});
    skinned->Release();
}

TEST_F(ObjectShapeAttributesTest, SegmentHitsAreMeasuredInTheWorld)
{
    // Two walls, at z = 0 and z = -2 in mesh space; the object is scaled by 3 along z, so
    // they lie at 0 and -6 in the world.
    Object *object = ShapeObject(Walls("Walls", {-2.0f, 0.0f}), 1);
    object->transform.scale = {1.0f, 1.0f, 3.0f};
    object->UpdateTransforms(true);
    ObjectShapeAttributes *shape = Shape(object);
    // Runs straight down z through both walls. The x and y values differ, which keeps the hit off
    // the diagonals of the square wall and makes the triangle index definite.
    const Segment through = {{0.3f, 0.6f, 10.0f}, {0.3f, 0.6f, -10.0f}};

    // Starts at 99, which is no valid index here, so an output left unwritten would fail the
    // checks.
    u32 subset = 99, triangle = 99;
    f32 distance = 0.0f;
    ASSERT_TRUE(shape->IntersectSegment(through, subset, &distance, &triangle));
    EXPECT_EQ(subset, 1u) << "the wall nearer the start is the second subset";
    // Distances are squared and in world units: from z = 10 to the wall at 0 is 10, giving 100.
    // Measured in mesh space the start would be at 10 / 3 and the result about 11.1.
    EXPECT_NEAR(distance, 100.0f, 1e-2f);
    EXPECT_EQ(triangle, 1u);

    Array<u32, kMemGeneral> subsets, triangles;
    Array<f32, kMemGeneral> distances;
    ASSERT_TRUE(shape->IntersectSegmentAll(through, subsets, &distances, &triangles));
    ASSERT_EQ(distances.count, 2u);
    // Hits come in subset order, not nearest first. Subset 0 is the wall at world z = -6, which is
    // 16 from the start and gives 256; the nearer wall follows with 100.
    EXPECT_EQ(subsets.items[0], 0u);
    EXPECT_NEAR(distances.items[0], 256.0f, 1e-2f);
    EXPECT_NEAR(distances.items[1], 100.0f, 1e-2f);

    // Misses and an attribute without mesh.
    EXPECT_FALSE(shape->IntersectSegment({{5, 5, 10}, {5, 5, -10}}, subset, nullptr, nullptr));
    shape->DestroyMeshInstance();
    EXPECT_FALSE(shape->IntersectSegment(through, subset, &distance, nullptr));
    // Setting no mesh counts as success even when the instance is gone, and there is still nothing
    // to hit afterwards.
    EXPECT_TRUE(shape->SetMesh(nullptr));
    EXPECT_FALSE(shape->IntersectSegmentAll(through, subsets, nullptr, nullptr));
    object->Release();
}

TEST_F(ObjectShapeAttributesTest, RecordChunkKeepsTheInstanceAndOnlyTheCurveFlag)
{
    GFXMesh *mesh = Walls("Stored", {0.0f});
    Object *object = ShapeObject(mesh, 1);
    ObjectShapeAttributes *shape = Shape(object);
    shape->GetMeshInstance()->options = 0x4;
    shape->AddCurve()->curve.AddPoint({1, 2, 3});
    File file;
    Open(file);
    ASSERT_TRUE(shape->Save(file));
    file.SetCursor(0);
    ASSERT_TRUE(file.BeginReadChunk());
    u8 flags = 0;
    ASSERT_TRUE(file.ReadByte(&flags));
    // 0x2 stands for the mesh instance and 0x4 for the curves, so both are recorded although the
    // curve's points are not.
    EXPECT_EQ(flags, 0x6);
    file.EndReadChunk();

    Object *loaded = Make(Object::kAttributeShape, 2);
    // The manual read above stopped after the flags byte, so Load needs the cursor back at the
    // start of the chunk.
    file.SetCursor(0);
    ASSERT_TRUE(Shape(loaded)->Load(file, Object::kRecordVersion));
    EXPECT_EQ(Shape(loaded)->flags, 0x6) << "the curve flag comes back without a curve";
    EXPECT_EQ(Shape(loaded)->GetCurveCount(), 0u);
    ASSERT_NE(Shape(loaded)->GetMeshInstance(), nullptr);
    // The same pointer is expected: the loaded instance refers to the existing mesh and does not
    // bring a copy of it.
    EXPECT_EQ(Shape(loaded)->GetMesh(), mesh);
    EXPECT_EQ(Shape(loaded)->GetMeshInstance()->options, 0x4u);
    // Load has to use up the whole chunk, or whatever is stored after it in a record would be read
    // from the wrong place.
    EXPECT_EQ(file.GetCursor(), file.GetSize());

    // Saving without instance or curves clears both flags.
    shape->DestroyMeshInstance();
    shape->RemoveCurve(0);
    // Both flags are set by hand although nothing backs them, so the zero seen after Save must
    // come from Save itself.
    shape->flags = 0x6;
    File bare;
    Open(bare);
    ASSERT_TRUE(shape->Save(bare));
    // One flags byte plus four bytes of chunk framing: no instance data is written.
    EXPECT_EQ(bare.GetSize(), 5u);
    EXPECT_EQ(shape->flags, 0);
    loaded->Release();
    object->Release();
}

TEST_F(ObjectShapeAttributesTest, OldAndEmptyChunksLoad)
{
    Walls("Old", {0.0f});
    struct Case
    {
        const char *name;
        u32 version;
        bool flagsByte;
        u8 storedFlags;
        bool instanceAfter;
    };
    // Up to version 28 there is no flags byte and always an instance; an empty chunk loads
    // nothing; a flags byte without 0x2 carries no instance.
    const Case cases[] = {
        {"version 28", 28, false, 0, true},
        {"version 29 without instance", 29, true, 0x4, false},
        {"version 29 with instance", 29, true, 0x2, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // An instance without a mesh is enough here, since only its presence in the chunk matters.
        GFXMeshInstance source;
        File file;
        Open(file);
        file.BeginWriteChunk();
        if (c.flagsByte)
            file.WriteByte(c.storedFlags);
        if (c.instanceAfter)
            source.Save(file);
        file.EndWriteChunk();
        file.SetCursor(0);
        Object *object = Make(Object::kAttributeShape, 1);
        // A leftover curve flag, to show that loading a version 28 chunk replaces the flags with
        // the instance flag alone and does not merge them.
        Shape(object)->flags = 0x4;
        ASSERT_TRUE(Shape(object)->Load(file, c.version));
        EXPECT_EQ(Shape(object)->GetMeshInstance() != nullptr, c.instanceAfter);
        EXPECT_EQ(file.GetCursor(), file.GetSize());
        if (!c.flagsByte)
        {
            EXPECT_EQ(Shape(object)->flags, ObjectShapeAttributes::kFlagMeshInstance);
        }
        object->Release();
    }

    File empty;
    Open(empty);
    empty.WriteEmptyChunk();
    empty.SetCursor(0);
    Object *object = Make(Object::kAttributeShape, 1);
    // An empty chunk wins over the rule that version 28 always carries an instance: the load
    // succeeds and makes none.
    ASSERT_TRUE(Shape(object)->Load(empty, 28));
    EXPECT_EQ(Shape(object)->GetMeshInstance(), nullptr);
    EXPECT_EQ(Shape(object)->flags, 0);
    object->Release();
}

TEST_F(ObjectShapeAttributesTest, ListsTheMeshSkeletonAndMaterialsOnce)
{
    GFXMesh *mesh = SkinnedWalls("Hero", {"Root"});
    GFXMaterial *material = static_cast<GFXMaterial *>(
        kernel->GetResourceFactory()->CreateResource(kResourceMaterial, String("Skin")));
    resources.push_back(material);
    // Exists in the factory but is not used by the object, so its name must not turn up in any of
    // the lists.
    GFXMesh *second = Walls("Twice", {0.0f, 1.0f});
    (void)second;
    Object *object = ShapeObject(mesh, 1);
    Shape(object)->GetMeshInstance()->SetSubsetMaterial(0, material);

    struct Case
    {
        u32 type;
        std::vector<std::string> names;
    };
    // The full list is expected in the order mesh, skeleton, material. The texture row expects an
    // empty list and therefore a false return.
    const Case cases[] = {
        {Resource::kAllTypes, {"Hero", "HeroBones", "Skin"}},
        {kResourceMesh, {"Hero"}},
        {kResourceSkeleton, {"HeroBones"}},
        {kResourceMaterial, {"Skin"}},
        {kResourceTexture, {}},
    };
    for (const Case &c : cases)
    {
        ResourceReferenceList list;
        // The return value tells whether this call added an entry, not whether the object refers
        // to anything. That is why the second pass below returns false with the list still full.
        EXPECT_EQ(Shape(object)->ListReferencedResources(c.type, list, false, false), !c.names.empty());
        ASSERT_EQ(list.count, c.names.size());
        for (u32 i = 0; i < list.count; ++i)
            EXPECT_STREQ(list.items[i].name.GetBuffer(), c.names[i].c_str());
        // A second pass adds nothing new.
        EXPECT_FALSE(Shape(object)->ListReferencedResources(c.type, list, false, false));
        EXPECT_EQ(list.count, c.names.size());
    }
    ResourceReferenceList none;
    Shape(object)->DestroyMeshInstance();
    EXPECT_FALSE(Shape(object)->ListReferencedResources(Resource::kAllTypes, none, false, false));
    object->Release();
}

TEST_F(ObjectShapeAttributesTest, CopyTakesTheInstanceNotTheCurvesAndRemoveCurveChecksItsIndex)
{
    GFXMesh *mesh = Walls("Copied", {0.0f});
    Object *source = ShapeObject(mesh, 1);
    Shape(source)->GetMeshInstance()->opacity = 7;
    Shape(source)->AddCurve();
    Object *target = Make(Object::kAttributeShape, 2);
    ASSERT_TRUE(Shape(target)->CopyFrom(*source));
    ASSERT_NE(Shape(target)->GetMeshInstance(), nullptr);
    // The target gets an instance of its own, so later changes to one object's options do not
    // reach the other, while the mesh is shared.
    EXPECT_NE(Shape(target)->GetMeshInstance(), Shape(source)->GetMeshInstance());
    EXPECT_EQ(Shape(target)->GetMesh(), mesh);
    EXPECT_EQ(Shape(target)->GetMeshInstance()->opacity, 7);
    EXPECT_EQ(Shape(target)->GetCurveCount(), 0u);
    // A source without shape leaves the target as it is.
    Object *plain = Make(0, 3);
    EXPECT_TRUE(Shape(target)->CopyFrom(*plain));
    EXPECT_EQ(Shape(target)->GetMesh(), mesh);

    ObjectShapeAttributes *shape = Shape(source);
    ObjectShapeCurve *second = shape->AddCurve();
    shape->AddCurve();
    // With three curves the valid indices are 0 to 2, so 3 is one past the end and must be
    // ignored.
    shape->RemoveCurve(3);
    EXPECT_EQ(shape->GetCurveCount(), 3u);
    shape->RemoveCurve(0);
    EXPECT_EQ(shape->GetCurveCount(), 2u);
    // Removing the first curve moves the later ones down by one and keeps their order.
    EXPECT_EQ(shape->GetCurve(0), second);
    shape->RemoveCurve(0);
    shape->RemoveCurve(0);
    // The list is already empty after the two calls before this one, so index 0 is out of range
    // too and nothing happens.
    shape->RemoveCurve(0);
    EXPECT_EQ(shape->GetCurveCount(), 0u);
    // Removing the last curve leaves the flag set. Save is what clears it when no curves remain.
    EXPECT_TRUE(shape->flags & ObjectShapeAttributes::kFlagCurves);
    plain->Release();
    target->Release();
    source->Release();
}

TEST_F(ObjectShapeAttributesTest, ChildrenBindToTheJointsOfASkinnedParent)
{
    Object *parent = ShapeObject(SkinnedWalls("Rig", {"Hand", "Head"}), 1, Object::kAttributeGroup);
    GFXSkeletonInstance *pose = Shape(parent)->GetMeshInstance()->GetSkeletonInstance();
    ASSERT_NE(pose, nullptr);
    GFXSkeleton *skeleton = pose->GetSkeleton();
    // Joints are addressed by the CRC32 of their name. The key is kept signed because -1 means no
    // joint, and is cast back to unsigned for the skeleton's lookup.
    const s32 hand = (s32)CRC32::ComputeString("Hand");
    const s32 head = (s32)CRC32::ComputeString("Head");
    u32 handIndex = 0, headIndex = 0;
    // The indices are looked up by key, so the test does not depend on the order in which the
    // skeleton stores its joints.
    ASSERT_TRUE(skeleton->FindJoint((u32)hand, handIndex));
    ASSERT_TRUE(skeleton->FindJoint((u32)head, headIndex));
    GFXSkeletonJointState &handJoint = pose->GetJoint(handIndex);
    GFXSkeletonJointState &headJoint = pose->GetJoint(headIndex);

    Object *a = Child(parent, 0, 2);
    Object *b = Child(parent, 0, 3);
    Object *c = Child(parent, 0, 4);
    a->BindToParentSkeletonJoint(hand);
    b->BindToParentSkeletonJoint(hand);
    c->BindToParentSkeletonJoint(hand);
    // Each binding adds the child's transform to the list of the parent's joint, and a list that
    // is not empty is marked by the attached flag.
    ASSERT_EQ(handJoint.attachedTransforms.count, 3u);
    EXPECT_TRUE(handJoint.flags & GFXSkeletonJointState::kFlagAttached);
    EXPECT_TRUE(a->flags & Object::kFlagBoundToSkeletonJoint);
    EXPECT_EQ(a->GetSkeletonJoint(), hand);

    // Unbinding the middle one keeps the order of the others.
    b->BindToParentSkeletonJoint(-1);
    ASSERT_EQ(handJoint.attachedTransforms.count, 2u);
    EXPECT_EQ(handJoint.attachedTransforms.items[0], &a->transform);
    EXPECT_EQ(handJoint.attachedTransforms.items[1], &c->transform);
    EXPECT_FALSE(b->flags & Object::kFlagBoundToSkeletonJoint);
    EXPECT_EQ(b->GetSkeletonJoint(), -1);

    // Moving to another joint leaves the first; the emptied list clears its bit.
    a->BindToParentSkeletonJoint(head);
    c->BindToParentSkeletonJoint(head);
    EXPECT_EQ(handJoint.attachedTransforms.count, 0u);
    EXPECT_FALSE(handJoint.flags & GFXSkeletonJointState::kFlagAttached);
    EXPECT_EQ(headJoint.attachedTransforms.count, 2u);
    EXPECT_TRUE(headJoint.flags & GFXSkeletonJointState::kFlagAttached);

    // A key the skeleton does not know: recorded, flagged, no list touched.
    c->BindToParentSkeletonJoint(12345);
    EXPECT_EQ(c->GetSkeletonJoint(), 12345);
    EXPECT_TRUE(c->flags & Object::kFlagBoundToSkeletonJoint);
    // Taking the unknown key first removed c from the head joint, which held a and c; only a is
    // left.
    EXPECT_EQ(headJoint.attachedTransforms.count, 1u);
    EXPECT_EQ(handJoint.attachedTransforms.count, 0u);

    // Leaving the parent undoes the binding.
    parent->GetGroupAttributes()->RemoveChild(a);
    EXPECT_EQ(headJoint.attachedTransforms.count, 0u);
    EXPECT_FALSE(headJoint.flags & GFXSkeletonJointState::kFlagAttached);
    parent->Release();
}
} // namespace
