// Scene: the scene file: its header, the 24 sections in their order and version gates, the
// integrity check before a save, and the resources the scene refers to.
#include <algorithm>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneObjectIterator.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// The first file version that holds each section.
enum SectionVersion : u8
{
    // Each gate is tested with >=, so a changed number makes older files be read out of step from
    // that section on. A version 10 file, for example, has rendering limits but no bloom, which
    // needs 13. Fog and the edition data have no gate because every version holds them.
    kSinceResourceReferences = 24,
    kSinceRenderingLimits = 10,
    kSinceColorLevels = 17,
    kSinceColorContrast = 32,
    kSinceBloom = 13,
    kSinceMonochromeFilter = 20,
    kSincePostEffects = 29,
    kSinceAmbientColor = 2,
    kSinceBackground = 3,
    kSinceSkyBox = 19,
    kSinceOcean = 31,
    kSinceShadowSettings = 4,
    kSinceActiveCamera = 6,
    kSinceSingleObjectList = 7,
    kSinceTags = 12,
    kSinceNavigation = 8,
    kSinceMusic = 9,
    kSinceLightmaps = 16,
    kSinceTerrain = 18,
    kSinceSectors = 22,
};

// Stored in place of an ID when no camera is active; ReadActiveCamera also starts from it, so a
// read that stores nothing ends with no camera.
const u32 kNoCamera = 0xFFFFFFFFu;
// The attribute masks of the seven object lists of files up to version 6, in file order.
const u32 kOldObjectListMasks[7] = {Object::kAttributeGroup,  0,
                                    Object::kAttributeCamera, Object::kAttributeShape,
                                    Object::kAttributeLight,  Object::kAttributeSfx,
                                    Object::kAttributeSensor};
// The sky-box faces in file order: left, bottom, front, right, top, back.
const u32 kSkyBoxFileFaces[Scene::kSkyBoxFaceCount] = {Scene::kSkyBoxLeft,  Scene::kSkyBoxBottom,
                                                       Scene::kSkyBoxFront, Scene::kSkyBoxRight,
                                                       Scene::kSkyBoxTop,   Scene::kSkyBoxBack};
// The sky-box faces in the order the resource listing gives them.
const u32 kSkyBoxListedFaces[Scene::kSkyBoxFaceCount] = {Scene::kSkyBoxLeft,   Scene::kSkyBoxRight,
                                                         Scene::kSkyBoxBottom, Scene::kSkyBoxTop,
                                                         Scene::kSkyBoxFront,  Scene::kSkyBoxBack};

// No count goes into the file, so the number and order of the values must match what the reader of
// the same section asks for.
void WriteFloats(File &file, const f32 *values, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        file.WriteFloat(values[i]);
}

// Takes pointers to the fields, so a section can list scattered members in file order and read
// just the first few of them for an old version.
void ReadFloats(File &file, f32 *const *fields, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        file.ReadKept(*fields[i]);
}

// A null texture becomes an empty name, which LoadTexture takes as nothing asked, so an unset slot
// loads again without a warning.
void WriteTextureName(File &file, const GFXTexture *texture)
{
    file.WriteString(texture ? Resource::GetWrittenName(texture->GetName()) : String());
}

// The texture a stored name gives under the current resource folder, with the caller's
// reference; null for an empty name (nothing asked) or one that cannot be had (*missing set).
GFXTexture *LoadTexture(const String &storedName, bool *missing)
{
    Resource *found = ResourceFactory::GetStoredResource(kResourceTexture, storedName);
    *missing = !found && !storedName.IsEmpty();
    // The cast relies on the lookup above having asked for kResourceTexture.
    return static_cast<GFXTexture *>(found);
}

// WriteObjects writes a record for just these objects, but takes its count from
// CountPersistentRootObjects. Both must select the same set, or the reader would expect a
// different number of chunks than the file has.
bool IsPersistentRoot(const Object *object)
{
    return !object->IsRuntimeObject() && !object->GetParent() && !(object->flags & Object::kFlagUserObject);
}

// With onlyModified set, a texture without changes is passed over like a null one. The name is
// listed as the texture has it; WriteResourceReferences turns it into its written form.
bool AddTextureReference(ResourceReferenceList &list, const GFXTexture *texture, bool onlyModified)
{
    if (!texture || (onlyModified && !texture->IsModified()))
        return false;
    ResourceReference reference;
    reference.type = kResourceTexture;
    reference.name = texture->GetName();
    return list.AddUnique(reference);
}
} // namespace

