/* A library whose initialisation takes a second, preloaded into the player by
   early_signal_test.sh: it runs after the player's first code and before the rest of its
   start-up, and says when it begins by creating the file that QEL_TEST_STARTING_MARKER names. */
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

__attribute__((constructor)) static void StartSlowly(void)
{
    const char *marker = getenv("QEL_TEST_STARTING_MARKER");
    if (marker)
    {
        int fd = open(marker, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
    }
    /* A signal's handler cuts the sleep short: the rest of it is slept. */
    struct timespec wait = {1, 0};
    while (nanosleep(&wait, &wait) != 0)
    {
    }
}
