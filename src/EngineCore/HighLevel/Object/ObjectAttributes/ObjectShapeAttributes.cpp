// ObjectShapeAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"

bool ObjectShapeAttributes::Load(File &, u32)
{
    return false;
}

bool ObjectShapeAttributes::Save(File &)
{
    return false;
}

bool ObjectShapeAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
