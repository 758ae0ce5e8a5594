// HUDInputSnapshot: reads the input device once per frame and derives the frame's edges.
#include "EngineCore/HighLevel/HUD/HUDInputSnapshot.h"

#include <cstring>

#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
// Turns polled device state into per-frame edges. Keys and pointer buttons compare the fresh
// reading with held bits kept from the last read, while joypads and touches compare stored copies.
// ReadJoypads and ReadTouches only gather plain records and hand them to StepJoypad and
// StepTouches, which do the comparing and can therefore run without a device. Every read moves the
// stored state on, so reading twice within one frame loses or shifts edges.
constexpr f32 kNoIRDot = 3.4028235e38f;

// Exact comparison without a tolerance: the smallest jitter counts as a difference, and a NaN
// coordinate differs even from itself.
bool Differs(const Vector2 &a, const Vector2 &b)
{
    return a.x != b.x || a.y != b.y;
}

// Same bits in every field: the records hold padding on this platform, which a comparison
// of the whole record would read.
bool SameTouch(const HUDTouchRecord &a, const HUDTouchRecord &b)
{
    // Comparing positions by bits makes 0.0 and -0.0 different, but lets an unchanged NaN count as
    // equal instead of reporting a change on every read.
    return a.down == b.down && a.state == b.state &&
           std::memcmp(&a.position.x, &b.position.x, sizeof(f32)) == 0 &&
           std::memcmp(&a.position.y, &b.position.y, sizeof(f32)) == 0;
}

bool SameDots(const Vector3 *a, const Vector3 *b)
{
    for (u32 d = 0; d < HUDInputSnapshot::kIRDotCount; ++d)
    {
        // Copying into packed arrays lets memcmp see just the three components, however Vector3 is
        // laid out.
        const f32 fa[3] = {a[d].x, a[d].y, a[d].z};
        const f32 fb[3] = {b[d].x, b[d].y, b[d].z};
        if (std::memcmp(fa, fb, sizeof(fa)) != 0)
            return false;
    }
    return true;
}
} // namespace

// programMove starts at 1 so that the first ReadPointer, which jumps from {0, 0} to the real
// position, is not reported as a pointer move.
HUDInputSnapshot::HUDInputSnapshot()
    : cursorPosition{0.0f, 0.0f}, previousCursorPosition{0.0f, 0.0f}, keyboardAvailable(0),
      pointerAvailable(0), joypadsAvailable(0), cursorShape(kHUDCursorShapeDefault),
      forcedCursorShape(kHUDCursorShapeNone), cursorVisible(1), pointerInWindow(0), wheel(0), touchBegan(0),
      touchChanged(0), touchEnded(0), buttonsHeld(0), buttonsWentDown(0), buttonsWentUp(0), programMove(1),
      pointerMoved(0)
{
    for (Vector2 &p : buttonPressPositions)
        p = {0.0f, 0.0f};
    // Current and previous values start equal, so the first StepJoypad finds no change; the jump
    // from these defaults to the first reading is flagged by the second step.
    for (u32 j = 0; j < kJoypadCount; ++j)
    {
        stick0Current[j] = stick0Previous[j] = stick1Current[j] = stick1Previous[j] = {0.0f, 0.0f};
        motion0Current[j] = motion0Previous[j] = motion1Current[j] = motion1Previous[j] = {0.0f, 0.0f, 1.0f};
        // The largest finite f32 stands in for a dot until a reading has been stored.
        for (u32 d = 0; d < kIRDotCount; ++d)
            irCurrent[j][d] = irPrevious[j][d] = {kNoIRDot, kNoIRDot, kNoIRDot};
        joypadButtonsCurrent[j] = joypadButtonsPrevious[j] = 0;
        for (u32 b = 0; b < kJoypadButtonCount; ++b)
            pressuresCurrent[j][b] = pressuresPrevious[j][b] = 0.0f;
    }
    // Zeroed records count as no contact, so a finger already down at the first read raises
    // touchBegan.
    std::memset(touchesCurrent, 0, sizeof(touchesCurrent));
    std::memset(touchesPrevious, 0, sizeof(touchesPrevious));
    std::memset(&keysHeld, 0, sizeof(keysHeld));
    std::memset(&keysWentDown, 0, sizeof(keysWentDown));
    std::memset(&keysWentUp, 0, sizeof(keysWentUp));
    std::memset(stick0Moved, 0, sizeof(stick0Moved));
    std::memset(stick1Moved, 0, sizeof(stick1Moved));
    std::memset(motion0Changed, 0, sizeof(motion0Changed));
    std::memset(motion1Changed, 0, sizeof(motion1Changed));
    std::memset(irChanged, 0, sizeof(irChanged));
}

