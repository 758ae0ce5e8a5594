// GFXVertexBuffer on its CPU copy (no graphics device): the layouts, locks, resizing,
// copies between layouts, skin weights, conversions, the stream and allocation failures.
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/Kernel/DeviceContext.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"

namespace
{
// Fixture for the tests that need buffers or the log. It owns one reference to each buffer listed
// in made and gives it back in TearDown, so a test that gets a buffer straight from Create or
// Allocate has to add it to made or release it by hand, but not both.
class GFXVertexBufferTest : public KernelFixture
{
  protected:
    void TearDown() override
    {
        // The buffers go before the base fixture is torn down, so that their release still finds
        // the kernel state they were created under.
        for (GFXVertexBuffer *buffer : made)
            buffer->Release();
        KernelFixture::TearDown();
    }

    // A new buffer released at the end of the test.
    GFXVertexBuffer *Make(u8 format, u32 count)
    {
        GFXVertexBuffer *buffer = nullptr;
        // EXPECT is needed here because the ASSERT macros only work in functions that return void.
        // The pointer, not the result, decides whether the buffer is recorded, since Create can
        // return false and still hand out a buffer that must be released.
        EXPECT_TRUE(GFXVertexBuffer::Create(format, 0, 0, count, &buffer));
        if (buffer)
            made.push_back(buffer);
        return buffer;
    }

    // A file in memory for a stream, its cursor at the start.
    void OpenStream(File &file, const std::string &bytes = std::string())
    {
        // The counter gives each stream of a test a name of its own: stream1, stream2 and so on. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(file.OpenForWrite(Data("stream" + std::to_string(++streams)).c_str(), true, 64));
        file.Append(u32(bytes.size()), bytes.data());
        file.SetCursor(0);
    }

    // One reference per entry. A buffer pushed twice would be released twice.
    std::vector<GFXVertexBuffer *> made;
    int streams = 0;
};

// Address of a component read as floats: vertex 2 of layout 9 has its second texture coordinates
// at 2 * 40 + 32 = 112 bytes. The layout must have the component, because a missing one has offset
// -1 and would give an address just before the vertex.
f32 *Floats(GFXVertexBuffer *buffer, u32 vertex, GFXVertexComponent component)
{
    return reinterpret_cast<f32 *>(buffer->GetData() + vertex * buffer->GetStride() +
                                   buffer->GetComponentOffset(component));
}

// The same address as Floats gives, left as bytes for weights, indices and colours and for raw
// comparisons. The component must exist here too.
u8 *ComponentBytes(GFXVertexBuffer *buffer, u32 vertex, GFXVertexComponent component)
{
    return buffer->GetData() + vertex * buffer->GetStride() + buffer->GetComponentOffset(component);
}

// A snapshot that later changes to the buffer don't touch, so tests can compare before and after.
// A buffer without storage gives an empty vector, as its count times its stride is 0.
std::vector<u8> Copy(const GFXVertexBuffer *buffer)
{
    const u8 *data = buffer->GetData();
    return std::vector<u8>(data, data + buffer->GetVertexCount() * buffer->GetStride());
}

// Every byte of the copy takes a value of its own.
void FillPattern(GFXVertexBuffer *buffer, u8 seed)
{
    // 7 shares no factor with 256, so the values run through all 256 bytes before they repeat. In
    // ten vertices of 16 bytes no two bytes are equal, and a byte moved to the wrong place shows
    // up.
    for (u32 i = 0; i < buffer->GetVertexCount() * buffer->GetStride(); ++i)
        buffer->GetData()[i] = u8(seed + i * 7);
}
} // namespace

