// GFXMaterial: the material resource: how a surface is drawn, and the maps it draws with.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/WaveFunction.h"

class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class GFXTextureClip;
class MOVMovie;

// The animated texture-coordinate generation of one effect map.
struct GFXTexGen
{
    enum AnimationBits : u8
    {
        kAnimateOffsetU = 1,
        kAnimateOffsetV = 2,
        kAnimateScaleU = 4,
        kAnimateScaleV = 8,
    };
    enum Wave : u32
    {
        kScaleU = 0,
        kScaleV = 1,
        kOffsetU = 2,
        kOffsetV = 3,
        // Stored and saved only.
        kSpare = 4,
        kWaveCount = 5,
    };

    // All zero except the base of the two scale waves, 1.0.
    void Reset();

    // The modes: none; a sphere map; s and t from rows of the model matrix (three row
    // orders); eye space projected onto the screen, whose map the draw paths treat as
    // projective; s and t from object space (three row orders).
    static constexpr u8 kModeNone = 0;
    static constexpr u8 kModeSphereMap = 1;
    static constexpr u8 kModeModelRowsFirst = 2;
    static constexpr u8 kModeModelRowsLast = 4;
    static constexpr u8 kModeScreenProjection = 5;
    static constexpr u8 kModeObjectRowsFirst = 6;
    static constexpr u8 kModeObjectRowsLast = 8;

    u8 mode;
    u8 animationBits;
    WaveFunction waves[kWaveCount];
};

// The material stores what the draw paths read each time they draw with it; it draws
// nothing itself. Each map slot holds one reference to a texture, texture clip, render
// map, pixel map or movie, told apart by exactly one kind bit in `flags` or `flags2`.
// Main thread only.
class GFXMaterial : public Resource
{
  public:
    // The file format version the writer writes; later versions read like it.
    static constexpr u8 kFileVersion = 20;

    enum Flags : u32
    {
        kFlagEffectMap0Texture = 0x1,
        kFlagEffectMap1Texture = 0x2,
        kFlagNormalMapTexture = 0x4,
        kFlagSpecularMapTexture = 0x8,
        kFlagDepthWrite = 0x20,
        kFlagTwoSided = 0x80,
        kFlagEffectMap0TexGen = 0x100,
        kFlagEffectMap1TexGen = 0x200,
        // Fog applies to what the material draws (the ocean pass reads it).
        kFlagFog = 0x400,
        kFlagLit = 0x800,
        kFlagPerPixelLighting = 0x10000,
        kFlagEffectMap0TextureClip = 0x20000,
        kFlagEffectMap1TextureClip = 0x40000,
        kFlagNormalMapTextureClip = 0x100000,
        kFlagSpecularMapTextureClip = 0x200000,
        kFlagEffectMap0RenderMap = 0x2000000,
        kFlagEffectMap1RenderMap = 0x4000000,
        kFlagEffectMap0Movie = 0x8000000,
        // Two bits read with effect map 0's alpha: values 0 to 3.
        kFlagAlphaFieldMask = 0x30000000,
        kFlagAlphaFieldShift = 28,
        kFlagTranslucent = 0x40000000,
        kFlagHigh = 0x80000000,
    };
    enum Flags2 : u32
    {
        kFlag2Default = 0x1,
        kFlag2EffectMap0PixelMap = 0x2,
        kFlag2EffectMap1Movie = 0x4,
        kFlag2EffectMap1PixelMap = 0x8,
        kFlag2EffectMap0Kind6 = 0x10,
        kFlag2Spare = 0x20,
    };
    enum Slot : u32
    {
        kEffectMap0 = 0,
        kEffectMap1 = 1,
        kNormalMap = 2,
        kSpecularMap = 3,
        kSlotCount = 4,
    };
    // How the base texture and the effect maps combine (the blending-mode byte), also the
    // effect mode of a fragment program's key.
    enum EffectMode : u8
    {
        kEffectNoTexture = 0,
        kEffectBaseOnly = 1,
        kEffectModulate = 2,
        kEffectBlendByVertexAlpha = 3,
        kEffectBlendByMapAlpha = 4,
        kEffectDistort = 5,
        kEffectAdd = 6,
        kEffectBurst = 7,
        kEffectAlphaByMapRed = 8,
        kEffectOverlay = 9,
        kEffectHeightOffset = 10,
        // The highest mode the device draws; a higher one draws as no effect.
        kEffectLastKnown = kEffectHeightOffset,
    };

    // The resource factory's create function: a new material with one reference, or null.
    static bool Create(Resource **out);

