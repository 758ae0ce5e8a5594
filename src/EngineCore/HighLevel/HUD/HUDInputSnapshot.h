// HUDInputSnapshot: a user's HUD copy of the input device's state for one frame and the
// edges derived from it (keys, pointer buttons and touches that went down or up, pointer
// moves, joypad changes), together with the cursor the HUD keeps.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class InputDevice;
struct InputKeyEvent;

// Values of the cursor shape, those of the hud.kCursorShape constants.
enum HUDCursorShape : u8
{
    kHUDCursorShapeDefault = 0,
    kHUDCursorShapeNone = 1,
    kHUDCursorShapeHandPointing = 2,
    kHUDCursorShapeCross = 5,
    kHUDCursorShapeWaiting = 6,
    kHUDCursorShapeIBeam = 7,
};

// One touch contact as the device holds it.
struct HUDTouchRecord
{
    u8 down;
    u8 state;
    Vector2 position;
};

// A key event of the frame: {character, key code, down}.
struct HUDKeyEvent
{
    u16 character;
    u8 key;
    u8 down;
};

// What one frame reads of one joypad; the device's answers, or a test's.
struct HUDJoypadReading
{
    Vector2 sticks[2];
    Vector3 motions[2];
    Vector3 irDots[4];
    u32 buttons;
    f32 pressures[32];
};

// A 256-bit set of key codes.
struct HUDKeySet
{
    u32 words[8];

    bool Has(u32 key) const { return key < 256 && ((words[key >> 5] >> (key & 31)) & 1u); }
    void Set(u32 key, bool on)
    {
        if (key >= 256)
            return;
        if (on)
            words[key >> 5] |= 1u << (key & 31);
        else
            words[key >> 5] &= ~(1u << (key & 31));
    }
};

// Held by the tree; main thread only.
class HUDInputSnapshot
{
  public:
    static constexpr u32 kPointerButtonCount = 8;
    static constexpr u32 kJoypadCount = 8;
    static constexpr u32 kJoypadButtonCount = 32;
    static constexpr u32 kIRDotCount = 4;
    static constexpr u32 kTouchCount = 8;

    HUDInputSnapshot();
    ~HUDInputSnapshot();
    HUDInputSnapshot(const HUDInputSnapshot &) = delete;
    HUDInputSnapshot &operator=(const HUDInputSnapshot &) = delete;

    // The steps of one read, each leaving its fields as they were when the device lacks
    // that kind of input. The viewport is {x, y, width, height} in 0..1 units.
    void ReadKeys(InputDevice &device);
    void ReadPointer(const InputDevice &device, const f32 viewport[4]);
    void ReadJoypads(const InputDevice &device);
    void ReadTouches(const InputDevice &device);
    // One joypad's frame: the change flags from the values the earlier frames stored, then
    // the new values shifted in. A change is therefore reported one frame late.
    void StepJoypad(u32 joypad, const HUDJoypadReading &reading);
    // The multitouch edges from the eight current records.
    void StepTouches(const HUDTouchRecord current[kTouchCount]);

    bool IsButtonHeld(u32 button) const { return (buttonsHeld >> button) & 1u; }
    bool ButtonWentDown(u32 button) const { return (buttonsWentDown >> button) & 1u; }
    bool ButtonWentUp(u32 button) const { return (buttonsWentUp >> button) & 1u; }
    bool JoypadButton(u32 joypad, u32 button, bool previous) const
    {
        return ((previous ? joypadButtonsPrevious : joypadButtonsCurrent)[joypad] >> button) & 1u;
    }

    Vector2 buttonPressPositions[kPointerButtonCount];
    Vector2 cursorPosition;
    Vector2 previousCursorPosition;
    Vector2 stick0Current[kJoypadCount];
    Vector2 stick0Previous[kJoypadCount];
    Vector2 stick1Current[kJoypadCount];
    Vector2 stick1Previous[kJoypadCount];
    u32 joypadButtonsCurrent[kJoypadCount];
    u32 joypadButtonsPrevious[kJoypadCount];
    f32 pressuresCurrent[kJoypadCount][kJoypadButtonCount];
    f32 pressuresPrevious[kJoypadCount][kJoypadButtonCount];
    Vector3 motion0Current[kJoypadCount];
    Vector3 motion0Previous[kJoypadCount];
    Vector3 motion1Current[kJoypadCount];
    Vector3 motion1Previous[kJoypadCount];
    Vector3 irCurrent[kJoypadCount][kIRDotCount];
    Vector3 irPrevious[kJoypadCount][kIRDotCount];
    u8 keyboardAvailable;
    u8 pointerAvailable;
    u8 joypadsAvailable;
    u8 cursorShape;
    u8 forcedCursorShape;
    u8 cursorVisible;
    u8 pointerInWindow;
    s8 wheel;
    u8 touchBegan;
    u8 touchChanged;
    u8 touchEnded;
    HUDTouchRecord touchesCurrent[kTouchCount];
    HUDTouchRecord touchesPrevious[kTouchCount];
    u8 buttonsHeld;
    u8 buttonsWentDown;
    u8 buttonsWentUp;
    HUDKeySet keysHeld;
    HUDKeySet keysWentDown;
    HUDKeySet keysWentUp;
    Array<HUDKeyEvent, kMemHUD> keyEvents;
    u8 programMove;
    u8 pointerMoved;
    u8 stick0Moved[kJoypadCount];
    u8 stick1Moved[kJoypadCount];
    u8 motion0Changed[kJoypadCount];
    u8 motion1Changed[kJoypadCount];
    u8 irChanged[kJoypadCount];
};