TEST(GFXVertexFormat, EveryLayoutHasItsStrideAndComponentOffsets)
{
    // Offsets are indexed by GFXVertexComponent, and -1 means the layout lacks the component. They
    // follow from the sizes: layout 8 has 12 bytes of position, 12 of normal, 4 of colour at 24,
    // then two texture coordinate pairs at 28 and 36, which makes 44. Ids 0, 22 and 255 lie
    // outside the layouts 1 to 21 and must give a stride of 0 with no components, not a read past
    // the table.
    const struct
    {
        u8 id;
        u8 stride;
        s8 offsets[kGFXVertexComponentCount];
    } cases[] = {
        {1, 32, {0, 12, 24, -1, -1, -1, -1, -1, -1}},  {2, 40, {0, 12, 24, -1, -1, -1, 32, 36, -1}},
        {3, 4, {-1, -1, -1, -1, -1, 0, -1, -1, -1}},   {4, 16, {-1, -1, -1, -1, -1, -1, -1, -1, 0}},
        {5, 16, {0, -1, -1, -1, -1, 12, -1, -1, -1}},  {6, 24, {0, -1, 16, -1, -1, 12, -1, -1, -1}},
        {7, 8, {-1, -1, 0, -1, -1, -1, -1, -1, -1}},   {8, 44, {0, 12, 28, 36, -1, 24, -1, -1, -1}},
        {9, 40, {0, 12, 24, 32, -1, -1, -1, -1, -1}},  {10, 48, {0, 12, 24, 32, -1, -1, 40, 44, -1}},
        {11, 52, {0, 12, 28, 36, 44, 24, -1, -1, -1}}, {12, 44, {0, 12, 28, -1, -1, 24, 36, 40, -1}},
        {13, 52, {0, 12, 28, 36, -1, 24, 44, 48, -1}}, {14, 60, {0, 12, 28, 36, 44, 24, 52, 56, -1}},
        {15, 36, {0, 12, 28, -1, -1, 24, -1, -1, -1}}, {16, 24, {12, -1, 0, -1, -1, 8, -1, -1, -1}},
        {17, 32, {20, 8, 0, -1, -1, -1, -1, -1, -1}},  {18, 36, {24, 12, 0, -1, -1, 8, -1, -1, -1}},
        {19, 16, {4, -1, -1, -1, -1, 0, -1, -1, -1}},  {20, 20, {0, -1, 12, -1, -1, -1, -1, -1, -1}},
        {21, 20, {8, -1, 0, -1, -1, -1, -1, -1, -1}},  {0, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {22, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1}}, {255, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const auto &c : cases)
    {
        const GFXVertexFormat &format = GFXVertexFormat::Get(c.id);
        EXPECT_EQ(format.stride, c.stride) << int(c.id);
        for (u32 i = 0; i < kGFXVertexComponentCount; ++i)
            EXPECT_EQ(format.offsets[i], c.offsets[i]) << int(c.id) << " component " << i;
    }
}

TEST_F(GFXVertexBufferTest, CreateTakesTheLayoutAndZeroesTheVertices)
{
    GFXVertexBuffer *buffer = Make(2, 3);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetVertexCount(), 3u);
    EXPECT_EQ(buffer->GetUsedCount(), 3u);
    EXPECT_EQ(buffer->GetStride(), 40);
    EXPECT_EQ(buffer->GetFormat(), 2);
    const s8 expected[kGFXVertexComponentCount] = {0, 12, 24, -1, -1, -1, 32, 36, -1};
    for (u32 i = 0; i < kGFXVertexComponentCount; ++i)
        EXPECT_EQ(buffer->GetComponentOffset(GFXVertexComponent(i)), expected[i]) << i;
    // Three vertices of 40 bytes. New storage has to be cleared, as callers may read components
    // they never wrote.
    EXPECT_EQ(Copy(buffer), std::vector<u8>(120, 0));
    // A new buffer starts with 4 influences whatever its weights hold; ComputeMaxInfluences and
    // LimitInfluences change the number later.
    EXPECT_EQ(buffer->GetInfluences(), 4);
    EXPECT_EQ(buffer->GetLightmapSet(), 0);
    EXPECT_FALSE(buffer->IsFixedPoint());
    EXPECT_EQ(buffer->GetDeviceBuffer(), 0u) << "no initialised device";

    // An id without a layout is not an error for Create: the buffer exists, but five vertices of
    // stride 0 need no storage, so its data is null.
    for (u8 id : {0, 22})
    {
        GFXVertexBuffer *none = Make(id, 5);
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->GetStride(), 0);
        EXPECT_EQ(none->GetData(), nullptr);
        for (u32 i = 0; i < kGFXVertexComponentCount; ++i)
            EXPECT_FALSE(none->HasComponent(GFXVertexComponent(i)));
    }
}

TEST_F(GFXVertexBufferTest, LockOpensAWindowWithinTheVertices)
{
    GFXVertexBuffer *buffer = Make(1, 10);
    // The arguments are mode, first vertex, count and flags. Ten vertices of 32 bytes make the
    // window of 320 bytes.
    ASSERT_TRUE(buffer->Lock(kGFXLockWrite, 0, 0, 0));
    EXPECT_EQ(buffer->GetLockPointer(), buffer->GetData());
    EXPECT_EQ(buffer->GetLockOffset(), 0u);
    EXPECT_EQ(buffer->GetLockSize(), 320u) << "count 0 locks every vertex";
    EXPECT_EQ(buffer->GetLockMode(), kGFXLockWrite);
    // Unlock clears the whole lock state, so a null lock pointer tells that no lock is open.
    buffer->Unlock();
    EXPECT_EQ(buffer->GetLockPointer(), nullptr);
    EXPECT_EQ(buffer->GetLockMode(), 0);
    EXPECT_EQ(buffer->GetLockSize(), 0u);

    // The window is counted in vertices but reported in bytes: it starts at 2 * 32 = 64 and is 3 *
    // 32 = 96 long.
    ASSERT_TRUE(buffer->Lock(kGFXLockReadWrite, 2, 3, kGFXLockDiscard));
    EXPECT_EQ(buffer->GetLockPointer(), buffer->GetData() + 64);
    EXPECT_EQ(buffer->GetLockOffset(), 64u);
    EXPECT_EQ(buffer->GetLockSize(), 96u);
    EXPECT_EQ(buffer->GetLockFlags(), kGFXLockDiscard);
    buffer->Unlock();
    EXPECT_EQ(buffer->GetLockFlags(), 0);

    // Ranges past the last vertex are refused rather than handed out.
    log.Clear();
    // The buffer has ten vertices. {8, 4} ends at 12, and {10, 1} starts just past the end. {1, 0}
    // asks for the full count from vertex 1 and is not read as "the rest". In the last case first
    // plus count wraps around to 1 in 32 bits, so a plain check of the sum would let it through.
    const struct
    {
        u32 first, count;
    } outside[] = {{8, 4}, {1, 0}, {10, 1}, {0xFFFFFFFFu, 2}};
    for (const auto &range : outside)
    {
        // A refused lock must leave no pointer or mode behind, because the caller won't call
        // Unlock after it.
        EXPECT_FALSE(buffer->Lock(kGFXLockRead, range.first, range.count, 0)) << range.first;
        EXPECT_EQ(buffer->GetLockPointer(), nullptr);
        EXPECT_EQ(buffer->GetLockMode(), 0);
    }
    // One warning for each refused range.
    EXPECT_EQ(log.warnings.size(), 4u);
    EXPECT_TRUE(buffer->Lock(kGFXLockRead, 9, 1, 0)) << "the last vertex";
    buffer->Unlock();
}

