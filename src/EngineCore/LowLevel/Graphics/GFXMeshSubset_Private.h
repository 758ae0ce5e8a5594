// Shared by the subset's geometry files: raw component and index access inside a lock
// window, the sorted distance keys that find coinciding vertices for welding, and the cells
// of space that find the points near a point for smoothing.
#pragma once

#include <cstring>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

namespace GFXGeometry
{
inline Vector3 ReadVector3(const u8 *vertex, s8 offset)
{
    Vector3 v;
    std::memcpy(&v, vertex + offset, sizeof(v));
    return v;
}

inline void WriteVector3(u8 *vertex, s8 offset, const Vector3 &v)
{
    std::memcpy(vertex + offset, &v, sizeof(v));
}

inline u32 ReadIndex(const u8 *indices, u8 indexSize, u32 i)
{
    if (indexSize == 2)
    {
        u16 v;
        std::memcpy(&v, indices + size_t(i) * 2, 2);
        return v;
    }
    u32 v;
    std::memcpy(&v, indices + size_t(i) * 4, 4);
    return v;
}

inline void WriteIndex(u8 *indices, u8 indexSize, u32 i, u32 value)
{
    if (indexSize == 2)
    {
        const u16 v = u16(value);
        std::memcpy(indices + size_t(i) * 2, &v, 2);
        return;
    }
    std::memcpy(indices + size_t(i) * 4, &value, 4);
}

// The unit normal of a triangle, (0, 0, 0) when it is degenerate.
inline Vector3 FaceNormal(const Vector3 &c0, const Vector3 &c1, const Vector3 &c2)
{
    return (c1 - c0).GetNormalized().Cross((c2 - c1).GetNormalized()).GetNormalized();
}

// Each component of a strictly within t of b's.
inline bool Within(const Vector3 &a, const Vector3 &b, f32 t)
{
    return std::fabs(a.x - b.x) < t && std::fabs(a.y - b.y) < t && std::fabs(a.z - b.z) < t;
}

// Points sorted by their distance from a corner: the points that may coincide with a point
// lie among those whose distance differs from its own by less than kTolerance. Equal keys
// keep the order of their indices, so the result is the same on every machine.
class DistanceKeys
{
  public:
    static constexpr f32 kTolerance = 0.001f;

    // The keys of points 0..count-1, point(i) giving each; false when the scratch lists
    // cannot be allocated.
    template <typename Point> bool Build(u32 count, const Vector3 &corner, Point point)
    {
        if (!Reserve(count))
            return false;
        for (u32 i = 0; i < count; ++i)
        {
            const f32 key = (point(i) - corner).GetLength();
            keys.Add(key);
            sorted.Add({i, key});
        }
        Sort();
        return true;
    }
    // The key of point i, and its place in the sorted order.
    f32 GetKey(u32 point) const { return keys.items[point]; }
    u32 GetRank(u32 point) const { return rank.items[point]; }
    // The point at a place of the sorted order.
    u32 GetPointAt(u32 at) const { return sorted.items[at].point; }
    // Calls visit(c, rank of c) for every candidate c of point i, in sorted order (i among
    // them): the points whose key differs from i's by less than kTolerance, which lie
    // around i's own place.
    template <typename Visit> void ForEachCandidate(u32 point, Visit visit) const
    {
        const f32 key = keys.items[point];
        u32 first = rank.items[point];
        while (first > 0 && std::fabs(sorted.items[first - 1].key - key) < kTolerance)
            --first;
        for (u32 at = first; at < sorted.count && std::fabs(sorted.items[at].key - key) < kTolerance; ++at)
            visit(sorted.items[at].point, at);
    }

  private:
    struct Entry
    {
        u32 point;
        f32 key;
    };
    bool Reserve(u32 count);
    // Sorts the entries and fills the ranks.
    void Sort();

    Array<Entry, kMemMeshes> sorted;
    Array<f32, kMemMeshes> keys;
    Array<u32, kMemMeshes> rank;
};

// Points hashed into cubic cells a little over twice a tolerance wide: a point whose every
// coordinate differs from another's by less than the tolerance lies in the other's cell or in
// the neighbour on the side of the cell's middle the other lies on, so the matches of a point
// are found among at most 8 cells, whatever the density of the surface. The points are
// visited cell by cell, so the neighbours of a cell are gathered once for all its points.
class PositionCells
{
  public:
    // Points 0..count-1, point(i) giving each. With a corner, the matches of a point are
    // visited in the order of their distance from it (equal distances by index), as the
    // distance keys list them; without, in the order of their indices. False when the
    // scratch lists cannot be allocated.
    template <typename Point> bool Build(u32 count, f32 tolerance, const Vector3 *corner, Point point)
    {
        if (!Reserve(count))
            return false;
        SetScale(tolerance, corner);
        for (u32 i = 0; i < count; ++i)
        {
            if (!AddPoint(point(i)))
                return false;
        }
        PlaceMembers();
        for (u32 i = 0; i < count; ++i)
        {
            Cell &cell = cells.items[cellOfPoint.items[i]];
            const u32 at = cell.first + cell.count++;
            members.items[at] = i;
            memberPositions.items[at] = point(i);
        }
        return true;
    }
    // Calls visit(i, matches, matchCount) once for every point i, cell by cell: the matches are
    // the points whose each coordinate lies strictly within the tolerance of i's (i among
    // them unless its position is not a number).
    template <typename Visit> void ForEachPoint(Visit visit)
    {
        for (u32 cell = 0; cell < cells.count; ++cell)
        {
            GatherAround(cell);
            const Cell &own = cells.items[cell];
            for (u32 m = own.first; m < own.first + own.count; ++m)
            {
                CollectMatches(memberPositions.items[m]);
                visit(members.items[m], matched.items, matched.count);
            }
        }
    }

  private:
    struct Cell
    {
        s64 x, y, z;
        u32 first; // into members
        u32 count;
    };
    struct Match
    {
        u32 point;
        f32 key;
    };
    static constexpr u32 kEmpty = 0xFFFFFFFFu;
    bool Reserve(u32 count);
    void SetScale(f32 tolerance, const Vector3 *corner);
    // Puts the next point into its cell; false when the table of cells cannot grow.
    bool AddPoint(const Vector3 &p);
    // Gives each cell its place among the members, its count back to 0 for the filling.
    void PlaceMembers();
    // Moves the cells into a table of slotCount slots (a power of two).
    bool Rehash(u32 slotCount);
    // The slot of a cell: its own, or the empty one where it would go.
    u32 SlotOf(s64 x, s64 y, s64 z) const;
    // Fills the candidates with the members of the cells around a cell that may hold matches.
    void GatherAround(u32 cell);
    // Fills matched with the candidates matching a position, in visiting order.
    void CollectMatches(const Vector3 &at);

    Array<u32, kMemMeshes> slots; // cell numbers, kEmpty where none
    Array<Cell, kMemMeshes> cells;
    Array<u32, kMemMeshes> cellOfPoint;
    Array<u32, kMemMeshes> members; // the points of each cell together
    Array<Vector3, kMemMeshes> memberPositions;
    Array<u32, kMemMeshes> candidates;
    Array<Vector3, kMemMeshes> candidatePositions;
    Array<Match, kMemMeshes> matches;
    Array<u32, kMemMeshes> matched;
    Vector3 corner = {0.0f, 0.0f, 0.0f};
    bool byDistance = false;
    f32 tolerance = 0.0f;
    double inverseCellSize = 0.0;
    u32 mask = 0;
};
} // namespace GFXGeometry
