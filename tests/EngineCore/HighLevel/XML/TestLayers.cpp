// The layers this test binary runs the kernel with: the kernel alone: the XML documents and templates are in
// its library, so nothing is installed above it.
#include "EngineCore/Kernel/TestLayers.h"

void InstallTestLayers(Kernel &) {}