// On success the file is left open just behind the version byte, where ReadSections starts, and
// the caller closes it. Load goes on from there, while Preload uses the call only to learn whether
// the file opens and has a known signature.
bool Scene::OpenFile(File &file, u8 &version)
{
    if (name.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Trying to load a scene file an empty file name");
        return false;
    }
    String path;
    if (!BuildFilePath(path) || !file.OpenForRead(path.GetBuffer(), true, " ", true, 0, false))
        return false;
    const u8 kind = Resource::ReadSignature(file);
    if (kind == kSignatureUnknown)
    {
        Log::WarningF(kLogLoadSave, "Trying to load scene file '%s' with a bad magic number",
                      path.GetBuffer());
        file.Close();
        return false;
    }
    signatureKind = kind;
    // Set first so that a failed read of the byte leaves 0, which ReadSections handles as the
    // oldest layout.
    version = 0;
    file.ReadByte(&version);
    // Keeps the number as stored, even one above kFileVersion. A newer file only gives a warning
    // here; ReadSections lowers its own copy to the known maximum.
    fileVersion = version;
    if (version > kFileVersion)
        Log::WarningF(kLogLoadSave,
                      "Trying to load file '%s' which has been saved in a more recent format...",
                      path.GetBuffer());
    return true;
}

// The order must be the one WriteSections uses, since sections carry no identifier that could tell
// them apart. The results of the section readers are ignored: a section that cannot be entered
// does not stop the ones after it, and the return value is true in every case.
bool Scene::ReadSections(File &file, u8 version)
{
    // Newer files are read with the rules of the newest version known.
    if (version > kFileVersion)
        version = kFileVersion;
    // Texture names in the sections are looked up under the scene's own folder. The push needs its
    // matching pop at the end, so an early return must not be added in between.
    ResourceContext::Get().PushFolder(name.GetDirectoryPart(false, true));
    // Even though its content is not used here, the list has to be passed over to reach the
    // rendering limits.
    if (version >= kSinceResourceReferences)
        SkipResourceReferences(file);
    if (version >= kSinceRenderingLimits)
        ReadRenderingLimits(file, version);
    // Read for every version; ReadFog itself decides how many values the version holds.
    ReadFog(file, version);
    if (version >= kSinceColorLevels)
    {
        ReadColorLevels(file);
        ReadColorSaturation(file);
    }
    if (version >= kSinceColorContrast)
        ReadColorContrast(file);
    if (version >= kSinceBloom)
        ReadBloom(file, version);
    if (version >= kSinceMonochromeFilter)
        ReadMonochromeFilter(file);
    if (version >= kSincePostEffects)
    {
        ReadPostEffectBlockA(file);
        ReadPostEffectBlockB(file, version);
    }
    if (version >= kSinceAmbientColor)
        ReadAmbientColor(file);
    if (version >= kSinceBackground)
        ReadBackground(file, version);
    if (version >= kSinceSkyBox)
        ReadSkyBox(file);
    if (version >= kSinceOcean)
        LoadOcean(file, version);
    if (version >= kSinceShadowSettings)
        ReadShadowSettings(file, version);
    // Older files hold seven lists one after another, each with its own count, where newer ones
    // hold one. A version 6 file therefore has seven lists followed directly by the active camera.
    if (version >= kSinceSingleObjectList)
        ReadObjects(file);
    else
    {
        for (u32 mask : kOldObjectListMasks)
            ReadObjectsOfKind(file, mask);
    }
    // The camera and the tags are stored as object IDs and resolved with GetObjectByID, so they
    // can only be read once the objects are in the scene.
    if (version >= kSinceActiveCamera)
        ReadActiveCamera(file);
    if (version >= kSinceTags)
        ReadTags(file);
    if (version >= kSinceNavigation)
        ReadNavigation(file);
    if (version >= kSinceMusic)
        ReadMusic(file);
    if (version >= kSinceLightmaps)
        ReadLightmaps(file);
    if (version >= kSinceTerrain)
        ReadTerrain(file);
    if (version >= kSinceSectors)
        ReadSectors(file, version);
    ReadEditionData(file);
    ResourceContext::Get().PopFolder();
    return true;
}

// Writes every section without a gate, in the layout of the newest version. A part the scene lacks
// still gets its empty chunk, because the reader expects one in that place. Results of the single
// writers are not passed on.
bool Scene::WriteSections(File &file)
{
    WriteResourceReferences(file);
    WriteRenderingLimits(file);
    WriteFog(file);
    WriteColorLevels(file);
    WriteColorSaturation(file);
    WriteColorContrast(file);
    WriteBloom(file);
    WriteMonochromeFilter(file);
    WritePostEffectBlockA(file);
    WritePostEffectBlockB(file);
    WriteAmbientColor(file);
    WriteBackground(file);
    WriteSkyBox(file);
    SaveOcean(file);
    WriteShadowSettings(file);
    WriteObjects(file);
    WriteActiveCamera(file);
    WriteTags(file);
    WriteNavigation(file);
    WriteMusic(file);
    WriteLightmaps(file);
    WriteTerrain(file);
    WriteSectors(file);
    WriteEditionData(file);
    return true;
}

