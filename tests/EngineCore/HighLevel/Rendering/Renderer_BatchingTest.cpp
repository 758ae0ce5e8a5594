// Geometry batching: the batch buffers, index kinds fixed by the first subset, the vertex
// transforms, the room test, colour streams, subsets that do not fit, the run rule, and
// whole frames drawn with batching on and off.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Batched texture coordinates come out as offset + coordinate * scale, so an offset of 0 with a
// scale of 1 leaves them as they were.
const f32 kNoOffset[2] = {0.0f, 0.0f};
const f32 kNoScale[2] = {1.0f, 1.0f};

// One vertex with every attribute the tests look at, whatever layout it is stored in. Write drops
// what a layout lacks and Read leaves it zero, so tests can compare vertices across layouts.
struct TestVertex
{
    Vector3 position;
    Vector3 normal;
    f32 u, v;
    u32 colour;
};

class RendererBatchingTest : public RendererFixture
{
  protected:
    // The renderer and device are still used here, so the base class must be torn down last.
    void TearDown() override
    {
        renderer->ResetBatch();
        for (GFXVertexBuffer *buffer : vertexBuffers)
            buffer->Release();
        for (GFXIndexBuffer *buffer : indexBuffers)
            buffer->Release();
        // Tests may leave the reversed layouts switched on. The batch buffers take their formats
        // from this flag when they are created, and CreateBatchBuffers keeps buffers that exist,
        // so they have to be destroyed before the standard ones can come back.
        if (device->caps.useAlternativeVertexFormats)
        {
            device->caps.useAlternativeVertexFormats = 0;
            renderer->DestroyBatchBuffers();
            renderer->CreateBatchBuffers();
        }
        RendererFixture::TearDown();
    }
    // A source subset of `count` vertices: vertex i at (i, 2i, 3i), normal `normal`, texture
    // coordinates (i / 10, 1 - i / 10), colour 0x100000FF + i (where the format has one).
    GFXVertexBuffer *Vertices(u8 format, u32 count, const Vector3 &normal = {0.0f, 1.0f, 0.0f})
    {
        GFXVertexBuffer *buffer = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(format, 0, 0, count, &buffer));
        // The fixture keeps the reference from Create until TearDown, so callers can pass the
        // result straight into a call without releasing it.
        vertexBuffers.push_back(buffer);
        EXPECT_TRUE(buffer->Lock(kGFXLockWrite, 0, 0, 0));
        for (u32 i = 0; i < count; ++i)
        {
            // The values tell vertices apart: y = 2i alone names the source vertex. The colour sum
            // carries out of the low byte, so vertex 1 has 0x100000FF + 1 = 0x10000100.
            const TestVertex v = {{f32(i), f32(2 * i), f32(3 * i)},
                                  normal,
                                  f32(i) / 10.0f,
                                  1.0f - f32(i) / 10.0f,
                                  0x100000FFu + i};
            Write(buffer, i, v);
        }
        buffer->Unlock();
        return buffer;
    }
    // A colour stream (format 3) of `count` colours 0xC0000000 + i.
    GFXVertexBuffer *Colours(u32 count)
    {
        GFXVertexBuffer *buffer = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatColorStream, 0, 0, count, &buffer));
        vertexBuffers.push_back(buffer);
        // The stream is tightly packed, one 32-bit colour per vertex, hence the offset 4 * i. Its
        // values start at 0xC0000000, so they cannot be mistaken for the colours that Vertices
        // writes.
        for (u32 i = 0; i < count; ++i)
        {
            const u32 colour = 0xC0000000u + i;
            std::memcpy(buffer->GetData() + 4 * i, &colour, 4);
        }
        return buffer;
    }
    // Makes an index buffer that lives until TearDown. With a size of 4 the values are stored
    // whole; otherwise they are narrowed to 16 bits, so they must stay below 65536.
    GFXIndexBuffer *Indices(const std::vector<u32> &values, u8 size = 2)
    {
        GFXIndexBuffer *buffer = nullptr;
        EXPECT_TRUE(GFXIndexBuffer::Create(size, 0, 0, u32(values.size()), &buffer));
        indexBuffers.push_back(buffer);
        for (u32 i = 0; i < values.size(); ++i)
        {
            if (size == 4)
                std::memcpy(buffer->GetData() + 4 * i, &values[i], 4);
            else
            {
                const u16 narrow = u16(values[i]);
                std::memcpy(buffer->GetData() + 2 * i, &narrow, 2);
            }
        }
        return buffer;
    }
    // Stores a vertex using the buffer's own stride and component offsets, so the same values can
    // go into any layout. The caller sees to locking.
    static void Write(GFXVertexBuffer *buffer, u32 i, const TestVertex &v)
    {
        u8 *vertex = buffer->GetData() + u64(i) * buffer->GetStride();
        // A component the layout does not have is skipped; without this test its bytes would land
        // on another attribute.
        const auto put = [&](GFXVertexComponent component, const void *value, u32 bytes)
        {
            if (buffer->HasComponent(component))
                std::memcpy(vertex + buffer->GetComponentOffset(component), value, bytes);
        };
        put(kGFXVertexPosition, &v.position, 12);
        put(kGFXVertexNormal, &v.normal, 12);
        const f32 uv[2] = {v.u, v.v};
        put(kGFXVertexTexCoord0, uv, 8);
        put(kGFXVertexColor, &v.colour, 4);
    }
    // The inverse of Write. The result starts zeroed, so an absent component reads as 0: a vertex
    // in format 1, which has no colour, gives colour 0.
    static TestVertex Read(GFXVertexBuffer *buffer, u32 i)
    {
        TestVertex v = {};
        const u8 *vertex = buffer->GetData() + u64(i) * buffer->GetStride();
        const auto get = [&](GFXVertexComponent component, void *value, u32 bytes)
        {
            if (buffer->HasComponent(component))
                std::memcpy(value, vertex + buffer->GetComponentOffset(component), bytes);
        };
        get(kGFXVertexPosition, &v.position, 12);
        get(kGFXVertexNormal, &v.normal, 12);
        f32 uv[2] = {};
        get(kGFXVertexTexCoord0, uv, 8);
        v.u = uv[0];
        v.v = uv[1];
        get(kGFXVertexColor, &v.colour, 4);
        return v;
    }
    // Reads 16-bit indices only, which is the size of the batch index buffer even when a source
    // subset has 32-bit ones.
    static u32 IndexAt(GFXIndexBuffer *buffer, u32 i)
    {
        u16 value = 0;
        std::memcpy(&value, buffer->GetData() + 2 * i, 2);
        return value;
    }
    // AppendToBatch is not handed a matrix; it transforms by the device's current model matrix. A
    // test therefore sets the matrix before it appends.
    void SetModel(const Matrix44 &m) { device->SetModelMatrix(m, nullptr); }
    static Matrix44 Identity()
    {
        Matrix44 m;
        m.SetIdentity();
        return m;
    }
    // Appends with the texture coordinates unchanged. True means the subset was written and the
    // batch can take more. False has two meanings: the subset was written and the batch is now
    // full, or nothing was written. Only the used counts tell these apart.
    bool Append(GFXVertexBuffer *source, GFXIndexBuffer *indices = nullptr,
                GFXVertexBuffer *colours = nullptr)
    {
        return renderer->AppendToBatch(source, indices, colours, kNoOffset, kNoScale);
    }
    // Small unlit cubes in a row, one material for all.
    GFXMaterial *PlaceCubes(u32 count, f32 size = 0.5f)
    {
        // Sharing one material and one mesh is what lets neighbouring cubes join a run. They stand
        // in rows of eight, x from -3.5 to 3.5, and i / 8 is an integer division: cube 9 is at
        // (-2.5, -0.5, 0).
        GFXMaterial *material = NewUnlitMaterial();
        GFXMesh *box = NewBox(size);
        for (u32 i = 0; i < count; ++i)
            PlaceShape({-3.5f + f32(i % 8), -1.5f + f32(i / 8), 0.0f}, material, box);
        return material;
    }
    std::vector<u8> Frame(bool batching, u32 *draws)
    {
        renderer->SetAutomaticBatchingEnabled(batching);
        // Cleared right before the frame and read right after it, so the count covers this frame
        // alone.
        device->frameStatistics.drawCalls = 0;
        EXPECT_TRUE(renderer->RenderFrame(scene, true));
        *draws = device->frameStatistics.drawCalls;
        std::vector<u8> pixels(kSize * kSize * 4);
        device->GetMainRenderTarget()->ReadPixelsInto(pixels.data(), pixels.size(), 2, 0, 0, kSize, kSize);
        return pixels;
    }

    // A square of side 1 facing the camera, its two triangles repeated to `indexCount`
    // indices (which draws the same pixels), in the layout given.
    GFXMesh *NewRepeatedSquare(u32 indexCount, u8 format = 1)
    {
        GFXMesh *mesh =
            static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
        // Handing the mesh to the fixture's list leaves its cleanup to the fixture; the caller
        // must not release it.
        owned.push_back(mesh);
        GFXVertexBuffer *vertices = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(format, 0, 0, 4, &vertices));
        const Vector3 corners[4] = {
            {-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
        EXPECT_TRUE(vertices->Lock(kGFXLockWrite, 0, 0, 0));
        for (u32 i = 0; i < 4; ++i)
            Write(vertices, i, {corners[i], {0.0f, 0.0f, 1.0f}, 0.0f, 0.0f, 0xFFFFFFFFu});
        vertices->Unlock();
        GFXIndexBuffer *indices = nullptr;
        EXPECT_TRUE(GFXIndexBuffer::Create(2, 0, 0, indexCount, &indices));
        // Corner numbers of the two triangles. Taking i % 6 below repeats them, so indexCount
        // should be a multiple of 6 to end on a whole triangle: 696 indices are 116 rounds.
        const u16 square[6] = {0, 1, 2, 2, 3, 0};
        EXPECT_TRUE(indices->Lock(kGFXLockWrite, 0, 0, 0));
        for (u32 i = 0; i < indexCount; ++i)
            std::memcpy(indices->GetLockPointer() + 2 * i, &square[i % 6], 2);
        indices->Unlock();
        GFXMeshSubset *subset = mesh->AddSubset();
        subset->SetVertexBuffer(vertices);
        subset->SetIndexBuffer(indices);
        subset->SetPrimitiveType(GFXMeshSubset::kTriangleList);
        // The local references from Create end here; from now on the buffers live through the
        // subset that uses them.
        vertices->Release();
        indices->Release();
        // Must follow the filling of the vertex buffer, since the bounds come from the geometry.
        mesh->UpdateBoundingVolumes();
        return mesh;
    }
    GFXMaterial *NewUnlitMaterial()
    {
        GFXMaterial *material = NewMaterial(0x40C080FFu);
        // A material with this flag set is not batchable, as the draw list test shows, so it has
        // to be cleared for any cube or square to join a batch.
        material->SetMaterialFlag(0x1000, false);
        material->SetLightingEnabled(false);
        material->emissive = 0x40C080FFu;
        return material;
    }
    // Draw calls with batching off and on, and the number of pixels that differ.
    void CompareFrames(u32 *unbatchedDraws, u32 *batchedDraws, u32 *differing, u32 *lit)
    {
        // The unbatched frame is drawn first, so whatever state the renderer and a pass observer
        // hold afterwards stems from the batched one. Both images are kept in members so that a
        // test can also write them to disk.
        unbatched = Frame(false, unbatchedDraws);
        batched = Frame(true, batchedDraws);
        *lit = *differing = 0;
        // Walks pixel by pixel, four bytes each. A pixel counts as lit when its green is above
        // 0x40, which guards against two equally empty frames passing as the same. The difference
        // looks at the first three bytes and ignores alpha.
        for (size_t i = 0; i < batched.size(); i += 4)
        {
            *lit += batched[i + 1] > 0x40;
            *differing += std::memcmp(&batched[i], &unbatched[i], 3) != 0;
        }
    }

    // Each entry holds one reference, which TearDown releases.
    std::vector<GFXVertexBuffer *> vertexBuffers;
    std::vector<GFXIndexBuffer *> indexBuffers;

    // The frame as a binary PPM, rows top first.
    static void WritePPM(const std::string &file, const std::vector<u8> &rgba)
    {
        // The assertion leaves only this function, not the test that called it; the test then
        // fails as a whole but runs on.
        FILE *out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fprintf(out, "P6\n%u %u\n255\n", kSize, kSize);
        // Pixels are read back bottom row first, while a PPM starts at the top, so y runs from
        // kSize - 1 down to 0. Testing before the decrement keeps the unsigned counter from
        // wrapping inside the loop. Three of the four bytes go out, as P6 has no alpha.
        for (u32 y = kSize; y-- > 0;)
            for (u32 x = 0; x < kSize; ++x)
                std::fwrite(&rgba[(size_t(y) * kSize + x) * 4], 1, 3, out);
        std::fclose(out);
    }

    std::vector<u8> unbatched;
    std::vector<u8> batched;

  public:
    // Public because the pass observer reaches it through a RendererBatchingTest pointer. A test
    // body is a member of a derived class, and protected members cannot be reached there through a
    // pointer to the base class.
    Matrix44 modelAfterOpaque = {};
};

