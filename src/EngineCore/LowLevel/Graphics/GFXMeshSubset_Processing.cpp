// GFXMeshSubset: geometry processing: vertex comparison and welding, expansion of indexed
// vertices, face and smooth normals, box texture coordinates, tangents, morphing and the
// removal of unused joint references.
#include <algorithm>
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset_Private.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using namespace GFXGeometry;

// Computes and tidies vertex data: it welds equal vertices, derives normals, texture coordinates
// and tangents, blends meshes and drops idle joints. Two searches find coinciding points: a list
// sorted by distance serves welding, and hashed cells serve the smoothing methods; each must be
// built before it is queried. Face normals and box mapping need separate vertices per triangle, so
// an indexed subset is expanded first, then indexed and welded again. Most methods work inside
// scoped locks, which must end before the buffer they hold is replaced.
bool DistanceKeys::Reserve(u32 count)
{
    sorted.Clear(false);
    keys.Clear(false);
    rank.Clear(false);
    // Room for all points is taken up front, so the later additions in Build and Sort need no
    // checks of their own. Zero points succeed without allocating.
    return !count || (sorted.SetCapacity(count) && keys.SetCapacity(count) && rank.SetCapacity(count));
}

void DistanceKeys::Sort()
{
    std::sort(sorted.items, sorted.items + sorted.count,
              [](const Entry &a, const Entry &b)
              { return a.key < b.key || (a.key == b.key && a.point < b.point); });
    // rank is the inverse of the sorted order: if the sorted points are 2, 0, 1, then rank[2] = 0,
    // rank[0] = 1 and rank[1] = 2. It is filled with zeros first because the second loop writes
    // its entries out of sequence.
    for (u32 at = 0; at < sorted.count; ++at)
        rank.Add(0);
    for (u32 at = 0; at < sorted.count; ++at)
        rank.items[sorted.items[at].point] = at;
}

namespace
{
// The cell is this much larger than the tolerance: a little over twice, so a match lies less
// than half a cell away, in the point's own cell or the neighbour on the side of the cell's
// middle the point lies on (the rounding of the float comparisons and of the cell arithmetic
// stays far inside the slack).
const double kCellSlack = 2.02;
// Cells past this many from 0 along an axis share the last one: far-flung points stay
// correct, only slower to match, and the neighbour arithmetic cannot overflow. The clamp
// keeps the order of points and never moves two apart, so neighbours stay neighbours.
const double kLastCell = 1099511627776.0; // 2^40

// A coordinate in cells; its whole part names the cell.
double CellValue(f32 value, double inverseCellSize)
{
    const double v = double(value) * inverseCellSize;
    if (!(v >= -kLastCell)) // far below, or not a number (such points match nothing anyway)
        return v < 0.0 ? -kLastCell : 0.0;
    return v > kLastCell ? kLastCell : v;
}

s64 CellCoordinate(f32 value, double inverseCellSize)
{
    // Rounds down rather than towards zero, otherwise cell 0 would be twice as wide as the others.
    // With tolerance 1e-4 a cell is 2.02e-4 wide, so 0.001 gives 4.95 and cell 4, while -0.0001
    // gives -0.495 and cell -1.
    return s64(std::floor(CellValue(value, inverseCellSize)));
}

u32 CellHash(s64 x, s64 y, s64 z)
{
    // Unsigned arithmetic wraps by definition, so negative coordinates are fine here. Each axis
    // has its own multiplier, which tells (1, 2, 3) from (3, 2, 1). The right shifts bring high
    // bits down, because SlotOf keeps only the low bits selected by mask.
    u64 h = u64(x) * 0x9E3779B97F4A7C15ull;
    h ^= u64(y) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
    h ^= u64(z) * 0x165667B19E3779F9ull + (h >> 32);
    return u32(h ^ (h >> 31));
}
} // namespace

// Empties everything, so one object can be built again. There can be no more cells than points,
// and a gathering visits each cell once, so count entries suffice for every list. With no points
// there is no slot table at all, which is fine as long as SlotOf is not called.
bool PositionCells::Reserve(u32 count)
{
    for (Array<u32, kMemMeshes> *list : {&slots, &cellOfPoint, &members, &candidates, &matched})
        list->Clear(false);
    memberPositions.Clear(false);
    candidatePositions.Clear(false);
    matches.Clear(false);
    cells.Clear(false);
    mask = 0;
    if (!count)
        return true;
    for (Array<u32, kMemMeshes> *list : {&cellOfPoint, &members, &candidates, &matched})
    {
        if (!list->SetCapacity(count))
            return false;
    }
    return memberPositions.SetCapacity(count) && candidatePositions.SetCapacity(count) &&
           matches.SetCapacity(count) && cells.SetCapacity(count) && Rehash(16);
}

// The tolerance must be above zero, as it is divided by. A tolerance of 1e-4 gives 1 / 2.02e-4,
// about 4950 cells per unit; doubles keep the fraction within a cell meaningful for large
// coordinates.
void PositionCells::SetScale(f32 toleranceOfMatch, const Vector3 *distanceCorner)
{
    tolerance = toleranceOfMatch;
    inverseCellSize = 1.0 / (double(tolerance) * kCellSlack);
    byDistance = distanceCorner != nullptr;
    corner = byDistance ? *distanceCorner : Vector3{0.0f, 0.0f, 0.0f};
}

bool PositionCells::AddPoint(const Vector3 &p)
{
    // The table stays at most half full, and only as large as the cells need, so that it
    // stays in the caches.
    if (2 * (cells.count + 1) > mask + 1 && !Rehash(2 * (mask + 1)))
        return false;
    const s64 x = CellCoordinate(p.x, inverseCellSize);
    const s64 y = CellCoordinate(p.y, inverseCellSize);
    const s64 z = CellCoordinate(p.z, inverseCellSize);
    const u32 slot = SlotOf(x, y, z);
    // New cells are numbered in the order their first points arrive, which does not depend on the
    // hash. ForEachPoint walks them in that order.
    if (slots.items[slot] == kEmpty)
        slots.items[slot] = cells.Add({x, y, z, 0, 0});
    ++cells.items[slots.items[slot]].count;
    cellOfPoint.Add(slots.items[slot]);
    return true;
}

// Turns the counts into starting places by a running sum: counts 2, 3, 1 give first = 0, 2, 5.
// Build then uses first + count as the next free place of a cell, which is why the counts restart
// at 0 and end at their old values.
void PositionCells::PlaceMembers()
{
    u32 next = 0;
    for (u32 cell = 0; cell < cells.count; ++cell)
    {
        cells.items[cell].first = next;
        next += cells.items[cell].count;
        cells.items[cell].count = 0;
    }
    // Placeholders give both lists their full length, since Build writes members by place and not
    // in sequence.
    for (u32 i = 0; i < next; ++i)
    {
        members.Add(0);
        memberPositions.Add({0.0f, 0.0f, 0.0f});
    }
}