// ---- 1. Resource references ----

bool Scene::SkipResourceReferences(File &file)
{
    // Only the preloader reads the list.
    return file.SkipChunk();
}

// The list is gathered in full before anything is written, because its count precedes the entries.
// Each entry is a type byte followed by the written form of the name.
bool Scene::WriteResourceReferences(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    ResourceReferenceList list;
    // Lists unmodified resources too, but leaves out the models and whatever the terrain refers
    // to.
    GetReferencedResources(SceneObjectIterator::kAllKinds, Resource::kAllTypes, list, false, true, true);
    file.WriteUInt32(list.count);
    for (u32 i = 0; i < list.count; ++i)
    {
        file.WriteByte(list.items[i].type);
        file.WriteString(Resource::GetWrittenName(list.items[i].name));
    }
    file.EndWriteChunk();
    return true;
}

// ---- 2 to 15. Settings ----

bool Scene::ReadRenderingLimits(File &file, u8 version)
{
    if (!file.EnterReadChunk())
        return false;
    // This is the order in the file. Older versions hold a shorter run from the start, so a new
    // value can only go at the end, with a new version step. A version 26 file fills the first
    // eight, up to normalMappingMinScreenSize, and the last three fields keep what they had.
    f32 *const fields[] = {&renderingThreshold1,
                           &renderingThreshold2,
                           &renderingThreshold3,
                           &renderingThreshold4,
                           &perPixelLightingMinScreenSize,
                           &specularLightingMinScreenSize,
                           &specularLightingFadeScreenSize,
                           &normalMappingMinScreenSize,
                           &normalMappingFadeScreenSize,
                           &dynamicShadowsFadeDistance,
                           &dynamicShadowsMaxDistance};
    // How many of the eleven values each version holds.
    const u32 count = version >= 28 ? 11 : version >= 27 ? 9 : version >= 26 ? 8 : version >= 14 ? 4 : 2;
    ReadFloats(file, fields, count);
    file.EndReadChunk();
    return true;
}

bool Scene::WriteRenderingLimits(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    // Same order as the field list in ReadRenderingLimits, and all eleven values, as read from
    // version 28 on.
    const f32 values[] = {renderingThreshold1,
                          renderingThreshold2,
                          renderingThreshold3,
                          renderingThreshold4,
                          perPixelLightingMinScreenSize,
                          specularLightingMinScreenSize,
                          specularLightingFadeScreenSize,
                          normalMappingMinScreenSize,
                          normalMappingFadeScreenSize,
                          dynamicShadowsFadeDistance,
                          dynamicShadowsMaxDistance};
    WriteFloats(file, values, 11);
    file.EndWriteChunk();
    return true;
}

// Versions up to 20 hold density and color, 21 adds the flags and the height level, and 38 adds
// the last two values. For a version 30 file, distanceFogStart is not touched and keeps the value
// it had before.
bool Scene::ReadFog(File &file, u8 version)
{
    if (!file.EnterReadChunk())
        return false;
    file.ReadKept(fogDensity);
    file.ReadKept(fogColor);
    if (version >= 21)
    {
        file.ReadKept(fogFlags);
        file.ReadKept(heightFogLevel);
    }
    if (version >= 38)
    {
        file.ReadKept(heightFogDensityFactor);
        file.ReadKept(distanceFogStart);
    }
    file.EndReadChunk();
    return true;
}

// Writes the full layout that ReadFog expects from version 38 on. The flags are a single byte
// between four-byte values, so the order and the widths both matter.
bool Scene::WriteFog(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteFloat(fogDensity);
    file.WriteUInt32(fogColor);
    file.WriteByte(fogFlags);
    file.WriteFloat(heightFogLevel);
    file.WriteFloat(heightFogDensityFactor);
    file.WriteFloat(distanceFogStart);
    file.EndWriteChunk();
    return true;
}

bool Scene::ReadColorLevels(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    // The factor comes first, then red, green and blue; WriteColorLevels repeats this order.
    f32 *const fields[] = {&colorLevelsFactor, &colorLevelsRed, &colorLevelsGreen, &colorLevelsBlue};
    ReadFloats(file, fields, 4);
    file.EndReadChunk();
    return true;
}

