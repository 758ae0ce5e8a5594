// MeshGenerator: the procedural generators. All arithmetic is single precision and angles
// grow by repeated addition of their step, so the vertices come out the same everywhere.
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Writes the vertices of lines, boxes, grids, spheres, discs, cylinders, cones and planes into new
// vertex buffers and sets them on mesh subsets. A builder works out its vertex count first, and
// Fill creates a buffer of that size, locks it and runs the builder's callback on a VertexWriter.
// The count and the callback must agree: surplus vertices are dropped and missing ones stay zero.
// Triangle shapes then get normals, indices and welding, mostly through Finish, while line shapes
// stop after Fill. The height grid also reports its progress in two stages.
const u8 kFormat = kGFXVertexFormatPositionNormalTex;
const u32 kTriangleList = 0;
const u32 kLineList = 3;
const u32 kLineStrip = 4;
const f32 kDegrees = 0.017453292f;
const f32 kAngleEnd = 6.2731853f;
// A full turn divided by 32, the segment count of the disc and the circle.
const f32 kDiscStep = 0.19634955f;
const f32 kQuarterPi = 0.78539819f;

// Appends vertices of layout 1 (normal zero unless given) into a locked buffer; never past
// its end.
class VertexWriter
{
  public:
    // A null pointer leaves no room, so every Put is then ignored.
    VertexWriter(u8 *data, u32 count) : cursor(data), left(data ? count : 0) {}
    void Put(const Vector3 &p, f32 u = 0.0f, f32 v = 0.0f, const Vector3 &normal = {0.0f, 0.0f, 0.0f})
    {
        if (!left)
            return;
        const f32 uv[2] = {u, v};
        // The offsets 0, 12 and 24 and the step of 32 are those of layout 1; another kFormat would
        // need other numbers here.
        std::memcpy(cursor, &p, sizeof(p));
        std::memcpy(cursor + 12, &normal, sizeof(normal));
        std::memcpy(cursor + 24, uv, sizeof(uv));
        cursor += 32;
        --left;
    }

  private:
    u8 *cursor;
    u32 left;
};

// A new buffer of `count` vertices filled by write(writer) under one lock, set on the
// subset with the primitive type. False when the buffer cannot be created. A count of 0
// fails the lock (with its warning) and the empty buffer is set all the same.
template <typename Write> bool Fill(GFXMeshSubset *subset, u32 count, u32 primitive, Write write)
{
    GFXVertexBuffer *buffer = nullptr;
    if (!subset || !GFXVertexBuffer::Create(kFormat, 0, 0, count, &buffer))
    {
        // Create can fail after making the object, when only its vertex storage is refused; that
        // object still has to be released.
        if (buffer)
            buffer->Release();
        return false;
    }
    // A count of 0 asks Lock for every vertex.
    if (buffer->Lock(kGFXLockWrite, 0, 0, 0))
    {
        VertexWriter writer(buffer->GetLockPointer(), count);
        write(writer);
        buffer->Unlock();
    }
    subset->SetVertexBuffer(buffer);
    subset->SetPrimitiveType(primitive);
    // Owners hold references, so the one from Create is given up once the subset has the buffer.
    // Released before the hand-over, the buffer could be destroyed too early.
    buffer->Release();
    return true;
}

// Flat normals, optional smoothing, a sequential index buffer and welding.
enum Smoothing
{
    kFlat,
    kSmoothShared,
    kSmoothByAngle,
};
// The order matters. Put leaves zero normals in these shapes, so the face normals come before any
// smoothing, and welding comes last, when there are indices to redirect to the merged vertices.
void Finish(GFXMeshSubset *subset, Smoothing smoothing)
{
    subset->ComputeFaceNormals();
    if (smoothing == kSmoothShared)
        subset->SmoothNormalsAtSharedPositions();
    else if (smoothing == kSmoothByAngle)
        subset->SmoothNormalsByAngle(kQuarterPi);
    subset->CreateSequentialIndexBuffer();
    subset->WeldVertices();
}

// A vertex given by the signs of its corner and its texture coordinates.
struct SignedVertex
{
    s8 x, y, z;
    u8 u, v;
};

Vector3 Corner(const SignedVertex &s, const Vector3 &half, const Vector3 &center)
{
    // With a centre of 5 and a half size of 2, sign 1 gives 7 and sign -1 gives 3.
    return {center.x + f32(s.x) * half.x, center.y + f32(s.y) * half.y, center.z + f32(s.z) * half.z};
}

