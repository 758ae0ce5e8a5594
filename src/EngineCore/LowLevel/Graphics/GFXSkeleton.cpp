// GFXSkeleton: creation and loading of skeleton files.
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool GFXSkeleton::Create(Resource **out)
{
    return CreateInstance<GFXSkeleton>(out, "skeleton");
}

GFXSkeleton::GFXSkeleton() : Resource(kResourceSkeleton)
{
    SetFlag(kFlagSavable, true);
}

bool GFXSkeleton::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXSkeleton::Reload()
{
    return Load();
}

bool GFXSkeleton::Save()
{
    // Nothing writes skeleton files back yet; refusing keeps the file on disk intact.
    return false;
}