bool Scene::WriteColorLevels(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    const f32 values[] = {colorLevelsFactor, colorLevelsRed, colorLevelsGreen, colorLevelsBlue};
    WriteFloats(file, values, 4);
    file.EndWriteChunk();
    return true;
}

// Shares its version gate with the color levels but has a chunk of its own, directly after theirs.
bool Scene::ReadColorSaturation(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    f32 *const fields[] = {&colorSaturationFactor, &colorSaturationRed, &colorSaturationGreen,
                           &colorSaturationBlue};
    ReadFloats(file, fields, 4);
    file.EndReadChunk();
    return true;
}

bool Scene::WriteColorSaturation(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    const f32 values[] = {colorSaturationFactor, colorSaturationRed, colorSaturationGreen,
                          colorSaturationBlue};
    WriteFloats(file, values, 4);
    file.EndWriteChunk();
    return true;
}

bool Scene::ReadColorContrast(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    // Two values follow that no setting keeps.
    file.ReadKept(colorContrast);
    // The two unread values are still in the chunk at this point; closing it has to move past them
    // for bloom to start in the right place.
    file.EndReadChunk();
    return true;
}

bool Scene::WriteColorContrast(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    // The two constants fill the places ReadColorContrast does not read, keeping the chunk at
    // three floats.
    const f32 values[] = {colorContrast, 1.0f, 1.0f};
    WriteFloats(file, values, 3);
    file.EndWriteChunk();
    return true;
}

// Versions 13 and 14 hold three values, 15 to 24 add the coloring, and 25 adds the motion blur
// factor.
bool Scene::ReadBloom(File &file, u8 version)
{
    if (!file.EnterReadChunk())
        return false;
    // An empty chunk brings no values, so the setter further down is not run for it.
    const bool empty = file.GetChunkSize() == 0;
    file.ReadKept(bloomIntensity);
    file.ReadKept(bloomThreshold);
    file.ReadKept(bloomParameter3);
    if (version >= 15)
        file.ReadKept(bloomColoring);
    if (version >= 25)
        file.ReadKept(bloomMotionBlurFactor);
    // Hands the value to the setter as well, so that whatever the setter does beyond storing
    // happens for a loaded factor. For versions before 25 it receives the factor the scene already
    // had.
    if (!empty)
        SetBloomMotionBlurFactor(bloomMotionBlurFactor);
    file.EndReadChunk();
    return true;
}

bool Scene::WriteBloom(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    // All five values in the order ReadBloom takes them from version 25 on.
    const f32 values[] = {bloomIntensity, bloomThreshold, bloomParameter3, bloomColoring,
                          bloomMotionBlurFactor};
    WriteFloats(file, values, 5);
    file.EndWriteChunk();
    return true;
}

bool Scene::ReadMonochromeFilter(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    // Factor before the three colors, as in the color levels and saturation chunks.
    f32 *const fields[] = {&monochromeFilterFactor, &monochromeFilterRed, &monochromeFilterGreen,
                           &monochromeFilterBlue};
    ReadFloats(file, fields, 4);
    file.EndReadChunk();
    return true;
}

bool Scene::WriteMonochromeFilter(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    const f32 values[] = {monochromeFilterFactor, monochromeFilterRed, monochromeFilterGreen,
                          monochromeFilterBlue};
    WriteFloats(file, values, 4);
    file.EndWriteChunk();
    return true;
}

bool Scene::ReadPostEffectBlockA(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    // Reads as many floats as the array has, while WritePostEffectBlockA writes a fixed five. A
    // change of the array's length needs both sides changed, and a version step for old files.
    for (f32 &value : postEffectA)
        file.ReadKept(value);
    file.EndReadChunk();
    return true;
}

bool Scene::WritePostEffectBlockA(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    WriteFloats(file, postEffectA, 5);
    file.EndWriteChunk();
    return true;
}

bool Scene::ReadPostEffectBlockB(File &file, u8 version)
{
    if (!file.EnterReadChunk())
        return false;
    // Versions 29 to 36 hold five values; the last three entries of the array then keep what they
    // had.
    const u32 count = version >= 37 ? 8 : 5;
    for (u32 i = 0; i < count; ++i)
        file.ReadKept(postEffectB[i]);
    file.EndReadChunk();
    return true;
}

bool Scene::WritePostEffectBlockB(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    // All eight values, matching the count ReadPostEffectBlockB uses from version 37 on.
    WriteFloats(file, postEffectB, 8);
    file.EndWriteChunk();
    return true;
}

bool Scene::ReadAmbientColor(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    file.ReadKept(ambientColor);
    file.EndReadChunk();
    return true;
}

