// GFXDevice: the stencil line mask of interlaced stereo.
// Not yet: draws no mask (answers false); interlaced stereo then draws both eyes everywhere.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

bool GFXDevice::BuildStereoStencilMask(bool)
{
    return false;
}