HUDInputSnapshot::~HUDInputSnapshot()
{
    keyEvents.Clear(true);
}

void HUDInputSnapshot::ReadKeys(InputDevice &device)
{
    keyboardAvailable = device.IsKeyboardEnabled();
    // Returning before the clear keeps the events and edges of the last successful read;
    // keyboardAvailable tells whether they belong to this one.
    if (!keyboardAvailable)
        return;
    keyEvents.Clear(false);
    if (device.AreKeyEventsEnabled())
    {
        // The device's queue is bounded, so this ends; an event that cannot be stored is
        // dropped.
        while (const InputKeyEvent *event = device.PopKeyEvent())
        {
            const HUDKeyEvent record = {event->value, event->key, event->down};
            if (keyEvents.Add(record) == kNoIndex)
                continue;
        }
    }
    // Key states are polled apart from the event queue, so an event dropped above costs no edge
    // here.
    for (u32 k = 0; k < 256; ++k)
    {
        // Taken before the sets below overwrite the bit, so it is the state of the previous read.
        // A key down now with held false goes down; still down on the next read, held is true and
        // the edge clears.
        const bool held = keysHeld.Has(k);
        if (device.IsKeyDown(u8(k)))
        {
            keysWentDown.Set(k, !held);
            keysHeld.Set(k, true);
            keysWentUp.Set(k, false);
        }
        else
        {
            keysWentDown.Set(k, false);
            keysWentUp.Set(k, held);
            keysHeld.Set(k, false);
        }
    }
}

void HUDInputSnapshot::ReadPointer(const InputDevice &device, const f32 viewport[4])
{
    // buttonsHeld keeps its bits while no pointer is enabled, so a button let go in the meantime
    // is reported as gone up by the first read after the pointer returns.
    if (!device.IsMouseEnabled() && !device.IsVirtualMouseEnabled())
    {
        pointerAvailable = 0;
        return;
    }
    pointerAvailable = 1;
    previousCursorPosition = cursorPosition;
    Vector2 p;
    device.GetPointerPosition(p);
    // Maps the device's -1..1 range to 0..1, then into the viewport, then back to -1..1. With
    // viewport x 0.5 and width 0.5, p.x = 0.5 gives 0.75, then 0.25 * 2 = 0.5, then 0, the middle
    // of the viewport. Nothing is clamped, so a pointer outside the viewport gives values beyond
    // -1..1.
    cursorPosition.x = ((0.5f + 0.5f * p.x) - viewport[0]) * Math::SafeInverse(viewport[2]) * 2.0f - 1.0f;
    cursorPosition.y = ((0.5f + 0.5f * p.y) - viewport[1]) * Math::SafeInverse(viewport[3]) * 2.0f - 1.0f;
    // programMove hides the move of one read only and is cleared right after; clearing it earlier
    // would let that move through.
    pointerMoved = Differs(cursorPosition, previousCursorPosition) && !programMove;
    programMove = 0;
    wheel = device.IsWheelDown() ? -1 : (device.IsWheelUp() ? 1 : 0);
    const bool inWindow = device.IsPointerInView();
    for (u32 i = 0; i < kPointerButtonCount; ++i)
    {
        const u8 bit = u8(1u << i);
        const bool down = device.IsMouseButtonDown(u8(i));
        buttonsWentDown &= u8(~bit);
        // A held button is followed without regard to inWindow, so a drag that leaves the view
        // still gets its release edge.
        if (buttonsHeld & bit)
        {
            if (down)
                buttonsWentUp &= u8(~bit);
            else
            {
                buttonsWentUp |= bit;
                buttonsHeld &= u8(~bit);
            }
        }
        else if (inWindow && down)
        {
            buttonsWentDown |= bit;
            buttonsHeld |= bit;
            buttonsWentUp &= u8(~bit);
            buttonPressPositions[i] = cursorPosition;
        }
        else
            buttonsWentUp &= u8(~bit);
    }
}

