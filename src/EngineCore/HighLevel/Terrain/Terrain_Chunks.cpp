// Terrain: adding, removing and placing chunks, flagging what must be rebuilt, and making
// the borders of neighbouring chunks agree.
#include <cmath>
#include <limits>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"

namespace
{
// One sample of one chunk's block.
struct SampleRef
{
    TerrainChunkHeights *block;
    u32 z, x;
};

// Makes the samples agree: the mean height, and the normalised sum of the normals.
void JoinSamples(const SampleRef *samples, u32 count)
{
    const f32 k = 1.0f / 127.0f;
    Vector3 sum{0.0f, 0.0f, 0.0f};
    f32 heights = 0.0f;
    for (u32 i = 0; i < count; ++i)
    {
        const TerrainHeightSample &s = samples[i].block->GetSample(samples[i].z, samples[i].x);
        sum += Vector3{s.nx * k, s.ny * k, s.nz * k};
        heights += s.height;
    }
    const Vector3 normal = TerrainChunkHeights::UnitNormal(sum);
    const f32 height = count == 2 ? heights * 0.5f : heights / (f32)count;
    for (u32 i = 0; i < count; ++i)
    {
        samples[i].block->SetNormal(samples[i].z, samples[i].x, normal);
        samples[i].block->SetHeight(samples[i].z, samples[i].x, height);
    }
}

void PairSamples(TerrainChunkHeights &a, u32 za, u32 xa, TerrainChunkHeights &b, u32 zb, u32 xb)
{
    const SampleRef pair[2] = {{&a, za, xa}, {&b, zb, xb}};
    JoinSamples(pair, 2);
}
} // namespace

bool Terrain::AddChunk(u32 &index)
{
    index = kNoIndex;
    const u32 at = chunks.AddEmpty(true);
    if (at == kNoIndex)
        return false;
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    Object *object =
        factory ? factory->CreateObject(Object::kAttributeShape | Object::kAttributeCollider, 0) : nullptr;
    if (!object)
    {
        chunks.RemoveAt(at);
        return false;
    }
    TerrainChunk &chunk = chunks.items[at];
    chunk.flags = 0;
    chunk.box = {{-16.0f, -16.0f, -16.0f}, {16.0f, 16.0f, 16.0f}};
    chunk.SetObject(object);
    index = at;
    return true;
}

bool Terrain::ReserveChunks(u32 count)
{
    return count <= chunks.capacity || chunks.SetCapacity(count);
}

void Terrain::RemoveChunk(u32 index)
{
    chunks.RemoveAt(index);
}

void Terrain::RemoveAllChunks()
{
    while (chunks.count)
        RemoveChunk(chunks.count - 1);
}

bool Terrain::GetNeighbourChunk(u32 chunk, Neighbour direction, u32 &neighbour) const
{
    const u64 i = chunk, c = columnCount, n = chunks.count;
    if (c == 0 || i >= n)
        return false;
    const bool firstInRow = i % c == 0;
    const bool lastInRow = (i + 1) % c == 0;
    u64 found = 0;
    bool exists = false;
    switch (direction)
    {
    case kNextInRow:
        found = i + 1;
        exists = i + 1 < n && !lastInRow;
        break;
    case kPreviousInRow:
        found = i - 1;
        exists = i != 0 && !firstInRow;
        break;
    case kNextRow:
        found = i + c;
        exists = i + c < n;
        break;
    case kPreviousRow:
        found = i - c;
        exists = i >= c;
        break;
    case kNextRowNextInRow:
        found = i + c + 1;
        exists = i + c + 1 < n && !lastInRow;
        break;
    case kNextRowPreviousInRow:
        found = i + c - 1;
        exists = i + c <= n && !firstInRow;
        break;
    case kPreviousRowNextInRow:
        found = i - c + 1;
        exists = i >= c && !lastInRow;
        break;
    case kPreviousRowPreviousInRow:
        found = i - c - 1;
        exists = i >= c && !firstInRow;
        break;
    }
    if (exists)
        neighbour = (u32)found;
    return exists;
}

void Terrain::SetChunkBoundingBox(u32 index, const BoundingBox &box)
{
    if (TerrainChunk *chunk = ChunkAt(index))
        chunk->box = box;
}

void Terrain::SetChunkPosition(u32 index, const Vector3 &position)
{
    TerrainChunk *chunk = ChunkAt(index);
    if (chunk && chunk->GetObject())
        chunk->GetObject()->transform.SetTranslation(position, Transform::kGlobalSpace);
}

void Terrain::SetChunkMesh(u32 index, GFXMesh *mesh)
{
    if (TerrainChunk *chunk = ChunkAt(index))
        chunk->SetMesh(mesh);
}

