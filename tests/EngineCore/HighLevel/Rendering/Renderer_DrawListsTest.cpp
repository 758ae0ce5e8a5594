// Draw lists: the sort orders, what makes an entry transparent, dynamic occluders first, the
// screen size, curve segments and the curve pass.
#include <cstdlib>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"
#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
using RendererDrawListsTest = RendererFixture;

// Checks how the renderer sorts, classifies and measures what it draws. The sort test hands
// made-up entries straight to the comparators, and the size test calls static functions with plain
// numbers. The remaining tests place objects in the fixture's scene and then either run Collect
// and read the renderer's lists, or render a frame and read pixels back. The helpers build an
// entry and reduce a sorted list to its subset numbers, which therefore serve as the entries'
// identities.
RendererDrawEntry Entry(u16 priority, GFXMaterial *material, Object *object, u32 subset, f32 distance)
{
    RendererDrawEntry entry = {};
    entry.priority = priority;
    entry.material = material;
    entry.object = object;
    entry.subset = subset;
    entry.distance = distance;
    return entry;
}

std::vector<u32> SortedSubsets(std::vector<RendererDrawEntry> entries,
                               int (*compare)(const void *, const void *))
{
    // qsort is not stable, so entries that compare equal could come out in either order. The
    // expected orders hold only if the comparator itself breaks ties.
    std::qsort(entries.data(), entries.size(), sizeof(RendererDrawEntry), compare);
    std::vector<u32> order;
    for (const RendererDrawEntry &entry : entries)
        order.push_back(entry.subset);
    return order;
}

TEST_F(RendererDrawListsTest, ComparatorsOrderByPriorityThenDistanceThenSubset)
{
    // One object and one material, so nothing depends on addresses.
    Object *object = PlaceShape({0.0f, 0.0f, 0.0f});
    GFXMaterial *material = NewMaterial();
    // Subset 2 has priority 200 and leads although it is farthest, at 50. Among the three at 127,
    // subsets 1 and 3 tie at distance 1 and subset 0 lies at 9. Opaque order is thus 2, 1, 3, 0
    // and transparent order 2, 0, 1, 3, the tie going to the lower subset both times.
    const std::vector<RendererDrawEntry> entries = {
        Entry(127, material, object, 0, 9.0f), Entry(127, material, object, 1, 1.0f),
        Entry(200, material, object, 2, 50.0f), Entry(127, material, object, 3, 1.0f)};
    EXPECT_EQ(SortedSubsets(entries, Renderer::CompareOpaqueEntries), (std::vector<u32>{2, 1, 3, 0}))
        << "higher priority first, then nearest first, ties by subset";
    EXPECT_EQ(SortedSubsets(entries, Renderer::CompareOpaqueEntriesByDepth), (std::vector<u32>{2, 1, 3, 0}));
    EXPECT_EQ(SortedSubsets(entries, Renderer::CompareTransparentEntries), (std::vector<u32>{2, 0, 1, 3}))
        << "transparent entries far to near";
    // Same priority, distances 1 and 9. A result of 1 tells qsort to put the nearer entry a after
    // b, while the priority comparator ignores distance and subset and so reports a tie.
    RendererDrawEntry a = Entry(127, material, object, 0, 1.0f), b = Entry(127, material, object, 5, 9.0f);
    EXPECT_EQ(Renderer::CompareEffectEntries(&a, &b), 1) << "effects far to near";
    EXPECT_EQ(Renderer::CompareEntriesByPriority(&a, &b), 0);
}

TEST_F(RendererDrawListsTest, AlphaTexturesMakeTransparentEntriesUnlessTheAlphaFieldKeepsThemOpaque)
{
    GFXTexture *alpha = GFXTexture::CreateTemporary();
    ASSERT_NE(alpha, nullptr);
    owned.push_back(alpha);
    const u8 pixels[4 * 4] = {};
    ASSERT_TRUE(alpha->CreateColor(2, 2, 0, 0, 0, pixels, 3, 1));
    GFXTexture *plain = GFXTexture::CreateTemporary();
    owned.push_back(plain);
    ASSERT_TRUE(plain->CreateRGB(2, 2, 0, 0, 0, pixels, 1, 1));
    // Compare the second and last rows: the field 0x10000000 cancels the effect of the map's
    // alpha, but not that of an opacity below 255, so opacity 128 is transparent even with the
    // field set and no map.
    const struct
    {
        GFXTexture *map;
        u32 alphaField;
        u8 opacity;
        bool transparent;
    } rows[] = {{alpha, 0, 255, true},
                {alpha, 0x10000000, 255, false},
                {plain, 0, 255, false},
                {nullptr, 0, 255, false},
                {nullptr, 0x10000000, 128, true}};
    for (const auto &row : rows)
    {
        GFXMaterial *material = NewMaterial();
        if (row.map)
            material->SetEffectMap0Texture(row.map);
        material->SetMaterialFlag(row.alphaField, true);
        material->opacity = row.opacity;
        Object *object = PlaceShape({0.0f, 0.0f, 0.0f}, material);
        Collect();
        EXPECT_EQ(renderer->transparentList.count, row.transparent ? 1u : 0u)
            << (row.map == alpha) << " field " << row.alphaField << " opacity " << int(row.opacity);
        EXPECT_EQ(renderer->opaqueList.count, row.transparent ? 0u : 1u);
        // Takes the shape out before the next row, so that the counts of 0 and 1 refer to a single
        // object.
        scene->RemoveObject(object, false);
    }
}

