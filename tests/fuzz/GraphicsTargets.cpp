// Fuzz target of the graphics streams: a vertex buffer stream followed by an index buffer
// stream, as a mesh file embeds them, then the processing that owners run on loaded buffers.
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
void ProcessVertices(GFXVertexBuffer *vertices)
{
    vertices->LimitInfluences(2);
    vertices->ComputeMaxInfluences();
    bool hasColor = false, hasTranslucency = false;
    vertices->AnalyzeColors(&hasColor, &hasTranslucency);
    vertices->FlipTexCoords(true, true);
    vertices->SetFixedPoint(true);
    vertices->SetFixedPoint(false);
    // Into another layout with a transform, then into a copy of its own layout.
    Matrix44 transform;
    transform.SetIdentity();
    transform.m[12] = 1.0f;
    GFXVertexBuffer *other = nullptr;
    const u32 count = vertices->GetVertexCount();
    if (GFXVertexBuffer::Create(9, 0, 0, count, &other))
        other->CopyFrom(vertices, 0, 0, count, &transform);
    if (other)
        other->Release();
    vertices->ConvertToReversedFormat(17);
    vertices->Resize(count / 2);
}

void ProcessIndices(GFXIndexBuffer *indices)
{
    GFXIndexBuffer *shifted = nullptr;
    const u32 base = 7;
    if (GFXIndexBuffer::Create(2, 0, 0, indices->GetIndexCount(), &shifted))
        shifted->CopyFrom(indices, 0, 0, indices->GetIndexCount(), &base);
    if (shifted)
        shifted->Release();
    indices->Optimize(true);
    indices->Resize(indices->GetIndexCount() + 1);
}
} // namespace

void RunMeshBuffers(const uint8_t *data, size_t size)
{
    InitEngine();
    const std::string path = WriteDataFile("buffers.bin", data, size);
    File file;
    if (!file.OpenForRead(path.c_str(), true, nullptr, false, 0, false))
        return;
    GFXVertexBuffer *vertices = GFXVertexBuffer::Allocate();
    GFXIndexBuffer *indices = GFXIndexBuffer::Allocate();
    if (vertices && vertices->Load(file))
        ProcessVertices(vertices);
    if (indices && indices->Load(file))
        ProcessIndices(indices);
    File scratch;
    if (scratch.OpenForWrite((DataFolder() + "/scratch").c_str(), true, 256))
    {
        if (vertices)
            vertices->Save(scratch);
        if (indices)
            indices->Save(scratch);
    }
    if (vertices)
        vertices->Release();
    if (indices)
        indices->Release();
}
} // namespace fuzz
