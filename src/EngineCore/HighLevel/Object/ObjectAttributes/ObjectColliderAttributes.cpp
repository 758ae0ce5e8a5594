// ObjectColliderAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"

bool ObjectColliderAttributes::Load(File &, u32)
{
    return false;
}

bool ObjectColliderAttributes::Save(File &)
{
    return false;
}

bool ObjectColliderAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
