// GameManager: the host's calls into the game: posted user events, native message handlers
// and queued HUD action calls.
#include <cstring>

#include "ClientCore/Engine/GameManager.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
// Record layout of a user event: u16 size of the rest, u8 kind, u32 target, u32 model name
// length with its NUL, the name and NUL, u8 tagged argument count, tagged arguments.
constexpr u32 kUserEventFixedBytes = 2 + 1 + 4 + 4 + 1;
constexpr u8 kTagS8 = 2;
constexpr u8 kTagU8 = 3;
constexpr u8 kTagS16 = 4;
constexpr u8 kTagU16 = 5;
constexpr u8 kTagS32 = 6;
constexpr u8 kTagU32 = 7;
constexpr u8 kTagObject = 10;

void AppendU32(Buffer &out, u32 value)
{
    const u8 bytes[4] = {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
    out.Append(4, bytes);
}

// A tagged string: the tag, the length with the NUL, the characters and the NUL; a null
// text has length 0 and no bytes.
void AppendTaggedString(Buffer &out, const char *text)
{
    const u8 tag = MessageQueue::kTagString;
    out.Append(1, &tag);
    if (!text)
    {
        AppendU32(out, 0);
        return;
    }
    const u32 length = static_cast<u32>(std::strlen(text)) + 1;
    AppendU32(out, length);
    out.Append(length, text);
}

String HandlerKey(const char *model, const char *handler)
{
    String key(model);
    key.AppendText(handler);
    return key;
}

// Bounded little-endian reads over a record.
struct RecordReader
{
    const u8 *bytes;
    u32 end;
    u32 at;

    bool Has(u32 count) const { return count <= end - at; }
    bool U8(u8 &out)
    {
        if (!Has(1))
            return false;
        out = bytes[at++];
        return true;
    }
    bool U32(u32 &out)
    {
        if (!Has(4))
            return false;
        out = u32(bytes[at]) | u32(bytes[at + 1]) << 8 | u32(bytes[at + 2]) << 16 | u32(bytes[at + 3]) << 24;
        at += 4;
        return true;
    }
    bool Skip(u32 count)
    {
        if (!Has(count))
            return false;
        at += count;
        return true;
    }
};

// One tagged argument into a handler slot; false when the record ends inside it. A tag
// without a native value (the object reference among them) is stepped over as nil.
bool ReadTaggedArgument(RecordReader &in, QelX::AIVariable &slot)
{
    u8 tag = 0;
    if (!in.U8(tag))
        return false;
    u32 word = 0;
    slot.SetNil();
    switch (tag)
    {
    case MessageQueue::kTagBoolean:
    {
        u8 value = 0;
        if (!in.U8(value))
            return false;
        slot.SetBooleanValue(value != 0);
        return true;
    }
    case kTagS8:
    case kTagU8:
    {
        u8 value = 0;
        if (!in.U8(value))
            return false;
        slot.SetNumberValue(tag == kTagS8 ? f32(s8(value)) : f32(value));
        return true;
    }
    case kTagS16:
    case kTagU16:
    {
        if (!in.Has(2))
            return false;
        const u16 value = u16(in.bytes[in.at] | in.bytes[in.at + 1] << 8);
        in.at += 2;
        slot.SetNumberValue(tag == kTagS16 ? f32(s16(value)) : f32(value));
        return true;
    }
    case kTagS32:
    case kTagU32:
        if (!in.U32(word))
            return false;
        slot.SetNumberValue(tag == kTagS32 ? f32(s32(word)) : f32(word));
        return true;
    case MessageQueue::kTagNumber:
    {
        if (!in.U32(word))
            return false;
        slot.SetNumberValue(Math::BitsToFloat(word));
        return true;
    }
    case MessageQueue::kTagString:
    {
        if (!in.U32(word))
            return false;
        const u32 start = in.at;
        if (!in.Skip(word))
            return false;
        // The text is handed over in place; only a NUL-terminated one is safe to read.
        if (word && in.bytes[start + word - 1] == '\0')
            slot.SetStringValue(reinterpret_cast<const char *>(in.bytes + start));
        else
            slot.SetStringValue("");
        return true;
    }
    case kTagObject:
        return in.Skip(4);
    default:
        // Unknown payload size: the arguments behind it cannot be found.
        return false;
    }
}
} // namespace

