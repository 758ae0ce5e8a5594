// Scene: the object registry (IDs, groups, tags, kind sets), counts and bounds, the camera,
// and what construction, Clear, Reinitialize and destruction leave behind.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/HighLevel/Scene/SceneObjectIterator.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
const Vector3 kOrigin = {0.0f, 0.0f, 0.0f};
// Half the diagonal of the unit box that an object without attribute boxes gets.
const f32 kUnitRadius = std::sqrt(0.75f);

// Collects the objects in the order the iterator yields them, so a test can compare order as well
// as content. No references are taken: the pointers hold only while the objects live.
std::vector<Object *> Walk(const Scene *scene, u32 mask)
{
    std::vector<Object *> out;
    SceneObjectIterator it(scene);
    for (Object *object = it.First(mask); object; object = it.Next())
        out.push_back(object);
    return out;
}
} // namespace

// The tests differ in who owns an object. Place adds it and leaves the scene holding it, so the
// test releases nothing; Make returns an object with one reference that the test must release,
// even after the scene has taken its own.
class SceneTest : public SceneFixture
{
};

TEST_F(SceneTest, ObjectsGetSceneIDsAndKeepRuntimeIDs)
{
    // Bit 31 marks a runtime ID, so 0x80000005 is kept. The 7 has that bit clear and is replaced
    // by the scene's counter, which starts at 1 and then stands at 2.
    Object *runtime = Place(0, kOrigin, 0x80000005u);
    Object *renamed = Place(0, kOrigin, 7);
    EXPECT_EQ(runtime->GetID(), 0x80000005u) << "a runtime ID stays";
    EXPECT_EQ(renamed->GetID(), 1u) << "a scene ID comes from the scene, whatever the object had";
    EXPECT_EQ(scene->GetNextObjectID(), 2u);

    // An ID already present: false, no message, nothing changed.
    Object *twin = Make(0, 1);
    // ID 1 belongs to the renamed object. Clearing the log first makes the check for silence cover
    // this one call.
    log.Clear();
    EXPECT_FALSE(scene->AddObjectKeepID(twin));
    EXPECT_TRUE(log.channels.empty());
    EXPECT_EQ(scene->GetObjectCount(), 2u);
    EXPECT_EQ(twin->GetScene(), nullptr);
    // A refused object is not referenced by the scene, so the test still holds the only reference.
    EXPECT_EQ(twin->GetRefCount(), 1u);

    // ID 0 is no ID.
    twin->SetID(0);
    EXPECT_FALSE(scene->AddObjectKeepID(twin));
    EXPECT_TRUE(log.Logged(kLogNone, "Skipping object with invalid ID"));
    twin->Release();

    // An object in the scene already is not listed a second time under a new ID.
    EXPECT_FALSE(scene->AddObject(renamed));
    EXPECT_EQ(scene->GetObjectCount(), 2u);
    // A refused add must not use up an ID either, so the counter is still 2.
    EXPECT_EQ(scene->GetNextObjectID(), 2u);
}

TEST_F(SceneTest, NextObjectIDLeavesRuntimeIDsOutAndRunsOutCleanly)
{
    Place(0, kOrigin, 0x80000010u);
    Object *kept = Make(0, 41);
    ASSERT_TRUE(scene->AddObjectKeepID(kept));
    kept->Release();
    // The next ID is one more than the highest scene ID present, here 41 + 1. Counting the runtime
    // object as well would give 0x80000011, which is itself a runtime ID.
    scene->RecomputeNextObjectID();
    EXPECT_EQ(scene->GetNextObjectID(), 42u) << "a runtime object does not push scene IDs past bit 31";
    EXPECT_EQ(Place(0, kOrigin)->GetID(), 42u);

    // The last scene ID is handed out once; after it AddObject fails as for ID 0.
    Object *last = Make(0, 0x7FFFFFFFu);
    ASSERT_TRUE(scene->AddObjectKeepID(last));
    last->Release();
    // 0x7FFFFFFF is the highest value with bit 31 clear. One more would be a runtime ID, so the
    // counter has nothing left and TakeNextObjectID answers 0.
    scene->RecomputeNextObjectID();
    EXPECT_EQ(scene->TakeNextObjectID(), 0u);
    Object *late = Make(0, 0);
    log.Clear();
    EXPECT_FALSE(scene->AddObject(late));
    EXPECT_TRUE(log.Logged(kLogNone, "Skipping object with invalid ID"));
    EXPECT_EQ(late->GetID(), 0u);
    late->Release();
}

