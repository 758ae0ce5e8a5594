// ObjectCameraAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"

bool ObjectCameraAttributes::Load(File &, u32)
{
    return false;
}

bool ObjectCameraAttributes::Save(File &)
{
    return false;
}

bool ObjectCameraAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
