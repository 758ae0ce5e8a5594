// A process that has used up its file descriptors, for the tests of the readers: a file that
// is there but cannot be opened (EMFILE), as an input/output error or a permission makes it.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// While it lives, every open of the process fails with EMFILE: the descriptor limit is
// lowered to the lowest free descriptor. Files opened before stay open. The sanitizer
// build's first check of a virtual call of a type needs a descriptor of its own (it would
// report an invalid object): a test runs its calls once before, with descriptors left.
class NoDescriptorsLeft
{
  public:
    NoDescriptorsLeft()
    {
        getrlimit(RLIMIT_NOFILE, &previous);
        const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest < 0)
            return;
        close(lowest);
        struct rlimit limit = previous;
        limit.rlim_cur = (rlim_t)lowest;
        lowered = setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~NoDescriptorsLeft() { Restore(); }
    NoDescriptorsLeft(const NoDescriptorsLeft &) = delete;
    NoDescriptorsLeft &operator=(const NoDescriptorsLeft &) = delete;

    // False when the limit could not be lowered: the test cannot show what it wants.
    bool IsInEffect() const { return lowered; }
    void Restore()
    {
        if (lowered)
            setrlimit(RLIMIT_NOFILE, &previous);
        lowered = false;
    }

  private:
    struct rlimit previous;
    bool lowered = false;
};