bool GameManager::PostUserEvent(u32 userID, const char *model, const char *handler, u8 argCount,
                                const QelX::AIVariable *args)
{
    if (!model)
        return false;
    eventArguments.SetSize(0);
    AppendTaggedString(eventArguments, handler);
    // The count byte holds the handler name too, so at most 254 event arguments fit it.
    u32 written = 0;
    for (u32 i = 0; args && i < argCount && written < 254; ++i)
    {
        const QelX::AIVariable &arg = args[i];
        if (arg.type == QelX::AIVariable::kTypeString)
        {
            AppendTaggedString(eventArguments, arg.stringValue);
        }
        else if (arg.type == QelX::AIVariable::kTypeBoolean)
        {
            const u8 bytes[2] = {MessageQueue::kTagBoolean, arg.booleanValue};
            eventArguments.Append(2, bytes);
        }
        else if (arg.type == QelX::AIVariable::kTypeNumber)
        {
            const u8 tag = MessageQueue::kTagNumber;
            eventArguments.Append(1, &tag);
            eventArguments.Append(4, &arg.numberValue);
        }
        else
        {
            continue;
        }
        ++written;
    }

    const u64 nameLength = std::strlen(model) + 1;
    // The size word counts everything after itself; a record it cannot describe would
    // split the queue's records, so it is refused.
    const u64 rest = kUserEventFixedBytes - 2 + nameLength + eventArguments.GetSize();
    if (rest > 0xFFFF)
    {
        Log::Warning(kLogNone, "GameManager::PostUserEvent : event too large, ignored");
        return false;
    }
    Buffer &target = postedEventSelector ? postedEventsB : postedEventsA;
    const u32 startSize = target.GetSize();
    const u8 head[3] = {u8(rest), u8(rest >> 8), MessageQueue::kKindUserEvent};
    const u8 count = static_cast<u8>(written + 1);
    bool ok = target.Append(3, head);
    if (ok)
    {
        AppendU32(target, userID);
        AppendU32(target, static_cast<u32>(nameLength));
        ok = target.Append(static_cast<u32>(nameLength), model) && target.Append(1, &count) &&
             Buffer::AppendBuffer(target, eventArguments);
    }
    // Half a record would corrupt every record behind it.
    if (!ok || target.GetSize() != startSize + rest + 2)
    {
        target.SetSize(startSize);
        return false;
    }
    return true;
}

void GameManager::FlushPostedEvents()
{
    if (!game || !game->GetMessageQueue())
        return;
    // Records from the host are checked at the queue's border like those of peers.
    MessageQueue *queue = game->GetMessageQueue();
    if (postedEventSelector && postedEventsA.GetSize())
    {
        queue->AppendOutsideRecords(postedEventsA.GetData(), postedEventsA.GetSize());
        postedEventsA.SetSize(0);
    }
    else if (postedEventsB.GetSize())
    {
        queue->AppendOutsideRecords(postedEventsB.GetData(), postedEventsB.GetSize());
        postedEventsB.SetSize(0);
    }
    postedEventSelector ^= 1;
}

bool GameManager::AddMessageHandler(const char *model, const char *handler, MessageHandlerCallback function,
                                    void *user)
{
    if (!model || !handler)
        return false;
    const String key = HandlerKey(model, handler);
    u32 index = 0;
    if (messageHandlers.Find(key, index))
        return false;
    if (!messageHandlers.Add(key, function))
        return false;
    if (!messageHandlerUsers.Add(key, user))
    {
        messageHandlers.Remove(key);
        return false;
    }
    return true;
}

void GameManager::RemoveMessageHandler(const char *model, const char *handler)
{
    if (!model || !handler)
        return;
    const String key = HandlerKey(model, handler);
    messageHandlers.Remove(key);
    messageHandlerUsers.Remove(key);
}

int GameManager::OnQueuedMessage(MessageQueue *queue)
{
    if (!queue || messageHandlers.keys.count == 0)
        return 0;
    const u32 size = queue->GetRecordSizeAtReadPosition();
    if (size == 0)
        return 0;
    // Read in place; the queue's read position stays where it is.
    RecordReader in = {queue->GetRecords().GetData(), queue->GetReadPosition() + size,
                       queue->GetReadPosition() + 2};
    u8 kind = 0;
    u32 target = 0;
    u32 nameLength = 0;
    u8 count = 0;
    if (!in.U8(kind) || kind != MessageQueue::kKindUserEvent || !in.U32(target) || !in.U32(nameLength))
        return 0;
    const u32 nameStart = in.at;
    if (nameLength == 0 || !in.Skip(nameLength) || in.bytes[nameStart + nameLength - 1] != '\0' ||
        !in.U8(count))
        return 0;
    QelX::AIVariable handlerName;
    if (count == 0 || !ReadTaggedArgument(in, handlerName) ||
        handlerName.type != QelX::AIVariable::kTypeString)
        return 0;

    const String key =
        HandlerKey(reinterpret_cast<const char *>(in.bytes + nameStart), handlerName.stringValue);
    MessageHandlerCallback *function = messageHandlers.FindValue(key);
    if (!function || !*function)
        return 0;
    void **user = messageHandlerUsers.FindValue(key);

    u32 argCount = count - 1u;
    if (argCount > kMaxHandlerArguments)
        argCount = kMaxHandlerArguments;
    u32 read = 0;
    while (read < argCount && ReadTaggedArgument(in, handlerArguments[read]))
        ++read;
    (*function)(static_cast<u8>(read), handlerArguments, user ? *user : nullptr);
    return 0;
}

bool GameManager::QueueAction(const char *name, u32 argCount, const char *const args[4])
{
    if (!name || !*name)
        return false;
    const u32 index = actionCalls.AddEmpty(true);
    if (index == 0xFFFFFFFFu)
        return true;
    ActionCallRequest &request = actionCalls.items[index];
    request.name = name;
    request.argCount = argCount;
    for (u32 i = 0; i < 4 && i < argCount; ++i)
        request.args[i] = args ? args[i] : nullptr;
    return true;
}
