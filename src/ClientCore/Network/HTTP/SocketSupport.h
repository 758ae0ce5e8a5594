// SocketSupport: the small socket steps that the HTTP client and the multiplayer
// connections share: closing, the would-block test, a wait that a stop request ends, and
// the wake event that lets a thread's owner end its wait at once.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Types.h"

namespace SocketSupport
{
// Shuts both directions down and closes; the descriptor becomes -1.
void Close(s32 &socket);
// The last socket call failed only because it would have waited.
bool WouldBlock();
// Waits at most `milliseconds` for the socket to be ready for `events`, in slices short
// enough that a stop asked meanwhile ends the wait within a few milliseconds. True when
// ready (or in error: the next call on it tells).
bool WaitReady(s32 socket, short events, s32 milliseconds, const std::atomic<u8> &stop);

// A descriptor that a thread polls beside its sockets so that another thread can end the
// poll at once; -1 when none can be made (the poll then ends by its own time-out).
s32 OpenWakeEvent();
void SignalWakeEvent(s32 event);
// Takes back every signal given, after the poll reported it.
void ClearWakeEvent(s32 event);
void CloseWakeEvent(s32 &event);
} // namespace SocketSupport
