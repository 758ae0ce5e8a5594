// Object factory: the pool and the heap beyond it, IDs, objects from models and copies, the dump.
#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"

namespace
{
// Drives the object factory through its sources of memory and its ways of making objects. Most
// tests use the kernel's factory: they fill the pool to reach the heap, give a slot back to see it
// reused, read the dump from the captured log, number a tree and make objects from models or other
// objects. The last test builds its own factory whose pool allocation fails. Allocation counts,
// forced failures and the log are shared state, so each baseline, failure or clear comes right
// before the step it measures.
class ObjectFactoryTest : public ObjectFixture
{
  protected:
    // Takes every pooled object; the test gives them back.
    std::vector<Object *> EmptyPool()
    {
        std::vector<Object *> taken;
        // The used count covers pool slots only, so the loop stops exactly when the pool is full
        // and before a heap object is made.
        while (factory->GetUsedCount() < ObjectFactory::kPoolCapacity)
            taken.push_back(Make(0, 0));
        return taken;
    }
    static void ReleaseAll(std::vector<Object *> &objects)
    {
        for (Object *object : objects)
            object->Release();
        objects.clear();
    }
};

TEST_F(ObjectFactoryTest, BeyondThePoolObjectsComeFromTheHeap)
{
    std::vector<Object *> pooled = EmptyPool();
    for (Object *object : pooled)
        EXPECT_TRUE(factory->IsPooled(object));

    // Read after the pool is full, so the one block added next belongs to the extra object.
    const u32 blocks = Memory::GetAllocationCount();
    Object *extra = Make(0, 0);
    EXPECT_FALSE(factory->IsPooled(extra)) << "the 1025th object";
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
    EXPECT_EQ(factory->GetUsedCount(), ObjectFactory::kPoolCapacity);

    log.Clear();
    // Dumped while the extra object is still alive; otherwise its absence from the list would
    // prove nothing.
    factory->Dump();
    const Object *newest = pooled.back();
    extra->Release();
    EXPECT_EQ(Memory::GetAllocationCount(), blocks) << "its heap memory went";
    EXPECT_EQ(factory->GetUsedCount(), ObjectFactory::kPoolCapacity) << "the pool lists stay";
    // The five other lines are three of heading, the object count and the closing rule: 1029
    // messages for 1024 pooled objects, with the count at index 3.
    ASSERT_EQ(log.messages.size(), 5u + ObjectFactory::kPoolCapacity) << "heap objects are not listed";
    EXPECT_EQ(log.messages[3], "1024 Objects :");

    // The slot given back is the next one handed out, holding a fresh object again.
    Object *back = pooled[500];
    // Taken out of the list first, so that ReleaseAll does not release this object a second time.
    pooled.erase(pooled.begin() + 500);
    // The slot is filled with values unlike the defaults, so the checks after reuse fail if
    // something is left over from its last user.
    back->CreateAttributes(Object::kAttributeGroup | Object::kAttributeLight, true);
    back->SetID(42);
    back->flags = 0xFFFF;
    back->clippingInDistance = 3.0f;
    back->transform.translation = {1, 2, 3};
    back->Release();
    EXPECT_EQ(factory->GetUsedCount(), ObjectFactory::kPoolCapacity - 1);
    // The other 1023 slots are taken, so this is the only one the pool can hand out.
    Object *again = Make(0, 0);
    EXPECT_EQ(again, back) << "the same slot";
    EXPECT_EQ(again->state, (u32)Object::kStateActive);
    EXPECT_EQ(again->refCount, 1u);
    EXPECT_EQ(again->GetID(), 0u);
    EXPECT_EQ(again->flags, 0u);
    EXPECT_EQ(again->attributeMask, 0u);
    EXPECT_EQ(again->activationInDistance, 100.0f);
    EXPECT_EQ(again->activationOutDistance, 100.0f);
    EXPECT_EQ(again->clippingInDistance, 100.0f);
    EXPECT_EQ(again->clippingOutDistance, 125.0f);
    EXPECT_EQ(again->clippingFadeTime, 0.5f);
    EXPECT_EQ(again->clippingFadeTimer, 0.0f);
    EXPECT_EQ(again->clippingFadeFactor, 0.0f);
    EXPECT_EQ(again->sector, -1);
    EXPECT_EQ(again->GetSkeletonJoint(), -1);
    EXPECT_EQ(again->transform.flags & Transform::kAllOptions, (u32)Transform::kAllOptions);
    EXPECT_EQ(again->transform.translation, (Vector3{0, 0, 0}));
    EXPECT_EQ(again->GetModel(), nullptr);
    EXPECT_EQ(again->GetParent(), nullptr);
    EXPECT_EQ(again->GetScene(), nullptr);
    EXPECT_EQ(newest, pooled.back());
    again->Release();
    ReleaseAll(pooled);
    EXPECT_EQ(factory->GetUsedCount(), 0u);
}

TEST_F(ObjectFactoryTest, TheDumpListsPooledObjectsNewestFirst)
{
    // The reference counts end up as 2, 3 and 1 in order of creation. Being different, they
    // identify the objects in the dump, where newest first reads 1, 3, 2.
    Object *first = Make(0, 0);
    Object *second = Make(0, 0);
    Make(0, 0);
    first->AddRef();
    second->AddRef();
    second->AddRef();
    log.Clear();
    factory->Dump();
    EXPECT_EQ(log.messages,
              (std::vector<std::string>{"========================", "Dumping Object Factory :",
                                        "========================", "3 Objects :", "    -> '' (1)",
                                        "    -> '' (3)", "    -> '' (2)", "========================"}));
    for (const auto &entry : log.channels)
        EXPECT_EQ(entry.first, (u32)kLogDebug);

    // The kernel dumps the factory before it destroys it with the objects still in it.
    log.Clear();
    // The three objects are left unreleased on purpose, so that shutdown still finds them in the
    // factory.
    kernel->Shutdown();
    EXPECT_EQ(LogCapture::Count(log.messages, "Dumping Object Factory :"), 1u);
    EXPECT_EQ(LogCapture::Count(log.messages, "3 Objects :"), 1u);
}

TEST_F(ObjectFactoryTest, IdsFollowTheTreeDepthFirst)
{
    Object *root = Make(Object::kAttributeGroup, 0);
    EXPECT_EQ(root->GetID(), 0u) << "firstID 0 gives no ID";
    Object *a = Child(root, Object::kAttributeGroup, 0);
    Object *a1 = Child(a, Object::kAttributeGroup, 0);
    Object *b = Child(root, Object::kAttributeGroup, 0);
    Object *b1 = Child(b, Object::kAttributeGroup, 0);
    // Five objects numbered from 10 take 10 to 14, and the result is the next free ID, 15. Depth
    // first puts a1 at 12, ahead of its parent's sibling b at 13.
    EXPECT_EQ(factory->AssignIDs(root, 10), 15u);
    EXPECT_EQ(root->GetID(), 10u);
    EXPECT_EQ(a->GetID(), 11u);
    EXPECT_EQ(a1->GetID(), 12u);
    EXPECT_EQ(b->GetID(), 13u);
    EXPECT_EQ(b1->GetID(), 14u);

    Object *seven = Make(0, 7);
    EXPECT_EQ(seven->GetID(), 7u);
    seven->Release();
    // Counted with the five tree objects still in the pool and the object with ID 7 already gone.
    const u32 before = factory->GetUsedCount();
    root->Release();
    EXPECT_EQ(factory->GetUsedCount(), before - 5) << "the tree goes with its root";
}

TEST_F(ObjectFactoryTest, ObjectsFromModelsAndCopies)
{
    ObjectModel *model =
        WorldContext::Get().objectModelFactory->NewModel(Object::kAttributeCamera | Object::kAttributeGroup);
    Object *part = Make(0, 0);
    model->GetDefaultObject()->GetGroupAttributes()->AddChild(part, false, ObjectGroupAttributes::kAppend);
    part->Release();
    EXPECT_EQ(model->GetRefCount(), 1u) << "the default object does not hold its model";

    // The ID has its top bit set, which shows that the full 32 bits come through unchanged. It
    // goes to the top object only; the copied child gets 0.
    Object *copy = factory->CreateObjectFromModel(model, 0x80000001u);
    EXPECT_EQ(copy->attributeMask, (u32)(Object::kAttributeCamera | Object::kAttributeGroup));
    EXPECT_EQ(copy->GetModel(), model);
    EXPECT_EQ(copy->GetID(), 0x80000001u);
    // The object holds one reference to its model and gives it back when it goes, unlike the
    // model's default object.
    EXPECT_EQ(model->GetRefCount(), 2u);
    ASSERT_EQ(copy->GetGroupAttributes()->GetChildCount(), 1u);
    EXPECT_NE(copy->GetGroupAttributes()->GetChildAt(0), part) << "a copy of the child";
    EXPECT_EQ(copy->GetGroupAttributes()->GetChildAt(0)->GetID(), 0u) << "copies have no ID";
    copy->Release();
    EXPECT_EQ(model->GetRefCount(), 1u);
    model->Release();

    // A model without a default object, and no model at all, give bare objects.
    ObjectModel *empty = QEL_NEW(ObjectModel, kMemObjects);
    // The cast gives both entries the same type, without which the loop's list could not be
    // deduced.
    for (ObjectModel *from : {empty, (ObjectModel *)nullptr})
    {
        Object *bare = factory->CreateObjectFromModel(from, 0);
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(bare->attributeMask, 0u);
        EXPECT_EQ(bare->GetModel(), nullptr);
        bare->Release();
    }
    empty->Release();

    // Copying nothing gives null, whereas creating from a null model gives a bare object.
    EXPECT_EQ(factory->CreateObjectCopy(nullptr, 5), nullptr);
    Object *source = Make(Object::kAttributeLight, 0);
    Object *twin = factory->CreateObjectCopy(source, 9);
    EXPECT_EQ(twin->GetID(), 9u);
    EXPECT_EQ(twin->attributeMask, (u32)Object::kAttributeLight);
    twin->Release();
    source->Release();
}

TEST_F(ObjectFactoryTest, WithoutAPoolEveryObjectComesFromTheHeap)
{
    // The failure is armed right before the constructor so that the pool's allocation uses it up.
    // The factory itself is on the stack, and the object created next gets its heap memory
    // normally.
    Memory::FailNextAllocations(1);
    ObjectFactory poolless;
    Object *object = poolless.CreateObject(Object::kAttributeLight, 3);
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(poolless.IsPooled(object));
    EXPECT_EQ(object->GetID(), 3u);
    EXPECT_EQ(object->attributeMask, (u32)Object::kAttributeLight);
    EXPECT_EQ(poolless.GetUsedCount(), 0u);
    poolless.Free(object);

    // One failure is enough here: with no pool to draw on, the heap request is the only chance.
    // Make would report the null as an error, so the factory is called directly.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(poolless.CreateObject(0, 0), nullptr) << "neither a slot nor heap memory";
}

} // namespace