TEST_F(RendererBatchingTest, BuffersAreCreatedOnceInTheDeviceFormats)
{
    GFXIndexBuffer *indices = renderer->GetBatchIndexBuffer();
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices->GetIndexSize(), 2);
    EXPECT_EQ(indices->GetIndexCount(), 2048u);
    EXPECT_EQ(indices->GetDrawCount(), 0u);
    EXPECT_EQ(indices->GetUsage(), kGFXBufferDynamic);
    // Each setting has one pair of batch layouts: 1 and 15 normally, 17 and 18 when reversed.
    // Format 8 has no batch buffer under either.
    const struct
    {
        bool reversed;
        u8 present[2];
        u8 absent[3];
    } rows[] = {{false, {1, 15}, {8, 17, 18}}, {true, {17, 18}, {1, 15, 8}}};
    for (const auto &row : rows)
    {
        // The flag has to change before the buffers are rebuilt, since it is creation that picks
        // the formats.
        device->caps.useAlternativeVertexFormats = row.reversed;
        renderer->DestroyBatchBuffers();
        EXPECT_TRUE(renderer->CreateBatchBuffers());
        for (u8 format : row.present)
        {
            GFXVertexBuffer *buffer = renderer->GetBatchVertexBuffer(format);
            ASSERT_NE(buffer, nullptr) << int(format);
            EXPECT_EQ(buffer->GetFormat(), format);
            EXPECT_EQ(buffer->GetVertexCount(), 2048u);
            EXPECT_EQ(buffer->GetUsedCount(), 0u);
        }
        for (u8 format : row.absent)
            EXPECT_EQ(renderer->GetBatchVertexBuffer(format), nullptr) << int(format);
        // A format without a buffer appends nothing.
        SetModel(Identity());
        // Tries the plain format of the other setting: 17 while the standard buffers exist, 1
        // while the reversed ones do.
        EXPECT_FALSE(Append(Vertices(row.reversed ? 1 : 17, 4)));
        EXPECT_FALSE(Append(Vertices(8, 4)));
        EXPECT_EQ(renderer->GetCurrentBatchVertexBuffer(), nullptr);
        renderer->ResetBatch();
    }
    // Creating again keeps the buffers there are.
    GFXVertexBuffer *kept = renderer->GetBatchVertexBuffer(17);
    // The loop ended with the reversed formats, so 17 is one that exists here. The same pointer
    // afterwards shows that the buffer was not replaced.
    EXPECT_TRUE(renderer->CreateBatchBuffers());
    EXPECT_EQ(renderer->GetBatchVertexBuffer(17), kept);
}