bool Scene::WriteAmbientColor(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteUInt32(ambientColor);
    file.EndWriteChunk();
    return true;
}

// The chunk grew by version: color alone from 3, the texture name from 11, the texture's offset
// and scale from 23. A version 12 file therefore leaves offset and scale as they are.
bool Scene::ReadBackground(File &file, u8 version)
{
    if (!file.EnterReadChunk())
        return false;
    file.ReadKept(backgroundColor);
    if (version >= 11)
    {
        String textureName;
        file.ReadString(textureName);
        bool missing;
        // An empty name gives neither a texture nor a warning, and whatever background texture is
        // set stays.
        if (GFXTexture *texture = LoadTexture(textureName, &missing))
        {
            SetBackgroundTexture(texture);
            // Drops the reference LoadTexture gave us; the scene's hold on the texture has to be
            // the one SetBackgroundTexture takes. The sky box below follows the same rule.
            texture->Release();
        }
        else if (missing)
            Log::Warning(kLogLoadSave, "Could not load texture");
    }
    if (version >= 23)
    {
        file.ReadKept(backgroundTextureUVOffset.x);
        file.ReadKept(backgroundTextureUVOffset.y);
        file.ReadKept(backgroundTextureUVScale.x);
        file.ReadKept(backgroundTextureUVScale.y);
    }
    file.EndReadChunk();
    return true;
}

bool Scene::WriteBackground(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteUInt32(backgroundColor);
    // Always writes a name, empty if there is no texture, because the four floats after it are
    // read from right behind it.
    WriteTextureName(file, backgroundTexture);
    file.WriteFloat(backgroundTextureUVOffset.x);
    file.WriteFloat(backgroundTextureUVOffset.y);
    file.WriteFloat(backgroundTextureUVScale.x);
    file.WriteFloat(backgroundTextureUVScale.y);
    file.EndWriteChunk();
    return true;
}

bool Scene::ReadSkyBox(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    file.ReadKept(skyBoxColor);
    // A name is read for each of the six faces even when a texture cannot be had, so the later
    // faces stay in step. The loop value is the Scene face index, not the position: the second
    // name in the file goes to kSkyBoxBottom.
    for (u32 face : kSkyBoxFileFaces)
    {
        String textureName;
        file.ReadString(textureName);
        bool missing;
        if (GFXTexture *texture = LoadTexture(textureName, &missing))
        {
            SetSkyBoxFaceMap(face, texture);
            texture->Release();
        }
        else if (missing)
            Log::Warning(kLogLoadSave, "Could not load skybox texture");
    }
    file.EndReadChunk();
    return true;
}

bool Scene::WriteSkyBox(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteUInt32(skyBoxColor);
    // Uses the same table as ReadSkyBox, so both sides follow a change of the order together;
    // files already saved would not.
    for (u32 face : kSkyBoxFileFaces)
        WriteTextureName(file, GetSkyBoxFaceMap(face));
    file.EndWriteChunk();
    return true;
}

bool Scene::ReadShadowSettings(File &file, u8 version)
{
    if (!file.EnterReadChunk())
        return false;
    file.ReadKept(shadowAmbientColor);
    // Versions 4 to 33 hold only the color, and the flag keeps its value.
    if (version >= 34)
        file.ReadKept(shadowFlag);
    file.EndReadChunk();
    return true;
}

bool Scene::WriteShadowSettings(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteUInt32(shadowAmbientColor);
    file.WriteByte(shadowFlag);
    file.EndWriteChunk();
    return true;
}

// ---- 16 to 18. Objects, active camera, tags ----

Object *Scene::ReadObjectChunk(File &file)
{
    // The caller owns the returned object and must release it. Null comes back for an empty chunk,
    // without an object factory, or when the object cannot be created; callers then simply go on
    // to the next chunk.
    Object *object = nullptr;
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    if (file.BeginReadChunk() && file.GetChunkSize() != 0 && factory)
    {
        // Created with zeros because nothing about the object is known yet; LoadRecord fills it
        // from the chunk.
        object = factory->CreateObject(0, 0);
        if (object)
            object->LoadRecord(file);
    }
    // Closed even if no object was made, so that an unused record is passed over and the next one
    // starts in the right place.
    file.EndReadChunk();
    return object;
}

// An impossible count is replaced by 0, not cut down to what fits. With 40 bytes left at most ten
// chunk lengths fit: a count of 10 is accepted, while 11 gives an empty list.
u32 Scene::ReadObjectCount(File &file)
{
    u32 count = 0;
    file.ReadUInt32(&count);
    // Every object takes at least its chunk length: a count the bytes left cannot hold ends
    // the list there.
    return count <= file.GetRemaining() / 4 ? count : 0;
}

