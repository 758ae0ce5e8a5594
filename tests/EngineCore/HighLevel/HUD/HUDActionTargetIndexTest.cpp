// The index of a tree's live objects: serials made of a sequence and a slot, matching by
// address and serial, membership by address, slot reuse and the address hash's removals.
#include "EngineCore/HighLevel/HUD/HUDActionTargetIndex.h"

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
u64 Address(const void *object)
{
    return static_cast<u64>(reinterpret_cast<uintptr_t>(object));
}
} // namespace

TEST(HUDActionTargetIndexTest, SerialsNameASlotAndOnlyTheExactPairMatches)
{
    HUDActionTargetIndex index;
    int a = 0, b = 0;
    const u64 serialA = index.Add(&a, 7);
    const u64 serialB = index.Add(&b, 8);
    EXPECT_EQ(serialA, (u64(7) << 32) | 0);
    EXPECT_EQ(serialB, (u64(8) << 32) | 1);
    EXPECT_EQ(index.Add(&a, 9), 0u) << "listed already";
    EXPECT_EQ(index.Add(nullptr, 9), 0u);
    EXPECT_EQ(index.GetCount(), 2u);

    EXPECT_EQ(index.Match(Address(&a), serialA), &a);
    EXPECT_EQ(index.Match(Address(&b), serialB), &b);
    struct Case
    {
        const char *what;
        u64 address;
        u64 serial;
    };
    const Case refused[] = {
        {"another object's serial", Address(&a), serialB},
        {"another object's address", Address(&b), serialA},
        {"a slot past the table", Address(&a), (u64(7) << 32) | 5},
        {"a null address", 0, serialA},
        {"the right slot with another sequence", Address(&a), (u64(6) << 32) | 0},
    };
    for (const Case &c : refused)
        EXPECT_EQ(index.Match(c.address, c.serial), nullptr) << c.what;

    // A sequence whose low 32 bits are 0 still gives a serial other than 0.
    int c = 0;
    EXPECT_NE(index.Add(&c, u64(1) << 32), 0u);
}

TEST(HUDActionTargetIndexTest, AFreedSlotIsReusedUnderANewSerialThatTheOldOneDoesNotMatch)
{
    HUDActionTargetIndex index;
    int a = 0, b = 0;
    const u64 old = index.Add(&a, 1);
    ASSERT_TRUE(index.Remove(&a));
    EXPECT_FALSE(index.Remove(&a));
    EXPECT_FALSE(index.Contains(&a));
    EXPECT_EQ(index.Match(Address(&a), old), nullptr) << "removed";
    // The same address again, as an allocator reusing the block would give it.
    const u64 again = index.Add(&a, 2);
    EXPECT_EQ(again & 0xFFFFFFFFu, old & 0xFFFFFFFFu) << "the slot is reused";
    EXPECT_EQ(index.Match(Address(&a), old), nullptr) << "the old serial names the old object";
    EXPECT_EQ(index.Match(Address(&a), again), &a);
    EXPECT_NE(index.Add(&b, 3) & 0xFFFFFFFFu, again & 0xFFFFFFFFu);

    index.Clear(false);
    EXPECT_EQ(index.GetCount(), 0u);
    EXPECT_FALSE(index.Contains(&b));
    EXPECT_EQ(index.Match(Address(&a), again), nullptr);
    EXPECT_EQ(index.Add(&b, 4), (u64(4) << 32) | 0) << "slots start over after a clear";
}

// Many objects added and removed in a random order, against a plain map: the backward shift
// of the removals must keep every other object findable, through growth as well.
TEST(HUDActionTargetIndexTest, RandomAddsAndRemovesAgreeWithAPlainMap)
{
    HUDActionTargetIndex index;
    std::vector<u64> storage(3000);
    std::map<const void *, u64> live;
    std::mt19937 random(5);
    u64 sequence = 0;
    for (u32 step = 0; step < 20000; ++step)
    {
        const void *object = &storage[random() % storage.size()];
        if (live.count(object))
        {
            ASSERT_TRUE(index.Remove(object));
            live.erase(object);
        }
        else
        {
            const u64 serial = index.Add(object, ++sequence);
            ASSERT_NE(serial, 0u);
            live[object] = serial;
        }
        if (step % 1000 != 999)
            continue;
        ASSERT_EQ(index.GetCount(), live.size());
        for (const u64 &slot : storage)
        {
            const auto found = live.find(&slot);
            ASSERT_EQ(index.Contains(&slot), found != live.end());
            if (found != live.end())
            {
                ASSERT_EQ(index.Match(Address(&slot), found->second), &slot);
            }
        }
    }
}

TEST(HUDActionTargetIndexTest, AnObjectThatCannotBeIndexedIsNotCreated)
{
    HUDTree tree;
    // The first allocation is the object, the next ones the index's tables.
    Memory::FailNextAllocations(1, 1);
    EXPECT_EQ(tree.CreateAction(nullptr), nullptr);
    Memory::FailNextAllocations(1, 1);
    EXPECT_EQ(tree.CreateComponent(kHUDComponentLabel, nullptr), nullptr);
    EXPECT_EQ(tree.GetActionCount(), 0u);
    EXPECT_EQ(tree.GetComponentCount(), 0u);
    HUDAction *action = tree.CreateAction(nullptr);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(tree.HasAction(action));
}

// A handle kept across the destruction of its object: a new object of the tree may take the
// same block and the same slot, and the handle still resolves to nothing.
TEST(HUDActionTargetIndexTest, StaleHandlesStayNullWhenTheBlockAndSlotAreReused)
{
    HUDTree tree;
    HUDAction *reader = tree.CreateAction(nullptr);
    HUDElement *first = tree.CreateComponent(kHUDComponentLabel, nullptr);
    HUDTimer *timer = tree.CreateTimer(nullptr);
    ASSERT_TRUE(reader && first && timer);
    const HUDHandle stale = HUDHandle::FromComponent(first);
    const HUDHandle staleTimer = HUDHandle::FromTimer(timer);
    tree.DestroyComponent(first);
    tree.DestroyTimer(timer);
    HUDElement *second = tree.CreateComponent(kHUDComponentLabel, nullptr);
    HUDTimer *timer2 = tree.CreateTimer(nullptr);
    ASSERT_TRUE(second && timer2);
    EXPECT_EQ(second->GetSerial() & 0xFFFFFFFFu, stale.check & 0xFFFFFFFFu) << "the slot is reused";
    EXPECT_EQ(reader->ResolveHandle(stale, kHUDHandleComponent), nullptr);
    EXPECT_EQ(reader->ResolveHandle(staleTimer, kHUDHandleTimer), nullptr);
    EXPECT_EQ(reader->ResolveHandle(HUDHandle::FromComponent(second), kHUDHandleComponent), second);
    EXPECT_EQ(reader->ResolveHandle(HUDHandle::FromTimer(timer2), kHUDHandleTimer), timer2);
    EXPECT_TRUE(tree.HasComponent(second));

    // A link to a destroyed action no longer resolves, whatever takes its place.
    HUDAction *gone = tree.CreateAction(nullptr);
    HUDActionLink link;
    link.Set(gone);
    tree.DestroyAction(gone);
    HUDAction *next = tree.CreateAction(nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(tree.ResolveAction(link), nullptr);
    const u64 serial = second->GetSerial();
    tree.Clear();
    EXPECT_EQ(tree.MatchComponent(Address(second), serial), nullptr) << "nothing after a clear";
    EXPECT_FALSE(tree.HasComponent(second));
}