TEST_F(GFXVertexBufferTest, LockingAnEmptyBufferWarnsAndFails)
{
    // The log is cleared after the buffer is made, so what is checked below comes from Lock alone.
    GFXVertexBuffer *empty = Make(1, 0);
    log.Clear();
    EXPECT_FALSE(empty->Lock(kGFXLockRead, 0, 0, 0));
    EXPECT_TRUE(log.Logged(kLogDebug, "Locking an empty vertex buffer"));
    EXPECT_EQ(empty->GetLockPointer(), nullptr);

    // Vertices without a layout have no storage: the lock fails without the warning.
    GFXVertexBuffer *noLayout = Make(0, 4);
    log.Clear();
    EXPECT_FALSE(noLayout->Lock(kGFXLockWrite, 0, 0, 0));
    EXPECT_TRUE(log.warnings.empty());
}

TEST_F(GFXVertexBufferTest, ResizeKeepsTheFirstVerticesAndZeroesNewOnes)
{
    GFXVertexBuffer *buffer = Make(5, 10);
    FillPattern(buffer, 1);
    const std::vector<u8> before = Copy(buffer);
    // Lowered so that the check after Resize shows the used count being set to the new vertex
    // count, rather than kept at 2.
    buffer->SetUsedCount(2);

    ASSERT_TRUE(buffer->Resize(4));
    EXPECT_EQ(buffer->GetVertexCount(), 4u);
    EXPECT_EQ(buffer->GetUsedCount(), 4u);
    // Four vertices of 16 bytes are the first 64 bytes of the pattern.
    EXPECT_EQ(Copy(buffer), std::vector<u8>(before.begin(), before.begin() + 64));

    // Growing back to ten must not bring back the old bytes of vertices 4 to 9: after the 64 kept
    // bytes, the other 96 are zero.
    ASSERT_TRUE(buffer->Resize(10));
    std::vector<u8> grown(before.begin(), before.begin() + 64);
    grown.resize(160, 0);
    EXPECT_EQ(Copy(buffer), grown);
    EXPECT_TRUE(buffer->Resize(10)) << "the same count";

    // Resizing to 0 gives up the storage but keeps the layout, so the buffer can grow again, here
    // to 3 * 16 = 48 zeroed bytes.
    ASSERT_TRUE(buffer->Resize(0));
    EXPECT_EQ(buffer->GetVertexCount(), 0u);
    EXPECT_EQ(buffer->GetUsedCount(), 0u);
    EXPECT_EQ(buffer->GetData(), nullptr);
    ASSERT_TRUE(buffer->Resize(3));
    EXPECT_EQ(Copy(buffer), std::vector<u8>(48, 0));
}

TEST_F(GFXVertexBufferTest, ResizeThatCannotAllocateKeepsTheOldVertices)
{
    GFXVertexBuffer *buffer = Make(5, 4);
    FillPattern(buffer, 9);
    const std::vector<u8> before = Copy(buffer);
    log.Clear();
    // Set just before Resize, so that the failure is not used up by the set-up above. Count and
    // bytes must stay as they were, which means Resize can't drop the old storage before it holds
    // the new.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(buffer->Resize(8));
    EXPECT_TRUE(log.Logged(kLogRendering, "Not enough memory to allocate vertex buffer data"));
    EXPECT_EQ(buffer->GetVertexCount(), 4u);
    EXPECT_EQ(Copy(buffer), before);
}

TEST_F(GFXVertexBufferTest, CopyFromCarriesTheSharedComponentsAndTransforms)
{
    // Layout 9 has a stride of 40 and a second set of texture coordinates, layout 1 a stride of 32
    // and only the first. The copy therefore has to go component by component, and the value 7 in
    // the second set has nowhere to go.
    GFXVertexBuffer *src = Make(9, 3);
    GFXVertexBuffer *dst = Make(1, 3);
    for (u32 v = 0; v < 3; ++v)
    {
        f32 *position = Floats(src, v, kGFXVertexPosition);
        f32 *normal = Floats(src, v, kGFXVertexNormal);
        f32 *uv0 = Floats(src, v, kGFXVertexTexCoord0);
        f32 *uv1 = Floats(src, v, kGFXVertexTexCoord1);
        for (u32 i = 0; i < 3; ++i)
        {
            // Each coordinate is different, for example 20, 21, 22 in vertex 2, so swapped
            // vertices or axes would be noticed. The normals are the unit axes.
            position[i] = f32(v * 10 + i);
            normal[i] = i == v ? 1.0f : 0.0f;
        }
        uv0[0] = 0.25f * f32(v);
        uv0[1] = 0.5f;
        uv1[0] = uv1[1] = 7.0f;
    }
    ASSERT_TRUE(dst->CopyFrom(src, 0, 0, 3, nullptr));
    for (u32 v = 0; v < 3; ++v)
    {
        EXPECT_EQ(0, std::memcmp(Floats(dst, v, kGFXVertexPosition), Floats(src, v, kGFXVertexPosition), 12));
        EXPECT_EQ(0, std::memcmp(Floats(dst, v, kGFXVertexNormal), Floats(src, v, kGFXVertexNormal), 12));
        EXPECT_EQ(0,
                  std::memcmp(Floats(dst, v, kGFXVertexTexCoord0), Floats(src, v, kGFXVertexTexCoord0), 8));
    }

    Matrix44 move;
    move.SetIdentity();
    // Elements 12 to 14 hold the translation; this moves x by 1.
    move.m[12] = 1.0f;
    GFXVertexBuffer *moved = Make(1, 4);
    // The arguments after the source are its first vertex, the first vertex in the destination,
    // the count and the matrix. Source vertices 1 and 2 land in destination vertices 2 and 3.
    ASSERT_TRUE(moved->CopyFrom(src, 1, 2, 2, &move));
    for (u32 v = 0; v < 2; ++v)
    {
        const f32 *from = Floats(src, v + 1, kGFXVertexPosition);
        const f32 *to = Floats(moved, v + 2, kGFXVertexPosition);
        EXPECT_EQ(to[0], from[0] + 1.0f);
        EXPECT_EQ(to[1], from[1]);
        EXPECT_EQ(to[2], from[2]);
        // A translation moves positions but must leave normals exactly as they are, as they are
        // directions.
        EXPECT_EQ(
            0, std::memcmp(Floats(moved, v + 2, kGFXVertexNormal), Floats(src, v + 1, kGFXVertexNormal), 12));
    }
    // The first 64 bytes are destination vertices 0 and 1, which come before the copied range.
    EXPECT_EQ(std::vector<u8>(moved->GetData(), moved->GetData() + 64), std::vector<u8>(64, 0))
        << "vertices outside the range are untouched";

    // The same layout copies bytes as they are; a failed lock on either side copies nothing.
    GFXVertexBuffer *same = Make(9, 3);
    ASSERT_TRUE(same->CopyFrom(src, 0, 0, 3, nullptr));
    EXPECT_EQ(Copy(same), Copy(src));
    EXPECT_FALSE(dst->CopyFrom(nullptr, 0, 0, 1, nullptr));
    // First the source range runs past its three vertices, then the destination range does. In the
    // second case the source range is good, so a lock already taken on it has to be undone when
    // the destination refuses.
    EXPECT_FALSE(dst->CopyFrom(src, 2, 0, 2, nullptr));
    EXPECT_FALSE(dst->CopyFrom(src, 0, 2, 2, nullptr));
    EXPECT_EQ(src->GetLockPointer(), nullptr) << "the source is unlocked again";
    EXPECT_TRUE(dst->CopyFrom(src, 0, 0, 0, nullptr)) << "count 0 locks both whole";
}

