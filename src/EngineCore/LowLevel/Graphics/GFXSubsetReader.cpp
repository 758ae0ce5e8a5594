// GFXSubsetReader: the read locks of a subset's buffers.
#include "EngineCore/LowLevel/Graphics/GFXSubsetReader.h"

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

// Holds read locks on a vertex buffer and, optionally, an index buffer, and keeps raw pointers
// into them until Unlock. LockVertices comes first, because it drops any earlier locks and sets
// the vertex count that LockIndices checks against.
bool GFXSubsetReader::LockVertices(GFXVertexBuffer *buffer)
{
    Unlock();
    if (!buffer || !buffer->HasComponent(kGFXVertexPosition) || !buffer->Lock(kGFXLockRead, 0, 0, 0))
        return false;
    vertexBuffer = buffer;
    vertexCount = buffer->GetVertexCount();
    stride = buffer->GetStride();
    positions = buffer->GetLockPointer() + buffer->GetComponentOffset(kGFXVertexPosition);
    return true;
}

bool GFXSubsetReader::LockIndices(GFXIndexBuffer *buffer)
{
    if (!buffer)
        return true;
    // With 4 locked vertices an index of 4 is refused. The buffer is recorded only once its lock
    // succeeds, so Unlock never releases a lock this reader did not take.
    if (!buffer->IndicesBelow(vertexCount) || !buffer->Lock(kGFXLockRead, 0, 0, 0))
        return false;
    indexBuffer = buffer;
    indexCount = buffer->GetIndexCount();
    indexSize = buffer->GetIndexSize();
    indices = buffer->GetLockPointer();
    return true;
}

void GFXSubsetReader::Unlock()
{
    if (indexBuffer)
        indexBuffer->Unlock();
    if (vertexBuffer)
        vertexBuffer->Unlock();
    indexBuffer = nullptr;
    vertexBuffer = nullptr;
    positions = indices = nullptr;
    vertexCount = indexCount = stride = 0;
    indexSize = 0;
}
