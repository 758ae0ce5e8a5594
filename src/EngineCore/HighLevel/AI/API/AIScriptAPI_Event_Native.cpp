// The native event callbacks: a plug-in raises AI events on one object, one user, the AI
// models of a scene's objects or the users of a scene, queued in the game's message queue or
// run at once. The event's arguments are the tail after the fixed parameters. The handle
// parameter is taken as any handle that names something: no controller and no local user is
// asked for, so a remote user gets its user events too.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Event_Native.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

using NativeCallback::Arguments;
using NativeCallback::EventTail;

void NativeCallback::PushEventArguments(MessageQueue &queue, const EventTail &tail)
{
    const Arguments &a = *tail.arguments;
    for (u32 index = tail.first; index < a.GetCount(); ++index)
    {
        const QelX::AIVariable &value = a.At(index);
        switch (value.type)
        {
        case QelX::AIVariable::kTypeNil:
            queue.PushObjectArgument(nullptr);
            break;
        case QelX::AIVariable::kTypeNumber:
            queue.PushNumberArgument(value.numberValue);
            break;
        case QelX::AIVariable::kTypeString:
            queue.PushStringArgument(value.ToString());
            break;
        case QelX::AIVariable::kTypeBoolean:
            queue.PushBooleanArgument(value.booleanValue != 0);
            break;
        case QelX::AIVariable::kTypeHandle:
            if (Object *object = a.Handle<Object>(index, kAIHandleObject))
                queue.PushObjectArgument(object);
            else
                AIScriptAPI::LogEventArgumentError(AIScriptAPI::kArgumentHandle, tail.prefix,
                                                   tail.asWarnings);
            break;
        default:
            AIScriptAPI::LogEventArgumentError(AIScriptAPI::kArgumentUnsupported, tail.prefix,
                                               tail.asWarnings);
            break;
        }
    }
}

namespace
{
// One event argument as a handler receives it; false, with the warning logged, for one it
// cannot receive.
bool ToImmediateArgument(const EventTail &tail, u32 index, AIVariable &slot)
{
    const QelX::AIVariable &value = tail.arguments->At(index);
    switch (value.type)
    {
    case QelX::AIVariable::kTypeNil:
        slot.SetObject(nullptr);
        return true;
    case QelX::AIVariable::kTypeNumber:
        slot.SetType(AIVariable::kTypeNumber);
        slot.number = value.numberValue;
        return true;
    case QelX::AIVariable::kTypeString:
    {
        const char *text = value.ToString();
        slot.SetStringCharacters(text, u32(std::strlen(text)));
        return true;
    }
    case QelX::AIVariable::kTypeBoolean:
        slot.SetType(AIVariable::kTypeBoolean);
        slot.boolean = value.booleanValue ? 1 : 0;
        return true;
    case QelX::AIVariable::kTypeHandle:
        if (Object *object = tail.arguments->Handle<Object>(index, kAIHandleObject))
        {
            slot.SetObject(object);
            return true;
        }
        AIScriptAPI::LogEventArgumentError(AIScriptAPI::kArgumentHandle, tail.prefix, tail.asWarnings);
        return false;
    default:
        AIScriptAPI::LogEventArgumentError(AIScriptAPI::kArgumentUnsupported, tail.prefix, tail.asWarnings);
        return false;
    }
}
} // namespace

u32 NativeCallback::FillImmediateEventArguments(const EventTail &tail, AIVariable *slots, bool &overflow)
{
    u32 filled = 0;
    u32 index = tail.first;
    for (; index < tail.arguments->GetCount() && filled < kImmediateEventArgumentCount; ++index)
    {
        if (ToImmediateArgument(tail, index, slots[filled]))
            ++filled;
    }
    overflow = index < tail.arguments->GetCount();
    return filled;
}

