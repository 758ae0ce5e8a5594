// ObjectLightAttributes: a point or directional light placed by its object's transform.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"

class ObjectLightAttributes : public ObjectAttribute
{
  public:
    enum Type : u16
    {
        kTypePoint = 1,
        kTypeDirectional = 2,
    };
    enum Flags : u32
    {
        kFlagDynamic = 0x1,
        // Kept only on dynamic lights.
        kFlagDynamicOnly = 0x2,
        kFlagActive = 0x4,
        // Kept only on static lights: the two static parameters are stored.
        kFlagStaticParameters = 0x20,
    };

    ObjectLightAttributes() = default;

    // One chunk: u16 type, u16 clip mask bits, the colour word, u32 flags and, with flag
    // 0x20, the two static parameters. Records up to version 44 hold a 4-byte type and no
    // clip mask; up to 23 no static parameters; lights of 17 and older are active.
    bool Load(File &file, u32 recordVersion) override;
    // Tidies the flags first: a dynamic light loses 0x20, a static one 0x2.
    bool Save(File &file) override;
    // Colour, type, flags, clip mask bits and static parameters of the source's light.
    bool CopyFrom(const Object &source) override;
    // A point light: the cube of half side GetWorldRange around the owner's position.
    // Other types: a zero box and false.
    bool GetBoundingBox(BoundingBox &out) override;

    // The range times the average scale of the owner and of each ancestor it is linked to.
    f32 GetWorldRange() const;

    u16 type = 0;
    u16 clipMaskBits = 0x0001;
    f32 range = 1.0f;
    u32 flags = 0;
    // 0xRRGGBBAA.
    u32 color = 0xFFFFFFFFu;
    f32 staticParameter1 = 1.0f;
    f32 staticParameter2 = 0.3f;
};
