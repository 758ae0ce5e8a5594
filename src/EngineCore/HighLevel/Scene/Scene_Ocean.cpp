// Scene ocean: the water surface's settings, its destruction and its frame step.
// Not yet: no ocean is created, so there is no surface to step, evolve or query; its block
// keeps the settings and the foam texture.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

void Scene::InitOceanSettings()
{
    oceanPosition = {0.0f, 0.0f, 0.0f};
    oceanWavesAmplitude = 2.0f;
    oceanWavesTiling = 4.0f;
    oceanUnitSize = 1.0f;
    oceanGridSize = 128;
    oceanFlags = 0;
    // The wind blows along (1, 1), normalised.
    oceanWindDirection = {0.70710677f, 0.70710677f};
    oceanWavesFrequency = 0.2f;
    // The ocean clock starts at a quarter turn and is never reset.
    oceanTime = 0.7853982f;
    oceanReflectorBias = 0.0f;
    oceanSurfaceColor = 0xFFFFFF7Fu;
    oceanUnderwaterFogColor = 0x405060FFu;
    oceanUnderwaterFogDensity = 0.05f;
    oceanNormalMapTiling = 0.05f;
    oceanNormalMapScrollingSpeed = {0.0f, 0.0f};
    oceanFoamMapTiling = 0.25f;
    oceanFoamMapScrollingSpeed = {0.0f, 0.0f};
    oceanFresnelPower = 8.0f;
    oceanFresnelBias = 0.1f;
    oceanReflectionNoiseScale = 0.1f;
    oceanRefractionNoiseScale = 0.1f;
    oceanSurfaceColorMaxDistance = 1000.0f;
    oceanDepthAttenuationFactor = 0.0f;
    oceanReflectedObjectsMaxSurfaceDistance = 9999.0f;
}

void Scene::CopyOceanSettingsFrom(const Scene &source)
{
    oceanPosition = source.oceanPosition;
    oceanWavesAmplitude = source.oceanWavesAmplitude;
    oceanWavesTiling = source.oceanWavesTiling;
    oceanUnitSize = source.oceanUnitSize;
    oceanGridSize = source.oceanGridSize;
    oceanFlags = source.oceanFlags;
    oceanWindDirection = source.oceanWindDirection;
    oceanWavesFrequency = source.oceanWavesFrequency;
    oceanTime = source.oceanTime;
    oceanReflectorBias = source.oceanReflectorBias;
    oceanSurfaceColor = source.oceanSurfaceColor;
    oceanUnderwaterFogColor = source.oceanUnderwaterFogColor;
    oceanUnderwaterFogDensity = source.oceanUnderwaterFogDensity;
    oceanNormalMapTiling = source.oceanNormalMapTiling;
    oceanNormalMapScrollingSpeed = source.oceanNormalMapScrollingSpeed;
    oceanFoamMapTiling = source.oceanFoamMapTiling;
    oceanFoamMapScrollingSpeed = source.oceanFoamMapScrollingSpeed;
    oceanFresnelPower = source.oceanFresnelPower;
    oceanFresnelBias = source.oceanFresnelBias;
    oceanReflectionNoiseScale = source.oceanReflectionNoiseScale;
    oceanRefractionNoiseScale = source.oceanRefractionNoiseScale;
    oceanSurfaceColorMaxDistance = source.oceanSurfaceColorMaxDistance;
    oceanDepthAttenuationFactor = source.oceanDepthAttenuationFactor;
    oceanReflectedObjectsMaxSurfaceDistance = source.oceanReflectedObjectsMaxSurfaceDistance;
}

void Scene::DestroyOcean(bool keepFoamTexture)
{
    ReplaceReference(oceanObject, (Object *)nullptr);
    ReplaceReference(oceanNormalMap, (GFXTexture *)nullptr);
    if (!keepFoamTexture)
        ReplaceReference(oceanFoamMap, (GFXTexture *)nullptr);
    oceanUpdatePending = 0;
}

void Scene::UpdateOcean(f32)
{
    // Without a surface there is nothing to place or evolve.
}

bool Scene::SaveOcean(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteByte(HasOcean() ? 1 : 0);
    file.WriteFloat(oceanPosition.x);
    file.WriteFloat(oceanPosition.y);
    file.WriteFloat(oceanPosition.z);
    file.WriteUInt16(oceanGridSize);
    const f32 waves[] = {oceanUnitSize,       oceanWavesAmplitude,  oceanWavesTiling,
                         oceanWavesFrequency, oceanWindDirection.x, oceanWindDirection.y};
    for (f32 value : waves)
        file.WriteFloat(value);
    file.WriteUInt32(oceanSurfaceColor);
    file.WriteUInt32(oceanUnderwaterFogColor);
    const f32 surface[] = {oceanUnderwaterFogDensity, oceanReflectionNoiseScale,
                           oceanRefractionNoiseScale, oceanSurfaceColorMaxDistance,
                           oceanNormalMapTiling,      oceanFoamMapTiling,
                           oceanFresnelPower,         oceanFresnelBias};
    for (f32 value : surface)
        file.WriteFloat(value);
    file.WriteString(oceanFoamMap ? Resource::GetWrittenName(oceanFoamMap->GetName()) : String());
    file.WriteFloat(oceanReflectorBias);
    file.WriteFloat(oceanDepthAttenuationFactor);
    file.WriteUInt16(oceanFlags);
    file.EndWriteChunk();
    return true;
}

bool Scene::LoadOcean(File &file, u8 version)
{
    if (!file.EnterReadChunk())
        return false;
    // Whether the file had a surface: none is made before the ocean simulation exists.
    u8 exists = 0;
    file.ReadByte(&exists);
    file.ReadKept(oceanPosition.x);
    file.ReadKept(oceanPosition.y);
    file.ReadKept(oceanPosition.z);
    file.ReadKept(oceanGridSize);
    f32 *const waves[] = {&oceanUnitSize,       &oceanWavesAmplitude,  &oceanWavesTiling,
                          &oceanWavesFrequency, &oceanWindDirection.x, &oceanWindDirection.y};
    for (f32 *value : waves)
        file.ReadKept(*value);
    file.ReadKept(oceanSurfaceColor);
    file.ReadKept(oceanUnderwaterFogColor);
    f32 *const surface[] = {&oceanUnderwaterFogDensity, &oceanReflectionNoiseScale,
                            &oceanRefractionNoiseScale, &oceanSurfaceColorMaxDistance,
                            &oceanNormalMapTiling,      &oceanFoamMapTiling,
                            &oceanFresnelPower,         &oceanFresnelBias};
    for (f32 *value : surface)
        file.ReadKept(*value);
    String foamName;
    file.ReadString(foamName);
    if (version >= 33)
        file.ReadKept(oceanReflectorBias);
    if (version >= 36)
        file.ReadKept(oceanDepthAttenuationFactor);
    if (version >= 40)
        file.ReadKept(oceanFlags);
    if (!foamName.IsEmpty())
    {
        if (Resource *found = ResourceFactory::GetStoredResource(kResourceTexture, foamName))
        {
            ReplaceReference(oceanFoamMap, static_cast<GFXTexture *>(found));
            found->Release();
        }
        else
            Log::Warning(kLogLoadSave, "Could not load ocean foam texture");
    }
    file.EndReadChunk();
    return true;
}
