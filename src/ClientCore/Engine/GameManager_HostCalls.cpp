// GameManager: the host's calls into the game: posted user events, native message handlers
// and queued HUD action and script calls.
#include <cstring>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Record of a user event: u16 size of the rest, u8 kind, u32 target, u32 model name length
// with its NUL, the name and NUL, u8 tagged argument count, tagged arguments.
constexpr u32 kUserEventFixedBytes = 2 + 1 + 4 + 4 + 1;
// The count byte holds the handler name too.
constexpr u32 kMaxEventArguments = 254;
constexpr u32 kMaxCallArguments = 4;

// A tagged string: the tag, the length with the NUL, the characters and the NUL; a null
// text has length 0 and no bytes.
bool AppendTaggedString(Buffer &out, const char *text)
{
    if (!text)
        return out.AppendU8(MessageQueue::kTagString) && out.AppendU32(0);
    const u32 length = static_cast<u32>(std::strlen(text)) + 1;
    return out.AppendU8(MessageQueue::kTagString) && out.AppendU32(length) && out.Append(length, text);
}

String HandlerKey(const char *model, const char *handler)
{
    String key(model);
    key.AppendText(handler);
    return key;
}

// One call argument from its text: a boolean for "true" or "false", a number for a text
// that reads as one, else the text itself. With `quotes`, a text that begins with '"'
// is a string without its first and last characters.
void AddCallArgument(HUDAction *action, const String &text, bool quotes)
{
    const char *characters = text.GetBuffer() ? text.GetBuffer() : "";
    const u32 count = text.GetCharCount();
    bool boolean = false;
    f32 number = 0.0f;
    if (quotes && count && characters[0] == '"')
    {
        // A lone '"' has nothing between its quotes.
        String inner;
        if (count > 2)
            inner.AppendBytes(count - 2, characters + 1);
        action->AddCallArgumentString(inner.GetBuffer());
    }
    else if (count && text.ToBool(&boolean))
        action->AddCallArgumentBoolean(boolean);
    else if (count && text.ToFloat(&number))
        action->AddCallArgumentNumber(number);
    else
        action->AddCallArgumentString(characters);
}
// The calls of `batch` from `first` on go back to the front of `queue`, ahead of those
// queued while the batch ran.
template <typename Request> void RequeueAhead(Array<Request> &batch, u32 first, Array<Request> &queue)
{
    Array<Request> waiting;
    for (u32 i = first; i < batch.count; ++i)
        waiting.Add(batch.items[i]);
    for (u32 i = 0; i < queue.count; ++i)
        waiting.Add(queue.items[i]);
    queue.Swap(waiting);
}
} // namespace