// The new table is allocated before the old one is given up, so a failure leaves the cells usable.
// Cells keep their numbers and only the slots pointing to them change, so cellOfPoint stays valid.
bool PositionCells::Rehash(u32 slotCount)
{
    Array<u32, kMemMeshes> grown;
    if (!grown.SetCapacity(slotCount))
        return false;
    for (u32 slot = 0; slot < slotCount; ++slot)
        grown.Add(kEmpty);
    slots.Swap(grown);
    // The mask must match the new table before the first SlotOf call below, which probes with it.
    mask = slotCount - 1;
    for (u32 cell = 0; cell < cells.count; ++cell)
    {
        const Cell &c = cells.items[cell];
        slots.items[SlotOf(c.x, c.y, c.z)] = cell;
    }
    return true;
}

u32 PositionCells::SlotOf(s64 x, s64 y, s64 z) const
{
    // Linear probing: a taken slot sends the search to the next one, wrapping round at the end.
    // Cells are never taken out singly, so an empty slot proves that the cell does not exist.
    for (u32 slot = CellHash(x, y, z) & mask;; slot = (slot + 1) & mask)
    {
        const u32 cell = slots.items[slot];
        if (cell == kEmpty ||
            (cells.items[cell].x == x && cells.items[cell].y == y && cells.items[cell].z == z))
            return slot;
    }
}

void PositionCells::GatherAround(u32 cell)
{
    candidates.Clear(false);
    candidatePositions.Clear(false);
    const Cell own = cells.items[cell];
    // The sides of the cell's middle its members lie on, per axis: a member below the
    // middle finds its matches in this cell and the one below, one above in this one and
    // the one above.
    bool below[3] = {false, false, false}, above[3] = {false, false, false};
    for (u32 m = own.first; m < own.first + own.count; ++m)
    {
        const Vector3 &p = memberPositions.items[m];
        const f32 coordinates[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a)
        {
            // The fraction tells the side: 4.95 lies above the middle of cell 4, so its matches
            // can also be in cell 5, but not in cell 3.
            const double v = CellValue(coordinates[a], inverseCellSize);
            (v - std::floor(v) < 0.5 ? below : above)[a] = true;
        }
    }
    // Members on a single side of every axis need 2 * 2 * 2 = 8 cells; members on both sides of
    // every axis need all 27. The own cell is always in the range, because dx, dy and dz each pass
    // through 0.
    for (s64 dx = below[0] ? -1 : 0; dx <= (above[0] ? 1 : 0); ++dx)
        for (s64 dy = below[1] ? -1 : 0; dy <= (above[1] ? 1 : 0); ++dy)
            for (s64 dz = below[2] ? -1 : 0; dz <= (above[2] ? 1 : 0); ++dz)
            {
                const u32 near = slots.items[SlotOf(own.x + dx, own.y + dy, own.z + dz)];
                if (near == kEmpty)
                    continue;
                const Cell &c = cells.items[near];
                for (u32 m = c.first; m < c.first + c.count; ++m)
                {
                    candidates.Add(members.items[m]);
                    candidatePositions.Add(memberPositions.items[m]);
                }
            }
}

// The gathered cells hold more than the matches of one position, so every candidate is tested
// here. Without a corner all keys are 0 and the sort falls back to the point numbers. The fixed
// order matters to callers that add up normals, since a float sum depends on the order of its
// terms.
void PositionCells::CollectMatches(const Vector3 &at)
{
    matches.Clear(false);
    matched.Clear(false);
    for (u32 c = 0; c < candidates.count; ++c)
    {
        const Vector3 &p = candidatePositions.items[c];
        if (Within(p, at, tolerance))
            matches.Add({candidates.items[c], byDistance ? (p - corner).GetLength() : 0.0f});
    }
    std::sort(matches.items, matches.items + matches.count,
              [](const Match &a, const Match &b)
              { return a.key < b.key || (a.key == b.key && a.point < b.point); });
    for (u32 m = 0; m < matches.count; ++m)
        matched.Add(matches.items[m].point);
}

namespace
{
// Must stay well below DistanceKeys::kTolerance: points within 1e-4 on each axis are at most about
// 1.73e-4 apart, so their distances from the corner differ by no more than that and the key search
// with 1e-3 finds them.
const f32 kPositionTolerance = 1e-4f;
const f32 kNormalTolerance = 1e-3f;
const f32 kTexCoordTolerance = 1e-3f;
// A distance in position units, not an angle: SmoothNormalsByAngle uses it to decide which
// vertices share a place.
const f32 kAngleTolerance = 1e-5f;

// What the comparison of each layout looks at.
enum CompareBits : u8
{
    kComparePosition = 0x01,
    kCompareNormal = 0x02,
    kCompareTexCoord0 = 0x04,
    kCompareTexCoord1 = 0x08,
    kCompareColor = 0x10,
    kCompareSkin = 0x20,
    // Vertices of this layout are never equal.
    kCompareNever = 0x80,
};

u8 CompareRule(u8 format)
{
    // A format without a case here falls to kCompareNever, so welding merges none of its vertices.
    // Formats 3 and 7 are compared without their position.
    switch (format)
    {
    case 1:
    case 17:
        return kComparePosition | kCompareNormal | kCompareTexCoord0;
    case 2:
        return kComparePosition | kCompareNormal | kCompareTexCoord0 | kCompareSkin;
    case 3:
        return kCompareColor;
    case 5:
    case 19:
        return kComparePosition | kCompareColor;
    case 6:
    case 16:
        return kComparePosition | kCompareColor | kCompareTexCoord0;
    case 7:
        return kCompareTexCoord0;
    case 9:
        return kComparePosition | kCompareNormal | kCompareTexCoord0 | kCompareTexCoord1;
    case 10:
        return kComparePosition | kCompareNormal | kCompareTexCoord0 | kCompareTexCoord1 | kCompareSkin;
    default:
        return kCompareNever;
    }
}

bool Within2(const u8 *a, const u8 *b, s8 offset, f32 t)
{
    // The bytes are copied out because a vertex component need not be aligned for floats. A
    // coordinate that is not a number fails the test, even against itself.
    f32 va[2], vb[2];
    std::memcpy(va, a + offset, sizeof(va));
    std::memcpy(vb, b + offset, sizeof(vb));
    return std::fabs(va[0] - vb[0]) < t && std::fabs(va[1] - vb[1]) < t;
}

bool SameBytes(const u8 *a, const u8 *b, s8 offset)
{
    // An exact test of four bytes without tolerance: one step of difference in a single byte keeps
    // two vertices apart.
    return std::memcmp(a + offset, b + offset, 4) == 0;
}

// A read lock of the whole buffer, released on scope exit.
template <typename Buffer> class ScopedLock
{
  public:
    // The mode is the caller's choice, so write locks are held this way too. A null buffer is
    // accepted and simply leaves the lock not held, which lets callers pass an optional index
    // buffer.
    ScopedLock(Buffer *buffer, u8 mode) : held(buffer && buffer->Lock(mode, 0, 0, 0) ? buffer : nullptr) {}
    ~ScopedLock()
    {
        if (held)
            held->Unlock();
    }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;
    bool IsHeld() const { return held != nullptr; }
    // Only valid while IsHeld() is true, since it goes through the held pointer.
    u8 *Data() const { return held->GetLockPointer(); }

  private:
    Buffer *held;
};

// Every index below `limit`.
bool IndicesInRange(const u8 *indices, u8 indexSize, u32 count, u32 limit)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (ReadIndex(indices, indexSize, i) >= limit)
            return false;
    }
    // An empty index list passes.
    return true;
}
} // namespace

