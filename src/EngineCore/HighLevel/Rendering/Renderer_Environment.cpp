// Renderer: the environment each view prepares before its objects (the main render target's
// post effects from the scene and the camera, the background texture, the sky box around the
// camera, the fog), and the post-effect calls of the view's passes.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer_Private.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Effect strengths at or below this count as zero, which keeps an effect off; it is also the
// smallest near-far range that the depth blur divides by.
constexpr f32 kEpsilon = 1e-6f;

// A null camera gives null, and the cast relies on GetAttribute answering the kind asked for.
// Callers test the result before they use it.
ObjectCameraAttributes *CameraAttributesOf(Object *camera)
{
    return camera ? static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))
                  : nullptr;
}

// The texture behind the camera's distortion map: a texture, or a pixel map's texture; null
// for any other kind.
GFXTexture *DistortionMapTexture(const ObjectCameraAttributes &camera)
{
    Resource *map = camera.GetDistortionMap();
    if (!map)
        return nullptr;
    // The type tag alone picks the cast, so distortionMapType has to be set together with the map.
    // A tag that disagrees with the resource would cast it to the wrong class.
    if (camera.distortionMapType == ObjectCameraAttributes::kMapTypeTexture)
        return static_cast<GFXTexture *>(map);
    if (camera.distortionMapType == ObjectCameraAttributes::kMapTypePixelMap)
        return static_cast<GFXPixelMap *>(map)->GetTexture();
    return nullptr;
}

// Switches one slot and, when it is on, stores its parameters in the order given.
struct EffectSlots
{
    // Held by reference: a slots value is only good while its target lives.
    GFXRenderTarget &target;

    // Writes the flag in both cases, so an effect that an earlier view left on is turned off here.
    // The condition comes back unchanged, which lets a call stand in an if that stores parameters
    // just for a slot that is on; the parameters of a slot that is off keep their old values.
    bool Switch(u32 slot, bool on)
    {
        target.SetEffectEnabled(slot, on ? 1 : 0);
        return on;
    }
    void Set(u32 index, f32 value) { target.SetEffectParameter(index, value); }
};
} // namespace

