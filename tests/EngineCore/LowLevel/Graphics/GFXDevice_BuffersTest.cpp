// Vertex and index buffers on the headless Mesa device: GPU buffers that hold what Unlock
// sent, the exact GL calls of uploads and orphaning, refused creations, the device's live
// lists and the rebuild after a lost graphics context.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GLBufferCalls.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
// Opens the kernel's own device on a 16 x 16 headless window and keeps the buffers a test makes
// until teardown. The tests change a buffer's CPU copy, through Lock and Unlock or directly, then
// compare it with the bytes read back from the GPU buffer or with the recorded GL calls. Sizes
// follow from the vertex format: format 1 takes 32 bytes a vertex, so ten vertices make 320 bytes.
class GFXDeviceBuffersTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        ASSERT_TRUE(PlatformEvents::Init());
        // Set before the device's Init below, which opens the window.
        PlatformSettings::Get().headless = true;
        device = DeviceContext::Get().graphicsDevice;
        ASSERT_TRUE(device->Init(0, 0, 16, 16, false, 1, 0, true, nullptr, false, false));
    }
    // The buffers are released first, while the kernel and its device are still up to delete their
    // GPU buffers; the platform goes last.
    void TearDown() override
    {
        for (RefCounted *object : made)
            object->Release();
        KernelFixture::TearDown();
        PlatformEvents::Shutdown();
    }

    // The reference that Create hands out goes to the `made` list and is dropped in TearDown, so a
    // test must not release the result itself. A failed Create is reported but does not stop the
    // test, and null comes back.
    GFXVertexBuffer *MakeVertices(u8 format, u8 usage, u32 count)
    {
        GFXVertexBuffer *buffer = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(format, usage, 0, count, &buffer));
        if (buffer)
            made.push_back(buffer);
        return buffer;
    }
    GFXIndexBuffer *MakeIndices(u8 size, u8 usage, u32 count)
    {
        GFXIndexBuffer *buffer = nullptr;
        EXPECT_TRUE(GFXIndexBuffer::Create(size, usage, 0, count, &buffer));
        if (buffer)
            made.push_back(buffer);
        return buffer;
    }

    GFXDevice *device = nullptr;
    std::vector<RefCounted *> made;
};

// Puts raw bytes in a vector so that they compare directly with what ReadBufferObject returns.
std::vector<u8> CPUCopy(const u8 *data, u32 bytes)
{
    return std::vector<u8>(data, data + bytes);
}

// Writes a pattern that wraps at 256: seed 50 gives 50, 53, 56 and so on. As 3 and 256 share no
// factor, a value recurs only after 256 bytes, so data sent to a slightly wrong offset shows up.
void Fill(u8 *bytes, u32 count, u8 seed)
{
    for (u32 i = 0; i < count; ++i)
        bytes[i] = u8(seed + 3 * i);
}
} // namespace

TEST_F(GFXDeviceBuffersTest, StaticBuffersMirrorTheirCPUCopy)
{
    GFXVertexBuffer *vertices = MakeVertices(8, kGFXBufferStatic, 64);
    ASSERT_NE(vertices->GetDeviceBuffer(), 0u);
    // Format 8 takes 44 bytes a vertex, so 64 vertices make 2816 bytes. The GPU buffer has that
    // size straight after creation, before any Unlock.
    const u32 vertexBytes = 64 * 44;
    std::vector<u8> gpu = ReadBufferObject(GL_ARRAY_BUFFER, vertices->GetDeviceBuffer());
    ASSERT_EQ(gpu.size(), vertexBytes) << "the buffer-mapping extension reads it back";

    // A first vertex of 0 with a count of 0 locks the whole buffer, which is why all 2816 bytes
    // may be written.
    ASSERT_TRUE(vertices->Lock(kGFXLockWrite, 0, 0, 0));
    Fill(vertices->GetLockPointer(), vertexBytes, 1);
    vertices->Unlock();
    EXPECT_EQ(ReadBufferObject(GL_ARRAY_BUFFER, vertices->GetDeviceBuffer()),
              CPUCopy(vertices->GetData(), vertexBytes));

    GFXIndexBuffer *indices = MakeIndices(2, kGFXBufferStatic, 30);
    ASSERT_NE(indices->GetDeviceBuffer(), 0u);
    // Five 2-byte indices from index 10 are bytes 20 to 29, so exactly 10 bytes are filled. The
    // comparison covers all 60 bytes, so the rest must agree as well.
    ASSERT_TRUE(indices->Lock(kGFXLockWrite, 10, 5, 0));
    Fill(indices->GetLockPointer(), 10, 50);
    indices->Unlock();
    EXPECT_EQ(ReadBufferObject(GL_ELEMENT_ARRAY_BUFFER, indices->GetDeviceBuffer()),
              CPUCopy(indices->GetData(), 60));
}

