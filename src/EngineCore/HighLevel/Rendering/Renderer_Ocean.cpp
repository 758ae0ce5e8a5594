// Renderer: the ocean pass: the scene's ocean grid drawn once per view with the internal
// ocean material and the device's ocean surface, fed with the scene's ocean settings.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer_Private.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Scene ocean flags: fog applies to the ocean; the frame buffer serves as refraction map.
constexpr u16 kOceanFog = 0x1;
constexpr u16 kOceanFramebufferRefraction = 0x2;

// Passes a missing map on as a missing texture, so callers need no check of their own.
GFXTexture *MapTexture(const GFXRenderMap *map)
{
    return map ? map->GetTexture() : nullptr;
}
} // namespace

// Tells whether the ocean needs a copy of the scene depth. Frame-buffer refraction is enough on
// its own: with an attenuation of 0 and that flag set the answer is still true, provided the
// device has scene depth textures.
bool Renderer::WantsOceanDepth(const GFXDevice *device, f32 depthAttenuation, u16 oceanFlags)
{
    return device->sceneDepthTextures &&
           (depthAttenuation > 1e-6f || (oceanFlags & kOceanFramebufferRefraction));
}

// Sets up the whole device state itself instead of relying on an earlier pass, then draws each
// subset of the ocean mesh with one shared set of maps, scroll offsets and material settings. It
// draws nothing in mirrored or refraction views.
void Renderer::RenderOcean(Object *camera, bool)
{
    GFXMeshInstance *instance = scene ? scene->GetOceanMeshInstance() : nullptr;
    GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
    ObjectCameraAttributes *cameraAttributes =
        camera ? static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera)) : nullptr;
    // A mesh can only come from a scene's ocean instance, so past this test the scene and the
    // instance are known to exist and are used unchecked.
    if (mirroredView || refractionView || !mesh || !cameraAttributes || !oceanMaterial)
        return;

    const f32 t = device->elapsedTime;
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, true);
    device->skinMatrices.Clear(false);

    const u16 oceanFlags = scene->oceanFlags;
    const bool oceanFog = (oceanFlags & kOceanFog) != 0;
    // This switch combines the ocean's own flag with the scene's fogs. The two kinds are copied
    // below whatever the ocean flag says.
    device->fogEnabled = oceanFog && (heightFogOn || distanceFogOn);
    device->heightFog = heightFogOn;
    device->distanceFog = distanceFogOn;
    device->fogCombineMin = fogFlag3 && heightFogOn ? distanceFogOn : 0;

    // The ocean is only moved, never turned or scaled, so the inverse is simply the negated
    // translation: a position of (10, 2, 0) gives (-10, -2, 0).
    const Vector3 position = {scene->oceanPosition.x, scene->oceanPosition.y, scene->oceanPosition.z};
    Matrix44 model, inverse;
    model.SetIdentity();
    model.m[12] = position.x;
    model.m[13] = position.y;
    model.m[14] = position.z;
    inverse.SetIdentity();
    inverse.m[12] = -position.x;
    inverse.m[13] = -position.y;
    inverse.m[14] = -position.z;
    device->SetModelMatrix(model, &inverse);

    // Scrolling is derived from total elapsed time, not accumulated per frame, so each view drawn
    // at the same time gets the same offsets: 20 seconds at a speed of 0.05 gives 1.0. The arrays
    // are declared outside the loop because the draw parameters point to them.
    const f32 normalOffset[2] = {t * scene->oceanNormalMapScrollingSpeed.x,
                                 t * scene->oceanNormalMapScrollingSpeed.y};
    const f32 foamOffset[2] = {t * scene->oceanFoamMapScrollingSpeed.x,
                               t * scene->oceanFoamMapScrollingSpeed.y};

    // Removes whatever lights and projectors an earlier pass left, as none are gathered for the
    // ocean.
    device->ClearLights();
    device->projectors.Clear(false);

    // The material is a shared member and these settings are written on each call, so a change
    // made to them elsewhere lasts only until the next ocean pass.
    GFXMaterial *material = oceanMaterial;
    material->SetBlendingMode(0);
    material->emissive = 0x000000FFu;
    material->ambient = 0x000000FFu;
    material->diffuse = 0x808080FFu;
    material->specular = 0x808080FFu;
    material->SetDepthWrite(true);
    material->SetLightingEnabled(true);
    material->SetMaterialFlag(GFXMaterial::kFlagPerPixelLighting, false);
    material->SetAlphaField(3);
    // The material's fog needs a density above 1e-6 as well as the ocean flag, so a scene with
    // practically no fog leaves it off.
    material->SetMaterialFlag(GFXMaterial::kFlagFog, oceanFog && scene->fogDensity > 1e-6f);
    device->SetMaterial(material);

    // Reflection and refraction maps come from the ocean object's reflector attributes. Without
    // the object or the attributes both stay null.
    Object *oceanObject = scene->GetOceanObject();
    const ObjectReflectorAttributes *reflector =
        oceanObject
            ? static_cast<ObjectReflectorAttributes *>(oceanObject->GetAttribute(Object::kKindReflector))
            : nullptr;
    GFXTexture *reflection = reflector ? MapTexture(reflector->GetReflectionMap()) : nullptr;
    GFXTexture *refraction = reflector ? MapTexture(reflector->GetRefractionMap()) : nullptr;

    // The copies are taken before the loop, so all subsets read the scene as it was before this
    // pass drew any water.
    GFXTexture *depth = nullptr;
    bool framebufferRefraction = false;
    GFXRenderTarget *target = device->GetMainRenderTarget();
    if (target && WantsOceanDepth(device, scene->oceanDepthAttenuationFactor, oceanFlags))
    {
        depth = target->GetDepthCopy(false);
        // Frame-buffer refraction needs the depth copy too. When it applies, the colour copy
        // replaces the reflector's refraction map, and the flag is raised only if that copy
        // exists.
        if (depth && (oceanFlags & kOceanFramebufferRefraction))
        {
            refraction = target->GetColorCopy(true);
            framebufferRefraction = refraction != nullptr;
        }
    }

    for (u32 i = 0; i < mesh->GetSubsetCount(); ++i)
    {
        GFXMeshSubset *subset = mesh->GetSubset(i);
        GFXVertexBuffer *vertices = subset ? subset->GetVertexBuffer() : nullptr;
        if (!vertices)
            continue;
        // Clears the joint matrices and refills them per subset, because each subset has its own
        // joint list.
        SetupSkinning(mesh, instance, subset);
        device->primitiveType = u8(subset->GetPrimitiveType());
        device->SetVertexBuffer(vertices);
        // The fixed size of 1.0 asks for the full-screen level of detail whatever the camera's
        // distance.
        device->SetIndexBuffer(subset->GetLODIndexBuffer(1.0f));
        // Vertex colours are read from the subset's own vertex buffer when it has a colour
        // component; a negative offset means it has none.
        ReplaceReference(device->colorStream, vertices->GetComponentOffset(kGFXVertexColor) >= 0
                                                  ? vertices
                                                  : static_cast<GFXVertexBuffer *>(nullptr));
        // The ocean uses none of these streams, so anything left by an earlier mesh is dropped.
        ReplaceReference(device->tangentStream, static_cast<GFXVertexBuffer *>(nullptr));
        ReplaceReference(device->lightmapCoordStream, static_cast<GFXVertexBuffer *>(nullptr));
        ReplaceReference(device->lightmapTexture, static_cast<GFXTexture *>(nullptr));

        GFXOceanDrawParams params;
        // The camera's far distance travels in the parameters, while the near distance is a
        // separate argument of DrawOcean.
        params.farClip = cameraAttributes->maxViewDistance;
        params.framebufferRefraction = framebufferRefraction ? 1 : 0;
        params.underwaterFogColor = scene->oceanUnderwaterFogColor;
        params.underwaterFogDensity = scene->oceanUnderwaterFogDensity;
        params.surfaceColor = scene->oceanSurfaceColor;
        params.reflectionMap = reflection;
        params.refractionMap = refraction;
        params.normalMap = scene->GetOceanNormalMap();
        params.normalMapOffset = normalOffset;
        params.normalMapTiling = scene->oceanNormalMapTiling;
        params.foamMap = scene->GetOceanFoamMap();
        params.foamMapOffset = foamOffset;
        params.foamMapTiling = scene->oceanFoamMapTiling;
        params.wavesAmplitude = scene->oceanWavesAmplitude;
        params.reflectionNoiseScale = scene->oceanReflectionNoiseScale;
        params.refractionNoiseScale = scene->oceanRefractionNoiseScale;
        params.fresnelPower = scene->oceanFresnelPower;
        params.fresnelBias = scene->oceanFresnelBias;
        params.surfaceColorMaxDistance = scene->oceanSurfaceColorMaxDistance;
        // The editor's wireframe view is handed over as a parameter, so the ocean follows the
        // chosen view mode.
        params.wireframe = editorViewMode == kEditorViewWireframe ? 1 : 0;
        device->DrawOcean(depth, scene->oceanDepthAttenuationFactor, cameraAttributes->minViewDistance,
                          params);
    }
    instance->Restart();

    // Releases the last subset's buffers and the material. The tangent and lightmap streams need
    // nothing here, since the loop already emptied them for each subset it drew.
    device->SetVertexBuffer(nullptr);
    device->SetIndexBuffer(nullptr);
    ReplaceReference(device->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    device->SetMaterial(nullptr);
}
