// RendererHelpers: the block, its resources, draw callbacks, and the steps every helper pass
// shares: the pass start, the objects it shows, the headlight, the material and mesh binding
// and the draw.
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneObjectSet.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"

namespace
{
// The diffuse or emissive colour of materials 0 to 18, in pairs of one hue: the shaded one
// takes it as diffuse, the flat one as emissive; the last is black.
const u32 kHelperHues[9] = {0x800000FFu, 0x008000FFu, 0x000080FFu, 0x808000FFu, 0x008080FFu,
                            0x804000FFu, 0x800080FFu, 0x808080FFu, 0x404040FFu};
// Alpha is in the low byte, so this is an opaque black. It switches off the colour channels a
// helper material does not use.
constexpr u32 kBlack = 0x000000FFu;

// Fills mesh `index` with its subsets; false when a generator could not build one.
bool BuildHelperMesh(MeshGenerator &generator, GFXMesh *mesh, u32 index)
{
    // Shared arguments of the generators: most shapes are built at the origin with unit size, and
    // the draw's model matrix gives them their real size and place.
    const Vector3 zero = {0.0f, 0.0f, 0.0f}, unit = {1.0f, 1.0f, 1.0f}, alongZ = {0.0f, 0.0f, 1.0f};
    // A thin rod along +Z from the origin, as the axis handles start.
    auto rod = [&](f32 radius, f32 length)
    { return generator.BuildCylinder(mesh->AddSubset(), radius, length, alongZ, zero, 8, 2, true, true); };
    switch (index)
    {
    // Three mesh indices share this geometry, but each gets a mesh object of its own.
    case kHelperMeshCube:
    case kHelperMeshCube2:
    case kHelperMeshCube3:
        return generator.BuildBox(mesh->AddSubset(), unit, zero);
    case kHelperMeshCameraModel:
        return generator.BuildHelperModel(mesh->AddSubset());
    // The arrow, plate axis and ball axis have two subsets, the rod as 0 and the head as 1, so a
    // caller has to bind and draw both. If the rod fails, the head is not attempted, and the false
    // result makes CreateResources release the mesh.
    case kHelperMeshArrow:
        return rod(0.05f, 0.7f) &&
               generator.BuildCone(mesh->AddSubset(), 0.8f, 0.3f, alongZ, {0.0f, 0.0f, 0.7f}, 6, 1, true);
    case kHelperMeshDownCone:
        return generator.BuildCone(mesh->AddSubset(), 0.8f, 0.3f, {0.0f, -1.0f, 0.0f}, zero, 6, 1, true);
    case kHelperMeshSphere:
        return generator.BuildSphere(mesh->AddSubset(), zero, 1.0f, 20);
    case kHelperMeshPlateAxis:
        return rod(0.05f, 0.8f) &&
               generator.BuildBox(mesh->AddSubset(), {1.5f, 1.5f, 0.15f}, {0.0f, 0.0f, 0.8f});
    case kHelperMeshBallAxis:
        return rod(0.005f, 0.8f) && generator.BuildSphere(mesh->AddSubset(), {0.0f, 0.0f, 0.8f}, 0.1f, 20);
    case kHelperMeshCircle:
        return generator.BuildCircle(mesh->AddSubset(), 1.0f);
    case kHelperMeshDiagonal:
        return generator.BuildLineSegment(mesh->AddSubset());
    case kHelperMeshCylinder:
        return rod(1.0f, 1.0f);
    case kHelperMeshDisc:
        return generator.BuildDisc(mesh->AddSubset(), 1.0f);
    case kHelperMeshCone:
        return generator.BuildCone(mesh->AddSubset(), 1.0f, 1.0f, alongZ, zero, 6, 1, true);
    case kHelperMeshBoxCorners:
        return generator.BuildBoxCorners(mesh->AddSubset(), unit, zero);
    case kHelperMeshPyramid:
        return generator.BuildCone(mesh->AddSubset(), 1.0f, 1.0f, alongZ, zero, 4, 1, false);
    // An index without a shape here reports failure, so its slot ends up null.
    default:
        return false;
    }
}

template <typename T> void ReleaseSlot(T *&slot)
{
    // Accepts an empty slot and clears it afterwards, so releasing the same slot twice does no
    // harm.
    if (slot)
        slot->Release();
    slot = nullptr;
}
} // namespace

bool Vector3ApproxEqual(const Vector3 &a, const Vector3 &b)
{
    // Compares each axis on its own with a strict limit: 1.0 and 1.009 count as equal, 1.0 and
    // 1.02 do not. NaN makes the result false. Two points that each match a third need not match
    // each other.
    return std::fabs(a.x - b.x) < 0.01f && std::fabs(a.y - b.y) < 0.01f && std::fabs(a.z - b.z) < 0.01f;
}

