// InputDevice: pointer queue, touch table, keys and the readers the HUD and scripts use.
#include "EngineCore/Kernel/InputDevice.h"

#include <cstring>

#include "EngineCore/Kernel/PlatformEventPump.h"

// Collects pointer, touch, key and joypad state and hands it out frame by frame. Pushed mouse
// events wait in a bounded queue until Update runs the event pump and drains them into the current
// position, buttons and wheel flags, stopping after one button event. Key events stay in a queue
// of their own until PopKeyEvent takes them, which also updates the held-key bits that IsKeyDown
// reads. Touches, the virtual mouse and SetKeyDown write their state at once, with no queue. The
// push methods ration the pointer queue so that a button left down keeps a place for its release.
InputDevice::InputDevice()
    : initialised(0), exitRequested(0), overlayMovieStopped(0), overlayMoviePlaying(0), mouseEnabled(0),
      keyboardEnabled(0), keyEventsEnabled(0), joypadsAvailable(0), multiTouchEnabled(0),
      virtualMouseEnabled(0), pointerInView(0), windowActive(1), wheelEnabled(0), wheelUp(0), wheelDown(0),
      screenRotation(0), mousePosition{0.0f, 0.0f}, virtualMousePosition{0.0f, 0.0f}, mouseButtons(0),
      virtualMouseButtons(0), pointerEvents(kQueueCapacity), lastPushWasMove(0), droppedPresses(0),
      keyEvents(kQueueCapacity)
{
    std::memset(&lastMove, 0, sizeof(lastMove));
    std::memset(touches, 0, sizeof(touches));
    std::memset(joypadConnected, 0, sizeof(joypadConnected));
    for (f32 &m : vibrationMagnitude)
        m = 0.0f;
    std::memset(vibrationChanged, 0, sizeof(vibrationChanged));
    std::memset(keysDown, 0, sizeof(keysDown));
    std::memset(keysChanged, 0, sizeof(keysChanged));
    std::memset(&lastKeyEvent, 0, sizeof(lastKeyEvent));
    Init();
}

InputDevice::~InputDevice()
{
    Shutdown();
    PlatformEventPump::Reset();
}

bool InputDevice::Init()
{
    if (!initialised)
        initialised = 1;
    return true;
}

// Only the flag falls: queues, key bits and settings keep their contents, and a later Init raises
// the flag without resetting them.
void InputDevice::Shutdown()
{
    initialised = 0;
}

// Exact quarter turns by swapping and negating, so no rounding comes in: at 90, (0.5, -0.25)
// becomes (0.25, 0.5). Other angles, 270 included, return the point as it came.
Vector2 InputDevice::Rotate(s16 degrees, const Vector2 &p)
{
    switch (degrees)
    {
    case 90:
        return {-p.y, p.x};
    case 180:
        return {-p.x, -p.y};
    case -90:
        return {p.y, -p.x};
    default:
        return p;
    }
}

// With a move to A, a press, a move to B and a release queued, one call ends at A with the button
// down and the next at B with it up. A click that arrives whole between two frames is thus still
// seen as held for a frame.
void InputDevice::Update()
{
    wheelUp = 0;
    wheelDown = 0;
    // A button pushed from here on takes its position only from a move pushed after this point,
    // not from one of an earlier frame.
    lastPushWasMove = 0;
    PlatformEventPump::Run(*this);
    // A button event ends the drain, so each frame sees at most one button transition,
    // together with the moves queued before it. The pointer's position and whether it lies
    // in the view come from the events taken, so a press is read where it happened.
    while (InputPointerEvent *event = pointerEvents.Front())
    {
        const InputPointerEvent taken = *event;
        pointerEvents.PopFront();
        if (taken.kind == kPointerEventMove)
        {
            mousePosition = {taken.x, taken.y};
            pointerInView = taken.inView;
            continue;
        }
        if (taken.kind == kPointerEventWheel)
        {
            // With several wheel events in one drain the last decides: +1 then -1 leaves only
            // wheelDown set.
            wheelUp = taken.y > 0.0f;
            wheelDown = taken.y < 0.0f;
            continue;
        }
        if (taken.positioned)
        {
            mousePosition = {taken.x, taken.y};
            pointerInView = taken.inView;
        }
        // The button mask has eight bits; a higher button number changes none of them but still
        // ends the drain.
        if (taken.button < 8)
        {
            if (taken.kind == kPointerEventButtonDown)
                mouseButtons |= u8(1u << taken.button);
            else if (taken.kind == kPointerEventButtonUp)
                mouseButtons &= u8(~(1u << taken.button));
        }
        break;
    }
    std::memset(keysChanged, 0, sizeof(keysChanged));
}