TEST_F(RendererBatchingTest, TheFirstSubsetFixesWhetherTheBatchHasIndices)
{
    SetModel(Identity());
    // Begun without indices: a later indexed subset is expanded, one vertex per index.
    EXPECT_TRUE(Append(Vertices(1, 4)));
    GFXVertexBuffer *indexed = Vertices(1, 4);
    EXPECT_TRUE(Append(indexed, Indices({0, 1, 2, 2, 3, 0})));
    EXPECT_EQ(renderer->GetCurrentBatchIndexBuffer(), nullptr);
    GFXVertexBuffer *batch = renderer->GetCurrentBatchVertexBuffer();
    ASSERT_NE(batch, nullptr);
    // Four vertices from the first subset and six from the second, one for each of its indices
    // rather than one for each of its four vertices.
    EXPECT_EQ(batch->GetUsedCount(), 10u);
    // Since y is twice the source vertex number, the appended heights must read 0, 2, 4, 4, 6, 0.
    const u32 expanded[6] = {0, 1, 2, 2, 3, 0};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(Read(batch, 4 + i).position.y, f32(2 * expanded[i])) << i;
    renderer->ResetBatch();
    // The reset empties the buffer itself and does not merely forget which one was current.
    EXPECT_EQ(batch->GetUsedCount(), 0u);

    // Begun indexed: later subsets without indices get K, K+1, ...; indexed ones are rebased.
    EXPECT_TRUE(Append(Vertices(1, 4), Indices({0, 1, 2, 2, 3, 0}, 4)));
    EXPECT_TRUE(Append(Vertices(1, 3)));
    EXPECT_TRUE(Append(Vertices(1, 3), Indices({2, 1, 0})));
    GFXIndexBuffer *indices = renderer->GetCurrentBatchIndexBuffer();
    ASSERT_EQ(indices, renderer->GetBatchIndexBuffer());
    EXPECT_EQ(indices->GetDrawCount(), 12u);
    EXPECT_EQ(renderer->GetCurrentBatchVertexBuffer()->GetUsedCount(), 10u);
    // Each subset is shifted by the vertices already in the batch. The first starts at 0, and its
    // 32-bit indices are stored as 16-bit ones. The second starts at 4 and gets 4, 5, 6. The third
    // starts at 7, so 2, 1, 0 become 9, 8, 7.
    const u32 expected[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 9, 8, 7};
    for (u32 i = 0; i < 12; ++i)
        EXPECT_EQ(IndexAt(indices, i), expected[i]) << i;
    renderer->ResetBatch();
    EXPECT_EQ(indices->GetDrawCount(), 0u);
    EXPECT_EQ(renderer->GetCurrentBatchIndexBuffer(), nullptr);
}

