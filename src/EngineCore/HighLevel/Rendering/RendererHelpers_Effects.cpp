// RendererHelpers: the helper of an effect object: a locator and the emission shape of each
// particle emitter, and the segment between the two anchors of each trail.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

namespace
{
// A wide cone would reach out of any view: its base radius stops here.
constexpr f32 kMaxConeRadius = 100.0f;

Vector3 EffectToWorld(const Object *object, Vector3 local)
{
    object->transform.LocalToGlobal(local, true, true, true, true);
    return local;
}
} // namespace

bool RendererHelpers::DrawSfxHelper(Object *object)
{
    const ObjectSfxAttributes *sfx =
        static_cast<const ObjectSfxAttributes *>(object->GetAttribute(Object::kKindSfx));
    if (!sfx || !Device())
        return true;
    const Quaternion objectRotation = object->transform.GetRotationInSpace(Transform::kGlobalSpace);
    const Vector3 &objectScale = object->transform.scale;

    for (u32 i = 0; i < sfx->GetParticleSystemCount(); ++i)
    {
        const GFXParticleSystemInstance *emitter = sfx->GetParticleSystemAt(i);
        const GFXParticleSystem *system = emitter ? emitter->GetSystem() : nullptr;
        if (!system)
            continue;
        const Vector3 e = EffectToWorld(object, emitter->position);
        GFXMaterial *material = BeginImmediateDraw(kHelperMaterialBlueFlat, kObjectHelperOpacity);
        if (!material)
            return true;
        if (!BindHelperMesh(kHelperMeshCircle))
        {
            material->opacity = 255;
            continue;
        }
        DrawInThreePlanes(e, {0.1f, 0.1f, 0.1f});

        // The emitter turns its particles by the inverse of its rotation, then the object
        // carries them.
        const Quaternion &r = emitter->rotation;
        const Quaternion q = Quaternion{r.x, r.y, r.z, -r.w} * objectRotation;
        const f32 size = system->shapeParameters[1];
        const Vector3 scaled = {size * objectScale.x, size * objectScale.y, size * objectScale.z};
        Matrix44 m;
        m.SetFromTranslationRotation(e, q);
        switch (system->shape)
        {
        case GFXParticleSystem::kShapeCone:
        {
            // Opening from the emitter along its -Z, one unit long, faint.
            material->opacity = Math::ToUnitByte(f32(material->opacity) / 255.0f * 0.25f);
            if (!BindHelperMesh(kHelperMeshCone))
                break;
            f32 radius = std::tan(system->shapeParameters[0]);
            if (radius > kMaxConeRadius)
                radius = kMaxConeRadius;
            m.ScaleAxes({radius, radius, 1.0f});
            m.TranslateLocal({0.0f, 0.0f, -1.0f});
            DrawHelperAt(m);
            break;
        }
        case GFXParticleSystem::kShapeDisc:
        case GFXParticleSystem::kShapeRing:
            m.ScaleAxes(scaled);
            DrawHelperAt(m);
            break;
        case GFXParticleSystem::kShapeSphere:
            // The world's planes, not the emitter's: a sphere has no turn to show.
            DrawInThreePlanes(e, scaled);
            break;
        case GFXParticleSystem::kShapeLine:
            // The circle flattened onto the emitter's X axis.
            m.ScaleAxes({scaled.x, 0.0f, 0.0f});
            DrawHelperAt(m);
            break;
        default:
            break;
        }
        material->opacity = 255;
    }

    for (u32 i = 0; i < sfx->GetPolygonTrailCount(); ++i)
    {
        const GFXPolygonTrailInstance *trail = sfx->GetPolygonTrailAt(i);
        if (!trail)
            continue;
        const Vector3 a = EffectToWorld(object, trail->anchor0);
        const Vector3 b = EffectToWorld(object, trail->anchor1);
        GFXMaterial *material = BeginImmediateDraw(kHelperMaterialBlueFlat, kObjectHelperOpacity);
        if (!material)
            return true;
        // The diagonal from (0, 0, 0) to (1, 1, 1) stretched onto the anchors.
        if (BindHelperMesh(kHelperMeshDiagonal))
            DrawHelperAt(a, {0.0f, 0.0f, 0.0f, 1.0f}, b - a);
        material->opacity = 255;
    }
    return true;
}
