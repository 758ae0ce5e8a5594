// QMBINConnection: one peer link of the multiplayer protocol and its send queues.
// Not yet: no socket, no receiving and no system-message frames: what is given only waits.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Mutex.h"

// A system message waiting to be written as a frame: its kind and three values.
struct QMBINSystemMessage
{
    u32 kind;
    u32 values[3];
};

// The send operations may be called from any thread: each queue is taken under the
// connection's own lock. The states are set by the connection manager.
class QMBINConnection
{
  public:
    enum Flags : u32
    {
        // The peer joined this device's game.
        kFlagJoined = 2,
    };

    QMBINConnection();
    ~QMBINConnection();
    QMBINConnection(const QMBINConnection &) = delete;
    QMBINConnection &operator=(const QMBINConnection &) = delete;

    // A message frame for one user.
    bool SendData(u32 length, const void *bytes);
    // A frame relayed to the users behind the connection.
    bool SendFrame(u32 length, const void *bytes);
    // A voice stream frame, on its own queue.
    bool SendStreamData(u32 length, const void *bytes);
    // Queues the message for its frame; false when the queue cannot grow.
    bool SendSystemMessage(u32 kind, u32 a, u32 b, u32 c);

    // Copies of the queues, taken under the lock (the network thread and the tests read them).
    void CopySendQueue(Buffer &out);
    void CopyStreamSendQueue(Buffer &out);
    void CopySystemMessages(Array<QMBINSystemMessage> &out);

    bool IsOpen() const { return open != 0; }
    bool IsClosing() const { return closing != 0; }
    bool IsLoopback() const { return loopback != 0; }
    bool IsJoined() const { return (flags & kFlagJoined) != 0; }
    void SetOpen(bool value) { open = value ? 1 : 0; }
    void SetClosing(bool value) { closing = value ? 1 : 0; }
    void SetLoopback(bool value) { loopback = value ? 1 : 0; }
    void SetJoined(bool value) { flags = value ? (flags | kFlagJoined) : (flags & ~u32(kFlagJoined)); }
    // The link's progress: above 1 once the server answered this device.
    u32 GetState() const { return state; }
    void SetState(u32 value) { state = value; }

  private:
    bool Queue(Buffer &queue, u32 length, const void *bytes);

    Mutex sendMutex;
    Buffer sendQueue;
    Buffer streamSendQueue;
    Array<QMBINSystemMessage> systemMessages;
    u32 flags;
    u32 state;
    u8 open;
    u8 closing;
    u8 loopback;
};
