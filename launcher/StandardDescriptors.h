// The standard descriptors 0, 1 and 2 held open before the player opens anything of its own.
#pragma once

#include <fcntl.h>
#include <unistd.h>

// A program started with one of them closed (`exec 2>&-`, as some launchers and service
// managers start programs) would give the number to the next file it opens: the wake-up pipe,
// the sound file, the log, and every line written to standard error would land in it. Each
// closed one is opened on /dev/null, as OpenSSH and git do, and stays open across exec, so
// that the player program and what it starts find them too. Where /dev/null cannot be opened
// (a chroot without it), a path-only descriptor of the root folder holds the number: reads and
// writes through it fail, and nothing reaches a file. Only system calls, no library state: it
// runs before the program's libraries and static objects are initialised.
inline void HoldStandardDescriptors()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
    {
        if (fcntl(descriptor, F_GETFD) >= 0)
            continue;
        int held = open("/dev/null", O_RDWR | O_NOCTTY);
        if (held < 0)
            held = open("/", O_PATH | O_DIRECTORY);
        if (held < 0)
            return;
        // The lowest free number: this one, the lower ones being open.
        if (held != descriptor)
        {
            dup2(held, descriptor);
            close(held);
        }
    }
}
