// TerrainChunkTree: node meshes built from the chunk heights, node textures found directly,
// through the download cache or preloaded from the packs, the two caches and the table of
// textures shared by identical pack contents.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Skirts hang this far below the ground.
constexpr f32 kSkirtDepth = 10.0f;
// From this resolution on an inner node's vertices with skirts would pass 16-bit indices.
constexpr u32 kFirstResolutionWithoutSkirts = 254;
// Format 1: position, normal, texture coordinate 0.
constexpr u8 kNodeVertexFormat = 1;
// Three floats of position, three of normal and two of texture coordinate. WriteVertex and the
// pointer steps in WriteNodeGeometry depend on this count matching the vertex format.
constexpr u32 kNodeVertexFloats = 8;
constexpr u8 kLockWrite = 2;

bool SameText(const String &a, const String &b)
{
    return std::strcmp(a.GetBuffer(), b.GetBuffer()) == 0;
}

ObjectShapeAttributes *ShapeOf(Object *object)
{
    return object ? static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape)) : nullptr;
}

// Normal components are scaled by 1/127, so a stored 127 becomes 1.0. A null sample leaves a zero
// normal, and the caller passes height 0 along with it.
void WriteVertex(f32 *vertex, f32 x, f32 y, f32 z, const TerrainHeightSample *sample, f32 u, f32 v)
{
    const f32 k = 1.0f / 127.0f;
    vertex[0] = x;
    vertex[1] = y;
    vertex[2] = z;
    vertex[3] = sample ? sample->nx * k : 0.0f;
    vertex[4] = sample ? sample->ny * k : 0.0f;
    vertex[5] = sample ? sample->nz * k : 0.0f;
    vertex[6] = u;
    vertex[7] = v;
}

// Appends one triangle and moves the caller's write pointer on by three indices. Indices are cut
// to 16 bits, so a mesh may have at most 65536 vertices: resolution 253 with skirts gives 254 *
// 254 + 4 * 254 = 65532, while 254 with skirts would give 66045.
void Triangle(u16 *&out, u32 a, u32 b, u32 c)
{
    out[0] = (u16)a;
    out[1] = (u16)b;
    out[2] = (u16)c;
    out += 3;
}
} // namespace

// ---- Node meshes ----

void TerrainChunkTree::MarkHoldsResources(u32 index)
{
    // A marked node has marked ancestors, so the climb can stop at the first mark it meets. If an
    // ancestor stayed unmarked, UnloadSubtree would turn back there and leave the resources below
    // it in place.
    for (s32 a = (s32)index; a != -1 && !nodes.items[a]->holdsResources; a = nodes.items[a]->parent)
        nodes.items[a]->holdsResources = 1;
}

void TerrainChunkTree::BuildNodeMesh(u32 index)
{
    TerrainChunkTreeNode &node = *nodes.items[index];
    if (!(node.flags & TerrainChunkTreeNode::kFlagBuildMesh) || !node.object)
        return;
    // FindCachedMesh only lends its pointer, so a reference is added for a hit; a newly created
    // mesh already comes with one. Either way this method owns one reference from here on and
    // drops it at the end.
    GFXMesh *mesh = FindCachedMesh(index);
    if (mesh)
        mesh->AddRef();
    else
    {
        ResourceFactory *factory = ResourceContext::Get().factory;
        mesh = factory ? static_cast<GFXMesh *>(factory->CreateTemporaryResource(kResourceMesh)) : nullptr;
        if (!mesh)
        {
            // Clearing the flag keeps a failed creation from being repeated on every call.
            // ReleaseNodeMesh sets the flag again, which allows a new attempt.
            node.flags &= ~TerrainChunkTreeNode::kFlagBuildMesh;
            return;
        }
        // The cache takes a reference of its own, so the mesh can outlive its release from the
        // node. A node that is unloaded and soon wanted again then gets it back without sampling
        // the heights anew.
        CacheMesh(index, mesh);
        // A subset or buffer that cannot be had leaves the mesh without geometry.
        WriteNodeGeometry(node, mesh);
    }
    if (ObjectShapeAttributes *shape = ShapeOf(node.object))
    {
        // An existing instance only has its mesh swapped. A shape without one is given the mesh
        // itself, and its instance is then fetched for the settings below.
        GFXMeshInstance *instance = shape->GetMeshInstance();
        if (instance)
            instance->SetMesh(mesh);
        else if (shape->SetMesh(mesh))
            instance = shape->GetMeshInstance();
        if (instance)
        {
            // Subset 0 is the single subset WriteNodeGeometry adds to a node mesh.
            instance->SetSubsetMaterial(0, material);
            instance->options |= GFXMeshInstance::kOptionDynamicOccluder;
        }
        node.object->UpdateTransforms(true);
    }
    mesh->Release();
    node.flags &= ~TerrainChunkTreeNode::kFlagBuildMesh;
    MarkHoldsResources(index);
}