TEST_F(GFXVertexBufferTest, CopyBetweenSkinnedLayoutsCarriesWeightsAndIndices)
{
    // The weights and indices lie at 32 and 36 in layout 2 but at 36 and 40 in layout 12, where a
    // colour comes before them. They must be found by component, not by offset.
    GFXVertexBuffer *src = Make(2, 1);
    GFXVertexBuffer *dst = Make(12, 1);
    GFXVertexBuffer *plain = Make(15, 1);
    const u8 weights[4] = {200, 55, 0, 0}, indices[4] = {3, 7, 0, 0}, color[4] = {1, 2, 3, 4};
    std::memcpy(ComponentBytes(src, 0, kGFXVertexWeights), weights, 4);
    std::memcpy(ComponentBytes(src, 0, kGFXVertexIndices), indices, 4);
    std::memcpy(ComponentBytes(dst, 0, kGFXVertexColor), color, 4);
    ASSERT_TRUE(dst->CopyFrom(src, 0, 0, 1, nullptr));
    EXPECT_EQ(0, std::memcmp(ComponentBytes(dst, 0, kGFXVertexWeights), weights, 4));
    EXPECT_EQ(0, std::memcmp(ComponentBytes(dst, 0, kGFXVertexIndices), indices, 4));
    EXPECT_EQ(0, std::memcmp(ComponentBytes(dst, 0, kGFXVertexColor), color, 4))
        << "kept: the source has no colour";
    // Layout 15 has neither weights nor indices. That doesn't make the copy fail; the components
    // both layouts have are still copied.
    ASSERT_TRUE(plain->CopyFrom(src, 0, 0, 1, nullptr));
}

