// InputDevice: the kernel's input state for one frame (pointer, touches, keys, joypads,
// window and exit state), filled by the platform event pump and by the host.
#pragma once

#include "EngineCore/LowLevel/Core/Queue.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class PlatformWindow;

struct InputTouch
{
    u8 pressed;
    u8 state;
    f32 x;
    f32 y;
};

enum InputPointerEventKind : u8
{
    kPointerEventMove = 0,
    kPointerEventButtonDown = 1,
    kPointerEventButtonUp = 2,
    kPointerEventWheel = 3,
};

struct InputPointerEvent
{
    u8 kind;
    u8 button;
    // A move, or a button change that carries its position: whether that position lay in
    // the view ([-1, 1] on both axes).
    u8 inView;
    // A button change: 1 when x and y hold the position it happened at (the move pushed just
    // before it); 0 leaves the position to the moves before it.
    u8 positioned;
    f32 x;
    // The y position for a move or a positioned button change, the delta for a wheel event.
    f32 y;
};

struct InputKeyEvent
{
    u16 value;
    u8 key;
    u8 down;
};

// Main thread only: the pump runs inside Update and the host calls come from the main loop.
class InputDevice
{
  public:
    static constexpr u32 kTouchCount = 8;
    static constexpr u32 kJoypadCount = 8;
    static constexpr u32 kQueueCapacity = 64;

    InputDevice();
    ~InputDevice();
    InputDevice(const InputDevice &) = delete;
    InputDevice &operator=(const InputDevice &) = delete;

    bool Init();
    void Shutdown();
    // Runs the platform event pump, then drains the pointer queue up to the first button event.
    void Update();

    // Producers. When the queue runs out of room, button changes come before moves: a
    // button change takes the place of a queued move (whose position goes on with the next
    // event), and a move or wheel event that finds the queue full is dropped. A place is
    // always kept for the release of every button that the queue leaves down, so a press
    // that cannot be given one is dropped together with its release: whole clicks are lost,
    // never a lone press.
    void PushMouseMove(const Vector2 &position);
    // A change pushed right after a move carries that move's position and in-view flag, so
    // the press is judged where it happened, whatever moves follow it.
    void PushMouseButton(u8 button, bool down);
    void PushMouseWheel(f32 ignored, f32 delta);
    // index 0 to 7; callers keep to that range.
    void SetTouch(u32 index, u8 state, u8 pressed, const Vector2 &position);
    bool PushKeyEvent(const InputKeyEvent *event);
    // A key from the host, as its three words: the key, its character value and its down
    // state. Nothing on this platform takes injected keys, so it does nothing.
    void InjectKeyEvent(u32 key, u32 value, u32 down);
    void SetPointerPosition(const Vector2 &position);
    void SetVirtualMousePosition(const Vector2 &position);
    void SetVirtualMouseButtonDown(u8 button, bool down);
    void SetKeyDown(u8 key, bool down);

    // Settings.
    void SetScreenRotation(s16 degrees);
    s16 GetScreenRotation() const { return screenRotation; }
    void SetWindowActive(bool active) { windowActive = active; }
    bool EnableMouse();
    void DisableMouse();
    bool EnableVirtualMouse();
    void DisableVirtualMouse();
    bool EnableMultiTouch();
    void DisableMultiTouch();
    void EnableKeyEvents() { keyEventsEnabled = 1; }
    // Key states are reported only while the keyboard is enabled; the host (or a test) that
    // feeds keys enables it.
    void EnableKeyboard() { keyboardEnabled = 1; }
    void DisableKeyboard() { keyboardEnabled = 0; }
    void DisableKeyEvents() { keyEventsEnabled = 0; }
    void SetViewport(u16 x, u16 y, u16 width, u16 height);
    // The platform side (the pump's file): the window whose size maps touches, and the
    // accelerometer.
    void SetWindow(PlatformWindow *window);
    bool InitAccelerometer();
    bool Reset();
    void ClearKeyEvents() { keyEvents.Clear(); }

