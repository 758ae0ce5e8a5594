// RendererOcclusionManager: the query cycle of a camera.
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer_Private.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Random.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"

namespace
{
// The query boxes' colour: dark blue-grey, lit by nothing but itself.
constexpr u32 kVolumeEmissive = 0x203040FFu;
constexpr u32 kVolumeAmbient = 0x000000FFu;

// The matrix that turns the unit box at the origin into the world box.
Matrix44 BoxMatrix(const BoundingBox &box)
{
    Matrix44 m;
    m.SetIdentity();
    // Diagonal is the size, last row the centre: a box from (2, 0, -1) to (6, 2, 1) gives scale
    // (4, 2, 2) and centre (4, 1, 0). Fabs keeps the scale positive when min and max are swapped.
    m.m[0] = std::fabs(box.max.x - box.min.x);
    m.m[5] = std::fabs(box.max.y - box.min.y);
    m.m[10] = std::fabs(box.max.z - box.min.z);
    m.m[12] = (box.min.x + box.max.x) * 0.5f;
    m.m[13] = (box.min.y + box.max.y) * 0.5f;
    m.m[14] = (box.min.z + box.max.z) * 0.5f;
    return m;
}

GFXDevice *DeviceOf(const Renderer *renderer)
{
    // May be null either way; IssueQueries and DrawBox test for that, SetupQueryState does not.
    return renderer ? renderer->GetDevice() : DeviceContext::Get().graphicsDevice;
}

// The camera's query ids, created once and reused by position.
Array<u32> &QueryPool(ObjectCameraAttributes *camera)
{
    return camera->occlusionQueryLists[1];
}
} // namespace

RendererOcclusionManager::RendererOcclusionManager()
    : renderer(nullptr), enabled(1), displayVolumes(0), threshold(1), maximumSize(9999.0f), boxMesh(nullptr),
      volumeMaterial(nullptr)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!factory)
        return;
    boxMesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(kResourceMesh));
    GFXMeshSubset *subset = boxMesh ? boxMesh->AddSubset() : nullptr;
    // A mesh whose box could not be built is released, so a non-null boxMesh holds the unit box
    // that BoxMatrix scales. IssueQueries tests both resources and does without queries when one
    // is null.
    if (boxMesh &&
        (!subset || !MeshGenerator::Get()->BuildBox(subset, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f})))
    {
        boxMesh->Release();
        boxMesh = nullptr;
    }
    volumeMaterial = static_cast<GFXMaterial *>(factory->CreateTemporaryResource(kResourceMaterial));
    if (volumeMaterial)
    {
        volumeMaterial->emissive = kVolumeEmissive;
        volumeMaterial->ambient = kVolumeAmbient;
        // With back faces drawn too, a box that has the camera inside it still has faces to
        // rasterise.
        volumeMaterial->SetTwoSided(true);
        volumeMaterial->SetDepthWrite(displayVolumes != 0);
    }
}

RendererOcclusionManager::~RendererOcclusionManager()
{
    if (boxMesh)
        boxMesh->Release();
    if (volumeMaterial)
        volumeMaterial->Release();
    queryList.Clear(true);
    boxMatrixList.Clear(true);
}

void RendererOcclusionManager::SetDisplayVolumes(bool show)
{
    if (show == (displayVolumes != 0))
        return;
    displayVolumes = show;
    if (volumeMaterial)
        volumeMaterial->SetDepthWrite(show);
}

// Needs a device, a box mesh with a subset and the material, all tested by IssueQueries
// beforehand. It replaces device state and restores none of it.
void RendererOcclusionManager::SetupQueryState()
{
    GFXDevice *device = DeviceOf(renderer);
    device->fogEnabled = 0;
    device->projectorsEnabled = 0;
    device->skinMatrices.Clear(false);
    device->ClearLights();
    device->projectors.Clear(false);
    ReplaceReference(device->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->tangentStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->lightmapCoordStream, static_cast<GFXVertexBuffer *>(nullptr));
    ReplaceReference(device->lightmapTexture, static_cast<GFXTexture *>(nullptr));
    device->SetMaterial(volumeMaterial);
    Renderer::ClearEntryOverrides(device);
    GFXMeshSubset *subset = boxMesh->GetSubset(0);
    device->primitiveType = u8(subset->GetPrimitiveType());
    device->SetVertexBuffer(subset->GetVertexBuffer());
    device->SetIndexBuffer(subset->GetIndexBuffer());
}