TEST(GFXVertexBufferWeights, NormalizeWeightsSumsTo255WithoutFillingEmptySlots)
{
    // The results fit sharing the gap to 255 evenly over the non-zero slots, with odd units going
    // to the first ones. 100, 100, 50 lacks 5 and gets +2, +2, +1. 200, 100 is 45 too high and
    // gets -23, -22, giving 177 and 78, where scaling in proportion would give 170 and 85. A zero
    // slot stays zero, so no joint gains influence it didn't have. With four zeros there is
    // nothing to share over: the result is false and the weights stay.
    const struct
    {
        u8 in[4];
        bool result;
        u8 out[4];
    } cases[] = {
        {{100, 100, 50, 0}, true, {102, 102, 51, 0}}, {{200, 100, 0, 0}, true, {177, 78, 0, 0}},
        {{0, 0, 0, 0}, false, {0, 0, 0, 0}},          {{255, 0, 0, 0}, true, {255, 0, 0, 0}},
        {{1, 0, 0, 0}, true, {255, 0, 0, 0}},         {{255, 255, 255, 255}, true, {63, 64, 64, 64}},
        {{255, 1, 0, 0}, true, {254, 1, 0, 0}},       {{0, 0, 9, 0}, true, {0, 0, 255, 0}},
    };
    for (const auto &c : cases)
    {
        // A working copy, since NormalizeWeights writes its results through the four pointers.
        u8 w[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        EXPECT_EQ(GFXVertexBuffer::NormalizeWeights(&w[0], &w[1], &w[2], &w[3]), c.result);
        EXPECT_EQ(0, std::memcmp(w, c.out, 4)) << int(c.in[0]) << "," << int(c.in[1]) << " gave " << int(w[0])
                                               << "," << int(w[1]) << "," << int(w[2]) << "," << int(w[3]);
    }
}

TEST_F(GFXVertexBufferTest, LimitInfluencesKeepsTheStrongestJoints)
{
    GFXVertexBuffer *buffer = Make(10, 2);
    const u8 weights[2][4] = {{10, 200, 30, 15}, {255, 0, 0, 0}};
    const u8 indices[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (u32 v = 0; v < 2; ++v)
    {
        std::memcpy(ComponentBytes(buffer, v, kGFXVertexWeights), weights[v], 4);
        std::memcpy(ComponentBytes(buffer, v, kGFXVertexIndices), indices[v], 4);
    }
    buffer->LimitInfluences(2);
    // The two largest weights, 200 and 30, move to the front with their joints 2 and 3, and the
    // others become 0. The kept ones sum to 230, so the missing 25 are shared out as 13 and 12,
    // giving 213 and 42.
    const u8 limitedWeights[4] = {213, 42, 0, 0}, limitedIndices[4] = {2, 3, 0, 1};
    EXPECT_EQ(0, std::memcmp(ComponentBytes(buffer, 0, kGFXVertexWeights), limitedWeights, 4));
    EXPECT_EQ(0, std::memcmp(ComponentBytes(buffer, 0, kGFXVertexIndices), limitedIndices, 4));
    const u8 single[4] = {5, 0, 0, 8};
    EXPECT_EQ(0, std::memcmp(ComponentBytes(buffer, 1, kGFXVertexIndices), single, 4));
    // The limit passed in becomes the buffer's influence count, although vertex 1 uses only one
    // joint.
    EXPECT_EQ(buffer->GetInfluences(), 2);

    // ComputeMaxInfluences counts up to the last non-zero weight.
    const u8 third[4] = {0, 0, 9, 0};
    // Only one weight is set, but in the third slot, so the count is 3: it is the position of the
    // last non-zero weight, not the number of them. Vertex 0 reaches only 2, and the larger value
    // wins.
    std::memcpy(ComponentBytes(buffer, 1, kGFXVertexWeights), third, 4);
    buffer->ComputeMaxInfluences();
    EXPECT_EQ(buffer->GetInfluences(), 3);
    // Two vertices of 48 bytes. With no weight left the count falls to 0.
    std::memset(buffer->GetData(), 0, 96);
    buffer->ComputeMaxInfluences();
    EXPECT_EQ(buffer->GetInfluences(), 0);

    // Layouts without weights are left alone.
    GFXVertexBuffer *plain = Make(1, 1);
    plain->ComputeMaxInfluences();
    // The 4 it was created with.
    EXPECT_EQ(plain->GetInfluences(), 4);
}

TEST_F(GFXVertexBufferTest, SetFixedPointConvertsExactlyTheFloatsOfItsTable)
{
    // The byte offsets within a vertex that are converted. Colours, weights and indices are not on
    // the lists: layout 2 stops at 28, before its packed bytes at 32 and 36. Some layouts have an
    // empty list although they hold floats; for them only the flag changes, and the data must stay
    // as it is.
    const struct
    {
        u8 format;
        std::vector<u32> converted;
    } cases[] = {
        {1, {0, 4, 8, 12, 16, 20, 24, 28}},
        {2, {0, 4, 8, 12, 16, 20, 24, 28}},
        {17, {0, 4, 8, 12, 16, 20, 24, 28}},
        {9, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36}},
        {10, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36}},
        {5, {0, 4, 8}},
        {6, {0, 4, 8, 16, 20}},
        {16, {0, 4, 12, 16, 20}},
        {7, {0, 4}},
        {4, {0, 4}},
        {3, {}},
        {8, {}},
        {11, {}},
        {15, {}},
        {18, {}},
        {21, {}},
    };
    for (const auto &c : cases)
    {
        GFXVertexBuffer *buffer = Make(c.format, 2);
        const u32 stride = buffer->GetStride();
        // Every word a float of its own: 1.0, 1.5, 2.0, ...
        for (u32 word = 0; word < stride / 2; ++word)
        {
            const f32 value = 1.0f + 0.5f * f32(word);
            std::memcpy(buffer->GetData() + word * 4, &value, 4);
        }
        const std::vector<u8> floats = Copy(buffer);
        buffer->SetFixedPoint(true);
        EXPECT_TRUE(buffer->IsFixedPoint()) << int(c.format);
        const std::vector<u8> fixed = Copy(buffer);
        for (u32 v = 0; v < 2; ++v)
        {
            // Each word is checked, not just the listed ones, so a conversion that touches too
            // much fails as well as one that touches too little.
            for (u32 at = 0; at < stride; at += 4)
            {
                const u32 word = v * stride + at;
                bool listed = false;
                for (u32 offset : c.converted)
                    listed |= offset == at;
                f32 value;
                std::memcpy(&value, floats.data() + word, 4);
                s32 stored;
                std::memcpy(&stored, fixed.data() + word, 4);
                if (listed)
                    EXPECT_EQ(stored, s32(value * 65536.0f)) << int(c.format) << " offset " << at;
                else
                    EXPECT_EQ(0, std::memcmp(fixed.data() + word, floats.data() + word, 4))
                        << int(c.format) << " offset " << at;
            }
        }
        // The flag guards against a second pass, which would read the integers as floats and ruin
        // them.
        buffer->SetFixedPoint(true);
        EXPECT_EQ(Copy(buffer), fixed) << "already fixed: nothing changes";
        buffer->SetFixedPoint(false);
        EXPECT_FALSE(buffer->IsFixedPoint());
        EXPECT_EQ(Copy(buffer), floats) << int(c.format);
    }
}

TEST_F(GFXVertexBufferTest, SetFixedPointSaturatesWhatDoesNotFit)
{
    GFXVertexBuffer *buffer = Make(7, 1);
    f32 *uv = Floats(buffer, 0, kGFXVertexTexCoord0);
    // 16.16 in a signed 32-bit integer reaches from -32768 to just under 32768. A million is far
    // outside, and since a plain cast of such a float is undefined in C++, the value has to be
    // clamped first.
    uv[0] = 1.0e6f;
    uv[1] = -1.0e6f;
    buffer->SetFixedPoint(true);
    s32 stored[2];
    // The conversion happens in place, so the integers are read from where the floats were.
    std::memcpy(stored, uv, 8);
    EXPECT_EQ(stored[0], INT_MAX);
    EXPECT_EQ(stored[1], INT_MIN);

    GFXVertexBuffer *odd = Make(7, 1);
    f32 *values = Floats(odd, 0, kGFXVertexTexCoord0);
    // NaN passes no ordering comparison, so clamping alone need not catch it; it has to become 0.
    // The -1.0 next to it shows that its neighbour still converts normally.
    values[0] = std::nanf("");
    values[1] = -1.0f;
    odd->SetFixedPoint(true);
    std::memcpy(stored, values, 8);
    EXPECT_EQ(stored[0], 0);
    EXPECT_EQ(stored[1], -65536);
}

