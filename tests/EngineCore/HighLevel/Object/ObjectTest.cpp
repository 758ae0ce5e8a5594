// Object: references between creator, scene and parent, scene and parent changes, attributes,
// controllers and destruction order.
#include <cmath>

#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
// A sound bank of the test's own that says when it goes.
class TracedBank : public SoundBank
{
  public:
    // Logged by the destructor and not by Release, so the line marks the last reference going, not
    // each release.
    ~TracedBank() override { ObjectTrace::Add("release bank"); }
    void Release() override { ReleaseReference(this); }
};

// Adds scene creation to the object fixture. The tests compare reference counts, factory usage and
// the ordered lines of the trace.
class ObjectTest : public ObjectFixture
{
  protected:
    // The caller owns a reference to the scene and gives it back with Release at the end of the
    // test.
    Scene *NewScene(const char *name) { return WorldContext::Get().sceneFactory->GetScene(String(name)); }
};

TEST_F(ObjectTest, CreatorSceneAndParentEachHoldAReference)
{
    Scene *scene = NewScene("Hall");
    Object *parent = Make(Object::kAttributeGroup, 0);
    Object *object = Make(0, 0);
    ASSERT_TRUE(scene->AddObject(parent));
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(object, true, ObjectGroupAttributes::kAppend));
    // The child was never added to the scene directly: joining a parent that is in a scene brings
    // it in as well.
    ASSERT_EQ(object->GetScene(), scene);
    // One reference each for the creator, the scene and the parent. They are dropped one by one
    // below, in that order.
    EXPECT_EQ(object->GetRefCount(), 3u);
    const u32 inUse = factory->GetUsedCount();

    object->Release();
    EXPECT_EQ(object->GetRefCount(), 2u);
    // Leaving the scene does not detach the object from its parent, whose reference is the one
    // that remains.
    ASSERT_TRUE(scene->RemoveObject(object, false));
    EXPECT_EQ(object->GetRefCount(), 1u);
    EXPECT_EQ(factory->GetUsedCount(), inUse) << "the parent still holds it";
    ASSERT_TRUE(parent->GetGroupAttributes()->RemoveChild(object));
    // The object is gone by now, so only the factory's count can be asked, not the object itself.
    EXPECT_EQ(factory->GetUsedCount(), inUse - 1) << "freed once the last holder let go";
    scene->RemoveObject(parent, false);
    parent->Release();
    scene->Release();
}

TEST_F(ObjectTest, SettingWhatIsThereChangesNothing)
{
    TraceAllButGroup();
    Scene *scene = NewScene("Hall");
    ObjectModel *model = WorldContext::Get().objectModelFactory->NewModel(0);
    Object *parent = Make(Object::kAttributeGroup, 0);
    Object *object = Make(Object::kAttributeAll & ~Object::kAttributeGroup, 0);
    scene->AddObject(parent);
    parent->GetGroupAttributes()->AddChild(object, false, ObjectGroupAttributes::kAppend);
    object->SetModel(model);
    // The parent has no skeleton, yet the key is still recorded, which is enough for the repeated
    // call below to count as no change.
    object->BindToParentSkeletonJoint(77);
    const u32 references = object->GetRefCount();
    const u32 modelReferences = model->GetRefCount();
    // Drops the lines of the setup, so that any line found later comes from the repeated calls.
    trace.lines.clear();

    object->SetScene(scene);
    object->SetParent(parent, true);
    EXPECT_TRUE(object->SetModel(model));
    object->BindToParentSkeletonJoint(77);
    // The message is only evaluated when the check fails, and then there is a first line to show.
    EXPECT_TRUE(trace.lines.empty()) << trace.lines.front();
    EXPECT_EQ(object->GetRefCount(), references);
    EXPECT_EQ(model->GetRefCount(), modelReferences);
    EXPECT_EQ(object->GetSkeletonJoint(), 77);

    parent->GetGroupAttributes()->RemoveChild(object);
    scene->RemoveObject(parent, true);
    object->Release();
    parent->Release();
    model->Release();
    scene->Release();

    Object *alone = Make(0, 0);
    // With no parent and no scene set, null is also the current value, so these calls must not
    // release anything.
    alone->SetParent(nullptr, false);
    alone->SetScene(nullptr);
    EXPECT_EQ(alone->GetRefCount(), 1u) << "no parent or scene to let go of";
    alone->Release();
}