namespace
{
MessageQueue *CurrentQueue()
{
    AIGameHooks *game = AIContext::Get().game;
    return game ? game->GetCurrentMessageQueue() : nullptr;
}

// One message as the scene's walks build it: the event name, then the tail.
struct EventMessage
{
    const char *name;
    EventTail tail;
};

void BuildEventMessage(MessageQueue &queue, const void *context)
{
    const EventMessage &message = *static_cast<const EventMessage *>(context);
    queue.PushStringArgument(message.name);
    NativeCallback::PushEventArguments(queue, message.tail);
}

// The queued events to one target: handle, (delay,) model and event, then the tail. A model
// name that gives no text is passed as none, which the queue refuses.
template <u8 kind, u32 messageKind, bool post, bool asWarnings>
int QueueEvent(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    static_assert(messageKind == MessageQueue::kKindObjectEvent ||
                      messageKind == MessageQueue::kKindUserEvent,
                  "a queued event goes to an object or a user");
    const Arguments a(count, arguments);
    void *target = a.Handle(0, kind);
    MessageQueue *queue = CurrentQueue();
    if (!target || !queue)
        return 0;
    const u32 model = post ? 2 : 1;
    const char *prefix = messageKind == MessageQueue::kKindObjectEvent && !post ? "object.sendEvent: " : "";
    const EventMessage message = {a.Text(model + 1), {&a, model + 2, prefix, asWarnings}};
    BuildEventMessage(*queue, &message);
    if (post)
        queue->PostMessage(target, a.Text(model), messageKind, a.Number(1));
    else
        queue->SendMessage(target, a.Text(model), messageKind);
    return 0;
}

// The handler runs before this returns, inside the current AI call. Values past the 64 slots
// are left out with one error, rather than written past the slots.
int ObjectSendEventImmediate(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    static const char kPrefix[] = "object.sendEventImmediate: ";
    const Arguments a(count, arguments);
    Object *object = a.Handle<Object>(0, kAIHandleObject);
    if (!object)
        return 0;
    AIVariable slots[NativeCallback::kImmediateEventArgumentCount];
    bool overflow = false;
    const u32 filled = NativeCallback::FillImmediateEventArguments({&a, 3, kPrefix, false}, slots, overflow);
    if (overflow)
        Log::ErrorF(kLogScripting, "%sToo many event arguments (max %u)", kPrefix,
                    NativeCallback::kImmediateEventArgumentCount);
    AIModelInstance *instance = AIScriptAPI::ObjectPackage::FindObjectAIModel(*object, a.Text(1));
    const char *handler = a.Text(2);
    if (instance && handler)
        instance->CallHandler(handler, u8(filled), slots);
    return 0;
}

Game *CurrentGame()
{
    return GameContext::Get().GetCurrentGame();
}

// "*" reaches every instance whose model has the handler, a resource name that model's
// instances; a name that gives no text reaches none.
int SceneSendEventToAllObjects(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Scene *scene = a.Handle<Scene>(0, kAIHandleScene);
    Game *game = CurrentGame();
    const char *selection = a.Text(1);
    if (!scene || !game || !game->GetMessageQueue() || !selection)
        return 0;
    const char *event = a.Text(2);
    const EventMessage message = {event, {&a, 3, "", true}};
    AIScriptAPI::ScenePackage::SendSceneEventToAllObjects(
        *game->GetMessageQueue(), *scene, selection, u32(std::strlen(selection)), String(event ? event : ""),
        BuildEventMessage, &message);
    return 0;
}

int SceneSendEventToAllUsers(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Scene *scene = a.Handle<Scene>(0, kAIHandleScene);
    Game *game = CurrentGame();
    if (!scene || !game || !game->GetMessageQueue())
        return 0;
    const EventMessage message = {a.Text(2), {&a, 3, "", true}};
    AIScriptAPI::ScenePackage::SendSceneEventToAllUsers(*game, *scene, a.Text(1), BuildEventMessage,
                                                        &message);
    return 0;
}

const NativeCallback::Registration kEventRegistrations[] = {
    {kNativeAPI_object_sendEvent, QueueEvent<kAIHandleObject, MessageQueue::kKindObjectEvent, false, false>},
    {kNativeAPI_object_postEvent, QueueEvent<kAIHandleObject, MessageQueue::kKindObjectEvent, true, false>},
    {kNativeAPI_object_sendEventImmediate, ObjectSendEventImmediate},
    {kNativeAPI_user_sendEvent, QueueEvent<kAIHandleUser, MessageQueue::kKindUserEvent, false, true>},
    {kNativeAPI_user_postEvent, QueueEvent<kAIHandleUser, MessageQueue::kKindUserEvent, true, true>},
    {kNativeAPI_scene_sendEventToAllObjects, SceneSendEventToAllObjects},
    {kNativeAPI_scene_sendEventToAllUsers, SceneSendEventToAllUsers},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetEventRegistrations()
{
    return {kEventRegistrations, sizeof(kEventRegistrations) / sizeof(kEventRegistrations[0])};
}