namespace
{
// The comparison of one buffer's vertices, its layout's rule resolved once.
class VertexComparer
{
  public:
    explicit VertexComparer(const GFXVertexBuffer &buffer)
        : VertexComparer(buffer.GetData(), buffer.GetFormat())
    {
    }
    // Vertices of the layout `format` at `vertices`.
    VertexComparer(const u8 *vertices, u8 format)
        : data(vertices), rule(vertices ? CompareRule(format) : u8(kCompareNever)),
          layout(GFXVertexFormat::Get(format))
    {
    }
    // Vertices a and b, both below the vertex count.
    bool Equal(u32 a, u32 b) const
    {
        // This also covers a null vertex pointer, which the constructor maps to the same rule, so
        // data is not read below.
        if (rule & kCompareNever)
            return false;
        const u8 *va = data + size_t(a) * layout.stride;
        const u8 *vb = data + size_t(b) * layout.stride;
        const s8 *at = layout.offsets;
        if ((rule & kComparePosition) && !Within(ReadVector3(va, at[kGFXVertexPosition]),
                                                 ReadVector3(vb, at[kGFXVertexPosition]), kPositionTolerance))
            return false;
        if ((rule & kCompareColor) && !SameBytes(va, vb, at[kGFXVertexColor]))
            return false;
        if ((rule & kCompareNormal) && !Within(ReadVector3(va, at[kGFXVertexNormal]),
                                               ReadVector3(vb, at[kGFXVertexNormal]), kNormalTolerance))
            return false;
        if ((rule & kCompareTexCoord0) && !Within2(va, vb, at[kGFXVertexTexCoord0], kTexCoordTolerance))
            return false;
        if ((rule & kCompareTexCoord1) && !Within2(va, vb, at[kGFXVertexTexCoord1], kTexCoordTolerance))
            return false;
        // Skinned vertices must agree exactly in weights and joint indices. Equal influences
        // stored in a different order count as different.
        return !(rule & kCompareSkin) ||
               (SameBytes(va, vb, at[kGFXVertexWeights]) && SameBytes(va, vb, at[kGFXVertexIndices]));
    }

  private:
    // Borrowed: the vertices must outlive the comparer. They are read at each call, so changes
    // made in between are seen, which the compaction in WeldLocked relies on.
    const u8 *data;
    u8 rule;
    const GFXVertexFormat &layout;
};

// Welding under the locks of both buffers; `kept` receives the vertices that stay.
bool WeldLocked(GFXVertexBuffer *vertexBuffer, GFXIndexBuffer *indexBuffer, const Vector3 &corner, u32 &kept)
{
    u8 *indices = indexBuffer->GetLockPointer();
    const u8 indexSize = indexBuffer->GetIndexSize();
    const u32 indexCount = indexBuffer->GetIndexCount();
    u8 *vertices = vertexBuffer->GetLockPointer();
    const u32 n = vertexBuffer->GetVertexCount();
    const u8 stride = vertexBuffer->GetStride();
    const s8 positionOffset = vertexBuffer->GetComponentOffset(kGFXVertexPosition);
    // This and the allocation check below are the failing exits, and both come before the first
    // write, so a failed weld leaves both buffers as they were.
    if (positionOffset < 0 || !IndicesInRange(indices, indexSize, indexCount, n))
        return false;

    // The shortcut rewrites one index position per match; it holds only while the list
    // is 0..n-1, so equal counts alone do not take it.
    bool identity = indexCount == n;
    for (u32 i = 0; identity && i < n; ++i)
        identity = ReadIndex(indices, indexSize, i) == i;

    DistanceKeys keys;
    Array<u32, kMemMeshes> remap;
    // The vertices in the order of their keys: the candidates of a vertex lie around it
    // there, so the comparisons read neighbouring bytes.
    Array<u8, kMemMeshes> inKeyOrder;
    if (!keys.Build(n, corner,
                    [&](u32 v) { return ReadVector3(vertices + size_t(v) * stride, positionOffset); }) ||
        !remap.SetCapacity(n) || !inKeyOrder.SetCapacity(n * stride))
        return false;
    // The bytes are written straight into the reserved memory, so inKeyOrder.count stays 0 and
    // only its items are used.
    for (u32 at = 0; at < n; ++at)
        std::memcpy(inKeyOrder.items + size_t(at) * stride, vertices + size_t(keys.GetPointAt(at)) * stride,
                    stride);

    const VertexComparer comparer(*vertexBuffer);
    // Takes ranks, not vertex numbers, because its bytes lie in key order; comparer is the one for
    // vertex numbers.
    const VertexComparer sortedComparer(inKeyOrder.items, vertexBuffer->GetFormat());
    // Each vertex in turn becomes the target of its equals. With vertices 0 and 1 equal and
    // indices 0, 1, 2, target 0 gives 0, 0, 2 and target 1 then gives 1, 1, 2. The last vertex
    // needs no turn, as an earlier equal has already compared itself with it.
    for (u32 i = 0; i + 1 < n; ++i)
    {
        const u32 rankOfI = keys.GetRank(i);
        keys.ForEachCandidate(i,
                              [&](u32 c, u32 rankOfC)
                              {
                                  // i matches itself too: that takes back the place an earlier
                                  // target gave away, so the latest target holds the group.
                                  if (!sortedComparer.Equal(rankOfI, rankOfC))
                                      return;
                                  if (identity)
                                  {
                                      WriteIndex(indices, indexSize, c, i);
                                      return;
                                  }
                                  // Without the shortcut every match scans the whole index list,
                                  // so meshes with many matches pay for it here.
                                  for (u32 k = 0; k < indexCount; ++k)
                                  {
                                      if (ReadIndex(indices, indexSize, k) == c)
                                          WriteIndex(indices, indexSize, k, i);
                                  }
                              });
    }

    // remap[v]: 1 when some index refers to v; then the new place of each such vertex.
    for (u32 v = 0; v < n; ++v)
        remap.Add(0);
    // Continuing with indices 1, 1, 2: vertices 1 and 2 are marked, receive places 0 and 1, and
    // the indices end as 0, 0, 1. Vertices that no index uses, even before welding, vanish as
    // well.
    for (u32 k = 0; k < indexCount; ++k)
        remap.items[ReadIndex(indices, indexSize, k)] = 1;
    u32 referenced = 0;
    for (u32 v = 0; v < n; ++v)
    {
        if (!remap.items[v])
            continue;
        // Vertex v moves down to `referenced` (never up, so the copy runs forward safely).
        if (referenced != v && !comparer.Equal(referenced, v))
            std::memcpy(vertices + size_t(referenced) * stride, vertices + size_t(v) * stride, stride);
        // From here the entry means the new place and no longer the mark. The scan goes upwards
        // and does not return to v, so one list can serve both uses.
        remap.items[v] = referenced++;
    }
    for (u32 k = 0; k < indexCount; ++k)
        WriteIndex(indices, indexSize, k, remap.items[ReadIndex(indices, indexSize, k)]);
    kept = referenced;
    return true;
}

} // namespace