// Six vertices for each face, in the order +Y, -Y, -X, +X, +Z, -Z. Corners are repeated so that
// each face has its own normals and texture coordinates. Every triangle is wound so that the cross
// product of its edges points out of the box; reordering entries can turn a face inside out.
const SignedVertex kBox[36] = {
    {1, 1, 1, 1, 0},    {1, 1, -1, 1, 1},  {-1, 1, -1, 0, 1},  {-1, 1, -1, 0, 1},  {-1, 1, 1, 0, 0},
    {1, 1, 1, 1, 0},    {1, -1, 1, 1, 1},  {-1, -1, -1, 0, 0}, {1, -1, -1, 1, 0},  {-1, -1, -1, 0, 0},
    {1, -1, 1, 1, 1},   {-1, -1, 1, 0, 1}, {-1, 1, 1, 1, 1},   {-1, 1, -1, 0, 1},  {-1, -1, -1, 0, 0},
    {-1, -1, -1, 0, 0}, {-1, -1, 1, 1, 0}, {-1, 1, 1, 1, 1},   {1, 1, 1, 0, 1},    {1, -1, -1, 1, 0},
    {1, 1, -1, 1, 1},   {1, -1, -1, 1, 0}, {1, 1, 1, 0, 1},    {1, -1, 1, 0, 0},   {1, 1, 1, 1, 1},
    {-1, -1, 1, 0, 0},  {1, -1, 1, 1, 0},  {-1, -1, 1, 0, 0},  {1, 1, 1, 1, 1},    {-1, 1, 1, 0, 1},
    {1, 1, -1, 0, 1},   {1, -1, -1, 0, 0}, {-1, -1, -1, 1, 0}, {-1, -1, -1, 1, 0}, {-1, 1, -1, 1, 1},
    {1, 1, -1, 0, 1},
};

// Faces front (-Z), right (+X), back (+Z), left (-X), top (+Y), bottom (-Y), seen from inside.
const SignedVertex kSkyBox[6][6] = {
    {{1, 1, -1, 1, 1},
     {-1, 1, -1, 0, 1},
     {-1, -1, -1, 0, 0},
     {-1, -1, -1, 0, 0},
     {1, -1, -1, 1, 0},
     {1, 1, -1, 1, 1}},
    {{1, 1, 1, 1, 1},
     {1, 1, -1, 0, 1},
     {1, -1, -1, 0, 0},
     {1, -1, -1, 0, 0},
     {1, -1, 1, 1, 0},
     {1, 1, 1, 1, 1}},
    {{1, 1, 1, 0, 1},
     {1, -1, 1, 0, 0},
     {-1, -1, 1, 1, 0},
     {-1, -1, 1, 1, 0},
     {-1, 1, 1, 1, 1},
     {1, 1, 1, 0, 1}},
    {{-1, 1, 1, 0, 1},
     {-1, -1, 1, 0, 0},
     {-1, -1, -1, 1, 0},
     {-1, -1, -1, 1, 0},
     {-1, 1, -1, 1, 1},
     {-1, 1, 1, 0, 1}},
    {{1, 1, 1, 1, 1},
     {-1, 1, 1, 0, 1},
     {-1, 1, -1, 0, 0},
     {-1, 1, -1, 0, 0},
     {1, 1, -1, 1, 0},
     {1, 1, 1, 1, 1}},
    {{1, -1, 1, 1, 0},
     {1, -1, -1, 1, 1},
     {-1, -1, -1, 0, 1},
     {-1, -1, -1, 0, 1},
     {-1, -1, 1, 0, 0},
     {1, -1, 1, 1, 0}},
};

// The corners of the box brackets, in their drawing order.
const s8 kBracketCorners[8][3] = {
    {1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1},
};

// The frame of a cylinder or cone: the unit axis and two vectors across it, not normalised.
struct Basis
{
    Vector3 axis, u, v;

    Basis(const Vector3 &direction)
    {
        // A direction shorter than about 0.00001 gives a zero axis. Then u and v are zero too, and
        // every Rim point falls on the base.
        axis = direction.GetSquaredLength() > 1e-10f ? direction * (1.0f / direction.GetLength())
                                                     : Vector3{0.0f, 0.0f, 0.0f};
        // Picks the reference that is not close to the axis, since the cross product of nearly
        // parallel vectors vanishes. An axis along Y takes Z; one along X or Z takes Y.
        const Vector3 reference =
            std::fabs(axis.y) > 0.5f ? Vector3{0.0f, 0.0f, 1.0f} : Vector3{0.0f, 1.0f, 0.0f};
        // For axis +Y this gives u = -X and v = +Z. The two are perpendicular and equally long, so
        // rings are circular, and growing angles turn counter-clockwise about the axis. The
        // winding of cylinders and cones relies on that.
        u = reference.Cross(axis);
        v = axis.Cross(u);
    }
    Vector3 Rim(const Vector3 &base, f32 cosine, f32 sine, f32 along, f32 radius) const
    {
        // `along` is a distance on the unit axis, while the cosine and sine place the point on the
        // ring.
        return base + (u * cosine + v * sine) * radius + axis * along;
    }
};

