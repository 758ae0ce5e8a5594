// ObjectColliderAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"

#include "EngineCore/LowLevel/Core/File.h"

bool ObjectColliderAttributes::Load(File &file, u32)
{
    return file.SkipChunk();
}

bool ObjectColliderAttributes::Save(File &file)
{
    return file.WriteEmptyChunk();
}

bool ObjectColliderAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