// Both numbers are checked against the vertex count before anything is read. Under a layout that
// is never equal, a vertex does not even equal itself.
bool GFXMeshSubset::VerticesEqual(const GFXVertexBuffer &buffer, u32 a, u32 b)
{
    const VertexComparer comparer(buffer);
    return a < buffer.GetVertexCount() && b < buffer.GetVertexCount() && comparer.Equal(a, b);
}

// Merges equal vertices, shortens the vertex buffer to those still used and renumbers the indices.
// Two indices or fewer are left alone and count as success. Vertex numbers change, so numbers held
// elsewhere no longer fit.
bool GFXMeshSubset::WeldVertices()
{
    if (!indexBuffer)
        return false;
    const u32 indexCount = indexBuffer->GetIndexCount();
    if (indexCount <= 2)
        return true;
    // WeldLocked measures its sorting keys from box.min, so the box is refreshed first.
    ComputeBoundingBox();
    bool welded = true;
    if (indexBuffer->Lock(kGFXLockReadWrite, 0, 0, 0))
    {
        if (vertexBuffer && vertexBuffer->Lock(kGFXLockReadWrite, 0, 0, 0))
        {
            u32 kept = 0;
            welded = WeldLocked(vertexBuffer, indexBuffer, box.min, kept);
            vertexBuffer->Unlock();
            // Cut only after the unlock; by then all indices have been renumbered to lie below
            // kept.
            if (welded)
                vertexBuffer->Resize(kept);
        }
        indexBuffer->Unlock();
    }
    if (!welded)
        return false;
    indexBuffer->Optimize(primitiveType == kTriangleList);
    return true;
}

// Gives every index its own vertex and drops the index buffer. A quad of 4 vertices and 6 indices
// becomes 6 vertices, with 0, 1, 2 as its first triangle. If it gives up, the subset keeps its
// index buffer, and that is how a caller can tell.
void GFXMeshSubset::ExpandIndexedVertices()
{
    if (!vertexBuffer || !indexBuffer || primitiveType != kTriangleList || !vertexBuffer->GetVertexCount())
        return;
    const u32 count = indexBuffer->GetIndexCount();
    GFXVertexBuffer *expanded = nullptr;
    if (!GFXVertexBuffer::Create(vertexBuffer->GetFormat(), vertexBuffer->GetUsage(), 0, count, &expanded))
    {
        if (expanded)
            expanded->Release();
        return;
    }
    bool copied = false;
    {
        // The inner scope ends the three locks before SetVertexBuffer and SetIndexBuffer replace
        // the buffers they refer to.
        ScopedLock<GFXVertexBuffer> to(expanded, kGFXLockWrite);
        ScopedLock<GFXVertexBuffer> from(vertexBuffer, kGFXLockRead);
        ScopedLock<GFXIndexBuffer> indices(indexBuffer, kGFXLockRead);
        if (to.IsHeld() && from.IsHeld() && indices.IsHeld())
        {
            const u8 format = vertexBuffer->GetFormat();
            const bool known = format == 1 || format == 2 || format == 9 || format == 10;
            const u32 limit = vertexBuffer->GetVertexCount();
            const u8 stride = vertexBuffer->GetStride();
            copied = IndicesInRange(indices.Data(), indexBuffer->GetIndexSize(), count, limit);
            // The four layouts copied are exactly their listed components, so a vertex is
            // copied whole; other layouts stay zero.
            for (u32 i = 0; copied && known && i < count; ++i)
            {
                const u32 source = ReadIndex(indices.Data(), indexBuffer->GetIndexSize(), i);
                std::memcpy(to.Data() + size_t(i) * stride, from.Data() + size_t(source) * stride, stride);
            }
        }
    }
    if (copied)
    {
        SetVertexBuffer(expanded);
        SetIndexBuffer(nullptr);
        // The reduced index buffers and the tangents follow the old vertex numbering, so they
        // cannot be kept with the new vertices.
        DestroyLODIndexBuffers();
        DestroyTangentBuffer();
    }
    expanded->Release();
}

// Writes one flat normal per triangle. Expansion is needed because a shared vertex can hold only
// one normal; the weld at the end rejoins the corners that still agree. A cube's 12 triangles
// become 36 vertices and return to 24, four per side, provided their other compared components
// match.
bool GFXMeshSubset::ComputeFaceNormals()
{
    if (!vertexBuffer || primitiveType != kTriangleList || !vertexBuffer->HasComponent(kGFXVertexNormal) ||
        !vertexBuffer->HasComponent(kGFXVertexPosition))
        return false;
    if (!vertexBuffer->GetVertexCount())
        return true;
    // Remembered now, because a successful expansion clears indexBuffer.
    const bool wasIndexed = indexBuffer != nullptr;
    if (wasIndexed)
        ExpandIndexedVertices();
    {
        ScopedLock<GFXIndexBuffer> indices(indexBuffer, kGFXLockRead);
        if (indexBuffer && !indices.IsHeld())
        {
            CreateSequentialIndexBuffer();
            WeldVertices();
            return true;
        }
        ScopedLock<GFXVertexBuffer> vertices(vertexBuffer, kGFXLockReadWrite);
        if (vertices.IsHeld())
        {
            const u32 n = vertexBuffer->GetVertexCount();
            const u8 stride = vertexBuffer->GetStride();
            const s8 position = vertexBuffer->GetComponentOffset(kGFXVertexPosition);
            const s8 normal = vertexBuffer->GetComponentOffset(kGFXVertexNormal);
            const u8 indexSize = indexBuffer ? indexBuffer->GetIndexSize() : 0;
            const u32 corners = indexBuffer ? indexBuffer->GetIndexCount() : n;
            if (indexBuffer && !IndicesInRange(indices.Data(), indexSize, corners, n))
                return false;
            u8 *data = vertices.Data();
            // The bound t + 2 leaves out an incomplete last triangle, whose vertices keep their
            // normals.
            for (u32 t = 0; t + 2 < corners; t += 3)
            {
                u32 v[3];
                Vector3 c[3];
                for (u32 k = 0; k < 3; ++k)
                {
                    // Indices are still used when the expansion was not carried out; a vertex
                    // shared by triangles then ends with the normal of the last one.
                    v[k] = indexBuffer ? ReadIndex(indices.Data(), indexSize, t + k) : t + k;
                    c[k] = ReadVector3(data + size_t(v[k]) * stride, position);
                }
                const Vector3 face = FaceNormal(c[0], c[1], c[2]);
                for (u32 k = 0; k < 3; ++k)
                    WriteVector3(data + size_t(v[k]) * stride, normal, face);
            }
        }
    }
    if (wasIndexed)
    {
        CreateSequentialIndexBuffer();
        WeldVertices();
    }
    return true;
}