TEST_F(SceneTest, GroupsBringTheirChildren)
{
    // The tree is built before it enters the scene, with every ID at 0, so one AddObject call has
    // to number it all: group 1, first 2, inner 3, leaf 4.
    Object *group = Make(Object::kAttributeGroup, 0);
    Object *first = Child(group, 0, 0);
    Object *inner = Child(group, Object::kAttributeGroup, 0);
    Object *leaf = Child(inner, 0, 0);
    ASSERT_TRUE(scene->AddObject(group));
    group->Release();
    EXPECT_EQ(group->GetID(), 1u);
    EXPECT_EQ(first->GetID(), 2u);
    EXPECT_EQ(inner->GetID(), 3u);
    EXPECT_EQ(leaf->GetID(), 4u) << "depth first, after their group";
    // The three objects below the group are counted whatever their depth; the group has no parent
    // and is not.
    EXPECT_EQ(scene->CountChildObjects(SceneObjectIterator::kAllKinds), 3u);

    // Without recursion the children stay, as top-level objects.
    group->AddRef();
    // The extra reference taken above keeps the group alive after the scene lets go, because the
    // second removal and its message still need the object and its ID.
    ASSERT_TRUE(scene->RemoveObject(group, false));
    EXPECT_EQ(scene->GetObjectCount(), 3u);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(inner->GetParent(), nullptr);
    // Only the direct children are detached. The inner group keeps its own child, so the rest of
    // the hierarchy stays as it was.
    EXPECT_EQ(leaf->GetParent(), inner);
    log.Clear();
    EXPECT_FALSE(scene->RemoveObject(group, false));
    EXPECT_TRUE(log.Logged(kLogNone, "Trying to remove an object which is not in the scene (ID:1)"));
    group->Release();
    EXPECT_FALSE(scene->RemoveObject(nullptr, true));

    // With recursion the subtree goes.
    ASSERT_TRUE(scene->RemoveObject(inner, true));
    // Of the three objects left, inner and leaf go together and only first remains.
    EXPECT_EQ(scene->GetObjectCount(), 1u);
    EXPECT_EQ(scene->GetObjectByID(4), nullptr);
    EXPECT_EQ(scene->GetObjectByID(2), first);
}

TEST_F(SceneTest, AChildThatCannotBeAddedStopsItsGroup)
{
    Object *blocker = Make(0, 12);
    ASSERT_TRUE(scene->AddObjectKeepID(blocker));
    blocker->Release();
    Object *group = Make(Object::kAttributeGroup, 0);
    Object *first = Child(group, 0, 0);
    Object *second = Child(group, 0, 0);
    // Numbering starts at 10 for the group and goes on through its children, 11 and 12. The second
    // child thus collides with the blocker, after the group and the first child have been added.
    factory->AssignIDs(group, 10);
    ASSERT_EQ(second->GetID(), 12u);
    log.Clear();
    EXPECT_FALSE(scene->AddObjectKeepID(group));
    EXPECT_TRUE(log.Logged(kLogNone, "Could not add group object sub objects"));
    // The failed call is not rolled back: a caller that gets false may still have part of the tree
    // in the scene and has to remove it if that is not wanted.
    EXPECT_EQ(group->GetScene(), scene) << "what was added stays";
    EXPECT_EQ(first->GetScene(), scene);
    EXPECT_EQ(second->GetScene(), nullptr);
    group->Release();
}

