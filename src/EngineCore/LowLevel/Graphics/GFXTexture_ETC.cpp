// GFXTexture: the ETC reader: ETC1 blocks behind the legacy PVR header.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

bool GFXTexture::LoadETC(const String &path)
{
    return LoadPVRFile(path, true);
}
