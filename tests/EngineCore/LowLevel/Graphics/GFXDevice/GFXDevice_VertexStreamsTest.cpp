// The vertex streams of a draw and CPU skinning on the headless device, with real vertex
// buffers: which source feeds each attribute slot (GL buffer or CPU copy, stride, offsets,
// masks), and the skinned copy in the CPU ring buffer against an independent computation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "HeadlessDeviceFixture.h"

namespace
{
// Layouts: position, normal, colour, two UV sets (the CPU pass's); colour only; one UV set
// only; tangent only; position, normal, colour, UV, weights and indices.
constexpr u8 kFullFormat = 8;
constexpr u8 kColorFormat = 3;
constexpr u8 kTexCoordFormat = 7;
constexpr u8 kTangentFormat = 4;
// The one layout here with weights. Its offsets are position 0, normal 12, colour 24, UV 28,
// weights 36 and matrix indices 40; the skinning tests write and read vertices by these numbers.
constexpr u8 kSkinnedFormat = 12;

// Puts real vertex buffers on the device's stream members, runs BindVertexStreams and inspects the
// slots and masks it leaves in the state. The fixture keeps the buffers it creates and releases
// them at the end of the test.
class VertexStreamTest : public HeadlessDeviceFixture
{
  protected:
    void TearDown() override
    {
        for (GFXVertexBuffer *buffer : buffers)
            buffer->Release();
        // The lists are emptied before the base fixture takes the device down. The light lists
        // hold plain pointers, and in the skinning tests these point to a member of the fixture
        // itself.
        device->skinMatrices.Clear(false);
        device->directionalLights.Clear(false);
        device->pointLights.Clear(false);
        device->secondPointLights.Clear(false);
        HeadlessDeviceFixture::TearDown();
    }

    // A buffer the test owns; with `gpu` false it keeps only its CPU copy.
    GFXVertexBuffer *Buffer(u8 format, u32 count, bool gpu = true)
    {
        GFXVertexBuffer *buffer = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(format, 0, 0, count, &buffer));
        // Dropping the GL buffer leaves the CPU copy, which the stream must then use through a
        // pointer.
        if (!gpu)
            buffer->DestroyDeviceBuffer();
        EXPECT_EQ(buffer->GetDeviceBuffer() != 0, gpu);
        buffers.push_back(buffer);
        return buffer;
    }

    // The slot holds the source's GL buffer (else its CPU copy), its stride and the offset.
    void ExpectSlot(u32 slot, const GFXVertexBuffer *source, u32 offset, bool fromVertexBuffer)
    {
        SCOPED_TRACE(slot);
        const GFXVertexStream &stream = state->streams[slot];
        EXPECT_EQ(stream.buffer, source->GetDeviceBuffer());
        // Buffer and pointer exclude each other: with a GL buffer the pointer is null. The offset
        // is kept in its own field in both cases and is not added to the pointer.
        EXPECT_EQ(stream.pointer, source->GetDeviceBuffer() ? nullptr : source->GetData());
        EXPECT_EQ(stream.stride, source->GetStride());
        EXPECT_EQ(stream.offset, offset);
        // The first mask marks every slot with a source. The second marks only slots fed by the
        // draw's main vertex data, so a separate tangent, colour or lightmap buffer sets the first
        // and not the second.
        EXPECT_TRUE(state->streamSourceMask & (1u << slot));
        EXPECT_EQ((state->streamFromVertexBufferMask >> slot) & 1u, fromVertexBuffer ? 1u : 0u);
    }

    // The slots with a source.
    std::vector<u32> Bound() const
    {
        std::vector<u32> slots;
        // Walks all nine slots and reports them in ascending order, so expected lists must be
        // written in slot order too.
        for (u32 slot = 0; slot < 9; ++slot)
        {
            if (state->streams[slot].buffer || state->streams[slot].pointer)
                slots.push_back(slot);
        }
        return slots;
    }

    std::vector<GFXVertexBuffer *> buffers;
};