TEST_F(SceneTest, TagsHoldOneReferencePerObject)
{
    Object *lamp = Place(0, kOrigin);
    Object *door = Place(0, kOrigin);
    // The count before tagging. A tag adds exactly one reference to it, however often the object
    // is tagged again.
    const u32 base = lamp->GetRefCount();

    ASSERT_TRUE(scene->SetObjectTag(String("Lamp"), lamp->GetID()));
    EXPECT_EQ(lamp->GetRefCount(), base + 1);
    EXPECT_TRUE(scene->SetObjectTag(String("Lamp"), lamp->GetID())) << "the tag it has already";
    EXPECT_EQ(lamp->GetRefCount(), base + 1);
    // The old name is freed in the same step, so the lookup for "Lamp" must fail afterwards and
    // the count must not rise.
    ASSERT_TRUE(scene->SetObjectTag(String("Light"), lamp->GetID())) << "retagging moves the tag";
    EXPECT_EQ(lamp->GetRefCount(), base + 1);
    EXPECT_EQ(scene->GetTaggedObject(String("Lamp")), nullptr);
    EXPECT_EQ(scene->GetTaggedObject(String("Light")), lamp);
    ASSERT_NE(scene->GetObjectTag(lamp), nullptr);
    EXPECT_STREQ(scene->GetObjectTag(lamp)->GetBuffer(), "Light");

    log.Clear();
    // A name belongs to one object at a time. The second object is refused and gets no tag, and
    // the first one keeps it.
    EXPECT_FALSE(scene->SetObjectTag(String("Light"), door->GetID()));
    EXPECT_TRUE(log.Logged(kLogDebug, "Tag 'Light' already in use"));
    EXPECT_EQ(scene->GetObjectTag(door), nullptr);
    log.Clear();
    EXPECT_FALSE(scene->SetObjectTag(String("Ghost"), 99));
    EXPECT_TRUE(log.channels.empty()) << "an ID the scene lacks is refused silently";
    EXPECT_FALSE(scene->RemoveTag(String("Ghost")));

    // Removing the object removes and releases its tag.
    lamp->AddRef();
    // The test's own reference is the only one left: both the scene's and the tag's are gone.
    // Without it the object could not be inspected after the removal.
    ASSERT_TRUE(scene->RemoveObject(lamp, false));
    EXPECT_EQ(lamp->GetRefCount(), 1u);
    EXPECT_EQ(scene->GetTaggedObject(String("Light")), nullptr);
    lamp->Release();

    ASSERT_TRUE(scene->SetObjectTag(String("Door"), door->GetID()));
    // Removing just the tag gives back its one reference and leaves the object in the scene.
    EXPECT_TRUE(scene->RemoveTag(String("Door")));
    EXPECT_EQ(door->GetRefCount(), base);
}