    GFXMaterial();
    ~GFXMaterial() override;
    void Release() override { ReleaseReference(this); }
    bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified) override;
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // Map slots: each takes its own reference to the resource (null empties the slot) and
    // sets the slot's kind bit, clearing the slot's other kind bits.
    void SetEffectMap0Texture(GFXTexture *texture);
    void SetEffectMap0TextureClip(GFXTextureClip *clip);
    void SetEffectMap0RenderMap(GFXRenderMap *map);
    void SetEffectMap0PixelMap(GFXPixelMap *map);
    void SetEffectMap0Movie(MOVMovie *movie);
    // True empties effect map 0 and marks it as the device's own map, which yields no
    // texture; false clears that mark.
    void SetEffectMap0Kind6(bool on);
    void SetEffectMap1Texture(GFXTexture *texture);
    void SetEffectMap1TextureClip(GFXTextureClip *clip);
    void SetEffectMap1RenderMap(GFXRenderMap *map);
    void SetEffectMap1PixelMap(GFXPixelMap *map);
    void SetEffectMap1Movie(MOVMovie *movie);
    void SetNormalMapTexture(GFXTexture *texture);
    void SetNormalMapTextureClip(GFXTextureClip *clip);
    void SetSpecularMapTexture(GFXTexture *texture);
    void SetSpecularMapTextureClip(GFXTextureClip *clip);

    // The resource in a slot (null when empty) and its type id (0 when empty).
    Resource *GetMap(u32 slot) const { return slot < kSlotCount ? maps[slot] : nullptr; }
    u32 GetMapType(u32 slot) const;

    // The texture to bind: a clip's frame at that time, the texture a render map, pixel map
    // or movie shows, a texture itself; null for an empty slot and for kind 6.
    GFXTexture *GetEffectMap0(f32 time) const { return GetSlotTexture(kEffectMap0, time); }
    GFXTexture *GetEffectMap1(f32 time) const { return GetSlotTexture(kEffectMap1, time); }
    // A clip gives its first frame.
    GFXTexture *GetNormalMap() const { return GetSlotTexture(kNormalMap, 0.0f); }
    GFXTexture *GetSpecularMap() const { return GetSlotTexture(kSpecularMap, 0.0f); }

    // The generation record of effect map 0 (1) exists afterwards; false only when it
    // cannot be allocated.
    bool GetOrCreateTexGen() { return GetOrCreateTexGen(0); }
    bool GetOrCreateTexGen1() { return GetOrCreateTexGen(1); }
    GFXTexGen *GetTexGen(u32 map) const { return map < 2 ? texGens[map] : nullptr; }

    void SetDepthWrite(bool on) { SetMaterialFlag(kFlagDepthWrite, on); }
    void SetTwoSided(bool on) { SetMaterialFlag(kFlagTwoSided, on); }
    void SetLightingEnabled(bool on) { SetMaterialFlag(kFlagLit, on); }
    enum LightingMode : u8
    {
        kLightingPerVertex = 1,
        kLightingPerPixel = 2,
    };
    void SetLightingMode(u8 mode) { SetMaterialFlag(kFlagPerPixelLighting, mode == kLightingPerPixel); }
    void SetAddressingMode(u8 mode) { addressingMode = mode; }
    void SetFilteringMode(u8 mode) { filteringMode = mode; }
    void SetBlendingMode(u8 mode) { blendingMode = mode; }
    // Sets or clears bits of `flags` and `flags2` that only the draw paths read.
    void SetMaterialFlag(u32 bits, bool on) { flags1 = on ? (flags1 | bits) : (flags1 & ~bits); }
    void SetMaterialFlag2(u32 bits, bool on) { flags2 = on ? (flags2 | bits) : (flags2 & ~bits); }
    // The two-bit field 0x30000000, values 0 to 3.
    void SetAlphaField(u8 value);
    // True sets both high bits; false clears the highest one alone.
    void SetHighBits(bool on);
    // Index 0 the effect intensity, 1 to 4 the float parameters in their order.
    void SetParameter(u32 index, f32 value);

    // Equal flags, modes, bytes, colours, map and record pointers, and floats within 1e-6.
    bool IsEqual(const GFXMaterial *other) const;

    u32 GetFlags1() const { return flags1; }
    u8 GetCollisionSurfaceID() const { return spareByte; }
    u32 GetFlags2() const { return flags2; }

    // Plain fields the draw paths, the renderer and the script API read and write.
    u8 addressingMode;
    u8 filteringMode;
    u8 blendingMode;
    u8 sortPriority;
    // The collision surface ID that the scene's collider ray casts report and filter on.
    u8 spareByte;
    u8 shininess;
    u8 opacity;
    u8 opacityThreshold;
    // 0xRRGGBBAA.
    u32 emissive;
    u32 ambient;
    u32 diffuse;
    u32 specular;
    u32 fifthColor;
    f32 effectIntensity;
    f32 floatParameters[3];
    f32 floatParameter4;
    u8 byteParameter;

  private:
    void SetMap(u32 slot, u32 type, Resource *resource);
    // Releases the slot's resource and clears all its kind bits.
    void ClearMap(u32 slot);
    GFXTexture *GetSlotTexture(u32 slot, f32 time) const;
    bool GetOrCreateTexGen(u32 map);
    void FreeTexGens();
    // Reads and writes of the file (GFXMaterial_File.cpp).
    bool ReadBody(File &file, u8 version);
    bool ReadMapNames(File &file);
    bool ReadTexGen(File &file, u8 version, u32 map);
    void WriteBody(File &file) const;

    u32 flags1;
    u32 flags2;
    Resource *maps[kSlotCount];
    GFXTexGen *texGens[2];
};