TEST_F(GFXVertexBufferTest, ReversedLayoutsMoveTheComponentsInPlace)
{
    // The two pairs of layouts that can be reversed, with the component that sits between position
    // and texture coordinates and its size.
    const struct
    {
        u8 from, to;
        GFXVertexComponent middle;
        u32 middleBytes;
    } cases[] = {{1, 17, kGFXVertexNormal, 12}, {6, 16, kGFXVertexColor, 4}};
    for (const auto &c : cases)
    {
        GFXVertexBuffer *buffer = Make(c.from, 3);
        FillPattern(buffer, c.from);
        const std::vector<u8> before = Copy(buffer);
        std::vector<u8> position[3], middle[3], uv[3];
        for (u32 v = 0; v < 3; ++v)
        {
            // The pieces are saved before the conversion, since it overwrites the vertices where
            // they lie.
            position[v].assign(ComponentBytes(buffer, v, kGFXVertexPosition),
                               ComponentBytes(buffer, v, kGFXVertexPosition) + 12);
            middle[v].assign(ComponentBytes(buffer, v, c.middle),
                             ComponentBytes(buffer, v, c.middle) + c.middleBytes);
            uv[v].assign(ComponentBytes(buffer, v, kGFXVertexTexCoord0),
                         ComponentBytes(buffer, v, kGFXVertexTexCoord0) + 8);
        }
        // The target of the other pair, the present layout and an unrelated one are refused. These
        // calls come before the real conversion, so any change they made to the bytes would show
        // in the comparisons below.
        for (u8 wrong : {u8(c.to == 17 ? 16 : 17), u8(c.from), u8(3)})
            EXPECT_FALSE(buffer->ConvertToReversedFormat(wrong));
        ASSERT_TRUE(buffer->ConvertToReversedFormat(c.to));
        EXPECT_EQ(buffer->GetFormat(), c.to);
        EXPECT_EQ(buffer->GetStride(), GFXVertexFormat::Get(c.from).stride);
        EXPECT_EQ(buffer->GetComponentOffset(kGFXVertexTexCoord0), 0);
        // Texture coordinates take the first 8 bytes, then comes the middle component: the
        // position starts at 8 + 12 = 20 in layout 17 and at 8 + 4 = 12 in layout 16. The stride
        // doesn't change.
        EXPECT_EQ(buffer->GetComponentOffset(kGFXVertexPosition), s8(8 + c.middleBytes));
        for (u32 v = 0; v < 3; ++v)
        {
            // ComponentBytes now uses the new offsets, so equal bytes prove that data and layout
            // were changed together.
            EXPECT_EQ(std::vector<u8>(ComponentBytes(buffer, v, kGFXVertexPosition),
                                      ComponentBytes(buffer, v, kGFXVertexPosition) + 12),
                      position[v]);
            EXPECT_EQ(std::vector<u8>(ComponentBytes(buffer, v, c.middle),
                                      ComponentBytes(buffer, v, c.middle) + c.middleBytes),
                      middle[v]);
            EXPECT_EQ(std::vector<u8>(ComponentBytes(buffer, v, kGFXVertexTexCoord0),
                                      ComponentBytes(buffer, v, kGFXVertexTexCoord0) + 8),
                      uv[v]);
        }
    }
    // Layout 2 starts with the same three components as layout 1 but also carries weights and
    // indices, for which layout 17 has no place.
    GFXVertexBuffer *skinned = Make(2, 1);
    EXPECT_FALSE(skinned->ConvertToReversedFormat(17));
    EXPECT_EQ(skinned->GetFormat(), 2);
}

TEST_F(GFXVertexBufferTest, AnalyzeColorsFindsColourAndTranslucency)
{
    // A non-zero value in any of the first three bytes counts as colour, and a fourth byte below
    // 255 as translucency. One such vertex is enough, and the two answers are independent: {0, 0,
    // 0, 254} is translucent without colour.
    const struct
    {
        u8 colors[2][4];
        bool hasColor, hasTranslucency;
    } cases[] = {
        {{{0, 0, 0, 255}, {0, 0, 0, 255}}, false, false},
        {{{0, 0, 0, 255}, {0, 9, 0, 255}}, true, false},
        {{{0, 0, 0, 254}, {0, 0, 0, 255}}, false, true},
        {{{0, 0, 1, 0}, {0, 0, 0, 255}}, true, true},
    };
    for (const auto &c : cases)
    {
        GFXVertexBuffer *buffer = Make(5, 2);
        for (u32 v = 0; v < 2; ++v)
            std::memcpy(ComponentBytes(buffer, v, kGFXVertexColor), c.colors[v], 4);
        // Both start as the opposite of what is expected, so the test fails if AnalyzeColors
        // leaves one unwritten.
        bool hasColor = !c.hasColor, hasTranslucency = !c.hasTranslucency;
        buffer->AnalyzeColors(&hasColor, &hasTranslucency);
        EXPECT_EQ(hasColor, c.hasColor);
        EXPECT_EQ(hasTranslucency, c.hasTranslucency);
    }
    bool hasColor = true, hasTranslucency = true;
    // Without a colour component both answers must still be written, as false.
    Make(1, 2)->AnalyzeColors(&hasColor, &hasTranslucency);
    EXPECT_FALSE(hasColor);
    EXPECT_FALSE(hasTranslucency);
}