// Runs the same layout once with a GL buffer and once with just the CPU copy; slots, strides and
// offsets must not differ.
TEST_F(VertexStreamTest, SlotsTakeTheGLBufferElseTheCPUCopy)
{
    for (bool gpu : {true, false})
    {
        SCOPED_TRACE(gpu);
        GFXVertexBuffer *vertices = Buffer(kFullFormat, 4, gpu);
        ReplaceReference(device->vertexBuffer, vertices);
        ASSERT_TRUE(device->BindVertexStreams());
        // Position 0, normal 12, UV sets 28 and 36; the layout's own colour is not a stream.
        EXPECT_EQ(Bound(), (std::vector<u32>{kGFXStreamPosition, kGFXStreamNormal, kGFXStreamTexCoord0,
                                             kGFXStreamTexCoord1}));
        ExpectSlot(kGFXStreamPosition, vertices, 0, true);
        ExpectSlot(kGFXStreamNormal, vertices, 12, true);
        ExpectSlot(kGFXStreamTexCoord0, vertices, 28, true);
        ExpectSlot(kGFXStreamTexCoord1, vertices, 36, true);
        // Every source is the vertex buffer here, so both masks must name the same slots.
        EXPECT_EQ(state->streamSourceMask, state->streamFromVertexBufferMask);
        EXPECT_EQ(state->pending.colorVertexEnable, 0u);
    }
}

TEST_F(VertexStreamTest, TangentAndColourStreamsFollowTheirRules)
{
    GFXVertexBuffer *vertices = Buffer(kFullFormat, 4);
    // Tangents live only in the CPU copy while the other two buffers are on the GL side, so one
    // draw mixes both kinds of source.
    GFXVertexBuffer *tangents = Buffer(kTangentFormat, 4, false);
    GFXVertexBuffer *colours = Buffer(kColorFormat, 4);
    ReplaceReference(device->vertexBuffer, vertices);
    ReplaceReference(device->tangentStream, tangents);
    ReplaceReference(device->colorStream, colours);
    struct Case
    {
        u8 fragmentPrograms;
        u8 vertexPrograms;
        u8 subsequentPass;
        bool tangent;
        bool colour;
    } cases[] = {
        {1, 1, 0, true, true},
        // Tangents only with fragment programs.
        {0, 1, 0, false, true},
        // A later light pass keeps its colour with vertex programs, loses it without.
        {1, 1, 1, true, true},
        {1, 0, 1, true, false},
        {1, 0, 0, true, true},
    };
    // The cases share one device, so each also shows that a slot bound by the case before is
    // emptied when its rule no longer holds.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << int(c.fragmentPrograms) << int(c.vertexPrograms) << int(c.subsequentPass));
        device->useFragmentPrograms = c.fragmentPrograms;
        device->useVertexPrograms = c.vertexPrograms;
        device->subsequentPass = c.subsequentPass;
        // Neither 0 nor 1, so the check below proves that the bind wrote the flag in both
        // outcomes.
        device->colorStreamBound = 7;
        ASSERT_TRUE(device->BindVertexStreams());
        if (c.tangent)
            ExpectSlot(kGFXStreamTangent, tangents, 0, false);
        else
            EXPECT_EQ(state->streams[kGFXStreamTangent].stride, 0u);
        if (c.colour)
            ExpectSlot(kGFXStreamColor, colours, 0, false);
        else
            EXPECT_EQ(state->streams[kGFXStreamColor].stride, 0u);
        EXPECT_EQ(device->colorStreamBound, c.colour ? 1u : 0u);
        EXPECT_EQ(state->pending.colorVertexEnable, c.colour ? 1u : 0u);
    }
    // A colour stream without a colour component does not qualify.
    device->useVertexPrograms = 1;
    device->subsequentPass = 0;
    // The earlier cases bound a colour here under the same settings, so the empty slot comes from
    // the layout alone.
    ReplaceReference(device->colorStream, Buffer(kTexCoordFormat, 4));
    ASSERT_TRUE(device->BindVertexStreams());
    EXPECT_EQ(state->streams[kGFXStreamColor].stride, 0u);
    EXPECT_EQ(state->pending.colorVertexEnable, 0u);
    // The colour stream may be the vertex buffer itself.
    GFXVertexBuffer *coloured = Buffer(kSkinnedFormat, 4);
    ReplaceReference(device->vertexBuffer, coloured);
    ReplaceReference(device->colorStream, coloured);
    ASSERT_TRUE(device->BindVertexStreams());
    // Colour lies at offset 24 of this layout. Since the source is the vertex buffer itself, the
    // slot now counts as fed from it, unlike the separate colour buffer above.
    ExpectSlot(kGFXStreamColor, coloured, 24, true);
}

