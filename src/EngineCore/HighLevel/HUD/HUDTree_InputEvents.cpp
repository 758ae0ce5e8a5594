// HUDTree: the frame's input as AI events of the user: every AI model of the user that has
// the handler, or only the events bound with input.bindEvent, each to its own destination.
// The messages are queued here and run at the game's next flush, later in the same frame.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"

namespace
{
// Turns one frame's input snapshot into messages for the user's AI models. With no binding stored,
// each event goes to the user's models that have a non-empty handler for it; with at least one
// binding, only the bound events are tested, and each goes to one named model on the camera, the
// object or the user. Both ways push the handler name, then the numbers, then call SendMessage,
// and that order must stay. They read the shared input state and pick ray without updating them,
// so both must already hold this frame's values.
enum InputEventType : u32
{
    kEventMouseMove = 0,
    kEventMouseButtonDown = 1,
    kEventMouseButtonUp = 2,
    kEventKeyboardKeyDown = 4,
    kEventKeyboardKeyUp = 5,
    kEventJoypadStickMove = 6,
    kEventJoypadButtonDown = 7,
    kEventJoypadButtonUp = 8,
};

// The accepted values of a binding's destination. Any other value leaves the target null in
// DispatchBoundInputEvents, and that binding is skipped.
enum InputDestination : u32
{
    kDestinationMainCamera = 0,
    kDestinationMainObject = 1,
    kDestinationUser = 255,
};

// Null when no game hooks are set; the senders take that as nothing to send.
MessageQueue *GetCurrentQueue()
{
    AIGameHooks *game = AIContext::Get().game;
    return game ? game->GetCurrentMessageQueue() : nullptr;
}

// The instance whose model has the name, compared by stored length and bytes.
AIModelInstance *FindNamedInstance(AIController *controller, const String &name)
{
    // The controller is tested in the loop condition, so a null one falls through to the null
    // result.
    for (u32 i = 0; controller && i < controller->GetInstanceCount(); ++i)
    {
        AIModelInstance *instance = controller->GetInstance(i);
        const String *modelName = instance->model ? &instance->model->GetModelName() : nullptr;
        // Equal lengths are required before memcmp, so one count serves both buffers. A null
        // buffer is replaced by a literal because memcmp must not be given a null pointer, even
        // for a count of zero.
        if (modelName && modelName->GetCharCount() == name.GetCharCount() &&
            std::memcmp(modelName->GetBuffer() ? modelName->GetBuffer() : "",
                        name.GetBuffer() ? name.GetBuffer() : "", name.GetCharCount()) == 0)
            return instance;
    }
    return nullptr;
}
} // namespace

// Nothing is checked or merged here: binding the same event twice sends it twice. The first
// binding stored also ends the sending to all models, since DispatchBoundInputEvents then looks at
// bindings only.
void HUDTree::BindInputEvent(u32 eventType, u32 filter, u32 destination, const String &model)
{
    HUDInputBinding binding;
    // The type takes the top 8 bits and the filter the low 24: type 4 with filter 35 is stored as
    // 0x04000023. The filter must stay within 0xFFFFFF or it would change the type bits.
    binding.event = (eventType << 24) | filter;
    binding.destination = destination;
    binding.model = model;
    // Storage that cannot grow appends nothing.
    if (inputBindings.Add(binding) == kNoIndex)
        return;
}

// Null stands for no model, no handler name or a name the model lacks. The result points into the
// model's own table, so use it at once and don't keep it.
const AIModelHandler *HUDTree::FindModelHandler(const AIModel *model, const char *handler)
{
    u32 index = 0;
    if (!model || !handler || !model->handlers.FindText(handler, index))
        return nullptr;
    return &model->handlers.values.items[index];
}

void HUDTree::GetPickRayDirection(Vector3 &out) const
{
    const Vector3 d = pickRayEnd - pickRayStart;
    const f32 squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // The limit applies to the squared length, so a ray of about 0.00001 units or less gives a
    // zero vector instead of a division by nearly zero. For a ray of (0, 0, 10), squared is 100,
    // the factor is 0.1 and the direction is (0, 0, 1).
    out = squared > 1e-10f ? d * (1.0f / std::sqrt(squared)) : Vector3{0.0f, 0.0f, 0.0f};
}

