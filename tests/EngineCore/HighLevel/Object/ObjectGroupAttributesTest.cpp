// Group attribute: adding and removing children, scenes that follow, destruction, copies and
// the group's box.
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"

namespace
{
// These tests follow ownership by reference counts. An object from Make carries its creator's
// reference and needs a Release. One from Child is held by its parent link alone and goes when the
// parent lets go of it.
class ObjectGroupAttributesTest : public ObjectFixture
{
  protected:
    static std::vector<Object *> Children(const Object *parent)
    {
        std::vector<Object *> list;
        // An object without the group attribute gives a null pointer here, and the loop condition
        // then leaves the list empty.
        const ObjectGroupAttributes *group = parent->GetGroupAttributes();
        for (u32 i = 0; group && i < group->GetChildCount(); ++i)
            list.push_back(group->GetChildAt(i));
        return list;
    }
    // The caller owns the returned scene and releases it at the end of the test.
    Scene *NewScene(const char *name) { return WorldContext::Get().sceneFactory->GetScene(String(name)); }
};

TEST_F(ObjectGroupAttributesTest, ChildrenAreAddedOnceWithoutCycles)
{
    Object *root = Make(Object::kAttributeGroup, 1);
    Object *group = Child(root, Object::kAttributeGroup, 2);
    ObjectGroupAttributes *children = group->GetGroupAttributes();
    Object *a = Child(group, 0, 3);
    Object *b = Child(group, 0, 4);
    Object *c = Make(0, 5);
    EXPECT_TRUE(children->AddChild(c, false, 0)) << "inserted first";
    EXPECT_EQ(Children(group), (std::vector<Object *>{c, a, b}));
    Object *d = Make(0, 6);
    EXPECT_TRUE(children->AddChild(d, false, 99)) << "an index above the count appends";
    EXPECT_EQ(Children(group), (std::vector<Object *>{c, a, b, d}));
    // Adding an existing child reports success but ignores the index: a stays second although 0
    // was asked for, and its count stays at 1.
    EXPECT_TRUE(children->AddChild(a, false, 0)) << "already a child";
    EXPECT_EQ(Children(group), (std::vector<Object *>{c, a, b, d}));
    EXPECT_EQ(a->GetRefCount(), 1u);

    // Taken before the refused calls, so that a reference leaked by a failed add would show up
    // below.
    const u32 rootReferences = root->GetRefCount();
    // Root already holds group, so accepting it as a child would close a loop in the hierarchy.
    EXPECT_FALSE(children->AddChild(root, false, ObjectGroupAttributes::kAppend)) << "an ancestor";
    EXPECT_FALSE(children->AddChild(group, false, ObjectGroupAttributes::kAppend)) << "the owner itself";
    EXPECT_FALSE(children->AddChild(nullptr, false, ObjectGroupAttributes::kAppend));
    EXPECT_EQ(Children(group).size(), 4u);
    EXPECT_EQ(root->GetRefCount(), rootReferences);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(group->GetParent(), root);
    // c and d came from Make, so the creator's references go here; the group's own references go
    // with root.
    c->Release();
    d->Release();
    root->Release();
}

TEST_F(ObjectGroupAttributesTest, AChildThatCannotBeListedIsLeftUnparented)
{
    Scene *scene = NewScene("Hall");
    Object *group = Make(Object::kAttributeGroup, 0);
    scene->AddObject(group);
    Object *child = Make(0, 0);
    // Must stand directly before AddChild. The group has no children yet, so listing the first one
    // needs memory, and that is the allocation that fails.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(group->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
    EXPECT_EQ(group->GetGroupAttributes()->GetChildCount(), 0u);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->flags & Object::kFlagHasParent, 0u);
    EXPECT_EQ(child->transform.parent, nullptr);
    // The child was in no scene before the call. The failed add undoes the parent links but leaves
    // the child in the scene it was brought into.
    EXPECT_EQ(child->GetScene(), scene) << "a top-level object of the owner's scene";
    EXPECT_EQ(child->GetRefCount(), 2u) << "the creator's and the scene's";
    // The scene holds a reference of its own, so the child has to leave it before the creator's
    // Release can be the last.
    scene->RemoveObject(child, false);
    child->Release();
    scene->RemoveObject(group, false);
    group->Release();
    scene->Release();
}