// The first case meets all the conditions; each of the others takes away one: the texture, one of
// the two material flags, or the first pass. The coordinate stream stays set throughout.
TEST_F(VertexStreamTest, LightmapCoordinatesNeedTheStreamTheTextureAndBothMaterialFlags)
{
    ReplaceReference(device->vertexBuffer, Buffer(kFullFormat, 4));
    GFXVertexBuffer *coordinates = Buffer(kTexCoordFormat, 4);
    ReplaceReference(device->lightmapCoordStream, coordinates);
    GFXTexture *texture = nullptr;
    // Any texture will do, since the rule asks only whether one is set.
    ASSERT_TRUE(device->GetDefaultTexture(&texture));
    GFXMaterial *material =
        static_cast<GFXMaterial *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMaterial));
    ASSERT_NE(material, nullptr);
    device->material = material;
    struct Case
    {
        bool texture;
        u32 flags;
        u8 subsequentPass;
        bool bound;
    } cases[] = {
        {true, GFXMaterial::kFlagLit | GFXMaterial::kFlagPerPixelLighting, 0, true},
        {false, GFXMaterial::kFlagLit | GFXMaterial::kFlagPerPixelLighting, 0, false},
        {true, GFXMaterial::kFlagLit, 0, false},
        {true, GFXMaterial::kFlagPerPixelLighting, 0, false},
        {true, GFXMaterial::kFlagLit | GFXMaterial::kFlagPerPixelLighting, 1, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.texture << " " << c.flags << " " << int(c.subsequentPass));
        if (c.texture)
            ReplaceReference(device->lightmapTexture, texture);
        else
            ReplaceReference(device->lightmapTexture, static_cast<GFXTexture *>(nullptr));
        // Both flags are cleared before the case's own are set, otherwise the flags of the
        // previous case would stay on.
        material->SetMaterialFlag(GFXMaterial::kFlagLit | GFXMaterial::kFlagPerPixelLighting, false);
        material->SetMaterialFlag(c.flags, true);
        device->subsequentPass = c.subsequentPass;
        ASSERT_TRUE(device->BindVertexStreams());
        if (c.bound)
            ExpectSlot(kGFXStreamLightmapCoord, coordinates, 0, false);
        else
            EXPECT_EQ(state->streams[kGFXStreamLightmapCoord].stride, 0u);
    }
}

