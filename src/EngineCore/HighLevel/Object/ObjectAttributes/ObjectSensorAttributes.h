// ObjectSensorAttributes: box and sphere sensors.
// Not yet: holds only its flags, no sensors, reports no box and keeps no record block (an empty chunk).
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"

class ObjectSensorAttributes : public ObjectAttribute
{
  public:
    enum Flags : u32
    {
        // At least one sensor may be active: the scene then hands the owner to its sensor
        // pass.
        kFlagAnyActive = 0x1,
    };

    ObjectSensorAttributes() = default;

    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    bool GetBoundingBox(BoundingBox &out) override;

    u32 flags = 0;
};