// Works through the slots one after another, each with its own test on scene or camera values.
// Without a scene all of them go off, because each condition starts with the scene test, which
// also guards the reads of s inside the blocks. Without a target or camera attributes it returns
// before any slot is written, so the earlier settings stay.
void Renderer::SetupPostEffects(Object *camera)
{
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    ObjectCameraAttributes *attributes = CameraAttributesOf(camera);
    if (!target || !attributes)
        return;
    EffectSlots slots = {*target};
    const Scene *s = scene;
    const f32 nearClip = attributes->minViewDistance, farClip = attributes->maxViewDistance;

    // Two tests decide: a threshold of 0.999999 or more turns bloom off however high the intensity
    // is.
    if (slots.Switch(GFXRenderTarget::kPostEffectBloom,
                     s && s->bloomIntensity > kEpsilon && s->bloomThreshold < 0.999999f))
    {
        slots.Set(0, s->bloomIntensity);
        slots.Set(1, s->bloomThreshold);
        slots.Set(2, s->bloomParameter3);
        slots.Set(3, s->bloomColoring);
        slots.Set(4, s->bloomMotionBlurFactor);
    }
    if (slots.Switch(GFXRenderTarget::kPostEffectColorLevels, s && s->colorLevelsFactor > kEpsilon))
    {
        slots.Set(5, s->colorLevelsFactor);
        slots.Set(6, s->colorLevelsRed);
        slots.Set(7, s->colorLevelsGreen);
        slots.Set(8, s->colorLevelsBlue);
    }
    if (slots.Switch(GFXRenderTarget::kPostEffectColorSaturation, s && s->colorSaturationFactor > kEpsilon))
    {
        slots.Set(9, s->colorSaturationFactor);
        slots.Set(10, s->colorSaturationRed);
        slots.Set(11, s->colorSaturationGreen);
        slots.Set(12, s->colorSaturationBlue);
    }
    if (slots.Switch(GFXRenderTarget::kPostEffectMotionBlur, s && attributes->motionBlurFactor > kEpsilon))
        slots.Set(13, attributes->motionBlurFactor);
    if (slots.Switch(GFXRenderTarget::kPostEffectMonochrome, s && s->monochromeFilterFactor > kEpsilon))
    {
        slots.Set(14, s->monochromeFilterFactor);
        slots.Set(15, s->monochromeFilterRed);
        slots.Set(16, s->monochromeFilterGreen);
        slots.Set(17, s->monochromeFilterBlue);
    }
    // Depth blur only when the focus range leaves part of the near-far range out.
    const f32 focusMin = attributes->depthBlurFocusRangeMin, focusMax = attributes->depthBlurFocusRangeMax;
    // With near 1 and far 100, a focus range of 1 to 100 leaves nothing to blur and the slot stays
    // off, while 10 to 50 turns it on.
    if (slots.Switch(GFXRenderTarget::kPostEffectDepthBlur,
                     s && attributes->depthBlurFactor > kEpsilon &&
                         (nearClip + kEpsilon < focusMin || focusMax < farClip - kEpsilon)))
    {
        const f32 range = farClip - nearClip;
        // Both ends of the focus range are held at least 0.01 beyond the near plane, then turned
        // into fractions of the near-far range. Near 1, far 101 and a focus of 0 to 51 give a
        // start of 1.01, stored as 0.0001, and an end of 51, stored as 0.5. There is no upper
        // clamp, so a focus end beyond the far plane gives a fraction above 1.
        const f32 start = nearClip + 0.01f > focusMin ? nearClip + 0.01f : focusMin;
        const f32 end = nearClip + 0.01f > focusMax ? nearClip + 0.01f : focusMax;
        slots.Set(18, attributes->depthBlurFactor);
        // A range that has collapsed to about zero stores 0 instead of dividing by it.
        slots.Set(19, std::fabs(range) < kEpsilon ? 0.0f : (start - nearClip) / range);
        slots.Set(20, std::fabs(range) < kEpsilon ? 0.0f : (end - nearClip) / range);
        slots.Set(21, nearClip);
        slots.Set(22, farClip);
    }
    if (slots.Switch(GFXRenderTarget::kPostEffectAmbientOcclusion, s && s->postEffectA[0] > kEpsilon))
    {
        // The scene's array order is not the slot order: the last value, postEffectA[4], goes to
        // parameter 24, ahead of the three that start at 25. Reordering either side means changing
        // this table.
        static const u32 kIndices[5] = {23, 25, 26, 27, 24};
        for (u32 i = 0; i < 5; ++i)
            slots.Set(kIndices[i], s->postEffectA[i]);
        slots.Set(28, nearClip);
        slots.Set(29, farClip);
    }
    // The product is tested, so a zero in either value is enough to turn the effect off; 0.001
    // times 0.0005 is 0.0000005 and counts as off too.
    if (slots.Switch(GFXRenderTarget::kPostEffectDistortion,
                     s && attributes->distortionFactor * attributes->distortionAmplitude > kEpsilon))
    {
        slots.Set(30, attributes->distortionFactor);
        slots.Set(31, attributes->distortionAmplitude);
        slots.Set(32, attributes->distortionFrequency);
        slots.Set(33, attributes->distortionTiling);
    }
    if (slots.Switch(GFXRenderTarget::kPostEffectDepthOutline,
                     s && s->postEffectB[0] > kEpsilon && s->postEffectB[5] > kEpsilon))
    {
        // Here postEffectB[1] to [3] go to parameters 39 to 41 and postEffectB[4] to [7] go to 35
        // to 38. The test above reads the array's own positions 0 and 5, not these parameter
        // numbers.
        static const u32 kIndices[8] = {34, 39, 40, 41, 35, 36, 37, 38};
        for (u32 i = 0; i < 8; ++i)
            slots.Set(kIndices[i], s->postEffectB[i]);
        slots.Set(42, nearClip);
        slots.Set(43, farClip);
    }
    // Tested by magnitude, since a negative contrast is a setting of its own; the factors of the
    // other effects count only above zero.
    if (slots.Switch(GFXRenderTarget::kPostEffectContrast, s && std::fabs(s->colorContrast) > kEpsilon))
        slots.Set(44, s->colorContrast);
    if (slots.Switch(GFXRenderTarget::kPostEffectVelocityBlur,
                     s && attributes->velocityBlurFactor > kEpsilon))
    {
        slots.Set(47, attributes->velocityBlurFactor);
        // The camera's matrix is copied as it stands at this moment, so this method has to run
        // after the view's matrices are in place. While the effect is off the target keeps the
        // matrix it had.
        target->currentViewProjection = attributes->viewProjectionMatrix;
    }
    // Looked up ahead of the switch, because a map of another kind, or none, has to turn the slot
    // off.
    GFXTexture *map = DistortionMapTexture(*attributes);
    if (slots.Switch(GFXRenderTarget::kPostEffectDistortionMap,
                     s && attributes->distortionMapFactor * attributes->distortionMapAmplitude > kEpsilon &&
                         map))
    {
        slots.Set(50, attributes->distortionMapFactor);
        slots.Set(51, attributes->distortionMapAmplitude);
        slots.Set(52, attributes->distortionMapUVOffset.x);
        slots.Set(53, attributes->distortionMapUVOffset.y);
        slots.Set(54, attributes->distortionMapUVScale.x);
        slots.Set(55, attributes->distortionMapUVScale.y);
        slots.Set(56, f32(attributes->distortionMapAddressingModeU));
        slots.Set(57, f32(attributes->distortionMapAddressingModeV));
        // Both branches write the field: it is null whenever the effect is off, so no map of an
        // earlier view stays attached to the target. The distortion mesh below follows the same
        // rule.
        ReplaceReference(target->distortionMapTexture, map);
    }
    else
        ReplaceReference(target->distortionMapTexture, static_cast<GFXTexture *>(nullptr));
    GFXMesh *mesh = attributes->GetDistortionMesh();
    if (slots.Switch(GFXRenderTarget::kPostEffectDistortionMesh,
                     s && mesh && attributes->distortionMeshEnabled))
    {
        slots.Set(58, attributes->distortionMeshClearFlag ? 1.0f : 0.0f);
        // The colour channels are scaled from 0 to 255 down to 0 to 1, so 51 becomes 0.2.
        slots.Set(59, f32(attributes->distortionMeshClearColor[0]) / 255.0f);
        slots.Set(60, f32(attributes->distortionMeshClearColor[1]) / 255.0f);
        slots.Set(61, f32(attributes->distortionMeshClearColor[2]) / 255.0f);
        ReplaceReference(target->distortionMesh, mesh);
    }
    else
        ReplaceReference(target->distortionMesh, static_cast<GFXMesh *>(nullptr));
    // Comes last, when the switches and parameters of this view are settled, and runs even if all
    // effects are off.
    target->PrepareSceneCapture();
}