TEST_F(RendererBatchingTest, VerticesAreMovedByTheModelMatrix)
{
    Matrix44 translate = Identity();
    // Elements 12 to 14 hold the translation, so vertex 3 goes from (3, 6, 9) to (13, 26, 39).
    translate.m[12] = 10.0f;
    translate.m[13] = 20.0f;
    translate.m[14] = 30.0f;
    Matrix44 scale = Identity();
    scale.m[0] = scale.m[5] = scale.m[10] = 2.0f;
    Matrix44 rotate = Identity();
    // 90 degrees about z: x goes to y, y to -x.
    rotate.m[0] = 0.0f;
    // With these elements x' = -y and y' = x: (3, 6, 9) becomes (-6, 3, 9), and the normal (0.6,
    // 0.8, 0) becomes (-0.8, 0.6, 0).
    rotate.m[1] = 1.0f;
    rotate.m[4] = -1.0f;
    rotate.m[5] = 0.0f;
    // The rows pin down how normals follow the kind of matrix: copied under a translation, turned
    // under a rotation, brought to unit length under a scale. The zero normal matters because
    // dividing by its length would give NaN.
    const struct
    {
        const char *name;
        Matrix44 model;
        Vector3 normal;
        Vector3 position3; // vertex 3 at (3, 6, 9)
        Vector3 expectedNormal;
    } rows[] = {
        {"translation copies even a long normal",
         translate,
         {0.0f, 2.0f, 0.0f},
         {13.0f, 26.0f, 39.0f},
         {0.0f, 2.0f, 0.0f}},
        {"uniform scale gives unit normals",
         scale,
         {0.0f, 1.0f, 0.0f},
         {6.0f, 12.0f, 18.0f},
         {0.0f, 1.0f, 0.0f}},
        {"rotation turns normals, no normalisation",
         rotate,
         {0.6f, 0.8f, 0.0f},
         {-6.0f, 3.0f, 9.0f},
         {-0.8f, 0.6f, 0.0f}},
        {"zero normal under scaling stays zero",
         scale,
         {0.0f, 0.0f, 0.0f},
         {6.0f, 12.0f, 18.0f},
         {0.0f, 0.0f, 0.0f}},
    };
    for (const auto &row : rows)
    {
        SetModel(row.model);
        Append(Vertices(1, 4, row.normal));
        // The batch is reset after every row, so vertex 3 of the batch is vertex 3 of this row's
        // subset.
        const TestVertex v = Read(renderer->GetCurrentBatchVertexBuffer(), 3);
        EXPECT_NEAR(v.position.x, row.position3.x, 1e-5f) << row.name;
        EXPECT_NEAR(v.position.y, row.position3.y, 1e-5f) << row.name;
        EXPECT_NEAR(v.position.z, row.position3.z, 1e-5f) << row.name;
        EXPECT_NEAR(v.normal.x, row.expectedNormal.x, 1e-6f) << row.name;
        EXPECT_NEAR(v.normal.y, row.expectedNormal.y, 1e-6f) << row.name;
        EXPECT_NEAR(v.normal.z, row.expectedNormal.z, 1e-6f) << row.name;
        EXPECT_FLOAT_EQ(v.u, 0.3f) << row.name;
        renderer->ResetBatch();
    }
    // A rotation's normals are not normalised: a long normal stays long.
    SetModel(rotate);
    // The rotation row above uses a unit normal, which normalising would not change. Length 3
    // shows the difference: (0, 3, 0) must become (-3, 0, 0), not (-1, 0, 0).
    Append(Vertices(1, 1, {0.0f, 3.0f, 0.0f}));
    EXPECT_NEAR(Read(renderer->GetCurrentBatchVertexBuffer(), 0).normal.x, -3.0f, 1e-6f);
    renderer->ResetBatch();
    // The texture transform of the override record is applied per vertex.
    SetModel(Identity());
    const f32 offset[2] = {0.5f, 0.25f}, scaleUV[2] = {2.0f, 4.0f};
    renderer->AppendToBatch(Vertices(1, 4), nullptr, nullptr, offset, scaleUV);
    // Vertex 1 starts at (0.1, 0.9), so the result is u = 0.5 + 0.2 = 0.7 and v = 0.25 + 3.6 =
    // 3.85.
    const TestVertex v = Read(renderer->GetCurrentBatchVertexBuffer(), 1);
    EXPECT_FLOAT_EQ(v.u, 0.5f + 0.1f * 2.0f);
    EXPECT_FLOAT_EQ(v.v, 0.25f + 0.9f * 4.0f);
}

