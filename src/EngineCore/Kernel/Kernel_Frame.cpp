// The kernel frame: the clock and the files, then each installed layer's frame (the games
// run in the game layer's); and each layer's draw.
#include "EngineCore/Kernel/Kernel.h"

#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Timer.h"

bool Kernel::RunOneFrame()
{
    if (!initialised)
        return false;
    if (IsShuttingDown())
    {
        for (u32 i = 0; i < layerCount; ++i)
        {
            if (layers[i]->halt)
                layers[i]->halt(*this);
        }
        return false;
    }

    if (frameTimer)
        frameTimer->Update();
    if (FileManager *fileManager = GetFileManager())
        fileManager->Update();
    bool result = true;
    for (u32 i = 0; i < layerCount; ++i)
    {
        if (layers[i]->frame && !layers[i]->frame(*this))
            result = false;
    }
    return result;
}

void Kernel::Render()
{
    if (!initialised || IsShuttingDown())
        return;
    for (u32 i = 0; i < layerCount; ++i)
    {
        if (layers[i]->render)
            layers[i]->render(*this);
    }
}