namespace
{
u32 CountBits(u8 bits)
{
    u32 n = 0;
    for (; bits; bits &= u8(bits - 1))
        ++n;
    return n;
}

bool IsButtonChange(const InputPointerEvent &event)
{
    return event.kind == kPointerEventButtonDown || event.kind == kPointerEventButtonUp;
}
} // namespace

// Replays the queued button changes in order on top of the drained state, so the latest change of
// a button wins. The push methods count releases against this result because mouseButtons lags
// behind the queue.
u8 InputDevice::GetQueuedButtons() const
{
    u8 buttons = mouseButtons;
    for (u32 i = 0; i < pointerEvents.count; ++i)
    {
        const InputPointerEvent *event = pointerEvents.Get(i);
        if (!IsButtonChange(*event) || event->button >= 8)
            continue;
        if (event->kind == kPointerEventButtonDown)
            buttons |= u8(1u << event->button);
        else
            buttons &= u8(~(1u << event->button));
    }
    return buttons;
}

bool InputDevice::HasQueuedButtonChange() const
{
    for (u32 i = 0; i < pointerEvents.count; ++i)
        if (IsButtonChange(*pointerEvents.Get(i)))
            return true;
    return false;
}

u32 InputDevice::CountQueuedMoves() const
{
    u32 moves = 0;
    for (u32 i = 0; i < pointerEvents.count; ++i)
        moves += pointerEvents.Get(i)->kind == kPointerEventMove;
    return moves;
}

// PushMouseButton calls this on a full queue after its room check, which passes there only if a
// move is queued. Wheel events are skipped in the search for a target, as they hold no position.
void InputDevice::MergeOldestMove(InputPointerEvent &next)
{
    u32 oldest = 0;
    while (oldest < pointerEvents.count && pointerEvents.Get(oldest)->kind != kPointerEventMove)
        ++oldest;
    if (oldest == pointerEvents.count)
        return;
    const InputPointerEvent move = *pointerEvents.Get(oldest);
    // The drain would overwrite the move's position at the next move or positioned button
    // change; a button change without a position of its own takes the move's.
    InputPointerEvent *target = &next;
    for (u32 i = oldest + 1; i < pointerEvents.count; ++i)
    {
        InputPointerEvent *event = pointerEvents.Get(i);
        if (event->kind == kPointerEventMove || IsButtonChange(*event))
        {
            target = event;
            break;
        }
    }
    if (target->kind != kPointerEventMove && !target->positioned)
    {
        target->positioned = 1;
        target->inView = move.inView;
        target->x = move.x;
        target->y = move.y;
    }
    // target may point into the queue, so its entry is written before the removal changes the
    // queue.
    pointerEvents.RemoveAt(oldest);
}

void InputDevice::PushMouseMove(const Vector2 &position)
{
    const Vector2 p = Rotate(screenRotation, position);
    const u8 inView = p.x >= -1.0f && p.x <= 1.0f && p.y >= -1.0f && p.y <= 1.0f;
    lastMove = {kPointerEventMove, 0, inView, 0, p.x, p.y};
    lastPushWasMove = 1;
    // A move that finds the queue full is dropped; a button change pushed next still
    // carries its position.
    pointerEvents.Push(lastMove);
}

