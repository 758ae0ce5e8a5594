// GFXTextureCube: creation, loading and saving of cube texture files.
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"

// Creates, loads and saves a cube texture whose file carries no image. Load goes no further than
// the header, and Save writes just that header and reports whether closing the file succeeded.
bool GFXTextureCube::Create(Resource **out)
{
    return CreateInstance<GFXTextureCube, kMemTextures>(out, "texture cube.");
}

GFXTextureCube::GFXTextureCube() : Resource(kResourceTextureCube)
{
    SetFlag(kFlagSavable, true);
}

bool GFXTextureCube::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXTextureCube::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    const bool written = file.Close();
    SetModified(false);
    return written;
}