bool GameManager::PostUserEvent(u32 userID, const char *model, const char *handler, u8 argCount,
                                const QelX::AIVariable *args)
{
    if (!model)
        return false;
    eventArguments.SetSize(0);
    bool ok = AppendTaggedString(eventArguments, handler);
    u32 written = 0;
    for (u32 i = 0; ok && args && i < argCount; ++i)
    {
        const QelX::AIVariable &arg = args[i];
        if (arg.type == QelX::AIVariable::kTypeString)
            ok = AppendTaggedString(eventArguments, arg.stringValue);
        else if (arg.type == QelX::AIVariable::kTypeBoolean)
            ok = eventArguments.AppendU8(MessageQueue::kTagBoolean) &&
                 eventArguments.AppendU8(arg.booleanValue);
        else if (arg.type == QelX::AIVariable::kTypeNumber)
            ok = eventArguments.AppendU8(MessageQueue::kTagNumber) &&
                 eventArguments.Append(4, &arg.numberValue);
        else
            continue;
        ++written;
    }
    if (written > kMaxEventArguments)
    {
        Log::WarningF(kLogNone, "GameManager::PostUserEvent : %u arguments do not fit an event, ignored",
                      written);
        return false;
    }

    const u64 nameLength = std::strlen(model) + 1;
    // The size word counts everything after itself; a record it cannot describe would
    // split the queue's records, so it is refused.
    const u64 rest = kUserEventFixedBytes - 2 + nameLength + eventArguments.GetSize();
    if (!ok || rest > 0xFFFF)
    {
        Log::Warning(kLogNone, "GameManager::PostUserEvent : event too large, ignored");
        return false;
    }
    Buffer &target = postedEventSelector ? postedEventsB : postedEventsA;
    const u32 startSize = target.GetSize();
    ok = target.AppendU8(u8(rest)) && target.AppendU8(u8(rest >> 8)) &&
         target.AppendU8(MessageQueue::kKindUserEvent) && target.AppendU32(userID) &&
         target.AppendU32(static_cast<u32>(nameLength)) &&
         target.Append(static_cast<u32>(nameLength), model) &&
         target.AppendU8(static_cast<u8>(written + 1)) && Buffer::AppendBuffer(target, eventArguments);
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
    // Records from the host are checked at the queue's border like those of peers. The
    // buffer is emptied before they go: an event posted meanwhile (from a log callback)
    // neither moves the bytes being read nor is lost with them.
    MessageQueue *queue = game->GetMessageQueue();
    Buffer *handed = nullptr;
    if (postedEventSelector && postedEventsA.GetSize())
        handed = &postedEventsA;
    else if (postedEventsB.GetSize())
        handed = &postedEventsB;
    postedEventSelector ^= 1;
    if (!handed)
        return;
    Buffer records;
    records.Swap(*handed);
    queue->AppendOutsideRecords(records.GetData(), records.GetSize());
    // The block goes back, emptied, for the next events.
    if (handed->GetSize() == 0)
    {
        records.SetSize(0);
        records.Swap(*handed);
    }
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

int GameManager::OnQueuedMessage(MessageQueue *queue, u32 record)
{
    if (!queue || MessageRecord::RecordSize(queue->GetRecords(), record) == 0)
        return 0;
    if (ForwardQueuedMessage(queue, record))
        return 1;
    CallMessageHandler(queue, record);
    return 0;
}

void GameManager::CallMessageHandler(MessageQueue *queue, u32 at)
{
    if (messageHandlers.keys.count == 0)
        return;
    const Buffer &records = queue->GetRecords();
    String key;
    u8 count = 0;
    const u32 first = PeekUserEventHandler(records, at, key, &count);
    if (first == 0)
        return;
    MessageHandlerCallback *function = messageHandlers.FindValue(key);
    if (!function || !*function)
        return;
    void **user = messageHandlerUsers.FindValue(key);

    u32 argCount = count - 1u;
    if (argCount > kMaxHandlerArguments)
        argCount = kMaxHandlerArguments;
    // The handler may deliver messages itself: the queue's bytes can move and a nested call
    // of a handler fills its own arguments. This call's arguments, and the texts they point
    // to, are its own and stay as they are until it returns.
    Buffer values;
    const u32 end = at + MessageRecord::RecordSize(records, at);
    if (!values.Append(end - first, records.GetData() + first))
        return;
    QelX::AIVariable arguments[kMaxHandlerArguments] = {};
    // Records may come from peers: a value that passes the record's end, or whose tag has
    // no known size, ends the arguments.
    MessageRecord::Reader in(values.GetData(), 0, values.GetSize());
    u32 read = 0;
    u8 tag = 0;
    while (read < argCount && in.U8(tag) && MessageRecord::ReadNativeValue(in, tag, arguments[read]))
        ++read;
    (*function)(static_cast<u8>(read), arguments, user ? *user : nullptr);
}

bool GameManager::QueueAction(const char *name, u32 argCount, const char *const args[4])
{
    if (!name || !*name)
        return false;
    const u32 index = actionCalls.AddEmpty(true);
    if (index == kNoIndex)
        return true;
    ActionCallRequest &request = actionCalls.items[index];
    request.name = name;
    request.argCount = argCount;
    for (u32 i = 0; i < kMaxCallArguments && i < argCount; ++i)
        request.args[i] = args ? args[i] : nullptr;
    return true;
}

bool GameManager::QueueScriptCall(const String &name, u16 argCount, const String &args)
{
    if (name.IsEmpty())
        return false;
    const u32 index = scriptCalls.AddEmpty(true);
    if (index == kNoIndex)
        return true;
    ScriptCallRequest &request = scriptCalls.items[index];
    request.name = name;
    request.argCount = static_cast<s16>(argCount);
    request.args = args;
    return true;
}

bool GameManager::FindCallableAction(const String &name, HUDAction *&action, bool &held)
{
    held = false;
    action = nullptr;
    GamePlayer *user = game->GetPlayer(game->GetDefaultUserID());
    HUDTree *tree = user ? user->GetHUDTree() : nullptr;
    if (!tree)
    {
        Log::MessageF(kLogNone, "Lua call : %s ", "");
        return false;
    }
    action = tree->GetAction(name.GetBuffer());
    if (!action)
    {
        Log::WarningF(kLogNone, "No Action found named %s", name.GetBuffer());
        return false;
    }
    if (action->IsRunning())
    {
        Log::WarningF(kLogNone, "Action %s already running", name.GetBuffer());
        held = true;
        return false;
    }
    action->ResetCallArguments();
    return true;
}

bool GameManager::ProcessActionCalls()
{
    if (!game)
        return false;
    // Only the calls queued before this turn: a callback or an action that queues another
    // call (a log callback answering "No Action found named ...") cannot hold the frame.
    Array<ActionCallRequest> batch;
    batch.Swap(actionCalls);
    for (u32 i = 0; i < batch.count; ++i)
    {
        const ActionCallRequest &request = batch.items[i];
        HUDAction *action = nullptr;
        bool held = false;
        if (request.name.IsEmpty() || !FindCallableAction(request.name, action, held))
        {
            if (held)
            {
                RequeueAhead(batch, i, actionCalls);
                break;
            }
            continue;
        }
        String text(request.name);
        // A count that reads as negative passes nothing.
        const s32 signedCount = static_cast<s32>(request.argCount);
        const u32 count = signedCount <= 0
                              ? 0
                              : (request.argCount > kMaxCallArguments ? kMaxCallArguments : request.argCount);
        for (u32 arg = 0; arg < count; ++arg)
        {
            text.AppendText(arg == 0 ? " : " : ", ");
            text.Append(request.args[arg]);
            AddCallArgument(action, request.args[arg], true);
        }
        action->GetOwner()->CallAction(action);
        Log::MessageF(kLogNone, "Lua call : %s ", text.GetBuffer());
    }
    return true;
}

bool GameManager::ProcessScriptCalls()
{
    if (!game)
        return false;
    // As for action calls: only those queued before this turn.
    Array<ScriptCallRequest> batch;
    batch.Swap(scriptCalls);
    for (u32 i = 0; i < batch.count; ++i)
    {
        const ScriptCallRequest &request = batch.items[i];
        if (request.name.IsEmpty())
            continue;
        if (request.argCount > s16(kMaxCallArguments))
        {
            Log::Warning(kLogNone, "too much LUA arguments (max = 4)");
            continue;
        }
        HUDAction *action = nullptr;
        bool held = false;
        if (!FindCallableAction(request.name, action, held))
        {
            if (held)
            {
                RequeueAhead(batch, i, scriptCalls);
                break;
            }
            continue;
        }
        String text(request.name);
        if (request.argCount > 0)
        {
            text.AppendText("(");
            // Each piece ends at the next ",": the last one at the end of the text.
            String rest(request.args);
            for (s32 taken = 0; taken < request.argCount; ++taken)
            {
                const s32 comma = rest.Find(",", 0, u32(-1), true, false);
                String piece = comma >= 0 ? String::Left(rest, u32(comma)) : rest;
                text.Append(piece);
                AddCallArgument(action, piece, false);
                if (comma < 0)
                    break;
                String after;
                after.AppendText(rest.GetBuffer() + comma + 1);
                rest = after;
                text.AppendText(", ");
            }
            text.AppendText(")");
        }
        action->GetOwner()->CallAction(action);
        Log::MessageF(kLogNone, "Lua call : %s ", text.GetBuffer());
    }
    return true;
}