// Computes a smooth normal for every vertex without writing to the buffer. It works on triangle
// corners, so faces meeting at a place are averaged even if they use different vertices, across
// seams and hard edges alike. out must arrive empty, because normals are appended and then
// addressed by vertex number.
bool GFXMeshSubset::BuildSmoothNormals(Array<Vector3, kMemMeshes> &out)
{
    if (!vertexBuffer || primitiveType != kTriangleList)
        return false;
    const u32 n = vertexBuffer->GetVertexCount();
    if (n &&
        (!vertexBuffer->HasComponent(kGFXVertexNormal) || !vertexBuffer->HasComponent(kGFXVertexPosition)))
        return false;
    ComputeBoundingBox();
    ScopedLock<GFXIndexBuffer> indices(indexBuffer, kGFXLockRead);
    ScopedLock<GFXVertexBuffer> vertices(vertexBuffer, kGFXLockRead);
    if ((indexBuffer && !indices.IsHeld()) || (n && !vertices.IsHeld()))
        return false;
    const u8 indexSize = indexBuffer ? indexBuffer->GetIndexSize() : 0;
    const u32 cornerCount = indexBuffer ? indexBuffer->GetIndexCount() : n;
    if (indexBuffer && !IndicesInRange(indices.Data(), indexSize, cornerCount, n))
        return false;
    // With no vertices data stays null, but it is not read: the checks above leave no corners in
    // that case.
    const u8 *data = n ? vertices.Data() : nullptr;
    const u8 stride = vertexBuffer->GetStride();
    const s8 position = vertexBuffer->GetComponentOffset(kGFXVertexPosition);
    const s8 normal = vertexBuffer->GetComponentOffset(kGFXVertexNormal);
    auto vertexOf = [&](u32 j) { return indexBuffer ? ReadIndex(indices.Data(), indexSize, j) : j; };
    auto cornerPosition = [&](u32 j) { return ReadVector3(data + size_t(vertexOf(j)) * stride, position); };

    // The face normal of every corner (a partial last triangle has none).
    Array<Vector3, kMemMeshes> faces;
    Array<Vector3, kMemMeshes> values;
    PositionCells cells;
    if (!faces.SetCapacity(cornerCount) || !values.SetCapacity(cornerCount) || !out.SetCapacity(n) ||
        !cells.Build(cornerCount, kPositionTolerance, &box.min, cornerPosition))
        return false;
    for (u32 first = 0; first < cornerCount; first += 3)
    {
        // One normal for the triangle's three corners.
        const Vector3 face =
            first + 2 < cornerCount
                ? FaceNormal(cornerPosition(first), cornerPosition(first + 1), cornerPosition(first + 2))
                : Vector3{0.0f, 0.0f, 0.0f};
        for (u32 j = first; j < first + 3 && j < cornerCount; ++j)
            faces.Add(face);
    }
    // Filled in advance because the cells deliver the corners in their own order.
    for (u32 k = 0; k < cornerCount; ++k)
        values.Add({0.0f, 0.0f, 0.0f});
    cells.ForEachPoint(
        [&](u32 k, const u32 *matches, u32 matchCount)
        {
            // Face normals have unit length, so each triangle counts once whatever its area. Two
            // coplanar triangles facing z and one facing x add up to (1, 0, 2), normalized to
            // about (0.447, 0, 0.894).
            Vector3 sum = {0.0f, 0.0f, 0.0f};
            for (u32 m = 0; m < matchCount; ++m)
                sum += faces.items[matches[m]];
            values.items[k] = sum.GetNormalized();
        });
    // Vertices no corner uses keep their normal.
    for (u32 v = 0; v < n; ++v)
        out.Add(ReadVector3(data + size_t(v) * stride, normal));
    // Corners using the same vertex have the same position, hence the same matches and sum, so it
    // does not matter which of them writes last.
    for (u32 j = 0; j < cornerCount; ++j)
        out.items[vertexOf(j)] = values.items[j];
    return true;
}

// The normals are complete before the write lock is taken, and the read locks of
// BuildSmoothNormals have ended by then. If building fails, the vertices stay untouched.
bool GFXMeshSubset::ComputeSmoothNormals()
{
    Array<Vector3, kMemMeshes> normals;
    if (!BuildSmoothNormals(normals))
        return false;
    ScopedLock<GFXVertexBuffer> vertices(vertexBuffer, kGFXLockWrite);
    if (vertices.IsHeld())
    {
        const u8 stride = vertexBuffer->GetStride();
        const s8 normal = vertexBuffer->GetComponentOffset(kGFXVertexNormal);
        for (u32 v = 0; v < normals.count; ++v)
            WriteVector3(vertices.Data() + size_t(v) * stride, normal, normals.items[v]);
    }
    return true;
}

// Averages the normals of vertices at one place, but only those within angle, in radians, of the
// vertex's own normal. The stored normals should have unit length, since their dot product is
// compared with the cosine. An angle of zero or less changes nothing and succeeds.
bool GFXMeshSubset::SmoothNormalsByAngle(f32 angle)
{
    if (!vertexBuffer)
        return false;
    const u32 n = vertexBuffer->GetVertexCount();
    if (!n || angle <= 0.0f)
        return true;
    if (!vertexBuffer->HasComponent(kGFXVertexNormal) || !vertexBuffer->HasComponent(kGFXVertexPosition))
        return false;
    // A larger angle gives a smaller cosine, so the later test is "at least": 60 degrees, about
    // 1.047 radians, gives 0.5.
    const f32 threshold = std::cos(angle);
    ScopedLock<GFXVertexBuffer> vertices(vertexBuffer, kGFXLockReadWrite);
    if (!vertices.IsHeld())
        return true;
    u8 *data = vertices.Data();
    const u8 stride = vertexBuffer->GetStride();
    const s8 position = vertexBuffer->GetComponentOffset(kGFXVertexPosition);
    const s8 normal = vertexBuffer->GetComponentOffset(kGFXVertexNormal);
    Array<Vector3, kMemMeshes> normals;
    PositionCells cells;
    if (!normals.SetCapacity(n) ||
        !cells.Build(n, kAngleTolerance, nullptr,
                     [&](u32 v) { return ReadVector3(data + size_t(v) * stride, position); }))
        return false;
    // The sums read this copy because the buffer is overwritten during the walk; otherwise later
    // vertices would average normals that were already smoothed.
    for (u32 v = 0; v < n; ++v)
        normals.Add(ReadVector3(data + size_t(v) * stride, normal));
    cells.ForEachPoint(
        [&](u32 j, const u32 *matches, u32 matchCount)
        {
            const Vector3 own = normals.items[j];
            Vector3 sum = {0.0f, 0.0f, 0.0f};
            for (u32 m = 0; m < matchCount; ++m)
            {
                // Each vertex judges by its own normal, so results at one place may differ. For
                // normals at 0, 40 and 80 degrees and a limit of 60, they become 20, 40 and 60
                // degrees.
                if (own.Dot(normals.items[matches[m]]) >= threshold)
                    sum += normals.items[matches[m]];
            }
            WriteVector3(data + size_t(j) * stride, normal, sum.GetNormalized());
        });
    return true;
}