// The same skinned buffer is bound in two ways: through the ring buffer that holds CPU results,
// and directly with weights and indices for the vertex program.
TEST_F(VertexStreamTest, SkinnedDrawsReadTheCPUCopyOrTheirOwnBonesOnTheGPU)
{
    GFXVertexBuffer *skinned = Buffer(kSkinnedFormat, 10);
    ReplaceReference(device->vertexBuffer, skinned);
    ASSERT_TRUE(device->EnsureCpuVertexBuffer(40));
    device->drawIsSkinned = 1;

    // Skinned on the CPU: the ring buffer from the draw's base vertex, no second UV set.
    device->gpuSkinning = 0;
    // A base other than zero shows that each offset includes it: the normal is expected at 5 *
    // stride + 12.
    device->cpuBaseVertex = 5;
    ASSERT_TRUE(device->BindVertexStreams());
    const GFXVertexBuffer *cpu = device->cpuVertexBuffer;
    const u32 base = 5 * cpu->GetStride();
    // The ring buffer offers no weights or indices to bind, as its vertices count as already
    // skinned.
    EXPECT_EQ(Bound(), (std::vector<u32>{kGFXStreamPosition, kGFXStreamNormal, kGFXStreamTexCoord0}));
    // The ring buffer stands in for the vertex buffer, so its slots are marked as coming from the
    // vertex buffer.
    ExpectSlot(kGFXStreamPosition, cpu, base, true);
    ExpectSlot(kGFXStreamNormal, cpu, base + 12, true);
    ExpectSlot(kGFXStreamTexCoord0, cpu, base + 28, true);

    // Skinned by the program: the weights and indices of the bound buffer itself.
    device->gpuSkinning = 1;
    ASSERT_TRUE(device->BindVertexStreams());
    // The base vertex of 5 is still set but plays no part now: weights and indices are expected at
    // their plain layout offsets.
    EXPECT_EQ(Bound(), (std::vector<u32>{kGFXStreamPosition, kGFXStreamNormal, kGFXStreamTexCoord0,
                                         kGFXStreamWeights, kGFXStreamMatrixIndices}));
    ExpectSlot(kGFXStreamWeights, skinned, 36, true);
    ExpectSlot(kGFXStreamMatrixIndices, skinned, 40, true);
}

// CPU skinning of 100 vertices of two joints; vertex i has weights chosen from i (some stop at
// a zero weight, some name a joint past the two).
class CpuSkinningTest : public VertexStreamTest
{
  protected:
    static constexpr u32 kCount = 100;

    void SetUp() override
    {
        VertexStreamTest::SetUp();
        source = Buffer(kSkinnedFormat, kCount);
        ASSERT_TRUE(source->Lock(kGFXLockWrite, 0, 0, 0));
        for (u32 i = 0; i < kCount; ++i)
        {
            u8 *v = source->GetLockPointer() + i * source->GetStride();
            // Varies each coordinate with a different period, so a mixed-up vertex or axis shows.
            // Vertex 10 is at (1, -2, 0.5).
            const f32 position[3] = {f32(i) * 0.1f, 1.0f - f32(i % 7), 0.5f * f32(i % 3)};
            // Even vertices point along z, which the turn about z leaves alone; odd ones point
            // along y, which it turns to -x.
            const f32 normal[3] = {0.0f, f32(i % 2), f32((i + 1) % 2)};
            const f32 uv[2] = {f32(i), -f32(i)};
            const u8 colour[4] = {u8(i), 2, 3, 4};
            // Each row adds up to 255. In the third row the zero ends the sum, so the 205 behind
            // it is not used and the result is scaled by 50 / 255.
            const u8 weights[4][4] = {{255, 0, 0, 0}, {100, 155, 0, 0}, {50, 0, 205, 0}, {30, 60, 90, 75}};
            // Joint 9 does not exist. It sits in the third influence, which only the fourth weight
            // row reaches, so it matters for vertices such as 15 and 35, where i % 4 is 3 and i %
            // 5 is 0.
            const u8 bones[4] = {u8(i % 2), u8((i + 1) % 2), u8(i % 5 == 0 ? 9 : 0), 1};
            std::memcpy(v, position, 12);
            std::memcpy(v + 12, normal, 12);
            std::memcpy(v + 24, colour, 4);
            std::memcpy(v + 28, uv, 8);
            std::memcpy(v + 36, weights[i % 4], 4);
            std::memcpy(v + 40, bones, 4);
        }
        source->Unlock();
        // Comes after the weights are written and unlocked, because it works from the buffer's
        // contents.
        source->ComputeMaxInfluences();
        ReplaceReference(device->vertexBuffer, source);
        joints[0].SetIdentity();
        joints[0].m[12] = 2.0f;
        joints[1].SetIdentity();
        // A quarter turn about z, then a move.
        joints[1].m[0] = 0.0f;
        // The matrices are stored by columns with the translation in m[12] to m[14]. This joint
        // maps (1, 0, 0) to (0, 1, 0) and then moves it to (0, -2, 0).
        joints[1].m[1] = 1.0f;
        joints[1].m[4] = -1.0f;
        joints[1].m[5] = 0.0f;
        joints[1].m[13] = -3.0f;
        device->skinMatrices.Add(&joints[0]);
        device->skinMatrices.Add(&joints[1]);
        device->drawIsSkinned = 1;
    }