TEST_F(RendererBatchingTest, TheBatchIsFullWith1792Vertices)
{
    SetModel(Identity());
    GFXVertexBuffer *subset = Vertices(1, 32);
    // The limit lies 256 below the 2048 the buffer holds. The 55 appends here reach 55 * 32 = 1760
    // vertices and still report room.
    for (u32 i = 1; i < 56; ++i)
        ASSERT_TRUE(Append(subset)) << i;
    // The 56th subset is written and brings the count to exactly 1792; the false result says that
    // the batch should now be drawn, not that the subset was refused.
    EXPECT_FALSE(Append(subset));
    EXPECT_EQ(renderer->GetCurrentBatchVertexBuffer()->GetUsedCount(), 1792u);
    // The indices count too: an indexed batch is full once 1792 indices are used.
    renderer->ResetBatch();
    std::vector<u32> many(64);
    for (u32 i = 0; i < 64; ++i)
        many[i] = i % 4;
    GFXIndexBuffer *indices = Indices(many);
    GFXVertexBuffer *quad = Vertices(1, 4);
    // 27 appends use 1728 indices and the 28th reaches 1792. By then there are only 28 * 4 = 112
    // vertices, so it must be the indices that fill the batch.
    for (u32 i = 1; i < 28; ++i)
        ASSERT_TRUE(Append(quad, indices)) << i;
    EXPECT_FALSE(Append(quad, indices));
    EXPECT_EQ(renderer->GetCurrentBatchIndexBuffer()->GetDrawCount(), 1792u);
}