TEST_F(ObjectTest, AttributesAreMadeInBitOrderBeforeTheirBitIsSet)
{
    TraceAllButGroup();
    Object *object = Make(0, 3);
    EXPECT_TRUE(object->CreateAttributes(
        Object::kAttributeProjector | Object::kAttributeCamera | Object::kAttributeLight, false));
    // The order of the bits in the argument does not matter: kinds 0, 2 and 9 are made in
    // ascending order. Each mask line shows the state before the new bit is added: 0, then 1 for
    // bit 0, then 5 for bits 0 and 2. The final mask is 0x200 + 0x4 + 0x1 = 0x205.
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"attach 0 #3", "mask 0", "attach 2 #3", "mask 1",
                                                     "attach 9 #3", "mask 5"}));
    EXPECT_EQ(object->attributeMask, 0x205u);

    // An attribute that cannot be allocated is simply absent; the call still succeeds.
    Memory::FailNextAllocations(1);
    EXPECT_TRUE(object->CreateAttributes(Object::kAttributeSfx | Object::kAttributeShape, false));
    EXPECT_EQ(object->attributeMask, 0x215u) << "sfx missing, shape made";
    EXPECT_EQ(object->GetAttribute(Object::kKindSfx), nullptr);
    // For every kind the pointer and the mask bit must agree, including the one whose allocation
    // failed.
    for (u32 kind = 0; kind < Object::kAttributeKindCount; ++kind)
        EXPECT_EQ(object->GetAttribute(kind) != nullptr, object->HasAttributes(1u << kind)) << kind;

    trace.lines.clear();
    object->DestroyAttributes(Object::kAttributeLight | Object::kAttributeCamera | Object::kAttributeSfx,
                              true);
    // Sfx was asked for but never made, so it leaves no line. Clearing bits 0 and 2 takes the mask
    // from 0x215 to 0x210.
    EXPECT_EQ(trace.Starting("destroy"), (std::vector<std::string>{"destroy 0 #3", "destroy 2 #3"}));
    EXPECT_EQ(object->attributeMask, 0x210u);

    // A bit without its attribute is dropped before anything relies on it.
    object->attributeMask |= Object::kAttributeOccluder;
    object->DropStaleAttributeBits();
    EXPECT_EQ(object->attributeMask, 0x210u);
    object->Release();
}

TEST_F(ObjectTest, AnAttributeWithoutItsOwnCopyCopiesNothing)
{
    Object *source = Make(Object::kAttributeLight, 0);
    // Stands alone and is not attached to any object, so the owner must still be null after the
    // copy, which reports success without doing anything.
    ObjectLightAttributes light;
    EXPECT_TRUE(light.CopyFrom(*source));
    EXPECT_EQ(light.GetOwner(), nullptr);
    BoundingBox box{};
    EXPECT_FALSE(light.GetBoundingBox(box)) << "no box yet";
    source->Release();
}