// The arrays are zeroed before CreateResources runs, so any slot it leaves unfilled is null, which
// the bind methods test for.
RendererHelpers::RendererHelpers() : renderer(nullptr), scene(nullptr), meshes{}, materials{}, headlight{}
{
    CreateResources();
}

RendererHelpers::~RendererHelpers()
{
    primitives.Clear(true);
    overlayPrimitives.Clear(true);
    FreeTexts();
    texts.Clear(true);
    // This also empties colourStreamPool, which is why the pool is missing from the Clear calls
    // around it.
    ReleaseResources();
    sectorScratch.Clear(true);
    drawCallbacks.Clear(true);
}

void RendererHelpers::CreateResources()
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    MeshGenerator *generator = MeshGenerator::Get();
    // Without a factory all slots stay null, and the bind methods then report failure. A missing
    // generator costs only the meshes; the materials are still created.
    if (!factory)
        return;
    for (u32 i = 0; i < kHelperMeshCount; ++i)
    {
        GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(kResourceMesh));
        // A mesh whose subsets could not all be built is not kept: its users draw nothing
        // rather than a part of it.
        if (mesh && (!generator || !BuildHelperMesh(*generator, mesh, i)))
            ReleaseSlot(mesh);
        // Stored even when null, so the index of a mesh always matches its constant.
        meshes[i] = mesh;
    }
    for (u32 i = 0; i < kHelperMaterialCount; ++i)
    {
        GFXMaterial *material =
            static_cast<GFXMaterial *>(factory->CreateTemporaryResource(kResourceMaterial));
        materials[i] = material;
        // The primitive material keeps the colours it was created with.
        if (!material || i == kHelperMaterialPrimitive)
            continue;
        // Two neighbouring materials share a hue: 2 and 3 both take entry 1. From the black
        // material on, the table is not read, which keeps the index within its nine entries.
        const u32 hue = i < kHelperMaterialBlack ? kHelperHues[i / 2] : kBlack;
        // Odd materials are flat: their hue goes into emissive, so they show it without a light.
        // Even ones carry it as diffuse and need a light such as the one from SetupHeadlight.
        const bool flat = i % 2 == 1;
        material->emissive = flat ? hue : kBlack;
        material->diffuse = flat || i == kHelperMaterialBlack ? kBlack : hue;
        material->specular = kBlack;
    }
}

void RendererHelpers::ReleaseResources()
{
    // Taken by reference so that ReleaseSlot clears the array's own entry and not a copy.
    for (GFXMesh *&mesh : meshes)
        ReleaseSlot(mesh);
    for (GFXMaterial *&material : materials)
        ReleaseSlot(material);
    // The pooled streams must be released before the Clear, which drops the pointers to them.
    for (u32 i = 0; i < colourStreamPool.count; ++i)
        ReleaseSlot(colourStreamPool.items[i]);
    colourStreamPool.Clear(true);
}

// Keeps the list sorted by falling priority, with equal priorities in the order they were added.
// Adding priority 5 to 9, 5, 1 inserts at index 2. A pair of function and argument that is already
// present is ignored, even if the new priority differs.
void RendererHelpers::AddDrawCallback(HelperDrawFunction function, void *argument, u8 priority)
{
    u32 at = drawCallbacks.count;
    for (u32 i = 0; i < drawCallbacks.count; ++i)
    {
        const HelperDrawCallback &entry = drawCallbacks.items[i];
        if (entry.function == function && entry.argument == argument)
            return;
        // Only the first lower entry sets the position. The loop still runs on, because a
        // duplicate may sit further down.
        if (at == drawCallbacks.count && entry.priority < priority)
            at = i;
    }
    drawCallbacks.InsertAt(at, {function, argument, priority});
}

void RendererHelpers::RemoveDrawCallback(HelperDrawFunction function, void *argument)
{
    // Function and argument must both match those given to AddDrawCallback. One removal is enough,
    // since that method admits no duplicates, and an unknown pair changes nothing.
    for (u32 i = 0; i < drawCallbacks.count; ++i)
        if (drawCallbacks.items[i].function == function && drawCallbacks.items[i].argument == argument)
        {
            drawCallbacks.RemoveAt(i);
            return;
        }
}

GFXDevice *RendererHelpers::Device() const
{
    // Null until a renderer is set, so the methods here test the result before they draw.
    return renderer ? renderer->GetDevice() : nullptr;
}