// Watches the GL calls of a read lock, a plain write lock and a discarding lock on one buffer of
// 320 bytes, then of a discarding lock on indices.
TEST_F(GFXDeviceBuffersTest, UnlockSendsExactlyTheWrittenRange)
{
    GFXVertexBuffer *vertices = MakeVertices(1, kGFXBufferStatic, 10);
    const u32 name = vertices->GetDeviceBuffer();
    ASSERT_NE(name, 0u);
    GLBufferCalls calls;

    // A read lock sends nothing, even when the bytes behind it changed.
    ASSERT_TRUE(vertices->Lock(kGFXLockRead, 0, 0, 0));
    // The pattern stays in the CPU copy while the GPU buffer is still all zeros. The two now
    // differ, and the next step relies on that to see which bytes are sent.
    Fill(vertices->GetLockPointer(), 320, 7);
    vertices->Unlock();
    EXPECT_TRUE(calls.Calls().empty());
    EXPECT_EQ(ReadBufferObject(GL_ARRAY_BUFFER, name), std::vector<u8>(320, 0));

    // A write lock sends its range and nothing else.
    calls.Clear();
    // Vertices 2 to 4 at 32 bytes each are bytes 64 to 159: offset 64, size 96. Nothing is written
    // under this lock; what goes up is the pattern left by the read lock.
    ASSERT_TRUE(vertices->Lock(kGFXLockWrite, 2, 3, kGFXLockNoOverwrite));
    vertices->Unlock();
    ASSERT_EQ(calls.Calls().size(), 1u);
    const GLBufferCall &write = calls.Calls()[0];
    EXPECT_EQ(write.kind, GLBufferCall::kSubData);
    EXPECT_EQ(write.target, GLenum(GL_ARRAY_BUFFER));
    EXPECT_EQ(write.name, name);
    EXPECT_EQ(write.offset, 64);
    EXPECT_EQ(write.size, 96);
    // Zeros everywhere but the locked range. Had the upload strayed, pattern bytes would turn up
    // outside it, such as the 7 at offset 0.
    std::vector<u8> expected(320, 0);
    std::memcpy(expected.data() + 64, vertices->GetData() + 64, 96);
    EXPECT_EQ(ReadBufferObject(GL_ARRAY_BUFFER, name), expected);

    // With the discard flag the buffer is orphaned whole, at its size and usage, first.
    calls.Clear();
    // Orphaning passes a size but no data, which lets the driver give the buffer new storage while
    // earlier draws still use the old. Only vertex 1 is sent after it, at offset 32, so what the
    // other vertices hold on the GPU is not checked here.
    ASSERT_TRUE(vertices->Lock(kGFXLockReadWrite, 1, 1, kGFXLockDiscard));
    vertices->Unlock();
    ASSERT_EQ(calls.Calls().size(), 2u);
    EXPECT_EQ(calls.Calls()[0].kind, GLBufferCall::kData);
    EXPECT_EQ(calls.Calls()[0].name, name);
    EXPECT_EQ(calls.Calls()[0].size, 320);
    EXPECT_FALSE(calls.Calls()[0].hasData);
    EXPECT_EQ(calls.Calls()[0].usage, GLenum(GL_STATIC_DRAW));
    EXPECT_EQ(calls.Calls()[1].kind, GLBufferCall::kSubData);
    EXPECT_EQ(calls.Calls()[1].offset, 32);
    EXPECT_EQ(calls.Calls()[1].size, 32);

    // The same for indices, on the element array.
    GFXIndexBuffer *indices = MakeIndices(4, kGFXBufferStatic, 6);
    calls.Clear();
    // Six 4-byte indices take 24 bytes, all orphaned; the last three start at byte 12 and take 12.
    ASSERT_TRUE(indices->Lock(kGFXLockWrite, 3, 3, kGFXLockDiscard));
    indices->Unlock();
    ASSERT_EQ(calls.Calls().size(), 2u);
    EXPECT_EQ(calls.Calls()[0].target, GLenum(GL_ELEMENT_ARRAY_BUFFER));
    EXPECT_EQ(calls.Calls()[0].size, 24);
    EXPECT_FALSE(calls.Calls()[0].hasData);
    EXPECT_EQ(calls.Calls()[1].offset, 12);
    EXPECT_EQ(calls.Calls()[1].size, 12);
}