void InputDevice::PushMouseButton(u8 button, bool down)
{
    InputPointerEvent event = {
        down ? u8(kPointerEventButtonDown) : u8(kPointerEventButtonUp), button, 0, 0, 0.0f, 0.0f};
    if (lastPushWasMove)
    {
        event.positioned = 1;
        event.inView = lastMove.inView;
        event.x = lastMove.x;
        event.y = lastMove.y;
    }
    lastPushWasMove = 0;
    const u8 bit = button < 8 ? u8(1u << button) : u8(0);
    // The release of a press that was dropped goes with it.
    if (!down && (droppedPresses & bit))
    {
        droppedPresses &= u8(~bit);
        return;
    }
    // With 62 wheel events queued and no button down, a press needs two places, its own and its
    // release's, and gets in; with 63 it is refused. The release then needs one place, the one
    // kept for it.
    const u8 before = GetQueuedButtons();
    const u8 after = down ? u8(before | bit) : u8(before & ~bit);
    // Queued moves count as room: a button change takes the place of one. The change needs
    // one place, and one stays for the release of every button it leaves down.
    const u32 room = pointerEvents.capacity - pointerEvents.count + CountQueuedMoves();
    if (room < 1 + CountBits(after))
    {
        // A repeated press of a button that is already down is refused without a mark, because the
        // release of the first press must still get through.
        if (after != before)
            droppedPresses |= bit;
        return;
    }
    if (pointerEvents.count == pointerEvents.capacity)
        MergeOldestMove(event);
    pointerEvents.Push(event);
}

// Clears lastPushWasMove, so a button change pushed after a wheel event carries no position of its
// own. Queued moves count as room here too, but unlike a button change a wheel event does not
// displace one.
void InputDevice::PushMouseWheel(f32, f32 delta)
{
    lastPushWasMove = 0;
    // The places kept for releases are not given to wheel events.
    const u32 room = pointerEvents.capacity - pointerEvents.count + CountQueuedMoves();
    if (room < 1 + CountBits(GetQueuedButtons()))
        return;
    pointerEvents.Push({kPointerEventWheel, 0, 0, 0, 0.0f, delta});
}

void InputDevice::SetTouch(u32 index, u8 state, u8 pressed, const Vector2 &position)
{
    if (index >= kTouchCount)
        return;
    const Vector2 p = Rotate(screenRotation, position);
    touches[index].pressed = pressed;
    touches[index].state = state;
    touches[index].x = p.x;
    touches[index].y = p.y;
}

bool InputDevice::PushKeyEvent(const InputKeyEvent *event)
{
    return event && keyEvents.Push(*event);
}

void InputDevice::InjectKeyEvent(u32, u32, u32) {}

// Stored as given, without the screen rotation; pointerInView keeps its value, and the next
// drained move replaces the position.
void InputDevice::SetPointerPosition(const Vector2 &position)
{
    if (mouseEnabled)
        mousePosition = position;
}

void InputDevice::SetVirtualMousePosition(const Vector2 &position)
{
    virtualMousePosition = position;
}

void InputDevice::SetVirtualMouseButtonDown(u8 button, bool down)
{
    if (button >= 8)
        return;
    if (down)
        virtualMouseButtons |= u8(1u << button);
    else
        virtualMouseButtons &= u8(~(1u << button));
}

// Eight words of 32 bits cover every u8 key, so no range check is needed: key 37 is bit 5 of word
// 1. keysChanged is left alone, so a queued event of the same key is not held back.
void InputDevice::SetKeyDown(u8 key, bool down)
{
    if (down)
        keysDown[key >> 5] |= 1u << (key & 31);
    else
        keysDown[key >> 5] &= ~(1u << (key & 31));
}

void InputDevice::SetScreenRotation(s16 degrees)
{
    screenRotation = degrees;
}

bool InputDevice::EnableMouse()
{
    mouseEnabled = 1;
    wheelEnabled = 1;
    return true;
}

void InputDevice::DisableMouse()
{
    mouseEnabled = 0;
    wheelEnabled = 0;
}

bool InputDevice::EnableVirtualMouse()
{
    virtualMouseEnabled = 1;
    return true;
}

void InputDevice::DisableVirtualMouse()
{
    virtualMouseEnabled = 0;
}

bool InputDevice::EnableMultiTouch()
{
    multiTouchEnabled = 1;
    return true;
}

void InputDevice::DisableMultiTouch()
{
    multiTouchEnabled = 0;
}

// The window's input area has no use on this platform: touches come in window pixels.
void InputDevice::SetViewport(u16, u16, u16, u16) {}

bool InputDevice::Reset()
{
    std::memset(keysDown, 0, sizeof(keysDown));
    mouseButtons = 0;
    keyEvents.Clear();
    return true;
}

bool InputDevice::IsPointerInView() const
{
    return virtualMouseEnabled ? true : pointerInView != 0;
}

