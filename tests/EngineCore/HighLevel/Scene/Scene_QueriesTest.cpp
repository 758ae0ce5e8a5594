// Scene queries: collections by sphere, segment and frustum, picking, name filters, names
// for new objects and the model made from the scene's objects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ShapeTestSupport.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/HighLevel/Scene/SceneObjectIterator.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Segment.h"

namespace
{
// Places objects at known positions in a scene and checks what each query returns, by result flag,
// count, order and pointer. Plain objects, placed with attribute mask 0, serve the tests on bounds
// and kind masks; wall objects carry a named mesh, so picking has triangles to hit and the
// resource filters have names to find. The walls draw their meshes from one shared holder, which
// is released at teardown. Expected lists follow placement order, so changing the order of the
// Place calls changes the results. An output array that already holds results is cleared before
// the next query uses it.
class Scene_QueriesTest : public SceneFixture
{
  protected:
    // The meshes go first, while everything the base fixture set up is still in place.
    void TearDown() override
    {
        meshes.Release();
        SceneFixture::TearDown();
    }
    // A wall object (two triangles facing +Z at z = 0, half side 1) placed in the scene.
    Object *PlaceWall(const std::string &meshName, const Vector3 &position)
    {
        GFXMesh *mesh = meshes.Walls(kernel->GetResourceFactory(), meshName, {0.0f});
        Object *object = MakeAt(Object::kAttributeShape, position);
        EXPECT_TRUE(Shape(object)->SetMesh(mesh));
        object->UpdateTransforms(true);
        EXPECT_TRUE(scene->AddObject(object));
        // Drops the creating reference. The scene keeps the object alive from here on, so the
        // returned pointer is borrowed and callers must not release it.
        object->Release();
        return object;
    }
    // The box [-10, 10]^3 as six inward planes.
    static Frustum Cube()
    {
        Frustum f;
        // Each row is a normal and an offset d, and a point p is inside where normal·p + d >= 0.
        // The first row gives 10 - x, which is positive at x = 3 and -0.2 at x = 10.2.
        const f32 planes[6][4] = {{-1, 0, 0, 10}, {1, 0, 0, 10}, {0, 1, 0, 10},
                                  {0, -1, 0, 10}, {0, 0, 1, 10}, {0, 0, -1, 10}};
        for (u32 i = 0; i < 6; ++i)
            f.planes[i] = {planes[i][0], planes[i][1], planes[i][2], planes[i][3]};
        return f;
    }
    // Hands its reference to the caller, who must release it. The null check is an EXPECT because
    // gtest's ASSERT macros return without a value and so cannot be used in a function that
    // returns one.
    ObjectModel *NamedModel(const char *name)
    {
        ObjectModel *model = WorldContext::Get().objectModelFactory->NewModel(0);
        EXPECT_NE(model, nullptr);
        model->SetName(String(name));
        return model;
    }
    // Copies the names into standard strings, so that one EXPECT_EQ compares content and order
    // together and prints both lists on failure.
    static std::vector<std::string> Names(const Array<ObjectModel *> &list)
    {
        std::vector<std::string> out;
        for (u32 i = 0; i < list.count; ++i)
            out.push_back(list.items[i]->GetName().GetBuffer());
        return out;
    }