// Writes 10 values for a move (position, delta, ray start, ray direction) and 9 for a button
// (button, position, ray start, ray direction). The caller's buffer must hold 10; the button
// number is ignored for a move.
u32 HUDTree::GetPointerArguments(f32 *out, bool move, u32 button) const
{
    u32 n = 0;
    const Vector2 &p = input.cursorPosition;
    if (!move)
        out[n++] = f32(button);
    out[n++] = p.x;
    out[n++] = p.y;
    if (move)
    {
        out[n++] = p.x - input.previousCursorPosition.x;
        out[n++] = p.y - input.previousCursorPosition.y;
    }
    Vector3 direction;
    GetPickRayDirection(direction);
    const f32 ray[6] = {pickRayStart.x, pickRayStart.y, pickRayStart.z,
                        direction.x,    direction.y,    direction.z};
    for (f32 value : ray)
        out[n++] = value;
    return n;
}

// Writes 5 touches of 3 values, 15 in all. Touches that are not down are written too, so touch i
// starts at index 3 * i whatever the others do.
u32 HUDTree::GetTouchArguments(f32 *out) const
{
    u32 n = 0;
    for (u32 i = 0; i < 5; ++i)
    {
        out[n++] = f32(input.touchesCurrent[i].down);
        out[n++] = input.touchesCurrent[i].position.x;
        out[n++] = input.touchesCurrent[i].position.y;
    }
    return n;
}

void HUDTree::SendInputEvent(MessageQueue *queue, const char *handler, const f32 *arguments, u32 count)
{
    HUDGameHooks *game = RenderingContext::Get().game;
    AIController *controller = ownerUser && game ? game->GetUserAIController(ownerUser) : nullptr;
    for (u32 i = 0; queue && controller && i < controller->GetInstanceCount(); ++i)
    {
        AIModelInstance *instance = controller->GetInstance(i);
        const AIModelHandler *record = FindModelHandler(instance->model, handler);
        // Tested before anything is pushed, so a model that is passed over leaves no stray
        // arguments in the queue.
        if (!record || (record->flags & AIModelHandler::kFlagEmpty))
            continue;
        // The name and the numbers are pushed again for each receiving model, ahead of its own
        // SendMessage.
        queue->PushStringArgument(handler);
        for (u32 a = 0; a < count; ++a)
            queue->PushNumberArgument(arguments[a]);
        queue->SendMessage(ownerUser, instance->model->GetModelName().GetBuffer(),
                           MessageQueue::kKindUserEvent);
    }
}

