// ObjectSfxAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"

bool ObjectSfxAttributes::Load(File &, u32)
{
    return false;
}

bool ObjectSfxAttributes::Save(File &)
{
    return false;
}

bool ObjectSfxAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
