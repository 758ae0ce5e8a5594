// Writers run in a child process: as an unprivileged user (the tests run as root, whom no
// permission stops), or with one system call made to fail or to kill the process, as a
// failing disk or a kill at that very call would.
#pragma once

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The user the unprivileged child runs as when the test runs as root: nobody.
const uid_t kTestUnprivilegedId = 65534;

// What a child's function answered (0 to 255), or -1 when the child did not end by itself.
template <typename Run> int RunInChild(Run run, bool unprivileged)
{
    const pid_t child = fork();
    if (child == 0)
    {
        if (unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kTestUnprivilegedId) != 0 ||
             setuid(kTestUnprivilegedId) != 0))
            _exit(255);
        _exit(run() & 0xFF);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs `run` as an unprivileged user: nobody when the test runs as root, else the test's own
// user. Its answer, or -1.
template <typename Run> int RunUnprivileged(Run run)
{
    return RunInChild(run, true);
}

#if defined(__x86_64__)
const unsigned kTestAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
const unsigned kTestAuditArch = AUDIT_ARCH_AARCH64;
#else
const unsigned kTestAuditArch = 0;
#endif

// From now on, in this process, the system call `number` fails with `error`, or, with an
// error of 0, kills the process as a kill at that call would; with a `descriptor` of 0 or more
// only when its first argument is that descriptor. False when the system cannot filter calls.
inline bool FailSystemCall(long number, int error, int descriptor = -1)
{
    if (!kTestAuditArch)
        return false;
    const unsigned action = error ? (SECCOMP_RET_ERRNO | (unsigned)error) : SECCOMP_RET_KILL_PROCESS;
    const unsigned char skipDescriptor = descriptor < 0 ? 2 : 0;
    struct sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kTestAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (unsigned)number, 0, 4),
        BPF_JUMP(BPF_JMP | BPF_JA, skipDescriptor, 0, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (unsigned)descriptor, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, action),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog filter = {(unsigned short)(sizeof(program) / sizeof(program[0])), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// A descriptor closed when the test's scope ends, however it ends (a failed ASSERT returns
// early): a child reading the other end of the pipe then sees its end instead of waiting for
// ever.
class ScopedDescriptor
{
  public:
    explicit ScopedDescriptor(int descriptor) : descriptor(descriptor) {}
    ~ScopedDescriptor()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    ScopedDescriptor(const ScopedDescriptor &) = delete;
    ScopedDescriptor &operator=(const ScopedDescriptor &) = delete;
    int Get() const { return descriptor; }

  private:
    int descriptor;
};

// The descriptor the next open of this process gets (the lowest free one, while no other
// thread opens files).
inline int NextDescriptor()
{
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0)
        close(probe);
    return probe;
}
