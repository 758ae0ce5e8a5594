// Plug-in values for the native API tests, made as a plug-in makes them.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"

inline QelX::AIVariable NativeNil()
{
    QelX::AIVariable value;
    value.SetNil();
    return value;
}

inline QelX::AIVariable NativeNumber(f32 number)
{
    QelX::AIVariable value;
    value.SetNumberValue(number);
    return value;
}

inline QelX::AIVariable NativeText(const char *text)
{
    QelX::AIVariable value = NativeNil();
    value.SetStringValue(text);
    return value;
}

inline QelX::AIVariable NativeBoolean(bool flag)
{
    QelX::AIVariable value;
    value.SetBooleanValue(flag);
    return value;
}

inline QelX::AIVariable NativeHandle(u32 handle)
{
    QelX::AIVariable value = NativeNil();
    value.type = QelX::AIVariable::kTypeHandle;
    value.handleValue = handle;
    return value;
}

// A value as a test reads it: "nil", "n<number>", "s<text>", "b<0|1>", "h<handle>", or
// "?<type>" for any other type.
inline std::string NativeDescribe(const QelX::AIVariable &value)
{
    char number[32];
    switch (value.type)
    {
    case QelX::AIVariable::kTypeNil:
        return "nil";
    case QelX::AIVariable::kTypeNumber:
        std::snprintf(number, sizeof(number), "n%g", double(value.numberValue));
        return number;
    case QelX::AIVariable::kTypeString:
        return value.stringValue ? "s" + std::string(value.stringValue) : "s(null)";
    case QelX::AIVariable::kTypeBoolean:
        return value.booleanValue ? "b1" : "b0";
    case QelX::AIVariable::kTypeHandle:
        return "h" + std::to_string(value.handleValue);
    default:
        return "?" + std::to_string(int(value.type));
    }
}
