// Pixels of the lit-geometry draw read back headless: a cube lit by one directional light
// per vertex and per pixel, with exponential fog, a textured face with a UV offset, and a
// projector that only touches its scissor rectangle.
#include <algorithm>

#include "LitGeometryTestSupport.h"

namespace
{
// Draws a cube headless and compares the pixels read back with colours worked out independently on
// the CPU. SetUp binds the cube and fixes the camera and a black ambient; each test then sets
// material and device fields, clears, calls DrawGeometry and reads the result. PixelAt carries a
// point through the fixture's own model matrix, so that copy must stay equal to the one given to
// the device. The orthographic view makes screen x and y equal world x and y, which keeps the
// expected positions simple.
class LitGeometryPixelsTest : public LitGeometryTest
{
  protected:
    void SetUp() override
    {
        LitGeometryTest::SetUp();
        BindCube();
        Matrix44 view;
        view.SetIdentity();
        view.m[14] = -5.0f;
        device->SetViewProjection(view, nullptr);
        device->projectionMatrix.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, 0.1f, 10.0f, false);
        // Turned so that three faces show.
        Quaternion q;
        q.SetFromEulerAngles(0.5f, 0.6f, 0.0f);
        model.SetIdentity();
        model.Rotate(q);
        device->SetModelMatrix(model, nullptr);
        device->ambientColor = 0x000000FFu;
    }
    void Clear() { device->Clear(true, true, false, true, 0x000000FFu, true, true, true, true); }
    // The pixel at the screen position of a model-space point (orthographic, view = -5 z).
    std::vector<u8> PixelAt(const Vector3 &point)
    {
        // World x = 0 gives column kSize / 2; x = 1 would give kSize, one past the last column, so
        // points have to stay inside the view box.
        const Vector3 p = model.TransformPoint(point);
        return Pixel(u32((p.x + 1.0f) * 0.5f * kSize), u32((p.y + 1.0f) * 0.5f * kSize));
    }
    static f32 Byte(u32 rgba, u32 shift) { return f32((rgba >> shift) & 0xFF) / 255.0f; }

    Matrix44 model;
};

// A directional light, a fixed view direction and a flat face give one colour over the whole face,
// so per-vertex and per-pixel lighting must both meet the same expected value.
TEST_F(LitGeometryPixelsTest, EachFaceShowsTheLightingOfTheGenericProgram)
{
    GFXMaterial *material = BindMaterial();
    material->SetLightingEnabled(true);
    material->emissive = 0x181818FFu;
    material->ambient = 0x000000FFu;
    material->diffuse = 0x6080A0FFu;
    material->specular = 0x303030FFu;
    material->shininess = 64;
    const Vector3 direction = {-0.3f, -0.4f, -1.0f};
    AddLight(kGFXLightDirectional, direction, 0xC0A080FFu);
    FileLights();

    const u32 light = 0xC0A080FFu;
    const Vector3 l = (-direction).GetNormalized();
    const Vector3 h = (l + Vector3{0, 0, 1}).GetNormalized();
    // Cut to a whole number: 64 / 255 * 128 = 32.1 becomes an exponent of 32.
    const f32 shininess = f32(u32(64.0f / 255.0f * 128.0f));
    static const Vector3 kFaces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (bool perPixel : {false, true})
    {
        material->SetMaterialFlag(0x80000, perPixel);
        device->perPixelLightingAllowed = perPixel;
        Clear();
        ASSERT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
        u32 seen = 0;
        for (const Vector3 &n : kFaces)
        {
            const Vector3 normal = model.TransformNormal(n);
            // Only the faces turned toward the camera show.
            if (normal.z < 0.2f)
                continue;
            ++seen;
            const f32 nl = std::max(0.0f, normal.Dot(l)), nh = std::max(0.0f, normal.Dot(h));
            const f32 highlight = std::pow(nh, shininess);
            const std::vector<u8> pixel = PixelAt(n * 0.5f);
            for (u32 c = 0; c < 3; ++c)
            {
                const u32 shift = 24 - 8 * c;
                // The highlight is not multiplied by the light's colour, and the black ambient
                // adds nothing.
                const f32 lit = Byte(material->emissive, shift) +
                                Byte(light, shift) * Byte(material->diffuse, shift) * nl +
                                Byte(material->specular, shift) * highlight;
                // The sum is clamped, doubled and clamped again: the emissive byte 24 alone shows
                // as 48, and a sum of 0.5 or more is already full brightness.
                const f32 expected = std::min(1.0f, 2.0f * std::min(1.0f, lit)) * 255.0f;
                EXPECT_NEAR(pixel[c], expected, 2.0f) << "channel " << c << " face " << n.x << n.y << n.z
                                                      << (perPixel ? " per pixel" : " per vertex");
            }
        }
        // Without this count a wrong rotation could skip faces and the loop would still pass.
        EXPECT_EQ(seen, 3u);
    }
}