// The order of the blocks is the order in which handlers are queued: pointer, mouse buttons,
// wheel, joypads by index, keys, touches.
void HUDTree::SendInputEventsToUserAI()
{
    MessageQueue *queue = GetCurrentQueue();
    if (!queue)
        return;
    // Shared by the pointer, wheel, key and touch events; the largest use is the 15 touch values.
    f32 args[16];
    // The buffer is filled while the call's own arguments are evaluated. That works in any
    // evaluation order, because only the address of args is passed and it is read after the call
    // begins.
    if (input.pointerMoved)
        SendInputEvent(queue, "onMouseMove", args, GetPointerArguments(args, true, 0));
    // Down is tested before up, so a button with both edges in one frame sends its press first.
    for (u32 button = 0; button < 5; ++button)
    {
        if (input.ButtonWentDown(button))
            SendInputEvent(queue, "onMouseButtonDown", args, GetPointerArguments(args, false, button));
        if (input.ButtonWentUp(button))
            SendInputEvent(queue, "onMouseButtonUp", args, GetPointerArguments(args, false, button));
    }
    // Only a step of exactly 1 or -1 is sent; other values send nothing.
    if (input.wheel == 1 || input.wheel == -1)
    {
        args[0] = f32(input.wheel);
        SendInputEvent(queue, "onMouseWheel", args, 1);
    }
    for (u32 j = 0; j < HUDInputSnapshot::kJoypadCount; ++j)
    {
        const Vector2 *sticks[2] = {&input.stick0Current[j], &input.stick1Current[j]};
        const u8 moved[2] = {input.stick0Moved[j], input.stick1Moved[j]};
        for (u32 s = 0; s < 2; ++s)
        {
            if (!moved[s])
                continue;
            // Joypad, stick, x, y: the second stick of joypad 1 at (0.5, -1) sends 1, 1, 0.5, -1.
            const f32 values[4] = {f32(j), f32(s), sticks[s]->x, sticks[s]->y};
            SendInputEvent(queue, "onJoypadStickMove", values, 4);
        }
        const Vector3 *motions[2] = {&input.motion0Current[j], &input.motion1Current[j]};
        const u8 changed[2] = {input.motion0Changed[j], input.motion1Changed[j]};
        for (u32 part = 0; part < 2; ++part)
        {
            if (!changed[part])
                continue;
            const f32 values[5] = {f32(j), f32(part), motions[part]->x, motions[part]->y, motions[part]->z};
            SendInputEvent(queue, "onJoypadMove", values, 5);
        }
        if (input.irChanged[j])
        {
            // Index 0 is the joypad, index 1 stays 0 and each dot takes three places from index 2.
            // Dot 3 ends at index 4 + 3 * 3 = 13, so the array and the count of 14 below fit four
            // dots at most; change them together with the dot count.
            f32 values[14] = {f32(j), 0.0f};
            for (u32 d = 0; d < HUDInputSnapshot::kIRDotCount; ++d)
            {
                values[2 + d * 3] = input.irCurrent[j][d].x;
                values[3 + d * 3] = input.irCurrent[j][d].y;
                values[4 + d * 3] = input.irCurrent[j][d].z;
            }
            SendInputEvent(queue, "onJoypadIRMove", values, 14);
        }
        for (u32 b = 0; b < HUDInputSnapshot::kJoypadButtonCount; ++b)
        {
            const bool now = input.JoypadButton(j, b, false), before = input.JoypadButton(j, b, true);
            // The pressure sits last so that the button events can send the first two values and
            // the pressure event all three.
            const f32 values[3] = {f32(j), f32(b), input.pressuresCurrent[j][b]};
            if (now && !before)
                SendInputEvent(queue, "onJoypadButtonDown", values, 2);
            else if (before && !now)
                SendInputEvent(queue, "onJoypadButtonUp", values, 2);
            // Tested apart from the press and release edges, so one button can send both kinds in
            // a frame. Differences below one millionth count as no change.
            if (std::fabs(input.pressuresPrevious[j][b] - input.pressuresCurrent[j][b]) >= 1e-6f)
                SendInputEvent(queue, "onJoypadButtonPressureChange", values, 3);
        }
    }
    for (u32 key = 0; key < 256; ++key)
    {
        args[0] = f32(key);
        if (input.keysWentDown.Has(key))
            SendInputEvent(queue, "onKeyboardKeyDown", args, 1);
        if (input.keysWentUp.Has(key))
            SendInputEvent(queue, "onKeyboardKeyUp", args, 1);
    }
    // An end wins over a begin or a change flagged in the same frame. The final touch state is
    // sent before the end event, while a begin event comes before its first state, so a model sees
    // changes only inside a sequence.
    if (input.touchEnded)
    {
        SendInputEvent(queue, "onTouchSequenceChange", args, GetTouchArguments(args));
        SendInputEvent(queue, "onTouchSequenceEnd", args, 0);
    }
    else if (input.touchBegan)
    {
        SendInputEvent(queue, "onTouchSequenceBegin", args, 0);
        SendInputEvent(queue, "onTouchSequenceChange", args, GetTouchArguments(args));
    }
    else if (input.touchChanged)
        SendInputEvent(queue, "onTouchSequenceChange", args, GetTouchArguments(args));
}

