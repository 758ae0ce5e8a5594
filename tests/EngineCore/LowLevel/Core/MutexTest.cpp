/*
 * Checks Mutex from several threads: that TryLock reports a held mutex without blocking, and that
 * Lock protects a shared counter. Worker threads are polled until they stop running, so the mutex
 * and counter on the test's stack outlive their use.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"

namespace
{
// Holds the mutex on its own thread until told to let go.
class Holder : public Thread
{
  public:
    explicit Holder(Mutex &m) : mutex(m) {}
    Mutex &mutex;
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};

  protected:
    void Run() override
    {
        mutex.Lock();
        // Set only after Lock returns, so whoever sees it knows that the mutex is taken.
        holding = true;
        while (!release)
            usleep(100);
        mutex.Unlock();
    }
};
} // namespace

TEST(Mutex, TryLockFailsWithoutWaitingWhileAnotherThreadHoldsIt)
{
    Mutex mutex;
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();

    Holder holder(mutex);
    ASSERT_TRUE(holder.Start());
    while (!holder.holding)
        usleep(100);
    // The holder is released only after this call, so a TryLock that waited would hang the test.
    EXPECT_FALSE(mutex.TryLock());

    holder.release = true;
    while (holder.IsRunning())
        usleep(1000);
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

TEST(Mutex, LockSerialisesUpdates)
{
    struct Adder : Thread
    {
        Mutex *mutex;
        int *total;
        void Run() override
        {
            for (int i = 0; i < 10000; ++i)
            {
                mutex->Lock();
                // An unprotected increment could lose updates; with the lock, 3 threads * 10000
                // steps give exactly 30000.
                ++*total;
                mutex->Unlock();
            }
        }
    };
    Mutex mutex;
    int total = 0;
    Adder adders[3];
    for (Adder &a : adders)
    {
        a.mutex = &mutex;
        a.total = &total;
        ASSERT_TRUE(a.Start());
    }
    for (Adder &a : adders)
        while (a.IsRunning())
            usleep(1000);
    mutex.Lock();
    EXPECT_EQ(total, 30000);
    mutex.Unlock();
}
