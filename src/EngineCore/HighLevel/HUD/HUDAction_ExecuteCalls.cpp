// HUDAction: the commands that pass argument lists on: calling another action with call
// arguments, and sending an event to the AI models of an object or a user.
#include <cstdint>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/HUD/HUDAction_Private.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/LowLevel/Core/Log.h"

using namespace HUDCommands;

namespace
{
// Where the arguments of a call or an event go; both sinks may be null (the arguments are
// then read and dropped).
struct ArgumentSink
{
    HUDAction *called = nullptr;
    MessageQueue *queue = nullptr;
};

// Reads the arguments up to the end byte, by the type each reports, and hands them on; then
// moves past the end byte. An argument that reports no type is skipped (its tag, and the id
// of a runtime value). A stream cut short before its end byte stops at the stream's end.
void ForwardArguments(HUDAction &action, const ArgumentSink &sink)
{
    for (;;)
    {
        if (action.readPosition >= action.commandStream.GetSize())
            return;
        const u8 type = action.PeekArgumentType();
        switch (type)
        {
        case kHUDCommandEnd:
            SkipEndByte(action);
            return;
        case kHUDArgumentBoolean:
        {
            const bool value = action.ReadBooleanArgument();
            if (sink.called)
                sink.called->AddCallArgumentBoolean(value);
            if (sink.queue)
                sink.queue->PushBooleanArgument(value);
            break;
        }
        case kHUDArgumentNumber:
        {
            const f32 value = action.ReadNumberArgument();
            if (sink.called)
                sink.called->AddCallArgumentNumber(value);
            if (sink.queue)
                sink.queue->PushNumberArgument(value);
            break;
        }
        case kHUDArgumentString:
        {
            const char *text = action.ReadTextArgument();
            if (sink.called)
                sink.called->AddCallArgumentString(text);
            if (sink.queue)
                sink.queue->PushStringArgument(text);
            break;
        }
        case kHUDArgumentObject:
        {
            // An event carries an object as whether there is one.
            void *object = action.ReadAnyObjectArgument();
            if (sink.called)
                sink.called->AddCallArgumentObject(object);
            if (sink.queue)
                sink.queue->PushBooleanArgument(object != nullptr);
            break;
        }
        default:
        {
            const u8 tag = action.ReadByte();
            if (tag == kHUDTagRuntime)
                action.ReadByte();
            break;
        }
        }
    }
}

void LogNotSent(const char *model)
{
    Log::WarningF(kLogScripting, "Could not send message to ai : \"%s\"", model ? model : "nil");
}
} // namespace

void HUDAction::SetRegisterBoolean(u32 index, bool value)
{
    if (index >= kRegisterCount)
        return;
    const u8 byte = value ? 1 : 0;
    SetSlot(registers[index], kHUDArgumentBoolean, 1, &byte);
}

bool HUDAction::AddCallArgumentObject(const void *object)
{
    const u64 address = static_cast<u64>(reinterpret_cast<uintptr_t>(object));
    return AddCallArgument(kHUDArgumentObject, sizeof(address), &address);
}

void *HUDAction::ReadAnyObjectArgument()
{
    const u32 start = readPosition;
    const u8 tag = ReadByte();
    if (tag == kHUDTagHandle)
    {
        const HUDHandle handle = ReadHandle();
        return ResolveHandle(handle, handle.kind);
    }
    if (tag == kHUDTagRuntime)
    {
        const u8 id = ReadByte();
        void *object = RuntimeObject(id, kHUDHandleObject);
        return object ? object : RuntimeObject(id, kHUDHandleUser);
    }
    // Other tags name no object; the reader consumes them by their own rules.
    readPosition = start;
    return ReadObjectArgument(kHUDHandleNone);
}

bool HUDCommands::RunCallAction(HUDAction &action, u32 start)
{
    HUDAction *called = action.ReadActionArgument();
    const bool wait = action.ReadBooleanArgument();
    HUDTree *tree = action.GetOwner();
    if (action.waiting)
    {
        // A later visit of a call that waits.
        if (wait && called && called->IsRunning())
        {
            action.readPosition = start;
            return false;
        }
        action.waiting = 0;
        ForwardArguments(action, ArgumentSink());
        return true;
    }
    ArgumentSink sink;
    if (called)
    {
        // Overwritten also while the called action runs.
        called->ResetCallArguments();
        sink.called = called;
    }
    ForwardArguments(action, sink);
    if (tree)
        tree->CallAction(called);
    if (wait && called && called->IsRunning())
    {
        action.waiting = 1;
        action.readPosition = start;
        return false;
    }
    action.waiting = 0;
    return true;
}

bool HUDCommands::RunSendEvent(HUDAction &action, u8 command)
{
    const bool toUser = command == kHUDCommandSendEventToUser;
    void *target = nullptr;
    if (toUser)
    {
        // Events go to the users that play on this device.
        GamePlayer *user = action.ReadUserArgument();
        HUDGameHooks *game = RenderingContext::Get().game;
        target = user && game && !game->IsRemoteUser(user) ? user : nullptr;
    }
    else
    {
        target = action.ReadSceneObjectArgument();
    }
    const char *model = action.ReadTextArgument();
    const char *handler = action.ReadTextArgument();
    AIGameHooks *game = AIContext::Get().game;
    MessageQueue *queue = game ? game->GetCurrentMessageQueue() : nullptr;
    // Target and name are checked before anything is pushed, so that a message that is not
    // sent leaves no argument behind for the next one.
    if (!queue || !target || !model)
    {
        LogNotSent(model);
        ForwardArguments(action, ArgumentSink());
        return true;
    }
    queue->PushStringArgument(handler);
    ArgumentSink sink;
    sink.queue = queue;
    ForwardArguments(action, sink);
    if (!queue->SendMessage(target, model,
                            toUser ? MessageQueue::kKindUserEvent : MessageQueue::kKindObjectEvent))
        LogNotSent(model);
    return true;
}
