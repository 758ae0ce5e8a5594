// QMBINConnectionManager: the connection list and tables, the record peeks and the frame
// builders.
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"

#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"

namespace
{
// A reader over the whole record at `offset` past its size word, and its kind; false when
// the record is not whole or has no kind byte.
bool OpenRecord(const Buffer &records, u32 offset, MessageRecord::Reader &in, u8 &kind)
{
    const u32 size = MessageRecord::RecordSize(records, offset);
    if (size < 3)
        return false;
    in = MessageRecord::Reader(records.GetData(), offset + 2, offset + size);
    return in.U8(kind);
}
} // namespace

bool PeekMessageTarget(const Buffer &records, u32 offset, u32 *userID, u32 *sceneID)
{
    MessageRecord::Reader in(nullptr, 0, 0);
    u8 kind = 0;
    u32 target = 0;
    if (!OpenRecord(records, offset, in, kind) || !in.U32(target))
        return false;
    if (kind == MessageQueue::kKindUserEvent)
    {
        if (userID)
            *userID = target;
        return true;
    }
    if (kind == MessageQueue::kKindSceneEvent)
    {
        if (sceneID)
            *sceneID = target;
        return true;
    }
    return false;
}

u32 PeekUserEventHandler(const Buffer &records, u32 offset, String &name, u8 *argumentCount)
{
    MessageRecord::Reader in(nullptr, 0, 0);
    u8 kind = 0;
    u32 target = 0;
    u8 count = 0;
    u8 tag = 0;
    MessageRecord::Value model;
    MessageRecord::Value handler;
    if (!OpenRecord(records, offset, in, kind) || kind != MessageQueue::kKindUserEvent || !in.U32(target) ||
        !MessageRecord::DecodeValue(in, MessageQueue::kTagString, model) || !in.U8(count) || count == 0 ||
        !in.U8(tag) || tag != MessageQueue::kTagString || !MessageRecord::DecodeValue(in, tag, handler))
        return 0;
    // Both names are read as texts: each must end inside the record.
    if (!model.terminated || !handler.terminated)
        return 0;
    name.Clear();
    name.AppendBytes(model.characters, model.text);
    name.AppendBytes(handler.characters, handler.text);
    if (argumentCount)
        *argumentCount = count;
    return in.at;
}

QMBINConnectionManager::QMBINConnectionManager()
    : mainConnection(nullptr), frameMagic(QMBINFrame::kClientMagic), serving(0)
{
}

QMBINConnectionManager::~QMBINConnectionManager()
{
    CloseSessionConnections();
    connections.Clear(true);
    userConnections.Clear(true);
    streamConnections.Clear(true);
}

QMBINConnection *QMBINConnectionManager::CreateConnection()
{
    QMBINConnection *connection = QEL_NEW(QMBINConnection, kMemNetwork);
    if (!connection)
        return nullptr;
    connectionsMutex.Lock();
    const bool added = connections.Add(connection) != kNoIndex;
    connectionsMutex.Unlock();
    if (!added)
    {
        QEL_DELETE(connection);
        return nullptr;
    }
    return connection;
}

void QMBINConnectionManager::SetServerConnection(QMBINConnection *connection)
{
    mainConnection = connection;
}

void QMBINConnectionManager::CloseSessionConnections()
{
    connectionsMutex.Lock();
    for (u32 i = 0; i < connections.count; ++i)
        QEL_DELETE(connections.items[i]);
    connections.Clear(false);
    userConnections.Clear(false);
    streamConnections.Clear(false);
    mainConnection = nullptr;
    connectionsMutex.Unlock();
}

bool QMBINConnectionManager::HasUserConnection(u32 userID)
{
    u32 index = 0;
    connectionsMutex.Lock();
    const bool found = userConnections.Find(userID, index);
    connectionsMutex.Unlock();
    return found;
}

QMBINConnection *QMBINConnectionManager::FindLive(HashTable<u32, QMBINConnection *, kMemNetwork> &table,
                                                  u32 userID)
{
    connectionsMutex.Lock();
    QMBINConnection **slot = table.FindValue(userID);
    QMBINConnection *connection = slot && *slot && !(*slot)->IsClosing() ? *slot : nullptr;
    connectionsMutex.Unlock();
    return connection;
}

QMBINConnection *QMBINConnectionManager::GetUserConnection(u32 userID)
{
    return FindLive(userConnections, userID);
}

QMBINConnection *QMBINConnectionManager::GetDirectConnection(u32 userID)
{
    return FindLive(streamConnections, userID);
}

bool QMBINConnectionManager::SetEntry(HashTable<u32, QMBINConnection *, kMemNetwork> &table,
                                      QMBINConnection *connection, u32 userID)
{
    connectionsMutex.Lock();
    const bool stored = table.SetValue(userID, connection) || table.Add(userID, connection);
    connectionsMutex.Unlock();
    return stored;
}

bool QMBINConnectionManager::SetUserConnection(QMBINConnection *connection, u32 userID)
{
    return SetEntry(userConnections, connection, userID);
}

bool QMBINConnectionManager::SetDirectConnection(QMBINConnection *connection, u32 userID)
{
    return SetEntry(streamConnections, connection, userID);
}

void QMBINConnectionManager::RemoveUser(u32 userID)
{
    connectionsMutex.Lock();
    userConnections.Remove(userID);
    streamConnections.Remove(userID);
    connectionsMutex.Unlock();
}

bool QMBINConnectionManager::AppendHeader(Buffer &out, u8 letter, u32 length, u32 id1, u32 id2) const
{
    return out.Append(frameMagic.GetCharCount(), frameMagic.GetBuffer()) && out.AppendU8(letter) &&
           out.AppendU32(length) && out.AppendU32(id1) && out.AppendU32(id2);
}

bool QMBINConnectionManager::BuildMessageFrame(const Buffer &records, u32 &readOffset, u32 senderID,
                                               u32 targetID, Buffer *out)
{
    const u32 size = MessageRecord::RecordSize(records, readOffset);
    if (size < 3)
        return false;
    const u8 *record = records.GetData() + readOffset;
    const u8 kind = record[2];
    if (kind != MessageQueue::kKindUserEvent && kind != MessageQueue::kKindSceneEvent)
        return false;
    if (out)
    {
        out->SetSize(0);
        const u8 letter = kind == MessageQueue::kKindUserEvent ? QMBINFrame::kLetterMessage
                                                               : QMBINFrame::kLetterSceneMessage;
        // Half a frame would be taken for a whole one by the peer.
        if (!AppendHeader(*out, letter, size, senderID, targetID) || !out->Append(size, record))
        {
            out->SetSize(0);
            return false;
        }
        if (kind == MessageQueue::kKindSceneEvent)
            return false;
    }
    readOffset += size;
    return true;
}

bool QMBINConnectionManager::BuildStreamFrame(const Buffer *data, u32 senderID, u32 id2, u32 format,
                                              Buffer &out)
{
    if (!data)
        return true;
    streamScratch.SetSize(0);
    const u32 dataSize = data->GetSize();
    if (!Buffer::AppendBuffer(streamScratch, *data) ||
        u64(dataSize) + 8 + QMBINFrame::kHeaderSize > 0xFFFFFFFFu)
        return false;
    out.SetSize(0);
    if (!AppendHeader(out, QMBINFrame::kLetterStream, dataSize + 8, senderID, id2) ||
        !out.AppendU32(dataSize) || !out.AppendU32(format) || !out.Append(dataSize, streamScratch.GetData()))
    {
        out.SetSize(0);
        return false;
    }
    return true;
}
