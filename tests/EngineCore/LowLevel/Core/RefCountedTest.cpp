/*
 * Checks that a counted object destroys itself on its last release and gives back exactly the
 * bytes it took. Each object starts with one reference, climbs to three and falls back to one; the
 * final Release must then run the destructor, seen through the shared live counter, and restore
 * the Memory totals taken at the start.
 */
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/RefCounted.h"

namespace
{
class Shared : public RefCounted
{
  public:
    explicit Shared(int *liveCount) : live(liveCount) { ++*live; }
    ~Shared() override { --*live; }
    void Release() override { ReleaseReference(this); }

  private:
    int *live;
    [[maybe_unused]] char payload[40] = {};
};

class Larger : public Shared
{
  public:
    using Shared::Shared;
    // Repeated so that `this` is a Larger*: the inherited body would pass a Shared*, and so
    // Shared's smaller size.
    void Release() override { ReleaseReference(this); }

  private:
    [[maybe_unused]] double extra[8] = {};
};
} // namespace

TEST(RefCounted, LastReleaseDestroysAndFreesWithTheObjectsOwnSize)
{
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    int live = 0;
    RefCounted *objects[] = {QEL_NEW(Shared, kMemResources, &live), QEL_NEW(Larger, kMemResources, &live)};
    for (RefCounted *object : objects)
    {
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetRefCount(), 1u);
        EXPECT_EQ(object->AddRef(), object);
        object->AddRef();
        EXPECT_EQ(object->GetRefCount(), 3u);
        object->Release();
        object->Release();
        EXPECT_EQ(object->GetRefCount(), 1u);
    }
    EXPECT_EQ(live, 2);
    for (RefCounted *object : objects)
        object->Release();
    EXPECT_EQ(live, 0);
    // Both sizes went back exactly: a wrong size would leave the byte counter off.
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}