    // The weighted sum over the vertex's joints until the first zero weight, divided by 255;
    // joints past the matrices add nothing. `point` includes the translation.
    void Expected(u32 i, const f32 in[3], bool point, f32 out[3]) const
    {
        const u8 *v = source->GetData() + i * source->GetStride();
        out[0] = out[1] = out[2] = 0.0f;
        // The loop ends at the first zero weight, even if a later one is not zero.
        for (u32 k = 0; k < 4 && v[36 + k]; ++k)
        {
            // Skips just this influence; those after it still count.
            if (v[40 + k] >= 2)
                continue;
            const f32 *m = joints[v[40 + k]].m;
            for (u32 r = 0; r < 3; ++r)
                out[r] += v[36 + k] *
                          (m[r] * in[0] + m[r + 4] * in[1] + m[r + 8] * in[2] + (point ? m[r + 12] : 0));
        }
        // Divides by 255 and not by the weights actually used, so a vertex with skipped or cut-off
        // influences shrinks towards the origin.
        for (u32 r = 0; r < 3; ++r)
            out[r] /= 255.0f;
    }

    // The skinned copy of vertex i. It counts from cpuBaseVertex, so it refers to the latest
    // skinning run and is valid only after one.
    const u8 *Skinned(u32 i) const
    {
        const GFXVertexBuffer *cpu = device->cpuVertexBuffer;
        return cpu->GetData() + (device->cpuBaseVertex + i) * cpu->GetStride();
    }

    GFXVertexBuffer *source = nullptr;
    Matrix44 joints[2];
    // Left at zero: what matters to the tests is which list it is in, not its values.
    GFXLight light = {};
};

// A draw of 100 vertices goes behind the cursor only if it ends below the size of 150. From 49 it
// ends at 149 and stays; from 50 it would end at exactly 150 and already starts again at zero.
TEST_F(CpuSkinningTest, ADrawThatDoesNotFitStartsAgainAtVertexZero)
{
    // A light that uses normals, so that the comparison below covers them as well as the
    // positions.
    device->directionalLights.Add(&light);
    ASSERT_TRUE(device->EnsureCpuVertexBuffer(150));
    ASSERT_EQ(device->cpuVertexBuffer->GetVertexCount(), 150u);
    struct Step
    {
        u32 cursor;
        u32 base;
        u32 cursorAfter;
    } steps[] = {{80, 0, 100}, {0, 0, 100}, {49, 49, 149}, {50, 0, 100}};
    for (const Step &step : steps)
    {
        SCOPED_TRACE(step.cursor);
        device->cpuVertexCursor = step.cursor;
        ASSERT_TRUE(device->SkinVerticesOnCpu());
        EXPECT_EQ(device->cpuBaseVertex, step.base);
        EXPECT_EQ(device->cpuVertexCursor, step.cursorAfter);
        EXPECT_EQ(device->gpuSkinning, 0u);
    }

    // Compares the output of the last step, which started at vertex 0.
    for (u32 i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE(i);
        const u8 *in = source->GetData() + i * source->GetStride();
        const u8 *out = Skinned(i);
        f32 position[3], normal[3], expectedPosition[3], expectedNormal[3];
        Expected(i, reinterpret_cast<const f32 *>(in), true, expectedPosition);
        // Normals are directions, so the joints' translations are left out.
        Expected(i, reinterpret_cast<const f32 *>(in + 12), false, expectedNormal);
        const f32 length =
            std::sqrt(expectedNormal[0] * expectedNormal[0] + expectedNormal[1] * expectedNormal[1] +
                      expectedNormal[2] * expectedNormal[2]);
        std::memcpy(position, out, 12);
        std::memcpy(normal, out + 12, 12);
        for (u32 r = 0; r < 3; ++r)
        {
            EXPECT_NEAR(position[r], expectedPosition[r], 1e-5f);
            // The skinned normal is brought back to unit length, which also undoes the scaling
            // from missing influences. A sum too short to normalise is expected as zero.
            EXPECT_NEAR(normal[r], length > 1e-5f ? expectedNormal[r] / length : 0.0f, 1e-5f);
        }
        // Colour and the first UV set as they were.
        EXPECT_EQ(std::memcmp(out + 24, in + 24, 4), 0);
        EXPECT_EQ(std::memcmp(out + 28, in + 28, 8), 0);
    }
}