TEST_F(RendererBatchingTest, ColourStreamsChooseTheColouredBuffer)
{
    // A stream moves the plain format to the coloured buffer and wins over a colour the vertices
    // already have. Without a stream the vertex keeps its own colour, 0x10000100 for vertex 1, or
    // reads as 0 where the layout has none.
    const struct
    {
        bool reversed;
        u8 source;
        bool stream;
        u8 target;
        u32 colour1;
    } rows[] = {
        {false, 1, true, 15, 0xC0000001u},  {false, 1, false, 1, 0},
        {false, 15, true, 15, 0xC0000001u}, {false, 15, false, 15, 0x10000100u},
        {true, 17, true, 18, 0xC0000001u},  {true, 18, false, 18, 0x10000100u},
    };
    for (const auto &row : rows)
    {
        // Rows with the same setting stand together, so the buffers are rebuilt only once, at the
        // first reversed row.
        if (bool(device->caps.useAlternativeVertexFormats) != row.reversed)
        {
            device->caps.useAlternativeVertexFormats = row.reversed;
            renderer->DestroyBatchBuffers();
            renderer->CreateBatchBuffers();
        }
        SetModel(Identity());
        EXPECT_TRUE(Append(Vertices(row.source, 4), nullptr, row.stream ? Colours(4) : nullptr));
        GFXVertexBuffer *batch = renderer->GetCurrentBatchVertexBuffer();
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(batch->GetFormat(), row.target) << int(row.source) << " " << row.stream;
        const TestVertex v = Read(batch, 1);
        EXPECT_EQ(v.colour, row.colour1) << int(row.source) << " " << row.stream;
        // The position lands in the target's own layout.
        EXPECT_FLOAT_EQ(v.position.z, 3.0f);
        EXPECT_FLOAT_EQ(v.u, 0.1f);
        renderer->ResetBatch();
    }
}

TEST_F(RendererBatchingTest, ASubsetThatDoesNotFitIsNeverWritten)
{
    SetModel(Identity());
    GFXVertexBuffer *subset = Vertices(1, 32);
    // The result is ignored on purpose: from the 56th append on it is false, yet subsets are still
    // written while they fit. 62 * 32 gives 1984 vertices.
    for (u32 i = 0; i < 62; ++i)
        Append(subset);
    GFXVertexBuffer *batch = renderer->GetCurrentBatchVertexBuffer();
    ASSERT_EQ(batch->GetUsedCount(), 1984u);
    // Expanded, 96 indices need 96 vertices: only 64 are free.
    std::vector<u32> values(96, 1);
    // Index 1 is valid for the four-vertex subsets below, so only the lack of space can be the
    // reason for the refusal.
    GFXIndexBuffer *indices = Indices(values);
    EXPECT_FALSE(renderer->BatchHasRoomFor(Vertices(1, 4), indices));
    EXPECT_FALSE(Append(Vertices(1, 4), indices));
    EXPECT_EQ(batch->GetUsedCount(), 1984u);
    // The 32-vertex subset still fits in the 64 free places, so the room test goes by real
    // capacity and not by the 1792 limit.
    EXPECT_TRUE(renderer->BatchHasRoomFor(subset, nullptr));
    renderer->ResetBatch();

    // Larger than an empty batch, or indices naming vertices the subset lacks.
    std::vector<u32> huge(2100, 0);
    // Neither subset could ever be batched, even into an empty batch: 2100 indices exceed the 2048
    // the buffer holds, and index 4 is one past the last of four vertices.
    const struct
    {
        const char *name;
        GFXIndexBuffer *indices;
    } rows[] = {{"too many indices", Indices(huge)}, {"index past the vertices", Indices({0, 1, 4})}};
    for (const auto &row : rows)
    {
        EXPECT_FALSE(renderer->BatchHasRoomFor(Vertices(1, 4), row.indices)) << row.name;
        EXPECT_FALSE(Append(Vertices(1, 4), row.indices)) << row.name;
        // A refused subset must not open a batch either.
        EXPECT_EQ(renderer->GetCurrentBatchVertexBuffer(), nullptr) << row.name;
    }
}

