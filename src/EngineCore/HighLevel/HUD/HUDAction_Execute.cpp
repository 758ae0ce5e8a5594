// HUDAction: the frame step over the command stream.
#include "EngineCore/HighLevel/HUD/HUDAction.h"

bool HUDAction::Execute(f32, bool &finished)
{
    if (commandStream.GetSize() == 0)
    {
        finished = true;
        return true;
    }
    if (paused)
    {
        finished = false;
        return true;
    }
    for (;;)
    {
        if (readPosition >= commandStream.GetSize())
        {
            // Rewound for the next start.
            finished = true;
            timer = 0.0f;
            readPosition = 0;
            return true;
        }
        finished = false;
        // No command is known yet, so every byte is skipped as one that is not a command.
        ++readPosition;
    }
}