// Draws one textured quad over the whole viewport and returns whether the 2D space could be
// opened. Without a texture it leaves the device untouched.
bool Renderer::DrawBackground()
{
    GFXTexture *texture = scene ? scene->GetBackgroundTexture() : nullptr;
    if (!texture || !device)
        return false;
    // Taken by value, because the 2D space replaces the device's matrices and the sky box and the
    // passes after it need those of the view. They are put back even when Begin2D fails.
    const Matrix44 view = device->viewMatrix, view2 = device->viewMatrix2,
                   projection = device->projectionMatrix;
    device->SetColorWriteEnable(true);
    // With both depth flags off the quad leaves no depth behind, so whatever the view draws later
    // covers it.
    device->SetDepthState(false, false);
    const bool begun = device->Begin2D(false, 1.0f);
    if (begun)
    {
        const Vector2 low = {-1.0f, -1.0f}, high = {1.0f, 1.0f};
        // The addressing modes shrink to clamp flags: a mode other than kBackgroundClamp passes
        // false. In the same way a filtering mode other than nearest passes true.
        device->Draw2DQuad(&low, &high, 0.0f, true, 0x808080FFu, 0, texture, 0.0f, 0.0f, 0.0f, 0.0f,
                           scene->backgroundTextureUVOffset.x, scene->backgroundTextureUVOffset.y,
                           scene->backgroundTextureUVScale.x, scene->backgroundTextureUVScale.y,
                           scene->backgroundTextureAddressingModeU == Scene::kBackgroundClamp,
                           scene->backgroundTextureAddressingModeV == Scene::kBackgroundClamp,
                           scene->backgroundTextureFilteringMode != Scene::kBackgroundNearest);
        device->End2D();
    }
    device->SetViewProjection(view, &view2);
    device->projectionMatrix = projection;
    return begun;
}