TEST_F(RendererBatchingTest, TheRunRule)
{
    GFXMaterial *a = NewMaterial(), *b = NewMaterial();
    // Starts zeroed and then gets just the fields the rule needs, so a row that changes nothing
    // makes two equal entries.
    RendererDrawEntry base = {};
    base.flags = RendererDrawEntry::kBatchable;
    base.vertexFormat = 1;
    base.material = a;
    Object *shape = PlaceShape({0.0f, 0.0f, 0.0f});
    GFXMeshInstance *instance = ShapeOf(shape)->GetMeshInstance();
    Object *other = PlaceShape({1.0f, 0.0f, 0.0f});
    GFXMeshInstance *otherInstance = ShapeOf(other)->GetMeshInstance();
    base.instance = instance;
    // Every row differs from the base entry in one respect, so a failure names the condition at
    // fault. Opacity matters only in the transparent list: the same change of instance extends a
    // run when opaque is true and ends it when it is false.
    const struct
    {
        const char *name;
        void (*change)(RendererDrawEntry &next, GFXMaterial *b, GFXMeshInstance *other);
        bool opaque;
        bool projected;
        bool extends;
    } rows[] = {
        {"same everything", [](RendererDrawEntry &, GFXMaterial *, GFXMeshInstance *) {}, true, false, true},
        {"projected", [](RendererDrawEntry &, GFXMaterial *, GFXMeshInstance *) {}, true, true, false},
        {"other material", [](RendererDrawEntry &n, GFXMaterial *m, GFXMeshInstance *) { n.material = m; },
         true, false, false},
        {"other format", [](RendererDrawEntry &n, GFXMaterial *, GFXMeshInstance *) { n.vertexFormat = 15; },
         true, false, false},
        {"colour stream bit",
         [](RendererDrawEntry &n, GFXMaterial *, GFXMeshInstance *)
         { n.flags |= RendererDrawEntry::kColorStream; },
         true, false, false},
        {"not batchable", [](RendererDrawEntry &n, GFXMaterial *, GFXMeshInstance *) { n.flags = 0; }, true,
         false, false},
        {"other opacity, opaque",
         [](RendererDrawEntry &n, GFXMaterial *, GFXMeshInstance *o) { n.instance = o; }, true, false, true},
        {"other opacity, transparent",
         [](RendererDrawEntry &n, GFXMaterial *, GFXMeshInstance *o) { n.instance = o; }, false, false,
         false},
        {"same opacity, transparent", [](RendererDrawEntry &, GFXMaterial *, GFXMeshInstance *) {}, false,
         false, true},
    };
    // Only rows that switch to this instance see the different opacity; the others keep the first
    // instance in both entries.
    otherInstance->opacity = 128;
    for (const auto &row : rows)
    {
        Array<RendererDrawEntry> list;
        RendererDrawEntry next = base;
        row.change(next, b, otherInstance);
        list.Add(base);
        list.Add(next);
        // Projectors are a state of the device, not of an entry, so even two equal entries do not
        // form a run while they are on.
        device->projectorsEnabled = row.projected;
        EXPECT_EQ(renderer->CanExtendBatch(list, 0, row.opaque), row.extends) << row.name;
        // Entry 1 is the last of the list; asking about it must give false without reading past
        // the end.
        EXPECT_FALSE(renderer->CanExtendBatch(list, 1, row.opaque)) << row.name << ": no next entry";
        list.Clear(true);
    }
    device->projectorsEnabled = 1;
}

TEST_F(RendererBatchingTest, TheDrawListMarksBatchableSubsets)
{
    GFXMaterial *unlit = PlaceCubes(1);
    const struct
    {
        const char *name;
        void (*change)(Object *object, GFXMaterial *material);
        bool batchable;
    } rows[] = {
        {"small unlit cube", [](Object *, GFXMaterial *) {}, true},
        {"dynamic lights", [](Object *, GFXMaterial *m) { m->SetMaterialFlag(0x1000, true); }, false},
        {"faded chain",
         [](Object *o, GFXMaterial *)
         {
             o->flags |= Object::kFlagDistanceClipping;
             o->clippingFadeFactor = 0.5f;
         },
         false},
    };
    Object *cube = scene->GetKindSet(Object::kKindShape).GetAt(0);
    for (const auto &row : rows)
    {
        row.change(cube, unlit);
        Collect();
        renderer->BuildDrawLists(camera);
        // The change may move the cube from one list to the other, so whichever list has the entry
        // is examined.
        const Array<RendererDrawEntry> &list =
            renderer->opaqueList.count ? renderer->opaqueList : renderer->transparentList;
        ASSERT_EQ(list.count, 1u) << row.name;
        EXPECT_EQ((list.items[0].flags & RendererDrawEntry::kBatchable) != 0, row.batchable) << row.name;
        EXPECT_EQ(list.items[0].vertexFormat, 1) << row.name;
    }
    // A subset of more than 32 vertices never is.
    GFXMesh *sphere =
        static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
    owned.push_back(sphere);
    ASSERT_TRUE(MeshGenerator::Get()->BuildSphere(sphere->AddSubset(), {0.0f, 0.0f, 0.0f}, 1.0f, 8));
    // Guards the premise: with a coarser sphere the check below would prove nothing.
    ASSERT_GT(sphere->GetSubset(0)->GetVertexBuffer()->GetVertexCount(), 32u);
    Object *round = PlaceShape({0.0f, 0.0f, 0.0f}, unlit, sphere);
    // The dynamic lights row left this flag set. With it cleared, the cube and the sphere share a
    // batchable material, and the differing results come from their meshes.
    unlit->SetMaterialFlag(0x1000, false);
    EXPECT_FALSE(renderer->IsBatchable(ShapeOf(round)->GetMeshInstance(), 0, unlit, 1.0f));
    EXPECT_TRUE(renderer->IsBatchable(ShapeOf(cube)->GetMeshInstance(), 0, unlit, 1.0f));
}

