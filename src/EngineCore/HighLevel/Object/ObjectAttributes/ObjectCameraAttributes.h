// ObjectCameraAttributes: a camera: projection, view frustum, render and distortion maps.
// Not yet: holds no settings, reports no box and has no record block (Save and Load fail).
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"

class ObjectCameraAttributes : public ObjectAttribute
{
  public:
    ObjectCameraAttributes() = default;

    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    bool GetBoundingBox(BoundingBox &out) override;
};
