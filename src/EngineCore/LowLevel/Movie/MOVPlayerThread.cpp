// MOVPlayerThread: the passes over the registered movies.
#include "EngineCore/LowLevel/Movie/MOVPlayerThread.h"

#include <unistd.h>

#include <chrono>

#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace
{
// A movie whose decoded video has caught up with its clock resumes once more than this
// share of its stream window holds data.
constexpr f32 kResumeBuffering = 0.5f;
} // namespace

MOVPlayerThread::MOVPlayerThread()
{
    SetName("MOVPlayerThread");
    SetProcessorHint(4);
    movies.Grow(32);
}

MOVPlayerThread::~MOVPlayerThread()
{
    stopRequested.store(true, std::memory_order_release);
    WaitUntilEnded();
}

void MOVPlayerThread::RegisterMovie(MOVMovie *movie)
{
    if (!movie)
        return;
    moviesMutex.Lock();
    bool listed = false;
    for (u32 i = 0; i < movies.count && !listed; ++i)
        listed = movies.items[i] == movie;
    if (!listed)
        movies.Add(movie);
    const bool ending = leaving.load(std::memory_order_acquire);
    moviesMutex.Unlock();
    if (ending)
    {
        // The thread saw an empty list and is returning: let it end, then start anew.
        WaitUntilEnded();
    }
    if (!IsRunning())
    {
        leaving.store(false, std::memory_order_release);
        Start();
    }
}

void MOVPlayerThread::UnregisterMovie(MOVMovie *movie)
{
    moviesMutex.Lock();
    for (u32 i = 0; i < movies.count; ++i)
    {
        if (movies.items[i] == movie)
        {
            movies.RemoveAt(i);
            break;
        }
    }
    moviesMutex.Unlock();
}

u32 MOVPlayerThread::GetMovieCount()
{
    moviesMutex.Lock();
    const u32 count = movies.count;
    moviesMutex.Unlock();
    return count;
}

void MOVPlayerThread::Run()
{
    // Only the destructor requests the stop: a thread started just before it must still
    // see the request, so the loop never clears it.
    auto last = std::chrono::steady_clock::now();
    while (!stopRequested.load(std::memory_order_acquire))
    {
        const auto now = std::chrono::steady_clock::now();
        const f64 seconds = std::chrono::duration<f64>(now - last).count();
        last = now;
        if (!Pass(seconds))
            break;
        usleep(1000);
    }
}

bool MOVPlayerThread::Pass(f64 seconds)
{
    moviesMutex.Lock();
    const bool any = movies.count != 0;
    for (u32 i = 0; i < movies.count; ++i)
        ServeMovie(movies.items[i], seconds);
    if (!any)
        leaving.store(true, std::memory_order_release);
    moviesMutex.Unlock();
    return any;
}

void MOVPlayerThread::ServeMovie(MOVMovie *movie, f64 seconds)
{
    const u32 blocking = MOVMovie::kFlagPaused | MOVMovie::kFlagRewind | MOVMovie::kFlagBuffering;
    if (!movie->HasFlag(blocking))
    {
        if (movie->TryLockDecoder())
        {
            // Only an open Theora movie has a frame rate.
            if (movie->GetFramesPerSecond() > 0.0f)
            {
                movie->AdvanceClock(seconds);
                movie->DecodeAudio();
                movie->DecodeVideo();
                movie->ConvertFrame();
            }
            movie->UnlockDecoder();
            return;
        }
        if (!movie->HasFlag(MOVMovie::kFlagBuffering))
            return;
    }
    if (!movie->HasFlag(MOVMovie::kFlagBuffering) || !movie->TryLockDecoder())
        return;
    if (movie->GetFramesPerSecond() > 0.0f)
    {
        // Decoded without advancing the clock, until the video has caught up with it and
        // enough data waits.
        movie->DecodeVideo();
        movie->DecodeAudio();
        if (movie->GetClock() <= movie->GetVideoTime() && movie->GetBufferingProgress() > kResumeBuffering)
            movie->ResumeFromBuffering();
    }
    movie->UnlockDecoder();
}
