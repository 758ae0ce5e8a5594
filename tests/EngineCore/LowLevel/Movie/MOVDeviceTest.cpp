// The movie device: registration, the player thread's lifetime and passes (playing, paused
// and rewinding movies), and the destructor.
#include "EngineCore/LowLevel/Movie/MOVDevice.h"

#include "EngineCore/LowLevel/Movie/MovieFixture.h"

using namespace MovieTest;

namespace
{
class MOVDeviceTest : public MovieFixture
{
  protected:
    MOVMovie *ShortMovie(u32 frames = 30)
    {
        MovieSettings settings;
        settings.frames = frames;
        settings.channels = 0;
        return OpenMovie("m.ogg", WriteMovie(settings));
    }
};

TEST_F(MOVDeviceTest, RegistrationKeepsOneEntryPerMovie)
{
    MOVPlayerThread thread;
    MOVMovie *a = ShortMovie();
    ASSERT_NE(a, nullptr);
    Detach(a);
    MOVMovie *b =
        static_cast<MOVMovie *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMovie));
    thread.RegisterMovie(a);
    thread.RegisterMovie(a);
    EXPECT_EQ(thread.GetMovieCount(), 1u);
    thread.UnregisterMovie(b);
    EXPECT_EQ(thread.GetMovieCount(), 1u) << "not registered: nothing changes";
    thread.UnregisterMovie(a);
    EXPECT_EQ(thread.GetMovieCount(), 0u);
    b->Release();
    a->Release();
}

TEST_F(MOVDeviceTest, ThePlayerThreadEndsAfterAnEmptyPassAndRegistrationRestartsIt)
{
    MOVPlayerThread thread;
    EXPECT_FALSE(thread.Pass(0.01)) << "an empty pass asks the thread to end";
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(WaitFor([&] { return !thread.IsRunning(); })) << "one pass, then the end";

    MOVMovie *movie = ShortMovie();
    ASSERT_NE(movie, nullptr);
    Detach(movie);
    thread.RegisterMovie(movie);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(WaitFor([&] { return movie->GetClock() > 0.05; })) << "the clock advances";
    EXPECT_TRUE(WaitFor([&] { return movie->IsFrameReady(); })) << "frames are decoded";
    thread.UnregisterMovie(movie);
    EXPECT_TRUE(WaitFor([&] { return !thread.IsRunning(); }));

    // Registrations racing the thread's end are all served.
    for (int i = 0; i < 50; ++i)
    {
        thread.RegisterMovie(movie);
        EXPECT_TRUE(thread.IsRunning()) << i;
        thread.UnregisterMovie(movie);
        usleep(500 + 40 * i);
    }
    movie->Release();
}

TEST_F(MOVDeviceTest, PausedAndRewindingMoviesAreSkipped)
{
    MovieSettings settings;
    settings.frames = 30;
    settings.channels = 0;
    MOVMovie *movie = OpenMovie("m.ogg", WriteMovie(settings));
    ASSERT_NE(movie, nullptr);
    Detach(movie);
    // Listed without its thread running: the test runs the passes.
    MOVPlayerThread thread;
    Thread::FailNextStarts(1);
    thread.RegisterMovie(movie);
    ASSERT_FALSE(thread.IsRunning());

    movie->Pause();
    thread.Pass(1.0);
    EXPECT_EQ(movie->GetClock(), 0.0) << "paused: not advanced";
    EXPECT_FALSE(movie->IsFrameReady()) << "paused: not decoded";

    movie->Play();
    // The main thread holds the decoder (as while rewinding): the movie is skipped, the
    // pass does not wait.
    movie->LockDecoder();
    thread.Pass(1.0);
    movie->UnlockDecoder();
    EXPECT_EQ(movie->GetClock(), 0.0);

    thread.Pass(0.5);
    EXPECT_EQ(movie->GetClock(), 0.5);
    EXPECT_TRUE(movie->IsFrameReady());
    thread.UnregisterMovie(movie);
    movie->Release();
}

TEST_F(MOVDeviceTest, TheDestructorWaitsForThePlayerThread)
{
    MOVMovie *movie = ShortMovie(200);
    ASSERT_NE(movie, nullptr);
    Detach(movie);
    {
        MOVPlayerThread thread;
        thread.RegisterMovie(movie);
        ASSERT_TRUE(thread.IsRunning());
        thread.UnregisterMovie(movie);
        thread.RegisterMovie(movie);
    }
    // The thread has ended: the movie's decoder is free and its clock stands still.
    EXPECT_TRUE(movie->TryLockDecoder());
    movie->UnlockDecoder();
    const f64 clock = movie->GetClock();
    usleep(20000);
    EXPECT_EQ(movie->GetClock(), clock);
    movie->Release();
}
} // namespace
