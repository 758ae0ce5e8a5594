// GFXMaterial: creation and loading of material files.
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool GFXMaterial::Create(Resource **out)
{
    return CreateInstance<GFXMaterial>(out, "material");
}

GFXMaterial::GFXMaterial() : Resource(kResourceMaterial)
{
    SetFlag(kFlagSavable, true);
}

bool GFXMaterial::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXMaterial::Reload()
{
    return Load();
}

bool GFXMaterial::Save()
{
    // Nothing writes material files back yet; refusing keeps the file on disk intact.
    return false;
}
