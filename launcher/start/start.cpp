// qel-player: holds the termination signals, then runs the player program beside it.
//
// The player maps some forty shared libraries before any code of its own runs, tens of
// milliseconds in which SIGTERM, SIGINT or SIGHUP would end it by the signal. This program
// is linked statically: it blocks those signals at its first instructions, and a blocked
// signal stays pending across the exec. It tells the player which ones it held (the others
// the parent blocked or ignores, which the player leaves as they are); the player takes a
// held one as soon as its handlers are in place, which unblocks them, and ends with its
// usual status. A standard descriptor it was started without is opened on /dev/null first
// (StandardDescriptors.h), for itself and the player.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "HeldSignals.h"
#include "StandardDescriptors.h"

namespace
{
constexpr char kPlayerProgram[] = "qel-player-main";

// The player program's path: this program's folder, read from the kernel's link (argv[0]
// when /proc is not mounted and it names a path). False when it does not fit.
bool FindPlayerProgram(const char *self, char *path, size_t size)
{
    ssize_t length = readlink("/proc/self/exe", path, size - 1);
    if (length < 0)
    {
        if (!std::strchr(self, '/') || std::strlen(self) >= size)
            return false;
        std::strcpy(path, self);
        length = static_cast<ssize_t>(std::strlen(path));
    }
    path[length] = '\0';
    char *slash = std::strrchr(path, '/');
    const size_t folder = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    if (folder + sizeof(kPlayerProgram) > size)
        return false;
    std::memcpy(path + folder, kPlayerProgram, sizeof(kPlayerProgram));
    return true;
}

// Of the signals just blocked, those this program holds: not the ones the parent had blocked
// already, nor the ones it ignores (an ignored signal is dropped, held or not), which are
// unblocked again. The player learns them from the environment; false, with every signal
// unblocked again, when the environment cannot take them.
bool TellHeldSignals(const int (&signals)[3], const sigset_t &previous)
{
    char held[32] = "";
    size_t used = 0;
    sigset_t released;
    sigemptyset(&released);
    for (int signal : signals)
    {
        if (sigismember(&previous, signal))
            continue;
        struct sigaction action;
        if (sigaction(signal, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) &&
            action.sa_handler == SIG_IGN)
        {
            sigaddset(&released, signal);
            continue;
        }
        used +=
            static_cast<size_t>(std::snprintf(held + used, sizeof(held) - used, used ? ",%d" : "%d", signal));
    }
    sigprocmask(SIG_UNBLOCK, &released, nullptr);
    if ((used ? setenv(kHeldSignalsVariable, held, 1) : unsetenv(kHeldSignalsVariable)) == 0)
        return true;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    unsetenv(kHeldSignalsVariable);
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    // Before anything is opened: a closed standard descriptor would be given to it.
    HoldStandardDescriptors();
    static const int kTerminationSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    sigset_t held, previous;
    sigemptyset(&held);
    for (int signal : kTerminationSignals)
        sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous);
    // Without it the player would keep them blocked: the start-up goes unprotected instead.
    TellHeldSignals(kTerminationSignals, previous);
    const char *self = argc > 0 ? argv[0] : "qel-player";
    char path[PATH_MAX];
    if (!FindPlayerProgram(self, path, sizeof(path)))
    {
        std::fprintf(stderr, "%s: cannot find the player program '%s'\n", self, kPlayerProgram);
        return 127;
    }
    execv(path, argv);
    const int error = errno;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    std::fprintf(stderr, "%s: cannot run the player program '%s': %s\n", self, path, std::strerror(error));
    return 127;
}
