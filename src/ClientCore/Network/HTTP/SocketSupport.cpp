// SocketSupport: closing, waiting and waking.
#include "ClientCore/Network/HTTP/SocketSupport.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The longest slice of a wait before the stop request is looked at again.
constexpr s32 kWaitSliceMs = 5;
} // namespace

void SocketSupport::Close(s32 &socket)
{
    if (socket < 0)
        return;
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    // Resetting the caller's variable makes a second Close return at the check above, instead of
    // closing a number the system may have given to another descriptor by then.
    socket = -1;
}

bool SocketSupport::WouldBlock()
{
    // errno must still be that of the failed call, so no other system call may come in between.
    // EINTR counts as well, since an interrupted call can simply be repeated.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

bool SocketSupport::WaitReady(s32 socket, short events, s32 milliseconds, const std::atomic<u8> &stop)
{
    for (s32 waited = 0; waited < milliseconds && !stop.load(); waited += kWaitSliceMs)
    {
        pollfd entry = {socket, events, 0};
        // The last slice is cut to what remains: 12 ms are waited as 5, 5 and 2.
        const s32 slice = milliseconds - waited < kWaitSliceMs ? milliseconds - waited : kWaitSliceMs;
        const int ready = ::poll(&entry, 1, slice);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

s32 SocketSupport::OpenWakeEvent()
{
    return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void SocketSupport::SignalWakeEvent(s32 event)
{
    const u64 one = 1;
    if (event >= 0)
        (void)!::write(event, &one, sizeof(one));
}

void SocketSupport::ClearWakeEvent(s32 event)
{
    // One read takes the whole counter and sets it to zero, however many signals were added.
    u64 count = 0;
    if (event >= 0)
        (void)!::read(event, &count, sizeof(count));
}

void SocketSupport::CloseWakeEvent(s32 &event)
{
    if (event >= 0)
        ::close(event);
    event = -1;
}
