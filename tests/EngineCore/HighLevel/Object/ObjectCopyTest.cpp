// Object: copies of objects and the lists of the resources and models an object refers to.
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
// Checks what an object hands on to a copy and which models it reports for its tree. One test
// copies a source with unusual settings into a bare object and compares field by field, another
// sends single flags through CopyFlagsFrom, and the last lists the models behind a tree of
// objects. Children are held by their parent link, so a test releases the roots, models and scene
// it was handed and the children go with their root.
class ObjectCopyTest : public ObjectFixture
{
  protected:
    TracedResource *NewResource(u32 type, const char *name)
    {
        return QEL_NEW(TracedResource, kMemResources, type, name);
    }
    static std::vector<std::string> Names(const ResourceReferenceList &list)
    {
        std::vector<std::string> names;
        for (u32 i = 0; i < list.count; ++i)
            names.push_back(std::to_string(list.items[i].type) + ":" + list.items[i].name.GetBuffer());
        return names;
    }
};

TEST_F(ObjectCopyTest, ACopyTakesSettingsButNotItsPlace)
{
    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String("Hall"));
    Object *parent = Make(Object::kAttributeGroup, 1);
    Object *source = Child(parent, 0, 2);
    scene->AddObjectKeepID(parent);
    source->transform.SetTranslation({1, 2, 3}, Transform::kParentSpace);
    source->transform.scale = {2, 2, 2};
    // These values differ from one another and from a fresh object's, so a skipped or swapped
    // field fails its check. The fade values are exact in binary, which lets EXPECT_EQ compare
    // them.
    source->activationInDistance = 11;
    source->activationOutDistance = 12;
    source->clippingInDistance = 13;
    source->clippingOutDistance = 14;
    source->clippingFadeTime = 1.5f;
    source->clippingFadeTimer = -0.25f;
    source->clippingFadeFactor = 0.75f;
    source->sector = 6;
    source->BindToParentSkeletonJoint(99);
    parent->UpdateTransforms(true);
    // The source's state now differs from a fresh object's, so the equality below can only come
    // from copying.
    source->state |= Object::kStateDestroyPending;

    Object *copy = Make(0, 0);
    const BoundingSphere sphere = copy->worldSphere;
    ASSERT_NE(source->worldSphere.radius, 0.0f);
    // With 9 in the source and the copy's own sphere saved beforehand, the checks show that
    // CopyFrom leaves the world sphere alone, although it takes the world box.
    source->worldSphere.radius = 9.0f;
    EXPECT_TRUE(copy->CopyFrom(*source, true));
    EXPECT_EQ(copy->GetID(), 0u);
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(copy->GetScene(), nullptr);
    EXPECT_EQ(copy->GetRefCount(), 1u);
    EXPECT_EQ(copy->sector, -1);
    EXPECT_EQ(copy->GetSkeletonJoint(), -1);
    EXPECT_EQ(copy->worldSphere.radius, sphere.radius);
    EXPECT_EQ(copy->worldSphere.center, sphere.center);
    EXPECT_EQ(copy->centreDistance, 0.0f);
    EXPECT_NE(source->centreDistance, 0.0f);
    EXPECT_EQ(copy->worldBox.min, source->worldBox.min);
    EXPECT_EQ(copy->state, source->state);
    EXPECT_EQ(copy->activationInDistance, 11.0f);
    EXPECT_EQ(copy->activationOutDistance, 12.0f);
    EXPECT_EQ(copy->clippingInDistance, 13.0f);
    EXPECT_EQ(copy->clippingOutDistance, 14.0f);
    EXPECT_EQ(copy->clippingFadeTime, 1.5f);
    EXPECT_EQ(copy->clippingFadeTimer, -0.25f);
    EXPECT_EQ(copy->clippingFadeFactor, 0.75f);
    EXPECT_EQ(copy->transform.translation, (Vector3{1, 2, 3}));
    EXPECT_EQ(copy->transform.scale, (Vector3{2, 2, 2}));
    EXPECT_EQ(copy->transform.parent, nullptr);
    EXPECT_EQ(copy->transform.flags & Transform::kHasParent, 0u);
    // The copy keeps translation and scale but loses the parent they were relative to, so it must
    // come out marked dirty.
    EXPECT_NE(copy->transform.flags & Transform::kDirty, 0u);
    EXPECT_EQ(copy->transform.flags & Transform::kAllOptions, (u32)Transform::kAllOptions);
    copy->Release();
    scene->RemoveObject(parent, true);
    parent->Release();
    scene->Release();
}

