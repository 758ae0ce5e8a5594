// Scene: turning a scene into a copy of another one: objects with their IDs, tags and active
// camera and lightmaps, the owned parts, and the settings through their setters.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

// Empties this scene and refills it from another: the owned parts first, then the objects, then
// the settings. The source must be a different scene, since Clear runs before anything is read
// from it. Navigation, music and sectors are copied only where both scenes have the manager, while
// the terrain is created on demand. Objects arrive root by root under their source IDs, so the
// next ID is recomputed after the last one. An object that cannot be made is left out, and the
// answer is still true.
bool Scene::CopyFrom(const Scene &source)
{
    StopPreload(true);
    Clear();
    if (source.terrain && CreateTerrain())
        terrain->Copy(*source.terrain);
    if (navigationManager && source.navigationManager)
        navigationManager->Copy(*source.navigationManager);
    if (musicManager && source.musicManager)
        musicManager->CopyFrom(*source.musicManager);
    if (sectorManager && source.sectorManager)
        sectorManager->Copy(*source.sectorManager);
    CopyObjectsFrom(source);
    RecomputeNextObjectID();
    CopySettingsFrom(source);
    return true;
}

// Makes each root with the source's attribute mask and ID, fills it together with its children,
// and adds it under that ID. Without a factory no object is copied.
void Scene::CopyObjectsFrom(const Scene &source)
{
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    if (!factory)
        return;
    for (u32 i = 0; i < source.GetObjectCount(); ++i)
    {
        const Object *original = source.GetObjectAt(i);
        // Children come along with their root's copy; taking them here as well would add them
        // twice.
        if (original->GetParent())
            continue;
        Object *copy = factory->CreateObject(original->attributeMask, original->GetID());
        if (!copy)
            continue;
        copy->CopyFrom(*original, true);
        // The IDs have to be in place before AddObjectKeepID, which takes the object with the IDs
        // it already has.
        CopyObjectTreeIDs(original, copy);
        if (AddObjectKeepID(copy))
        {
            // The source's camera pointer belongs to the other scene, so the copy is matched to it
            // through its original.
            if (original == source.activeCamera)
                SetActiveCamera(copy);
            CopyObjectTags(original, copy);
            CopyObjectTreeLightmaps(original, copy);
        }
        copy->UpdateTransforms(true);
        // Gives up this function's own reference, so `copy` must not be used after it, whether or
        // not the scene took the object.
        copy->Release();
    }
}

// Values with a setter go through it, so limits and texture references are handled as for any
// other caller; the others are plain assignments. A new setting has to be added here by hand, or
// copies keep their own value.
void Scene::CopySettingsFrom(const Scene &source)
{
    fogDensity = source.fogDensity;
    fogColor = source.fogColor;
    fogFlags = source.fogFlags;
    heightFogLevel = source.heightFogLevel;
    heightFogDensityFactor = source.heightFogDensityFactor;
    distanceFogStart = source.distanceFogStart;
    SetBloomIntensity(source.bloomIntensity);
    SetBloomThreshold(source.bloomThreshold);
    SetBloomParameter3(source.bloomParameter3);
    SetBloomColoring(source.bloomColoring);
    SetBloomMotionBlurFactor(source.bloomMotionBlurFactor);
    SetColorLevelsFactor(source.colorLevelsFactor);
    SetColorLevelsRed(source.colorLevelsRed);
    SetColorLevelsGreen(source.colorLevelsGreen);
    SetColorLevelsBlue(source.colorLevelsBlue);
    SetColorSaturationFactor(source.colorSaturationFactor);
    SetColorSaturationRed(source.colorSaturationRed);
    SetColorSaturationGreen(source.colorSaturationGreen);
    SetColorSaturationBlue(source.colorSaturationBlue);
    SetMonochromeFilterFactor(source.monochromeFilterFactor);
    SetMonochromeFilterRed(source.monochromeFilterRed);
    SetMonochromeFilterGreen(source.monochromeFilterGreen);
    SetMonochromeFilterBlue(source.monochromeFilterBlue);
    SetColorContrast(source.colorContrast);
    // The counts match the element checks in the two setters, which ignore an index beyond them.
    for (u32 i = 0; i < 5; ++i)
        SetPostEffectA(i, source.postEffectA[i]);
    for (u32 i = 0; i < 8; ++i)
        SetPostEffectB(i, source.postEffectB[i]);
    // Textures are shared, not duplicated: both scenes then refer to the same one.
    SetSpareTexture(source.spareTexture);
    ambientColor = source.ambientColor;
    shadowAmbientColor = source.shadowAmbientColor;
    dynamicShadowsFadeDistance = source.dynamicShadowsFadeDistance;
    dynamicShadowsMaxDistance = source.dynamicShadowsMaxDistance;
    shadowFlag = source.shadowFlag;
    backgroundColor = source.backgroundColor;
    SetBackgroundTexture(source.backgroundTexture);
    SetBackgroundTextureUVOffset(source.backgroundTextureUVOffset);
    SetBackgroundTextureUVScale(source.backgroundTextureUVScale);
    SetBackgroundTextureAddressingModeU(source.backgroundTextureAddressingModeU);
    SetBackgroundTextureAddressingModeV(source.backgroundTextureAddressingModeV);
    SetBackgroundTextureFilteringMode(source.backgroundTextureFilteringMode);
    SetSkyBoxColor(source.skyBoxColor);
    // Both calls translate the face number through the same table, so face 0 is read from slot 5
    // and written to slot 5.
    for (u32 face = 0; face < kSkyBoxFaceCount; ++face)
        SetSkyBoxFaceMap(face, source.GetSkyBoxFaceMap(face));
    CopyOceanSettingsFrom(source);
    renderingThreshold1 = source.renderingThreshold1;
    renderingThreshold2 = source.renderingThreshold2;
    renderingThreshold3 = source.renderingThreshold3;
    renderingThreshold4 = source.renderingThreshold4;
    perPixelLightingMinScreenSize = source.perPixelLightingMinScreenSize;
    specularLightingFadeScreenSize = source.specularLightingFadeScreenSize;
    specularLightingMinScreenSize = source.specularLightingMinScreenSize;
    normalMappingFadeScreenSize = source.normalMappingFadeScreenSize;
    normalMappingMinScreenSize = source.normalMappingMinScreenSize;
    shadowCasterMinScreenSize = source.shadowCasterMinScreenSize;
    // The potentially occluded object maximum size stays this scene's own.
}
