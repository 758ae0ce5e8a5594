// The movie tests' kernel: the headless device, movie files below the data path, and a
// movie taken away from the player thread so that a test drives its steps itself.
#pragma once

#include <unistd.h>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/TestWait.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MovieTestSupport.h"

class MovieFixture : public TextureFixture
{
  protected:
    MOVDevice *Movies() { return DeviceContext::Get().movieDevice; }

    // Writes the movie below the data path and opens it by its relative path.
    MOVMovie *OpenMovie(const std::string &relative, const std::string &bytes)
    {
        if (!WriteData(relative, bytes))
            return nullptr;
        return Movies()->CreateExternalMovie(String(relative.c_str()));
    }

    // The file manager marks a host file complete once it has read all of it.
    static bool WaitComplete(MOVMovie *movie)
    {
        return testwait::Until([&] { return !movie->IsFileStreamed(); });
    }

    // Takes the movie from the player thread, back at its start; the test then runs its
    // steps. The thread may have served the movie since it was opened: the rewind happens
    // while it is paused, which the thread skips, and the movie plays again once it is no
    // longer registered.
    void Detach(MOVMovie *movie)
    {
        Movies()->UnregisterMovie(movie);
        const bool paused = movie->IsPaused();
        movie->Stop();
        movie->GetTexture();
        Movies()->UnregisterMovie(movie);
        if (!paused)
            movie->Play();
    }

    // One pass of the player thread over this movie alone, with the clock advanced first.
    static void Step(MOVMovie *movie, f64 seconds) { MovieTest::StepMovie(movie, seconds); }

    // Polls until the condition holds (the tests' bound at most).
    template <typename Condition> static bool WaitFor(Condition condition)
    {
        return testwait::Until(condition);
    }
};