bool TerrainChunkTree::WriteNodeGeometry(const TerrainChunkTreeNode &node, GFXMesh *mesh)
{
    GFXMeshSubset *subset = mesh->AddSubset();
    const u32 r = terrain ? terrain->GetNodeMeshResolution() : 0;
    // A resolution of 0 gives no grid rather than a division by zero.
    if (!subset || r == 0)
        return false;
    // A resolution of r cells needs r + 1 vertices per side. For r = 16 with skirts this gives 17
    // * 17 + 4 * 17 = 357 vertices and 16 * 16 * 6 + 24 * 16 = 1920 indices, the 24 being four
    // edges of two triangles per cell.
    const u32 n = r + 1;
    const bool skirts = !node.IsLeaf() && r < kFirstResolutionWithoutSkirts;
    const u32 gridVertices = n * n;
    const u32 gridIndices = r * r * 6;
    const u32 vertexCount = gridVertices + (skirts ? 4 * n : 0);
    const u32 indexCount = gridIndices + (skirts ? 24 * r : 0);
    GFXVertexBuffer *vertices = nullptr;
    GFXIndexBuffer *indices = nullptr;
    // The chain stops at the first step that fails. Both pointers start out null, so the cleanup
    // below releases just the buffers that were made.
    const bool made = GFXVertexBuffer::Create(kNodeVertexFormat, 0, 0, vertexCount, &vertices) &&
                      GFXIndexBuffer::Create(2, 0, 0, indexCount, &indices) &&
                      vertices->Lock(kLockWrite, 0, 0, 0) && indices->Lock(kLockWrite, 0, 0, 0);
    if (!made)
    {
        if (vertices)
            vertices->Release();
        if (indices)
            indices->Release();
        return false;
    }

    // Vertices are placed relative to the node object, with the cell size rounded down to whole
    // units and taken from the x extent for both axes. A node 64 wide at resolution 16 gets cells
    // of 4 and runs from -32 to 32.
    const f32 cell = std::floor(std::fabs(node.bounds.max.x - node.bounds.min.x) / (f32)r);
    const f32 start = -(cell * (f32)(r / 2));
    // The grid is local to the object while chunks are found by terrain coordinates, so the
    // object's position is added before each lookup on an axis.
    const Vector3 origin = node.object->transform.GetGlobalTranslation();
    const f32 step = 1.0f / (f32)r;
    f32 *grid = reinterpret_cast<f32 *>(vertices->GetLockPointer());
    // Each grid line's chunk and fraction are found once (n is at most 256); a vertex then
    // takes the nearest sample from them as FindNearestSample would.
    AxisPoint alongX[256], alongZ[256];
    for (u32 k = 0; k < n; ++k)
    {
        alongX[k] = LocateOnAxis(origin.x + (start + (f32)k * cell), false);
        alongZ[k] = LocateOnAxis(origin.z + (start + (f32)k * cell), true);
    }
    for (u32 i = 0; i < n; ++i)
    {
        const f32 x = start + (f32)i * cell;
        // Vertex (i, j) lies at index i * n + j, with i stepping along x and j along z. The index
        // loops and the skirt strides below rely on this order.
        f32 *vertex = grid + i * n * kNodeVertexFloats;
        for (u32 j = 0; j < n; ++j, vertex += kNodeVertexFloats)
        {
            const f32 z = start + (f32)j * cell;
            const TerrainHeightSample *sample = SampleAt(alongX[i], alongZ[j]);
            // The height is written as sampled, without subtracting the object's y. The first
            // texture coordinate follows z and the second follows x, each running from 0 to 1 over
            // the node.
            WriteVertex(vertex, x, sample ? sample->height : 0.0f, z, sample, (f32)j * step, (f32)i * step);
        }
    }
    u16 *out = reinterpret_cast<u16 *>(indices->GetLockPointer());
    for (u32 j = 0; j < r; ++j)
    {
        for (u32 i = 0; i < r; ++i)
        {
            // b is the cell's corner with the lowest x and z, b + 1 the next vertex along z and b
            // + n the next along x. With n = 3, cell j = 0, i = 1 has b = 3 and yields the
            // triangles 3, 4, 7 and 7, 6, 3.
            const u32 b = j + i * n;
            Triangle(out, b, b + 1, b + n + 1);
            Triangle(out, b + n + 1, b + n, b);
        }
    }
    if (skirts)
    {
        // Each edge's skirt vertices copy the grid vertices above them, lowered; T(k) is the
        // grid vertex of step k along the edge, S(k) its skirt vertex.
        const u32 gridOf[4][2] = {{n, 0}, {n, r}, {1, 0}, {1, r * n}};
        // Skirt vertices follow the grid's in the buffer, n for each edge. The table gives each
        // edge's stride and first vertex: lowest z, highest z, lowest x, highest x. With r = 2
        // these are vertices 0 3 6, 2 5 8, 0 1 2 and 6 7 8.
        f32 *skirt = grid + gridVertices * kNodeVertexFloats;
        for (u32 edge = 0; edge < 4; ++edge)
        {
            const u32 stride = gridOf[edge][0], first = gridOf[edge][1];
            for (u32 k = 0; k < n; ++k, skirt += kNodeVertexFloats)
            {
                std::memcpy(skirt, grid + (first + k * stride) * kNodeVertexFloats,
                            sizeof(f32) * kNodeVertexFloats);
                const f32 lowered = skirt[1] - kSkirtDepth;
                // The limit is the lowest point of the whole tree's bounds, not the node's. With a
                // minimum of 20, a vertex at 35 gets its skirt at 25, while one at 25 gets it at
                // 20 instead of 15.
                skirt[1] = lowered < bounds.min.y ? bounds.min.y : lowered;
            }
            const u32 s = gridVertices + edge * n;
            for (u32 k = 0; k < r; ++k)
            {
                const u32 t0 = first + k * stride, t1 = first + (k + 1) * stride;
                // Opposite edges are walked in the same direction but face opposite ways, so their
                // winding is reversed. Edges 0 and 3 share one winding and edges 1 and 2 the
                // other, which turns every skirt wall away from the node, consistent with the
                // upward winding of the grid.
                switch (edge)
                {
                case 0:
                    Triangle(out, t0, s + k + 1, s + k);
                    Triangle(out, s + k + 1, t0, t1);
                    break;
                case 1:
                case 2:
                    Triangle(out, t0, s + k, s + k + 1);
                    Triangle(out, s + k + 1, t1, t0);
                    break;
                default:
                    Triangle(out, t0, s + k + 1, s + k);
                    Triangle(out, t1, s + k + 1, t0);
                    break;
                }
            }
        }
        // This works because the grid's indices were written first: the skirt triangles form the
        // tail of the buffer, beyond this count.
        indices->SetDrawCount(gridIndices);
    }
    vertices->Unlock();
    indices->Unlock();
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    mesh->UpdateBoundingVolumes();
    vertices->Release();
    indices->Release();
    return true;
}