void InputDevice::GetPointerPosition(Vector2 &out) const
{
    out = virtualMouseEnabled ? virtualMousePosition : mousePosition;
}

bool InputDevice::IsMouseButtonDown(u8 button) const
{
    if (button >= 8)
        return false;
    const u8 buttons = virtualMouseEnabled ? virtualMouseButtons : mouseButtons;
    return (buttons >> button) & 1u;
}

// Key bits go on changing while the keyboard is disabled; only the answer is withheld.
bool InputDevice::IsKeyDown(u8 key) const
{
    return keyboardEnabled && ((keysDown[key >> 5] >> (key & 31)) & 1u);
}

// Lets a key change once per frame, so a quick tap is not lost to readers of IsKeyDown. With a
// press and a release of one key queued, the first call returns the press, the second null, and
// the release comes after the next Update. A key held back at the front also holds back the events
// behind it, which keeps their order.
const InputKeyEvent *InputDevice::PopKeyEvent()
{
    InputKeyEvent *event = keyEventsEnabled ? keyEvents.Front() : nullptr;
    if (!event)
        return nullptr;
    const u8 key = event->key;
    const u32 bit = 1u << (key & 31);
    // A key that already changed in this frame waits for the next one.
    if (keysChanged[key >> 5] & bit)
        return nullptr;
    if (event->down)
        keysDown[key >> 5] |= bit;
    else
        keysDown[key >> 5] &= ~bit;
    keysChanged[key >> 5] |= bit;
    // The caller gets a pointer to this copy, not to the queue's entry; the next event taken
    // overwrites it.
    lastKeyEvent = *event;
    keyEvents.PopFront();
    return &lastKeyEvent;
}

u32 InputDevice::GetJoypadType(u32 joypad) const
{
    // Joypad 0 is the device's own motion sensors (input.kJoypadTypePhone).
    return joypad == 0 ? 3 : 0;
}

void InputDevice::GetJoypadAcceleration(Vector3 &out, u32 joypad, u32 sensor) const
{
    out = (joypad == 0 && sensor == 0) ? PlatformEventPump::GetAcceleration() : Vector3{0.0f, 0.0f, 1.0f};
}

void InputDevice::GetJoypadStickPosition(Vector2 &out, u32, u32) const
{
    out = {0.0f, 0.0f};
}

void InputDevice::GetJoypadIRPoint(Vector3 &out, u32, u32) const
{
    out = {0.0f, 0.0f, -1.0f};
}

u32 InputDevice::IsJoypadButtonDown(u32, u32) const
{
    return 0;
}

u32 InputDevice::GetJoypadButtonValue(u32, u32) const
{
    return 0;
}

f32 InputDevice::GetJoypadButtonPressure(u32, u32) const
{
    return 0.0f;
}

// Needs SetJoypadConnected first, as joypads start out disconnected. Setting the same magnitude
// again answers true but raises no change flag, and a flag already raised stays.
bool InputDevice::SetJoypadVibrationMagnitude(u32 joypad, f32 magnitude)
{
    if (joypad >= kJoypadCount || !joypadConnected[joypad])
        return false;
    if (vibrationMagnitude[joypad] != magnitude)
        vibrationChanged[joypad] = 1;
    vibrationMagnitude[joypad] = magnitude;
    return true;
}

f32 InputDevice::GetJoypadVibrationMagnitude(u32 joypad) const
{
    return joypad < kJoypadCount ? vibrationMagnitude[joypad] : 0.0f;
}

// Reading the flag clears it, so one consumer should call this and then fetch the magnitude. Going
// from 0.25 to 0.5 and back before the call still reports a change.
bool InputDevice::TakeJoypadVibrationChange(u32 joypad)
{
    if (joypad >= kJoypadCount || !vibrationChanged[joypad])
        return false;
    vibrationChanged[joypad] = 0;
    return true;
}

void InputDevice::SetJoypadConnected(u32 joypad, bool connected)
{
    if (joypad < kJoypadCount)
        joypadConnected[joypad] = connected ? 1 : 0;
}

void InputDevice::EnableJoypadMotionSensors(u32, bool) {}

void InputDevice::EnableJoypadIRMotionSensors(u32, bool) {}
