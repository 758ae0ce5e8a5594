// GFXMeshInstance: what one object adds to the shared mesh it shows: subset materials and
// their overrides, colour and lightmap streams, a skeleton instance, culled and merged
// buffers, options, opacity and masks.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Graphics/GFXStopwatch.h"

class File;
class GFXIndexBuffer;
class GFXMaterial;
class GFXMesh;
class GFXPixelMap;
class GFXRenderMap;
class GFXSkeletonInstance;
class GFXTexture;
class GFXTextureClip;
class GFXVertexBuffer;
class MOVMovie;
class Resource;
struct Frustum;
struct Matrix44;

// The per-subset changes drawn over a subset material. Colours are 0xRRGGBBFF with the
// blend factor F in the low byte; every value with a factor is drawn as
// factor x override + (1 - factor) x the material's value.
struct GFXMaterialOverride
{
    enum Slot : u32
    {
        kEffectMap0 = 0,
        kEffectMap1 = 1,
        kNormalMap = 2,
        kSpecularMap = 3,
        kSlotCount = 4,
    };
    // Set while the field overrides the material; the draw paths merge a subset into a
    // shared batch only when no bit but the effect map 0 offset and scale is set.
    enum Bits : u16
    {
        kBitEmissive = 0x0002,
        kBitAmbient = 0x0004,
        kBitDiffuse = 0x0008,
        kBitSpecular = 0x0010,
        kBitEffectMap0 = 0x0020,
        kBitEffectMap1 = 0x0040,
        kBitNormalMap = 0x0080,
        kBitSpecularMap = 0x0100,
        kBitOpacity = 0x0200,
        kBitOpacityThreshold = 0x0400,
        kBitEffectMap0UVOffset = 0x0800,
        kBitEffectMap0UVScale = 0x1000,
        kBitEffectMap0UVRotation = 0x2000,
        kBitEffectMap1UVOffset = 0x4000,
        kBitEffectMap1UVScale = 0x8000,
    };

    u32 emissive;
    u32 ambient;
    u32 diffuse;
    u32 specular;
    // GFXMapType of each slot, 0 for none.
    u8 mapKinds[kSlotCount];
    // One reference each, or null.
    Resource *maps[kSlotCount];
    f32 opacity;
    f32 opacityFactor;
    f32 opacityThreshold;
    f32 opacityThresholdFactor;
    f32 effectMap0UVOffset[2];
    f32 effectMap0UVScale[2];
    // Centre u, centre v, angle.
    f32 effectMap0UVRotation[3];
    f32 effectMap1UVOffset[2];
    f32 effectMap1UVScale[2];
    f32 effectMap1UVRotation[3];
    f32 effectIntensity;
    f32 effectIntensityFactor;
    f32 reserved0;
    f32 reserved1;
    // In 1/255.
    u8 shininess;
    u8 shininessFactor;
    u16 bits;
};

// Every list is indexed by subset number and kept when the mesh changes. The instance holds
// one reference on its mesh, each material, override map, stream and buffer and the
// lightmap, and owns the skeleton instance. It is not reference counted: its owner
// allocates, constructs and destroys it. Main thread only.
class GFXMeshInstance : public GFXStopwatch
{
  public:
    // Option bits: only 0x02 and 0x10 survive records older than version 33.
    enum Options : u32
    {
        kOptionDynamicOccluder = 0x1,
        kOptionStaticOccluder = 0x4,
        kOptionIgnoreShadowsWhenOccluded = 0x20,
        kOptionIgnoreShadowsWhenOutOfFrustum = 0x40,
    };
    enum StateBits : u8
    {
        kStateOverrides = 0x02,
        kStateVertexColors = 0x04,
        kStateLightmapUVs = 0x08,
        kStateLightmap = 0x10,
        kStateSkinned = 0x20,
        kStateCulled = 0x80,
    };
    // The materials the shadow passes count.
    static constexpr u32 kMaterialCastsShadows = 0x2000;
    static constexpr u32 kMaterialReceivesShadows = 0x4000;
    // Object records are written at this version.
    static constexpr u32 kStreamVersion = 50;

    GFXMeshInstance();
    ~GFXMeshInstance() override;
    GFXMeshInstance(const GFXMeshInstance &) = delete;
    GFXMeshInstance &operator=(const GFXMeshInstance &) = delete;

    // Options, opacity, masks, mesh, materials and copies of the streams; false for null.
    bool CopyFrom(const GFXMeshInstance *src);

    // Also creates or releases the skeleton instance.
    void SetMesh(GFXMesh *newMesh);
    GFXMesh *GetMesh() const { return mesh; }