void Terrain::UnloadFile(const String &name)
{
    // An empty path would make the file manager evict some other file.
    if (name.IsEmpty())
        return;
    if (FileManager *manager = FileContext::Get().fileManager)
        manager->UnloadFile(name);
}

void Terrain::SetChunkTextureName(u32 index, u32 slot, const String &name)
{
    TerrainChunk *chunk = ChunkAt(index);
    if (!chunk || slot >= TerrainChunk::kTextureSlotCount)
        return;
    UnloadFile(chunk->GetTextureName(slot));
    chunk->SetTextureName(slot, name);
}

void Terrain::SetChunkModified(u32 index, u32 bit, bool on, bool refresh)
{
    TerrainChunk *chunk = ChunkAt(index);
    if (!chunk)
        return;
    chunk->SetModified(bit, on);
    const u32 textureBits[TerrainChunk::kTextureSlotCount] = {TerrainChunk::kFlagTexture1Modified,
                                                              TerrainChunk::kFlagTexture2Modified,
                                                              TerrainChunk::kFlagTexture3Modified};
    for (u32 slot = 0; slot < TerrainChunk::kTextureSlotCount; ++slot)
    {
        if (bit & textureBits[slot])
            UnloadFile(chunk->GetTextureName(slot));
    }
    if (on && refresh)
        chunkTree.RefreshFromChunks();
}

namespace
{
// The terrain's bounds are computed again only when the chunk may have moved them: it
// reaches below them, it held their bottom and rose, or it reaches above them.
bool MovesBounds(const BoundingBox &bounds, f32 oldMin, const BoundingBox &box)
{
    return box.min.y < bounds.min.y || (bounds.min.y == oldMin && box.min.y > bounds.min.y) ||
           box.max.y > bounds.max.y;
}
} // namespace

void Terrain::UpdateChunkHeightBounds(u32 index)
{
    if (TerrainChunk *chunk = ChunkAt(index))
    {
        f32 minimum, maximum;
        chunk->heights.GetHeightRange(minimum, maximum);
        SetChunkHeightRange(*chunk, minimum, maximum);
    }
}

void Terrain::SetChunkHeightRange(TerrainChunk &chunk, f32 minimum, f32 maximum)
{
    const f32 oldMin = chunk.box.min.y;
    chunk.box.min.y = minimum;
    chunk.box.max.y = maximum;
    if (MovesBounds(bounds, oldMin, chunk.box))
    {
        ComputeBounds();
        chunkTree.SetBounds(bounds);
    }
}

// Only heights change, so every recomputation of the bounds gives the X and Z extent and
// the grid counts of the first one, and as Y extent that of the chunks updated so far with
// the boxes of those still to come: the later boxes' extent is gathered first, from the
// last chunk down. Boxes holding NaN would make that extent depend on the order, so they
// take the chunk-by-chunk way.
void Terrain::UpdateAllChunkHeightBounds()
{
    Array<Vector2, kMemTerrain> ranges;
    if (!ranges.SetCapacity(chunks.count ? chunks.count : 1))
    {
        for (u32 i = 0; i < chunks.count; ++i)
            UpdateChunkHeightBounds(i);
        return;
    }
    ranges.count = chunks.count;
    for (u32 i = 0; i < chunks.count; ++i)
        chunks.items[i].heights.GetHeightRange(ranges.items[i].x, ranges.items[i].y);
    ApplyChunkHeightRanges(ranges.items);
}

void Terrain::ApplyChunkHeightRanges(const Vector2 *ranges)
{
    const u32 count = chunks.count;
    const f32 infinity = std::numeric_limits<f32>::infinity();
    // later.items[i]: the lowest bottom and highest top of the chunks after i, as they stand.
    Array<Vector2, kMemTerrain> later;
    bool linear = count != 0 && later.SetCapacity(count);
    if (linear)
    {
        later.count = count;
        Vector2 after{infinity, -infinity};
        for (u32 i = count; linear && i-- > 0;)
        {
            const BoundingBox &box = chunks.items[i].box;
            linear = !std::isnan(box.min.y) && !std::isnan(box.max.y);
            later.items[i] = after;
            after = {box.min.y < after.x ? box.min.y : after.x, box.max.y > after.y ? box.max.y : after.y};
        }
    }
    if (!linear)
    {
        for (u32 i = 0; i < count; ++i)
            SetChunkHeightRange(chunks.items[i], ranges[i].x, ranges[i].y);
        return;
    }
    bool computed = false;
    Vector2 done{infinity, -infinity};
    for (u32 i = 0; i < count; ++i)
    {
        BoundingBox &box = chunks.items[i].box;
        const f32 oldMin = box.min.y;
        box.min.y = ranges[i].x;
        box.max.y = ranges[i].y;
        done = {box.min.y < done.x ? box.min.y : done.x, box.max.y > done.y ? box.max.y : done.y};
        if (!MovesBounds(bounds, oldMin, box))
            continue;
        if (computed)
        {
            bounds.min.y = done.x < later.items[i].x ? done.x : later.items[i].x;
            bounds.max.y = done.y > later.items[i].y ? done.y : later.items[i].y;
        }
        else
        {
            ComputeBounds();
            computed = true;
        }
        chunkTree.SetBounds(bounds);
    }
}

