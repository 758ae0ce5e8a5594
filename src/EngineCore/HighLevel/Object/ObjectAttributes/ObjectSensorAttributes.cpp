// ObjectSensorAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"

#include "EngineCore/LowLevel/Core/File.h"

bool ObjectSensorAttributes::Load(File &file, u32)
{
    return file.SkipChunk();
}

bool ObjectSensorAttributes::Save(File &file)
{
    return file.WriteEmptyChunk();
}

bool ObjectSensorAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