TEST_F(ObjectCopyTest, FlagsThatDescribeTheObjectAreCopied)
{
    const struct
    {
        u32 flag;
        bool copied;
    } cases[] = {
        {Object::kFlagVisible, true},
        {Object::kFlagDistanceActivation, true},
        {Object::kFlagUserObject, true},
        {Object::kFlagDistanceClipping, true},
        {Object::kFlagStored, true},
        {Object::kFlagHasParent, false},
        {Object::kFlagHasAIController, false},
        {Object::kFlagHasAnimController, false},
        {Object::kFlagHasNAVController, false},
        {Object::kFlagHasDYNController, false},
        {Object::kFlagHasSoundController, false},
        {Object::kFlagCannotBeOccluded, true},
        {Object::kFlagNotReflected, true},
        {Object::kFlagNotRefracted, true},
        {Object::kFlagFrustumActivation, true},
        {Object::kFlagEventsWhileInactive, true},
        {Object::kFlagBoundToSkeletonJoint, false},
        {Object::kFlagForcedInactive, true},
    };
    Object *source = Make(0, 0);
    Object *copy = Make(0, 0);
    for (const auto &c : cases)
    {
        // Each flag is tried set over clear, then clear over set. kFlagVisible must end set and
        // then 0; kFlagHasParent must end 0 and then still set. Merely OR-ing the flags would pass
        // the first half and fail the second.
        source->flags = c.flag;
        copy->flags = 0;
        copy->CopyFlagsFrom(*source);
        EXPECT_EQ(copy->flags, c.copied ? c.flag : 0u) << std::hex << c.flag;
        source->flags = 0;
        copy->flags = c.flag;
        copy->CopyFlagsFrom(*source);
        EXPECT_EQ(copy->flags, c.copied ? 0u : c.flag) << "kept: " << std::hex << c.flag;
    }
    // The table ends with a copied flag, so both objects get here with flags 0. With an uncopied
    // one last, the copy would be released while claiming, say, a controller it does not have.
    source->Release();
    copy->Release();
}

TEST_F(ObjectCopyTest, ModelsAreListedOnceThroughTheTree)
{
    ObjectModelFactory *models = WorldContext::Get().objectModelFactory;
    ObjectModel *tree = models->NewModel(Object::kAttributeGroup);
    ObjectModel *leaf = models->NewModel(0);
    Object *part = factory->CreateObjectFromModel(leaf, 0);
    tree->GetDefaultObject()->GetGroupAttributes()->AddChild(part, false, ObjectGroupAttributes::kAppend);
    part->Release();

    Object *root = Make(Object::kAttributeGroup, 1);
    // Each object made from the tree model brings its own copy of the part, so four objects below
    // root have a model, but there are only two different models.
    Object *first = factory->CreateObjectFromModel(tree, 0);
    Object *second = factory->CreateObjectFromModel(tree, 0);
    root->GetGroupAttributes()->AddChild(first, false, ObjectGroupAttributes::kAppend);
    root->GetGroupAttributes()->AddChild(second, false, ObjectGroupAttributes::kAppend);
    first->Release();
    second->Release();

    Array<ObjectModel *> list;
    EXPECT_TRUE(root->ListReferencedModels(0, list));
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.items[0], tree);
    EXPECT_EQ(list.items[1], leaf);
    // The list still holds both models, and the result tells whether a call added something.
    EXPECT_FALSE(root->ListReferencedModels(0, list)) << "nothing new";
    EXPECT_FALSE(tree->GetDefaultObject()->ListReferencedModels(0, list));
    Array<ObjectModel *> fromDefault;
    EXPECT_TRUE(tree->ListReferencedModels(0, fromDefault)) << "the default object's tree";
    // A model does not list itself, so only the part's model is left to report.
    ASSERT_EQ(fromDefault.count, 1u);
    EXPECT_EQ(fromDefault.items[0], leaf);
    root->Release();
    tree->Release();
    leaf->Release();
}
} // namespace