void TerrainChunkTree::ReleaseNodeMesh(u32 index)
{
    // Only the node's use of the mesh ends here; the mesh cache may still hold it. The flag is set
    // even without an object or instance, so the next BuildNodeMesh does not return early.
    TerrainChunkTreeNode &node = *nodes.items[index];
    ObjectShapeAttributes *shape = ShapeOf(node.object);
    if (GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr)
        instance->SetMesh(nullptr);
    node.flags |= TerrainChunkTreeNode::kFlagBuildMesh;
}

void TerrainChunkTree::UpdateChunkNodeMesh(u32 chunk, bool build)
{
    // Nodes are searched in index order up to the first match. Inner nodes hold -1 and so do not
    // match a chunk of the grid, and a chunk that no leaf holds changes nothing.
    for (u32 i = 0; i < nodes.count; ++i)
    {
        if (nodes.items[i]->chunk != (s32)chunk)
            continue;
        if (build)
        {
            nodes.items[i]->flags |= TerrainChunkTreeNode::kFlagBuildMesh;
            BuildNodeMesh(i);
        }
        else
            ReleaseNodeMesh(i);
        return;
    }
}

void TerrainChunkTree::UnloadSubtree(u32 index)
{
    TerrainChunkTreeNode &node = *nodes.items[index];
    // A subtree that holds nothing has nothing to give back, unless a pending preload
    // might be cancelled by the name of one of its slots.
    if (!node.holdsResources && pendingPreloadName.IsEmpty())
        return;
    // While a preload is pending, even unmarked subtrees are walked. Once ReleaseNodeTexture
    // cancels it the pending name is empty, and the remaining unmarked subtrees are passed over
    // again.
    ReleaseNodeMesh(index);
    for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
        ReleaseNodeTexture(index, slot);
    // The children are unloaded right after, so a cleared node does not stay above a marked one.
    // MarkHoldsResources depends on that.
    node.holdsResources = 0;
    for (s32 child : node.children)
    {
        if (child >= 0)
            UnloadSubtree((u32)child);
    }
}

