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
};
} // namespace QelX
