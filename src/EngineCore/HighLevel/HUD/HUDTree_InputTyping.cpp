// HUDTree: keys given to the focused component: its key event actions, Return, typing into
// an Edit and the mouse wheel of a List.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/LowLevel/Core/UTF8.h"

namespace
{
// Turns the frame's keys into actions and text edits on the focused element. RouteKeysToFocus
// collects the arrow and Return actions, then passes an Edit to TypeIntoEdit or scrolls a List by
// the wheel. TypeIntoEdit takes the device's key events in their order when these are enabled,
// each through ApplyEditKey; otherwise it reads the set of keys that went down, in a fixed order.
// Shift comes from the keys held in the frame and changes letters only.
enum Key : u32
{
    kKeyLeftShift = 28,
    kKeyRightShift = 29,
    kKeyUp = 30,
    kKeyDown = 31,
    kKeyRight = 32,
    kKeyLeft = 33,
    kKeyReturn = 35,
    kKeySpace = 36,
    kKeyHome = 39,
    kKeyEnd = 40,
    kKeyDelete = 42,
    kKeyBackspace = 76,
};

// The byte a key types into an ASCII Edit, 0 for none: letters 0 to 25, space, the two digit
// rows 56 to 75 and the signs 77 to 111 and 114.
u8 TypedByte(u32 key, bool shift)
{
    // Letters are offsets from 'a' or 'A': key 2 gives 'c', or 'C' with Shift.
    if (key <= 25)
        return u8((shift ? 'A' : 'a') + key);
    if (key == kKeySpace)
        return ' ';
    // Both digit rows give the same bytes: key 59 here and key 69 below are each '3'.
    if (key >= 56 && key <= 65)
        return u8('0' + (key - 56));
    if (key >= 66 && key <= 75)
        return u8('0' + (key - 66));
    // Results from 0x80 up are single bytes that are not valid UTF-8 by themselves; the UTF-8
    // branch of ApplyEditKey encodes the event's character instead.
    switch (key)
    {
    case 77:
        return ',';
    case 78:
        return '!';
    case 79:
        return ':';
    case 80:
        return ';';
    case 81:
        return '<';
    case 82:
        return '=';
    case 83:
        return '>';
    case 84:
        return '?';
    case 85:
        return 0x40;
    case 86:
        return '[';
    case 87:
        return ']';
    case 88:
        return '{';
    case 89:
        return '}';
    case 90:
        return '(';
    case 91:
        return ')';
    case 92:
        return '_';
    case 93:
        return '.';
    case 94:
        return '#';
    case 95:
        return '/';
    case 96:
        return '\\';
    case 97:
        return '$';
    case 98:
        return 0x80;
    case 99:
        return '&';
    case 100:
        return '-';
    case 101:
        return '+';
    case 102:
        return '*';
    case 103:
        return '\'';
    case 104:
        return 0x60;
    case 105:
        return '"';
    case 106:
        return '|';
    case 107:
        return 0xE8;
    case 108:
        return 0xE9;
    case 109:
        return 0xE0;
    case 110:
        return 0xE7;
    case 111:
        return 0xF9;
    case 114:
        return '%';
    default:
        return 0;
    }
}

// Keys a UTF-8 Edit fed by the event queue leaves alone.
bool IsInertKey(u32 key)
{
    // The range 26 to 31 takes in both Shift keys, Up and Down, so a character arriving with one
    // of them is not typed.
    return (key >= 26 && key <= 31) || key == 34 || key == kKeyReturn || key == 37 || key == 38 ||
           key == 43 || key == 112 || key == 113;
}

// Runs an editing key; false for any other key.
bool ApplyEditingKey(HUDElement *edit, u32 key)
{
    // True means the key was an editing key, even if the text and cursor did not change, so
    // callers must not also type it.
    switch (key)
    {
    case kKeyRight:
        edit->MoveEditCursorRight();
        return true;
    case kKeyLeft:
        edit->MoveEditCursorLeft();
        return true;
    case kKeyHome:
        edit->SetEditCursorPosition(0, false);
        return true;
    case kKeyEnd:
        edit->SetEditCursorPosition(u16(edit->GetText().GetCharCount()), false);
        return true;
    case kKeyDelete:
        edit->DeleteEditCharacter();
        return true;
    case kKeyBackspace:
        edit->DeleteEditCharacterBefore();
        return true;
    default:
        return false;
    }
}
} // namespace

u8 HUDTree::GetTypedByte(u32 key, bool shift)
{
    return TypedByte(key, shift);
}