TEST_F(SceneTest, KindSetsAndTheIterator)
{
    Object *bare = Place(0, kOrigin);
    Object *shapeA = Place(Object::kAttributeShape, kOrigin);
    Object *light = Place(Object::kAttributeLight, kOrigin);
    Object *shapeB = Place(Object::kAttributeShape | Object::kAttributeLight, kOrigin);

    EXPECT_EQ(Walk(scene, 0), std::vector<Object *>{bare}) << "mask 0: objects without attributes";
    const std::vector<Object *> shapes = Walk(scene, Object::kAttributeShape);
    // Address order can differ between runs, so the content is compared as a set. The size check
    // after it catches an object listed twice, which the set would hide.
    EXPECT_EQ(std::set<Object *>(shapes.begin(), shapes.end()), (std::set<Object *>{shapeA, shapeB}))
        << "the shape set, in address order";
    EXPECT_EQ(shapes.size(), 2u);
    EXPECT_EQ(Walk(scene, SceneObjectIterator::kAllKinds),
              (std::vector<Object *>{bare, shapeA, light, shapeB}))
        << "every object in ID order";
    // An object with both attributes, such as shapeB, matches the mask twice but must be listed
    // once, in its place by ID.
    EXPECT_EQ(Walk(scene, Object::kAttributeShape | Object::kAttributeLight),
              (std::vector<Object *>{shapeA, light, shapeB}));
    EXPECT_TRUE(scene->HasObjects(Object::kAttributeLight));
    EXPECT_FALSE(scene->HasObjects(Object::kAttributeCamera));
    EXPECT_EQ(scene->CountObjects(Object::kAttributeLight), 2u);

    // Attributes and controllers made or destroyed in the scene move the object between sets
    // (the AI controller's set is tested where the AI layer is installed).
    bare->CreateAttributes(Object::kAttributeSensor, true);
    // The sets must follow a change of attributes at once, since iteration with a single kind
    // reads them instead of checking every object.
    EXPECT_TRUE(scene->GetKindSet(5).Contains(bare));
    bare->DestroyAttributes(Object::kAttributeSensor, true);
    EXPECT_FALSE(scene->GetKindSet(5).Contains(bare));
    ASSERT_TRUE(light->CreateDYNController());
    ASSERT_TRUE(shapeA->CreateNAVController());
    EXPECT_TRUE(scene->GetKindSet(Scene::kSetDYNController).Contains(light)) << "set 12: dynamics";
    EXPECT_TRUE(scene->GetKindSet(Scene::kSetNAVController).Contains(shapeA)) << "set 13: navigation";
    // The number 12 and the named constant must reach the same set. The count of 1 shows that the
    // navigation controller did not put shapeA in it too.
    EXPECT_EQ(scene->GetKindSet(12).GetCount(), 1u);
    light->DestroyDYNController();
    EXPECT_EQ(scene->GetKindSet(Scene::kSetDYNController).GetCount(), 0u);

    // An object that leaves is in no set.
    shapeB->AddRef();
    ASSERT_TRUE(scene->RemoveObject(shapeB, true));
    for (u32 set = 0; set < Scene::kKindSetCount; ++set)
        EXPECT_FALSE(scene->GetKindSet(set).Contains(shapeB)) << set;
    // The object has left the scene, so a new camera attribute must not enter it in set 0. A stale
    // entry would outlive the object after the Release below.
    shapeB->CreateAttributes(Object::kAttributeCamera, true);
    EXPECT_FALSE(scene->GetKindSet(0).Contains(shapeB));
    shapeB->Release();
}

TEST_F(SceneTest, RuntimeAndUserObjectsGoWithTheirSubtrees)
{
    Object *persistent = Place(Object::kAttributeGroup, kOrigin);
    Object *user = Place(Object::kAttributeGroup, kOrigin);
    user->flags |= Object::kFlagUserObject;
    // A child attached to a group that is in the scene already joins the scene with it, which is
    // why six objects are counted though only three were placed.
    Object *userChild = Child(user, 0, 0);
    Object *runtime = Place(Object::kAttributeGroup, kOrigin, 0x80000001u);
    Object *runtimeChild = Child(runtime, 0, 0x80000002u);
    // A runtime object under a persistent parent is not a top-level one: it stays.
    Object *adopted = Child(persistent, 0, 0x80000003u);
    EXPECT_EQ(scene->GetObjectCount(), 6u);
    EXPECT_EQ(scene->CountRuntimeObjects(SceneObjectIterator::kAllKinds), 4u);
    // Only persistent qualifies: it has no parent, no runtime ID and no user flag.
    EXPECT_EQ(scene->CountPersistentRootObjects(SceneObjectIterator::kAllKinds), 1u);

    // Removal would otherwise destroy these children before their scene pointers can be checked.
    userChild->AddRef();
    runtimeChild->AddRef();
    // The user flag alone is enough for removal, although that group has an ordinary scene ID. Its
    // child goes with it, flag or not.
    EXPECT_TRUE(scene->RemoveRuntimeObjects());
    EXPECT_EQ(Walk(scene, SceneObjectIterator::kAllKinds), (std::vector<Object *>{persistent, adopted}));
    EXPECT_EQ(userChild->GetScene(), nullptr);
    EXPECT_EQ(runtimeChild->GetScene(), nullptr);
    userChild->Release();
    runtimeChild->Release();
    (void)runtime;
}

