// Script values built in one call, for tests that fill tables and environments.
#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/String.h"

inline AIVariable Number(f32 value)
{
    AIVariable v;
    v.SetType(AIVariable::kTypeNumber);
    v.number = value;
    return v;
}

inline AIVariable Text(const char *text)
{
    AIVariable v;
    v.SetString(String(text));
    return v;
}

inline AIVariable Boolean(bool value)
{
    AIVariable v;
    v.SetType(AIVariable::kTypeBoolean);
    v.boolean = value ? 1 : 0;
    return v;
}