TEST_F(ObjectTest, DestructionClearsTheModelThenAttributesThenResourcesThenControllers)
{
    TraceAllButGroup();
    ObjectModel *model = WorldContext::Get().objectModelFactory->NewModel(0);
    Object *object =
        Make(Object::kAttributeCamera | Object::kAttributeLight | Object::kAttributeProjector, 4);
    object->SetModel(model);
    // From here on the object's own reference keeps the model alive.
    model->Release();
    for (const char *name : {"first", "second", "third"})
    {
        TracedResource *resource = QEL_NEW(TracedResource, kMemResources, kResourceTexture, name);
        EXPECT_TRUE(object->KeepResource(resource));
        // Keeping a resource again succeeds but takes no second reference; an extra one would hold
        // the resource back when the object is destroyed.
        EXPECT_TRUE(object->KeepResource(resource)) << "kept once";
        resource->Release();
    }
    EXPECT_EQ(object->GetKeptResourceCount(), 3u);
    ASSERT_TRUE(object->CreateSoundController());
    TracedBank *bank = QEL_NEW(TracedBank, kMemResources);
    object->GetSoundController()->SetSoundBank(bank);
    // Leaves the sound controller as the only holder, so the bank goes exactly when the controller
    // does.
    bank->Release();
    trace.lines.clear();

    object->Release();
    // The model change is announced to all attributes in kind order before the first is destroyed,
    // so each of them is still there to hear it. Kept resources are then released last to first,
    // and the bank goes last with its controller.
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"model 0 #4", "model 2 #4", "model 9 #4", "destroy 0 #4",
                                                     "destroy 2 #4", "destroy 9 #4", "release third",
                                                     "release second", "release first", "release bank"}));
}

TEST_F(ObjectTest, ReparentingUndoesTheJointAndKeepsThePlacement)
{
    // Only kind 4, the shape attribute made below, is traced.
    Trace({4});
    Object *parent = Make(Object::kAttributeGroup, 1);
    parent->transform.SetTranslation({10, 0, 0}, Transform::kParentSpace);
    Quaternion turn;
    turn.SetFromAxisAngle({0, 1, 0}, 1.5707964f);
    parent->transform.SetRotation(turn, Transform::kParentSpace);
    // The parent's global transform has to be current before the child joins, as the child's new
    // local placement is worked out against it.
    parent->UpdateTransforms(false);
    Object *child = Make(Object::kAttributeShape, 2);
    child->transform.SetTranslation({1, 2, 3}, Transform::kParentSpace);
    // Binding works without a parent: the key and the flag are just recorded, which gives the
    // reparenting something to undo.
    child->BindToParentSkeletonJoint(0x1234);
    EXPECT_NE(child->flags & Object::kFlagBoundToSkeletonJoint, 0u);
    trace.lines.clear();

    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(child, true, ObjectGroupAttributes::kAppend));
    EXPECT_EQ(child->GetSkeletonJoint(), -1);
    EXPECT_EQ(child->flags & Object::kFlagBoundToSkeletonJoint, 0u);
    EXPECT_NE(child->flags & Object::kFlagHasParent, 0u);
    EXPECT_EQ(child->GetRefCount(), 2u);
    EXPECT_EQ(child->transform.parent, &parent->transform);
    EXPECT_EQ(child->transform.flags & Transform::kDirty, 0u) << "recomputed at once";
    // The child stays at (1, 2, 3) in the world although its parent is shifted by 10 and turned a
    // quarter, so its local transform must have been changed to make up for both.
    const Vector3 global = child->transform.GetGlobalTranslation();
    EXPECT_NEAR(global.x, 1.0f, 1e-5f);
    EXPECT_NEAR(global.y, 2.0f, 1e-5f);
    EXPECT_NEAR(global.z, 3.0f, 1e-5f);
    // The box reaches half a unit from the child's position: 1 - 0.5 = 0.5 in x and 3 + 0.5 = 3.5
    // in z.
    EXPECT_NEAR(child->worldBox.min.x, 0.5f, 1e-5f) << "bounds recomputed at once";
    EXPECT_NEAR(child->worldBox.max.z, 3.5f, 1e-5f);
    // One box query and then one hierarchy notice: the bounds are not computed twice, and they are
    // ready when the attribute is told.
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"box 4 #2", "hierarchy 4 #2"}));

    child->Release();
    parent->Release();
}

