// MOVPlayerThread: the movie device's worker: advances the clock of every registered movie
// and runs its decoding steps; ends by itself after a pass that finds no movie.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"

class MOVMovie;

// The list is guarded by one mutex held for a whole pass, so unregistering a movie waits
// for the pass to end; inside a pass each movie is touched only after its decoder lock was
// taken with a try-lock, so a movie the main thread is rewinding is skipped, not waited for.
class MOVPlayerThread : public Thread
{
  public:
    MOVPlayerThread();
    // Stops the thread, waiting for it 1 ms at a time.
    ~MOVPlayerThread() override;

    // Lists the movie once and makes sure the thread runs, also when it was just leaving
    // its loop after an empty pass.
    void RegisterMovie(MOVMovie *movie);
    // Removes the movie's entry, if any; the order of the others is kept.
    void UnregisterMovie(MOVMovie *movie);
    u32 GetMovieCount();
    // One pass over the movies with `seconds` elapsed; false when the list was empty.
    bool Pass(f64 seconds);

  protected:
    void Run() override;

  private:
    static void ServeMovie(MOVMovie *movie, f64 seconds);

    // Set by the destructor only.
    std::atomic<bool> stopRequested{false};
    // Set by the pass that found the list empty, under the mutex: the thread is ending.
    std::atomic<bool> leaving{false};
    Mutex moviesMutex;
    Array<MOVMovie *, kMemMovies> movies;
};