// Terrains saved from files may hold blocks of different sizes side by side: a neighbour
// whose grid is not the chunk's own is left alone rather than read outside its samples.
// Pairing border samples two by two leaves apart the corner samples where three or four
// chunks meet (each pair moves one of them again), so those are then joined all at once.
void Terrain::MatchChunkEdges(u32 index)
{
    TerrainChunk *chunk = ChunkAt(index);
    const u32 n = chunk ? chunk->heights.GetResolution() : 0;
    if (n == 0)
        return;
    auto matching = [&](Neighbour direction) -> TerrainChunkHeights *
    {
        u32 other;
        if (!GetNeighbourChunk(index, direction, other) || chunks.items[other].heights.GetResolution() != n)
            return nullptr;
        return &chunks.items[other].heights;
    };
    auto joinCorner = [&](u32 z, u32 x, Neighbour alongX, Neighbour alongZ, Neighbour diagonal)
    {
        const u32 otherX = n - 1 - x;
        const u32 otherZ = n - 1 - z;
        SampleRef corner[4] = {{&chunk->heights, z, x}};
        u32 count = 1;
        if (TerrainChunkHeights *block = matching(alongX))
            corner[count++] = {block, z, otherX};
        if (TerrainChunkHeights *block = matching(alongZ))
            corner[count++] = {block, otherZ, x};
        if (TerrainChunkHeights *block = matching(diagonal))
            corner[count++] = {block, otherZ, otherX};
        if (count > 2)
            JoinSamples(corner, count);
    };
    TerrainChunkHeights *next = matching(kNextInRow);
    TerrainChunkHeights *previous = matching(kPreviousInRow);
    TerrainChunkHeights *nextRow = matching(kNextRow);
    TerrainChunkHeights *previousRow = matching(kPreviousRow);
    TerrainChunkHeights &own = chunk->heights;
    const u32 last = n - 1;
    // The border in the order of a walk over every sample, Z outer, X inner.
    for (u32 z = 0; z < n; ++z)
    {
        const bool borderRow = z == 0 || z == last;
        for (u32 x = 0; x < n; x = (borderRow || x == last) ? x + 1 : last)
        {
            if (x == last && next)
                PairSamples(own, z, last, *next, z, 0);
            if (x == 0 && previous)
                PairSamples(own, z, 0, *previous, z, last);
            if (z == last && nextRow)
                PairSamples(own, last, x, *nextRow, 0, x);
            if (z == 0 && previousRow)
                PairSamples(own, 0, x, *previousRow, last, x);
        }
    }
    joinCorner(0, 0, kPreviousInRow, kPreviousRow, kPreviousRowPreviousInRow);
    joinCorner(0, last, kNextInRow, kPreviousRow, kPreviousRowNextInRow);
    joinCorner(last, 0, kPreviousInRow, kNextRow, kNextRowPreviousInRow);
    joinCorner(last, last, kNextInRow, kNextRow, kNextRowNextInRow);
}

void Terrain::MatchAllChunkEdges()
{
    for (u32 i = 0; i < chunks.count; ++i)
        MatchChunkEdges(i);
}

bool Terrain::BuildRectangleVertices(const Vector2 &centre, const Vector2 &size,
                                     Array<TerrainRectangleVertex, kMemTerrain> &vertices) const
{
    vertices.Clear(false);
    const f32 halfZ = size.x * 0.5f;
    const f32 halfX = size.y * 0.5f;
    // x offset, z offset and corner pair of each vertex.
    const f32 corners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    for (u32 i = 0; i < 4; ++i)
    {
        const u32 at = vertices.AddEmpty(false);
        if (at == kNoIndex)
            break;
        TerrainRectangleVertex &vertex = vertices.items[at];
        vertex.position = {centre.y + corners[i][1] * halfX, 0.0f, centre.x + corners[i][0] * halfZ};
        vertex.corner = {corners[i][0], corners[i][1]};
    }
    return vertices.count != 0;
}
