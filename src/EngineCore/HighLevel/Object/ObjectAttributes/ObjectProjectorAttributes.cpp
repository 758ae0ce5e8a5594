// ObjectProjectorAttributes: the record block and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"

#include "EngineCore/LowLevel/Core/File.h"

bool ObjectProjectorAttributes::Load(File &file, u32 recordVersion)
{
    // Records older than version 38 hold no projector block.
    if (recordVersion < 38)
        return true;
    return file.SkipChunk();
}

bool ObjectProjectorAttributes::Save(File &file)
{
    return file.WriteEmptyChunk();
}

bool ObjectProjectorAttributes::GetBoundingBox(BoundingBox &)
{
    return false;
}
