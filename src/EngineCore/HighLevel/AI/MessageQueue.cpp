// MessageQueue: building, delaying and flushing AI event records.
#include "EngineCore/HighLevel/AI/MessageQueue.h"

#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
u16 ReadU16(const u8 *bytes)
{
    return (u16)(bytes[0] | (bytes[1] << 8));
}

void StoreU16(u8 *bytes, u16 value)
{
    bytes[0] = (u8)value;
    bytes[1] = (u8)(value >> 8);
}

bool AppendU32(Buffer &buffer, u32 value)
{
    const u8 bytes[4] = {(u8)value, (u8)(value >> 8), (u8)(value >> 16), (u8)(value >> 24)};
    return buffer.Append(4, bytes);
}

bool AppendString(Buffer &buffer, const char *text)
{
    const u32 length = (u32)std::strlen(text) + 1;
    return AppendU32(buffer, length) && buffer.Append(length, text);
}

// Bytes a record takes: its u16 size word and the rest.
u32 RecordSize(const Buffer &buffer, u32 offset)
{
    if (offset + 2 > buffer.GetSize())
        return 0;
    const u32 size = 2u + ReadU16(buffer.GetData() + offset);
    return offset + size <= buffer.GetSize() ? size : 0;
}
} // namespace

MessageQueue::MessageQueue()
    : readPosition(0), delayedCount(0), argumentCount(0), maxMessagesPerFrame(kDefaultMaxMessagesPerFrame),
      prioritizeBounces(false), flushing(false), recordHook(nullptr), recordHookUser(nullptr)
{
}

MessageQueue::~MessageQueue() {}

void MessageQueue::Clear()
{
    records.Empty(false);
    readPosition = 0;
    delayed.Empty(false);
    delayedCount = 0;
    arguments.Empty(false);
    argumentCount = 0;
}

bool MessageQueue::PushStringArgument(const char *text)
{
    const u8 tag = kTagString;
    if (!text || !arguments.Append(1, &tag) || !AppendString(arguments, text))
        return false;
    ++argumentCount;
    return true;
}

bool MessageQueue::PushNumberArgument(f32 value)
{
    const u8 tag = kTagNumber;
    if (!arguments.Append(1, &tag) || !AppendU32(arguments, Math::FloatToBits(value)))
        return false;
    ++argumentCount;
    return true;
}

bool MessageQueue::PushBooleanArgument(bool value)
{
    const u8 bytes[2] = {kTagBoolean, u8(value ? 1 : 0)};
    if (!arguments.Append(2, bytes))
        return false;
    ++argumentCount;
    return true;
}

bool MessageQueue::PushObjectArgument(Object *object)
{
    const u8 tag = kTagObject;
    if (!arguments.Append(1, &tag) || !AppendU32(arguments, object ? object->GetID() : 0))
        return false;
    ++argumentCount;
    return true;
}

bool MessageQueue::BuildRecord(Buffer &out, u32 target, const char *modelName, u32 kind)
{
    const u32 start = out.GetSize();
    const u8 head[3] = {0, 0, (u8)kind};
    const u8 count = (u8)argumentCount;
    const bool written = argumentCount <= 255 && out.Append(3, head) && AppendU32(out, target) &&
                         AppendString(out, modelName ? modelName : "") && out.Append(1, &count) &&
                         out.Append(arguments.GetSize(), arguments.GetData());
    const u32 rest = out.GetSize() - start - 2;
    if (!written || rest > 0xFFFF)
    {
        out.SetSize(start);
        return false;
    }
    StoreU16(out.GetData() + start, (u16)rest);
    return true;
}

bool MessageQueue::SendMessage(u32 target, const char *modelName, u32 kind)
{
    const bool queued = BuildRecord(records, target, modelName, kind);
    arguments.Empty(false);
    argumentCount = 0;
    return queued;
}

bool MessageQueue::PostMessage(u32 target, const char *modelName, u32 kind, f32 delay)
{
    const u32 start = delayed.GetSize();
    bool queued = delayed.Append(sizeof(delay), &delay) && BuildRecord(delayed, target, modelName, kind);
    if (queued)
        ++delayedCount;
    else
        delayed.SetSize(start);
    arguments.Empty(false);
    argumentCount = 0;
    return queued;
}

void MessageQueue::AdvanceDelayedMessages(f32 dt)
{
    u32 offset = 0;
    while (offset + sizeof(f32) < delayed.GetSize())
    {
        u8 *entry = delayed.GetData() + offset;
        const u32 size = RecordSize(delayed, offset + sizeof(f32));
        if (size == 0)
            break;
        f32 left;
        std::memcpy(&left, entry, sizeof(left));
        left -= dt;
        if (left >= 0.0f)
        {
            std::memcpy(entry, &left, sizeof(left));
            offset += sizeof(f32) + size;
            continue;
        }
        // Due: the record moves to the immediate queue (it stays delayed when that fails).
        if (records.Append(size, entry + sizeof(f32)))
        {
            delayed.Erase(offset, offset + sizeof(f32) + size);
            --delayedCount;
        }
        else
        {
            offset += sizeof(f32) + size;
        }
    }
}