// Opens a pass for one kind of helper and returns the device, or null when the pass should be
// skipped: no scene, no editor state, display flag off or no device. On null the device's state is
// untouched. The scene parameter hides the member of the same name, which SetupHeadlight uses.
GFXDevice *RendererHelpers::BeginHelperPass(const Scene *scene, u32 displayFlag)
{
    const SceneEditorState *state = scene ? scene->GetEditorState() : nullptr;
    GFXDevice *device = Device();
    if (!state || !state->HasDisplayFlag(displayFlag) || !device)
        return nullptr;
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, false);
    // Helpers are drawn unskinned, so matrices left from an earlier skinned draw must not remain.
    device->skinMatrices.Clear(false);
    return device;
}

// Needs a non-null object and a renderer that is already set. The cheap flag and parent tests come
// first, so the frustum test runs only for objects that pass them.
bool RendererHelpers::ShowsHelper(Object *object, const Object *excluded) const
{
    if (!(object->flags & Object::kFlagVisible) || object == excluded)
        return false;
    const Object *parent = object->GetParent();
    if (parent && !parent->IsVisible())
        return false;
    return renderer->IsObjectInFrustum(object);
}

// A cursor over the objects of one kind: start with at = 0 and call until it returns null. It
// moves at past the object it returns, so if object 0 is hidden and 1 is shown, the first call
// returns 1 and leaves at = 2. Changing the set between calls would shift the indices.
Object *RendererHelpers::NextShownObject(const Scene *scene, u32 kind, u32 &at) const
{
    const SceneObjectSet &set = scene->GetKindSet(kind);
    // The camera being looked through is excluded, so its own helper is not drawn around the
    // viewer.
    const Object *camera = scene->GetActiveCamera();
    while (at < set.GetCount())
    {
        Object *object = set.GetAt(at++);
        // Kind is a bit number here, so it has to stay below 32.
        if (object->HasAttributes(1u << kind) && ShowsHelper(object, camera))
            return object;
    }
    return nullptr;
}

void RendererHelpers::SetupHeadlight()
{
    GFXDevice *device = Device();
    if (!scene || !device)
        return;
    // Earlier lights are removed so that the headlight is the only one. BindHelperMaterial clears
    // the lights as well, so this has to run after the material is bound.
    device->ClearLights();
    headlight.type = kGFXLightDirectional;
    headlight.color = 0xFFFFFFFFu;
    Vector3 direction = {0.0f, 0.0f, 0.0f};
    if (Object *camera = scene->GetActiveCamera())
    {
        const Vector3 z = camera->transform.GetGlobalZAxis(), x = camera->transform.GetGlobalXAxis(),
                      y = camera->transform.GetGlobalYAxis();
        // The light points along the camera's negative Z axis, tilted by half of its negative X
        // and Y axes so that faces differ in shade. For unrotated axes this is (-0.5, -0.5, -1),
        // normalized to about (-0.41, -0.41, -0.82).
        direction = {-z.x - 0.5f * x.x - 0.5f * y.x, -z.y - 0.5f * x.y - 0.5f * y.y,
                     -z.z - 0.5f * x.z - 0.5f * y.z};
        // Degenerate axes could give a zero vector, which cannot be normalized. The light then
        // keeps a zero direction, as it does without an active camera.
        if (direction.GetSquaredLength() > 1e-10f)
            direction.Normalize();
        else
            direction = {0.0f, 0.0f, 0.0f};
    }
    headlight.vector = direction;
    device->AddLight(&headlight);
    device->ambientColor = 0x000000FFu;
}

// Gives the world scale that keeps a helper the same size on screen at any distance. Size 0.1 with
// a view plane scale of 0.5 gives 1 at distance 20 and 2 at distance 40. Without a camera or its
// camera attributes the result is 0.
f32 RendererHelpers::GetScreenConstantScale(const Object *camera, const Vector3 &point, f32 size)
{
    if (!camera)
        return 0.0f;
    const ObjectCameraAttributes *attributes =
        static_cast<const ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    const f32 viewFactor = attributes ? attributes->viewPlaneScale : 0.0f;
    const Vector3 eye = camera->transform.GetGlobalTranslation();
    const Vector3 d = {point.x - eye.x, point.y - eye.y, point.z - eye.z};
    return size * viewFactor * d.GetLength();
}

// Sets the primitive type and both buffers for the next DrawHelper. It returns false for a null
// mesh or an index out of range and leaves the device as it was, so the caller should skip the
// draw.
bool RendererHelpers::BindSubset(GFXMesh *mesh, u32 index)
{
    GFXDevice *device = Device();
    if (!device || !mesh || index >= mesh->GetSubsetCount())
        return false;
    GFXMeshSubset *subset = mesh->GetSubset(index);
    device->primitiveType = u8(subset->GetPrimitiveType());
    device->SetVertexBuffer(subset->GetVertexBuffer());
    device->SetIndexBuffer(subset->GetIndexBuffer());
    return true;
}

