// ObjectOccluderAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"

bool ObjectOccluderAttributes::Load(File &, u32)
{
    return false;
}

bool ObjectOccluderAttributes::Save(File &)
{
    return false;
}

bool ObjectOccluderAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
