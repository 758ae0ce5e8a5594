// MessageQueue: building, posting, advancing and flushing AI message records.
#include "EngineCore/HighLevel/AI/MessageQueue.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/ByteOrder.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"

using MessageRecord::Reader;
using MessageRecord::RecordSize;

namespace
{
// Packs AI messages into byte records that name their target by number, queues them, and later
// hands them to the model instance they name. Push calls gather arguments in one shared buffer,
// which the next SendMessage or PostMessage puts behind a header and then empties, queued or not.
// Immediate records wait for Flush; delayed ones stay sorted by time left until AdvanceDelayed
// moves the due ones to the immediate queue. Flush steps past each record before delivering it, so
// handlers may send or flush again meanwhile. Targets are looked up at delivery, so a record whose
// target is gone has no effect.
constexpr u32 kDelayBytes = sizeof(f32);

// Copied bytewise because an entry can start at any offset, where a direct float read could be
// misaligned. The float keeps the machine's own byte order, while the numbers of the header are
// stored little-endian.
f32 ReadDelay(const u8 *bytes)
{
    f32 value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

void StoreDelay(u8 *bytes, f32 value)
{
    std::memcpy(bytes, &value, sizeof(value));
}

u64 ObjectIdentity(const Object *object)
{
    const u32 sceneID = object->GetScene() ? object->GetScene()->GetID() : 0;
    // The scene ID fills the upper half and the object ID the lower: scene 2 and object 5 give
    // 0x0000000200000005. FindTokenObject and OnObjectDestroyed split it the same way.
    return u64(sceneID) << 32 | object->GetID();
}

// Calls `visit(kind, target bytes)` for every record of a queue whose target is whole;
// delayed records sit behind `lead` bytes of time left.
template <typename Visit> void VisitTargets(Buffer &buffer, u32 lead, Visit visit)
{
    u32 offset = 0;
    for (;;)
    {
        const u32 size = RecordSize(buffer, offset + lead);
        if (size == 0)
            break;
        u8 *record = buffer.GetData() + offset + lead;
        const u8 kind = record[2];
        // A record is a two-byte size word, a kind byte, then the target, which therefore starts
        // at byte 3. The visitor may rewrite the target in place but must not add or remove bytes,
        // as the walk goes on by the size read before the call.
        if (size >= 3 + MessageRecord::TargetBytes(kind))
            visit(kind, record + 3);
        offset += lead + size;
    }
}

bool IsObjectMessage(u8 kind)
{
    // The same kinds with 0x10 set address users and do not match.
    return kind == MessageQueue::kKindObjectEvent || kind == MessageQueue::kKindObjectStateChange ||
           kind == MessageQueue::kKindObjectVariableSet;
}

// Moves the object records of one queue (each behind `lead` bytes of time left, or none)
// to `out` with their time left; what cannot be appended stays queued. Returns how many
// moved.
u32 MoveObjectRecords(Buffer &queue, u32 lead, Buffer &out)
{
    u32 moved = 0;
    u32 offset = 0;
    for (;;)
    {
        const u32 size = RecordSize(queue, offset + lead);
        if (size < 3)
            break;
        const u8 *entry = queue.GetData() + offset;
        // Immediate records store no time; they go out with 0, so that `out` has a single layout,
        // the one PostRecords reads.
        const f32 left = lead ? ReadDelay(entry) : 0.0f;
        // Room for both parts is made first, so `out` never ends in a time without its record.
        if (!IsObjectMessage(entry[lead + 2]) || !out.MakeRoom(kDelayBytes + size))
        {
            offset += lead + size;
            continue;
        }
        u8 delay[kDelayBytes];
        StoreDelay(delay, left);
        out.Append(kDelayBytes, delay);
        out.Append(size, entry + lead);
        // The offset stays where it is, because the erase brings the next record to it. `entry`
        // points into the queue, so both appends must come before this.
        queue.Erase(offset, offset + lead + size);
        ++moved;
    }
    return moved;
}
} // namespace

// A depth of -1 means that no flush runs; the first Flush raises it to 0. Each level has its own
// stretch of flushArguments and its own name buffer, so a nested flush does not overwrite the
// arguments of a handler still running.
MessageQueue::MessageQueue()
    : readOffset(0), delayedCount(0), maxNewMessagesPerFlush(kDefaultMaxNewMessagesPerFlush),
      flushArguments(nullptr), flushNames(), maxDelay(0.0f), argumentCount(0), queueFlags(0), depth(-1),
      insertOffset(0), deliveriesLeft(0), limitReported(false), hook(nullptr), hookUserData(nullptr),
      lastToken(0)
{
    immediate.Reserve(8192);
    delayed.Reserve(8192);
    argumentBytes.Reserve(128);
    headerBytes.Reserve(128);
    // Zeroed values are nil; the destructor frees what the flushes left in them.
    const u32 bytes = kFlushLevels * kMaxArguments * sizeof(AIVariable);
    flushArguments = static_cast<AIVariable *>(Memory::Alloc(bytes, kMemMessages, __FILE__, __LINE__));
    if (flushArguments)
        std::memset(static_cast<void *>(flushArguments), 0, bytes);
}

MessageQueue::~MessageQueue()
{
    if (!flushArguments)
        return;
    // The values live in a raw block, not in a new[] array, so each one is destroyed by hand
    // before the block is freed.
    for (u32 i = 0; i < kFlushLevels * kMaxArguments; ++i)
        flushArguments[i].~AIVariable();
    Memory::Free(flushArguments, kFlushLevels * kMaxArguments * sizeof(AIVariable));
}

// Depth and the object tokens stay. A Flush still running when a handler calls this finds nothing
// left to read, ends, and lowers the depth itself.
void MessageQueue::Clear()
{
    immediate.Empty(false);
    readOffset = 0;
    delayed.Empty(false);
    delayedCount = 0;
    ResetArguments();
    maxDelay = 0.0f;
    queueFlags &= ~kFlagFlushing;
}

void MessageQueue::ResetArguments()
{
    argumentBytes.Empty(false);
    argumentCount = 0;
}

// The head is the tag with its fixed bytes, the tail the characters of a string. A refused
// argument adds neither bytes nor count, so the two stay in step.
bool MessageQueue::PushArgument(u32 headLength, const void *head, u32 tailLength, const void *tail)
{
    // The record stores the count in a single byte, so a 256th argument could not be told from
    // none.
    if (argumentCount == kMaxArguments)
    {
        Log::Warning(kLogScripting, "Too many message arguments (max 255)");
        return false;
    }
    // Copied in place: an event's arguments are pushed one by one, and a call each for room,
    // copy and size would cost more than the bytes.
    const u32 start = argumentBytes.GetSize();
    if (!argumentBytes.MakeRoom(headLength + tailLength))
        return false;
    argumentBytes.SetSize(start + headLength + tailLength);
    u8 *bytes = argumentBytes.GetData() + start;
    std::memcpy(bytes, head, headLength);
    if (tailLength)
        std::memcpy(bytes + headLength, tail, tailLength);
    ++argumentCount;
    return true;
}

bool MessageQueue::PushBooleanArgument(bool value)
{
    const u8 bytes[2] = {kTagBoolean, u8(value ? 1 : 0)};
    return PushArgument(2, bytes, 0, nullptr);
}

bool MessageQueue::PushNumberArgument(f32 value)
{
    u8 bytes[5] = {kTagNumber};
    // The float's bits follow the tag, low byte first: 1.0 is stored as 00 00 80 3F.
    ByteOrder::StoreU32LE(bytes + 1, Math::FloatToBits(value));
    return PushArgument(5, bytes, 0, nullptr);
}

bool MessageQueue::PushStringArgument(const char *text)
{
    // The length counts the NUL, so "hi" has 3 and "" has 1, while a null text is stored as length
    // 0 with no bytes.
    const u64 length = text ? u64(std::strlen(text)) + 1 : 0;
    // No record can hold a longer one.
    if (length > 0xFFFF)
    {
        Log::Warning(kLogScripting, "Message argument too long, dropped");
        return false;
    }
    u8 head[5] = {kTagString};
    ByteOrder::StoreU32LE(head + 1, u32(length));
    return PushArgument(5, head, u32(length), text);
}

bool MessageQueue::PushObjectArgument(Object *object)
{
    u8 bytes[5] = {kTagObject};
    // A null object, or one that could get no token, is stored as 0, for which FindTokenObject
    // returns null.
    ByteOrder::StoreU32LE(bytes + 1, GetObjectToken(object));
    return PushArgument(5, bytes, 0, nullptr);
}

u32 MessageQueue::GetObjectToken(Object *object)
{
    if (!object)
        return 0;
    const u64 identity = ObjectIdentity(object);
    // An object already known keeps its token, so repeated sends do not grow the tables.
    if (u32 *token = objectTokens.FindValue(identity))
        return *token;
    // Tokens only grow, so one never names a second object; 0 stays nil.
    u32 token = lastToken;
    u32 index;
    // After 0xFFFFFFFF the counter wraps to 0, which is skipped, and goes on at 1; tokens still in
    // the table are skipped too.
    do
        ++token;
    while (token == 0 || tokenObjects.Find(token, index));
    if (!tokenObjects.Add(token, identity))
        return 0;
    // Both maps must hold the same pairs, so a failed second add takes back the first. lastToken
    // moves on only when both hold the new token.
    if (!objectTokens.Add(identity, token))
    {
        tokenObjects.Remove(token);
        return 0;
    }
    lastToken = token;
    return token;
}

Object *MessageQueue::FindTokenObject(u32 token) const
{
    u32 index;
    if (token == 0 || !tokenObjects.Find(token, index))
        return nullptr;
    const u64 identity = tokenObjects.values.items[index];
    // The table keeps an identity and no pointer, so the object is looked up anew on each call.
    // One that waits for its destruction counts as gone.
    AIGameHooks *game = AIContext::Get().game;
    Object *object = game ? game->FindObject(u32(identity), u32(identity >> 32)) : nullptr;
    return object && !(object->state & Object::kStateDestroyPending) ? object : nullptr;
}

u32 MessageQueue::MeasureHeader(const char *modelName, u32 kind, u32 &nameLength) const
{
    const u64 length = u64(std::strlen(modelName)) + 1;
    // Size word and kind, target, name length, name with NUL, argument count. An object event for
    // model "Main" takes 3 + 8 + 4 + 5 + 1 = 21 bytes; with 10 argument bytes the size word holds
    // 29 and the whole record has 31.
    const u64 head = 3 + MessageRecord::TargetBytes(u8(kind)) + 4 + length + 1;
    const u64 rest = head - 2 + argumentBytes.GetSize();
    // The size word is 16 bits wide and does not count itself, so the largest record is 65537
    // bytes. The 0 returned for a larger one is never a real header size, and both senders take it
    // as a refusal.
    if (rest > 0xFFFF)
    {
        Log::WarningF(kLogScripting, "Message too large (%llu bytes), dropped", (unsigned long long)rest + 2);
        return 0;
    }
    nameLength = u32(length);
    return u32(head);
}

// Writes exactly the `headSize` bytes that MeasureHeader worked out; the caller puts the argument
// bytes behind them. The order of the fields must match the order in which DeliverRecord reads
// them.
void MessageQueue::WriteHeader(u8 *out, u32 headSize, const void *target, const char *modelName,
                               u32 nameLength, u32 kind) const
{
    const u8 kindByte = u8(kind);
    const u32 rest = headSize - 2 + argumentBytes.GetSize();
    out[0] = u8(rest);
    out[1] = u8(rest >> 8);
    out[2] = kindByte;
    u8 *at = out + 7;
    // Kinds below 16 name an object by scene ID and object ID, which moves the name from byte 7 to
    // byte 11. A null object writes 0 for both, and FindObjectInstance finds nothing for object ID
    // 0.
    if (kindByte < 16)
    {
        const Object *object = static_cast<const Object *>(target);
        ByteOrder::StoreU32LE(out + 3, object && object->GetScene() ? object->GetScene()->GetID() : 0);
        ByteOrder::StoreU32LE(out + 7, object ? object->GetID() : 0);
        at = out + 11;
    }
    else if (kindByte & 0x10)
    {
        AIGameHooks *game = AIContext::Get().game;
        ByteOrder::StoreU32LE(out + 3,
                              target && game ? game->GetUserID(static_cast<const GamePlayer *>(target)) : 0);
    }
    else if (kindByte == kKindSceneEvent)
        ByteOrder::StoreU32LE(out + 3, target ? static_cast<const Scene *>(target)->GetID() : 0);
    else
        ByteOrder::StoreU32LE(out + 3, u32(reinterpret_cast<uintptr_t>(target)));
    ByteOrder::StoreU32LE(at, nameLength);
    std::memcpy(at + 4, modelName, nameLength);
    at[4 + nameLength] = argumentCount;
}

bool MessageQueue::SendMessage(const void *target, const char *modelName, u32 kind)
{
    u32 nameLength = 0;
    const u32 headSize = modelName ? MeasureHeader(modelName, kind, nameLength) : 0;
    const u32 restSize = argumentBytes.GetSize();
    bool queued = headSize != 0 && immediate.MakeRoom(headSize + restSize);
    if (queued)
    {
        // At the end; or, from a handler while prioritize is set, right after the record
        // being delivered and what it sent before.
        u32 at = immediate.GetSize();
        const bool prioritized = (queueFlags & kFlagFlushing) && (queueFlags & kFlagPrioritize);
        // When the wanted place is already the end, the plain append below does the same without
        // shifting anything.
        if (prioritized && readOffset + insertOffset < at)
        {
            at = readOffset + insertOffset;
            queued = immediate.InsertSpace(headSize + restSize, at);
        }
        else
            immediate.SetSize(at + headSize + restSize);
        if (queued)
        {
            u8 *record = immediate.GetData() + at;
            WriteHeader(record, headSize, target, modelName, nameLength, kind);
            if (restSize)
                std::memcpy(record + headSize, argumentBytes.GetData(), restSize);
            // Counted from readOffset, so several prioritized records keep the order they were
            // sent in: with readOffset 100, a first record of 40 bytes goes in at 100 and sets
            // this to 40, and the second goes in at 140.
            if (prioritized)
                insertOffset = at + headSize + restSize - readOffset;
        }
    }
    ResetArguments();
    return queued;
}

// The header is built in headerBytes first, because its place in the sorted queue is known only
// inside InsertDelayed, which then copies time, header and arguments there.
bool MessageQueue::PostMessage(const void *target, const char *modelName, u32 kind, f32 delay)
{
    u32 nameLength = 0;
    const u32 headSize = modelName ? MeasureHeader(modelName, kind, nameLength) : 0;
    headerBytes.Empty(false);
    bool queued = headSize != 0 && headerBytes.MakeRoom(headSize);
    if (queued)
    {
        headerBytes.SetSize(headSize);
        WriteHeader(headerBytes.GetData(), headSize, target, modelName, nameLength, kind);
        queued = InsertDelayed(delay, headSize, headerBytes.GetData(), argumentBytes.GetSize(),
                               argumentBytes.GetData());
    }
    ResetArguments();
    return queued;
}

bool MessageQueue::InsertDelayed(f32 delay, u32 headSize, const u8 *head, u32 restSize, const u8 *rest)
{
    // A delay that is not a number would sit in the sorted queue forever.
    if (std::isnan(delay))
        delay = 0.0f;
    u32 at = delayed.GetSize();
    // maxDelay is an upper bound on the time left of every queued record, so a delay at or above
    // it goes to the end without a walk. AdvanceDelayed lowers the bound together with the
    // records.
    if (delay >= maxDelay)
        maxDelay = delay;
    else
    {
        // Before the first record due later; records due at the same time keep their order.
        at = 0;
        for (;;)
        {
            const u32 size = RecordSize(delayed, at + kDelayBytes);
            // With 1, 2, 2 and 5 seconds queued, a new delay of 2 passes both equal records and
            // stops before the 5.
            if (size == 0 || ReadDelay(delayed.GetData() + at) > delay)
                break;
            at += kDelayBytes + size;
        }
    }
    if (!delayed.MakeRoom(kDelayBytes + headSize + restSize) ||
        !delayed.InsertSpace(kDelayBytes + headSize + restSize, at))
        return false;
    u8 *entry = delayed.GetData() + at;
    StoreDelay(entry, delay);
    std::memcpy(entry + kDelayBytes, head, headSize);
    if (restSize)
        std::memcpy(entry + kDelayBytes + headSize, rest, restSize);
    ++delayedCount;
    return true;
}

bool MessageQueue::AdvanceDelayed(f32 elapsed)
{
    // The queue is sorted, so the due records are a prefix: they move on in order and
    // leave in one cut.
    u32 offset = 0;
    u32 dueEnd = 0;
    u32 due = 0;
    bool inPrefix = true;
    for (;;)
    {
        const u32 size = RecordSize(delayed, offset + kDelayBytes);
        if (size == 0)
            break;
        u8 *entry = delayed.GetData() + offset;
        const f32 left = ReadDelay(entry) - elapsed;
        // Due means below zero, so a record with a delay of 0 waits for the first call with a
        // positive `elapsed`.
        if (inPrefix && left < 0.0f && immediate.MakeRoom(size) &&
            immediate.Append(size, entry + kDelayBytes))
        {
            dueEnd = offset + kDelayBytes + size;
            ++due;
        }
        else
        {
            // Closes the prefix for the rest of the walk. If a due record finds no room, the due
            // ones behind it stay as well, with negative time left, so that a later call still
            // moves them in order.
            inPrefix = false;
            StoreDelay(entry, left);
        }
        offset += kDelayBytes + size;
    }
    if (dueEnd == delayed.GetSize())
        delayed.Empty(false);
    else
        delayed.DropFront(dueEnd);
    delayedCount -= due;
    maxDelay = maxDelay - elapsed > 0.0f ? maxDelay - elapsed : 0.0f;
    return true;
}

u32 MessageQueue::CountImmediateRecords() const
{
    u32 count = 0;
    for (u32 offset = 0;; ++count)
    {
        const u32 size = RecordSize(immediate, offset);
        if (size == 0)
            return count;
        offset += size;
    }
}

// A handler or the hook may call this again while it runs, up to kFlushLevels deep; a deeper call
// returns false and delivers nothing. The outermost level starts at the front of the queue, a
// nested one at readOffset, behind the record being delivered. Delivered records stay in the
// buffer until their level ends, which keeps the offsets of the outer levels valid.
bool MessageQueue::Flush()
{
    if (depth + 1 >= s16(kFlushLevels))
    {
        Log::WarningF(kLogScripting, "Too many recursive events flushing calls (max %d), ignored.",
                      int(kFlushLevels));
        return false;
    }
    ++depth;
    const u32 level = u32(depth);
    // Kept so that the end of a nested flush leaves the flag set for the outer one, whose handler
    // may still send prioritized records.
    const u8 wasFlushing = queueFlags & kFlagFlushing;
    queueFlags |= kFlagFlushing;
    u32 start = level == 0 ? 0 : readOffset;
    if (start > immediate.GetSize())
        start = immediate.GetSize();
    readOffset = start;
    // The whole outermost flush, nested flushes included, delivers the records present at its
    // start and at most the limit more. Were each level to deliver the records present at
    // its own start uncounted, handlers that send themselves two events and flush would
    // double the records at every level, and the flush would never end.
    if (level == 0)
    {
        // With 3 records queued and a limit of 100, at most 103 are delivered. The sum is made in
        // 64 bits, so a very large limit does not wrap.
        deliveriesLeft = u64(CountImmediateRecords()) + maxNewMessagesPerFlush;
        limitReported = false;
    }
    bool stopped = false;
    while (readOffset < immediate.GetSize())
    {
        const u32 at = readOffset;
        if (deliveriesLeft == 0)
        {
            stopped = true;
            break;
        }
        --deliveriesLeft;
        // Each record starts its own run of prioritized sends, directly behind itself.
        insertOffset = 0;
        const u32 size = RecordSize(immediate, at);
        if (size == 0)
        {
            // A size word that reaches past the end: nothing behind it can be found.
            Log::Warning(kLogScripting, "Truncated message record dropped");
            readOffset = immediate.GetSize();
            break;
        }
        // Past the record before anything runs: what the hook and the handler send goes
        // behind it, and a flush either of them starts begins behind it, so that it neither
        // delivers this record again nor cuts it before it reaches its handler here.
        readOffset = at + size;
        // A nonzero result means the hook has dealt with the record: it is not delivered, though
        // it has already counted against the limit.
        if (hook && hook(this, at, hookUserData) != 0)
            continue;
        DeliverRecord(level, at);
    }
    if (stopped || maxNewMessagesPerFlush == 0)
    {
        // What this level delivered leaves; the rest waits for the next flush.
        const u32 end = readOffset < immediate.GetSize() ? readOffset : immediate.GetSize();
        if (start < end)
            immediate.Erase(start, end);
        // Once for the whole flush, whichever of its levels stops first.
        if (!limitReported)
            Log::Warning(kLogScripting,
                         "New messages limit per frame reached, delaying some messages to next frame");
        limitReported = true;
    }
    else if (start < immediate.GetSize())
        immediate.SetSize(start);
    // Back to where this level began. After a nested flush that delivered everything, this is the
    // end of the queue, so the outer loop ends unless its handler sends more; after one stopped by
    // the limit, the outer loop sees records left but no deliveries and stops as well.
    readOffset = start < immediate.GetSize() ? start : immediate.GetSize();
    queueFlags = u8((queueFlags & ~kFlagFlushing) | wasFlushing);
    --depth;
    return true;
}

void MessageQueue::DeliverRecord(u32 level, u32 at)
{
    // A hook that stopped the game has emptied the queue.
    const u32 size = RecordSize(immediate, at);
    if (size == 0)
        return;
    const u32 end = at + size;
    // Starts behind the size word and is given the end of this record, not of the queue.
    Reader in(immediate.GetData(), at + 2, end);
    u8 kind = 0;
    const char *modelName = nullptr;
    u32 modelNameLength = 0;
    u32 first = 0;
    u32 second = 0;
    // Each read moves the reader on, so the order of these tests is the layout of the record:
    // kind, first number, a second one for object kinds, then the model name.
    if (!in.U8(kind) || !in.U32(first) || (kind < 16 && !in.U32(second)) ||
        !in.Name(modelName, modelNameLength))
        return;
    // Kinds from 16 up without the 0x10 bit, scene events among them, get no instance, and their
    // records are dropped below without a log line.
    AIModelInstance *instance = nullptr;
    if (kind < 16)
        instance = FindObjectInstance(first, second, modelName, modelNameLength);
    else if (kind & 0x10)
        instance = FindUserInstance(first, modelName, modelNameLength);
    u8 count = 0;
    u8 tag = 0;
    const char *name = nullptr;
    u32 nameLength = 0;
    // Without a name (no argument, or a first one that is no string) nothing is delivered.
    if (!instance || !in.U8(count) || count == 0 || !in.U8(tag) || tag != kTagString ||
        !in.Name(name, nameLength))
        return;
    // One byte is kept for the NUL added below, so the longest name that passes is kNameBufferSize
    // - 1 characters.
    if (nameLength >= kNameBufferSize)
    {
        Log::WarningF(kLogScripting, "Message name of %u characters is too long, message skipped",
                      nameLength);
        return;
    }
    // The name is copied out because it points into the queue, whose bytes can move as soon as the
    // handler sends something.
    char *levelName = flushNames[level];
    std::memcpy(levelName, name, nameLength);
    levelName[nameLength] = '\0';
    // Without the 0x10 bit a user kind equals the object kind of the same action, so one set of
    // branches serves both.
    const u8 action = kind < 16 ? kind : u8(kind & ~0x10u);
    if (action == kKindObjectEvent)
    {
        // Null when the constructor's allocation failed: events are then dropped, while state
        // changes and variable sets still work.
        if (!flushArguments)
            return;
        AIVariable *arguments = flushArguments + level * kMaxArguments;
        u8 decoded = 0;
        // `count` includes the handler's name, so a record with count 3 carries two arguments.
        // Decoding stops at the first value that cannot be read, and the handler is called with
        // those before it.
        while (decoded < count - 1 && in.U8(tag) &&
               MessageRecord::ReadValue(in, tag, arguments[decoded], this))
            ++decoded;
        instance->CallHandler(levelName, decoded, arguments);
    }
    else if (action == kKindObjectStateChange)
        instance->ChangeState(levelName);
    else if (action == kKindObjectVariableSet)
    {
        u32 index;
        // A variable set needs the name and one value. The index comes from the model's table, so
        // it is checked against the instance's own variables before it is used there.
        if (count >= 2 && instance->model && instance->model->variables.FindText(levelName, index) &&
            index < instance->variables.count && in.U8(tag))
            MessageRecord::ReadValue(in, tag, instance->variables.items[index], this);
    }
}

// The first instance whose model has the name decides: if it is inactive the result is null, and
// no later instance is tried. A null controller gives null too.
AIModelInstance *MessageQueue::FindInstance(AIController *controller, const char *name, u32 nameLength)
{
    for (u32 i = 0; controller && i < controller->GetInstanceCount(); ++i)
    {
        AIModelInstance *instance = controller->GetInstance(i);
        const String *shortName = instance->model ? &instance->model->shortName : nullptr;
        if (shortName && shortName->GetCharCount() == nameLength &&
            (nameLength == 0 || std::memcmp(shortName->GetBuffer(), name, nameLength) == 0))
            return instance->IsActive() ? instance : nullptr;
    }
    return nullptr;
}

AIModelInstance *MessageQueue::FindObjectInstance(u32 sceneID, u32 objectID, const char *name,
                                                  u32 nameLength) const
{
    AIGameHooks *game = objectID ? AIContext::Get().game : nullptr;
    Object *object = game ? game->FindObject(objectID, sceneID) : nullptr;
    if (!object || (object->state & Object::kStateDestroyPending) ||
        !(object->flags & Object::kFlagHasAIController))
        return nullptr;
    // An inactive object gets its messages only when it carries kFlagEventsWhileInactive.
    if (!(object->state & Object::kStateActive) && !(object->flags & Object::kFlagEventsWhileInactive))
        return nullptr;
    return FindInstance(AIController::Of(object), name, nameLength);
}

AIModelInstance *MessageQueue::FindUserInstance(u32 userID, const char *name, u32 nameLength) const
{
    AIGameHooks *game = AIContext::Get().game;
    AIController *controller = game ? game->FindUserController(userID) : nullptr;
    return controller ? FindInstance(controller, name, nameLength) : nullptr;
}

// Takes in records built elsewhere and returns how many were queued. A record refused for its
// content is skipped and the next one tried; a bad size ends the loop, as does a lack of room.
u32 MessageQueue::AppendOutsideRecords(const u8 *bytes, u32 size)
{
    u32 appended = 0;
    u32 offset = 0;
    while (bytes && offset < size)
    {
        const char *problem = nullptr;
        u32 recordSize = 0;
        if (size - offset < 2)
            problem = "truncated size";
        else
        {
            // The low byte comes first, and the 2 adds the size word itself: the bytes 05 00
            // announce a record of 7 bytes.
            recordSize = 2u + (bytes[offset] | u32(bytes[offset + 1]) << 8);
            if (recordSize > size - offset)
                problem = "size beyond the bytes given";
        }
        if (problem)
        {
            // Without a whole size word nothing behind it can be found.
            Log::WarningF(kLogScripting, "Refused message record from outside: %s", problem);
            break;
        }
        const u32 start = immediate.GetSize();
        if (!immediate.MakeRoom(recordSize) || !immediate.Append(recordSize, bytes + offset))
            break;
        // The record is checked where it lies in the queue, and a refused one is cut off again at
        // `start`, which leaves the queue as it was before it.
        problem = MessageRecord::CheckOutside(immediate.GetData() + start, recordSize);
        if (problem)
        {
            immediate.SetSize(start);
            Log::WarningF(kLogScripting, "Refused message record from outside: %s", problem);
        }
        else
            ++appended;
        offset += recordSize;
    }
    return appended;
}

// Has an effect only on SendMessage calls made during a flush; outside one, records go to the end
// either way.
void MessageQueue::SetPrioritizeNewMessages(bool prioritize)
{
    if (prioritize)
        queueFlags |= kFlagPrioritize;
    else
        queueFlags &= ~kFlagPrioritize;
}

void MessageQueue::SetHook(Hook function, void *userData)
{
    hook = function;
    hookUserData = function ? userData : nullptr;
}

void MessageQueue::ReplaceUserID(u32 oldID, u32 newID)
{
    auto retarget = [oldID, newID](u8 kind, u8 *target)
    {
        if (((kind & 0x10) || kind == kKindSceneEvent) && MessageRecord::ReadU32(target) == oldID)
            ByteOrder::StoreU32LE(target, newID);
    };
    // Both queues are walked, so a message still waiting for its time follows the new ID too. The
    // targets keep their size, so no record moves.
    VisitTargets(immediate, 0, retarget);
    VisitTargets(delayed, kDelayBytes, retarget);
}

// Has to be called while the object still has its scene and its ID, since its records and its
// token are found by the two together.
void MessageQueue::OnObjectDestroyed(Object *object)
{
    if (!object)
        return;
    const u64 identity = ObjectIdentity(object);
    // Senders store 0 for an object in no scene, so the same identity finds its records.
    auto forget = [identity](u8 kind, u8 *target)
    {
        if (kind < 16 && MessageRecord::ReadU32(target) == u32(identity >> 32) &&
            MessageRecord::ReadU32(target + 4) == u32(identity))
        {
            // The record stays in place with a target that finds nothing. Taking it out would
            // shift the records behind it under a flush that may be running.
            ByteOrder::StoreU32LE(target, 0);
            ByteOrder::StoreU32LE(target + 4, 0);
        }
    };
    VisitTargets(immediate, 0, forget);
    VisitTargets(delayed, kDelayBytes, forget);
    // Its token now reads as nil wherever a record holding it is kept.
    if (u32 *token = objectTokens.FindValue(identity))
    {
        // `token` points into objectTokens, so it is read before that entry is removed.
        tokenObjects.Remove(*token);
        objectTokens.Remove(identity);
    }
}

bool MessageQueue::ExtractObjectMessages(Buffer &out)
{
    out.Empty(false);
    // Refused during a flush, which finds its place by offsets that removing records would shift.
    // `out` has been emptied by then in either case.
    if (queueFlags & kFlagFlushing)
        return false;
    MoveObjectRecords(immediate, 0, out);
    readOffset = 0;
    // delayedCount covers this queue alone, so the records moved out of the immediate queue do not
    // lower it.
    delayedCount -= MoveObjectRecords(delayed, kDelayBytes, out);
    return true;
}

void MessageQueue::PostRecords(Buffer &parked)
{
    u32 offset = 0;
    for (;;)
    {
        const u32 size = RecordSize(parked, offset + kDelayBytes);
        if (size == 0)
            break;
        const u8 *entry = parked.GetData() + offset;
        // The record is already whole, so it goes in as the head with no rest. One taken from the
        // immediate queue comes back with a time of 0 and waits in the delayed queue until
        // AdvanceDelayed next moves time on.
        InsertDelayed(ReadDelay(entry), size, entry + kDelayBytes, 0, nullptr);
        offset += kDelayBytes + size;
    }
    parked.Empty(false);
}
