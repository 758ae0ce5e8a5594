// ObjectSfxAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"

#include "EngineCore/LowLevel/Core/File.h"

bool ObjectSfxAttributes::Load(File &file, u32)
{
    return file.SkipChunk();
}

bool ObjectSfxAttributes::Save(File &file)
{
    return file.WriteEmptyChunk();
}

bool ObjectSfxAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
