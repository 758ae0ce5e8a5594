// Scene ocean: the water surface's settings, its destruction and its frame step.
// Not yet: no ocean is created, so there is no surface to step, evolve, query or save.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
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
