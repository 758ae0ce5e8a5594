// GFXParticleSystem: creation and loading of particle system files.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool GFXParticleSystem::Create(Resource **out)
{
    return CreateInstance<GFXParticleSystem>(out, "particle system");
}

GFXParticleSystem::GFXParticleSystem() : Resource(kResourceParticleSystem)
{
    SetFlag(kFlagSavable, true);
}

bool GFXParticleSystem::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXParticleSystem::Reload()
{
    return Load();
}

bool GFXParticleSystem::Save()
{
    // Nothing writes particle system files back yet; refusing keeps the file on disk intact.
    return false;
}