TEST_F(LitGeometryPixelsTest, ExponentialFogMixesTowardTheFogColour)
{
    GFXMaterial *material = BindMaterial();
    material->emissive = 0x402010FFu;
    material->ambient = 0x000000FFu;
    device->fogEnabled = 1;
    device->fogDensity = 0.7f;
    device->fogColor = 0x20C080FFu;
    Clear();
    ASSERT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    // Orthographic: the fog coordinate is the clip w, 1.
    const f32 f = std::exp2(-1.0f * 0.7f * 1.442695f);
    const std::vector<u8> pixel = PixelAt({0.0f, 0.0f, 0.5f});
    for (u32 c = 0; c < 3; ++c)
    {
        const u32 shift = 24 - 8 * c;
        const f32 lit = std::min(1.0f, 2.0f * Byte(material->emissive, shift));
        // 1.442695 is 1 / ln 2, so f = e^-0.7, about 0.497. Red: 0.497 * 0.502 + 0.503 * 0.125 =
        // 0.312, a byte of about 80.
        const f32 expected = (f * lit + (1.0f - f) * Byte(device->fogColor, shift)) * 255.0f;
        EXPECT_NEAR(pixel[c], expected, 2.0f) << c;
    }
}

TEST_F(LitGeometryPixelsTest, AUVOffsetShiftsTheTexels)
{
    // Face +z straight on; a 2 x 1 texture red | green sampled nearest.
    model.SetIdentity();
    // Both copies of the matrix are replaced, or PixelAt would still sample through the rotation
    // of SetUp.
    device->SetModelMatrix(model, nullptr);
    const std::vector<u8> texels = {255, 0, 0, 255, 0, 255, 0, 255};
    GFXTexture *texture = NewTexture(2, 1, 0, 1, &texels);
    GFXMaterial *material = BindMaterial();
    material->SetEffectMap0Texture(texture);
    material->filteringMode = 3;
    // Doubled, 0x80 saturates at 1, so the texel's own colour reaches the screen unchanged.
    material->emissive = 0x808080FFu;
    material->ambient = 0x000000FFu;
    Clear();
    ASSERT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(PixelAt({-0.25f, 0.0f, 0.5f})[0], 255);
    EXPECT_EQ(PixelAt({0.25f, 0.0f, 0.5f})[1], 255);

    // The left sample moves from u = 0.25 to 0.75, the right one from 0.75 to 1.25, which wraps to
    // 0.25.
    device->overrides.uvOffset[0] = {0.5f, 0.0f};
    Clear();
    ASSERT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    const std::vector<u8> left = PixelAt({-0.25f, 0.0f, 0.5f}), right = PixelAt({0.25f, 0.0f, 0.5f});
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[1], 255) << "the left half now shows the green texel";
    EXPECT_EQ(right[0], 255) << "repeat addressing wraps the right half to red";
}

TEST_F(LitGeometryPixelsTest, AProjectorChangesPixelsOnlyInsideItsScissor)
{
    GFXMaterial *material = BindMaterial();
    material->emissive = 0x404040FFu;
    material->ambient = 0x000000FFu;
    auto frame = [this]()
    {
        std::vector<u8> pixels(kSize * kSize * 4);
        device->GetMainRenderTarget()->ReadPixelsInto(pixels.data(), pixels.size(), 2, 0, 0, kSize, kSize);
        return pixels;
    };
    Clear();
    ASSERT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    const std::vector<u8> before = frame();

    Matrix44 view, projection;
    view.SetIdentity();
    view.m[14] = -3.0f;
    projection.SetOrthographic({-2.0f, -2.0f}, {2.0f, 2.0f}, 0.5f, 10.0f, false);
    GFXTexture *map = NewTexture(4, 4, 0xFF0000FFu);
    device->AddProjector(BoundingBox{{-0.2f, -0.3f, -1.0f}, {0.4f, 0.2f, 1.0f}}, view, projection, 0.5f,
                         10.0f, kMapTypeTexture, map, 0xFFFFFFFFu, 0);
    Clear();
    ASSERT_TRUE(device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f));
    const std::vector<u8> after = frame();
    // The pending state still holds the scissor of the projector pass, the last one drawn.
    const s32 x0 = state->pending.scissorX, y0 = state->pending.scissorY;
    const s32 x1 = x0 + state->pending.scissorWidth, y1 = y0 + state->pending.scissorHeight;
    // A scissor as wide as the target would leave no columns outside it to compare.
    ASSERT_LT(x1 - x0, s32(kSize));
    u32 changedInside = 0;
    for (s32 y = 0; y < s32(kSize); ++y)
    {
        for (s32 x = 0; x < s32(kSize); ++x)
        {
            const bool changed =
                std::memcmp(&before[4 * (y * kSize + x)], &after[4 * (y * kSize + x)], 3) != 0;
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            if (!inside)
            {
                EXPECT_FALSE(changed) << x << "," << y;
            }
            changedInside += changed;
        }
    }
    // A projector pass that drew nothing would satisfy the loop above, so some change is required.
    EXPECT_GT(changedInside, 0u);
}
} // namespace