// Turns the camera's candidates into one box query each and records object and id in the pending
// table, which ReadQueryResults later works off.
void RendererOcclusionManager::IssueQueries(ObjectCameraAttributes *camera)
{
    if (!camera)
        return;
    GFXDevice *device = DeviceOf(renderer);
    if (!device || !device->caps.hasOcclusionQueries || !boxMesh || boxMesh->GetSubsetCount() == 0 ||
        !volumeMaterial)
    {
        camera->occlusionCandidates.Clear(false);
        return;
    }
    // ReadQueryResults stopped at an unanswered query, so the pending table and its ids are still
    // in use. The candidates stay in the list on this path.
    if (camera->occlusionResultsPending)
        return;
    Array<Object *> &candidates = camera->occlusionCandidates;
    if (!enabled)
    {
        camera->occlusionResults.Clear(true);
        candidates.Clear(false);
        return;
    }
    // ReadQueryResults clears this flag when a cycle ends, so it must be set again before the next
    // one; otherwise the counts gathered so far are dropped here.
    if (!camera->occlusionOccluderFlag || candidates.count == 0)
    {
        camera->occlusionResults.Clear(false);
        candidates.Clear(false);
        return;
    }
    const u32 n = candidates.count;
    if (device->occlusionQueryShuffle)
    {
        for (u32 i = 0; i < n; ++i)
        {
            // With n = 4 a draw of 0.5 gives trunc(1.9999995) = 1. From n = 33 on the 1e-6 is lost
            // to f32 rounding, so a draw of 1.0 would give n itself; the j < n test below catches
            // that.
            const u32 j = u32(std::trunc((f32(n) - 1e-6f) * Random::NextFloat()));
            if (j != i && j < n)
            {
                Object *swap = candidates.items[i];
                candidates.items[i] = candidates.items[j];
                candidates.items[j] = swap;
            }
        }
    }

    SetupQueryState();
    // The cheapest programs draw the boxes: both shader-quality switches take their off value
    // for the queries and their own values again afterwards.
    const u8 savedSwitches[2] = {device->shaderSwitch1, device->shaderSwitch2};
    device->shaderSwitch1 = device->shaderSwitch2 = !device->capabilityA;
    // The two lists run in parallel: the id at index k belongs to the matrix at index k.
    queryList.Clear(false);
    boxMatrixList.Clear(false);

    SortedHashTable<const Object *, u32> &pending = camera->occlusionPending;
    Array<u32> &pool = QueryPool(camera);
    for (u32 i = 0; i < n; ++i)
    {
        Object *object = candidates.items[i];
        u32 at = 0;
        // maximumSize is a diameter: 9999 skips objects with a radius above 4999.5. The lookup
        // skips a candidate listed twice, or one still pending from an earlier issue.
        if (!object || maximumSize * 0.5f < object->worldSphere.radius || pending.Find(object, at))
            continue;
        // The number of pending objects picks the id: with three pending the next takes
        // pool.items[3], created first if the pool holds only three. No two pending objects share
        // an id.
        const u32 position = pending.keys.count;
        if (pool.count <= position)
        {
            u32 id = 0;
            if (!device->CreateOcclusionQuery(&id) || pool.Add(id) == kNoIndex)
                break;
        }
        const u32 id = pool.items[position];
        if (!pending.Add(object, id))
            break;
        if (queryList.Add(id) == kNoIndex || boxMatrixList.Add(BoxMatrix(object->worldBox)) == kNoIndex)
        {
            // Keep the issue and the pending table in step: an object without a drawn query
            // must not wait for a result.
            pending.Remove(object);
            // The id went in but its matrix did not, so the id is taken out again. If adding the
            // id itself failed, the counts are equal and nothing is removed.
            if (queryList.count > boxMatrixList.count)
                queryList.RemoveAt(queryList.count - 1);
            break;
        }
    }
    if (queryList.count)
        device->IssueOcclusionQueries(queryList.count, boxMatrixList.items, queryList.items);

    // Failures in the loop above break instead of returning, so the switches are put back on every
    // path that changed them.
    device->shaderSwitch1 = savedSwitches[0];
    device->shaderSwitch2 = savedSwitches[1];

    // Objects no longer queried lose their counts.
    SortedHashTable<const Object *, u32> &results = camera->occlusionResults;
    // Backwards, so that a removal shifts only entries already visited.
    for (u32 i = results.keys.count; i-- > 0;)
    {
        u32 at = 0;
        if (!pending.Find(results.keys.items[i], at))
            results.RemoveAt(i);
    }
    candidates.Clear(false);
}

// Keeps, per object, the number of successive reads without a visible sample: samples of 0, 0 and
// 17 give a count of 1, then 2, then no entry.
void RendererOcclusionManager::ReadQueryResults(ObjectCameraAttributes *camera)
{
    if (!camera)
        return;
    GFXDevice *device = DeviceOf(renderer);
    SortedHashTable<const Object *, u32> &pending = camera->occlusionPending;
    if (device && device->caps.hasOcclusionQueries && pending.keys.count)
    {
        SortedHashTable<const Object *, u32> &results = camera->occlusionResults;
        // Resumes at the query that had no answer last time; starting from 0 would count the
        // earlier objects twice.
        for (u32 i = camera->occlusionQueryCount; i < pending.keys.count; ++i)
        {
            u32 samples = 0;
            if (!device->GetOcclusionQueryResult(pending.values.items[i], &samples))
            {
                camera->occlusionQueryCount = i;
                camera->occlusionResultsPending = 1;
                return;
            }
            const Object *object = pending.keys.items[i];
            if (!object)
                continue;
            u32 at = 0;
            const bool known = results.Find(object, at);
            if (samples)
            {
                if (known)
                    results.RemoveAt(at);
            }
            else if (known)
            {
                results.values.items[at] += 1;
            }
            else
            {
                results.Add(object, 1);
            }
        }
    }
    // The cycle ends here, also when there was no device or nothing pending. Emptying the table
    // makes the pool's ids reusable from position 0.
    camera->occlusionResultsPending = 0;
    camera->occlusionOccluderFlag = 0;
    pending.Clear(false);
    camera->occlusionQueryCount = 0;
}

// Sets only the model matrix; the box's buffers and material must already be on the device, as
// SetupQueryState leaves them.
void RendererOcclusionManager::DrawBox(Object *object)
{
    GFXDevice *device = DeviceOf(renderer);
    if (!object || !device)
        return;
    device->SetModelMatrix(BoxMatrix(object->worldBox), nullptr);
    device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f);
}