    ShapeMeshes meshes;
};

TEST_F(Scene_QueriesTest, SphereAndSegmentCollections)
{
    Object *a = Place(0, {0, 0, 0});
    Object *b = Place(0, {5, 0, 0});
    // Distances are built from the measured radius, so the test does not depend on the size of a
    // default object. A query sphere of radius 1 centred at r + 1 touches this one exactly; radius
    // 1.001 overlaps it by 0.001.
    const f32 r = a->worldSphere.radius;
    Array<Object *, kMemObjects> out;

    // Touching spheres do not overlap; a little closer they do.
    EXPECT_FALSE(
        scene->CollectObjectsInSphere(SceneObjectIterator::kAllKinds, {{r + 1.0f, 0, 0}, 1.0f}, out));
    // The failed query must leave the array empty, because the next call reuses it without a
    // clear.
    EXPECT_EQ(out.count, 0u);
    EXPECT_TRUE(
        scene->CollectObjectsInSphere(SceneObjectIterator::kAllKinds, {{r + 1.0f, 0, 0}, 1.001f}, out));
    ASSERT_EQ(out.count, 1u);
    EXPECT_EQ(out.items[0], a);

    // Near an object: itself, and its neighbour once the spheres reach.
    out.Clear(false);
    EXPECT_TRUE(scene->CollectObjectsNearObject(SceneObjectIterator::kAllKinds, *a, out));
    EXPECT_EQ(out.count, 1u);
    // The centres are now 1.5 apart instead of 5, close enough for the two bounding spheres to
    // overlap.
    MoveTo(b, {1.5f, 0, 0});
    out.Clear(false);
    EXPECT_TRUE(scene->CollectObjectsNearObject(SceneObjectIterator::kAllKinds, *a, out));
    EXPECT_EQ(out.count, 2u);
    // Puts the neighbour back, since the segment checks below expect it at x = 5.
    MoveTo(b, {5, 0, 0});

    // A segment starting inside a sphere counts; one passing by does not.
    out.Clear(false);
    // The segment is 0.1 long and lies wholly within the sphere, starting at its centre, so a test
    // that looked just for crossings of the surface would miss it.
    EXPECT_TRUE(
        scene->CollectObjectsOnSegment(SceneObjectIterator::kAllKinds, {{5, 0, 0}, {5, 0, 0.1f}}, out));
    ASSERT_EQ(out.count, 1u);
    EXPECT_EQ(out.items[0], b);
    out.Clear(false);
    // Runs midway between the objects, 2.5 from either centre, which is outside both spheres.
    EXPECT_FALSE(
        scene->CollectObjectsOnSegment(SceneObjectIterator::kAllKinds, {{2.5f, -5, 0}, {2.5f, 5, 0}}, out));
    EXPECT_TRUE(
        scene->CollectObjectsOnSegment(SceneObjectIterator::kAllKinds, {{-10, 0, 0}, {10, 0, 0}}, out));
    EXPECT_EQ(out.count, 2u);
    // The kind mask selects.
    out.Clear(false);
    // Both objects were placed with attribute mask 0, so asking for shapes selects neither,
    // although the same segment has just met both.
    EXPECT_FALSE(scene->CollectObjectsOnSegment(Object::kAttributeShape, {{-10, 0, 0}, {10, 0, 0}}, out));
    EXPECT_TRUE(scene->CollectObjects(SceneObjectIterator::kAllKinds, out));
    EXPECT_EQ(out.count, 2u);
}

TEST_F(Scene_QueriesTest, FrustumCollection)
{
    Array<Object *, kMemObjects> out;
    EXPECT_FALSE(scene->CollectObjectsInFrustum(SceneObjectIterator::kAllKinds, Cube(), out));
    Place(0, {50, 0, 0});
    Place(0, {0, 0, -30});
    EXPECT_FALSE(scene->CollectObjectsInFrustum(Object::kAttributeShape, Cube(), out))
        << "a mask that selects nothing";
    // Here the result flag says that the mask selected objects, not that one was inside: it is
    // true with an empty array. The sphere and segment queries above return false when nothing
    // overlaps, so callers must check the count for the frustum.
    EXPECT_TRUE(scene->CollectObjectsInFrustum(SceneObjectIterator::kAllKinds, Cube(), out));
    EXPECT_EQ(out.count, 0u) << "every object is outside";
    Object *inside = Place(0, {3, 3, 3});
    // Crossing a face still counts.
    Object *crossing = Place(0, {10.2f, 0, 0});
    // The object at x = 10.2 has its centre 0.2 outside the x = 10 face, but its bounding sphere
    // reaches back in. The two earlier objects stay outside, at 40 and 20 beyond their faces.
    EXPECT_TRUE(scene->CollectObjectsInFrustum(SceneObjectIterator::kAllKinds, Cube(), out));
    ASSERT_EQ(out.count, 2u);
    EXPECT_EQ(out.items[0], inside);
    EXPECT_EQ(out.items[1], crossing);
}

TEST_F(Scene_QueriesTest, PickingTakesTheNearestShapeHit)
{
    // The far wall is placed first on purpose: a pick that stopped at the first hit in placement
    // order would return it. From the start at z = 10 the hits lie at distances 8 (near) and 14
    // (far).
    PlaceWall("Far", {0, 0, -4});
    Object *nearWall = PlaceWall("Near", {0, 0, 2});
    PlaceWall("Aside", {30, 0, 0});
    // An object without shape on the way: with a mask that lets it through it is skipped.
    Place(0, {0, 0, 4});

    const Segment segment = {{0.25f, 0.5f, 10}, {0.25f, 0.5f, -10}};
    // The cast gives both list entries the same type, which the braced list needs to deduce one.
    for (u32 mask : {(u32)Object::kAttributeShape, SceneObjectIterator::kAllKinds})
    {
        Object *hit = nullptr;
        Vector3 point, normal;
        ASSERT_TRUE(scene->PickObject(mask, segment, hit, &point, &normal));
        EXPECT_EQ(hit, nearWall);
        EXPECT_NEAR(point.x, 0.25f, 1e-4f);
        EXPECT_NEAR(point.y, 0.5f, 1e-4f);
        EXPECT_NEAR(point.z, 2.0f, 1e-4f);
        EXPECT_EQ(normal.x, 0.0f);
        EXPECT_EQ(normal.y, 1.0f);
        EXPECT_EQ(normal.z, 0.0f);
    }

    // A hit beyond the segment's end, and a segment that meets nothing.
    Object *hit = nullptr;
    // The segment stops at z = 5, 3 short of the near wall. The point and normal outputs are
    // optional, so null is passed for both.
    EXPECT_FALSE(scene->PickObject(Object::kAttributeShape, {{0.25f, 0.5f, 10}, {0.25f, 0.5f, 5}}, hit,
                                   nullptr, nullptr));
    EXPECT_FALSE(
        scene->PickObject(Object::kAttributeShape, {{50, 50, 10}, {50, 50, -10}}, hit, nullptr, nullptr));
    EXPECT_EQ(hit, nullptr);

    // A segment too short to have a direction that starts on the wall: the hit at
    // distance 0 is the start.
    const Segment tiny = {{0.25f, 0.5f, 2.0f}, {0.25f, 0.5f, 2.0f - 1e-6f}};
    Vector3 point;
    // The end differs from the start by about 1e-6, too little to normalise reliably, so the pick
    // has to succeed without a usable direction.
    ASSERT_TRUE(scene->PickObject(Object::kAttributeShape, tiny, hit, &point, nullptr));
    EXPECT_EQ(hit, nearWall);
    // Exact comparison is intended: the result is the start point itself, with no rounding from a
    // step along the segment.
    EXPECT_EQ(point.z, 2.0f);
}

TEST_F(Scene_QueriesTest, ModelNameFilters)
{
    const char *names[] = {"A1", "B1", "C1", "A2", "", "b2"};
    for (const char *name : names)
    {
        ObjectModel *model = NamedModel(name);
        Object *object = Place(0, {0, 0, 0});
        object->SetModel(model);
        // The object holds its own reference after SetModel, so the one from NamedModel is given
        // back.
        model->Release();
    }
    struct Case
    {
        const char *text;
        bool prefix;
        bool caseSensitive;
        std::vector<std::string> kept;
    };
    // Kept names are listed in placement order. Prefix "b" without case keeps both B1 and b2,
    // while prefix "a" with case drops A1 and A2; "1" as a part finds A1, B1 and C1.
    const Case cases[] = {
        {"A", true, true, {"A1", "A2", ""}},  {"a", true, true, {""}},
        {"b", true, false, {"B1", "", "b2"}}, {"1", false, true, {"A1", "B1", "C1", ""}},
        {"A2", false, true, {"A2", ""}},      {"A2x", false, true, {""}},
    };
    for (const Case &c : cases)
    {
        // Adds the filter text to any failure message, as all cases share the same checks.
        SCOPED_TRACE(c.text);
        Array<ObjectModel *> list;
        const bool found =
            c.prefix ? scene->FindReferencedModelsByNamePrefix(SceneObjectIterator::kAllKinds, String(c.text),
                                                               list, c.caseSensitive)
                     : scene->FindReferencedModelsByNamePart(SceneObjectIterator::kAllKinds, String(c.text),
                                                             list, c.caseSensitive);
        EXPECT_TRUE(found);
        EXPECT_EQ(Names(list), c.kept);
    }
    Array<ObjectModel *> list;
    EXPECT_FALSE(
        scene->FindReferencedModelsByNamePrefix(SceneObjectIterator::kAllKinds, String(), list, true));
    Array<Object *, kMemObjects> objects;
    // A1 is the name of a model, not of the object that uses it, so a search by object name does
    // not find it.
    EXPECT_FALSE(scene->FindObjectsByName(SceneObjectIterator::kAllKinds, String("A1"), objects, true));
    EXPECT_EQ(objects.count, 0u);
}

TEST_F(Scene_QueriesTest, ResourceNameFilters)
{
    PlaceWall("WallNorth", {0, 0, 0});
    PlaceWall("Door", {0, 0, 5});
    PlaceWall("WallSouth", {0, 0, 9});
    ResourceReferenceList list;
    // Lower-case "wall" matches because case is ignored; Door, placed between the two, is left out
    // without disturbing their order.
    ASSERT_TRUE(scene->FindReferencedResourcesByNamePrefix(SceneObjectIterator::kAllKinds, kResourceMesh,
                                                           String("wall"), list, false));
    ASSERT_EQ(list.count, 2u);
    EXPECT_STREQ(list.items[0].name.GetBuffer(), "WallNorth");
    EXPECT_STREQ(list.items[1].name.GetBuffer(), "WallSouth");
    ResourceReferenceList part;
    ASSERT_TRUE(scene->FindReferencedResourcesByNamePart(SceneObjectIterator::kAllKinds, kResourceMesh,
                                                         String("oo"), part, true));
    ASSERT_EQ(part.count, 1u);
    EXPECT_STREQ(part.items[0].name.GetBuffer(), "Door");
    ResourceReferenceList none;
    // The text that has just found Door among the meshes finds nothing among textures, so the
    // resource kind limits the search as well.
    EXPECT_FALSE(scene->FindReferencedResourcesByNamePart(SceneObjectIterator::kAllKinds, kResourceTexture,
                                                          String("oo"), none, true));
}

TEST_F(Scene_QueriesTest, UniqueObjectNames)
{
    // No objects are placed here, so no name is taken and the results show how the base name is
    // cut. Just the last " (" group goes: "Lamp (left) (2)" keeps "(left)". "X(1)" stays whole
    // because no space precedes the bracket, while "Ab (" loses its unfinished suffix.
    const std::pair<const char *, const char *> cases[] = {
        {"", "New Object"}, {"Lamp (left) (2)", "Lamp (left)"},
        {"Lamp", "Lamp"},   {"Box (3)", "Box"},
        {" (2)", ""},       {"Ab (", "Ab"},
        {" (", " ("},       {"X(1)", "X(1)"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(scene->MakeUniqueObjectName(String(c.first)).GetBuffer(), c.second)
            << '"' << c.first << '"';
}

TEST_F(Scene_QueriesTest, ModelFromTheSceneObjects)
{
    LogCapture log;
    EXPECT_EQ(scene->CreateModelFromObjects(), nullptr);
    EXPECT_TRUE(log.Logged(kLogDebug, "Cannot create an empty object model"));

    // Left out: user objects, runtime objects, objects kept out of models and children.
    Object *user = Place(0, {0, 0, 0});
    // The flag is set after the object has joined the scene, so the exclusion has to be decided
    // when the model is made.
    user->flags |= Object::kFlagUserObject;
    Object *runtime = MakeAt(0, {0, 0, 0}, Object::kRuntimeIDFlag | 7);
    ASSERT_TRUE(scene->AddObject(runtime));
    runtime->Release();
    Place(0, {0, 0, 0})->flags |= Object::kFlagStored;
    Object *group = Place(Object::kAttributeGroup, {4, 0, 0});
    Object *child = Make(0, 0);
    // The child belongs to the group and reaches the model through it; counted separately, it
    // would turn the single-object case below into one with two.
    ASSERT_TRUE(group->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
    child->Release();

    // One object: its own model, with a reference for the caller.
    log.Clear();
    ObjectModel *single = scene->CreateModelFromObjects();
    ASSERT_NE(single, nullptr);
    // With one candidate left, the model is attached to that object directly and no enclosing
    // group is made.
    EXPECT_EQ(group->GetModel(), single);
    EXPECT_EQ(scene->CreateModelFromObjects(), nullptr);
    EXPECT_TRUE(log.Logged(kLogDebug, "Cannot create an object model for an object that already have one"));
    single->Release();

    // Two: a group of both, each keeping its global place.
    Object *second = Place(0, {0, 7, 0});
    // The first object already has a model, which stopped the single-object call but does not stop
    // a model made from several.
    ObjectModel *model = scene->CreateModelFromObjects();
    ASSERT_NE(model, nullptr);
    ObjectGroupAttributes *members = model->GetDefaultObject()->GetGroupAttributes();
    ASSERT_NE(members, nullptr);
    ASSERT_EQ(members->GetChildCount(), 2u);
    // Pointer equality shows that the scene's own objects become the members, not copies of them.
    EXPECT_EQ(members->GetChildAt(0), group);
    EXPECT_EQ(members->GetChildAt(1), second);
    // The object now has a parent, so its global transform is recomputed before it is read; y must
    // still be 7.
    second->UpdateTransforms(true);
    const Vector3 place = second->transform.GetGlobalTranslation();
    EXPECT_NEAR(place.y, 7.0f, 1e-5f);
    model->Release();
}
} // namespace