TEST_F(RendererDrawListsTest, DynamicOccludersComeFirst)
{
    GFXMaterial *high = NewMaterial();
    high->sortPriority = 250;
    Object *ordinary = PlaceShape({0.0f, 0.0f, 0.0f}, high);
    // The occluder stands behind the ordinary shape, whose material asks for priority 250. It
    // still comes first because its entry is given 256.
    Object *occluder = PlaceShape({0.0f, 0.0f, -5.0f});
    ShapeOf(occluder)->GetMeshInstance()->options |= GFXMeshInstance::kOptionDynamicOccluder;
    Collect();
    ASSERT_EQ(renderer->opaqueList.count, 2u);
    EXPECT_EQ(renderer->opaqueList.items[0].object, occluder);
    EXPECT_EQ(renderer->opaqueList.items[0].priority, 256);
    EXPECT_EQ(renderer->opaqueList.items[1].object, ordinary);
    EXPECT_EQ(renderer->opaqueList.items[1].priority, 250);
}

TEST_F(RendererDrawListsTest, ScreenSizeAndCurveSegments)
{
    const BoundingBox box = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    // Diagonal 2 x sqrt(3) over a distance of 10, times the camera's factor.
    EXPECT_NEAR(Renderer::ComputeScreenSize(box, {0.0f, 0.0f, 10.0f}, 1.0f), 0.34641f, 1e-4f);
    EXPECT_EQ(Renderer::ComputeScreenSize(box, {0.0f, 0.0f, 0.1f}, 1.0f), 1.0f) << "clamped";
    EXPECT_EQ(Renderer::ComputeScreenSize(box, {0.0f, 0.0f, 0.0f}, 1.0f), 0.0f) << "no distance";
    EXPECT_EQ(Renderer::ComputeScreenSize(box, {0.0f, 0.0f, 10.0f}, -1.0f), 0.0f);
    // The rows follow size times 32, rounded to the nearest whole number and kept within 0 to 32.
    // A product of exactly 1.5 still gives 1 while 1.51 gives 2, and size 2.0 would be 64 but
    // stops at 32.
    const struct
    {
        f32 size;
        u32 segments;
    } rows[] = {{0.0f, 0},  {0.001f, 0}, {1.5f / 32.0f, 1}, {1.51f / 32.0f, 2},
                {0.5f, 16}, {2.0f, 32},  {-1.0f, 0}};
    for (const auto &row : rows)
        EXPECT_EQ(Renderer::ComputeCurveSegments(row.size), row.segments) << row.size;
}

TEST_F(RendererDrawListsTest, ShapeCurvesAreDrawnAsStrips)
{
    scene->backgroundColor = 0x000000FFu;
    Object *object = Place(Object::kAttributeShape, {0.0f, 0.0f, 0.0f});
    object->flags |= Object::kFlagVisible;
    ObjectShapeCurve *curve = ShapeOf(object)->AddCurve();
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(curve->curve.AddPoint({-3.0f, 0.0f, 0.0f}));
    ASSERT_TRUE(curve->curve.AddPoint({3.0f, 0.0f, 0.0f}));
    curve->SetStartColor(0xFF0000FFu);
    curve->SetEndColor(0xFF0000FFu);
    object->UpdateTransforms(true);
    object->UpdateBoundingVolumes();
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    ASSERT_EQ(renderer->curveList.count, 1u);
    EXPECT_EQ(renderer->curveList.items[0].instance, curve);
    EXPECT_EQ(renderer->opaqueList.count, 0u) << "a shape of curves only has no mesh entry";
    // Searches eight rows instead of one, so the test does not depend on the exact pixel row the
    // thin strip lands on.
    u32 red = 0;
    for (u32 y = 28; y < 36; ++y)
        red += Pixel(kSize / 2, y)[0] > 0x80 ? 1 : 0;
    EXPECT_GE(red, 1u) << "the line crosses the middle of the frame";
    EXPECT_EQ(Pixel(kSize / 2, 5)[0], 0);
}
} // namespace
