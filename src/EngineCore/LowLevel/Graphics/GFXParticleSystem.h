// GFXParticleSystem: the particle system resource: the emitter shape, emission, life, motion,
// colour and size keys, texture and options that every emitter instance of it simulates.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXTexture;

class GFXParticleSystem : public Resource
{
  public:
    enum SystemFlags : u32
    {
        kFlagAdditive = 0x001,
        kFlagLocalSpace = 0x002,
        kFlagAutoStart = 0x004,
        kFlagTerrainCollision = 0x008,
        kFlagWorldAxes = 0x010,
        kFlagColliderCollision = 0x020,
        kFlagKillOnCollision = 0x040,
        kFlagMainThread = 0x100,
        kFlagStretched = 0x200,
        kFlagAmbientColor = 0x400,
    };
    enum Shape : u8
    {
        kShapePoint = 0,
        kShapeCone = 1,
        kShapeDisc = 2,
        kShapeRing = 3,
        kShapeSphere = 4,
        kShapeLine = 5,
    };

    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 8;

    // The resource factory's create function: a new particle system with one reference, or
    // null after "Not enough memory to allocate particle system".
    static bool Create(Resource **out);

    GFXParticleSystem();
    ~GFXParticleSystem() override;
    void Release() override { ReleaseReference(this); }
    bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified) override;
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // Replaces a different texture (references moved); leaves the modified flag alone.
    void SetTexture(GFXTexture *value);
    GFXTexture *GetTexture() const { return texture; }

    // Editing setters. Fractions store a unit byte (0 for x <= 0, 255 for x >= 1, else
    // trunc(x * 255)); gravity and drag a signed one (-127 .. 127).
    static u8 ToUnitByte(f32 x);
    static s8 ToSignedUnitByte(f32 x);
    void SetShapeParameter(u32 index, f32 value);
    void SetSizeScale(f32 value);
    void SetBillboardParameter(f32 value);
    void SetOption(u32 flag, bool on) { systemFlags = on ? (systemFlags | flag) : (systemFlags & ~flag); }

    // The parameters, read by the emitter instances and the renderer.
    u32 systemFlags;
    GFXTexture *texture;
    u8 spareA;
    u8 shape;
    f32 shapeParameters[3];
    s8 drag;
    u8 initialFill;
    u8 emissionRate;
    u16 maxParticles;
    u8 initialSpeed;
    u8 lifeTime;
    s8 gravity;
    u8 rotationSpeed;
    u8 spareB;
    u8 speedRandomness;
    u8 lifeRandomness;
    u8 gravityRandomness;
    u8 rotationRandomness;
    u8 colorKey1;
    u8 colorKey2;
    u32 colors[4];
    f32 sizes[4];
    f32 billboardParameter;
    f32 sizeScale;
    u8 sizeRandomness;

  private:
    bool ReadTextureName(File &file);
};
