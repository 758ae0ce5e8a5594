// ObjectCameraAttributes: a camera: projection, view frustum, render and distortion maps.
// Not yet: holds only its frustum (never computed), reports no box, has no record block.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"
#include "EngineCore/LowLevel/Core/Frustum.h"

class ObjectCameraAttributes : public ObjectAttribute
{
  public:
    // Six planes {0, 1, 0, 0} until the view is computed.
    ObjectCameraAttributes();

    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    bool GetBoundingBox(BoundingBox &out) override;

    // The view frustum the scene tests objects against.
    Frustum frustum;
};