// ---- Caches ----

void TerrainChunkTree::CacheMesh(u32 index, GFXMesh *mesh)
{
    // A full cache drops its oldest entry, whether or not it was found recently: with 92 entries
    // held, adding one more releases the first. The second test keeps a queue of capacity 0 from
    // reading a front entry it does not have.
    if (meshCache.count == meshCache.capacity && meshCache.count)
    {
        meshCache.Front()->mesh->Release();
        meshCache.PopFront();
    }
    mesh->AddRef();
    // A failed push stores nothing, so the reference just added for the cache is given back.
    if (!meshCache.Push({index, mesh}))
        mesh->Release();
}

GFXMesh *TerrainChunkTree::FindCachedMesh(u32 index)
{
    // Entries are matched by node index alone, so they mean something only while the indices stand
    // for the same nodes. The returned mesh carries no extra reference.
    for (u32 i = 0; i < meshCache.count; ++i)
    {
        if (meshCache.Get(i)->node == index)
            return meshCache.Get(i)->mesh;
    }
    return nullptr;
}

void TerrainChunkTree::CacheTexture(GFXTexture *texture)
{
    // A texture is cached once however many slots use it, so the cache holds a single reference to
    // it. Meeting it again does not move it back in the queue.
    for (u32 i = 0; i < textureCache.count; ++i)
    {
        if (*textureCache.Get(i) == texture)
            return;
    }
    if (textureCache.count == textureCache.capacity && textureCache.count)
    {
        (*textureCache.Front())->Release();
        textureCache.PopFront();
    }
    texture->AddRef();
    if (!textureCache.Push(texture))
        texture->Release();
}

void TerrainChunkTree::FlushCaches()
{
    while (GFXTexture **texture = textureCache.Front())
    {
        (*texture)->Release();
        textureCache.PopFront();
    }
    while (TerrainCachedMesh *cached = meshCache.Front())
    {
        cached->mesh->Release();
        meshCache.PopFront();
    }
}

// ---- Shared textures ----

GFXTexture *TerrainChunkTree::FindSharedTexture(u32 id) const
{
    u32 at;
    // The pointer is lent: a caller that stores it must add a reference. Id 0 stands for no pack
    // content and finds nothing.
    return id && sharedTextures.Find(id, at) ? sharedTextures.values.items[at].texture : nullptr;
}

u32 TerrainChunkTree::GetSharedTextureCount(u32 id) const
{
    u32 at;
    return id && sharedTextures.Find(id, at) ? sharedTextures.values.items[at].count : 0;
}

void TerrainChunkTree::AddSharedTexture(u32 id, GFXTexture *texture)
{
    if (!id)
        return;
    // The table holds no texture reference itself; the counted slots keep the texture alive. Two
    // nodes with the same contents bring the count to 2, and the entry goes when the second one
    // releases its slot.
    u32 at;
    if (sharedTextures.Find(id, at))
        ++sharedTextures.values.items[at].count;
    else
        sharedTextures.Add(id, {texture, 1});
}

