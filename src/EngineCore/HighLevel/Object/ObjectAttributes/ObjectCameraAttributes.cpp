// ObjectCameraAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"

ObjectCameraAttributes::ObjectCameraAttributes()
{
    for (Plane &plane : frustum.planes)
        plane = {0.0f, 1.0f, 0.0f, 0.0f};
}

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
