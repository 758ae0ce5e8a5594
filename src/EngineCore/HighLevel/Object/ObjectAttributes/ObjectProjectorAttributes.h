// ObjectProjectorAttributes: a projected texture.
// Not yet: holds no settings, reports no box and keeps no record block (an empty chunk).
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"

class ObjectProjectorAttributes : public ObjectAttribute
{
  public:
    ObjectProjectorAttributes() = default;

    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    bool GetBoundingBox(BoundingBox &out) override;
};
