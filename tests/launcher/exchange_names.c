/* Another user's hand in a folder that user may write: exchanges the names FIRST and SECOND
   of FOLDER (renameat2 with RENAME_EXCHANGE, one atomic step) again and again, as fast as it
   can, until the file STOP exists or SECONDS seconds have passed, always an even count of
   times, so that each name is left as it was. Once the first exchange is made it creates the
   file READY, so that whoever waits on it knows the names are moving; at the end it prints
   the count of exchanges made. Used by exchange_race_test.sh.
   Usage: exchange_names FOLDER FIRST SECOND SECONDS READY STOP */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

int main(int argc, char **argv)
{
    if (argc != 7)
    {
        fprintf(stderr, "usage: %s FOLDER FIRST SECOND SECONDS READY STOP\n", argv[0]);
        return 2;
    }
    const int folder = open(argv[1], O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
    {
        fprintf(stderr, "cannot open %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    const time_t end = time(NULL) + atol(argv[4]);
    unsigned long count = 0;
    for (int stopping = 0; !stopping || (count & 1) != 0;)
    {
        /* The raw call: a C library older than 2.28 has no wrapper. */
        if (syscall(SYS_renameat2, folder, argv[2], folder, argv[3], RENAME_EXCHANGE) != 0)
        {
            fprintf(stderr, "cannot exchange %s and %s after %lu exchanges: %s\n", argv[2], argv[3], count,
                    strerror(errno));
            return 1;
        }
        if (++count == 1)
        {
            const int ready = open(argv[5], O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (ready >= 0)
                close(ready);
        }
        /* Looked at now and then: the exchanges themselves are the point. */
        if ((count & 1023) == 0)
            stopping = time(NULL) >= end || access(argv[6], F_OK) == 0;
    }
    printf("%lu exchanges\n", count);
    return 0;
}