// Calls segment(theta, thetaNext) for each segment of a full turn, the angle growing by
// repeated addition of its step.
template <typename Segment> void ForEachSegment(u8 segments, Segment segment)
{
    // Zero segments would make the step infinite, but the callers' vertex count is then 0 too, so
    // Fill's lock fails and the loop is not reached.
    const f32 step = Math::kTwoPi / f32(segments);
    // The bound is 0.01 short of a full turn, so a sum that rounds slightly low does not start an
    // extra segment. The smallest step, at 255 segments, is about 0.0246, so the last real segment
    // still starts below the bound.
    for (f32 theta = 0.0f; theta < kAngleEnd;)
    {
        const f32 next = theta + step;
        segment(theta, next);
        theta = next;
    }
}

// Cells along one side of a plane: whole cells of `cell`, and one narrower cell of the
// remainder when there is one.
u64 CellCount(f32 size, f32 cell)
{
    // Size 10 with cells of 3 gives 3 whole cells and a remainder of 1, so 4 cells; size 9 gives
    // 3. A remainder under 0.000001 counts as rounding and adds no cell.
    const f32 whole = std::floor(size / cell);
    const f32 remainder = size - whole * cell;
    return u64(whole) + (remainder >= 1e-6f ? 1 : 0);
}
} // namespace

MeshGenerator *MeshGenerator::Get()
{
    // One instance, made on the first call and shared by every caller, along with its progress
    // counters.
    static MeshGenerator generator;
    return &generator;
}

bool MeshGenerator::BuildLineSegment(GFXMeshSubset *subset)
{
    return Fill(subset, 2, kLineList,
                [](VertexWriter &out)
                {
                    out.Put({0.0f, 0.0f, 0.0f});
                    out.Put({1.0f, 1.0f, 1.0f});
                });
}

bool MeshGenerator::BuildBoxCorners(GFXMeshSubset *subset, const Vector3 &size, const Vector3 &center)
{
    // 8 corners, 3 edges at each and 2 ends per line make 48 vertices.
    return Fill(subset, 48, kLineList,
                [&](VertexWriter &out)
                {
                    for (const s8 *s : kBracketCorners)
                    {
                        const Vector3 k = {center.x + f32(s[0]) * size.x / 2.0f,
                                           center.y + f32(s[1]) * size.y / 2.0f,
                                           center.z + f32(s[2]) * size.z / 2.0f};
                        // Each line covers a quarter of its edge. With a size of 4 about the
                        // origin, the line from the corner at x = 2 ends at x = 1, leaving the
                        // middle half of the edge open.
                        const Vector3 ends[3] = {{f32(s[0]) * size.x / 4.0f, 0.0f, 0.0f},
                                                 {0.0f, f32(s[1]) * size.y / 4.0f, 0.0f},
                                                 {0.0f, 0.0f, f32(s[2]) * size.z / 4.0f}};
                        for (const Vector3 &end : ends)
                        {
                            out.Put(k);
                            out.Put(k - end);
                        }
                    }
                });
}

bool MeshGenerator::BuildBox(GFXMeshSubset *subset, const Vector3 &size, const Vector3 &center)
{
    const Vector3 half = size * 0.5f;
    if (!Fill(subset, 36, kTriangleList,
              [&](VertexWriter &out)
              {
                  for (const SignedVertex &s : kBox)
                      out.Put(Corner(s, half, center), f32(s.u), f32(s.v));
              }))
        return false;
    // Flat shading keeps the edges of the box hard.
    Finish(subset, kFlat);
    return true;
}