TEST_F(GFXVertexBufferTest, FlipTexCoordsMirrorsTheFirstSet)
{
    GFXVertexBuffer *buffer = Make(9, 2);
    for (u32 v = 0; v < 2; ++v)
    {
        f32 *uv0 = Floats(buffer, v, kGFXVertexTexCoord0);
        f32 *uv1 = Floats(buffer, v, kGFXVertexTexCoord1);
        uv0[0] = 0.25f;
        // 0 for vertex 0 and 0.75 for vertex 1. These values and their mirrors are exact in
        // binary, so the checks can ask for equality.
        uv0[1] = 0.75f * f32(v);
        uv1[0] = uv1[1] = 0.125f;
    }
    // The flags choose the first and the second coordinate. A mirrored value is 1 minus the old
    // one: 0.75 becomes 0.25 and 0 becomes 1.
    buffer->FlipTexCoords(false, true);
    EXPECT_EQ(Floats(buffer, 1, kGFXVertexTexCoord0)[0], 0.25f);
    EXPECT_EQ(Floats(buffer, 1, kGFXVertexTexCoord0)[1], 0.25f);
    EXPECT_EQ(Floats(buffer, 0, kGFXVertexTexCoord0)[1], 1.0f);
    buffer->FlipTexCoords(true, false);
    EXPECT_EQ(Floats(buffer, 0, kGFXVertexTexCoord0)[0], 0.75f);
    EXPECT_EQ(Floats(buffer, 0, kGFXVertexTexCoord1)[0], 0.125f) << "the second set stays";
    const std::vector<u8> before = Copy(buffer);
    buffer->FlipTexCoords(false, false);
    EXPECT_EQ(Copy(buffer), before);
}

TEST_F(GFXVertexBufferTest, SaveThenLoadReproducesTheBuffer)
{
    for (u8 format : {1, 2, 3, 8, 14, 21})
    {
        GFXVertexBuffer *saved = Make(format, 5);
        FillPattern(saved, format);
        File file;
        OpenStream(file);
        ASSERT_TRUE(saved->Save(file));
        // The header has 11 bytes: a tag of four 0xFF bytes, a version byte, the vertex count in
        // four bytes with the lowest first, the stride and the layout id. The vertices follow as
        // they lie in memory.
        EXPECT_EQ(file.GetSize(), 11u + 5u * saved->GetStride());
        // The literal contains zero bytes, so it is compared by length and not as a string.
        EXPECT_EQ(0, std::memcmp(file.GetData(), "\xFF\xFF\xFF\xFF\x01\x05\x00\x00\x00", 9));
        EXPECT_EQ(file.GetData()[9], saved->GetStride());
        EXPECT_EQ(file.GetData()[10], format);

        // Allocate gives a buffer without vertices; Load takes count, stride and layout from the
        // stream.
        GFXVertexBuffer *loaded = GFXVertexBuffer::Allocate();
        ASSERT_NE(loaded, nullptr);
        made.push_back(loaded);
        file.SetCursor(0);
        ASSERT_TRUE(loaded->Load(file)) << int(format);
        EXPECT_EQ(loaded->GetVertexCount(), 5u);
        EXPECT_EQ(loaded->GetUsedCount(), 5u);
        EXPECT_EQ(loaded->GetStride(), saved->GetStride());
        EXPECT_EQ(loaded->GetFormat(), format);
        EXPECT_EQ(Copy(loaded), Copy(saved));
        // Load must stop exactly after the last vertex, so that data following it in a stream can
        // be read.
        EXPECT_EQ(file.GetCursor(), file.GetSize());
    }
}

TEST_F(GFXVertexBufferTest, LoadReadsTheOlderStream)
{
    // No tag and no version; a stride of 4 is the colour stream whatever the id says.
    const struct
    {
        u8 stride, format, loadedFormat;
    } cases[] = {{4, 9, 3}, {4, 3, 3}, {20, 20, 20}};
    for (const auto &c : cases)
    {
        FileBytes bytes;
        // The older header is just count, stride and id, 6 bytes. Its count of 2 stands where the
        // newer stream has its 0xFFFFFFFF tag, which is how the two can be told apart.
        bytes.U32(2).Byte(c.stride).Byte(c.format);
        for (u32 i = 0; i < 2u * c.stride; ++i)
            bytes.Byte(u8(i));
        File file;
        OpenStream(file, bytes.bytes);
        GFXVertexBuffer *loaded = GFXVertexBuffer::Allocate();
        made.push_back(loaded);
        ASSERT_TRUE(loaded->Load(file));
        EXPECT_EQ(loaded->GetFormat(), c.loadedFormat);
        EXPECT_EQ(loaded->GetStride(), c.stride);
        EXPECT_EQ(Copy(loaded), std::vector<u8>(bytes.bytes.begin() + 6, bytes.bytes.end()));
    }
}

