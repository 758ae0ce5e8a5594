// QelX::AIVariable: the value that native plug-ins and hosts exchange with the engine.
#pragma once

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
    f32 ToNumber() const;
    // The value as a text: a string as it is ("" for a null one); a number formatted with
    // "%g" into the string pool ("" when the pool refuses); null for any other type.
    const char *ToString() const;

    // The plug-in string ring: `size` bytes of static storage that later requests reuse
    // when the ring wraps; null, after an error line, for more than the whole ring.
    static constexpr u32 kStringPoolSize = 524288;
    static char *StringPool(u32 size);
};
} // namespace QelX
