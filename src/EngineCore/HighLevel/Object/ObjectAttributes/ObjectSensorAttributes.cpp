// ObjectSensorAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"

bool ObjectSensorAttributes::Load(File &, u32)
{
    return false;
}

bool ObjectSensorAttributes::Save(File &)
{
    return false;
}

bool ObjectSensorAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