TEST_F(RendererBatchingTest, ManyCubesLookTheSameWithFarFewerDraws)
{
    PlaceCubes(32);
    // The model matrix right after the opaque list: the batch's.
    renderer->SetPassObserver(
        [](void *context, u32 pass)
        {
            // A lambda used as a plain function pointer cannot capture, so the test object comes
            // in through the context argument.
            RendererBatchingTest *test = static_cast<RendererBatchingTest *>(context);
            // The matrix is overwritten in each frame, so the value left at the end is that of the
            // batched frame.
            if (pass == Renderer::kPassCaptureScreen)
                test->modelAfterOpaque = test->device->modelMatrix;
        },
        this);
    u32 unbatchedDraws = 0, batchedDraws = 0, differing = 0, lit = 0;
    CompareFrames(&unbatchedDraws, &batchedDraws, &differing, &lit);
    // The observer's context points to this test object, so it must not stay registered beyond the
    // test.
    renderer->SetPassObserver(nullptr, nullptr);
    const Matrix44 identity = Identity();
    // Appended vertices have already been moved by their model matrices, so the batch has to be
    // drawn under the identity or they would be moved twice. The comparison is bytewise and allows
    // no rounding.
    EXPECT_EQ(std::memcmp(modelAfterOpaque.m, identity.m, sizeof(identity.m)), 0);
    EXPECT_GE(unbatchedDraws, 32u);
    // At least eight times fewer: if the unbatched frame takes 32 draws, the batched one may take
    // no more than 4.
    EXPECT_LE(batchedDraws * 8, unbatchedDraws) << batchedDraws;
    EXPECT_GT(lit, 200u) << "the cubes are on screen";
    // A few pixels may differ, since vertices transformed before the draw can round differently at
    // the edges.
    EXPECT_LE(differing, 8u);
    // ImageMagick agrees.
    TestTempDir temp;
    WritePPM(temp / "off.ppm", unbatched);
    WritePPM(temp / "on.ppm", batched);
    const std::string command = "compare -metric AE " + (temp / "off.ppm") + " " + (temp / "on.ppm") +
                                " null: 2>" + (temp / "ae.txt");
    // The exit status is not used, since compare also reports differing images through it. The
    // count goes to standard error, which the command redirects into the file.
    std::system(command.c_str());
    // Stays -1 when the file is missing or does not begin with a number, for example when the tool
    // is not installed and the shell's message is there instead. The check for at least 0 then
    // fails.
    double ae = -1.0;
    if (FILE *result = std::fopen((temp / "ae.txt").c_str(), "r"))
    {
        if (std::fscanf(result, "%lf", &ae) != 1)
            ae = -1.0;
        std::fclose(result);
    }
    EXPECT_GE(ae, 0.0) << command;
    EXPECT_LE(ae, 8.0) << command;
    // The batch is closed after its draw and the last draw was under the identity.
    EXPECT_EQ(renderer->GetCurrentBatchVertexBuffer(), nullptr);
    EXPECT_EQ(renderer->GetBatchVertexBuffer(1)->GetUsedCount(), 0u);
    EXPECT_EQ(renderer->GetBatchIndexBuffer()->GetDrawCount(), 0u);
    EXPECT_EQ(renderer->batchOpen, 0);
}

TEST_F(RendererBatchingTest, RunsThatCannotBeBatchedDrawTheSameImage)
{
    // Squares of 696 indices: two fill an open batch so far that a third no longer fits; it
    // draws the batch first and starts the next one. Squares in a layout without a batch
    // buffer (17, the reversed layout, on a device without it) are each drawn by themselves.
    const struct
    {
        const char *name;
        u32 indices;
        u8 format;
        u32 batchedDraws;
    } rows[] = {{"subsets that do not fit", 696, 1, 3}, {"no batch buffer for the layout", 6, 17, 5}};
    for (const auto &row : rows)
    {
        GFXMaterial *material = NewUnlitMaterial();
        GFXMesh *square = NewRepeatedSquare(row.indices, row.format);
        std::vector<Object *> placed;
        // The squares have side 1 and stand 1.5 apart, so they do not overlap and the image does
        // not depend on the order of the draws.
        for (u32 i = 0; i < 5; ++i)
            placed.push_back(PlaceShape({-3.0f + 1.5f * f32(i), 0.0f, 0.0f}, material, square));
        u32 unbatchedDraws = 0, batchedDraws = 0, differing = 0, lit = 0;
        CompareFrames(&unbatchedDraws, &batchedDraws, &differing, &lit);
        EXPECT_EQ(unbatchedDraws, 5u) << row.name;
        EXPECT_EQ(batchedDraws, row.batchedDraws) << row.name;
        EXPECT_GT(lit, 100u) << row.name;
        EXPECT_LE(differing, 8u) << row.name;
        EXPECT_EQ(renderer->GetCurrentBatchVertexBuffer(), nullptr) << row.name;
        // The next row expects exactly five unbatched draws, so this row's squares must leave the
        // scene first.
        for (Object *object : placed)
            scene->RemoveObject(object, true);
    }
}
} // namespace
