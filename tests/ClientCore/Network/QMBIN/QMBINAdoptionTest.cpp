// The serving player's adoption of the sockets its listener accepted, when memory runs out:
// each socket is closed once, whichever allocation of its adoption fails.
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <gtest/gtest.h>

#include "ClientCore/Network/QMBIN/QMBINTestGame.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// The descriptor whose closes are counted, how often it was closed and how often a close
// of it failed (it was no longer open).
std::atomic<int> watchedDescriptor{-1};
std::atomic<int> watchedCloses{0};
std::atomic<int> failedCloses{0};

class QMBINAdoptionTest : public qmbintest::GameFixture
{
};
} // namespace

// Every close of this test program comes here and goes on to the system: a descriptor
// closed twice is closed the second time under whoever was given its number meanwhile.
extern "C" int close(int fd)
{
    const long result = syscall(SYS_close, fd);
    if (fd == watchedDescriptor.load())
    {
        ++watchedCloses;
        if (result != 0)
            ++failedCloses;
    }
    return int(result);
}

// A connection that could not be listed was destroyed with the accepted socket in it, and
// the update closed that socket again: close(4) = 0, then close(4) = -1 EBADF, or a file
// another thread had opened meanwhile closed under it.
TEST_F(QMBINAdoptionTest, AnAcceptedSocketIsClosedOnceWhicheverAllocationOfItsAdoptionFails)
{
    // A manager of its own, with an empty list: its first adoption allocates the connection,
    // then the list's block.
    QMBINConnectionManager serving;
    serving.SetNetworkManager(&network);
    u32 failures = 0;
    bool adopted = false;
    for (u32 skip = 0; skip < 32 && !adopted; ++skip)
    {
        SCOPED_TRACE("allocation " + std::to_string(skip) + " fails");
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ASSERT_TRUE(serving.AddPendingSocket(pair[0]));
        watchedCloses = 0;
        failedCloses = 0;
        watchedDescriptor = pair[0];
        Memory::FailNextAllocations(1, skip);
        serving.Update();
        Memory::FailNextAllocations(0);
        watchedDescriptor = -1;
        adopted = serving.GetConnectionCount() == 1;
        EXPECT_EQ(serving.GetPendingSocketCount(), 0u);
        EXPECT_EQ(failedCloses.load(), 0) << "closed when it was no longer open";
        if (adopted)
        {
            EXPECT_EQ(watchedCloses.load(), 0) << "the adopted connection keeps its socket";
        }
        else
        {
            ++failures;
            EXPECT_EQ(watchedCloses.load(), 1);
            char byte = 0;
            EXPECT_EQ(::recv(pair[1], &byte, 1, MSG_DONTWAIT), 0) << "the peer sees its link end";
        }
        ::close(pair[1]);
    }
    EXPECT_TRUE(adopted);
    EXPECT_GE(failures, 2u) << "the connection and the list's block each failed once";
}
