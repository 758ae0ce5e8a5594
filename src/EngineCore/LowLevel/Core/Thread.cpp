// Thread: detached POSIX threads around a virtual Run.
#include "EngineCore/LowLevel/Core/Thread.h"

#include <unistd.h>

#include <cstring>

namespace
{
std::atomic<u32> startFailuresToInject{0};

bool ShouldInjectStartFailure()
{
    u32 pending = startFailuresToInject.load(std::memory_order_relaxed);
    while (pending)
        if (startFailuresToInject.compare_exchange_weak(pending, pending - 1))
            return true;
    return false;
}
} // namespace

Thread::Thread() = default;

Thread::~Thread() = default;

bool Thread::Start()
{
    // The flag is raised before the thread exists: a short Run may end, and clear it,
    // before pthread_create even returns.
    if (running.exchange(true, std::memory_order_acq_rel))
        return true;

    bool created = false;
    pthread_attr_t attributes;
    if (!ShouldInjectStartFailure() && pthread_attr_init(&attributes) == 0)
    {
        pthread_t thread;
        if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0)
            created = pthread_create(&thread, &attributes, &Thread::ThreadMain, this) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!created)
        running.store(false, std::memory_order_release);
    return created;
}

void *Thread::ThreadMain(void *object)
{
    Thread *thread = static_cast<Thread *>(object);
    if (!thread)
        return nullptr;
    thread->Run();
    // The owner may destroy the object as soon as it sees the flag cleared: touch
    // nothing of it after this store.
    thread->running.store(false, std::memory_order_release);
    return nullptr;
}

void Thread::WaitUntilEnded(u32 pollMicroseconds) const
{
    while (IsRunning())
        usleep(pollMicroseconds);
}

void Thread::SetPriority(f32 value)
{
    priority = value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
}

void Thread::SetName(const char *text)
{
    if (!text)
        text = "";
    const size_t length = strnlen(text, sizeof(name) - 1);
    std::memcpy(name, text, length);
    name[length] = '\0';
}

void Thread::FailNextStarts(u32 count)
{
    startFailuresToInject.store(count);
}