void HUDInputSnapshot::ReadJoypads(const InputDevice &device)
{
    joypadsAvailable = device.AreJoypadsAvailable();
    if (!joypadsAvailable)
        return;
    for (u32 j = 0; j < kJoypadCount; ++j)
    {
        HUDJoypadReading reading;
        for (u32 s = 0; s < 2; ++s)
        {
            device.GetJoypadStickPosition(reading.sticks[s], j, s);
            device.GetJoypadAcceleration(reading.motions[s], j, s);
        }
        for (u32 d = 0; d < kIRDotCount; ++d)
            device.GetJoypadIRPoint(reading.irDots[d], j, d);
        reading.buttons = 0;
        for (u32 b = 0; b < kJoypadButtonCount; ++b)
        {
            // Button b becomes bit b, the layout JoypadButton shifts by; the 32 buttons exactly
            // fill the u32.
            if (device.IsJoypadButtonDown(j, b))
                reading.buttons |= 1u << b;
            reading.pressures[b] = device.GetJoypadButtonPressure(j, b);
        }
        StepJoypad(j, reading);
    }
}

void HUDInputSnapshot::StepJoypad(u32 j, const HUDJoypadReading &reading)
{
    if (j >= kJoypadCount)
        return;
    // Compares the two stored readings, not the new one. With a stick going from 0 to 0.5 and
    // staying there, the step that receives 0.5 reports nothing, the next reports the move, and
    // the one after is quiet again. These lines must stay above the shift.
    stick0Moved[j] = Differs(stick0Current[j], stick0Previous[j]);
    stick1Moved[j] = Differs(stick1Current[j], stick1Previous[j]);
    motion0Changed[j] = motion0Current[j] != motion0Previous[j];
    motion1Changed[j] = motion1Current[j] != motion1Previous[j];
    irChanged[j] = !SameDots(irCurrent[j], irPrevious[j]);

    // The old current value moves to previous before the new reading overwrites it; the other way
    // round both would hold the new value and no change would ever show.
    stick0Previous[j] = stick0Current[j];
    stick1Previous[j] = stick1Current[j];
    motion0Previous[j] = motion0Current[j];
    motion1Previous[j] = motion1Current[j];
    stick0Current[j] = reading.sticks[0];
    stick1Current[j] = reading.sticks[1];
    motion0Current[j] = reading.motions[0];
    motion1Current[j] = reading.motions[1];
    for (u32 d = 0; d < kIRDotCount; ++d)
    {
        irPrevious[j][d] = irCurrent[j][d];
        irCurrent[j][d] = reading.irDots[d];
    }
    // Buttons and pressures have no change flag. Readers compare the current and previous values
    // themselves and so see an edge in the same frame as its reading.
    joypadButtonsPrevious[j] = joypadButtonsCurrent[j];
    joypadButtonsCurrent[j] = reading.buttons;
    for (u32 b = 0; b < kJoypadButtonCount; ++b)
    {
        pressuresPrevious[j][b] = pressuresCurrent[j][b];
        pressuresCurrent[j][b] = reading.pressures[b];
    }
}

void HUDInputSnapshot::ReadTouches(const InputDevice &device)
{
    if (!device.IsMultiTouchEnabled())
        return;
    // The loop below has no bound but kTouchCount, so the device must supply at least that many
    // entries.
    const InputTouch *touches = device.GetTouches();
    HUDTouchRecord current[kTouchCount];
    for (u32 i = 0; i < kTouchCount; ++i)
    {
        std::memset(&current[i], 0, sizeof(current[i]));
        current[i].down = touches[i].pressed;
        current[i].state = touches[i].state;
        current[i].position = {touches[i].x, touches[i].y};
    }
    StepTouches(current);
}

void HUDInputSnapshot::StepTouches(const HUDTouchRecord current[kTouchCount])
{
    u32 previousDown = 0, currentDown = 0;
    bool changed = false;
    for (u32 i = 0; i < kTouchCount; ++i)
    {
        previousDown += touchesPrevious[i].down != 0;
        currentDown += current[i].down != 0;
        changed = changed || !SameTouch(current[i], touchesPrevious[i]);
    }
    // Began and ended describe all contacts together. Going from 0 to 2 fingers begins, 2 to 1
    // sets only touchChanged, and 1 to 0 ends.
    touchBegan = previousDown == 0 && currentDown > 0;
    touchEnded = previousDown > 0 && currentDown == 0;
    touchChanged = changed;
    // Stored only after the comparison above. Both copies end up equal, so changes can be read
    // from the flags but not by comparing the two arrays.
    for (u32 i = 0; i < kTouchCount; ++i)
        touchesCurrent[i] = touchesPrevious[i] = current[i];
}