bool MeshGenerator::BuildSkyBox(GFXMesh *mesh, const Vector3 &size)
{
    if (!mesh)
        return false;
    GFXMeshSubset *faces[6];
    GFXVertexBuffer *buffers[6] = {};
    bool created = true;
    // Stops at the first failure. The rest of `faces` is then unset, which is harmless because the
    // function returns before reading it.
    for (u32 f = 0; f < 6 && created; ++f)
        created = (faces[f] = mesh->AddSubset()) != nullptr;
    // Every buffer is created before one is attached, so a failure leaves no face with geometry,
    // although subsets already added stay in the mesh.
    for (u32 f = 0; f < 6 && created; ++f)
        created = GFXVertexBuffer::Create(kFormat, 0, 0, 6, &buffers[f]);
    if (!created)
    {
        // `buffers` starts out null, so this releases just the ones that exist, including one
        // whose storage was refused.
        for (GFXVertexBuffer *buffer : buffers)
        {
            if (buffer)
                buffer->Release();
        }
        return false;
    }
    const Vector3 half = size * 0.5f;
    const Vector3 origin = {0.0f, 0.0f, 0.0f};
    for (u32 f = 0; f < 6; ++f)
    {
        if (!buffers[f]->Lock(kGFXLockWrite, 0, 0, 0))
            continue;
        VertexWriter out(buffers[f]->GetLockPointer(), 6);
        for (const SignedVertex &s : kSkyBox[f])
            out.Put(Corner(s, half, origin), f32(s.u), f32(s.v));
        buffers[f]->Unlock();
    }
    for (u32 f = 0; f < 6; ++f)
    {
        // The face takes the buffer before the reference from Create is dropped, as in Fill.
        faces[f]->SetVertexBuffer(buffers[f]);
        faces[f]->SetPrimitiveType(kTriangleList);
        buffers[f]->Release();
    }
    // The steps of Finish with flat normals, each run over all six faces before the next one
    // starts.
    for (GFXMeshSubset *face : faces)
        face->ComputeFaceNormals();
    for (GFXMeshSubset *face : faces)
        face->CreateSequentialIndexBuffer();
    for (GFXMeshSubset *face : faces)
        face->WeldVertices();
    return true;
}

bool MeshGenerator::BuildWarpedGrid(GFXMesh *mesh)
{
    GFXMeshSubset *subset = mesh ? mesh->AddSubset() : nullptr;
    if (!subset)
        return false;
    auto line = [](s32 g) { return f32(g) + std::sin(f32(g) * 0.39269908f); };
    auto point = [&](VertexWriter &out, s32 k, s32 i) {
        out.Put({line(k - 8), line(i - 8), 0.0f}, f32(k) / 16.0f, 1.0f - f32(i) / 16.0f);
    };
    // 16 by 16 cells of two triangles make 1536 vertices.
    if (!Fill(subset, 1536, kTriangleList,
              [&](VertexWriter &out)
              {
                  for (s32 i = 0; i < 16; ++i)
                  {
                      for (s32 k = 0; k < 16; ++k)
                      {
                          // Both triangles share the diagonal from (k, i) to (k + 1, i + 1) and
                          // face +Z.
                          point(out, k + 1, i + 1);
                          point(out, k, i + 1);
                          point(out, k, i);
                          point(out, k + 1, i);
                          point(out, k + 1, i + 1);
                          point(out, k, i);
                      }
                  }
              }))
        return false;
    Finish(subset, kFlat);
    return true;
}

bool MeshGenerator::BuildSphere(GFXMeshSubset *subset, const Vector3 &center, f32 radius, u8 segments)
{
    const u32 n = segments;
    // n columns of n rows, with 6 vertices in each cell.
    if (!Fill(subset, 6 * n * n, kTriangleList,
              [&](VertexWriter &out)
              {
                  // Degrees per column and per row: 8 segments give 45 and 22.5.
                  const f32 d = 360.0f / f32(n);
                  const f32 e = 180.0f / f32(n);
                  auto put = [&](f32 f, f32 l)
                  {
                      const f32 fr = f * kDegrees, lr = l * kDegrees;
                      // `l` runs from 0 at the +Y pole to 180 at the -Y pole, and `f` turns about
                      // Y.
                      const Vector3 unit = {std::sin(lr) * std::cos(fr), std::cos(lr),
                                            std::sin(lr) * std::sin(fr)};
                      out.Put(center + unit * radius, f / 360.0f, l / 180.0f);
                  };
                  // Stops just short of 360, so rounding in the summed angle cannot add a column
                  // beyond the vertex count.
                  for (f32 f = 0.0f; f < 359.99f; f += d)
                  {
                      for (f32 l = 0.0f;; l += e)
                      {
                          // In the first and last rows two of the four corners meet at a pole, so
                          // one of the two triangles has no area. It is still written, which keeps
                          // the count at 6 for each cell.
                          put(f, l);
                          put(f + d, l);
                          put(f + d, l + e);
                          put(f + d, l + e);
                          put(f, l + e);
                          put(f, l);
                          // Tested after the row is written, so the row that reaches the pole is
                          // included; the small slack absorbs rounding.
                          if (l + e >= 179.99f)
                              break;
                      }
                  }
              }))
        return false;
    // Cells repeat their corners, so smoothing has to go by position to reach across them.
    Finish(subset, kSmoothShared);
    return true;
}

