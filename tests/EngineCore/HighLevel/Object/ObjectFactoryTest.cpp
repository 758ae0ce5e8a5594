// Object factory and objects: IDs, copies from models, groups and references.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/KernelFixture.h"

class ObjectFactoryTest : public KernelFixture
{
  protected:
    Object *Child(Object *parent)
    {
        Object *child = kernel->GetObjectFactory()->CreateObject(Object::kAttributeGroup, 0);
        EXPECT_TRUE(parent->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
        child->Release();
        return child;
    }
};

TEST_F(ObjectFactoryTest, IdsFollowTheTreeDepthFirst)
{
    ObjectFactory *factory = kernel->GetObjectFactory();
    Object *root = factory->CreateObject(Object::kAttributeGroup, 0);
    EXPECT_EQ(root->GetID(), 0u);
    Object *a = Child(root);
    Object *a1 = Child(a);
    Object *b = Child(root);
    Object *b1 = Child(b);
    EXPECT_EQ(factory->AssignIDs(root, 10), 15u);
    EXPECT_EQ(a->GetID(), 11u);
    EXPECT_EQ(a1->GetID(), 12u);
    EXPECT_EQ(b->GetID(), 13u);
    EXPECT_EQ(b1->GetID(), 14u);
    EXPECT_FALSE(a->GetGroupAttributes()->AddChild(root, false, ObjectGroupAttributes::kAppend))
        << "no cycles";
    EXPECT_TRUE(root->GetGroupAttributes()->AddChild(a, false, ObjectGroupAttributes::kAppend));
    EXPECT_EQ(root->GetGroupAttributes()->GetChildCount(), 2u) << "already there";
    Object *seven = factory->CreateObject(0, 7);
    EXPECT_EQ(seven->GetID(), 7u);
    seven->Release();
    const u32 before = factory->GetUsedCount();
    root->Release();
    EXPECT_EQ(factory->GetUsedCount(), before - 5) << "the tree goes with its root";
}

TEST_F(ObjectFactoryTest, ObjectsFromModelsTakeTheirAttributesAndModel)
{
    ObjectFactory *factory = kernel->GetObjectFactory();
    ObjectModel *model =
        kernel->GetObjectModelFactory()->NewModel(Object::kAttributeCamera | Object::kAttributeGroup);
    Object *part = factory->CreateObject(0, 0);
    model->GetDefaultObject()->GetGroupAttributes()->AddChild(part, false, ObjectGroupAttributes::kAppend);
    part->Release();
    EXPECT_EQ(model->GetRefCount(), 1u) << "the default object does not hold its model";

    Object *copy = factory->CreateObjectFromModel(model, 0x80000001u);
    EXPECT_EQ(copy->attributeMask, (u32)(Object::kAttributeCamera | Object::kAttributeGroup));
    EXPECT_EQ(copy->GetModel(), model);
    EXPECT_EQ(model->GetRefCount(), 2u);
    ASSERT_EQ(copy->GetGroupAttributes()->GetChildCount(), 1u);
    EXPECT_NE(copy->GetGroupAttributes()->GetChildAt(0), part) << "a copy of the child";
    EXPECT_EQ(copy->GetGroupAttributes()->GetChildAt(0)->GetID(), 0x80000002u);
    copy->Release();
    EXPECT_EQ(model->GetRefCount(), 1u);

    Object *bare = factory->CreateObjectFromModel(nullptr, 0);
    EXPECT_EQ(bare->attributeMask, 0u);
    EXPECT_EQ(bare->GetModel(), nullptr);
    bare->Release();
    model->Release();
}
