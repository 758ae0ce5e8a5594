// MeshGenerator: procedural geometry for mesh subsets: lines, box brackets, boxes, the sky
// box, grids, spheres, discs, circles, height grids, cylinders, cones, planes and the
// editor's camera model.
#pragma once

#include "EngineCore/LowLevel/Core/ProgressObject.h"

class GFXMesh;
class GFXMeshSubset;
struct Vector3;

// Every generator writes unindexed primitives in vertex layout 1 (position, normal,
// texture coordinates 0) into one new vertex buffer of the subset. The triangle generators
// then compute flat normals (some smooth them), index the vertices in order and weld the
// equal ones; the line generators leave their subsets unindexed with zero normals. The
// subset handed in is a fresh one without buffers. Only BuildHeightGrid reports progress.
// Main thread only.
class MeshGenerator : public ProgressObject
{
  public:
    // The one generator of the process.
    static MeshGenerator *Get();

    // (0, 0, 0) to (1, 1, 1), a line list.
    bool BuildLineSegment(GFXMeshSubset *subset);
    // At every corner of the box three segments along its edges, a quarter of the edge long.
    bool BuildBoxCorners(GFXMeshSubset *subset, const Vector3 &size, const Vector3 &center);
    // 12 triangles, four vertices per face once welded.
    bool BuildBox(GFXMeshSubset *subset, const Vector3 &size, const Vector3 &center);
    // Six inward-facing quads about the origin, added as subsets in the order front (-Z),
    // right (+X), back (+Z), left (-X), top (+Y), bottom (-Y).
    bool BuildSkyBox(GFXMesh *mesh, const Vector3 &size);
    // 16 x 16 cells on z = 0 over [-8, 8], the lines crowding towards the border.
    bool BuildWarpedGrid(GFXMesh *mesh);
    // segments x segments cells of longitude and latitude, pole at +Y, smoothed normals.
    bool BuildSphere(GFXMeshSubset *subset, const Vector3 &center, f32 radius, u8 segments);
    // 32 triangles around the origin on z = 0.
    bool BuildDisc(GFXMeshSubset *subset, f32 radius);
    // A closed line strip of 33 points on z = 0.
    bool BuildCircle(GFXMeshSubset *subset, f32 radius);
    // A subset per chunk of cells, corner heights the average of the samples around them;
    // samples holds width x depth bytes, row by row along x.
    bool BuildHeightGrid(GFXMesh *mesh, const Vector3 &scale, u32 width, u32 depth, const u8 *samples,
                         u32 chunkSize);
    bool BuildCylinder(GFXMeshSubset *subset, f32 radius, f32 length, const Vector3 &axis,
                       const Vector3 &base, u8 segments, u8 stacks, bool capStart, bool capEnd);
    // Side normals smoothed where the faces meet within 45 degrees. False for 0 stacks.
    bool BuildCone(GFXMeshSubset *subset, f32 radius, f32 height, const Vector3 &axis, const Vector3 &base,
                   u8 segments, u8 stacks, bool capBase);
    // Square cells of the smallest of the three sizes, narrower at the far ends, each mapping
    // the whole texture. False for sizes of 0 or below and for more cells than a buffer holds.
    bool BuildPlane(GFXMeshSubset *subset, const Vector3 &center, const Vector3 &axisU, const Vector3 &axisV,
                    f32 width, f32 height, f32 cellSize);
    // One unit cell facing +Z, added as a subset.
    bool BuildUnitSquare(GFXMesh *mesh);
    // The editor's camera model (a film camera along Z, lens towards -Z), doubled in size and
    // raised by 0.3 on Y: 370 triangles with the normals of its tables (not recomputed) and
    // texture coordinates (0, 0), indexed in order and welded.
    bool BuildHelperModel(GFXMeshSubset *subset);
};