// Works in two passes so that stored IDs take precedence. With records of ID 5, 5 and 6, the
// second 5 is set aside until 6 is in. Given a new ID at once, it might take 6 and push out an
// object that has a rightful claim to it.
bool Scene::ReadObjects(File &file)
{
    const u32 count = ReadObjectCount(file);
    Array<Object *, kMemObjects> refused;
    // Opens a batch around all the additions; EndKindSetBatch must be reached on every path, so
    // there is no return in between.
    BeginKindSetBatch();
    for (u32 i = 0; i < count; ++i)
    {
        Object *object = ReadObjectChunk(file);
        if (!object)
            continue;
        // Once the object is added, our own reference is no longer needed. A refused object keeps
        // it while it waits in the array; if the array cannot grow, the object is given up.
        if (AddObjectKeepID(object))
            object->Release();
        else if (refused.Add(object) == kNoIndex)
            object->Release();
    }
    // Has to come after all stored IDs are in and before AddObject hands out new ones.
    RecomputeNextObjectID();
    for (u32 i = 0; i < refused.count; ++i)
    {
        Object *object = refused.items[i];
        if (AddObject(object))
            Log::WarningF(kLogLoadSave, "Changed ID of object '%s' to %#.8x", "", object->GetID());
        // Our reference goes whether or not the second attempt worked, so an object refused twice
        // does not stay behind.
        object->Release();
    }
    refused.Clear(true);
    EndKindSetBatch();
    return true;
}

// Used for files up to version 6, once for each of the seven lists. Unlike in ReadObjects, a clash
// is settled at once: the object gets its new ID before the records after it are read.
bool Scene::ReadObjectsOfKind(File &file, u32)
{
    // The record of each object states its own kind; the list only groups them.
    const u32 count = ReadObjectCount(file);
    BeginKindSetBatch();
    for (u32 i = 0; i < count; ++i)
    {
        Object *object = ReadObjectChunk(file);
        if (!object)
            continue;
        if (!AddObjectKeepID(object))
        {
            Log::WarningF(kLogLoadSave, "Changed ID of object '%s'", "");
            AddObject(object);
        }
        object->Release();
    }
    EndKindSetBatch();
    RecomputeNextObjectID();
    return true;
}

// The count and the record chunks stand directly in the file without a chunk around them. Nothing
// lets a reader skip to the end of the list, so the count must be exact.
bool Scene::WriteObjects(File &file)
{
    file.WriteUInt32(CountPersistentRootObjects(SceneObjectIterator::kAllKinds));
    for (u32 i = 0; i < objects.values.count; ++i)
    {
        Object *object = objects.values.items[i];
        if (!IsPersistentRoot(object))
            continue;
        file.BeginWriteChunk();
        object->Save(file);
        file.EndWriteChunk();
    }
    return true;
}

bool Scene::ReadActiveCamera(File &file)
{
    // Cleared first, so a missing ID, an unknown one, or one of an object that is no camera leaves
    // the scene without an active camera. None of these is reported as a failure.
    SetActiveCamera(nullptr);
    u32 cameraID = kNoCamera;
    if (!file.ReadUInt32(&cameraID) || cameraID == kNoCamera)
        return true;
    Object *camera = GetObjectByID(cameraID);
    if (camera && camera->HasAttributes(Object::kAttributeCamera))
        SetActiveCamera(camera);
    return true;
}

bool Scene::WriteActiveCamera(File &file)
{
    // A bare four-byte value without a chunk, which is also how ReadActiveCamera takes it.
    return file.WriteUInt32(activeCamera ? activeCamera->GetID() : kNoCamera);
}