void RendererHelpers::DrawHelper()
{
    // Draws whatever is bound, so material, mesh subset and model matrix have to be set first.
    if (GFXDevice *device = Device())
        device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f);
}

void RendererHelpers::DrawPlainText(const Vector2 &min, const Vector2 &max, const char *text, u32 color,
                                    f32 height)
{
    if (GFXDevice *device = Device())
        device->Draw2DText(&min, &max, 0.0f, text, false, false, nullptr, color, 0, height, 0, false, false,
                           0.0f, 0.0f, 0xFFFF, 0, 0, 0xFFFF, 0, 0, 0, 0, 0.0f, 0.0f, false);
}

// Returns null, with nothing changed, if the device or the material is absent.
GFXMaterial *RendererHelpers::BindHelperMaterial(u32 material, u8 opacity)
{
    GFXDevice *device = Device();
    GFXMaterial *bound = material < kHelperMaterialCount ? materials[material] : nullptr;
    if (!device || !bound)
        return nullptr;
    device->ClearLights();
    // The opacity is written into the shared material and stays there until the next bind, so each
    // user passes the value it needs.
    bound->opacity = opacity;
    device->SetMaterial(bound);
    return bound;
}

GFXMaterial *RendererHelpers::BeginImmediateDraw(u32 material, u8 opacity)
{
    GFXDevice *device = Device();
    // Tested before any state is set, although BindHelperMaterial tests again, so that a failed
    // call leaves colour writes and depth state alone.
    if (!device || material >= kHelperMaterialCount || !materials[material])
        return nullptr;
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, false);
    return BindHelperMaterial(material, opacity);
}

bool RendererHelpers::BindHelperMesh(u32 mesh, u32 subset)
{
    // The index is checked before the array is read; an empty slot is left for BindSubset to
    // refuse.
    if (mesh >= kHelperMeshCount || !BindSubset(meshes[mesh], subset))
        return false;
    // Drops a colour stream left by an earlier draw, which would not belong to this mesh's
    // vertices. The device cannot be null here, because BindSubset has just succeeded.
    ReplaceReference(Device()->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    return true;
}

void RendererHelpers::DrawHelperAt(const Matrix44 &model)
{
    if (GFXDevice *device = Device())
    {
        device->SetModelMatrix(model, nullptr);
        DrawHelper();
    }
}

void RendererHelpers::DrawHelperAt(const Vector3 &position, const Quaternion &rotation, const Vector3 &scale)
{
    Matrix44 model;
    model.SetFromTranslationRotationScale(position, rotation, scale);
    DrawHelperAt(model);
}

// Draws the bound mesh three times, once per axis, so one circle mesh yields three circles at
// right angles. Material and mesh must be bound beforehand.
void RendererHelpers::DrawInThreePlanes(const Vector3 &position, const Vector3 &scale)
{
    // The meshes are built along +Z: a quarter turn about -Y carries that onto X, one about X
    // onto Y.
    Quaternion turns[3];
    turns[0].SetFromAxisAngle({0.0f, -1.0f, 0.0f}, Math::kHalfPi);
    turns[1].SetFromAxisAngle({1.0f, 0.0f, 0.0f}, Math::kHalfPi);
    // The identity rotation, which leaves the mesh along Z.
    turns[2] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (const Quaternion &turn : turns)
        DrawHelperAt(position, turn, scale);
}

void RendererHelpers::AddBoxEdges(const Vector3 corners[8], u32 color)
{
    // Walks around one face of the box. Corner indices are read as three bits, one per axis, so
    // neighbours differ in a single bit: 0-1, 1-5, 5-4, 4-0. The caller has to order its corners
    // that way.
    static const u8 kFace[4] = {0, 1, 5, 4};
    // Setting bit 1 moves to the opposite face, with corners 2, 3, 7 and 6. The modulo closes each
    // loop, which makes eight edges.
    for (u32 side = 0; side < 2; ++side)
        for (u32 i = 0; i < 4; ++i)
            AddLine(corners[kFace[i] | (side * 2)], corners[kFace[(i + 1) % 4] | (side * 2)], color);
    // The last four edges join the two faces: 0-2, 1-3, 5-7 and 4-6, twelve in all.
    for (u32 i = 0; i < 4; ++i)
        AddLine(corners[kFace[i]], corners[kFace[i] | 2], color);
}
