// The layers this test binary runs the kernel with: the whole engine.
#include "EngineCore/Kernel/TestLayers.h"

#include "EngineCore/HighLevel/Game/GameContext.h"

void InstallTestLayers(Kernel &kernel)
{
    GameContext::Install(kernel);
}
