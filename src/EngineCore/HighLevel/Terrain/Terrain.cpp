// Terrain: construction, destruction and the model listing.
#include "EngineCore/HighLevel/Terrain/Terrain.h"

Terrain::Terrain() : scene(nullptr) {}

Terrain::~Terrain()
{
    scene = nullptr;
}

bool Terrain::ListReferencedModels(Array<ObjectModel *> &)
{
    // No vegetation layer places models yet.
    return false;
}

bool Terrain::GetReferencedResources(u32, ResourceReferenceList &, bool, bool)
{
    // No layer refers to a height map, material or texture yet.
    return false;
}

bool Terrain::GetHeightAndNormal(f32, f32, f32 &, Vector3 &) const
{
    // Without chunks no point lies on the terrain.
    return false;
}

bool Terrain::GetHeight(f32, f32, f32 &) const
{
    // Without chunks no point lies on the terrain.
    return false;
}

bool Terrain::Copy(const Terrain &)
{
    return true;
}
