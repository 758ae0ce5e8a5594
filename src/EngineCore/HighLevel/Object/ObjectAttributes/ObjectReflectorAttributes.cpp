// ObjectReflectorAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"

#include "EngineCore/LowLevel/Core/File.h"

bool ObjectReflectorAttributes::Load(File &file, u32)
{
    return file.SkipChunk();
}

bool ObjectReflectorAttributes::Save(File &file)
{
    return file.WriteEmptyChunk();
}

bool ObjectReflectorAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
