// ObjectProjectorAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"

bool ObjectProjectorAttributes::Load(File &, u32)
{
    return false;
}

bool ObjectProjectorAttributes::Save(File &)
{
    return false;
}

bool ObjectProjectorAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
