// GFXMesh: the whole-mesh geometry operations, each run over every subset.
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Runs `operation` on every subset, also after a failure; true when every one succeeded.
template <typename Operation> bool ForEverySubset(GFXMesh &mesh, Operation operation)
{
    // Using &= instead of && keeps the loop going, so one subset's failure turns the result false
    // but does not stop the others from being processed.
    bool all = true;
    for (u32 i = 0; i < mesh.GetSubsetCount(); ++i)
        all &= operation(*mesh.GetSubset(i));
    // Set whatever the outcome, because even a run that failed on one subset may have changed
    // others.
    mesh.SetModified(true);
    return all;
}
} // namespace

bool GFXMesh::SmoothNormalsAtSharedPositions()
{
    return ForEverySubset(*this,
                          [](GFXMeshSubset &subset) { return subset.SmoothNormalsAtSharedPositions(); });
}

bool GFXMesh::ComputeBoxTexCoords(f32 scale)
{
    return ForEverySubset(*this,
                          [scale](GFXMeshSubset &subset) { return subset.ComputeBoxTexCoords(scale); });
}

bool GFXMesh::ComputeSmoothNormals()
{
    return ForEverySubset(*this, [](GFXMeshSubset &subset) { return subset.ComputeSmoothNormals(); });
}

bool GFXMesh::ComputeFaceNormals()
{
    return ForEverySubset(*this, [](GFXMeshSubset &subset) { return subset.ComputeFaceNormals(); });
}

bool GFXMesh::Optimize()
{
    ForEverySubset(*this,
                   [](GFXMeshSubset &subset)
                   {
                       GFXVertexBuffer *vertices = subset.GetVertexBuffer();
                       // A subset without vertices has nothing to optimize and counts as done.
                       if (!vertices)
                           return true;
                       // Runs before the weld and the joint removal, so both of them work on the
                       // influences that are finally kept.
                       vertices->LimitInfluences(4);
                       // Welding needs indices, since only they let several corners share one
                       // vertex. A subset that draws its vertices in order therefore gets a buffer
                       // that counts through them first.
                       if (!subset.GetIndexBuffer())
                           subset.CreateSequentialIndexBuffer();
                       subset.WeldVertices();
                       subset.RemoveUnusedJoints();
                       return true;
                   });
    return true;
}
