// HUDInputSnapshot: the input state a user's HUD tree copies from the input device each frame.
// Not yet: holds only the pointer positions, and nothing fills them (no input routing).
#pragma once

#include "EngineCore/LowLevel/Core/Vector2.h"

struct HUDInputSnapshot
{
    static constexpr u32 kPointerButtonCount = 8;

    // The cursor position at the last frame in which pointer button i went down.
    Vector2 buttonPressPositions[kPointerButtonCount] = {};
    // Viewport space.
    Vector2 cursorPosition = {0.0f, 0.0f};
    Vector2 previousCursorPosition = {0.0f, 0.0f};
};
