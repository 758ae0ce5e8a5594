// The layers a test binary runs the kernel with. Each binary that starts the kernel defines
// it once, in its folder's TestLayers.cpp: it installs the binary's own layer, which
// installs the layers below it, so that Kernel::Init starts them.
#pragma once

class Kernel;

void InstallTestLayers(Kernel &kernel);