// Draws the faces that have a map, one mesh subset per face, with a single material whose map is
// exchanged between draws. Returns false when something it needs is missing or no face has a map.
bool Renderer::DrawSkyBox(Object *camera)
{
    ObjectCameraAttributes *attributes = CameraAttributesOf(camera);
    if (!scene || !attributes || !device || !boxMesh || !skyMaterial)
        return false;
    // Checked before any device state is touched, so a scene without sky maps leaves the device as
    // it was.
    bool anyFace = false;
    for (u32 face = 0; face < Scene::kSkyBoxFaceCount; ++face)
        anyFace = anyFace || scene->GetSkyBoxFaceMap(face);
    if (!anyFace)
        return false;

    // The camera's own projection: a reflection view's clip-plane correction would clip the
    // sky. The box is centred on the camera.
    const Matrix44 projection = device->projectionMatrix;
    device->projectionMatrix = attributes->projectionMatrix;
    // The material belongs to the renderer and not to the scene, so the colour is written again
    // for each draw.
    skyMaterial->emissive = scene->skyBoxColor;
    Matrix44 model;
    model.SetIdentity();
    // Only the camera's position enters the matrix. The box keeps the world's axes, so turning the
    // camera looks at another face, and the viewer can't move closer to any side.
    const Vector3 position = camera->transform.GetGlobalTranslation();
    model.m[12] = position.x;
    model.m[13] = position.y;
    model.m[14] = position.z;
    device->SetModelMatrix(model, nullptr);
    device->SetColorWriteEnable(true);
    device->SetDepthState(false, false);
    // The loop supplies just a vertex and an index buffer. The other streams and the lightmap are
    // cleared so that those of an earlier draw don't carry over to the box.
    ReplaceReference(device->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->tangentStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->lightmapCoordStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->lightmapTexture, static_cast<GFXTexture *>(nullptr));
    device->fogEnabled = (skyMaterial->GetFlags1() & GFXMaterial::kFlagFog) ? 1 : 0;

    const u32 subsets = boxMesh->GetSubsetCount();
    // The face number is also the subset number, so the mesh's subsets must be in the order of the
    // scene's faces. A mesh with four subsets shows at most the first four faces.
    for (u32 face = 0; face < Scene::kSkyBoxFaceCount && face < subsets; ++face)
    {
        GFXTexture *map = scene->GetSkyBoxFaceMap(face);
        GFXMeshSubset *subset = boxMesh->GetSubset(face);
        if (!map || !subset)
            continue;
        // The map has to be in the material before SetMaterial hands it to the device, otherwise a
        // face would be drawn with the map of the face before it.
        skyMaterial->SetEffectMap0Texture(map);
        device->SetMaterial(skyMaterial);
        device->primitiveType = u8(subset->GetPrimitiveType());
        device->SetVertexBuffer(subset->GetVertexBuffer());
        device->SetIndexBuffer(subset->GetIndexBuffer());
        device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f);
    }
    // Takes the last face's map out of the shared material again.
    skyMaterial->SetEffectMap0Texture(nullptr);
    // Only the projection goes back. The model matrix, the depth and colour write states and the
    // cleared streams stay as set here, so code that draws next can't count on their earlier
    // values.
    device->projectionMatrix = projection;
    return true;
}

// Copies the scene's fog to the device and to the renderer's own fields. Without a scene the
// densities and flags become zero, so that the fog of an earlier scene doesn't linger.
void Renderer::SetupFog(Object *camera)
{
    // A reflection pass sets its own fog values.
    if (fogOverride || !device)
        return;
    ObjectCameraAttributes *attributes = CameraAttributesOf(camera);
    device->fogDensity = scene ? scene->fogDensity : 0.0f;
    device->fogColor = scene ? scene->fogColor : 0x000000FFu;
    // The fog range is the camera's view range. Without camera attributes the device keeps the
    // range it had.
    if (attributes)
    {
        device->fogStart = attributes->minViewDistance;
        device->fogEnd = attributes->maxViewDistance;
    }
    const u8 flags = scene ? scene->fogFlags : 0;
    // These three values live twice, in the renderer's fields and in the device's array; a change
    // to one has to reach the other.
    heightFogLevel = scene ? scene->heightFogLevel : 0.0f;
    heightFogDensityFactor = scene ? scene->heightFogDensityFactor : 0.0f;
    distanceFogStart = scene ? scene->distanceFogStart : 0.0f;
    device->heightFogValues[0] = heightFogLevel;
    device->heightFogValues[1] = heightFogDensityFactor;
    device->heightFogValues[2] = distanceFogStart;
    // One bit per switch: flags of 5, binary 101, turn distanceFogOn and fogFlag3 on and leave
    // heightFogOn off.
    distanceFogOn = flags & 1;
    heightFogOn = (flags >> 1) & 1;
    fogFlag3 = (flags >> 2) & 1;
}

void Renderer::CaptureScreenForEffects(Object *, bool mainView)
{
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    // The same condition under which RenderView calls SetupPostEffects, so the depth effects run
    // only for views whose slots were filled. RenderPostEffects repeats it, and the three should
    // change together.
    if (mainView && target && DrawsObjectPasses())
        target->ApplyDepthEffects();
}

void Renderer::RenderPostEffects(Object *, bool mainView)
{
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    if (mainView && target && DrawsObjectPasses())
        target->ApplyPostEffects();
}
