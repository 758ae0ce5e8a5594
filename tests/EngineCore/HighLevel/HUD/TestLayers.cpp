// The layers this test binary runs the kernel with: every layer below the game.
#include "EngineCore/Kernel/TestLayers.h"

#include "EngineCore/HighLevel/Rendering/RenderingContext.h"

void InstallTestLayers(Kernel &kernel)
{
    RenderingContext::Install(kernel);
}
