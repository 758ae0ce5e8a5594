// ObjectOccluderAttributes: an occluder for visibility.
// Not yet: holds no settings, reports no box and has no record block (Save and Load fail).
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"

class ObjectOccluderAttributes : public ObjectAttribute
{
  public:
    ObjectOccluderAttributes() = default;

    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    bool GetBoundingBox(BoundingBox &out) override;
};