void HUDTree::DispatchBoundInputEvents()
{
    // An empty list means no filtering, not silence.
    if (!inputBindings.count)
    {
        SendInputEventsToUserAI();
        return;
    }
    MessageQueue *queue = GetCurrentQueue();
    HUDGameHooks *game = RenderingContext::Get().game;
    if (!queue || !ownerUser || !game)
        return;
    for (u32 i = 0; i < inputBindings.count; ++i)
    {
        const HUDInputBinding &binding = inputBindings.items[i];
        void *target = nullptr;
        AIController *controller = nullptr;
        // Camera and object targets use this kind; only the user destination replaces it.
        u32 kind = MessageQueue::kKindObjectEvent;
        if (binding.destination == kDestinationMainCamera || binding.destination == kDestinationMainObject)
        {
            Object *object = binding.destination == kDestinationMainCamera
                                 ? game->GetUserMainCamera(ownerUser)
                                 : game->GetUserMainObject(ownerUser);
            target = object;
            controller = object ? AIController::Of(object) : nullptr;
        }
        else if (binding.destination == kDestinationUser)
        {
            target = ownerUser;
            controller = game->GetUserAIController(ownerUser);
            kind = MessageQueue::kKindUserEvent;
        }
        // An unknown destination, or an object that is missing, leaves the controller null, and
        // the search then finds nothing.
        AIModelInstance *instance = FindNamedInstance(controller, binding.model);
        if (!target || !instance || !instance->model)
            continue;
        SendBoundEvent(binding, target, instance->model, kind);
    }
}

// Sends one bound event if it happened this frame. The handler stays null until its case confirms
// the event, and the result is true only when SendMessage reports success.
bool HUDTree::SendBoundEvent(const HUDInputBinding &binding, void *target, AIModel *model, u32 kind)
{
    // Undoes the packing of BindInputEvent: 0x04000023 gives type 4 and filter 35.
    const u32 type = binding.event >> 24, filter = binding.event & 0xFFFFFFu;
    f32 args[16];
    u32 count = 0;
    const char *handler = nullptr;
    switch (type)
    {
    case kEventMouseMove:
        if (input.pointerMoved)
        {
            handler = "onMouseMove";
            count = GetPointerArguments(args, true, 0);
        }
        break;
    case kEventMouseButtonDown:
    case kEventMouseButtonUp:
        // Bound button events test button 0 alone; the filter plays no part for the mouse.
        if (type == kEventMouseButtonDown ? input.ButtonWentDown(0) : input.ButtonWentUp(0))
        {
            handler = type == kEventMouseButtonDown ? "onMouseButtonDown" : "onMouseButtonUp";
            count = GetPointerArguments(args, false, 0);
        }
        break;
    case kEventKeyboardKeyDown:
    case kEventKeyboardKeyUp:
        if (type == kEventKeyboardKeyDown ? input.keysWentDown.Has(filter) : input.keysWentUp.Has(filter))
        {
            handler = type == kEventKeyboardKeyDown ? "onKeyboardKeyDown" : "onKeyboardKeyUp";
            args[0] = f32(filter);
            count = 1;
        }
        break;
    case kEventJoypadStickMove:
        // The filter picks the stick of joypad 0. A filter above 1 matches neither stick and sends
        // nothing.
        if ((filter == 0 && input.stick0Moved[0]) || (filter == 1 && input.stick1Moved[0]))
        {
            const Vector2 &stick = filter == 0 ? input.stick0Current[0] : input.stick1Current[0];
            handler = "onJoypadStickMove";
            args[0] = 0.0f;
            args[1] = f32(filter);
            args[2] = stick.x;
            args[3] = stick.y;
            count = 4;
        }
        break;
    case kEventJoypadButtonDown:
    case kEventJoypadButtonUp:
        // Keeps the button index below 32 before it reaches JoypadButton; a larger filter sends
        // nothing.
        if (filter < 32)
        {
            const bool now = input.JoypadButton(0, filter, false),
                       before = input.JoypadButton(0, filter, true);
            if (type == kEventJoypadButtonDown ? (now && !before) : (before && !now))
            {
                handler = type == kEventJoypadButtonDown ? "onJoypadButtonDown" : "onJoypadButtonUp";
                args[0] = 0.0f;
                args[1] = f32(filter);
                count = 2;
            }
        }
        break;
    default:
        break;
    }
    const AIModelHandler *record = handler ? FindModelHandler(model, handler) : nullptr;
    MessageQueue *queue = GetCurrentQueue();
    // All reasons to give up are tested before the first push, so a refused event leaves the queue
    // as it was.
    if (!record || (record->flags & AIModelHandler::kFlagEmpty) || !queue)
        return false;
    queue->PushStringArgument(handler);
    for (u32 a = 0; a < count; ++a)
        queue->PushNumberArgument(args[a]);
    return queue->SendMessage(target, model->GetModelName().GetBuffer(), kind);
}
