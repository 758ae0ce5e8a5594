// GFXVertexBuffer: vertices in one of the fixed layouts, a CPU copy mirrored into a GPU buffer.
#pragma once

#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferStorage.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexFormat.h"

class File;
struct Matrix44;

// The CPU copy is the source of truth: locks read and write it, an unlock after writing
// sends the locked range to the GPU buffer, and a lost graphics context is rebuilt from it
// (the kernel lists every live buffer). A buffer the device gives no GPU buffer is drawn
// from its CPU copy. Not a resource: owners hold references. Main thread only.
class GFXVertexBuffer : public RefCounted
{
  public:
    // A new buffer of `count` zeroed vertices; a format id outside 1..21 gives stride 0 and
    // no storage. False with *out null when the object cannot be allocated; false with
    // *out set when only the vertex storage cannot, and the caller releases it.
    static bool Create(u8 format, u8 usage, u32 flags, u32 count, GFXVertexBuffer **out);
    // An empty buffer (no format, no vertex), for Load; null when memory runs out.
    static GFXVertexBuffer *Allocate();

    GFXVertexBuffer();
    ~GFXVertexBuffer() override;
    void Release() override { ReleaseReference(this); }

    // Opens the lock window on vertices [first, first + count); count 0 means every
    // vertex. False, with no window, for an empty range, a buffer without storage or a
    // range past the vertex count. A second Lock replaces the window.
    bool Lock(u8 mode, u32 first, u32 count, u8 flags);
    // Sends the locked range to the GPU buffer unless the lock was for reading only, then
    // closes the window.
    void Unlock();
    // A new GPU buffer of the usage, holding every vertex; true at once when unchanged.
    bool SetDynamic(u8 usage);
    // Keeps the first vertices; new ones are zeroed. Count 0 leaves no storage.
    bool Resize(u32 count);
    // Copies `count` vertices of src, from srcFirst, over this buffer's from dstFirst: the
    // bytes as they are between equal layouts, else each component that both layouts have.
    // With a transform, positions are transformed as points and normals by the upper 3x3.
    bool CopyFrom(GFXVertexBuffer *src, u32 srcFirst, u32 dstFirst, u32 count, const Matrix44 *transform);

    // The stream that mesh files embed: tag 0xFFFFFFFF, version 1, count, stride, format
    // id, the vertices. Load also reads the older stream without tag and version.
    bool Save(File &file);
    bool Load(File &file);

    // Skin weights: the most influences any vertex has, each vertex cut to its
    // `maxInfluences` strongest joints, and four weights made to sum to 255 (false, nothing
    // changed, when they are all 0).
    void ComputeMaxInfluences();
    void LimitInfluences(u32 maxInfluences);
    static bool NormalizeWeights(u8 *w0, u8 *w1, u8 *w2, u8 *w3);
    // Whether any vertex colour is not black, and whether any is not opaque.
    void AnalyzeColors(bool *hasColor, bool *hasTranslucency);
    // u := 1 - u and v := 1 - v in texture coordinates 0.
    void FlipTexCoords(bool flipU, bool flipV);
    // Converts the float components of the layout to 16.16 fixed point, or back.
    void SetFixedPoint(bool fixed);
    // Layout 1 into 17 or layout 6 into 16, in place; false for any other pair.
    bool ConvertToReversedFormat(u8 target);

    // The GPU buffer, rebuilt on a lost context; false when the device refuses one.
    bool CreateDeviceBuffer(bool upload) { return storage.CreateDeviceBuffer(upload); }
    void DestroyDeviceBuffer() { storage.DestroyDeviceBuffer(); }

    u32 GetVertexCount() const { return storage.count; }
    u8 GetStride() const { return storage.elementSize; }
    u8 GetFormat() const { return format; }
    u8 GetUsage() const { return storage.usage; }
    u32 GetCreationFlags() const { return storage.creationFlags; }
    // The vertices in use; owners lower it below the vertex count.
    u32 GetUsedCount() const { return usedCount; }
    void SetUsedCount(u32 count) { usedCount = count; }
    // The CPU copy, null without storage.
    u8 *GetData() const { return storage.data; }
    u8 *GetLockPointer() const { return storage.lockPointer; }
    u8 GetLockMode() const { return storage.lockMode; }
    u32 GetLockOffset() const { return storage.lockOffset; }
    u32 GetLockSize() const { return storage.lockSize; }
    u8 GetLockFlags() const { return storage.lockFlags; }
    bool IsFixedPoint() const { return (stateBits & kStateFixedPoint) != 0; }
    u8 GetInfluences() const { return influences; }
    // Byte offset of a component inside a vertex, -1 when the layout lacks it.
    s8 GetComponentOffset(GFXVertexComponent component) const { return offsets[component]; }
    bool HasComponent(GFXVertexComponent component) const { return offsets[component] >= 0; }
    // Which texture-coordinate set (0, 1 or 2) feeds the lightmap coordinates.
    u8 GetLightmapSet() const { return lightmapSet; }
    void SetLightmapSet(u8 set) { lightmapSet = set; }
    u32 GetDeviceBuffer() const { return storage.deviceBuffer; }

  private:
    enum StateBits : u8
    {
        kStateFixedPoint = 2,
    };

    void SetupComponentOffsets();
    bool ReadStreamHeader(File &file);
    // Runs `visit` on every vertex under a lock of the whole buffer; false when it fails.
    template <typename Visit> bool ForEachVertex(u8 mode, Visit visit);

    // The vertex count, the stride, the usage, the creation flags and the GPU buffer are
    // the storage's.
    GFXBufferStorage storage;
    u8 format;
    u32 usedCount;
    u8 stateBits;
    u8 influences;
    s8 offsets[kGFXVertexComponentCount];
    u8 lightmapSet;
};

template <typename Visit> bool GFXVertexBuffer::ForEachVertex(u8 mode, Visit visit)
{
    if (!Lock(mode, 0, 0, 0))
        return false;
    u8 *vertex = storage.lockPointer;
    for (u32 i = 0; i < storage.count; ++i, vertex += storage.elementSize)
        visit(vertex);
    Unlock();
    return true;
}