// Averages the stored vertex normals at each place with no angle limit. Unlike BuildSmoothNormals
// it ignores the triangles, so each vertex at a place counts once, however many triangles use it,
// and any primitive type is accepted.
bool GFXMeshSubset::SmoothNormalsAtSharedPositions()
{
    if (!vertexBuffer)
        return false;
    const u32 n = vertexBuffer->GetVertexCount();
    if (!n)
        return true;
    if (!vertexBuffer->HasComponent(kGFXVertexNormal) || !vertexBuffer->HasComponent(kGFXVertexPosition))
        return false;
    ComputeBoundingBox();
    ScopedLock<GFXVertexBuffer> vertices(vertexBuffer, kGFXLockReadWrite);
    if (!vertices.IsHeld())
        return true;
    u8 *data = vertices.Data();
    const u8 stride = vertexBuffer->GetStride();
    const s8 position = vertexBuffer->GetComponentOffset(kGFXVertexPosition);
    const s8 normal = vertexBuffer->GetComponentOffset(kGFXVertexNormal);
    auto positionOf = [&](u32 v) { return ReadVector3(data + size_t(v) * stride, position); };
    Array<Vector3, kMemMeshes> normals;
    PositionCells cells;
    if (!normals.SetCapacity(n) || !cells.Build(n, kPositionTolerance, &box.min, positionOf))
        return false;
    // Copied before the walk for the same reason as in SmoothNormalsByAngle: writes must not feed
    // later sums.
    for (u32 v = 0; v < n; ++v)
        normals.Add(ReadVector3(data + size_t(v) * stride, normal));
    cells.ForEachPoint(
        [&](u32 j, const u32 *matches, u32 matchCount)
        {
            Vector3 sum = {0.0f, 0.0f, 0.0f};
            for (u32 m = 0; m < matchCount; ++m)
                sum += normals.items[matches[m]];
            WriteVector3(data + size_t(j) * stride, normal, sum.GetNormalized());
        });
    return true;
}

// Projects each triangle along the axis its normals favour and takes the two remaining
// coordinates, times scale, as texture coordinates. The stored normals choose the axis, so they
// must be up to date. Corners that receive different coordinates stay separate in the final weld.
bool GFXMeshSubset::ComputeBoxTexCoords(f32 scale)
{
    if (!vertexBuffer || !vertexBuffer->GetVertexCount() || primitiveType != kTriangleList)
        return false;
    if (!vertexBuffer->HasComponent(kGFXVertexPosition) || !vertexBuffer->HasComponent(kGFXVertexNormal) ||
        !vertexBuffer->HasComponent(kGFXVertexTexCoord0))
        return false;
    const bool wasIndexed = indexBuffer != nullptr;
    if (wasIndexed)
        ExpandIndexedVertices();
    {
        ScopedLock<GFXVertexBuffer> vertices(vertexBuffer, kGFXLockReadWrite);
        if (vertices.IsHeld())
        {
            u8 *data = vertices.Data();
            const u32 n = vertexBuffer->GetVertexCount();
            const u8 stride = vertexBuffer->GetStride();
            const s8 position = vertexBuffer->GetComponentOffset(kGFXVertexPosition);
            const s8 normal = vertexBuffer->GetComponentOffset(kGFXVertexNormal);
            const s8 texCoord = vertexBuffer->GetComponentOffset(kGFXVertexTexCoord0);
            for (u32 i = 0; i < n; i += 3)
            {
                const u32 last = std::min(i + 3, n);
                // The normals are summed over the triangle so that its corners share one
                // projection; choosing per vertex could stretch the texture across it. One or two
                // leftover vertices at the end form a group of their own.
                Vector3 s = {0.0f, 0.0f, 0.0f};
                for (u32 v = i; v < last; ++v)
                    s += ReadVector3(data + size_t(v) * stride, normal);
                const f32 ax = std::fabs(s.x), ay = std::fabs(s.y), az = std::fabs(s.z);
                for (u32 v = i; v < last; ++v)
                {
                    u8 *vertex = data + size_t(v) * stride;
                    const Vector3 p = ReadVector3(vertex, position);
                    f32 uv[2];
                    // A normal sum of (0.3, 2.9, 0.1) favours y, so position (2, 5, 4) with scale
                    // 0.5 maps to (1, 2), taken from x and z. If x and y tie above z, y is chosen;
                    // a tie that includes z at the top uses x and y as coordinates.
                    if (ax > ay && ax > az)
                        uv[0] = p.y * scale, uv[1] = p.z * scale;
                    else if (ax > ay)
                        uv[0] = p.x * scale, uv[1] = p.y * scale;
                    else if (ay > az)
                        uv[0] = p.x * scale, uv[1] = p.z * scale;
                    else
                        uv[0] = p.x * scale, uv[1] = p.y * scale;
                    std::memcpy(vertex + texCoord, uv, sizeof(uv));
                }
            }
        }
    }
    if (wasIndexed)
    {
        CreateSequentialIndexBuffer();
        WeldVertices();
    }
    return true;
}