void TerrainChunkTree::ReleaseSharedTexture(u32 id)
{
    u32 at;
    if (id && sharedTextures.Find(id, at) && --sharedTextures.values.items[at].count == 0)
        sharedTextures.RemoveAt(at);
}

// ---- Node textures ----

void TerrainChunkTree::AttachTexture(u32 index, u32 slot, GFXTexture *texture, bool cache)
{
    // The slot takes over the caller's reference, and the cache adds its own. The slot must be
    // empty, since an earlier pointer would be overwritten without a release; the loaders ensure
    // this through IsSlotWanted.
    nodes.items[index]->textures[slot] = texture;
    if (cache)
        CacheTexture(texture);
    MarkHoldsResources(index);
}

void TerrainChunkTree::ReleaseNodeTexture(u32 index, u32 slot)
{
    TerrainChunkTreeNode &node = *nodes.items[index];
    // This comes before the test for a texture, because a slot whose file is still being preloaded
    // has none yet. The match is by name, not by node.
    if (!pendingPreloadName.IsEmpty() && SameText(node.textureNames[slot], pendingPreloadName))
    {
        CancelPendingPreload();
        node.flags &= ~TerrainChunkTreeNode::PreloadingFlag(slot);
    }
    GFXTexture *texture = node.textures[slot];
    if (!texture)
        return;
    // The shared count goes down before the texture reference is dropped, so the table does not
    // keep an entry for a texture that this release may destroy.
    ReleaseSharedTexture(node.sharedIds[slot]);
    node.sharedIds[slot] = 0;
    node.textures[slot] = nullptr;
    texture->Release();
}

void TerrainChunkTree::SetNodeTextureName(u32 index, u32 slot, const String &name)
{
    if (index >= nodes.count || slot >= TerrainChunkTreeNode::kTextureSlotCount)
        return;
    TerrainChunkTreeNode &node = *nodes.items[index];
    if (SameText(node.textureNames[slot], name))
        return;
    if (node.textures[slot])
        FlushCaches();
    // The release must precede the new name, as it compares the old name with the pending preload
    // to decide whether to cancel it.
    ReleaseNodeTexture(index, slot);
    node.textureNames[slot] = name;
    node.flags &= ~TerrainChunkTreeNode::FailedFlag(slot);
}

void TerrainChunkTree::ClearPendingPreload()
{
    pendingPreloadName.Clear();
    pendingPreloadPath.Clear();
}

void TerrainChunkTree::CancelPendingPreload()
{
    FileManager *files = FileContext::Get().fileManager;
    if (files && !pendingPreloadPath.IsEmpty())
    {
        files->CancelPreload(pendingPreloadPath);
        files->UnloadFile(pendingPreloadPath);
    }
    ClearPendingPreload();
}

bool TerrainChunkTree::IsSlotWanted(u32 index, u32 slot)
{
    TerrainChunkTreeNode &node = *nodes.items[index];
    const String &name = node.textureNames[slot];
    if (name.IsEmpty() || node.textures[slot] || (node.flags & TerrainChunkTreeNode::FailedFlag(slot)))
        return false;
    // Names come from files and reach paths and addresses: one that could climb out of
    // the texture folder fails before any is made.
    if (!FileUtils::IsSafeRelativePath(name.GetBuffer()))
    {
        node.flags |= TerrainChunkTreeNode::FailedFlag(slot);
        return false;
    }
    return true;
}

bool TerrainChunkTree::LoadNodeTextures(u32 index)
{
    if (index >= nodes.count)
        return false;
    // Roots load all their wanted slots within the call. Other nodes go through the download cache
    // when the terrain has a data folder, else through the file manager's preload, and may need
    // several calls before a texture arrives.
    if (nodes.items[index]->IsRoot())
        return LoadRootTextures(index);
    if (terrain && !terrain->GetDataFolder().IsEmpty())
        return LoadDownloadedTextures(index);
    return LoadPreloadedTextures(index);
}

