// Mutex: a plain, non-recursive POSIX mutex.
#pragma once

#include <pthread.h>

class Mutex
{
  public:
    Mutex() { pthread_mutex_init(&mutex, nullptr); }
    ~Mutex() { pthread_mutex_destroy(&mutex); }
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;

    void Lock() { pthread_mutex_lock(&mutex); }
    void Unlock() { pthread_mutex_unlock(&mutex); }
    // True when the mutex is now held by the caller; false when another owner holds it.
    // Does not wait.
    bool TryLock() { return pthread_mutex_trylock(&mutex) == 0; }

  private:
    pthread_mutex_t mutex;
};

// Holds a mutex from its construction to the end of its scope.
class MutexHold
{
  public:
    explicit MutexHold(Mutex &held) : mutex(held) { mutex.Lock(); }
    ~MutexHold() { mutex.Unlock(); }
    MutexHold(const MutexHold &) = delete;
    MutexHold &operator=(const MutexHold &) = delete;

  private:
    Mutex &mutex;
};
