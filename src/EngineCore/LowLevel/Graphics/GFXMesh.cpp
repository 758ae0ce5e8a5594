// GFXMesh: creation and loading of mesh files.
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool GFXMesh::Create(Resource **out)
{
    return CreateInstance<GFXMesh>(out, "mesh");
}

GFXMesh::GFXMesh() : Resource(kResourceMesh)
{
    SetFlag(kFlagSavable, true);
}

bool GFXMesh::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXMesh::Reload()
{
    return Load();
}

bool GFXMesh::Save()
{
    // Nothing writes mesh files back yet; refusing keeps the file on disk intact.
    return false;
}