bool TerrainChunkTree::LoadRootTextures(u32 index)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    TerrainChunkTreeNode &node = *nodes.items[index];
    bool attached = false;
    for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
    {
        if (!IsSlotWanted(index, slot))
            continue;
        String name(ResourceContext::Get().GetFolder());
        name.Append(node.textureNames[slot]);
        GFXTexture *texture =
            factory ? static_cast<GFXTexture *>(factory->GetResource(kResourceTexture, name)) : nullptr;
        if (!texture)
        {
            node.flags |= TerrainChunkTreeNode::FailedFlag(slot);
            continue;
        }
        // The reference returned by the factory passes to the slot. No shared id is recorded for a
        // root, so releasing the slot leaves the shared table alone.
        AttachTexture(index, slot, texture, true);
        attached = true;
    }
    return attached;
}

bool TerrainChunkTree::AttachDownloadedTexture(u32 index, u32 slot)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    TerrainChunkTreeNode &node = *nodes.items[index];
    // The pending name is cleared whether or not the texture can be made, so that the next
    // download can start.
    pendingCacheFile.Clear();
    GFXTexture *texture =
        factory ? static_cast<GFXTexture *>(factory->GetResource(kResourceTexture, node.textureNames[slot]))
                : nullptr;
    if (!texture)
    {
        node.flags |= TerrainChunkTreeNode::FailedFlag(slot);
        return false;
    }
    AttachTexture(index, slot, texture, true);
    return true;
}

void TerrainChunkTree::PollPendingDownload()
{
    Kernel *kernel = WorldContext::Get().kernel;
    if (!kernel || pendingCacheFile.IsEmpty())
        return;
    const f32 status = kernel->GetCacheFileStatus(pendingCacheFile);
    // From 0 up to but not including 1 the file is still on its way, from 1 on it is complete, and
    // anything else counts as failed. The negated test below also sends a status that is not a
    // number to the failure branch.
    if (status >= 0.0f && status < 1.0f)
        return;
    if (!(status >= 1.0f))
    {
        for (u32 i = 0; i < nodes.count; ++i)
        {
            TerrainChunkTreeNode &node = *nodes.items[i];
            for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
            {
                if (node.textureNames[slot].IsEmpty() || node.textures[slot])
                    continue;
                String file(node.textureNames[slot]);
                file.AppendText(".dds");
                if (SameText(pendingCacheFile, file))
                    node.flags |= TerrainChunkTreeNode::FailedFlag(slot);
            }
        }
    }
    // After a finished download the waiting slot loses nothing: its next turn asks for the status
    // again, finds the file complete and attaches it.
    pendingCacheFile.Clear();
}

bool TerrainChunkTree::LoadDownloadedTextures(u32 index)
{
    // The downloads go through the host's cache, which the kernel offers.
    Kernel *kernel = WorldContext::Get().kernel;
    if (!kernel)
        return false;
    TerrainChunkTreeNode &node = *nodes.items[index];
    for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
    {
        if (!IsSlotWanted(index, slot))
            continue;
        String file(node.textureNames[slot]);
        file.AppendText(".dds");
        if (pendingCacheFile.IsEmpty())
        {
            // One download is pending at a time, and slots with another file name wait for it.
            // Here a negative status only means the file still has to be requested; for a file
            // that is already pending, further down, it means failure.
            pendingCacheFile = file;
            const f32 status = kernel->GetCacheFileStatus(pendingCacheFile);
            if (status < 0.0f)
            {
                // The folder is the script's; the name comes from the file.
                String uri(terrain->GetDataFolder());
                uri.AppendText("Resources/Textures/");
                String encoded(node.textureNames[slot]);
                encoded.EncodeURIPath();
                uri.Append(encoded);
                uri.AppendText(".dds");
                kernel->AddCacheFile(pendingCacheFile, uri, String(), false);
            }
            else if (status >= 1.0f && AttachDownloadedTexture(index, slot))
                return true;
        }
        else if (SameText(pendingCacheFile, file))
        {
            const f32 status = kernel->GetCacheFileStatus(pendingCacheFile);
            if (status < 0.0f)
            {
                pendingCacheFile.Clear();
                node.flags |= TerrainChunkTreeNode::FailedFlag(slot);
            }
            else if (status >= 1.0f && AttachDownloadedTexture(index, slot))
                return true;
        }
    }
    return false;
}