// The focus is used without a null test, so call this only while a component has it.
void HUDTree::RouteKeysToFocus()
{
    HUDElement *f = focus;
    static const struct
    {
        u32 key;
        u8 slot;
    } kMoves[] = {{kKeyUp, kHUDEventKeyUp},
                  {kKeyDown, kHUDEventKeyDown},
                  {kKeyRight, kHUDEventKeyRight},
                  {kKeyLeft, kHUDEventKeyLeft}};
    // Each arrow that went down adds its action, in table order, so two in one frame collect both.
    // In an Edit, Left and Right also move the cursor later on.
    for (const auto &move : kMoves)
    {
        if (input.keysWentDown.Has(move.key))
            Collect(f->eventActions[move.slot]);
    }
    // Return runs a Button's on-clicked and an Edit's on-changed action: both kinds keep it
    // in the second slot.
    if (input.keysWentDown.Has(kKeyReturn) &&
        (f->GetType() == kHUDComponentButton || f->GetType() == kHUDComponentEdit))
        Collect(f->secondKindAction);
    if (f->GetType() == kHUDComponentEdit)
        TypeIntoEdit(f);
    else if (f->GetType() == kHUDComponentList && (f->kindFlags & kHUDListMouseWheel))
    {
        if (input.wheel == 1)
            f->ScrollListUp();
        else if (input.wheel == -1)
            f->ScrollListDown();
    }
}

// Applies one key press to the Edit, either as a UTF-8 character taken from the event or as a byte
// looked up from the key.
void HUDTree::ApplyEditKey(HUDElement *edit, u32 key, u16 character, bool utf8Queue)
{
    if (utf8Queue)
    {
        // Space is tested first, so it is typed even when the event carries no character.
        if (key == kKeySpace)
            edit->InsertEditCharacter(' ');
        else if (ApplyEditingKey(edit, key) || IsInertKey(key) || character == 0)
            return;
        else
        {
            char bytes[4];
            // A character may need several bytes, which go in with one call: 0xE9 becomes 0xC3
            // 0xA9. A count of 0 inserts nothing.
            const u32 count = UTF8::Encode(character, bytes);
            if (count)
                edit->InsertEditBytes(reinterpret_cast<const u8 *>(bytes), u8(count));
        }
        return;
    }
    if (ApplyEditingKey(edit, key))
        return;
    const bool shift = input.keysHeld.Has(kKeyLeftShift) || input.keysHeld.Has(kKeyRightShift);
    // A result of 0 marks a key that types nothing, so it is never inserted.
    if (const u8 byte = key <= 114 ? TypedByte(key, shift) : 0)
        edit->InsertEditCharacter(byte);
}

void HUDTree::TypeIntoEdit(HUDElement *edit)
{
    InputDevice *device = DeviceContext::Get().inputDevice;
    if (device && device->AreKeyEventsEnabled())
    {
        const bool utf8 = edit->textEncoding == kHUDEncodingUTF8;
        // Only the events this frame read from the device.
        for (u32 i = 0; i < input.keyEvents.count; ++i)
        {
            const HUDKeyEvent &event = input.keyEvents.items[i];
            if (event.down)
                ApplyEditKey(edit, event.key, event.character, utf8);
        }
        // Returns even when no event was read; going on would type the same keys again from the
        // key set.
        return;
    }
    // The key set holds no order, so the loops below fix one: B and A pressed in the same frame
    // type "ab".
    const HUDKeySet &down = input.keysWentDown;
    const bool shift = input.keysHeld.Has(kKeyLeftShift) || input.keysHeld.Has(kKeyRightShift);
    for (u32 key = 0; key <= 25; ++key)
    {
        if (down.Has(key))
            edit->InsertEditCharacter(TypedByte(key, shift));
    }
    // A digit typed on both rows in one frame is inserted once.
    for (u32 digit = 0; digit < 10; ++digit)
    {
        if (down.Has(56 + digit) || down.Has(66 + digit))
            edit->InsertEditCharacter(u8('0' + digit));
    }
    if (down.Has(kKeySpace))
        edit->InsertEditCharacter(' ');
    for (u32 key = 77; key <= 114; ++key)
    {
        // Leaves out 112 and 113, which have no byte and would insert a 0.
        if ((key <= 111 || key == 114) && down.Has(key))
            edit->InsertEditCharacter(TypedByte(key, shift));
    }
    // These run after the typed characters, so a Backspace in the same frame as a letter acts once
    // the letter is in.
    static const u32 kEditing[] = {kKeyBackspace, kKeyDelete, kKeyLeft, kKeyRight, kKeyEnd, kKeyHome};
    for (u32 key : kEditing)
    {
        if (down.Has(key))
            ApplyEditingKey(edit, key);
    }
}