// Builds a buffer of four floats per vertex: a unit tangent and a sign for the bitangent.
// Directions are summed over the triangles at each vertex and then made perpendicular to its
// normal. The old tangent buffer is destroyed before the new one is created, so a later failure
// leaves the subset without tangents.
bool GFXMeshSubset::ComputeTangents()
{
    if (!vertexBuffer || primitiveType != kTriangleList || !vertexBuffer->HasComponent(kGFXVertexPosition) ||
        !vertexBuffer->HasComponent(kGFXVertexNormal) || !vertexBuffer->HasComponent(kGFXVertexTexCoord0))
        return false;
    const u32 n = vertexBuffer->GetVertexCount();
    if (!n)
        return true;
    DestroyTangentBuffer();
    GFXVertexBuffer *created = nullptr;
    if (!GFXVertexBuffer::Create(4, 0, 0, n, &created))
    {
        if (created)
            created->Release();
        return false;
    }
    bool result = false;
    {
        ScopedLock<GFXVertexBuffer> out(created, kGFXLockWrite);
        ScopedLock<GFXIndexBuffer> indices(indexBuffer, kGFXLockRead);
        ScopedLock<GFXVertexBuffer> vertices(vertexBuffer, kGFXLockRead);
        Array<Vector3, kMemMeshes> tan;
        Array<Vector3, kMemMeshes> bitan;
        const u8 indexSize = indexBuffer ? indexBuffer->GetIndexSize() : 0;
        const u32 corners = indexBuffer ? indexBuffer->GetIndexCount() : n;
        if (out.IsHeld() && (!indexBuffer || indices.IsHeld()) && vertices.IsHeld() && tan.SetCapacity(n) &&
            bitan.SetCapacity(n) && (!indexBuffer || IndicesInRange(indices.Data(), indexSize, corners, n)))
        {
            const u8 *data = vertices.Data();
            const u8 stride = vertexBuffer->GetStride();
            const s8 position = vertexBuffer->GetComponentOffset(kGFXVertexPosition);
            const s8 normal = vertexBuffer->GetComponentOffset(kGFXVertexNormal);
            const s8 texCoord = vertexBuffer->GetComponentOffset(kGFXVertexTexCoord0);
            for (u32 v = 0; v < n; ++v)
            {
                tan.Add({0.0f, 0.0f, 0.0f});
                bitan.Add({0.0f, 0.0f, 0.0f});
            }
            for (u32 t = 0; t + 2 < corners; t += 3)
            {
                u32 v[3];
                Vector3 p[3];
                f32 st[3][2];
                for (u32 k = 0; k < 3; ++k)
                {
                    v[k] = indexBuffer ? ReadIndex(indices.Data(), indexSize, t + k) : t + k;
                    p[k] = ReadVector3(data + size_t(v[k]) * stride, position);
                    std::memcpy(st[k], data + size_t(v[k]) * stride + texCoord, sizeof(st[k]));
                }
                const Vector3 x1 = p[1] - p[0], x2 = p[2] - p[0];
                const f32 du1 = st[1][0] - st[0][0], du2 = st[2][0] - st[0][0];
                const f32 dv1 = st[1][1] - st[0][1], dv2 = st[2][1] - st[0][1];
                // Twice the signed area of the triangle in texture space. Near zero the texture
                // directions are undefined, so r = 0 makes the triangle contribute nothing instead
                // of dividing by a tiny number.
                const f32 k = du1 * dv2 - du2 * dv1;
                const f32 r = std::fabs(k) < 1e-6f ? 0.0f : 1.0f / k;
                // For corners (0,0,0), (1,0,0), (0,1,0) with texture coordinates (0,0), (1,0),
                // (0,1), k is 1, sdir is (1,0,0) and tdir is (0,1,0). Lengths are kept, so
                // triangles with a more stretched texture weigh more in the sum.
                const Vector3 sdir = (x1 * dv2 - x2 * dv1) * r;
                const Vector3 tdir = (x2 * du1 - x1 * du2) * r;
                for (u32 c = 0; c < 3; ++c)
                {
                    tan.items[v[c]] += sdir;
                    bitan.items[v[c]] += tdir;
                }
            }
            for (u32 v = 0; v < n; ++v)
            {
                const Vector3 nv = ReadVector3(data + size_t(v) * stride, normal);
                const Vector3 t = tan.items[v];
                // Subtracting the part of t along the normal leaves the part in the surface,
                // assuming a unit normal.
                const Vector3 xyz = (t - nv * nv.Dot(t)).GetNormalized();
                // The sign records mirrored textures. In the example with normal (0,0,1), normal x
                // tangent is (0,1,0) and agrees with tdir, giving 1; with u negated the tangent
                // turns to (-1,0,0), the cross product opposes tdir and the sign is -1.
                const f32 tangent[4] = {xyz.x, xyz.y, xyz.z,
                                        nv.Cross(t).Dot(bitan.items[v]) < 0.0f ? -1.0f : 1.0f};
                std::memcpy(out.Data() + size_t(v) * 16, tangent, sizeof(tangent));
            }
            result = true;
        }
    }
    if (result)
        SetTangentBuffer(created);
    created->Release();
    return result;
}

// Tangent of a single triangle without the sign. No division by the texture area is made: it would
// affect only length and sign, normalizing removes the length, and the comparison with the face
// normal settles the sign.
Vector3 GFXMeshSubset::ComputeTriangleTangent(const Vector3 &p0, const Vector3 &p1, const Vector3 &p2, f32 s0,
                                              f32 t0, f32 s1, f32 t1, f32 s2, f32 t2)
{
    const Vector3 a = p0 - p1;
    const Vector3 b = p2 - p0;
    const Vector3 normal = b.Cross(a).GetNormalized();
    Vector3 tangent = (a * (t2 - t0) - b * (t0 - t1)).GetNormalized();
    const Vector3 bitangent = (a * (s2 - s0) - b * (s0 - s1)).GetNormalized();
    // For corners (0,0,0), (1,0,0), (0,1,0) mapped to (0,0), (1,0), (0,1), the raw tangent is
    // (-1,0,0) and the bitangent (0,1,0). Their cross product points against the normal (0,0,1),
    // so the tangent flips to (1,0,0), the direction of growing s.
    if (tangent.Cross(bitangent).Dot(normal) < 0.0f)
        tangent = -tangent;
    return tangent;
}

namespace
{
// The read side of a morph: a lock of its own, or the lock the written buffer already
// holds when both are one buffer (a second lock would replace the window).
class MorphSource
{
  public:
    MorphSource(GFXVertexBuffer *buffer, GFXVertexBuffer *written, const u8 *writtenData)
        : lock(buffer == written ? nullptr : buffer, kGFXLockRead),
          data(buffer == written ? writtenData : (lock.IsHeld() ? lock.Data() : nullptr))
    {
    }
    const u8 *Data() const { return data; }

  private:
    // Must be declared before data: members are initialized in order of declaration, and data is
    // read from this lock.
    ScopedLock<GFXVertexBuffer> lock;
    const u8 *data;
};

// The same component of three buffers, or none when one lacks it.
bool Offsets(GFXVertexComponent component, const GFXVertexBuffer *a, const GFXVertexBuffer *b,
             const GFXVertexBuffer *c, s8 out[3])
{
    out[0] = a->GetComponentOffset(component);
    out[1] = b->GetComponentOffset(component);
    out[2] = c->GetComponentOffset(component);
    return out[0] >= 0 && out[1] >= 0 && out[2] >= 0;
}
} // namespace

