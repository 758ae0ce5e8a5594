// Two-component float vector: screen, touch and view-rectangle positions.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

struct Vector2
{
    f32 x, y;
};
