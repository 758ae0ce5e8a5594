// A disk that fills, and a process killed in the middle of a write, for the tests of the
// writers: the file size limit (RLIMIT_FSIZE) stops every write at a byte the test chooses.
#pragma once

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// While it lives, writes past `bytes` into any file of the process fail with EFBIG, as on a
// full disk (SIGXFSZ, which would end the process, is ignored).
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        struct rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    struct rlimit previous;
    void (*previousHandler)(int);
};

// Runs `write` in a child process that the system kills (SIGXFSZ) at the first byte it
// writes past `bytes`, as a kill at that moment would. The child's pid, for the names of
// the files it leaves; -1 when the child was not killed that way.
template <typename Write> pid_t RunKilledAtByte(rlim_t bytes, Write write)
{
    const pid_t child = fork();
    if (child == 0)
    {
        struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        write();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFSIGNALED(status) ||
        WTERMSIG(status) != SIGXFSZ)
        return -1;
    return child;
}

// The pid of a process that has ended: nothing runs under it (until the system reuses it).
inline pid_t EndedProcessId()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}