bool TerrainChunkTree::LoadPreloadedTextures(u32 index)
{
    ResourceContext &resources = ResourceContext::Get();
    TerrainChunkTreeNode &node = *nodes.items[index];
    for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
    {
        if (!IsSlotWanted(index, slot))
            continue;
        // One preload runs at a time. Only a slot with the pending name may go on, which can also
        // be a slot of another node using the same texture.
        if (!pendingPreloadName.IsEmpty() && !SameText(pendingPreloadName, node.textureNames[slot]))
            continue;
        if (!resources.PushFolder(textureFolder))
            continue;
        // The result is kept so that the folder is popped before returning; LoadPreloadedSlot
        // builds its paths from the pushed folder. At most one texture is attached per call.
        const bool attached = LoadPreloadedSlot(index, slot);
        resources.PopFolder();
        if (attached)
            return true;
    }
    return false;
}

bool TerrainChunkTree::LoadPreloadedSlot(u32 index, u32 slot)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    FileManager *files = FileContext::Get().fileManager;
    TerrainChunkTreeNode &node = *nodes.items[index];
    const u32 failed = TerrainChunkTreeNode::FailedFlag(slot);
    const u32 preloading = TerrainChunkTreeNode::PreloadingFlag(slot);
    if (!factory)
    {
        node.flags |= failed;
        return false;
    }
    const String &folder = ResourceContext::Get().GetFolder();
    // The path names the file for the file manager and the packs, while name below is the shorter
    // form the resource factory knows the texture by.
    String path(FileContext::Get().dataPath);
    path.Append(folder);
    path.Append(factory->GetResourcesFolder());
    path.Append(factory->GetTypeFolder(kResourceTexture));
    path.Append(node.textureNames[slot]);
    path.AppendText(".dds");
    String name(folder);
    name.Append(node.textureNames[slot]);
    const u32 id = File::GetPackedFileCRC(path);

    // 1 and 2: a texture of the same contents, or of the same name, is there already.
    if (GFXTexture *shared = FindSharedTexture(id))
    {
        // The table only lends its texture, so the slot needs a reference of its own. This path
        // does not add the texture to the cache.
        shared->AddRef();
        node.textures[slot] = shared;
        node.sharedIds[slot] = id;
        AddSharedTexture(id, shared);
        MarkHoldsResources(index);
        // The caller lets a slot through only when the pending name is empty or its own, so this
        // does not drop another texture's preload.
        ClearPendingPreload();
        return true;
    }
    if (!factory->FindResource(kResourceTexture, name))
    {
        // 3 to 7: the file manager's preload of the file, one at a time.
        if (!files || files->IsPreloadRejected(path))
        {
            node.flags = (node.flags | failed) & ~preloading;
            ClearPendingPreload();
            return false;
        }
        // Nothing changes while the file is being read: the pending name stays, and a later call
        // comes back to this point.
        if (files->IsPreloadPending(path))
            return false;
        if (!files->IsFilePreloaded(path))
        {
            if (files->PreloadFile(path))
            {
                // The name lets later calls recognise the waiting slot, and the path is what
                // CancelPendingPreload hands to the file manager. The node is marked although it
                // has no texture yet, so that unloading reaches it and can cancel the preload.
                pendingPreloadName = node.textureNames[slot];
                pendingPreloadPath = path;
                node.flags |= preloading;
                MarkHoldsResources(index);
            }
            else
            {
                node.flags = (node.flags | failed) & ~preloading;
                ClearPendingPreload();
            }
            return false;
        }
        node.flags &= ~preloading;
    }
    // Reached when the factory already has the texture or its file is preloaded. The pending entry
    // is cleared before the texture is made, so a failure does not block the next preload.
    ClearPendingPreload();
    GFXTexture *texture = static_cast<GFXTexture *>(factory->GetResource(kResourceTexture, name));
    if (!texture)
    {
        node.flags |= failed;
        return false;
    }
    AttachTexture(index, slot, texture, true);
    // The id is stored with the slot so that ReleaseNodeTexture can lower the right count.
    // FindSharedTexture found nothing for it above, so a nonzero id starts a new entry with count
    // 1.
    node.sharedIds[slot] = id;
    AddSharedTexture(id, texture);
    return true;
}
