// SceneLightmapManager: the precomputed lightmaps of a scene's objects, by object ID: their
// pixels, size and format, and the texture made from them that each object's mesh instance
// draws with. Stored in the scene file; single lightmaps import from and export to TGA.
#pragma once

#include "EngineCore/LowLevel/Core/HashTable.h"

class File;
class GFXTexture;
class Object;
class Scene;
class String;

// One object's lightmap. The entry owns its pixels and one reference on its texture.
struct LightmapEntry
{
    enum Format : u32
    {
        // 3 bytes a texel: R, G, B.
        kFormatRGB = 0,
        // A u16 a texel: red in the top 5 bits, green in the middle 6, blue in the low 5.
        kFormatRGB565 = 1,
    };
    u32 format;
    u16 width;
    u16 height;
    // Width x height texels in the entry's format; null when the entry keeps no copy
    // (always in the player).
    u8 *pixels;
    // A temporary texture; null when it could not be made.
    GFXTexture *texture;
};

// Owned by its scene, which makes it, tells it the scene and destroys it. Main thread only.
class SceneLightmapManager
{
  public:
    // The version of the block Save writes.
    static constexpr u8 kBlockVersion = 2;

    SceneLightmapManager();
    ~SceneLightmapManager();
    SceneLightmapManager(const SceneLightmapManager &) = delete;
    SceneLightmapManager &operator=(const SceneLightmapManager &) = delete;

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    // Replaces the object's lightmap: a new texture from the pixels (expanded to RGB,
    // shrunk to the size limit) becomes its mesh instance's lightmap, and an authoring
    // host keeps a copy of the pixels. False for an object that cannot carry one (not in
    // the scene, no shape with a mesh); true otherwise, also when no texture was made.
    bool SetLightmap(u32 objectID, u32 format, u16 width, u16 height, const u8 *pixels);
    void RemoveLightmap(u32 objectID);
    // Frees every entry; the scene's clear calls it.
    void Clear();
    // Drops the entries of objects that can no longer carry a lightmap or whose mesh
    // instance lost its lightmap coordinates.
    void Purge();

    // The scene file's lightmap block. Save purges first and writes version 2 (compressed
    // pixels). Load reads versions 1 (raw pixels) and 2; an entry whose format, size or data
    // do not hold together is skipped with its data. Both true.
    bool Save(File &file);
    bool Load(File &file);

    // Shrinks the format-0 lightmaps wider or taller than maxSize. Always true.
    bool ResizeLightmaps(u32 maxSize);
    bool ImportLightmapFromTGA(u32 objectID, const String &path);
    // 3 bytes a pixel, run-length compressed; false without pixels.
    bool ExportLightmapToTGA(u32 objectID, const String &path);

    // The entry of an object, null when it has none.
    const LightmapEntry *GetLightmap(u32 objectID) const;
    u32 GetLightmapCount() const { return entries.keys.count; }

    // The largest side a lightmap texture gets: the device's maximum texture size, lowered
    // to the game's lightmap size option rounded to a power of two; 0 for no lightmaps.
    static u32 GetSizeLimit();
    // The power of two nearest to value (ties take the lower one); 0 stays 0.
    static u32 RoundToPowerOfTwo(u32 value);
    // Width x height 5:6:5 texels as R, G, B bytes.
    static void ExpandRGB565(const u8 *src, u32 texelCount, u8 *dst);
    // Bytes a texel of a format takes in the file: 3, 2, or 1 for unknown formats.
    static u32 GetBytesPerTexel(u32 format);

  private:
    // The object when it can carry a lightmap: in the scene, with a shape whose instance
    // has a mesh.
    Object *GetEligibleObject(u32 objectID) const;
    // A new temporary texture (null when it cannot be had), filled from RGB pixels shrunk to
    // the limit when there are pixels and a limit; filled says whether that worked.
    static GFXTexture *MakeTexture(u32 limit, u16 width, u16 height, const u8 *rgb, bool &filled);
    void FreeEntry(LightmapEntry &entry);

    Scene *scene;
    SortedHashTable<u32, LightmapEntry, kMemTextures> entries;
};