bool MeshGenerator::BuildDisc(GFXMeshSubset *subset, f32 radius)
{
    if (!Fill(subset, 96, kTriangleList,
              [&](VertexWriter &out)
              {
                  f32 a = 0.0f;
                  for (u32 k = 0; k < 32; ++k)
                  {
                      // `next` becomes the following triangle's `a`, so neighbours compute the
                      // same rim point bit for bit.
                      const f32 next = a + kDiscStep;
                      out.Put({0.0f, 0.0f, 0.0f});
                      out.Put({radius * std::cos(a), radius * std::sin(a), 0.0f});
                      out.Put({radius * std::cos(next), radius * std::sin(next), 0.0f});
                      a = next;
                  }
              }))
        return false;
    Finish(subset, kFlat);
    return true;
}

bool MeshGenerator::BuildCircle(GFXMeshSubset *subset, f32 radius)
{
    // 32 points and one more to close the strip.
    return Fill(subset, 33, kLineStrip,
                [&](VertexWriter &out)
                {
                    f32 a = 0.0f;
                    for (u32 k = 0; k < 32; ++k, a += kDiscStep)
                        out.Put({radius * std::cos(a), radius * std::sin(a), 0.0f});
                    // Repeats the first point exactly; the summed angle would only come close to a
                    // full turn.
                    out.Put({radius, 0.0f, 0.0f});
                });
}

bool MeshGenerator::BuildHeightGrid(GFXMesh *mesh, const Vector3 &scale, u32 width, u32 depth,
                                    const u8 *samples, u32 chunkSize)
{
    if (!width || !depth || !chunkSize || !samples || !mesh)
        return false;
    // A chunk never exceeds the grid, so a grid smaller than chunkSize becomes a single chunk.
    const u32 cw = chunkSize < width ? chunkSize : width;
    const u32 cd = chunkSize < depth ? chunkSize : depth;
    // A chunk's vertices must fit one buffer (32-byte vertices, a 32-bit byte count).
    if (u64(cw) * cd * 6 * 32 > 0xFFFFFFFFull)
        return false;
    // Rounds up: a width of 100 in chunks of 32 gives 4, the last one 4 cells wide.
    const u32 chunksX = (width + cw - 1) / cw;
    const u32 chunksZ = (depth + cd - 1) / cd;

    // Stage 0 counts cells as they are written; stage 1 below counts passes over the mesh.
    currentStep.store(0);
    SetTotal(u32(u64(width) * depth));
    SetPosition(0);
    // Samples are stored row by row along x; the index is widened to 64 bits before the
    // multiplication.
    auto sample = [&](u32 x, u32 z) { return f32(samples[u64(z) * width + x]); };
    auto corner = [&](VertexWriter &out, u32 vx, u32 vz, u32 firstX, u32 firstZ)
    {
        // A vertex averages the four samples around it, repeating the edge sample at the border:
        // vertex 0 uses sample 0 twice, and vertex `width` uses sample width - 1 twice. So `width`
        // samples give width + 1 columns of vertices. The coordinates are those of the whole grid,
        // so adjoining chunks get equal heights on their common edge and no gap opens.
        const u32 x0 = vx ? vx - 1 : 0, x1 = vx < width - 1 ? vx : width - 1;
        const u32 z0 = vz ? vz - 1 : 0, z1 = vz < depth - 1 ? vz : depth - 1;
        // Samples 10, 10, 20 and 20 with a scale.y of 0.5 give a height of 7.5.
        const f32 height =
            scale.y * (sample(x0, z0) + sample(x1, z0) + sample(x0, z1) + sample(x1, z1)) / 4.0f;
        // Centred on the origin: a width of 4 runs from -2 to 2 before scaling. The first texture
        // coordinate follows z and the second x. Both restart in each chunk and are divided by the
        // full chunkSize, so a last chunk of 4 cells out of 32 reaches only 0.125.
        out.Put({(f32(vx) - f32(width) / 2.0f) * scale.x, height, (f32(vz) - f32(depth) / 2.0f) * scale.z},
                f32(vz - firstZ) / f32(chunkSize), f32(vx - firstX) / f32(chunkSize));
    };
    for (u32 cx = 0; cx < chunksX; ++cx)
    {
        for (u32 cz = 0; cz < chunksZ; ++cz)
        {
            GFXMeshSubset *subset = mesh->AddSubset();
            if (!subset)
                continue;
            const u32 firstX = cx * cw, firstZ = cz * cd;
            // The last chunk of a row or column takes the cells that are left.
            const u32 cellsX = width - firstX < cw ? width - firstX : cw;
            const u32 cellsZ = depth - firstZ < cd ? depth - firstZ : cd;
            // A failure here ends the build with the chunks made so far still in the mesh.
            if (!Fill(subset, 6 * cellsX * cellsZ, kTriangleList,
                      [&](VertexWriter &out)
                      {
                          for (u32 x = firstX; x < firstX + cellsX; ++x)
                          {
                              for (u32 z = firstZ; z < firstZ + cellsZ; ++z)
                              {
                                  SetPosition(position.load() + 1);
                                  // Two triangles on the diagonal from (x, z) to (x + 1, z + 1),
                                  // facing +Y when the scale is positive.
                                  corner(out, x, z, firstX, firstZ);
                                  corner(out, x + 1, z + 1, firstX, firstZ);
                                  corner(out, x + 1, z, firstX, firstZ);
                                  corner(out, x, z + 1, firstX, firstZ);
                                  corner(out, x + 1, z + 1, firstX, firstZ);
                                  corner(out, x, z, firstX, firstZ);
                              }
                          }
                      }))
                return false;
        }
    }

    currentStep.store(1);
    SetTotal(4);
    // The passes cover every subset of the mesh, including any that it had before this call.
    const u32 count = mesh->GetSubsetCount();
    SetPosition(0);
    // Each pass finishes the whole mesh before the next begins, in the same order as Finish, and
    // the position tells how many are done.
    for (u32 i = 0; i < count; ++i)
        mesh->GetSubset(i)->ComputeFaceNormals();
    SetPosition(1);
    for (u32 i = 0; i < count; ++i)
        mesh->GetSubset(i)->SmoothNormalsAtSharedPositions();
    SetPosition(2);
    for (u32 i = 0; i < count; ++i)
        mesh->GetSubset(i)->CreateSequentialIndexBuffer();
    SetPosition(3);
    for (u32 i = 0; i < count; ++i)
        mesh->GetSubset(i)->WeldVertices();
    SetPosition(4);
    // Left until last, when all vertices are in place.
    mesh->UpdateBoundingVolumes();
    return true;
}