// Covers the operations that rewrite or replace a buffer outside Lock and Unlock. Counting calls
// by kind with Of leaves the other recorded kinds out of the check.
TEST_F(GFXDeviceBuffersTest, WholeBufferOperationsUploadEverything)
{
    GFXVertexBuffer *src = MakeVertices(9, kGFXBufferStatic, 4);
    GFXVertexBuffer *dst = MakeVertices(1, kGFXBufferStatic, 4);
    GLBufferCalls calls;

    // A copy of nothing still uploads the whole destination, and never the source.
    ASSERT_TRUE(dst->CopyFrom(src, 0, 0, 0, nullptr));
    ASSERT_EQ(calls.Of(GLBufferCall::kSubData).size(), 1u);
    EXPECT_EQ(calls.Of(GLBufferCall::kSubData)[0].name, dst->GetDeviceBuffer());
    EXPECT_EQ(calls.Of(GLBufferCall::kSubData)[0].size, 128);

    // Resize makes a new GPU buffer of the new size holding the whole copy.
    Fill(dst->GetData(), 128, 3);
    calls.Clear();
    // Six vertices of 32 bytes make 192. The old GPU buffer is deleted rather than grown, so a
    // name kept from before Resize is stale.
    ASSERT_TRUE(dst->Resize(6));
    ASSERT_EQ(calls.Of(GLBufferCall::kDelete).size(), 1u);
    ASSERT_EQ(calls.Of(GLBufferCall::kData).size(), 1u);
    EXPECT_EQ(calls.Of(GLBufferCall::kData)[0].size, 192);
    EXPECT_EQ(ReadBufferObject(GL_ARRAY_BUFFER, dst->GetDeviceBuffer()), CPUCopy(dst->GetData(), 192));

    // Narrowing gives the indices a GPU buffer of half the size.
    GFXIndexBuffer *indices = MakeIndices(4, kGFXBufferStatic, 6);
    // Only the lowest byte of the first index is set, straight in the CPU copy, so the GPU learns
    // of it when Optimize makes the buffer again. Six indices then take 12 bytes instead of 24,
    // and the 5 must survive the narrowing.
    Fill(indices->GetData(), 1, 5);
    ASSERT_TRUE(indices->Optimize(false));
    const std::vector<u8> gpu = ReadBufferObject(GL_ELEMENT_ARRAY_BUFFER, indices->GetDeviceBuffer());
    EXPECT_EQ(gpu, CPUCopy(indices->GetData(), 12));
    EXPECT_EQ(gpu[0], 5);

    // Fixed-point conversion rewrites every vertex.
    calls.Clear();
    src->SetFixedPoint(true);
    // Format 9 takes 40 bytes a vertex, so all four come to 160, sent in one call.
    ASSERT_EQ(calls.Of(GLBufferCall::kSubData).size(), 1u);
    EXPECT_EQ(calls.Of(GLBufferCall::kSubData)[0].size, 160);
}

// A dynamic buffer here has no GPU buffer: its handle is 0, and locking works on the CPU copy
// alone.
TEST_F(GFXDeviceBuffersTest, DynamicBuffersLiveOnTheirCPUCopyOnThisGPU)
{
    // Only two GPU vendors get streamed buffer objects; llvmpipe is neither.
    GFXVertexBuffer *dynamic = MakeVertices(6, kGFXBufferDynamic, 8);
    EXPECT_EQ(dynamic->GetDeviceBuffer(), 0u);
    ASSERT_NE(dynamic->GetData(), nullptr);
    ASSERT_TRUE(dynamic->Lock(kGFXLockWrite, 0, 0, kGFXLockDiscard));
    dynamic->Unlock();
    GFXIndexBuffer *dynamicIndices = MakeIndices(2, kGFXBufferDynamic, 6);
    EXPECT_EQ(dynamicIndices->GetDeviceBuffer(), 0u);

    // The handle starts at 5 to show that a refused creation overwrites it with 0 instead of
    // leaving a stale name.
    u32 handle = 5;
    EXPECT_FALSE(device->CreateVertexBuffer(&handle, 24, 96, kGFXBufferDynamic, 0));
    EXPECT_EQ(handle, 0u);

    // Switching usage makes the GPU buffer again, with every vertex.
    EXPECT_TRUE(dynamic->SetDynamic(kGFXBufferDynamic)) << "unchanged";
    Fill(dynamic->GetData(), 192, 11);
    EXPECT_TRUE(dynamic->SetDynamic(kGFXBufferStatic));
    ASSERT_NE(dynamic->GetDeviceBuffer(), 0u);
    EXPECT_EQ(ReadBufferObject(GL_ARRAY_BUFFER, dynamic->GetDeviceBuffer()),
              CPUCopy(dynamic->GetData(), 192));
    // Going back to dynamic returns false because no GPU buffer can be made for it, and the static
    // one is gone by then. The earlier call with an unchanged usage returned true although there
    // was no GPU buffer either, so the result alone does not tell whether one exists.
    EXPECT_FALSE(dynamic->SetDynamic(kGFXBufferDynamic));
    EXPECT_EQ(dynamic->GetDeviceBuffer(), 0u);
}

