// QelX::AIVariable: the value that native plug-ins and hosts exchange with the engine. Part
// of the plug-in SDK: includes only the SDK's headers and standard ones.
#pragma once

#include <cstddef>

#include "EngineCore/LowLevel/Core/Types.h"

namespace QelX
{
// A type byte and one value: a number, a text the caller keeps alive, a boolean or an AI
// handle. A zeroed value is nil.
struct AIVariable
{
    enum : u8
    {
        kTypeNil = 0,
        kTypeNumber = 1,
        kTypeString = 2,
        kTypeBoolean = 3,
        kTypeHandle = 0x80,
    };

    u8 type;
    union
    {
        f32 numberValue;
        const char *stringValue;
        u8 booleanValue;
        u32 handleValue;
        // An object pointer the engine handed to a plug-in (type kTypeHandle).
        void *pointerValue;
    };

    void SetNil()
    {
        type = kTypeNil;
        stringValue = nullptr;
    }
    void SetNumberValue(f32 value)
    {
        SetNil();
        type = kTypeNumber;
        numberValue = value;
    }
    void SetStringValue(const char *value)
    {
        type = kTypeString;
        stringValue = value;
    }
    void SetBooleanValue(bool value)
    {
        SetNil();
        type = kTypeBoolean;
        booleanValue = value ? 1 : 0;
    }

    // The value as a number: a number as it is; a string's number when only white space
    // follows it, else 0; 0 for any other type.
    f32 ToNumber() const { return type == kTypeNumber ? numberValue : TextToNumber(); }
    // ToNumber of every type but a number.
    f32 TextToNumber() const;
    // True for a number, and for a string that ToNumber reads whole.
    bool IsNumeric() const;
    // The value as a text: a string as it is ("" for a null one); a number formatted with
    // "%g" into the string pool ("" when the pool refuses); null for any other type.
    const char *ToString() const;

    // The plug-in string ring: `size` bytes of static storage that later requests reuse
    // when the ring wraps; null, after an error line, for more than the whole ring.
    static constexpr u32 kStringPoolSize = 524288;
    static char *StringPool(u32 size);
    // A copy of the text with its NUL in the ring; null for a null text or when the ring
    // refuses.
    static char *StringPoolCopyText(const char *text);
    // A copy of `length` bytes of `source` in the ring whose last byte is made NUL (the
    // length counts the terminator); null for a null source, a length of 0 or when the ring
    // refuses.
    static char *StringPoolCopyBytes(u32 length, const void *source);
};
} // namespace QelX

// The layout plug-ins are compiled against: the type byte first, then an 8-byte value word
// that holds a float in its first 4 bytes, a pointer, a byte or a handle number.
static_assert(sizeof(QelX::AIVariable) == 16, "a plug-in value is 16 bytes");
static_assert(offsetof(QelX::AIVariable, type) == 0, "the type byte comes first");
static_assert(offsetof(QelX::AIVariable, numberValue) == 8 && offsetof(QelX::AIVariable, stringValue) == 8 &&
                  offsetof(QelX::AIVariable, booleanValue) == 8 &&
                  offsetof(QelX::AIVariable, handleValue) == 8,
              "the value word sits at offset 8");