// Point lights ask for skinned normals; lights in the second point list, or no lights at all, do
// not.
TEST_F(CpuSkinningTest, NormalsAreSkinnedOnlyForLightsThatUseThem)
{
    ASSERT_TRUE(device->EnsureCpuVertexBuffer(kCount));
    struct Case
    {
        Array<const GFXLight *, kMemMisc> *list;
        bool normals;
    } cases[] = {{&device->secondPointLights, false}, {&device->pointLights, true}, {nullptr, false}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.normals);
        device->secondPointLights.Clear(false);
        device->pointLights.Clear(false);
        if (c.list)
            c.list->Add(&light);
        // Marked normals: a skinning that leaves them shows the mark.
        GFXVertexBuffer *cpu = device->cpuVertexBuffer;
        // The marks are written anew for every case, since a case that skins normals overwrites
        // them.
        ASSERT_TRUE(cpu->Lock(kGFXLockWrite, 0, 0, 0));
        for (u32 i = 0; i < kCount; ++i)
        {
            const f32 mark[3] = {7.0f, 7.0f, 7.0f};
            std::memcpy(cpu->GetLockPointer() + i * cpu->GetStride() + 12, mark, 12);
        }
        cpu->Unlock();
        // Rewinding the cursor puts the output over the marked vertices; the buffer holds exactly
        // one draw.
        device->cpuVertexCursor = 0;
        ASSERT_TRUE(device->SkinVerticesOnCpu());
        f32 normal[3];
        std::memcpy(normal, Skinned(3) + 12, 12);
        // A normal of unit length can't have an x of 7, so the mark survives only if the normals
        // were not written.
        EXPECT_EQ(normal[0] == 7.0f, !c.normals);
    }
}

// Without matrices the call still reports success but leaves the cursor where it was, so no room
// in the ring buffer is used up.
TEST_F(CpuSkinningTest, WithoutJointsNothingIsWrittenAndTheDrawGoesOn)
{
    ASSERT_TRUE(device->EnsureCpuVertexBuffer(300));
    device->skinMatrices.Clear(false);
    device->cpuVertexCursor = 30;
    ASSERT_TRUE(device->SkinVerticesOnCpu());
    EXPECT_EQ(device->cpuVertexCursor, 30u);
    // Through the vertex set-up: skinning, then the streams from the CPU copy.
    device->useVertexPrograms = 1;
    device->skinMatrices.Add(&joints[0]);
    device->skinMatrices.Add(&joints[1]);
    // Skins first and binds afterwards, because the stream offsets depend on the base vertex that
    // skinning picks. 30 + 100 fits in 300, so the base is the cursor's 30 and the cursor moves on
    // to 130.
    ASSERT_TRUE(device->SetupVertexProgramConstants());
    EXPECT_EQ(state->streams[kGFXStreamPosition].buffer, device->cpuVertexBuffer->GetDeviceBuffer());
    EXPECT_EQ(device->cpuBaseVertex, 30u);
    EXPECT_EQ(device->cpuVertexCursor, 130u);
    EXPECT_EQ(state->streams[kGFXStreamPosition].offset, 30u * device->cpuVertexBuffer->GetStride());
}
} // namespace