// First collects all entries in two parallel arrays, then lets ReadTagsInOrder fill the tables in
// bulk, and falls back to SetObjectTag for each entry if that declines. As with the object count,
// an impossible number is treated as 0: with 80 bytes left, 10 entries are accepted and 11 are
// not.
bool Scene::ReadTags(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    u32 count = 0;
    file.ReadUInt32(&count);
    // Each entry holds at least the length of its tag and the object ID.
    if (count > file.GetRemaining() / 8)
        count = 0;
    Array<String, kMemObjects> tags;
    Array<Object *, kMemObjects> tagged;
    // Stays true only while the bulk way would give the same result; both tables must be empty to
    // begin with.
    bool ordered = objectTags.keys.count == 0 && tagsByObject.keys.count == 0;
    for (u32 i = 0; i < count; ++i)
    {
        String tag;
        u32 objectID = 0;
        // A truncated entry ends the list, but the entries before it are still applied.
        if (!file.ReadString(tag) || !file.ReadUInt32(&objectID))
            break;
        // An ID without an object stays in the list (null) so that one by one it is
        // reported as tagging would report it.
        Object *object = GetObjectByID(objectID);
        // The bulk way stores the object pointers directly and cannot take a null one.
        if (!object)
            ordered = false;
        // Tags are written in the table's order: anything else takes them one by one.
        if (tags.count && HashTableKey<String>::Compare(tag, tags.items[tags.count - 1]) <= 0)
            ordered = false;
        // The arrays must keep equal length, as an index stands for one entry in both. If memory
        // runs out, this entry is tagged directly and a tag without its object is removed again.
        // The tables are then no longer known to be empty, so the bulk way is ruled out.
        if (tags.Add(tag) == kNoIndex || tagged.Add(object) == kNoIndex)
        {
            ordered = false;
            SetObjectTag(tag, objectID);
            if (tags.count > tagged.count)
                tags.RemoveAt(tags.count - 1);
        }
    }
    file.EndReadChunk();
    // A refusal comes before either table has been touched, so the fallback can apply every entry
    // without doubling any. An entry without an object is passed on with ID 0.
    if (!ReadTagsInOrder(tags, tagged, ordered))
        for (u32 i = 0; i < tags.count; ++i)
            SetObjectTag(tags.items[i], tagged.items[i] ? tagged.items[i]->GetID() : 0);
    tags.Clear(true);
    tagged.Clear(true);
    return true;
}

bool Scene::ReadTagsInOrder(const Array<String, kMemObjects> &tags,
                            const Array<Object *, kMemObjects> &tagged, bool ordered)
{
    // Into a scene without tags, with distinct tags in ascending order on distinct objects,
    // the two tables are filled each in its own order: the tags as read, the objects by
    // address, each an append, where SetObjectTag would insert into the middle of the
    // address-ordered table for every tag. The outcome is the same as tagging one by one.
    if (!ordered)
        return false;
    // Holds indices, not pointers, so that after sorting by address each object still leads to its
    // tag.
    Array<u32, kMemObjects> byAddress;
    for (u32 i = 0; i < tagged.count; ++i)
        if (byAddress.Add(i) == kNoIndex)
            return false;
    u32 *first = byAddress.items, *last = byAddress.items + byAddress.count;
    std::sort(first, last, [&tagged](u32 a, u32 b) { return tagged.items[a] < tagged.items[b]; });
    // After sorting, entries of the same object are neighbors. Objects at 300, 100 and 300 sort to
    // 100, 300, 300, the last two match, and the one-by-one way decides which tag holds.
    for (u32 i = 1; i < byAddress.count; ++i)
        if (tagged.items[byAddress.items[i]] == tagged.items[byAddress.items[i - 1]])
            return false;
    // Needs no search for a place, since the tags were found to be strictly ascending.
    for (u32 i = 0; i < tags.count; ++i)
        objectTags.Add(tags.items[i], tagged.items[i]);
    for (u32 i = 0; i < byAddress.count; ++i)
    {
        const u32 entry = byAddress.items[i];
        u32 index;
        // The tag may not have gone into the first table; skipping it here keeps it out of the
        // second one too.
        if (!objectTags.Find(tags.items[entry], index))
            continue;
        // An entry belongs in both tables or in neither, and each complete pair holds one
        // reference on its object. If the second table cannot take it, it is removed from the
        // first.
        if (tagsByObject.Add(tagged.items[entry], tags.items[entry]))
            tagged.items[entry]->AddRef();
        else
            objectTags.RemoveAt(index);
    }
    byAddress.Clear(true);
    return true;
}

// Writing in the table's key order is what allows ReadTags to fill the tables in bulk. The objects
// are used without a null check, so objectTags must not hold an entry without one.
bool Scene::WriteTags(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteUInt32(objectTags.keys.count);
    for (u32 i = 0; i < objectTags.keys.count; ++i)
    {
        file.WriteString(objectTags.keys.items[i]);
        file.WriteUInt32(objectTags.values.items[i]->GetID());
    }
    file.EndWriteChunk();
    return true;
}

// ---- 19 to 24. The owned parts and the edition data ----

bool Scene::ReadNavigation(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    // Without a manager the chunk is opened and closed unread, which keeps the following sections
    // in step. Music, lightmaps and sectors are handled the same way.
    if (navigationManager)
        navigationManager->Load(file);
    file.EndReadChunk();
    return true;
}