// Writes base + (target - base) * factor into this subset, with factor limited to 0..1, for as
// many vertices as all three have. The own values are no input unless the subset shares a buffer
// with base or target. A component that one of the three lacks is skipped, and the result is still
// true.
bool GFXMeshSubset::MorphVertices(const GFXMeshSubset *base, const GFXMeshSubset *target, f32 factor,
                                  bool positions, bool normals, bool tangents, f32 maxDistance)
{
    if (!vertexBuffer || !base || !target || !base->vertexBuffer || !target->vertexBuffer)
        return false;
    const u32 count = std::min({vertexBuffer->GetVertexCount(), base->vertexBuffer->GetVertexCount(),
                                target->vertexBuffer->GetVertexCount()});
    if (!count)
        return true;
    const f32 t = factor <= 0.0f ? 0.0f : std::min(factor, 1.0f);

    if (positions || normals)
    {
        ScopedLock<GFXVertexBuffer> own(vertexBuffer, kGFXLockReadWrite);
        u8 *data = own.IsHeld() ? own.Data() : nullptr;
        MorphSource from(base->vertexBuffer, vertexBuffer, data);
        MorphSource to(target->vertexBuffer, vertexBuffer, data);
        if (data && from.Data() && to.Data())
        {
            const GFXVertexBuffer *buffers[3] = {vertexBuffer, base->vertexBuffer, target->vertexBuffer};
            s8 at[3];
            auto vertexOf = [&](u32 which, u32 v) -> const u8 *
            {
                return (which == 0   ? data
                        : which == 1 ? from.Data()
                                     : to.Data()) +
                       size_t(v) * buffers[which]->GetStride();
            };
            auto written = [&](u32 v) { return data + size_t(v) * vertexBuffer->GetStride(); };
            if (positions && Offsets(kGFXVertexPosition, buffers[0], buffers[1], buffers[2], at))
            {
                for (u32 v = 0; v < count; ++v)
                {
                    const Vector3 p = ReadVector3(vertexOf(1, v), at[1]);
                    const Vector3 delta = ReadVector3(vertexOf(2, v), at[2]) - p;
                    Vector3 result = p + delta * t;
                    // A positive maxDistance replaces the factor for positions: the vertex moves
                    // from base towards target by at most that distance. From x = 2 to 6 with
                    // limit 1 it lands at 3; with limit 10 the ratio is capped at 1 and it lands
                    // on 6. A tiny delta is not divided by.
                    if (maxDistance > 0.0f)
                    {
                        const f32 d = delta.GetLength();
                        result = d < 1e-6f ? p : p + delta * std::min(maxDistance / d, 1.0f);
                    }
                    WriteVector3(written(v), at[0], result);
                }
            }
            if (normals && Offsets(kGFXVertexNormal, buffers[0], buffers[1], buffers[2], at))
            {
                for (u32 v = 0; v < count; ++v)
                {
                    const Vector3 nb = ReadVector3(vertexOf(1, v), at[1]);
                    // The blend is linear and not normalized: halfway between perpendicular unit
                    // normals the length is about 0.707.
                    WriteVector3(written(v), at[0], nb + (ReadVector3(vertexOf(2, v), at[2]) - nb) * t);
                }
            }
        }
    }

    // The flag decides whether a tangent buffer takes part; all three subsets need one, otherwise
    // tangents are left alone.
    GFXVertexBuffer *own = (flags & kFlagTangents) ? tangentBuffer : nullptr;
    GFXVertexBuffer *baseTangents = (base->flags & kFlagTangents) ? base->tangentBuffer : nullptr;
    GFXVertexBuffer *targetTangents = (target->flags & kFlagTangents) ? target->tangentBuffer : nullptr;
    if (tangents && own && baseTangents && targetTangents)
    {
        ScopedLock<GFXVertexBuffer> write(own, kGFXLockReadWrite);
        u8 *data = write.IsHeld() ? write.Data() : nullptr;
        MorphSource from(baseTangents, own, data);
        MorphSource to(targetTangents, own, data);
        const u32 tangentCount = std::min(
            {count, own->GetVertexCount(), baseTangents->GetVertexCount(), targetTangents->GetVertexCount()});
        // Format 4 is demanded of all three because the loop steps through them in fixed strides
        // of 16 bytes.
        if (data && from.Data() && to.Data() && own->GetFormat() == 4 && baseTangents->GetFormat() == 4 &&
            targetTangents->GetFormat() == 4)
        {
            for (u32 v = 0; v < tangentCount; ++v)
            {
                f32 a[4], b[4], out[4];
                std::memcpy(a, from.Data() + size_t(v) * 16, sizeof(a));
                std::memcpy(b, to.Data() + size_t(v) * 16, sizeof(b));
                for (u32 k = 0; k < 4; ++k)
                    out[k] = a[k] + (b[k] - a[k]) * t;
                std::memcpy(data + size_t(v) * 16, out, sizeof(out));
            }
        }
    }
    return true;
}

// Drops the joints that no vertex refers to with a weight above zero and renumbers the joint
// indices in the vertices to match. Both must change together, as the indices are positions in
// joints.
void GFXMeshSubset::RemoveUnusedJoints()
{
    if (!(flags & kFlagSkinned) || !vertexBuffer || !vertexBuffer->HasComponent(kGFXVertexWeights) ||
        !vertexBuffer->HasComponent(kGFXVertexIndices))
        return;
    ScopedLock<GFXVertexBuffer> vertices(vertexBuffer, kGFXLockReadWrite);
    if (!vertices.IsHeld())
        return;
    u8 *data = vertices.Data();
    const u32 n = vertexBuffer->GetVertexCount();
    const u8 stride = vertexBuffer->GetStride();
    const s8 weights = vertexBuffer->GetComponentOffset(kGFXVertexWeights);
    const s8 skinIndices = vertexBuffer->GetComponentOffset(kGFXVertexIndices);
    bool used[256] = {};
    for (u32 v = 0; v < n; ++v)
    {
        const u8 *vertex = data + size_t(v) * stride;
        for (u32 k = 0; k < 4; ++k)
        {
            // A slot with zero weight does not keep its joint alive, whatever index it holds.
            if (vertex[weights + k])
                used[vertex[skinIndices + k]] = true;
        }
    }
    // From the last idle entry to the first, so that each removal renumbers what follows.
    for (u32 u = joints.count % 256; u-- > 0;)
    {
        // used is addressed by the old numbers. That stays right because removing a higher joint
        // does not renumber those below it.
        if (used[u])
            continue;
        for (u32 v = 0; v < n; ++v)
        {
            u8 *index = data + size_t(v) * stride + skinIndices;
            for (u32 k = 0; k < 4; ++k)
            {
                // With joints 0 to 3 and only 0 and 3 used, removing 2 turns index 3 into 2, and
                // removing 1 turns it into 1. An index equal to u belongs to a slot without weight
                // and moves down too; 0 stays, since a byte would wrap to 255.
                if (index[k] >= u && index[k] != 0)
                    --index[k];
            }
        }
        joints.RemoveAt(u);
    }
}