    void SetSubsetMaterial(u32 subset, GFXMaterial *material);
    void ClearSubsetMaterials();
    void RecountShadowMaterials();
    u32 GetSubsetMaterialCount() const { return materials.count; }
    GFXMaterial *GetSubsetMaterial(u32 subset) const
    {
        return subset < materials.count ? materials.items[subset] : nullptr;
    }

    // Overrides: each setter first makes records up to the subset; false, or nothing done,
    // when they cannot be made.
    bool EnsureMaterialOverride(u32 subset);
    bool OverrideEmissive(u32 subset, u32 color);
    bool OverrideAmbient(u32 subset, u32 color);
    bool OverrideDiffuse(u32 subset, u32 color);
    bool OverrideSpecular(u32 subset, u32 color);
    bool OverrideShininess(u32 subset, f32 shininess, f32 factor);
    bool OverrideOpacity(u32 subset, f32 opacity, f32 factor);
    bool OverrideOpacityThreshold(u32 subset, f32 threshold, f32 factor);
    bool OverrideEffectIntensity(u32 subset, f32 intensity, f32 factor);
    bool SetReservedOverridePair(u32 subset, f32 a, f32 b);
    void OverrideEffectMap0Texture(u32 subset, GFXTexture *map);
    void OverrideEffectMap0TextureClip(u32 subset, GFXTextureClip *map);
    void OverrideEffectMap0RenderMap(u32 subset, GFXRenderMap *map);
    void OverrideEffectMap0Movie(u32 subset, MOVMovie *map);
    void OverrideEffectMap0PixelMap(u32 subset, GFXPixelMap *map);
    void OverrideEffectMap1Texture(u32 subset, GFXTexture *map);
    void OverrideEffectMap1TextureClip(u32 subset, GFXTextureClip *map);
    void OverrideEffectMap1RenderMap(u32 subset, GFXRenderMap *map);
    void OverrideEffectMap1Movie(u32 subset, MOVMovie *map);
    void OverrideEffectMap1PixelMap(u32 subset, GFXPixelMap *map);
    void OverrideNormalMapTexture(u32 subset, GFXTexture *map);
    void OverrideNormalMapTextureClip(u32 subset, GFXTextureClip *map);
    void OverrideNormalMapRenderMap(u32 subset, GFXRenderMap *map);
    void OverrideNormalMapMovie(u32 subset, MOVMovie *map);
    void OverrideNormalMapPixelMap(u32 subset, GFXPixelMap *map);
    void OverrideSpecularMapTexture(u32 subset, GFXTexture *map);
    void OverrideSpecularMapTextureClip(u32 subset, GFXTextureClip *map);
    void OverrideSpecularMapRenderMap(u32 subset, GFXRenderMap *map);
    void OverrideSpecularMapMovie(u32 subset, MOVMovie *map);
    void OverrideSpecularMapPixelMap(u32 subset, GFXPixelMap *map);
    void SetEffectMap0AdditionalUVOffset(u32 subset, const f32 uv[2]);
    void SetEffectMap1AdditionalUVOffset(u32 subset, const f32 uv[2]);
    void SetEffectMap0AdditionalUVScale(u32 subset, const f32 uv[2]);
    void SetEffectMap1AdditionalUVScale(u32 subset, const f32 uv[2]);
    void SetEffectMap0AdditionalUVRotation(u32 subset, const f32 rotation[3]);
    void SetEffectMap1AdditionalUVRotation(u32 subset, const f32 rotation[3]);
    void ClearMaterialOverrides();
    // The texture an override map stands for at that time; null without one.
    GFXTexture *GetEffectMap0OverrideTexture(u32 subset, f32 time) const;
    GFXTexture *GetEffectMap1OverrideTexture(u32 subset, f32 time) const;
    GFXTexture *GetNormalMapOverrideTexture(u32 subset, f32 time) const;
    GFXTexture *GetSpecularMapOverrideTexture(u32 subset, f32 time) const;
    u32 GetMaterialOverrideCount() const { return overrides.count; }
    const GFXMaterialOverride &GetMaterialOverride(u32 subset) const { return overrides.items[subset]; }
    // The texture of a subset's effect map 0 override at a time (clips pick their frame);
    // null without one.
    GFXTexture *GetOverrideEffectMap(u32 subset, f32 time) const
    {
        return GetOverrideTexture(subset, GFXMaterialOverride::kEffectMap0, time);
    }

    // Colour streams (vertex format 3) and lightmap coordinate streams (format 7); a stream
    // of another format is ignored.
    void SetVertexColors(u32 subset, GFXVertexBuffer *stream);
    void ClearVertexColors();
    void MakeVertexColorsOpaque(u32 subset);
    void ClearVertexColorsRGB(u32 subset);
    void SetLightmapUVs(u32 subset, GFXVertexBuffer *stream);
    void ClearLightmapUVs();
    void SetLightmap(GFXTexture *texture);
    // The stream of a subset when its list is in use; null otherwise.
    GFXVertexBuffer *GetVertexColors(u32 subset) const;
    GFXVertexBuffer *GetLightmapUVs(u32 subset) const;
    u32 GetVertexColorsCount() const { return colorStreams.count; }
    u32 GetLightmapUVsCount() const { return lightmapStreams.count; }
    GFXTexture *GetLightmap() const { return lightmap; }

