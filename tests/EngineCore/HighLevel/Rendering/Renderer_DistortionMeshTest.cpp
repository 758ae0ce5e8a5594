// The camera's distortion mesh drawn: a frame through the camera's post effects shows the
// scene where the mesh's texture coordinates take it, and nothing moves without the mesh or
// with it disabled.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
class RendererDistortionMeshTest : public RendererFixture
{
  protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        ASSERT_TRUE(device->GetMainRenderTarget()->ResetPostEffects(true));
        // The background: the left half red, the right half green.
        u8 texels[4 * 4 * 4];
        for (u32 i = 0; i < 16; ++i)
        {
            const bool left = (i % 4) < 2;
            const u8 texel[4] = {u8(left ? 255 : 0), u8(left ? 0 : 255), 0, 255};
            std::memcpy(texels + 4 * i, texel, 4);
        }
        background = GFXTexture::CreateTemporary();
        ASSERT_NE(background, nullptr);
        ASSERT_TRUE(background->CreateColor(4, 4, GFXTexture::kUsageStatic, 0, 0, texels, 3, 1));
        scene->SetBackgroundTexture(background);
    }
    void TearDown() override
    {
        if (scene)
            scene->SetBackgroundTexture(nullptr);
        if (background)
            background->Release();
        RendererFixture::TearDown();
    }
    // A mesh of one quad over the view, in the view's unit square, whose texture coordinates
    // mirror it left to right.
    GFXMesh *MirrorMesh()
    {
        GFXMesh *mesh =
            static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
        GFXVertexBuffer *buffer = nullptr;
        if (!mesh || !GFXVertexBuffer::Create(20, 0, 0, 6, &buffer))
            return mesh;
        const f32 vertices[6][5] = {{0, 0, 0, 1, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 1},
                                    {0, 0, 0, 1, 0}, {1, 1, 0, 0, 1}, {0, 1, 0, 1, 1}};
        EXPECT_TRUE(buffer->Lock(kGFXLockWrite, 0, 0, 0));
        std::memcpy(buffer->GetLockPointer(), vertices, sizeof(vertices));
        buffer->Unlock();
        buffer->SetUsedCount(6);
        GFXMeshSubset *subset = mesh->AddSubset();
        EXPECT_NE(subset, nullptr);
        if (subset)
            subset->SetVertexBuffer(buffer);
        buffer->Release();
        return mesh;
    }
    // Whether the pixel is mostly red, mostly green, or neither.
    char Colour(u32 x, u32 y)
    {
        const std::vector<u8> p = Pixel(x, y);
        if (p[0] > 200 && p[1] < 60)
            return 'r';
        if (p[1] > 200 && p[0] < 60)
            return 'g';
        return '?';
    }

    GFXTexture *background = nullptr;
};
} // namespace

TEST_F(RendererDistortionMeshTest, TheMeshMovesTheSceneAsItsTextureCoordinatesSay)
{
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_EQ(Colour(8, 32), 'r');
    EXPECT_EQ(Colour(56, 32), 'g');

    GFXMesh *mesh = MirrorMesh();
    ASSERT_NE(mesh, nullptr);
    cameraAttributes->SetDistortionMesh(mesh);
    mesh->Release();
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_EQ(Colour(8, 32), 'g') << "mirrored left to right";
    EXPECT_EQ(Colour(56, 32), 'r');
    EXPECT_EQ(Colour(8, 4), 'g');
    EXPECT_EQ(Colour(56, 60), 'r');

    // Disabled, the scene stays where it is.
    cameraAttributes->distortionMeshEnabled = 0;
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_EQ(Colour(8, 32), 'r');
    EXPECT_EQ(Colour(56, 32), 'g');
}