TEST_F(GFXDeviceBuffersTest, TheDeviceCountsItsLiveBuffers)
{
    // Counts are compared with these starting values because the device already owns buffers, such
    // as the quad made at Init.
    const u32 vertexBefore = device->GetLiveVertexBufferCount();
    const u32 indexBefore = device->GetLiveIndexBufferCount();
    GFXVertexBuffer *a = MakeVertices(1, kGFXBufferStatic, 2);
    MakeVertices(1, kGFXBufferStatic, 0);
    GFXIndexBuffer *b = MakeIndices(2, kGFXBufferStatic, 3);
    EXPECT_EQ(device->GetLiveVertexBufferCount(), vertexBefore + 1) << "an empty buffer has no GPU buffer";
    EXPECT_EQ(device->GetLiveIndexBufferCount(), indexBefore + 1);
    // Dropping the GPU buffer takes the object off the device's count at once, although the object
    // lives on until TearDown.
    a->DestroyDeviceBuffer();
    b->DestroyDeviceBuffer();
    EXPECT_EQ(device->GetLiveVertexBufferCount(), vertexBefore);
    EXPECT_EQ(device->GetLiveIndexBufferCount(), indexBefore);

    // Updates need a buffer and bytes.
    u32 handle = 0;
    // This handle belongs to no buffer object, so TearDown knows nothing of it and the test
    // destroys it itself. In between, an update is refused for a size of 0, for null bytes and for
    // handle 0.
    ASSERT_TRUE(device->CreateIndexBuffer(&handle, 2, 8, kGFXBufferStatic, 0));
    const u8 bytes[8] = {};
    EXPECT_TRUE(device->UpdateIndexBuffer(handle, 0, 8, bytes, 0));
    EXPECT_FALSE(device->UpdateIndexBuffer(handle, 0, 0, bytes, 0));
    EXPECT_FALSE(device->UpdateIndexBuffer(handle, 0, 8, nullptr, 0));
    EXPECT_FALSE(device->UpdateIndexBuffer(0, 0, 8, bytes, 0));
    device->DestroyIndexBuffer(&handle);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(device->GetLiveIndexBufferCount(), indexBefore);
    EXPECT_FALSE(device->UsesAlternativeVertexFormats());
    EXPECT_FALSE(device->UsesFixedPointVertices());
}