TEST_F(SceneTest, BoundingSphereOfTheSelectedObjects)
{
    // One row per call: where the plain objects stand, whether an active camera is added, which
    // kinds the mask selects and whether the camera is left out. The text names the row when a
    // check fails.
    struct Case
    {
        const char *what;
        std::vector<Vector3> positions;
        bool withCamera;
        u32 mask;
        bool excludeCamera;
        Vector3 centre;
        f32 radius;
    };
    const f32 h = kUnitRadius;
    // Each object adds h around its position. With the camera at x = 20 and objects at -4 and 4,
    // the span -4 to 20 has its centre at 8 and a radius of 12 + h. Without the camera the span is
    // -4 to 4, so the centre is 0 and the radius 4 + h.
    const Case cases[] = {
        {"no object selected", {{3, 0, 0}}, false, Object::kAttributeShape, false, {0, 0, 0}, 0.0f},
        {"one object", {{10, 0, 0}}, false, SceneObjectIterator::kAllKinds, false, {10, 0, 0}, h},
        {"two objects",
         {{0, 0, 0}, {4, 0, 0}},
         false,
         SceneObjectIterator::kAllKinds,
         false,
         {2, 0, 0},
         2 + h},
        {"camera counted",
         {{-4, 0, 0}, {4, 0, 0}},
         true,
         SceneObjectIterator::kAllKinds,
         false,
         {8, 0, 0},
         12 + h},
        {"camera left out",
         {{-4, 0, 0}, {4, 0, 0}},
         true,
         SceneObjectIterator::kAllKinds,
         true,
         {0, 0, 0},
         4 + h},
    };
    for (const Case &c : cases)
    {
        // Each row starts from an empty scene, or the objects and the camera of the row before
        // would count as well.
        scene->Clear();
        // The objects enter at the origin and are moved afterwards, so the sphere has to follow
        // the current transform and not the place where the object was added.
        for (const Vector3 &position : c.positions)
            Place(0, kOrigin)->transform.SetTranslation(position, Transform::kParentSpace);
        if (c.withCamera)
            scene->SetActiveCamera(Place(Object::kAttributeCamera, {20, 0, 0}));
        const BoundingSphere sphere = scene->ComputeBoundingSphere(c.mask, c.excludeCamera);
        EXPECT_NEAR(sphere.center.x, c.centre.x, 1e-4f) << c.what;
        EXPECT_NEAR(sphere.center.y, c.centre.y, 1e-4f) << c.what;
        EXPECT_NEAR(sphere.center.z, c.centre.z, 1e-4f) << c.what;
        EXPECT_NEAR(sphere.radius, c.radius, 1e-4f) << c.what;
    }
}

TEST_F(SceneTest, TheActiveCameraSettlesDistanceFades)
{
    // Shape and bare stand at the same distance from the camera, so any difference between their
    // fades comes from the kind alone. The third object is far enough away to be out of range.
    Object *shape = Place(Object::kAttributeShape, {10, 0, 0});
    Object *bare = Place(0, {10, 0, 0});
    Object *far = Place(Object::kAttributeShape, {500, 0, 0});
    for (Object *object : {shape, bare, far})
        object->flags |= Object::kFlagDistanceClipping;
    Object *camera = Place(Object::kAttributeCamera, kOrigin);
    const u32 held = camera->GetRefCount();

    scene->SetActiveCamera(camera);
    EXPECT_EQ(camera->GetRefCount(), held + 1);
    // Setting the same camera again must not take a second reference, as only one is given back
    // when the camera is cleared.
    scene->SetActiveCamera(camera);
    EXPECT_EQ(camera->GetRefCount(), held + 1) << "the same camera again";
    EXPECT_FLOAT_EQ(shape->clippingFadeFactor, 1.0f) << "a visible kind in range is faded in at once";
    EXPECT_FLOAT_EQ(far->clippingFadeFactor, 0.0f);
    EXPECT_FLOAT_EQ(bare->clippingFadeFactor, 0.0f) << "kinds that do not show are left alone";

    // An object added while there is a camera is settled at once, whatever its kind.
    Object *late = MakeAt(0, {5, 0, 0});
    // The flag has to be set before AddObject, because the fade is settled during that call.
    late->flags |= Object::kFlagDistanceClipping;
    ASSERT_TRUE(scene->AddObject(late));
    late->Release();
    EXPECT_FLOAT_EQ(late->clippingFadeFactor, 1.0f);

    scene->SetActiveCamera(nullptr);
    EXPECT_EQ(camera->GetRefCount(), held);
}