    // Readers.
    bool IsInitialized() const { return initialised; }
    bool IsMouseEnabled() const { return mouseEnabled; }
    bool IsKeyboardEnabled() const { return keyboardEnabled; }
    bool AreKeyEventsEnabled() const { return keyEventsEnabled; }
    bool AreJoypadsAvailable() const { return joypadsAvailable; }
    bool IsMultiTouchEnabled() const { return multiTouchEnabled; }
    bool IsVirtualMouseEnabled() const { return virtualMouseEnabled; }
    bool IsWindowActive() const { return windowActive; }
    bool IsExitRequested() const { return exitRequested; }
    bool IsOverlayMovieStopped() const { return overlayMovieStopped; }
    bool IsOverlayMoviePlaying() const { return overlayMoviePlaying; }
    // Whether the pointer position the drain reached lies in the view (always true with the
    // virtual mouse).
    bool IsPointerInView() const;
    void GetPointerPosition(Vector2 &out) const;
    bool IsMouseButtonDown(u8 button) const;
    bool IsWheelUp() const { return wheelEnabled && wheelUp; }
    bool IsWheelDown() const { return wheelEnabled && wheelDown; }
    bool IsKeyDown(u8 key) const;
    const InputKeyEvent *PopKeyEvent();
    const InputTouch *GetTouches() const { return touches; }
    u32 GetJoypadType(u32 joypad) const;
    void GetJoypadAcceleration(Vector3 &out, u32 joypad, u32 sensor) const;
    void GetJoypadStickPosition(Vector2 &out, u32 joypad, u32 stick) const;
    void GetJoypadIRPoint(Vector3 &out, u32 joypad, u32 point) const;
    u32 IsJoypadButtonDown(u32 joypad, u32 button) const;
    u32 GetJoypadButtonValue(u32 joypad, u32 button) const;
    // The pressure of a joypad button, 0 to 1: no pressure-sensitive buttons here, always 0.
    f32 GetJoypadButtonPressure(u32 joypad, u32 button) const;
    bool SetJoypadVibrationMagnitude(u32 joypad, f32 magnitude);
    void EnableJoypadMotionSensors(u32 joypad, bool enable);
    void EnableJoypadIRMotionSensors(u32 joypad, bool enable);
    // The vibration a joypad was given, and whether it changed since the platform last took
    // it (taking it clears the flag); 0 and false for joypads that do not exist.
    f32 GetJoypadVibrationMagnitude(u32 joypad) const;
    bool TakeJoypadVibrationChange(u32 joypad);
    // A platform back end marks the joypads it found (and tests stand for one); joypads
    // from 8 on do not exist.
    void SetJoypadConnected(u32 joypad, bool connected);

    // (x, y) turned by the screen rotation: 90 gives (-y, x), 180 (-x, -y), -90 (y, -x).
    static Vector2 Rotate(s16 degrees, const Vector2 &p);

  private:
    friend class PlatformEventPump;

    // The buttons as they will be once every queued event is drained.
    u8 GetQueuedButtons() const;
    bool HasQueuedButtonChange() const;
    u32 CountQueuedMoves() const;
    // Frees a place for a button change in a full queue: the oldest queued move leaves, and
    // its position goes to the next event that sets one (`next` when none is queued).
    void MergeOldestMove(InputPointerEvent &next);

    u8 initialised;
    u8 exitRequested;
    u8 overlayMovieStopped;
    u8 overlayMoviePlaying;
    u8 mouseEnabled;
    u8 keyboardEnabled;
    u8 keyEventsEnabled;
    u8 joypadsAvailable;
    u8 multiTouchEnabled;
    u8 virtualMouseEnabled;
    u8 pointerInView;
    u8 windowActive;
    u8 wheelEnabled;
    u8 wheelUp;
    u8 wheelDown;
    InputTouch touches[kTouchCount];
    u8 joypadConnected[kJoypadCount];
    f32 vibrationMagnitude[kJoypadCount];
    u8 vibrationChanged[kJoypadCount];
    u32 keysDown[8];
    u32 keysChanged[8];
    InputKeyEvent lastKeyEvent;
    s16 screenRotation;
    Vector2 mousePosition;
    Vector2 virtualMousePosition;
    u8 mouseButtons;
    u8 virtualMouseButtons;
    Queue<InputPointerEvent, kMemMisc> pointerEvents;
    // The latest pushed move (queued or dropped) and whether the last push was that move:
    // the button change pushed next carries it. Cleared at each update.
    InputPointerEvent lastMove;
    u8 lastPushWasMove;
    // Buttons whose press was dropped for want of room: their release is dropped too.
    u8 droppedPresses;
    Queue<InputKeyEvent, kMemMisc> keyEvents;
};
