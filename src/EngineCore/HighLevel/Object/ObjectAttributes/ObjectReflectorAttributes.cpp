// ObjectReflectorAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"

bool ObjectReflectorAttributes::Load(File &, u32)
{
    return false;
}

bool ObjectReflectorAttributes::Save(File &)
{
    return false;
}

bool ObjectReflectorAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
