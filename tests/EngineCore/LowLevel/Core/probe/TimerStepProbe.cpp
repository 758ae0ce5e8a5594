// qel-timer-step-probe: a Timer across a step of the wall clock, for the Timer tests.
//
// Run under libfaketime, its timestamp file FILE read at every call (FAKETIME_TIMESTAMP_FILE,
// FAKETIME_NO_CACHE=1) and the monotonic clock left alone (FAKETIME_DONT_FAKE_MONOTONIC=1):
// it starts a Timer, writes STEP into FILE, which steps the wall clock, waits 50 ms, and
// prints the wall clock's seconds before and after and the Timer's elapsed seconds.
// Usage: qel-timer-step-probe FILE STEP
#include <cstdio>
#include <sys/time.h>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/Timer.h"

namespace
{
double WallSeconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return double(now.tv_sec) + double(now.tv_usec) * 1e-6;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s FILE STEP\n", argv[0]);
        return 2;
    }
    const double before = WallSeconds();
    Timer timer;
    std::FILE *file = std::fopen(argv[1], "w");
    if (!file || std::fputs(argv[2], file) < 0 || std::fclose(file) != 0)
    {
        std::fprintf(stderr, "%s: cannot write the step to %s\n", argv[0], argv[1]);
        return 1;
    }
    usleep(50000);
    timer.Update();
    const double after = WallSeconds();
    std::printf("%.6f %.6f %.6f\n", before, after, double(timer.elapsed));
    return 0;
}
