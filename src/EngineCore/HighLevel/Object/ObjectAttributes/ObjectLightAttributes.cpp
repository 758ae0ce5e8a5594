// ObjectLightAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"

bool ObjectLightAttributes::Load(File &, u32)
{
    return false;
}

bool ObjectLightAttributes::Save(File &)
{
    return false;
}

bool ObjectLightAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
