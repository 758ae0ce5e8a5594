// Renderer: construction, internal resources and destruction.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/HighLevel/Rendering/RendererOverlayEffect.h"
#include "EngineCore/HighLevel/Rendering/RendererReflectionManager.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"

namespace
{
// Room each draw list keeps for a view.
constexpr u32 kListReserve = 128;

// Gives up the reference held in the caller's pointer and nulls that pointer, so dropping it a
// second time does nothing.
template <typename T> void Drop(T *&resource)
{
    if (resource)
        resource->Release();
    resource = nullptr;
}

template <typename T> T *CreateSubObject(Renderer *owner, u32 category)
{
    T *object = QEL_NEW(T, category);
    // The object is built without arguments and learns its renderer only afterwards, so its
    // constructor cannot use the renderer.
    if (object)
        object->SetRenderer(owner);
    return object;
}
} // namespace

// The null pointers in this list matter: CreateInternalResources may create nothing, and it then
// tests the material and mesh pointers before setting them up. The sub-objects come last, when the
// materials, batch buffers and draw lists have been set up, but they receive `this` while the
// constructor is still running.
Renderer::Renderer()
    : rendererType(kGFXDriverNone), device(DeviceContext::Get().graphicsDevice), scene(nullptr),
      editorHelpers(nullptr), overlayEffect(nullptr), shadowManager(nullptr), reflectionManager(nullptr),
      hudManager(nullptr), occlusionManager(nullptr), defaultMaterial(nullptr), secondPassMaterial(nullptr),
      helperMaterial(nullptr), terrainMaterial(nullptr), boxMesh(nullptr), skyMaterial(nullptr),
      oceanMaterial(nullptr), batchLimits{2048, 2048, 32, 32}, batchIndices(nullptr), batchVertices{},
      batchCurrentVertices(nullptr), batchCurrentIndices(nullptr), batchOpen(0), editorViewMode(0),
      stereoMode(0), defaultBackgroundColor(0x000000FFu), softParticles(0), automaticBatching(1),
      mirroredView(0), refractionView(0), fogOverride(0), distanceFogOn(0), heightFogOn(0), fogFlag3(0),
      heightFogLevel(0.0f), heightFogDensityFactor(1.0f), distanceFogStart(0.0f), passObserver(nullptr),
      passObserverContext(nullptr)
{
    for (u32 i = 0; i < Frustum::kPlaneCount; ++i)
        viewFrustum.planes[i] = {0.0f, 1.0f, 0.0f, 0.0f};
    CreateInternalResources();
    // The editor helper block exists only for an editor (client flag 0), never in the player.
    if (FileContext::Get().clientFlag == 0)
    {
        // The helpers take their renderer through a field and not through SetRenderer, so they do
        // not go through CreateSubObject.
        editorHelpers = QEL_NEW(RendererHelpers, kMemMisc);
        if (editorHelpers)
            editorHelpers->renderer = this;
    }
    // A sub-object that cannot be allocated stays null and the frame skips its passes.
    overlayEffect = CreateSubObject<RendererOverlayEffect>(this, kMemMisc);
    shadowManager = CreateSubObject<RendererShadowManager>(this, kMemMisc);
    hudManager = CreateSubObject<RendererHUDManager>(this, kMemHUD);
    occlusionManager = CreateSubObject<RendererOcclusionManager>(this, kMemMisc);
    reflectionManager = CreateSubObject<RendererReflectionManager>(this, kMemMisc);
}

// The editor helpers are destroyed while the materials, box mesh and batch buffers still exist.
// The other sub-objects go after those have been released, so their destructors must not use them.
Renderer::~Renderer()
{
    QEL_DELETE(editorHelpers);
    editorHelpers = nullptr;
    ReleaseInternalResources();
    QEL_DELETE(overlayEffect);
    QEL_DELETE(shadowManager);
    QEL_DELETE(hudManager);
    QEL_DELETE(occlusionManager);
    QEL_DELETE(reflectionManager);
    // These view lists are not part of ReleaseInternalResources, so their storage is given back
    // here. Their entries are not released one by one.
    visibleShapes.Clear(true);
    visibleEffectObjects.Clear(true);
    lightObjects.Clear(true);
    lights.Clear(true);
    projectors.Clear(true);
    projectorIntensities.Clear(true);
}

void Renderer::CreateInternalResources()
{
    // Without a factory the materials and the mesh stay null, while the batch buffers and draw
    // lists are still prepared.
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (factory)
    {
        // Holding the addresses of the members lets one loop fill them all. The casts are
        // unchecked and rely on the factory returning the type asked for; a null result stays
        // null, which is why each setup below tests its pointer.
        GFXMaterial **slots[6] = {&defaultMaterial, &secondPassMaterial, &helperMaterial,
                                  &terrainMaterial, &skyMaterial,        &oceanMaterial};
        for (GFXMaterial **slot : slots)
            *slot = static_cast<GFXMaterial *>(factory->CreateTemporaryResource(kResourceMaterial));
        boxMesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(kResourceMesh));
    }
    // Only the default, second-pass and sky materials are adjusted here. The helper, terrain and
    // ocean materials keep the state in which the factory made them.
    if (defaultMaterial)
        defaultMaterial->emissive = 0xFF00FFFFu;
    if (secondPassMaterial)
        secondPassMaterial->diffuse = 0x000000FFu;
    if (skyMaterial)
    {
        skyMaterial->emissive = 0x7F7F7FFFu;
        skyMaterial->ambient = 0x000000FFu;
        skyMaterial->diffuse = 0x000000FFu;
        skyMaterial->specular = 0x000000FFu;
        skyMaterial->SetAddressingMode(1);
        skyMaterial->SetFilteringMode(4);
        skyMaterial->SetBlendingMode(1);
        // With depth writes off, the small sky box leaves nothing in the depth buffer that could
        // hide scene geometry drawn after it. Drawing both sides, set below, keeps its faces
        // visible from inside the box.
        skyMaterial->SetDepthWrite(false);
        skyMaterial->SetMaterialFlag(GFXMaterial::kFlagFog, false);
        skyMaterial->SetTwoSided(true);
    }
    if (boxMesh)
        MeshGenerator::Get()->BuildSkyBox(boxMesh, {10.0f, 10.0f, 10.0f});
    CreateBatchBuffers();
    Array<RendererDrawEntry> *lists[6] = {&opaqueList,    &transparentList, &particleList1,
                                          &particleList2, &trailList1,      &trailList2};
    // Reserving room up front spares these lists from growing during the first 128 entries. The
    // curve list gets no reserve and is left to grow when it is used.
    for (Array<RendererDrawEntry> *list : lists)
        list->SetCapacity(list->count + kListReserve);
}

// Undoes CreateInternalResources. Drop leaves null pointers behind, so later code can tell that
// the resources are gone.
void Renderer::ReleaseInternalResources()
{
    Drop(defaultMaterial);
    Drop(secondPassMaterial);
    Drop(helperMaterial);
    Drop(terrainMaterial);
    Drop(skyMaterial);
    Drop(oceanMaterial);
    Drop(boxMesh);
    DestroyBatchBuffers();
    // Seven lists are freed although six were reserved: the curve list may have grown since, and
    // its storage has to go as well.
    Array<RendererDrawEntry> *lists[7] = {&opaqueList, &transparentList, &particleList1, &particleList2,
                                          &trailList1, &trailList2,      &curveList};
    for (Array<RendererDrawEntry> *list : lists)
        list->Clear(true);
}