TEST_F(GFXVertexBufferTest, LoadRefusesStreamsThatDoNotHoldTheirVertices)
{
    // Each stream breaks one rule. Layout 1 has a stride of 32, not 40 or 8, and the payload
    // matches the wrong stride so that only the stride is at fault. Three vertices of 32 bytes
    // need 96, one more than is there. 0x20000000 vertices of 60 bytes are about 32 GB, a product
    // that wraps in 32 bits. The last stream ends before its stride and id.
    const struct
    {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"stride not the layout's",
         FileBytes().U32(0xFFFFFFFFu).Byte(1).U32(1).Byte(40).Byte(1).Raw(std::string(40, 'x')).bytes},
        {"older stride not the layout's", FileBytes().U32(1).Byte(8).Byte(1).Raw(std::string(8, 'x')).bytes},
        {"more vertices than bytes",
         FileBytes().U32(0xFFFFFFFFu).Byte(1).U32(3).Byte(32).Byte(1).Raw(std::string(95, 'x')).bytes},
        {"a count past 32 bits of bytes",
         FileBytes().U32(0xFFFFFFFFu).Byte(1).U32(0x20000000u).Byte(60).Byte(14).bytes},
        {"a cut header", FileBytes().U32(0xFFFFFFFFu).Byte(1).U32(3).bytes},
    };
    for (const auto &c : cases)
    {
        File file;
        OpenStream(file, c.bytes);
        GFXVertexBuffer *loaded = GFXVertexBuffer::Allocate();
        made.push_back(loaded);
        log.Clear();
        // Tracking covers only the Load call. The small limit shows that the count is checked
        // against the bytes in the stream before any storage is requested for it.
        Memory::TrackRequestedBytes(true);
        EXPECT_FALSE(loaded->Load(file)) << c.what;
        EXPECT_LT(Memory::GetRequestedBytes(), 1024u) << c.what << ": nothing reserved for the vertices";
        Memory::TrackRequestedBytes(false);
        EXPECT_EQ(log.warnings.size(), 1u) << c.what;
        EXPECT_EQ(loaded->GetVertexCount(), 0u);
        EXPECT_EQ(loaded->GetData(), nullptr);
    }
    // An empty stream loads an empty buffer.
    File file;
    OpenStream(file, FileBytes().U32(0xFFFFFFFFu).Byte(1).U32(0).Byte(32).Byte(1).bytes);
    // Starts with two vertices of another layout, so the load has to drop the storage it finds.
    GFXVertexBuffer *empty = Make(5, 2);
    ASSERT_TRUE(empty->Load(file));
    EXPECT_EQ(empty->GetVertexCount(), 0u);
    EXPECT_EQ(empty->GetData(), nullptr);
}

TEST_F(GFXVertexBufferTest, SavingAnEmptyBufferWritesNothing)
{
    GFXVertexBuffer *empty = Make(1, 0);
    File file;
    OpenStream(file);
    log.Clear();
    // Save has to take its lock before it writes the header, or the file would not stay empty. The
    // failure is logged twice: first by Lock, then by Save.
    EXPECT_FALSE(empty->Save(file));
    EXPECT_EQ(file.GetSize(), 0u);
    ASSERT_EQ(log.warnings.size(), 2u);
    EXPECT_TRUE(log.Logged(kLogDebug, "Locking an empty vertex buffer"));
    EXPECT_EQ(log.warnings[1], "Could not lock vertex buffer data while attempting to save it");
    EXPECT_TRUE(log.Logged(kLogRendering, log.warnings[1]));
}

TEST_F(GFXVertexBufferTest, AllocationFailuresAreReported)
{
    log.Clear();
    // Starts as a non-null value, so the check shows that Create itself sets the pointer to null
    // when the buffer can't be allocated.
    GFXVertexBuffer *buffer = reinterpret_cast<GFXVertexBuffer *>(1);
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(GFXVertexBuffer::Create(1, 0, 0, 4, &buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_TRUE(log.Logged(kLogRendering, "Not enough memory to allocate vertex buffer"));

    // Storage beyond 32 bits cannot be had: the buffer comes back without it.
    log.Clear();
    // 0x10000000 vertices of 60 bytes are about 16 GB. Here the result is false but the pointer is
    // set, so the caller still owns a buffer and must release it.
    ASSERT_FALSE(GFXVertexBuffer::Create(14, 0, 0, 0x10000000u, &buffer));
    ASSERT_NE(buffer, nullptr);
    made.push_back(buffer);
    EXPECT_TRUE(log.Logged(kLogRendering, "Not enough memory to allocate vertex buffer data"));
    EXPECT_EQ(buffer->GetData(), nullptr);
    EXPECT_FALSE(buffer->Lock(kGFXLockRead, 0, 1, 0));

    // Load into a buffer whose storage cannot be allocated.
    FileBytes bytes;
    // A valid stream of two vertices in layout 3 with 4 bytes each, so the allocation is the only
    // thing that can fail.
    bytes.U32(0xFFFFFFFFu).Byte(1).U32(2).Byte(4).Byte(3).U32(1).U32(2);
    File file;
    OpenStream(file, bytes.bytes);
    GFXVertexBuffer *loaded = GFXVertexBuffer::Allocate();
    made.push_back(loaded);
    log.Clear();
    // Set only after the stream and the buffer exist, which leaves the failure for the vertex
    // storage.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(loaded->Load(file));
    EXPECT_TRUE(log.Logged(kLogRendering, "Not enough memory to allocate vertex buffer data"));
    EXPECT_EQ(loaded->GetData(), nullptr);
}

TEST_F(GFXVertexBufferTest, TheKernelListsLiveBuffersInCreationOrder)
{
    // Counts are taken relative to this, so buffers registered earlier don't matter. The test
    // calls Create itself, not Make, because it releases each buffer at a chosen moment.
    const u32 before = DeviceContext::Get().GetRegisteredVertexBufferCount();
    GFXVertexBuffer *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(1, 0, 0, 1, &a));
    ASSERT_TRUE(GFXVertexBuffer::Create(1, 0, 0, 1, &b));
    ASSERT_TRUE(GFXVertexBuffer::Create(1, 0, 0, 1, &c));
    ASSERT_EQ(DeviceContext::Get().GetRegisteredVertexBufferCount(), before + 3);
    // An extra reference taken and given back must not remove the buffer from the list; only the
    // last Release does.
    b->AddRef();
    b->Release();
    EXPECT_EQ(DeviceContext::Get().GetRegisteredVertexBufferCount(), before + 3) << "still referenced";
    b->Release();
    ASSERT_EQ(DeviceContext::Get().GetRegisteredVertexBufferCount(), before + 2);
    // With b gone, c moves up into its place and the order of creation is kept.
    EXPECT_EQ(DeviceContext::Get().GetRegisteredVertexBuffer(before), a);
    EXPECT_EQ(DeviceContext::Get().GetRegisteredVertexBuffer(before + 1), c);
    a->Release();
    c->Release();
    EXPECT_EQ(DeviceContext::Get().GetRegisteredVertexBufferCount(), before);
}
