// Pool memory under AddressSanitizer: string buffers past their length and pool nodes and
// queue slots that hold nothing are poisoned, so an overflow inside a pooled String is
// reported as one past a heap block would be. Skipped in builds without the sanitizer.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/LowLevel/Core/AddressPoison.h"
#include "EngineCore/LowLevel/Core/Pool.h"
#include "EngineCore/LowLevel/Core/Queue.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringManager.h"

#ifdef QEL_ADDRESS_SANITIZER
namespace
{
bool Poisoned(const void *address)
{
    return __asan_address_is_poisoned(address) != 0;
}
} // namespace

TEST(PoolPoison, PooledStringBytesPastTheLengthAreOffLimits)
{
    // One text per size class: its bytes and the NUL are usable, the rest of its buffer
    // is not; changing the length in place moves the limit.
    for (u32 characters : {4u, 20u, 40u, 100u, 200u})
    {
        SCOPED_TRACE(characters);
        String text(std::string(characters, 'x').c_str());
        const char *bytes = text.GetBuffer();
        const u32 payload = 16u << StringManager::ClassOf(characters + 1);
        EXPECT_FALSE(Poisoned(bytes + characters)) << "the NUL";
        for (u32 i = characters + 1; i < payload; ++i)
            ASSERT_TRUE(Poisoned(bytes + i)) << i;
        if (characters + 2 <= payload)
        {
            text.AppendChar('y');
            ASSERT_EQ(text.GetBuffer(), bytes) << "kept in place";
            EXPECT_FALSE(Poisoned(bytes + characters + 1));
            text.Erase(0, 2);
            EXPECT_TRUE(Poisoned(bytes + characters));
        }
        char *buffer = text.GetData();
        text.Clear();
        EXPECT_TRUE(Poisoned(buffer)) << "a free buffer is off limits whole";
    }
}

TEST(PoolPoison, FreePoolNodesAndEmptyQueueSlotsAreOffLimits)
{
    Pool<u64> pool(3);
    u64 *a = pool.Alloc();
    u64 *b = pool.Alloc();
    EXPECT_FALSE(Poisoned(a));
    EXPECT_TRUE(Poisoned(&pool.nodes[2].value)) << "never handed out";
    EXPECT_FALSE(Poisoned(&pool.nodes[2].next)) << "the links stay readable";
    pool.Free(a);
    EXPECT_TRUE(Poisoned(a));
    EXPECT_FALSE(Poisoned(b));

    // Eight-byte items: the sanitizer tracks memory in 8-byte granules, so a smaller slot
    // sharing its granule with a live one stays readable.
    Queue<u64> queue(4);
    queue.Push(1);
    queue.Push(2);
    u64 *front = queue.Front();
    EXPECT_TRUE(Poisoned(queue.items + 2));
    queue.PopFront();
    EXPECT_TRUE(Poisoned(front));
    EXPECT_FALSE(Poisoned(queue.Front()));
    queue.Clear();
    EXPECT_TRUE(Poisoned(queue.items + 1));
}

TEST(PoolPoisonDeathTest, AnOverflowInsideAPooledStringIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            String text("abcd");
            // Within the 16-byte pool node, one byte past the NUL.
            volatile char *bytes = text.GetData();
            bytes[5] = 'x';
        },
        "AddressSanitizer: use-after-poison");
    EXPECT_DEATH(
        {
            String text("abcdefgh");
            char *freed = text.GetData();
            text.Clear();
            volatile char *bytes = freed;
            (void)bytes[0];
        },
        "AddressSanitizer: use-after-poison");
}
#else
TEST(PoolPoison, NeedsAddressSanitizer)
{
    GTEST_SKIP() << "pool poisoning exists only in sanitizer builds";
}

TEST(PoolPoisonDeathTest, NeedsAddressSanitizer)
{
    GTEST_SKIP() << "an overflow inside a pool node is reported only in sanitizer builds";
}
#endif