TEST_F(ObjectTest, VisibilityNeedsEveryAncestor)
{
    Object *root = Make(Object::kAttributeGroup, 1);
    Object *middle = Child(root, Object::kAttributeGroup, 2);
    Object *leaf = Child(middle, 0, 3);
    // Assigned and not merged, so no other flag can affect the answers. The root then loses its
    // parent flag, as it is the top of the chain.
    root->flags = middle->flags = leaf->flags = Object::kFlagVisible | Object::kFlagHasParent;
    root->flags &= ~Object::kFlagHasParent;
    EXPECT_TRUE(leaf->IsVisible());
    middle->flags &= ~Object::kFlagVisible;
    EXPECT_FALSE(leaf->IsVisible());
    // Hiding an object affects what is below it, never what is above.
    EXPECT_TRUE(root->IsVisible());
    middle->flags |= Object::kFlagVisible;
    root->flags &= ~Object::kFlagVisible;
    EXPECT_FALSE(leaf->IsVisible());
    EXPECT_TRUE(root->IsAncestorOf(leaf));
    EXPECT_TRUE(middle->IsAncestorOf(leaf));
    EXPECT_FALSE(leaf->IsAncestorOf(root));
    // An object does not count as its own ancestor.
    EXPECT_FALSE(leaf->IsAncestorOf(leaf));
    root->Release();
}
// The reflection and refraction tests walk up while the has-parent flag is set: a flag on the
// object or a linked ancestor refuses, and what sits above a link whose flag is clear is not
// looked at.
TEST_F(ObjectTest, ReflectionAndRefractionNeedNoFlagUpTheLinkedChain)
{
    struct Case
    {
        const char *what;
        // Which of root, middle and leaf carry the flag, and whether middle links to root.
        bool root, middle, leaf, linked;
        bool expected;
    };
    // The last row has the same flags as the second, with only the link between middle and root
    // cleared, and the answer turns from false to true.
    const Case cases[] = {
        {"no flag anywhere", false, false, false, true, true},
        {"the grandparent's flag", true, false, false, true, false},
        {"the parent's flag", false, true, false, true, false},
        {"the object's own flag", false, false, true, true, false},
        {"above a cleared link", true, false, false, false, true},
    };
    // Both properties follow the same walk, so the same five cases run once for each flag.
    for (const u32 flag : {u32(Object::kFlagNotReflected), u32(Object::kFlagNotRefracted)})
    {
        for (const Case &c : cases)
        {
            Object *root = Make(Object::kAttributeGroup, 1);
            Object *middle = Child(root, Object::kAttributeGroup, 2);
            Object *leaf = Child(middle, 0, 3);
            // Both flags are cleared on all three objects first, so that only the flag placed by
            // the case can decide the answer.
            root->flags &= ~(Object::kFlagNotReflected | Object::kFlagNotRefracted);
            middle->flags &= ~(Object::kFlagNotReflected | Object::kFlagNotRefracted);
            leaf->flags &= ~(Object::kFlagNotReflected | Object::kFlagNotRefracted);
            root->flags |= c.root ? flag : 0u;
            middle->flags |= c.middle ? flag : 0u;
            leaf->flags |= c.leaf ? flag : 0u;
            ASSERT_TRUE(middle->flags & Object::kFlagHasParent);
            if (!c.linked)
                middle->flags &= ~Object::kFlagHasParent;
            const bool answer =
                flag == Object::kFlagNotReflected ? leaf->CanBeReflected() : leaf->CanBeRefracted();
            EXPECT_EQ(answer, c.expected) << c.what << " " << flag;
            // A root without the flag is reflected and refracted.
            EXPECT_EQ(flag == Object::kFlagNotReflected ? root->CanBeReflected() : root->CanBeRefracted(),
                      !c.root);
            // Puts the link flag back before the release, so the tree is taken down in the state
            // in which it was built.
            middle->flags |= Object::kFlagHasParent;
            root->Release();
        }
    }
}
} // namespace
