// AnimClip: creation and loading of animation clip files.
#include "EngineCore/HighLevel/Animation/AnimClip.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool AnimClip::Create(Resource **out)
{
    return CreateInstance<AnimClip>(out, "animation clip");
}

AnimClip::AnimClip() : Resource(kResourceAnimClip)
{
    SetFlag(kFlagSavable, true);
}

bool AnimClip::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool AnimClip::Reload()
{
    return Load();
}

bool AnimClip::Save()
{
    // Nothing writes animation clip files back yet; refusing keeps the file on disk intact.
    return false;
}
