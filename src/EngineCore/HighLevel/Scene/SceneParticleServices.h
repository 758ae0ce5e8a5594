// SceneParticleServices: what particle emitters read of a scene (ambient colour, terrain
// heights, collider rays), answered from the scene, its terrain and its dynamics manager.
#pragma once

#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

class SceneParticleServices : public GFXParticleSceneServices
{
  public:
    // The kernel's one instance, installed at start-up.
    static SceneParticleServices &Get();

    u32 GetAmbientColor(Scene *scene) override;
    bool HasTerrain(Scene *scene) override;
    bool GetTerrainHeightAndNormal(Scene *scene, f32 x, f32 z, f32 &height, Vector3 &normal) override;
    bool HasColliders(Scene *scene) override;
    void LockColliders(Scene *scene) override;
    void UnlockColliders(Scene *scene) override;
    bool RayTestColliders(Scene *scene, const Vector3 &origin, const Vector3 &direction, f32 length,
                          Vector3 &normal) override;
};