bool MeshGenerator::BuildCylinder(GFXMeshSubset *subset, f32 radius, f32 length, const Vector3 &axis,
                                  const Vector3 &base, u8 segments, u8 stacks, bool capStart, bool capEnd)
{
    // 6 vertices for each wall quad and 3 for each cap segment: 16 segments, 2 stacks and both
    // caps make 192 + 96 = 288. With no stacks just the caps remain.
    const u32 count = 6u * segments * stacks + 3u * segments * (u32(capStart) + u32(capEnd));
    if (!Fill(subset, count, kTriangleList,
              [&](VertexWriter &out)
              {
                  const Basis frame(axis);
                  const Vector3 end = base + frame.axis * length;
                  ForEachSegment(segments,
                                 [&](f32 theta, f32 next)
                                 {
                                     const f32 c0 = std::cos(theta), s0 = std::sin(theta);
                                     const f32 c1 = std::cos(next), s1 = std::sin(next);
                                     // The texture wraps once around. The last segment ends near 1
                                     // where the first began at 0, so the two sides of the seam
                                     // differ in their texture coordinates.
                                     const f32 u0 = theta / Math::kTwoPi, u1 = next / Math::kTwoPi;
                                     for (u32 s = 0; s < stacks; ++s)
                                     {
                                         // Computed from the stack number and not summed, so the
                                         // top of one stack equals the bottom of the next exactly.
                                         const f32 t0 = length * f32(s) / f32(stacks);
                                         const f32 t1 = length * f32(s + 1) / f32(stacks);
                                         const f32 v0 = 1.0f - f32(s) / f32(stacks);
                                         const f32 v1 = 1.0f - f32(s + 1) / f32(stacks);
                                         // For a positive length and radius this order faces away
                                         // from the axis.
                                         out.Put(frame.Rim(base, c0, s0, t0, radius), u0, v0);
                                         out.Put(frame.Rim(base, c1, s1, t0, radius), u1, v0);
                                         out.Put(frame.Rim(base, c1, s1, t1, radius), u1, v1);
                                         out.Put(frame.Rim(base, c1, s1, t1, radius), u1, v1);
                                         out.Put(frame.Rim(base, c0, s0, t1, radius), u0, v1);
                                         out.Put(frame.Rim(base, c0, s0, t0, radius), u0, v0);
                                     }
                                     if (capStart)
                                     {
                                         // The rim runs backwards here and forwards in the end
                                         // cap, so the two caps face away from each other. The cap
                                         // maps to a circle of radius 0.5 about the middle of the
                                         // texture.
                                         out.Put(frame.Rim(base, c1, s1, 0.0f, radius), 0.5f + 0.5f * c1,
                                                 0.5f - 0.5f * s1);
                                         out.Put(frame.Rim(base, c0, s0, 0.0f, radius), 0.5f + 0.5f * c0,
                                                 0.5f - 0.5f * s0);
                                         out.Put(base, 0.5f, 0.5f);
                                     }
                                     if (capEnd)
                                     {
                                         out.Put(frame.Rim(base, c0, s0, length, radius), 0.5f + 0.5f * c0,
                                                 0.5f - 0.5f * s0);
                                         out.Put(frame.Rim(base, c1, s1, length, radius), 0.5f + 0.5f * c1,
                                                 0.5f - 0.5f * s1);
                                         out.Put(end, 0.5f, 0.5f);
                                     }
                                 });
              }))
        return false;
    Finish(subset, kFlat);
    return true;
}

