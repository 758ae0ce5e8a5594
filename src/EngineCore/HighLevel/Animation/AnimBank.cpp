// AnimBank: creation and loading of animation bank files.
#include "EngineCore/HighLevel/Animation/AnimBank.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool AnimBank::Create(Resource **out)
{
    return CreateInstance<AnimBank>(out, "animation bank");
}

AnimBank::AnimBank() : Resource(kResourceAnimBank)
{
    SetFlag(kFlagSavable, true);
}

bool AnimBank::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool AnimBank::Reload()
{
    return Load();
}

bool AnimBank::Save()
{
    // Nothing writes animation bank files back yet; refusing keeps the file on disk intact.
    return false;
}