TEST_F(SceneTest, ConstructionAndClear)
{
    // A fresh scene.
    EXPECT_EQ(scene->fogColor, 0x7F7F7FFFu);
    EXPECT_EQ(scene->shadowAmbientColor, 0x7F7F7FFFu);
    EXPECT_EQ(scene->backgroundColor, 0x303030FFu);
    EXPECT_NE(scene->GetMusicManager(), nullptr);
    EXPECT_NE(scene->GetNavigationManager(), nullptr);
    EXPECT_NE(scene->GetDynamicsManager(), nullptr);
    EXPECT_NE(scene->GetLightmapManager(), nullptr);
    EXPECT_NE(scene->GetSectorManager(), nullptr);
    // The managers exist from the start, but a terrain is there only after CreateTerrain.
    EXPECT_EQ(scene->GetTerrain(), nullptr);

    Object *tagged = Place(Object::kAttributeShape, kOrigin);
    ASSERT_TRUE(scene->SetObjectTag(String("Tagged"), tagged->GetID()));
    Object *camera = Place(Object::kAttributeCamera, kOrigin);
    scene->SetActiveCamera(camera);
    // These references keep both objects alive through Clear, so that the counts and scene
    // pointers can be read afterwards.
    tagged->AddRef();
    camera->AddRef();
    scene->AddUser(3);
    ASSERT_TRUE(scene->CreateTerrain());
    GFXTexture *texture = QEL_NEW(GFXTexture, kMemTextures);
    scene->SetSkyBoxFaceMap(Scene::kSkyBoxTop, texture);
    scene->SetBackgroundTexture(texture);
    scene->SetSpareTexture(texture);
    scene->SetSkyBoxColor(0x11223344u);
    // One reference from creating the texture and one for each of the three slots holding it.
    // Clear has to give back three.
    EXPECT_EQ(texture->GetRefCount(), 4u);

    // A static function of a local type serves as the callback. It captures nothing, so the vector
    // reaches it through the user pointer.
    struct Cleared
    {
        static void Call(const String &sceneName, void *user, SceneFactory *)
        {
            static_cast<std::vector<std::string> *>(user)->push_back(sceneName.GetBuffer());
        }
    };
    std::vector<std::string> cleared;
    WorldContext::Get().sceneFactory->SetSceneClearedCallback(Cleared::Call, &cleared);
    scene->Clear();
    // The callback holds the address of a local vector, so it is taken off at once: a scene
    // cleared after this test would write into a vector that no longer exists.
    WorldContext::Get().sceneFactory->SetSceneClearedCallback(nullptr, nullptr);

    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(scene->GetUserCount(), 0u);
    EXPECT_EQ(scene->GetActiveCamera(), nullptr);
    EXPECT_EQ(scene->GetTaggedObject(String("Tagged")), nullptr);
    EXPECT_EQ(scene->GetNextObjectID(), 1u);
    EXPECT_EQ(scene->GetTerrain(), nullptr);
    EXPECT_EQ(scene->GetKindSet(4).GetCount(), 0u);
    EXPECT_EQ(tagged->GetRefCount(), 1u) << "the scene and the tag let go";
    // The camera was held twice as well, as an object of the scene and as its active camera.
    EXPECT_EQ(camera->GetRefCount(), 1u);
    EXPECT_EQ(tagged->GetScene(), nullptr);
    EXPECT_EQ(scene->GetSkyBoxFaceMap(Scene::kSkyBoxTop), nullptr);
    EXPECT_EQ(scene->GetBackgroundTexture(), nullptr);
    EXPECT_EQ(scene->GetSpareTexture(), nullptr);
    EXPECT_EQ(scene->skyBoxColor, 0x7F7F7FFFu);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    // One entry means that the callback ran once for the Clear, with the name of the scene.
    EXPECT_EQ(cleared, std::vector<std::string>{"Level"});
    // The colours of a cleared scene differ from a new one's.
    EXPECT_EQ(scene->fogColor, 0x808080FFu);
    EXPECT_EQ(scene->shadowAmbientColor, 0x808080FFu);
    EXPECT_EQ(scene->backgroundColor, 0x8C808CFFu);

    texture->Release();
    tagged->Release();
    camera->Release();
}

