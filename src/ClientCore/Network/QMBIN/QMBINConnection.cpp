// QMBINConnection: the send queues under the connection's lock.
#include "ClientCore/Network/QMBIN/QMBINConnection.h"

QMBINConnection::QMBINConnection() : flags(0), state(0), open(0), closing(0), loopback(0) {}

QMBINConnection::~QMBINConnection()
{
    systemMessages.Clear(true);
}

bool QMBINConnection::Queue(Buffer &queue, u32 length, const void *bytes)
{
    if (!bytes || length == 0)
        return false;
    sendMutex.Lock();
    const bool queued = queue.Append(length, bytes);
    sendMutex.Unlock();
    return queued;
}

bool QMBINConnection::SendData(u32 length, const void *bytes)
{
    return Queue(sendQueue, length, bytes);
}

bool QMBINConnection::SendFrame(u32 length, const void *bytes)
{
    return Queue(sendQueue, length, bytes);
}

bool QMBINConnection::SendStreamData(u32 length, const void *bytes)
{
    return Queue(streamSendQueue, length, bytes);
}

bool QMBINConnection::SendSystemMessage(u32 kind, u32 a, u32 b, u32 c)
{
    const QMBINSystemMessage message = {kind, {a, b, c}};
    sendMutex.Lock();
    const bool queued = systemMessages.Add(message) != kNoIndex;
    sendMutex.Unlock();
    return queued;
}

void QMBINConnection::CopySendQueue(Buffer &out)
{
    sendMutex.Lock();
    out.SetSize(0);
    Buffer::AppendBuffer(out, sendQueue);
    sendMutex.Unlock();
}

void QMBINConnection::CopyStreamSendQueue(Buffer &out)
{
    sendMutex.Lock();
    out.SetSize(0);
    Buffer::AppendBuffer(out, streamSendQueue);
    sendMutex.Unlock();
}

void QMBINConnection::CopySystemMessages(Array<QMBINSystemMessage> &out)
{
    sendMutex.Lock();
    out.Clear(false);
    for (u32 i = 0; i < systemMessages.count; ++i)
        out.Add(systemMessages.items[i]);
    sendMutex.Unlock();
}
