// ObjectShapeAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"

#include "EngineCore/LowLevel/Core/File.h"

bool ObjectShapeAttributes::Load(File &file, u32)
{
    return file.SkipChunk();
}

bool ObjectShapeAttributes::Save(File &file)
{
    return file.WriteEmptyChunk();
}

bool ObjectShapeAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
