// The tests' waits on work done elsewhere (a thread, a child process, a server): a condition
// polled until it holds, for as long as a loaded machine may need.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>

namespace testwait
{
// The most a wait lasts, in seconds of real time: what takes milliseconds on a quiet machine
// can take seconds on one loaded many times over, in the sanitizer build the more. A wait
// ends as soon as its condition holds, so only a test that fails waits this long.
constexpr double kSeconds = 120.0;
// The most a step that must not block (a lock taken, a thread stopped) may take, in seconds of
// real time: not a measure of speed, a guard that fails where the blocking it guards against
// lasts minutes, and holds on a loaded machine.
constexpr double kPromptSeconds = 30.0;

// Runs `step` (the frame of whatever the test drives, if any), then tests `condition`, every
// `pollMicroseconds`, until the condition holds (true) or `seconds` passed (false).
inline bool Until(const std::function<bool()> &condition, const std::function<void()> &step = {},
                  double seconds = kSeconds, useconds_t pollMicroseconds = 1000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        if (step)
            step();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        usleep(pollMicroseconds);
    }
}
} // namespace testwait