bool MeshGenerator::BuildCone(GFXMeshSubset *subset, f32 radius, f32 height, const Vector3 &axis,
                              const Vector3 &base, u8 segments, u8 stacks, bool capBase)
{
    // No ring to start from: the vertex count would go negative.
    if (!stacks)
        return false;
    // The stack at the apex needs one triangle per segment instead of two, hence the 3 taken off.
    // 16 segments, 3 stacks and a cap make 16 * (18 - 3 + 3) = 288.
    const u32 count = u32(segments) * (6u * stacks - 3u + 3u * u32(capBase));
    if (!Fill(subset, count, kTriangleList,
              [&](VertexWriter &out)
              {
                  const Basis frame(axis);
                  const Vector3 apex = base + frame.axis * height;
                  auto along = [&](u32 k) { return height * f32(k) / f32(stacks); };
                  // The radius shrinks evenly towards the apex: with 4 stacks, ring 1 has three
                  // quarters of it at a quarter of the height.
                  auto ring = [&](u32 k) { return radius * (1.0f - f32(k) / f32(stacks)); };
                  auto v = [&](u32 k) { return 1.0f - f32(k) / f32(stacks); };
                  ForEachSegment(segments,
                                 [&](f32 theta, f32 next)
                                 {
                                     const f32 c0 = std::cos(theta), s0 = std::sin(theta);
                                     const f32 c1 = std::cos(next), s1 = std::sin(next);
                                     const f32 u0 = theta / Math::kTwoPi, u1 = next / Math::kTwoPi;
                                     // The ring just below the apex. With a single stack it is
                                     // ring 0, the base itself, and the loop below does not run.
                                     const u32 top = stacks - 1u;
                                     out.Put(frame.Rim(base, c0, s0, along(top), ring(top)), u0, v(top));
                                     out.Put(frame.Rim(base, c1, s1, along(top), ring(top)), u1, v(top));
                                     out.Put(apex, 1.0f, 1.0f);
                                     // Tests before decrementing, so the unsigned counter can
                                     // reach 0 without wrapping: for 3 stacks the body sees 1 and
                                     // then 0.
                                     for (u32 k = top; k-- > 0;)
                                     {
                                         const Vector3 a0 = frame.Rim(base, c0, s0, along(k), ring(k));
                                         const Vector3 a1 = frame.Rim(base, c1, s1, along(k), ring(k));
                                         const Vector3 b0 =
                                             frame.Rim(base, c0, s0, along(k + 1), ring(k + 1));
                                         const Vector3 b1 =
                                             frame.Rim(base, c1, s1, along(k + 1), ring(k + 1));
                                         out.Put(a0, u0, v(k));
                                         out.Put(a1, u1, v(k));
                                         out.Put(b1, u1, v(k + 1));
                                         out.Put(b1, u1, v(k + 1));
                                         out.Put(b0, u0, v(k + 1));
                                         out.Put(a0, u0, v(k));
                                     }
                                     if (capBase)
                                     {
                                         // The rim is taken backwards, so for a positive height
                                         // the cap faces away from the apex.
                                         out.Put(frame.Rim(base, c1, s1, 0.0f, radius), 0.5f + 0.5f * c1,
                                                 0.5f + 0.5f * s1);
                                         out.Put(frame.Rim(base, c0, s0, 0.0f, radius), 0.5f + 0.5f * c0,
                                                 0.5f + 0.5f * s0);
                                         out.Put(base, 0.5f, 0.5f);
                                     }
                                 });
              }))
        return false;
    Finish(subset, kSmoothByAngle);
    return true;
}

