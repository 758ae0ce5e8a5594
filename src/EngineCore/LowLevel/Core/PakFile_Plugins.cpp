// PakFile: native plug-ins carried in a pack, found through their manifests at open.
#include "EngineCore/LowLevel/Core/PakFile.h"

void PakFile::OpenPlugins(bool, const String *, String &)
{
    // Plug-in extraction is not built yet: the manifests found are left in the pack and
    // the directory is handed back unchanged.
}
