// Renderer: the services of the editor overlays; the player never creates the helper block.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/Renderer_Private.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

// Returns true only when the helper frame was drawn, so a caller can tell whether anything was
// handed to the helper block.
bool Renderer::RenderEditorHelpers(Object *camera)
{
    // Only an editor has a helper block and a scene editor state; the player has neither.
    if (!editorHelpers || !scene || !scene->GetEditorState())
        return false;
    editorHelpers->DrawFrame(scene, camera);
    return true;
}

// Draws one object's mesh again with the shared helper material in a single colour. The device
// keeps the material, streams and disabled fog set here, so later passes must set what they need.
void Renderer::DrawObjectOverlay(Object *camera, Object *object, u32 rgba, bool drawFlag, bool lit,
                                 bool colourAsDiffuse, bool halfDetail, bool depthWrite, f32 depthBias,
                                 GFXVertexBuffer *colourStream)
{
    if (!object || !helperMaterial)
        return;
    device->SetModelMatrix(object->transform.globalMatrix, &object->transform.inverseGlobalMatrix);
    ObjectCameraAttributes *attributes =
        camera ? static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera)) : nullptr;
    // Without camera attributes the size stays 0, and the index buffers are then chosen for that
    // size.
    f32 screenSize = attributes
                         ? ComputeScreenSize(object->worldBox, camera->transform.GetGlobalTranslation(),
                                             attributes->inverseViewPlaneScale)
                         : 0.0f;
    // Sizes end at 1, so halving caps them at 0.5. That also rules out the culled index buffer
    // below, which needs the full size of 1.
    if (halfDetail)
        screenSize *= 0.5f;
    device->fogEnabled = 0;
    // The colour goes to either emissive or diffuse, and the other becomes opaque black, so only
    // one of the two terms contributes it.
    helperMaterial->emissive = colourAsDiffuse ? 0x000000FFu : rgba;
    helperMaterial->ambient = 0x808080FFu;
    helperMaterial->diffuse = colourAsDiffuse ? rgba : 0x000000FFu;
    helperMaterial->specular = 0x000000FFu;
    helperMaterial->SetDepthWrite(depthWrite);
    // The lowest byte of rgba is the alpha: 0xFF000080 gives an opacity of 128.
    helperMaterial->opacity = u8(rgba & 0xFF);
    helperMaterial->SetLightingEnabled(lit);
    helperMaterial->SetLightingMode(GFXMaterial::kLightingPerVertex);
    device->SetMaterial(helperMaterial);

    ObjectShapeAttributes *shape =
        static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
    GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
    GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
    for (u32 s = 0; mesh && s < mesh->GetSubsetCount(); ++s)
    {
        GFXMeshSubset *subset = mesh->GetSubset(s);
        if (!subset->IndicesWithinVertices())
            continue;
        SetupSkinning(mesh, instance, subset);
        device->primitiveType = u8(subset->GetPrimitiveType());
        device->SetVertexBuffer(subset->GetVertexBuffer());
        GFXIndexBuffer *indices = nullptr;
        // Culled indices are considered only at the clamped maximum size. Smaller objects, and
        // subsets without a culled buffer, use the level of detail that fits the screen size.
        if (screenSize >= 1.0f && (instance->GetState() & GFXMeshInstance::kStateCulled))
            indices = instance->GetCulledIndexBuffer(s);
        if (!indices)
            indices = subset->GetLODIndexBuffer(screenSize);
        device->SetIndexBuffer(indices);
        GFXVertexBuffer *colours = nullptr;
        // Vertex colours are bound only for lit overlays, with the caller's stream taking
        // precedence over the instance's own. Unlit overlays bind null.
        if (lit)
            colours = colourStream ? colourStream : instance->GetVertexColors(s);
        // The device holds these references between draws, so each one is replaced, with null
        // where unused; otherwise a stream or lightmap from an earlier draw would still be bound.
        ReplaceReference(device->colorStream, colours);
        ReplaceReference(device->tangentStream, static_cast<GFXVertexBuffer *>(nullptr));
        ReplaceReference(device->lightmapCoordStream, static_cast<GFXVertexBuffer *>(nullptr));
        ReplaceReference(device->lightmapTexture, static_cast<GFXTexture *>(nullptr));
        // The opacity passed here is the instance's own byte scaled to 0..1; the fade from
        // GetChainOpacity is not applied to overlays.
        device->DrawGeometry(drawFlag, false, 15, f32(instance->opacity) / 255.0f, depthBias, 1.0f);
    }
    if (instance)
        instance->Restart();
    // The material is shared, so lighting is switched off again for its next user. The colours,
    // opacity and depth write set above stay as they are.
    helperMaterial->SetLightingEnabled(false);
}