bool MeshGenerator::BuildPlane(GFXMeshSubset *subset, const Vector3 &center, const Vector3 &axisU,
                               const Vector3 &axisV, f32 width, f32 height, f32 cellSize)
{
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    if (!(width > 0.0f) || !(height > 0.0f) || !(cellSize > 0.0f))
        return false;
    // A cell is never larger than the shorter side: 10 by 2 with cells of 3 uses cells of 2, which
    // gives 5 by 1.
    const f32 e = std::fmin(std::fmin(width, height), cellSize);
    const u64 cellsU = CellCount(width, e);
    const u64 cellsV = CellCount(height, e);
    // 12 vertices of 32 bytes per cell, in one buffer of a 32-bit byte count.
    if (!cellsU || !cellsV || cellsU > 0xFFFFFFFFull / 384 || cellsU * cellsV > 0xFFFFFFFFull / 384)
        return false;
    // Only the directions of the axes count; the extent comes from width and height.
    const Vector3 u = axisU.GetNormalized();
    const Vector3 v = axisV.GetNormalized();
    if (!Fill(subset, u32(cellsU * cellsV * 12), kTriangleList,
              [&](VertexWriter &out)
              {
                  for (u64 iu = 0; iu < cellsU; ++iu)
                  {
                      const f32 u0 = -width / 2.0f + f32(iu) * e;
                      // The last cell ends exactly on the edge and so takes up the remainder. A
                      // width of 10 in cells of 3 gives -5 to -2, -2 to 1, 1 to 4 and 4 to 5.
                      const f32 u1 = iu + 1 == cellsU ? width / 2.0f : u0 + e;
                      for (u64 iv = 0; iv < cellsV; ++iv)
                      {
                          const f32 v0 = -height / 2.0f + f32(iv) * e;
                          const f32 v1 = iv + 1 == cellsV ? height / 2.0f : v0 + e;
                          const Vector3 c00 = center + u * u0 + v * v0, c10 = center + u * u1 + v * v0;
                          const Vector3 c01 = center + u * u0 + v * v1, c11 = center + u * u1 + v * v1;
                          // Four triangles meet at the middle of the cell, which is where the 12
                          // vertices per cell come from.
                          const Vector3 m = (c00 + c10 + c01 + c11) * 0.25f;
                          // Texture coordinates run from 0 to 1 in each cell, a narrower last one
                          // included, so the texture repeats from cell to cell. The triangles face
                          // along the cross product of u and v.
                          out.Put(c10, 1, 0), out.Put(m, 0.5f, 0.5f), out.Put(c00, 0, 0);
                          out.Put(c11, 1, 1), out.Put(m, 0.5f, 0.5f), out.Put(c10, 1, 0);
                          out.Put(c01, 0, 1), out.Put(m, 0.5f, 0.5f), out.Put(c11, 1, 1);
                          out.Put(c00, 0, 0), out.Put(m, 0.5f, 0.5f), out.Put(c01, 0, 1);
                      }
                  }
              }))
        return false;
    Finish(subset, kFlat);
    return true;
}

bool MeshGenerator::BuildUnitSquare(GFXMesh *mesh)
{
    GFXMeshSubset *subset = mesh ? mesh->AddSubset() : nullptr;
    if (!subset)
        return false;
    // Equal sides and cell size make one cell of four triangles, from -0.5 to 0.5 on x and y.
    return BuildPlane(subset, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1.0f, 1.0f, 1.0f);
}

namespace
{
#include "EngineCore/LowLevel/Graphics/MeshGenerator_HelperModel.inc"
} // namespace

bool MeshGenerator::BuildHelperModel(GFXMeshSubset *subset)
{
    if (!Fill(subset, kHelperModelTriangleCount * 3, kTriangleList,
              [](VertexWriter &out)
              {
                  for (const u8 *t : kHelperModelTriangles)
                      for (u32 corner = 0; corner < 3; ++corner)
                      {
                          // A triangle entry holds three position indices followed by three normal
                          // indices.
                          const f32 *p = kHelperModelPositions[t[corner]];
                          const f32 *n = kHelperModelNormals[t[3 + corner]];
                          // Doubled in size and then raised by 0.3, so a y of 0.5 becomes 1.3. The
                          // normals need no change, because uniform scaling and a shift keep
                          // directions.
                          out.Put({p[0] * 2.0f, p[1] * 2.0f + 0.3f, p[2] * 2.0f}, 0.0f, 0.0f,
                                  {n[0], n[1], n[2]});
                      }
              }))
        return false;
    // Finish is not used here: its face normals would replace the ones taken from the table.
    subset->CreateSequentialIndexBuffer();
    subset->WeldVertices();
    return true;
}