    // The buffer to draw a subset from on a device that takes one merged stream.
    GFXVertexBuffer *GetSubsetVertexBuffer(u32 subset);
    bool BuildCombinedVertexBuffer(u32 subset);
    void ClearCombinedVertexBuffers();
    void DestroyCombinedVertexBuffer(u32 subset);
    GFXVertexBuffer *GetCombinedVertexBuffer(u32 subset) const
    {
        return subset < mergedBuffers.count ? mergedBuffers.items[subset] : nullptr;
    }

    // Index buffers of the triangles in view, for subsets of at most 65534 vertices of an
    // unskinned instance.
    bool EnableSubsetFrustumCulling(u32 subset);
    void DisableFrustumCulling();
    bool UpdateSubsetCulledIndices(u32 subset, const Frustum &frustum, const Matrix44 *transform);
    bool UpdateCulledIndices(const Frustum &frustum, const Matrix44 *transform);
    void DestroyCulledIndexBuffer(u32 subset);
    GFXIndexBuffer *GetCulledIndexBuffer(u32 subset) const
    {
        return subset < culledBuffers.count ? culledBuffers.items[subset] : nullptr;
    }

    // The instance stream inside object records (GFXMeshInstance_Stream.cpp). Save writes
    // kStreamVersion; Load reads any version up to it. Both log their failures and answer
    // true.
    bool Save(File &file);
    bool Load(File &file, u32 version);
    // Drops the colour and lightmap data the subset materials cannot use.
    void TidyVertexStreams();

    u32 options;
    u8 opacity;
    u16 lightMask;
    u16 projectorMask;

    u8 GetState() const { return state; }
    u16 GetCastShadowCount() const { return castShadowCount; }
    u16 GetReceiveShadowCount() const { return receiveShadowCount; }
    GFXSkeletonInstance *GetSkeletonInstance() const { return skeletonInstance; }

  private:
    void UpdateSkeletonInstance();
    void CountMaterial(const GFXMaterial *material, s32 step);
    GFXMaterialOverride *GetOverrideRecord(u32 subset);
    bool SetOverrideValue(u32 subset, f32 GFXMaterialOverride::*valueField,
                          f32 GFXMaterialOverride::*factorField, f32 value, f32 factor, u16 bit);
    bool SetOverrideColor(u32 subset, u32 GFXMaterialOverride::*field, u32 color, u16 bit);
    void SetOverrideMap(u32 subset, u32 slot, u8 kind, Resource *map);
    GFXTexture *GetOverrideTexture(u32 subset, u32 slot, f32 time) const;
    void SetStream(Array<GFXVertexBuffer *, kMemMeshes> &list, u8 bit, u8 format, u32 subset,
                   GFXVertexBuffer *stream);
    void ClearStreams(Array<GFXVertexBuffer *, kMemMeshes> &list, u8 bit);
    GFXVertexBuffer *GetStream(const Array<GFXVertexBuffer *, kMemMeshes> &list, u8 bit, u32 subset) const;
    void EditColors(u32 subset, u32 mask, u32 value);

    bool SaveMeshName(File &file);
    bool LoadMeshName(File &file);
    void SaveMaterials(File &file);
    bool LoadMaterials(File &file, u32 version);
    bool SaveVertexColors(File &file);
    bool LoadVertexColors(File &file, u32 version);
    bool SaveLightmapUVs(File &file);
    bool LoadLightmapUVs(File &file, u32 version);
    // The colour or lightmap block: the count and each entry.
    bool SaveStreams(File &file, Array<GFXVertexBuffer *, kMemMeshes> &list, const char *failure);
    void LightOldColoredMaterials();
    void TrimToSubsets();

    u8 state;
    u16 castShadowCount;
    u16 receiveShadowCount;
    GFXMesh *mesh;
    Array<GFXMaterial *, kMemMeshes> materials;
    Array<GFXMaterialOverride, kMemMeshes> overrides;
    Array<GFXVertexBuffer *, kMemMeshes> colorStreams;
    Array<GFXVertexBuffer *, kMemMeshes> lightmapStreams;
    GFXTexture *lightmap;
    GFXSkeletonInstance *skeletonInstance;
    Array<GFXVertexBuffer *, kMemMeshes> mergedBuffers;
    Array<GFXIndexBuffer *, kMemMeshes> culledBuffers;
};