// Runs the context-loss handling twice, first on a context that cannot be lost and then on one
// marked as losable, and reads the rebuild from the recorded calls.
TEST_F(GFXDeviceBuffersTest, ALostContextRebuildsEveryBufferInRegistrationOrder)
{
    GFXVertexBuffer *first = MakeVertices(3, kGFXBufferStatic, 1);
    GFXVertexBuffer *gone = nullptr;
    // Made without the helper because the test releases it early; on the `made` list it would be
    // released twice. It leaves a gap between `first` and `second` that the rebuild must pass
    // over.
    ASSERT_TRUE(GFXVertexBuffer::Create(3, kGFXBufferStatic, 0, 2, &gone));
    GFXIndexBuffer *indices = MakeIndices(2, kGFXBufferStatic, 3);
    GFXVertexBuffer *second = MakeVertices(3, kGFXBufferStatic, 3);
    GFXVertexBuffer *dynamic = MakeVertices(3, kGFXBufferDynamic, 5);
    gone->Release();
    // Written straight to the CPU copies with no Unlock, so the GPU buffers do not have these
    // bytes yet. The read-backs at the end can match only if the rebuild uploads from the CPU
    // copies.
    Fill(first->GetData(), 4, 1);
    Fill(second->GetData(), 12, 2);
    Fill(indices->GetData(), 6, 3);
    // The device's own quad buffer, made at Init, is the first live vertex buffer.
    GFXVertexBuffer *quad = device->quadVertexBuffer;
    ASSERT_NE(quad, nullptr);
    // The names are noted now because the rebuild gives the buffers new ones. They stand in the
    // expected order of deletion: `second` comes before the indices, though it was created after
    // them.
    const u32 names[4] = {quad->GetDeviceBuffer(), first->GetDeviceBuffer(), second->GetDeviceBuffer(),
                          indices->GetDeviceBuffer()};

    // This context is never lost: nothing happens.
    GLBufferCalls calls;
    EXPECT_TRUE(DeviceContext::Get().HandleGraphicContextLoss());
    EXPECT_TRUE(calls.Calls().empty());

    device->SetContextCanBeLost(true);
    log.Clear();
    EXPECT_TRUE(DeviceContext::Get().HandleGraphicContextLoss());
    // Switched off again at once, so that the rest of the test and the teardown run on a context
    // that cannot be lost.
    device->SetContextCanBeLost(false);
    EXPECT_TRUE(log.Logged(kLogDebug, "Handling graphic context loss..."));

    // Every vertex buffer's GPU buffer goes, then every index buffer's...
    const std::vector<GLBufferCall> deleted = calls.Of(GLBufferCall::kDelete);
    ASSERT_EQ(deleted.size(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(deleted[i].name, names[i]) << i;
    // ...then each is made again and filled from its CPU copy, vertices first, in the
    // order the buffers were created; the dynamic buffer still gets none.
    const std::vector<GLBufferCall> created = calls.Of(GLBufferCall::kData);
    ASSERT_EQ(created.size(), 4u);
    // GetDeviceBuffer now returns the name made by the rebuild, so these checks tie each upload to
    // the buffer that owns it.
    EXPECT_EQ(created[0].name, quad->GetDeviceBuffer());
    EXPECT_EQ(created[0].size, GLsizeiptr(quad->GetVertexCount()) * quad->GetStride());
    EXPECT_EQ(created[1].name, first->GetDeviceBuffer());
    EXPECT_EQ(created[1].size, 4);
    EXPECT_EQ(created[2].name, second->GetDeviceBuffer());
    EXPECT_EQ(created[2].size, 12);
    EXPECT_EQ(created[3].name, indices->GetDeviceBuffer());
    EXPECT_EQ(created[3].target, GLenum(GL_ELEMENT_ARRAY_BUFFER));
    // Finds the last deletion and the first new name in the whole list. Gen is looked for rather
    // than Data because a name is made before its storage. `firstCreate` starts past the end, so
    // any Gen call found is lower.
    size_t lastDelete = 0, firstCreate = calls.Calls().size();
    for (size_t i = 0; i < calls.Calls().size(); ++i)
    {
        if (calls.Calls()[i].kind == GLBufferCall::kDelete)
            lastDelete = i;
        else if (calls.Calls()[i].kind == GLBufferCall::kGen && i < firstCreate)
            firstCreate = i;
    }
    EXPECT_LT(lastDelete, firstCreate) << "everything goes before anything is made again";
    EXPECT_EQ(dynamic->GetDeviceBuffer(), 0u);
    EXPECT_EQ(ReadBufferObject(GL_ARRAY_BUFFER, first->GetDeviceBuffer()), CPUCopy(first->GetData(), 4));
    EXPECT_EQ(ReadBufferObject(GL_ARRAY_BUFFER, second->GetDeviceBuffer()), CPUCopy(second->GetData(), 12));
    EXPECT_EQ(ReadBufferObject(GL_ELEMENT_ARRAY_BUFFER, indices->GetDeviceBuffer()),
              CPUCopy(indices->GetData(), 6));
}

// A device of its own, without kernel or window, refuses each request. Creation still sets the
// handle to 0, so a caller never keeps the old 7, while destruction returns without touching the
// handle.
TEST(GFXDeviceBuffers, AnUninitialisedDeviceMakesNoBuffer)
{
    GFXDevice device;
    u32 handle = 7;
    EXPECT_FALSE(device.CreateVertexBuffer(&handle, 32, 64, kGFXBufferStatic, 0));
    EXPECT_EQ(handle, 0u);
    handle = 7;
    EXPECT_FALSE(device.CreateIndexBuffer(&handle, 2, 64, kGFXBufferStatic, 0));
    EXPECT_EQ(handle, 0u);
    const u8 bytes[4] = {};
    EXPECT_FALSE(device.UpdateVertexBuffer(3, 0, 4, bytes, 0));
    handle = 3;
    device.DestroyVertexBuffer(&handle);
    EXPECT_EQ(handle, 3u) << "nothing happens without a device";
}
