// Terrain: height, normal and segment queries over the chunk tree, and the chunk and curve
// point nearest to a position.
#include <cfloat>
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainGridCell.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

namespace
{
// Left squared because the nearest-chunk search only compares distances; the curve search takes
// the root itself where it needs a length.
f32 SquaredDistance(const Vector3 &a, const Vector3 &b)
{
    const Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
} // namespace

// ---- Heights and normals ----

bool Terrain::GetHeightAndNormal(f32 x, f32 z, f32 &height, Vector3 &normal) const
{
    // The height query also serves as the bounds test for the normal, so both outputs stay
    // untouched when the point is outside.
    if (!GetHeight(x, z, height))
        return false;
    normal = chunkTree.GetNormal(x, z, true);
    return true;
}

// The terrain's bounds are inclusive on all four sides. Only x and z matter, and `height` is
// written only on success.
bool Terrain::GetHeight(f32 x, f32 z, f32 &height) const
{
    // NaN fails every comparison, so it is outside too.
    if (!(x >= bounds.min.x && x <= bounds.max.x && z >= bounds.min.z && z <= bounds.max.z))
        return false;
    height = chunkTree.GetHeight(x, z, true);
    return true;
}

bool Terrain::GetNormal(f32 x, f32 z, Vector3 &normal) const
{
    // The height is needed only for the call and is thrown away.
    f32 height;
    return GetHeightAndNormal(x, z, height, normal);
}

bool Terrain::SampleHeightsOnCircle(const Vector3 &centre, f32 radius, u32 count,
                                    Array<Vector3> &points) const
{
    // Fewer than three points enclose no area; the array is left as it was. Otherwise the points
    // are appended after whatever it already holds.
    if (count < 3)
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        // Divides the full turn of 2 pi into `count` equal steps, without repeating the first
        // point at the end. A count of 4 gives 0, 90, 180 and 270 degrees.
        const f32 angle = (f32)i * 6.2831855f / (f32)count;
        Vector3 point = {centre.x + radius * std::cos(angle), centre.y, centre.z + radius * std::sin(angle)};
        f32 height;
        // A point outside the terrain keeps the centre's height, so part of the circle may lie off
        // the ground while the method still returns true.
        if (GetHeight(point.x, point.z, height))
            point.y = height;
        // A point that cannot be appended is dropped.
        points.Add(point);
    }
    return true;
}

// ---- Segments ----

bool Terrain::IntersectSegment(const Segment &segment, f32 *distanceSquared) const
{
    Vector3 direction = segment.end - segment.start;
    const f32 length2 = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // A segment of almost no length gets a zero direction instead of a division by nearly zero,
    // and so never counts as vertical. The direction serves only that test; the meshes get the
    // real end points.
    direction = length2 > 1e-10f ? direction * (1.0f / std::sqrt(length2)) : Vector3{0.0f, 0.0f, 0.0f};
    // 0.99 is the cosine of about 8 degrees, so segments leaning less than that count as vertical,
    // upwards or downwards.
    const bool vertical = std::fabs(direction.y) > 0.99f;
    f32 best = FLT_MAX;
    bool hit = false;
    Array<u32, kMemGeneral> subsets;
    Array<f32, kMemGeneral> distances;
    // Walks the tree's current draw entries, so the answer follows the meshes at the level of
    // detail last chosen, not the chunks of the grid.
    for (u32 i = 0; i < chunkTree.GetDrawEntryCount(); ++i)
    {
        const TerrainChunkTreeNode *node = chunkTree.GetNode(chunkTree.GetDrawEntry(i).node);
        Object *object = node ? node->object : nullptr;
        const ObjectShapeAttributes *shape =
            object ? static_cast<const ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))
                   : nullptr;
        GFXMesh *mesh = shape ? shape->GetMesh() : nullptr;
        if (!mesh)
            continue;
        // The node meshes are laid out around their objects' positions, unrotated.
        const Vector3 position = object->transform.GetGlobalTranslation();
        // Moving the segment into the mesh's space is cheaper than moving the mesh. A pure
        // translation keeps lengths, so distances from different nodes can be compared directly.
        const Segment local = {segment.start - position, segment.end - position};
        subsets.Clear(false);
        distances.Clear(false);
        if (!mesh->IntersectSegment(local, subsets, &distances, nullptr))
            continue;
        // The minimum runs over all entries so far, since draw entries come in no order this code
        // relies on.
        for (u32 d = 0; d < distances.count; ++d)
            best = std::fmin(best, distances.items[d]);
        // Written only after a hit, so a miss leaves the caller's value alone.
        if (distanceSquared)
            *distanceSquared = best;
        hit = true;
        // A vertical segment is settled by the first mesh it meets, and the remaining entries are
        // not tested.
        if (vertical)
            break;
    }
    return hit;
}

// ---- Chunks ----

bool Terrain::FindNearestChunk(u32 &index, const Vector3 &point) const
{
    bool found = false;
    f32 best = 0.0f;
    for (u32 i = 0; i < chunks.count; ++i)
    {
        const Object *object = chunks.items[i].GetObject();
        if (!object)
            continue;
        // Measured to the chunk object's position, not to its box. On equal distances the lower
        // index wins, because only a strictly smaller one replaces it.
        const f32 d2 = SquaredDistance(object->transform.GetGlobalTranslation(), point);
        if (!found || d2 < best)
        {
            index = i;
            best = d2;
            found = true;
        }
    }
    return found;
}