u32 MessageQueue::GetRecordSizeAtReadPosition() const
{
    return RecordSize(records, readPosition);
}

void MessageQueue::Flush()
{
    const bool wasFlushing = flushing;
    flushing = true;
    u32 delivered = 0;
    while (delivered < maxMessagesPerFrame)
    {
        const u32 size = GetRecordSizeAtReadPosition();
        if (size == 0)
            break;
        ++delivered;
        const u32 position = readPosition;
        if (recordHook && recordHook(this, recordHookUser) != 0)
        {
            // A hook that consumed the record without moving on must not see it again.
            if (readPosition == position)
                readPosition += size;
            continue;
        }
        // Delivery to the target's AI handlers belongs to the script runtime; without it
        // the record is consumed here.
        readPosition += size;
    }
    // What was read leaves the buffer; what the cap left waits for the next flush.
    records.DropFront(readPosition);
    readPosition = 0;
    flushing = wasFlushing;
}

template <typename Visit> void MessageQueue::VisitRecords(Buffer &buffer, u32 start, u32 lead, Visit visit)
{
    u32 offset = start;
    for (;;)
    {
        const u32 size = RecordSize(buffer, offset + lead);
        // The kind byte and the target word follow the size word.
        if (size < 7)
            break;
        u8 *record = buffer.GetData() + offset + lead;
        u32 target;
        std::memcpy(&target, record + 3, sizeof(target));
        if (visit(record[2], target))
            std::memcpy(record + 3, &target, sizeof(target));
        offset += lead + size;
    }
}

void MessageQueue::ReplaceUserID(u32 oldID, u32 newID)
{
    auto retarget = [oldID, newID](u8 kind, u32 &target)
    {
        if (((kind & 0x10) == 0 && kind != kKindSceneEvent) || target != oldID)
            return false;
        target = newID;
        return true;
    };
    VisitRecords(records, readPosition, 0, retarget);
    VisitRecords(delayed, 0, sizeof(f32), retarget);
}

void MessageQueue::OnObjectDestroyed(Object *object)
{
    if (!object)
        return;
    const u32 id = object->GetID();
    auto forget = [id](u8 kind, u32 &target)
    {
        if (kind >= 16 || target != id)
            return false;
        target = 0;
        return true;
    };
    VisitRecords(records, readPosition, 0, forget);
    VisitRecords(delayed, 0, sizeof(f32), forget);
}

namespace
{
bool IsObjectMessage(u8 kind)
{
    return kind == MessageQueue::kKindObjectEvent || kind == MessageQueue::kKindObjectStateChange ||
           kind == MessageQueue::kKindObjectVariableSet;
}

// Moves the object records of one queue (each behind `lead` bytes of time left, or none)
// to `out` with their time left; what cannot be appended stays queued. Returns how many
// moved.
u32 MoveObjectRecords(Buffer &queue, u32 start, u32 lead, Buffer &out)
{
    u32 moved = 0;
    u32 offset = start;
    for (;;)
    {
        const u32 size = RecordSize(queue, offset + lead);
        if (size < 3)
            break;
        const u8 *entry = queue.GetData() + offset;
        f32 left = 0.0f;
        if (lead)
            std::memcpy(&left, entry, sizeof(left));
        if (!IsObjectMessage(entry[lead + 2]) || !out.Reserve(out.GetSize() + sizeof(left) + size))
        {
            offset += lead + size;
            continue;
        }
        out.Append(sizeof(left), &left);
        out.Append(size, entry + lead);
        queue.Erase(offset, offset + lead + size);
        ++moved;
    }
    return moved;
}
} // namespace

bool MessageQueue::ExtractObjectMessages(Buffer &out)
{
    out.Empty(false);
    if (flushing)
        return false;
    MoveObjectRecords(records, readPosition, 0, out);
    delayedCount -= MoveObjectRecords(delayed, 0, sizeof(f32), out);
    return true;
}

void MessageQueue::PostRecords(Buffer &parked)
{
    u32 offset = 0;
    for (;;)
    {
        const u32 size = RecordSize(parked, offset + sizeof(f32));
        if (size == 0)
            break;
        const u8 *entry = parked.GetData() + offset;
        f32 due;
        std::memcpy(&due, entry, sizeof(due));
        // Before the first delayed record due later; records due at the same time keep
        // their order.
        u32 at = 0;
        for (;;)
        {
            const u32 queuedSize = RecordSize(delayed, at + sizeof(f32));
            if (queuedSize == 0)
                break;
            f32 left;
            std::memcpy(&left, delayed.GetData() + at, sizeof(left));
            if (left > due)
                break;
            at += sizeof(f32) + queuedSize;
        }
        if (delayed.InsertAt(sizeof(f32) + size, entry, at))
            ++delayedCount;
        offset += sizeof(f32) + size;
    }
    parked.Empty(false);
}

void MessageQueue::SetRecordHook(RecordHook hook, void *user)
{
    recordHook = hook;
    recordHookUser = hook ? user : nullptr;
}