TEST_F(ObjectGroupAttributesTest, ChildrenFollowTheOwnersScene)
{
    Scene *hall = NewScene("Hall");
    Scene *cellar = NewScene("Cellar");
    Object *owner = Make(Object::kAttributeGroup, 0);
    hall->AddObject(owner);
    Object *child = Make(Object::kAttributeGroup, 0);
    Object *grandchild = Child(child, 0, 0);
    // Adding the child to the cellar takes the grandchild along, which gives the move below a
    // whole subtree to carry over.
    cellar->AddObject(child);
    ASSERT_EQ(grandchild->GetScene(), cellar);

    ASSERT_TRUE(owner->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
    EXPECT_EQ(child->GetScene(), hall);
    EXPECT_EQ(grandchild->GetScene(), hall) << "with its subtree";
    EXPECT_EQ(cellar->GetObjectCount(), 0u);
    // Owner, child and grandchild: the scene counts every level, not just its top-level objects.
    EXPECT_EQ(hall->GetObjectCount(), 3u);
    EXPECT_EQ(child->GetRefCount(), 3u) << "creator, scene, parent";

    // A group in no scene takes its new child out of its scene.
    Object *loose = Make(Object::kAttributeGroup, 0);
    // The child has to leave its old parent first. Its creator's reference keeps it alive between
    // the two groups.
    ASSERT_TRUE(owner->GetGroupAttributes()->RemoveChild(child));
    ASSERT_TRUE(loose->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
    EXPECT_EQ(child->GetScene(), nullptr);
    EXPECT_EQ(grandchild->GetScene(), nullptr);
    // One fewer than the 3 above, since no scene holds the child any more.
    EXPECT_EQ(child->GetRefCount(), 2u) << "creator, parent";
    child->Release();
    loose->Release();
    hall->RemoveObject(owner, true);
    owner->Release();
    hall->Release();
    cellar->Release();
}

TEST_F(ObjectGroupAttributesTest, AGroupEnteringASceneHasItsSubtreeUpdatedOnce)
{
    // Three levels of lights: each object hears of its new transform once, whatever its
    // depth, and ends where its ancestors put it.
    Trace({Object::kKindLight});
    // Each object needs the group attribute to take children and the light attribute to leave a
    // line in the trace.
    const u32 mask = Object::kAttributeGroup | Object::kAttributeLight;
    Object *root = Make(mask, 0);
    Object *child = Child(root, mask, 0);
    Object *grandchild = Child(child, mask, 0);
    // With 1 along x at every level, the world positions come to 1, 2 and 3.
    for (Object *object : {root, child, grandchild})
        object->transform.SetTranslation({1, 0, 0}, Transform::kParentSpace);
    Scene *scene = NewScene("Hall");
    // The translations set above may have logged lines too; only those from entering the scene are
    // to be counted.
    trace.lines.clear();
    ASSERT_TRUE(scene->AddObject(root));
    // One line per object. If every level updated its whole subtree again, the deeper objects
    // would be told two and three times, giving 1 + 2 + 3 = 6 lines.
    EXPECT_EQ(trace.Starting("transform ").size(), 3u);
    EXPECT_EQ(scene->GetObjectCount(), 3u);
    EXPECT_EQ(grandchild->worldBox.GetCenter(), (Vector3{3, 0, 0}));
    // The grandchild's centre at 3 plus half a unit of box gives 3.5.
    EXPECT_EQ(root->worldBox.max.x, 3.5f) << "the root's box holds its subtree";
    scene->RemoveObject(root, true);
    root->Release();
    scene->Release();
}

TEST_F(ObjectGroupAttributesTest, RemovingKeepsThePlacement)
{
    Object *group = Make(Object::kAttributeGroup, 1);
    group->transform.SetTranslation({5, 0, 0}, Transform::kParentSpace);
    Object *child = Child(group, 0, 2);
    child->transform.SetTranslation({1, 1, 1}, Transform::kParentSpace);
    // Brings the world placement up to date before the removal: 5 from the group plus 1 of the
    // child's own gives x = 6.
    group->UpdateTransforms(false);
    // The parent link holds the child's sole reference. Without this one, RemoveChild would let go
    // of the last and the checks below would read a dead object.
    child->AddRef();
    ASSERT_TRUE(group->GetGroupAttributes()->RemoveChild(child));
    EXPECT_FALSE(group->GetGroupAttributes()->RemoveChild(child)) << "no longer listed";
    EXPECT_EQ(child->transform.translation, (Vector3{6, 1, 1}));
    EXPECT_EQ(child->GetRefCount(), 1u);
    EXPECT_EQ(group->GetGroupAttributes()->GetChildCount(), 0u);
    EXPECT_TRUE(group->HasAttributes(Object::kAttributeGroup)) << "the emptied group stays";
    // The group's box covered the child, so it has to be worked out again after the removal.
    EXPECT_NE(group->state & Object::kStateBoundsDirty, 0u);
    // An index outside the emptied list is refused with false.
    EXPECT_FALSE(group->GetGroupAttributes()->RemoveChildAt(0, true));
    child->Release();
    group->Release();
}

TEST_F(ObjectGroupAttributesTest, DestroyingTheGroupLetsGoOfItsChildren)
{
    Object *group = Make(Object::kAttributeGroup, 1);
    group->transform.SetTranslation({0, 3, 0}, Transform::kParentSpace);
    Object *kept = Child(group, 0, 2);
    Child(group, Object::kAttributeGroup, 3);
    // Lets this child outlive the group attribute, while its sibling has no other holder.
    kept->AddRef();
    // Counted after everything is made, so the difference below comes from the destruction alone.
    const u32 inUse = factory->GetUsedCount();
    group->DestroyAttributes(Object::kAttributeGroup, true);
    EXPECT_EQ(factory->GetUsedCount(), inUse - 1) << "the child nobody else held went back";
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(kept->GetRefCount(), 1u);
    // The child had no offset of its own, so the group's (0, 3, 0) becomes its own translation.
    EXPECT_EQ(kept->transform.translation, (Vector3{0, 3, 0})) << "placement kept";
    kept->Release();
    group->Release();
}

TEST_F(ObjectGroupAttributesTest, CopiesTakeTheWholeSubtree)
{
    Object *source = Make(Object::kAttributeGroup, 1);
    Object *a = Child(source, Object::kAttributeGroup, 2);
    Object *a1 = Child(a, Object::kAttributeLight, 3);
    Child(source, 0, 4);
    a1->transform.SetTranslation({7, 0, 0}, Transform::kParentSpace);

    Object *copy = factory->CreateObjectCopy(source, 0);
    const std::vector<Object *> children = Children(copy);
    ASSERT_EQ(children.size(), 2u);
    // A different pointer proves that the child was duplicated and not shared with the source.
    EXPECT_NE(children[0], a);
    EXPECT_EQ(children[0]->GetParent(), copy);
    // Copied children get ID 0 and not the source's 2, 3 and 4, so no ID appears twice.
    EXPECT_EQ(children[0]->GetID(), 0u);
    EXPECT_EQ(children[1]->GetID(), 0u);
    const std::vector<Object *> grandchildren = Children(children[0]);
    ASSERT_EQ(grandchildren.size(), 1u);
    EXPECT_NE(grandchildren[0], a1);
    EXPECT_EQ(grandchildren[0]->GetID(), 0u);
    EXPECT_EQ(grandchildren[0]->attributeMask, (u32)Object::kAttributeLight);
    EXPECT_EQ(grandchildren[0]->transform.translation, (Vector3{7, 0, 0}));
    EXPECT_EQ(grandchildren[0]->GetRefCount(), 1u) << "held by its parent link only";

    // Copying again replaces the children.
    copy->CopyFrom(*a, true);
    // a has the single child a1. Had the two earlier children stayed, there would be 3.
    EXPECT_EQ(Children(copy).size(), 1u);
    copy->Release();
    source->Release();
}

TEST_F(ObjectGroupAttributesTest, TheBoxIsTheUnionOfTheChildren)
{
    Object *group = Make(Object::kAttributeGroup, 1);
    BoundingBox box{};
    EXPECT_FALSE(group->GetGroupAttributes()->GetBoundingBox(box)) << "no children, no box";
    Object *left = Child(group, 0, 2);
    left->transform.SetTranslation({-3, 0, 0}, Transform::kParentSpace);
    Object *top = Child(group, 0, 3);
    top->transform.SetTranslation({0, 4, 1}, Transform::kParentSpace);
    // The union is built from the children's world boxes, which have to reflect the translations
    // first.
    group->UpdateTransforms(false);
    ASSERT_TRUE(group->GetGroupAttributes()->GetBoundingBox(box));
    // The left box spans -3.5 to -2.5 in x and the top box 3.5 to 4.5 in y and 0.5 to 1.5 in z.
    // The minimum therefore comes wholly from the left box and the maximum wholly from the top
    // one.
    EXPECT_EQ(box.min, (Vector3{-3.5f, -0.5f, -0.5f}));
    EXPECT_EQ(box.max, (Vector3{0.5f, 4.5f, 1.5f}));
    EXPECT_EQ(group->worldBox.min, box.min) << "the group object's own box";
    EXPECT_EQ(group->worldBox.max, box.max);
    group->Release();
}
} // namespace
