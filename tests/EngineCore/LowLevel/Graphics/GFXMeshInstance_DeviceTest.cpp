// Mesh instances on the headless Mesa device: the capabilities the GLES2 back end reports,
// and merged and culled buffers whose GPU copies hold what the instance built.
#include <cstring>
#include <vector>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/MeshInstanceTestSupport.h"
#include "GLBufferCalls.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
class GFXMeshInstanceDeviceTest : public MeshInstanceFixture
{
  protected:
    void SetUp() override
    {
        MeshInstanceFixture::SetUp();
        ASSERT_TRUE(PlatformEvents::Init());
        PlatformSettings::Get().headless = true;
        ASSERT_TRUE(DeviceContext::Get().graphicsDevice->Init(0, 0, 16, 16, false, 1, 0, true, nullptr, false,
                                                              false));
    }
    void TearDown() override
    {
        MeshInstanceFixture::TearDown();
        PlatformEvents::Shutdown();
    }
};

std::vector<u8> CopyBytes(const u8 *data, u32 count)
{
    return std::vector<u8>(data, data + count);
}

TEST_F(GFXMeshInstanceDeviceTest, MergedAndCulledBuffersReachTheGPU)
{
    // What GLES2 answers: separate streams, a second coordinate set, red-first colours.
    EXPECT_EQ(caps->drawsFromMergedStream, 0);
    EXPECT_EQ(caps->hasSecondTexCoordSet, 1);
    EXPECT_EQ(caps->hasBGRColorBytes, 0);

    // A device that wants one stream, as the tests stand it in.
    caps->drawsFromMergedStream = 1;
    GFXMesh *mesh = MakeMesh("OnDevice", {4});
    GFXVertexBuffer *vertices = mesh->GetSubset(0)->GetVertexBuffer();
    for (u32 i = 0; i < 4; ++i)
    {
        const f32 p[3] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, 0.0f};
        std::memcpy(vertices->GetData() + i * vertices->GetStride(), p, sizeof(p));
    }
    GFXIndexBuffer *indices = MakeIndices({0, 1, 2, 1, 3, 2});
    mesh->GetSubset(0)->SetIndexBuffer(indices);
    indices->Release();
    indices = mesh->GetSubset(0)->GetIndexBuffer();
    GFXMeshInstance instance;
    instance.SetMesh(mesh);
    instance.SetVertexColors(0, Colors(4, 0x336699FFu));

    GLBufferCalls calls;
    GFXVertexBuffer *merged = instance.GetSubsetVertexBuffer(0);
    ASSERT_NE(merged, nullptr);
    ASSERT_NE(merged->GetDeviceBuffer(), 0u);
    EXPECT_FALSE(calls.Of(GLBufferCall::kData).empty());
    const u32 bytes = merged->GetVertexCount() * merged->GetStride();
    const std::vector<u8> gpu = ReadBufferObject(GL_ARRAY_BUFFER, merged->GetDeviceBuffer());
    ASSERT_EQ(gpu.size(), bytes);
    EXPECT_EQ(gpu, CopyBytes(merged->GetData(), bytes));

    // Looking down -Z at the quad in the plane z = 0 from z = 5.
    ASSERT_TRUE(instance.EnableSubsetFrustumCulling(0));
    GFXIndexBuffer *culled = instance.GetCulledIndexBuffer(0);
    Matrix44 view, projection;
    view.SetIdentity();
    view.m[14] = -5.0f;
    projection.SetPerspective(1.0f, 1.0f, 0.1f, 100.0f, false);
    Frustum frustum;
    frustum.Build(view, projection);
    ASSERT_TRUE(instance.UpdateSubsetCulledIndices(0, frustum, nullptr));
    ASSERT_EQ(culled->GetDrawCount(), 6u);
    std::vector<u8> triangles = CopyBytes(culled->GetData(), 12);
    EXPECT_EQ(triangles, CopyBytes(indices->GetData(), 12));
    // Streamed buffers get a GL buffer only from the drivers that orphan well; on the others
    // (Mesa among them) the culled indices are drawn from their CPU copy.
    if (culled->GetDeviceBuffer())
    {
        const std::vector<u8> drawn = ReadBufferObject(GL_ELEMENT_ARRAY_BUFFER, culled->GetDeviceBuffer());
        ASSERT_GE(drawn.size(), 12u);
        EXPECT_EQ(std::vector<u8>(drawn.begin(), drawn.begin() + 12), triangles);
    }
}
} // namespace