TEST_F(SceneTest, ReinitializeResetsEveryObjectInIDOrder)
{
    Trace({3});
    // The runtime object is placed first but has the highest ID, so it must be reset last. This
    // tells ID order apart from the order of adding.
    Object *runtime = Place(Object::kAttributeSfx, kOrigin, 0x80000001u);
    Object *first = Place(Object::kAttributeSfx, kOrigin);
    Object *second = Place(Object::kAttributeSfx, kOrigin);
    // Placing the objects may already have left lines in the trace and the log. Emptying both
    // leaves only what Reinitialize causes.
    trace.lines.clear();
    log.Clear();
    scene->Reinitialize();
    EXPECT_EQ(trace.Starting("reset"),
              (std::vector<std::string>{"reset 3 #" + std::to_string(first->GetID()),
                                        "reset 3 #" + std::to_string(second->GetID()),
                                        "reset 3 #" + std::to_string(runtime->GetID())}));
    EXPECT_TRUE(log.Logged(kLogNone, "Scene 'Level' reinitialized"));
}

TEST_F(SceneTest, CreatedObjectsBelongToTheScene)
{
    Object *created = scene->CreateObject(Object::kAttributeLight);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetScene(), scene);
    // The returned pointer is borrowed, so the test does not release it.
    EXPECT_EQ(created->GetRefCount(), 1u) << "the scene holds the only reference";
    Object *copy = scene->CreateObjectCopy(created);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->attributeMask, Object::kAttributeLight);
    // The copy takes the next free scene ID and not that of its source, which is still in the same
    // scene.
    EXPECT_EQ(copy->GetID(), 2u);
    EXPECT_EQ(scene->CountObjects(Object::kAttributeLight), 2u);
}

TEST_F(SceneTest, TagsAndIDsFollowCopiedTrees)
{
    Object *group = Place(Object::kAttributeGroup, kOrigin);
    Object *child = Child(group, 0, 0);
    ASSERT_TRUE(scene->SetObjectTag(String("Root"), group->GetID()));
    ASSERT_TRUE(scene->SetObjectTag(String("Leaf"), child->GetID()));
    Scene *other = WorldContext::Get().sceneFactory->GetScene(String("Other"));
    Object *copy = factory->CreateObjectCopy(group, 0);
    // The IDs are carried from each object to its counterpart in the copy. The same values may be
    // used again because the copy goes into a different scene.
    scene->CopyObjectTreeIDs(group, copy);
    EXPECT_EQ(copy->GetID(), group->GetID());
    EXPECT_EQ(copy->GetGroupAttributes()->GetChildAt(0)->GetID(), child->GetID());
    // AddObjectKeepID is needed here, since AddObject would replace the IDs just copied with new
    // ones from the other scene.
    ASSERT_TRUE(other->AddObjectKeepID(copy));
    // The tags go to the scene that the copy belongs to, so the copy has to be added there first.
    scene->CopyObjectTags(group, copy);
    EXPECT_EQ(other->GetTaggedObject(String("Root")), copy);
    EXPECT_EQ(other->GetTaggedObject(String("Leaf")), copy->GetGroupAttributes()->GetChildAt(0));
    copy->Release();
    other->Release();
}