bool Scene::WriteNavigation(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    // Without a manager the chunk is left empty but still written, because ReadSections expects
    // it.
    if (navigationManager)
        navigationManager->Save(file);
    file.EndWriteChunk();
    return true;
}

bool Scene::ReadMusic(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    if (musicManager)
        musicManager->Load(file);
    file.EndReadChunk();
    return true;
}

bool Scene::WriteMusic(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    if (musicManager)
        musicManager->Save(file);
    file.EndWriteChunk();
    return true;
}

bool Scene::ReadLightmaps(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    if (lightmapManager)
        lightmapManager->Load(file);
    file.EndReadChunk();
    return true;
}

bool Scene::WriteLightmaps(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    if (lightmapManager)
        lightmapManager->Save(file);
    file.EndWriteChunk();
    return true;
}

// Unlike the managers, the terrain is created here on demand, and only if the chunk has content.
bool Scene::ReadTerrain(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    // An empty chunk: the scene has no terrain.
    if (file.GetChunkSize() != 0 && CreateTerrain())
        terrain->Load(file);
    file.EndReadChunk();
    return true;
}

bool Scene::WriteTerrain(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    // Leaving the chunk empty is how a scene without terrain is recorded.
    if (terrain)
        terrain->Save(file);
    file.EndWriteChunk();
    return true;
}

bool Scene::ReadSectors(File &file, u8 version)
{
    if (!file.EnterReadChunk())
        return false;
    // Gets the version as limited by ReadSections, not the raw number kept in fileVersion.
    if (sectorManager)
        sectorManager->Load(file, version);
    file.EndReadChunk();
    return true;
}

bool Scene::WriteSectors(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    if (sectorManager)
        sectorManager->Save(file);
    file.EndWriteChunk();
    return true;
}

// Any content is passed over unread; an empty chunk only leaves a message in the log.
bool Scene::ReadEditionData(File &file)
{
    if (!file.EnterReadChunk())
        return false;
    if (file.GetChunkSize() == 0)
        Log::Message(kLogLoadSave, "No edition data found");
    file.EndReadChunk();
    return true;
}

bool Scene::WriteEditionData(File &file)
{
    // Carries no data but keeps the final section in place for the reader.
    return file.WriteEmptyChunk();
}

// ---- Integrity and resources ----

bool Scene::CheckIntegrity(bool correct)
{
    // The key in the object table counts as the right ID, and the object's own copy is measured
    // against it. With correct set, mismatches are repaired and the result is true; otherwise one
    // mismatch makes it false, though the loop goes on and logs the others. The camera and tag
    // sections save GetID(), so a wrong copy would end up in the file.
    bool sound = true;
    for (u32 i = 0; i < objects.keys.count; ++i)
    {
        Object *object = objects.values.items[i];
        const u32 key = objects.keys.items[i];
        if (object->GetID() == key)
            continue;
        if (correct)
        {
            object->SetID(key);
            Log::Warning(kLogLoadSave, "Found bad object SceneID, problem corrected");
        }
        else
        {
            Log::Warning(kLogLoadSave, "Found bad object SceneID, problem not corrected");
            sound = false;
        }
    }
    return sound;
}

// Returns whether any part reported an addition. Textures held by the scene itself are considered
// only if type asks for textures or for everything; objects, music and terrain get the type and
// filter for themselves.
bool Scene::GetReferencedResources(u32 kindMask, u32 type, ResourceReferenceList &list, bool onlyModified,
                                   bool excludeModels, bool excludeTerrain)
{
    bool added = false;
    SceneObjectIterator it(this);
    // The call stands before the || on purpose: the other way round, the first success would keep
    // all later objects from being asked. The same holds for the lines below.
    for (Object *object = it.First(kindMask); object; object = it.Next())
        added = object->ListReferencedResources(type, list, onlyModified, excludeModels) || added;
    if (musicManager)
        added = musicManager->GetReferencedResources(type, list, onlyModified) || added;
    const bool textures = type == Resource::kAllTypes || type == kResourceTexture;
    if (textures)
    {
        added = AddTextureReference(list, backgroundTexture, onlyModified) || added;
        for (u32 face : kSkyBoxListedFaces)
            added = AddTextureReference(list, GetSkyBoxFaceMap(face), onlyModified) || added;
        added = AddTextureReference(list, spareTexture, onlyModified) || added;
    }
    if (terrain && !excludeTerrain)
        added = terrain->GetReferencedResources(type, list, onlyModified, excludeModels) || added;
    // The foam map counts only while the scene has an ocean, even if the texture is still set.
    if (textures && HasOcean())
        added = AddTextureReference(list, oceanFoamMap, onlyModified) || added;
    return added;
}