bool Terrain::FindChunkAt(u32 &index, const Vector3 &point, bool ignoreHeight) const
{
    // With the height ignored, the middle of the bounds stands in for y, so the same test can be
    // used for both cases.
    f32 y = ignoreHeight ? (bounds.min.y + bounds.max.y) * 0.5f : point.y;
    if (!(point.x >= bounds.min.x && point.x <= bounds.max.x && y >= bounds.min.y && y <= bounds.max.y &&
          point.z >= bounds.min.z && point.z <= bounds.max.z))
        return false;
    // Keeps columnCount - 1 and rowCount - 1 below from wrapping round on an empty grid.
    if (columnCount == 0 || rowCount == 0)
        return false;
    // A point on bounds.max falls in the last column or row, as the tree's queries take it.
    const u32 column = TerrainClampedIndex((f32)columnCount * (point.x - bounds.min.x) *
                                               Math::SafeInverse(bounds.max.x - bounds.min.x),
                                           columnCount - 1u);
    const u32 row = TerrainClampedIndex((f32)rowCount * (point.z - bounds.min.z) *
                                            Math::SafeInverse(bounds.max.z - bounds.min.z),
                                        rowCount - 1u);
    // Chunks are stored row by row: with 4 columns, column 2 of row 1 is chunk 2 + 4 * 1 = 6.
    const u16 cell = (u16)(column + (u32)columnCount * row);
    if (cell >= chunks.count)
        return false;
    const BoundingBox &box = chunks.items[cell].box;
    // The grid cell only picks the candidate; the chunk's own box decides. y moves to the middle
    // of that box, since the middle of the whole terrain may lie above or below it.
    if (ignoreHeight)
        y = (box.min.y + box.max.y) * 0.5f;
    if (!(point.x >= box.min.x && point.x <= box.max.x && y >= box.min.y && y <= box.max.y &&
          point.z >= box.min.z && point.z <= box.max.z))
        return false;
    index = cell;
    return true;
}

// ---- Curves ----

bool Terrain::FindNearestCurvePoint(const Vector3 &point, u32 &layer, u32 &curve, Vector3 &nearest,
                                    f32 tolerance, bool ignoreHeight)
{
    layer = kNoIndex;
    curve = kNoIndex;
    nearest = {FLT_MAX, FLT_MAX, FLT_MAX};
    // The refinement halves the step until it falls under half the tolerance, which a
    // tolerance of 0, below or NaN never lets happen.
    if (curveLayers.count == 0 || !(tolerance > 0.0f))
        return false;
    f32 best = FLT_MAX;
    for (u32 l = 0; l < curveLayers.count; ++l)
    {
        TerrainCurveLayer &curves = curveLayers.items[l];
        if (curves.settingB & TerrainCurveLayer::kFlagHidden)
            continue;
        for (u32 c = 0; c < curves.curves.count; ++c)
        {
            Curve &line = curves.curves.items[c];
            const u32 n = line.GetPointCount();
            // Two points are the least that make a line, and the division by n - 1 below needs
            // them too.
            if (n < 2)
                continue;
            // Adds up the straight distances between neighbouring points. This is the range that t
            // runs over, and multiplying by `inverse` turns t into the 0 to 1 parameter for
            // Evaluate.
            f32 length = 0.0f;
            for (u32 p = 1; p < n; ++p)
                length +=
                    std::sqrt(SquaredDistance(line.GetPoint(p).position, line.GetPoint(p - 1).position));
            f32 step = std::fmax(tolerance, 1.0f / (f32)(n - 1));
            // The step starts no smaller than the tolerance, so this catches an infinite
            // tolerance, for which the loop below would make no sense.
            if (tolerance * 0.5f >= step)
                continue;
            const f32 inverse = Math::SafeInverse(length);
            f32 lower = 0.0f, upper = length, bestT = 0.0f;
            // Each pass samples the window at the current step, then narrows the window and halves
            // the step. With a tolerance of 0.1 and 5 points, the steps are 0.25, 0.125 and
            // 0.0625; the next, 0.03125, is under 0.05 and ends the loop.
            do
            {
                // t counts its steps, so that a step lost in the rounding of a long curve
                // still moves it on.
                const f32 span = (upper - lower) / step;
                // The counter has 64 bits because a 32-bit one would wrap round and never pass a
                // span above its range.
                for (u64 k = 0; (f32)k <= span; ++k)
                {
                    const f32 t = lower + (f32)k * step;
                    const Vector3 q = line.Evaluate(t * inverse, true);
                    f32 d2 = (q.x - point.x) * (q.x - point.x) + (q.z - point.z) * (q.z - point.z);
                    if (!ignoreHeight)
                        d2 += (q.y - point.y) * (q.y - point.y);
                    // `best` is shared by all layers and curves, so a later curve takes over only
                    // when it is strictly nearer.
                    if (d2 < best)
                    {
                        best = d2;
                        layer = l;
                        curve = c;
                        nearest = q;
                        bestT = t;
                    }
                }
                // The next window reaches one step to either side of the best t, cut off at the
                // ends of the curve.
                upper = std::fmin(bestT + step, length);
                lower = std::fmax(bestT - step, 0.0f);
                step *= 0.5f;
            } while (tolerance * 0.5f < step);
        }
    }
    return layer != kNoIndex;
}
