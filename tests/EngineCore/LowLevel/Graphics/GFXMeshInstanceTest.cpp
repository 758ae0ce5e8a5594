// Mesh instances: defaults, the skeleton instance, subset materials, overrides, colour and
// lightmap streams, merged and culled buffers, and what destruction gives back.
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include <cmath>
#include <limits>
#include <set>

#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/MeshInstanceTestSupport.h"

namespace
{
// Adds builders for textures and for skinned meshes to the shared fixture. The kernel, the device
// caps and the resources list used below are inherited from it.
class GFXMeshInstanceTest : public MeshInstanceFixture
{
  protected:
    GFXTexture *MakeTexture()
    {
        GFXTexture *texture = static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
        EXPECT_NE(texture, nullptr);
        // The list takes over the creation reference without adding one: the tests expect a
        // texture's count to be back at 1 once an instance lets go of it.
        resources.push_back(texture);
        return texture;
    }

    // Gives a mesh of three vertices in layout 2, the skinned one, with a skeleton of a single
    // joint. The joint is added before the bind pose is computed, so the pose covers it.
    GFXMesh *MakeSkinnedMesh(const std::string &name)
    {
        GFXSkeleton *skeleton = static_cast<GFXSkeleton *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceSkeleton));
        EXPECT_TRUE(skeleton->AddJoint(String("Root")));
        skeleton->ComputeBindPose();
        GFXMesh *mesh = MakeMesh(name, {3}, 2);
        mesh->SetSkeleton(skeleton);
        // The mesh keeps the skeleton alive from here on. Dropping the creation reference leaves
        // no stray owner that would outlive the mesh.
        skeleton->Release();
        return mesh;
    }
};

// Checks the starting values of an instance, then its stopwatch, which is read against the
// kernel's frame timer.
TEST_F(GFXMeshInstanceTest, NewInstanceAndItsStopwatch)
{
    GFXMeshInstance instance;
    EXPECT_EQ(instance.opacity, 255);
    EXPECT_EQ(instance.lightMask, 1);
    EXPECT_EQ(instance.projectorMask, 1);
    EXPECT_EQ(instance.options, 0u);
    EXPECT_EQ(instance.GetState(), 0);
    EXPECT_EQ(instance.GetMesh(), nullptr);

    Timer *clock = kernel->GetFrameTimer();
    // The clock is set by hand, so no real time passes. Restart at 10 and a reading at 12.5 must
    // give 2.5; these values are exact in binary, which is why plain equality works on them.
    clock->elapsed = 10.0f;
    instance.Restart();
    EXPECT_EQ(instance.GetElapsed(), 0.0f);
    clock->elapsed = 12.5f;
    EXPECT_EQ(instance.GetElapsed(), 2.5f);
    instance.Restart();
    EXPECT_EQ(instance.GetElapsed(), 0.0f);
}

// Follows the skeleton instance through three bindings: a skinned mesh creates it, the same mesh
// again keeps it, and a plain mesh removes it.
TEST_F(GFXMeshInstanceTest, BindingASkinnedMeshCreatesTheSkeletonInstance)
{
    GFXMesh *skinned = MakeSkinnedMesh("Skinned");
    GFXMesh *plain = MakeMesh("Plain", {3});
    GFXMeshInstance instance;
    instance.SetMesh(skinned);
    EXPECT_EQ(instance.GetState(), GFXMeshInstance::kStateSkinned);
    GFXSkeletonInstance *pose = instance.GetSkeletonInstance();
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->GetSkeleton(), skinned->GetSkeleton());
    EXPECT_EQ(pose->GetJointCount(), 1u);
    // One reference belongs to the fixture and one to the instance.
    EXPECT_EQ(skinned->GetRefCount(), 2u);

    // Binding the same mesh again must change nothing. A rebuilt pose would show as another
    // pointer, and a second reference as a count of 3.
    instance.SetMesh(skinned);
    EXPECT_EQ(instance.GetSkeletonInstance(), pose);
    EXPECT_EQ(skinned->GetRefCount(), 2u);

    // The switch has to drop the pose, clear the skinned state and give back the old mesh's
    // reference while taking one on the new mesh.
    instance.SetMesh(plain);
    EXPECT_EQ(instance.GetSkeletonInstance(), nullptr);
    EXPECT_EQ(instance.GetState(), 0);
    EXPECT_EQ(skinned->GetRefCount(), 1u);
    EXPECT_EQ(plain->GetRefCount(), 2u);
}

// The cast and receive counts are kept up to date on each assignment, so a replaced material must
// be subtracted as well as the new one added.
TEST_F(GFXMeshInstanceTest, SubsetMaterialsKeepTheShadowCounts)
{
    GFXMaterial *both = MakeMaterial("Both", GFXMeshInstance::kMaterialCastsShadows |
                                                 GFXMeshInstance::kMaterialReceivesShadows);
    GFXMaterial *casts = MakeMaterial("Casts", GFXMeshInstance::kMaterialCastsShadows);
    GFXMaterial *none = MakeMaterial("None");
    GFXMeshInstance instance;
    // Assigning past the end grows the list: index 3 on an empty list gives four entries, with
    // null in the three below it.
    instance.SetSubsetMaterial(3, both);
    ASSERT_EQ(instance.GetSubsetMaterialCount(), 4u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(instance.GetSubsetMaterial(i), nullptr);
    EXPECT_EQ(instance.GetSubsetMaterial(3), both);
    EXPECT_EQ(both->GetRefCount(), 2u);

    struct Step
    {
        u32 subset;
        GFXMaterial *material;
        // Expected totals after the step, not changes. The steps build on each other and on the
        // assignment above: the first sets the same material again and must not count it twice,
        // and the third swaps it for one without flags, taking the totals from 2 and 1 to 1 and 0.
        u16 cast, receive;
    } steps[] = {{3, both, 1, 1}, {0, casts, 2, 1}, {3, none, 1, 0}, {1, both, 2, 1}, {0, nullptr, 1, 1}};
    for (const Step &s : steps)
    {
        instance.SetSubsetMaterial(s.subset, s.material);
        EXPECT_EQ(instance.GetCastShadowCount(), s.cast);
        EXPECT_EQ(instance.GetReceiveShadowCount(), s.receive);
    }
    // Its entry was overwritten with null in the last step, so just the fixture's reference
    // remains.
    EXPECT_EQ(casts->GetRefCount(), 1u);
    // A count from scratch must agree with the running total. At this point only subset 1 holds a
    // material with shadow flags.
    instance.RecountShadowMaterials();
    EXPECT_EQ(instance.GetCastShadowCount(), 1u);
    instance.ClearSubsetMaterials();
    EXPECT_EQ(instance.GetSubsetMaterialCount(), 0u);
    EXPECT_EQ(instance.GetCastShadowCount() + instance.GetReceiveShadowCount(), 0);
    EXPECT_EQ(both->GetRefCount(), 1u);
    EXPECT_EQ(none->GetRefCount(), 1u);
}

// The lowest byte of the colour is the factor. The colour is stored either way, but the record's
// bit is set only when that byte is not zero.
TEST_F(GFXMeshInstanceTest, ColourOverridesFollowTheirFactorByte)
{
    GFXMeshInstance instance;
    // Index 2 on an empty list makes records 0 to 2. The factor byte of this colour is 0, so the
    // list's state bit appears although the record's own bits stay clear.
    EXPECT_TRUE(instance.OverrideDiffuse(2, 0xFF000000u));
    EXPECT_EQ(instance.GetMaterialOverrideCount(), 3u);
    EXPECT_EQ(instance.GetState(), GFXMeshInstance::kStateOverrides);
    const GFXMaterialOverride &record = instance.GetMaterialOverride(2);
    EXPECT_EQ(record.diffuse, 0xFF000000u);
    EXPECT_EQ(record.bits, 0);
    // New records: zero, with unit UV scales.
    EXPECT_EQ(instance.GetMaterialOverride(0).effectMap0UVScale[1], 1.0f);
    EXPECT_EQ(instance.GetMaterialOverride(0).effectMap1UVScale[0], 1.0f);
    EXPECT_EQ(instance.GetMaterialOverride(0).opacity, 0.0f);

    struct Case
    {
        // Pointers to members let one loop drive the four setters, which share a signature.
        bool (GFXMeshInstance::*set)(u32, u32);
        u16 bit;
    } cases[] = {{&GFXMeshInstance::OverrideEmissive, GFXMaterialOverride::kBitEmissive},
                 {&GFXMeshInstance::OverrideAmbient, GFXMaterialOverride::kBitAmbient},
                 {&GFXMeshInstance::OverrideDiffuse, GFXMaterialOverride::kBitDiffuse},
                 {&GFXMeshInstance::OverrideSpecular, GFXMaterialOverride::kBitSpecular}};
    // Each setter runs first with factor 0xFF and then with factor 0. The second call proves that
    // the bit is taken away again and not merely added once.
    for (const Case &c : cases)
    {
        (instance.*c.set)(2, 0xFF0000FFu);
        EXPECT_EQ(instance.GetMaterialOverride(2).bits & c.bit, c.bit);
        (instance.*c.set)(2, 0x00FF0000u);
        EXPECT_EQ(instance.GetMaterialOverride(2).bits & c.bit, 0);
    }
    // The last colour stays in the record even though its bit is now clear.
    EXPECT_EQ(instance.GetMaterialOverride(2).emissive, 0x00FF0000u);
}

// Opacity, threshold, intensity and the reserved pair are limited to the range 0 to 1. Shininess
// is turned into a byte by its own rule, shown in the table further down.
TEST_F(GFXMeshInstanceTest, ValueOverridesAreClampedAndShininessWraps)
{
    GFXMeshInstance instance;
    // Both arguments lie outside the range: 2 becomes 1 and -1 becomes 0. With the factor at 0 the
    // opacity bit stays clear.
    EXPECT_TRUE(instance.OverrideOpacity(0, 2.0f, -1.0f));
    // The reference is held across the later calls. They all address record 0, which already
    // exists, so the list has no need to grow under it.
    const GFXMaterialOverride &record = instance.GetMaterialOverride(0);
    EXPECT_EQ(record.opacity, 1.0f);
    EXPECT_EQ(record.opacityFactor, 0.0f);
    EXPECT_EQ(record.bits & GFXMaterialOverride::kBitOpacity, 0);
    instance.OverrideOpacity(0, 0.25f, 0.5f);
    EXPECT_EQ(record.bits & GFXMaterialOverride::kBitOpacity, GFXMaterialOverride::kBitOpacity);
    // NaN is stored as 0. A factor of 1e-7 still counts as zero, while 2e-6 below sets the bit, so
    // the tolerance lies between the two.
    instance.OverrideOpacityThreshold(0, std::numeric_limits<f32>::quiet_NaN(), 1e-7f);
    EXPECT_EQ(record.opacityThreshold, 0.0f);
    EXPECT_EQ(record.bits & GFXMaterialOverride::kBitOpacityThreshold, 0);
    instance.OverrideOpacityThreshold(0, 0.5f, 2e-6f);
    EXPECT_EQ(record.bits & GFXMaterialOverride::kBitOpacityThreshold,
              GFXMaterialOverride::kBitOpacityThreshold);
    // Intensity, the reserved pair and shininess have no bit of their own. This snapshot is
    // compared after them to show that they leave the field alone.
    const u16 bits = record.bits;
    instance.OverrideEffectIntensity(0, 0.75f, 1.0f);
    instance.SetReservedOverridePair(0, -3.0f, 0.5f);
    EXPECT_EQ(record.effectIntensity, 0.75f);
    EXPECT_EQ(record.reserved0, 0.0f);
    EXPECT_EQ(record.reserved1, 0.5f);
    EXPECT_EQ(record.bits, bits);

    struct Case
    {
        f32 value;
        // The value is scaled by 255, cut to an integer, wrapped to signed 16 bits and then
        // clamped to a byte. So 0.5 gives 127; 200 gives 51000, which wraps to -14536 and ends at
        // 0; 300 gives 76500, which wraps to 10964 and ends at 255. The infinities and 1e20 go to
        // the nearer limit without wrapping, and NaN gives 0.
        u8 stored;
    } cases[] = {{0.5f, 127},
                 {1.0f, 255},
                 {0.0f, 0},
                 {-0.5f, 0},
                 {2.0f, 255},
                 {200.0f, 0},
                 {300.0f, 255},
                 {std::numeric_limits<f32>::quiet_NaN(), 0},
                 {std::numeric_limits<f32>::infinity(), 255},
                 {-std::numeric_limits<f32>::infinity(), 0},
                 {1e20f, 255}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_TRUE(instance.OverrideShininess(0, c.value, 1.0f));
        EXPECT_EQ(record.shininess, c.stored);
        EXPECT_EQ(record.shininessFactor, 255);
    }
    // Still the snapshot from above, although the last calls stored a shininess factor of 255.
    EXPECT_EQ(record.bits, bits);
}

// A transform's bit tells whether it differs from neutral, which is 1 for scales and 0 for offsets
// and for the rotation's third value. Differences of about 5e-7 are taken as neutral.
TEST_F(GFXMeshInstanceTest, UVTransformBitsUseTheirTolerance)
{
    GFXMeshInstance instance;
    struct Case
    {
        void (GFXMeshInstance::*set)(u32, const f32 *);
        // Scale and offset rows give two numbers and leave the third at zero. In the rotation rows
        // the first two values do not affect the bit: 0.5, 0.5, 0 leaves it clear.
        f32 values[3];
        u16 bit;
        // The rows share record 1, so where a bit appears twice, the row that expects it clear
        // comes before the one that sets it.
        bool set_;
    } cases[] = {
        {&GFXMeshInstance::SetEffectMap0AdditionalUVScale,
         {1.0f, 1.0000005f},
         GFXMaterialOverride::kBitEffectMap0UVScale,
         false},
        {&GFXMeshInstance::SetEffectMap0AdditionalUVScale,
         {1.0f, 1.01f},
         GFXMaterialOverride::kBitEffectMap0UVScale,
         true},
        {&GFXMeshInstance::SetEffectMap1AdditionalUVScale,
         {0.5f, 1.0f},
         GFXMaterialOverride::kBitEffectMap1UVScale,
         true},
        {&GFXMeshInstance::SetEffectMap0AdditionalUVOffset,
         {0.0f, 5e-7f},
         GFXMaterialOverride::kBitEffectMap0UVOffset,
         false},
        {&GFXMeshInstance::SetEffectMap0AdditionalUVOffset,
         {0.0f, -0.1f},
         GFXMaterialOverride::kBitEffectMap0UVOffset,
         true},
        {&GFXMeshInstance::SetEffectMap1AdditionalUVOffset,
         {0.2f, 0.0f},
         GFXMaterialOverride::kBitEffectMap1UVOffset,
         true},
        {&GFXMeshInstance::SetEffectMap0AdditionalUVRotation,
         {0.5f, 0.5f, 0.0f},
         GFXMaterialOverride::kBitEffectMap0UVRotation,
         false},
        {&GFXMeshInstance::SetEffectMap0AdditionalUVRotation,
         {0.5f, 0.5f, -1.0f},
         GFXMaterialOverride::kBitEffectMap0UVRotation,
         true},
    };
    for (const Case &c : cases)
    {
        (instance.*c.set)(1, c.values);
        EXPECT_EQ((instance.GetMaterialOverride(1).bits & c.bit) != 0, c.set_)
            << c.values[0] << " " << c.values[1];
    }
    // The second effect map's rotation has no bit. The value 3 is stored, yet the field must stay
    // exactly as it was.
    const u16 bits = instance.GetMaterialOverride(1).bits;
    const f32 rotation[3] = {0.5f, 0.5f, 3.0f};
    instance.SetEffectMap1AdditionalUVRotation(1, rotation);
    EXPECT_EQ(instance.GetMaterialOverride(1).bits, bits);
    EXPECT_EQ(instance.GetMaterialOverride(1).effectMap1UVRotation[2], 3.0f);
}

// A map slot can hold a texture or a clip, and the getter turns either into a texture for a given
// time.
TEST_F(GFXMeshInstanceTest, OverrideMapsYieldTheirTexture)
{
    GFXTexture *first = MakeTexture(), *second = MakeTexture();
    GFXTextureClip *clip = static_cast<GFXTextureClip *>(
        kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTextureClip));
    ASSERT_NE(clip, nullptr);
    resources.push_back(clip);
    clip->AddFrame(first);
    clip->AddFrame(second);
    // Two frames share a cycle of 2, so each is shown for 1: time 0.5 falls in the first frame and
    // 1.5 in the second.
    clip->SetCycleDuration(2.0f);

    GFXMeshInstance instance;
    // No record exists yet, and asking must answer null. The query for subset 1 below tests the
    // same past the end of a list that is not empty.
    EXPECT_EQ(instance.GetEffectMap0OverrideTexture(0, 0.0f), nullptr);
    instance.OverrideEffectMap0TextureClip(0, clip);
    EXPECT_EQ(clip->GetRefCount(), 2u);
    EXPECT_EQ(instance.GetMaterialOverride(0).mapKinds[0], kMapTypeTextureClip);
    // Compared for equality, not masked, so a stray bit from another slot would fail as well.
    EXPECT_EQ(instance.GetMaterialOverride(0).bits, GFXMaterialOverride::kBitEffectMap0);
    EXPECT_EQ(instance.GetEffectMap0OverrideTexture(0, 0.5f), first);
    EXPECT_EQ(instance.GetEffectMap0OverrideTexture(0, 1.5f), second);
    EXPECT_EQ(instance.GetEffectMap0OverrideTexture(1, 1.5f), nullptr);

    // A plain texture fills a second slot. The normal map slot of the same record stays empty, so
    // the slots do not share their contents.
    instance.OverrideSpecularMapTexture(0, second);
    EXPECT_EQ(instance.GetSpecularMapOverrideTexture(0, 0.0f), second);
    EXPECT_EQ(instance.GetNormalMapOverrideTexture(0, 0.0f), nullptr);
    // A null clip empties the slot: kind, bit and reference go, while the specular slot set just
    // before keeps its own bit.
    instance.OverrideEffectMap0TextureClip(0, nullptr);
    EXPECT_EQ(instance.GetMaterialOverride(0).mapKinds[0], kMapTypeUnknown);
    EXPECT_EQ(instance.GetEffectMap0OverrideTexture(0, 1.5f), nullptr);
    EXPECT_EQ(instance.GetMaterialOverride(0).bits, GFXMaterialOverride::kBitSpecularMap);
    EXPECT_EQ(clip->GetRefCount(), 1u);

    // Clearing must release the texture held by the specular slot; otherwise the count below would
    // be 3.
    instance.ClearMaterialOverrides();
    EXPECT_EQ(instance.GetMaterialOverrideCount(), 0u);
    EXPECT_EQ(second->GetRefCount(), 2u); // the clip's frame
    // The list's bit stays set once a record was made.
    EXPECT_EQ(instance.GetState(), GFXMeshInstance::kStateOverrides);
}

// Covers which buffers the colour and lightmap lists accept, when a list is dropped, and how the
// state bits follow.
TEST_F(GFXMeshInstanceTest, StreamsOfTheWrongFormatAreIgnoredAndAnEmptyListIsDropped)
{
    GFXMeshInstance instance;
    // The third argument makes a buffer that the colour list refuses. Refusal comes before any
    // growth, so the count stays 0 even though index 1 was asked for. A colour buffer is refused
    // as lightmap coordinates in the same way.
    instance.SetVertexColors(1, Colors(4, 0xFF0000FFu, 1));
    EXPECT_EQ(instance.GetVertexColorsCount(), 0u);
    instance.SetLightmapUVs(0, Colors(4));
    EXPECT_EQ(instance.GetLightmapUVsCount(), 0u);
    EXPECT_EQ(instance.GetState(), 0);

    GFXVertexBuffer *colors = Colors(4);
    instance.SetVertexColors(1, colors);
    EXPECT_EQ(instance.GetVertexColorsCount(), 2u);
    EXPECT_EQ(instance.GetVertexColors(1), colors);
    EXPECT_EQ(colors->GetRefCount(), 2u);
    EXPECT_EQ(instance.GetState(), GFXMeshInstance::kStateVertexColors);
    // This was the only stream in a list of two entries. With none left the whole list goes, and
    // its state bit with it.
    instance.SetVertexColors(1, nullptr);
    EXPECT_EQ(instance.GetVertexColorsCount(), 0u);
    EXPECT_EQ(instance.GetState(), 0);
    EXPECT_EQ(colors->GetRefCount(), 1u);

    GFXVertexBuffer *uvs = UVs(4);
    instance.SetLightmapUVs(0, uvs);
    instance.SetLightmapUVs(2, UVs(2));
    // Entry 0 is still in use, so the list keeps its length of 3 and is not trimmed from the end.
    instance.SetLightmapUVs(2, nullptr);
    EXPECT_EQ(instance.GetLightmapUVsCount(), 3u);
    EXPECT_EQ(instance.GetState(), GFXMeshInstance::kStateLightmapUVs);
    instance.ClearLightmapUVs();
    EXPECT_EQ(instance.GetState(), 0);
    EXPECT_EQ(uvs->GetRefCount(), 1u);

    GFXTexture *lightmap = MakeTexture();
    instance.SetLightmap(lightmap);
    EXPECT_EQ(instance.GetState(), GFXMeshInstance::kStateLightmap);
    // Unlike the stream lists, taking the lightmap away leaves its state bit set. The texture's
    // reference is given back all the same.
    instance.SetLightmap(nullptr);
    EXPECT_EQ(instance.GetState(), GFXMeshInstance::kStateLightmap);
    EXPECT_EQ(lightmap->GetRefCount(), 1u);
}

// The edits are made in the assigned buffer itself, which is why the results are read through the
// caller's own pointer.
TEST_F(GFXMeshInstanceTest, ColourEditsKeepTheOtherBytes)
{
    GFXMeshInstance instance;
    GFXVertexBuffer *colors = Colors(3, 0x11223344u);
    instance.SetVertexColors(0, colors);
    instance.MakeVertexColorsOpaque(0);
    // Offset 8 is the third vertex, at four bytes each. The value 0x11223344 lies in memory as 11
    // 22 33 44, and only the last byte turns to FF.
    EXPECT_EQ(0, std::memcmp(colors->GetData() + 8, "\x11\x22\x33\xFF", 4));
    instance.ClearVertexColorsRGB(0);
    // The first three bytes become zero. The FF written by the call before must survive, so the
    // order of the two edits matters here.
    EXPECT_EQ(0, std::memcmp(colors->GetData() + 4, "\x00\x00\x00\xFF", 4));
    // Past the list nothing happens.
    instance.MakeVertexColorsOpaque(5);
}

// One row of the format table: what the device offers, what the mesh and instance bring, and the
// vertex format that must come out.
struct MergedCase
{
    u8 secondSet;
    u8 vertexFormat;
    bool lightmap;
    bool reversed;
    // Layout 1 with a lightmap and layout 9 without one both give 8, since each ends up with two
    // coordinate sets. Without a second set on the device, layout 9 falls back to 15, the same as
    // layout 1 with no lightmap; the reversed flag turns that 15 into 18.
    u8 expected;
};

class MergedFormatTest : public GFXMeshInstanceTest, public ::testing::WithParamInterface<MergedCase>
{
};

// Fills a source buffer with known values, merges it with the instance's streams and compares the
// result component by component through the offsets of each format.
TEST_P(MergedFormatTest, TakesTheFormatOfTheTableAndEveryStream)
{
    const MergedCase c = GetParam();
    // The caps are set before the merge because the choice of the merged format depends on them.
    caps->hasSecondTexCoordSet = c.secondSet;
    caps->useAlternativeVertexFormats = c.reversed;
    GFXMesh *mesh = MakeMesh("Merged", {5}, c.vertexFormat);
    GFXVertexBuffer *vertices = mesh->GetSubset(0)->GetVertexBuffer();
    const bool hasTexCoord1 = vertices->HasComponent(kGFXVertexTexCoord1);
    for (u32 i = 0; i < 5; ++i)
    {
        u8 *v = vertices->GetData() + (size_t)i * vertices->GetStride();
        // The normal and the coordinates carry the vertex number, so a wrong stride or a shifted
        // vertex shows up in the comparison.
        const f32 normal[3] = {0.0f, 0.0f, (f32)i}, tex[2] = {(f32)i, 2.0f};
        std::memcpy(v + vertices->GetComponentOffset(kGFXVertexNormal), normal, 12);
        std::memcpy(v + vertices->GetComponentOffset(kGFXVertexTexCoord0), tex, 8);
        if (hasTexCoord1)
            std::memcpy(v + vertices->GetComponentOffset(kGFXVertexTexCoord1), tex, 8);
        if (vertices->HasComponent(kGFXVertexWeights))
        {
            // The weights 0x80 and 0x7F add up to 255. The index bytes all differ, so a change in
            // their order would be noticed.
            std::memcpy(v + vertices->GetComponentOffset(kGFXVertexWeights), "\x80\x7F\x00\x00", 4);
            std::memcpy(v + vertices->GetComponentOffset(kGFXVertexIndices), "\x01\x02\x03\x04", 4);
        }
    }
    GFXMeshInstance instance;
    instance.SetMesh(mesh);
    // Shorter than the subset: the last vertices keep zero colours and coordinates.
    instance.SetVertexColors(0, Colors(4, 0x10203040u));
    if (c.lightmap)
    {
        instance.SetLightmapUVs(0, UVs(3));
        instance.SetLightmap(MakeTexture());
    }
    GFXVertexBuffer *merged = instance.GetSubsetVertexBuffer(0);
    ASSERT_NE(merged, nullptr);
    ASSERT_NE(merged, vertices);
    // A second request must return the buffer already built, not a new one.
    EXPECT_EQ(instance.GetSubsetVertexBuffer(0), merged);
    EXPECT_EQ(merged->GetFormat(), c.expected);
    EXPECT_EQ(merged->GetVertexCount(), 5u);
    for (u32 i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, std::memcmp(Component(merged, i, kGFXVertexPosition),
                                 Component(vertices, i, kGFXVertexPosition), 12));
        EXPECT_EQ(0, std::memcmp(Component(merged, i, kGFXVertexNormal),
                                 Component(vertices, i, kGFXVertexNormal), 12));
        EXPECT_EQ(0, std::memcmp(Component(merged, i, kGFXVertexTexCoord0),
                                 Component(vertices, i, kGFXVertexTexCoord0), 8));
        // The colour stream has four entries for five vertices, so vertex 4 must read as zero and
        // not as leftover memory.
        EXPECT_EQ(0, std::memcmp(Component(merged, i, kGFXVertexColor),
                                 i < 4 ? "\x10\x20\x30\x40" : "\0\0\0\0", 4));
        // Checked only if both sides have the set: without a second set on the device the merged
        // format has no place for it.
        if (c.secondSet && hasTexCoord1)
        {
            EXPECT_EQ(0, std::memcmp(Component(merged, i, kGFXVertexTexCoord1),
                                     Component(vertices, i, kGFXVertexTexCoord1), 8));
        }
        if (vertices->HasComponent(kGFXVertexWeights))
        {
            EXPECT_EQ(0, std::memcmp(Component(merged, i, kGFXVertexWeights), "\x80\x7F\x00\x00", 4));
            EXPECT_EQ(0, std::memcmp(Component(merged, i, kGFXVertexIndices), "\x01\x02\x03\x04", 4));
        }
        if (c.lightmap && c.secondSet)
        {
            const u8 set = merged->GetLightmapSet();
            // Lightmap coordinates take the first free set: 2 if the mesh already uses set 1,
            // otherwise 1.
            EXPECT_EQ(set, hasTexCoord1 ? 2 : 1);
            f32 uv[2];
            std::memcpy(uv, Component(merged, i, set == 2 ? kGFXVertexTexCoord2 : kGFXVertexTexCoord1), 8);
            // The stream holds i / 10 and 1 - i / 10, so vertex 2 expects 0.2 and 0.8. It covers
            // three vertices; 3 and 4 must be zero.
            EXPECT_EQ(uv[0], i < 3 ? i / 10.0f : 0.0f);
            EXPECT_EQ(uv[1], i < 3 ? 1.0f - i / 10.0f : 0.0f);
        }
    }
}

// Layouts: 1 plain, 2 skinned, 9 with texture coordinates 1, 10 skinned with them.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, MergedFormatTest,
    ::testing::Values(MergedCase{1, 9, true, false, 11}, MergedCase{1, 9, false, false, 8},
                      MergedCase{1, 10, true, false, 14}, MergedCase{1, 10, false, false, 13},
                      MergedCase{1, 1, true, false, 8}, MergedCase{1, 1, false, false, 15},
                      MergedCase{1, 1, false, true, 18}, MergedCase{1, 2, true, false, 13},
                      MergedCase{1, 2, false, false, 12}, MergedCase{0, 9, true, false, 15},
                      MergedCase{0, 10, true, false, 12}, MergedCase{0, 1, true, true, 18}));

// Shows when the subset's own buffer is handed out and when a merged one is built, and that
// colours are written in the byte order the device asks for.
TEST_F(GFXMeshInstanceTest, MergedBuffersFollowTheNeedAndTheDeviceColourOrder)
{
    GFXMesh *mesh = MakeMesh("Need", {2, 2}, 1);
    GFXMesh *withSet = MakeMesh("Second", {2}, 9);
    GFXMeshInstance instance;
    // Without a mesh there is no buffer. An index past the last subset, tried below, gives null
    // too.
    EXPECT_EQ(instance.GetSubsetVertexBuffer(0), nullptr);
    instance.SetMesh(mesh);
    // Nothing to merge: the subset's own buffer.
    EXPECT_EQ(instance.GetSubsetVertexBuffer(1), mesh->GetSubset(1)->GetVertexBuffer());
    EXPECT_EQ(instance.GetSubsetVertexBuffer(2), nullptr);
    // Lightmap coordinates count only once a lightmap was assigned.
    instance.SetLightmapUVs(1, UVs(2));
    EXPECT_EQ(instance.GetSubsetVertexBuffer(1), mesh->GetSubset(1)->GetVertexBuffer());
    instance.SetLightmap(nullptr);
    instance.SetLightmap(MakeTexture());
    // The same subset returned its own buffer a moment ago. The need is therefore judged again on
    // each request and not remembered from the first.
    EXPECT_NE(instance.GetSubsetVertexBuffer(1), mesh->GetSubset(1)->GetVertexBuffer());

    // Subset 0 has not been merged so far, so the new order is in place before its buffer is
    // built. Red and blue change places, 11 22 33 44 becoming 33 22 11 44, and the fourth byte
    // stays.
    caps->hasBGRColorBytes = 1;
    instance.SetVertexColors(0, Colors(2, 0x11223344u));
    GFXVertexBuffer *merged = instance.GetSubsetVertexBuffer(0);
    EXPECT_EQ(0, std::memcmp(Component(merged, 1, kGFXVertexColor), "\x33\x22\x11\x44", 4));

    // Texture coordinates 1 alone ask for a merged buffer.
    GFXMeshInstance other;
    other.SetMesh(withSet);
    EXPECT_NE(other.GetSubsetVertexBuffer(0), withSet->GetSubset(0)->GetVertexBuffer());
    // This getter only reports a buffer that exists: after the destroy call it returns null and
    // does not build another.
    EXPECT_NE(other.GetCombinedVertexBuffer(0), nullptr);
    other.DestroyCombinedVertexBuffer(0);
    EXPECT_EQ(other.GetCombinedVertexBuffer(0), nullptr);
}

// A grid of quads in the plane z = -5, x and y from -10 to 10, `side` vertices a row.
GFXMesh *MakeGrid(GFXMesh *mesh, u32 side)
{
    GFXVertexBuffer *vertices = mesh->GetSubset(0)->GetVertexBuffer();
    for (u32 i = 0; i < vertices->GetVertexCount(); ++i)
    {
        // The row number wraps at side, so surplus vertices land on earlier positions and stay
        // unused by the indices.
        const u32 x = i % side, y = (i / side) % side;
        // The first column lies at -10 and the last at 10. The division needs a side of at least
        // 2.
        const f32 p[3] = {-10.0f + 20.0f * x / (side - 1), -10.0f + 20.0f * y / (side - 1), -5.0f};
        std::memcpy(vertices->GetData() + (size_t)i * vertices->GetStride(), p, sizeof(p));
    }
    // Only whole rows of vertices are used.
    const u32 rows = vertices->GetVertexCount() / side < side ? vertices->GetVertexCount() / side : side;
    std::vector<u32> indices;
    // Written as y + 1 < rows because rows is unsigned: rows - 1 would wrap round to a huge number
    // if rows were 0.
    for (u32 y = 0; y + 1 < rows; ++y)
        for (u32 x = 0; x + 1 < side; ++x)
        {
            const u32 a = y * side + x;
            // Two triangles for each quad, both wound the same way. With side 33 the first quad
            // gives 0, 1, 33 and 1, 34, 33.
            indices.insert(indices.end(), {a, a + 1, a + side, a + 1, a + side + 1, a + side});
        }
    GFXIndexBuffer *buffer = MakeIndices(indices);
    mesh->GetSubset(0)->SetIndexBuffer(buffer);
    // The subset holds its own reference after the assignment, so the one from creation is given
    // up here.
    buffer->Release();
    return mesh;
}

// Culling is refused for skinned meshes, for subsets with too many vertices and for subsets that
// do not exist. A refusal must leave neither a buffer nor a state bit behind.
TEST_F(GFXMeshInstanceTest, CullingRefusesSkinnedAndOversizedSubsets)
{
    GFXMeshInstance skinned;
    skinned.SetMesh(MakeSkinnedMesh("SkinnedCull"));
    EXPECT_FALSE(skinned.EnableSubsetFrustumCulling(0));
    EXPECT_EQ(skinned.GetCulledIndexBuffer(0), nullptr);

    // This size and the 65534 below mark the limit from both sides: one vertex less and culling is
    // accepted. With 256 vertices a row, both sizes fill 255 whole rows, so the indices are the
    // same and only the vertex count differs.
    GFXMesh *big = MakeGrid(MakeMesh("Big", {65535}), 256);
    GFXMeshInstance tooBig;
    tooBig.SetMesh(big);
    EXPECT_FALSE(tooBig.EnableSubsetFrustumCulling(0));
    EXPECT_EQ(tooBig.GetCulledIndexBuffer(0), nullptr);
    EXPECT_EQ(tooBig.GetState(), 0);

    GFXMesh *largest = MakeGrid(MakeMesh("Largest", {65534}), 256);
    GFXMeshInstance fits;
    fits.SetMesh(largest);
    EXPECT_FALSE(fits.EnableSubsetFrustumCulling(1));
    ASSERT_TRUE(fits.EnableSubsetFrustumCulling(0));
    GFXIndexBuffer *culled = fits.GetCulledIndexBuffer(0);
    ASSERT_NE(culled, nullptr);
    EXPECT_EQ(culled->GetIndexSize(), 2);
    EXPECT_EQ(culled->GetUsage(), 1);
    // There is room for all the source indices, 254 * 255 * 6 = 388620, in case the whole subset
    // is visible. The draw count says how many are in use, and it is 0 until the first update.
    EXPECT_EQ(culled->GetIndexCount(), largest->GetSubset(0)->GetIndexBuffer()->GetIndexCount());
    EXPECT_EQ(culled->GetDrawCount(), 0u);
    EXPECT_EQ(fits.GetState(), GFXMeshInstance::kStateCulled);
    // Enabling twice succeeds and keeps the existing buffer, so pointers to it stay valid.
    EXPECT_TRUE(fits.EnableSubsetFrustumCulling(0));
    EXPECT_EQ(fits.GetCulledIndexBuffer(0), culled);
    fits.DisableFrustumCulling();
    EXPECT_EQ(fits.GetState(), 0);
    EXPECT_EQ(fits.GetCulledIndexBuffer(0), nullptr);
}

// Culling may keep triangles that are out of sight but must not lose a visible one. The test
// therefore asks for a subset of the grid that contains each triangle whose centre is in view.
TEST_F(GFXMeshInstanceTest, CulledIndicesCoverEveryVisibleTriangle)
{
    const u32 side = 33;
    // 33 * 33 = 1089 vertices form 32 * 32 quads, which is 2048 triangles or 6144 indices.
    GFXMesh *mesh = MakeGrid(MakeMesh("Grid", {side * side}), side);
    GFXMeshInstance instance;
    instance.SetMesh(mesh);
    Matrix44 view, projection;
    view.SetIdentity();
    projection.SetPerspective(0.3f, 0.3f, 0.1f, 100.0f, false);
    Frustum frustum;
    frustum.Build(view, projection);
    // No culled buffer yet.
    EXPECT_FALSE(instance.UpdateSubsetCulledIndices(0, frustum, nullptr));
    ASSERT_TRUE(instance.EnableSubsetFrustumCulling(0));
    ASSERT_TRUE(instance.UpdateSubsetCulledIndices(0, frustum, nullptr));
    EXPECT_TRUE(instance.UpdateCulledIndices(frustum, nullptr));

    const GFXIndexBuffer *all = mesh->GetSubset(0)->GetIndexBuffer();
    const GFXIndexBuffer *culled = instance.GetCulledIndexBuffer(0);
    const std::vector<u32> every = IndicesOf(all), drawn = IndicesOf(culled);
    // Only whole triangles may be written, as the loop below reads three indices at a time.
    ASSERT_EQ(culled->GetDrawCount() % 3, 0u);
    EXPECT_LT(culled->GetDrawCount(), all->GetIndexCount());
    // The key keeps the order of the three indices, so a triangle written with another winding or
    // starting corner would count as missing.
    std::set<std::vector<u32>> drawnTriangles;
    for (u32 i = 0; i < culled->GetDrawCount(); i += 3)
        drawnTriangles.insert({drawn[i], drawn[i + 1], drawn[i + 2]});
    const std::vector<Vector3> positions = PositionsOf(mesh->GetSubset(0)->GetVertexBuffer());
    u32 visible = 0;
    for (size_t i = 0; i < every.size(); i += 3)
    {
        // The centre goes in as a box of zero size, which makes a point test. Triangles that only
        // cross the edge of the view are skipped here, drawn or not.
        const Vector3 centre =
            (positions[every[i]] + positions[every[i + 1]] + positions[every[i + 2]]) * (1.0f / 3.0f);
        if (!frustum.IntersectsBox({centre, centre}))
            continue;
        ++visible;
        EXPECT_TRUE(drawnTriangles.count({every[i], every[i + 1], every[i + 2]})) << i / 3;
    }
    // Guards against an empty pass: if no centre were in view, the loop above would check nothing
    // and still succeed.
    EXPECT_GT(visible, 0u);
}

// A copy shares the mesh and the materials, gets its own buffers for the streams, and leaves the
// material overrides behind.
TEST_F(GFXMeshInstanceTest, CopyTakesMaterialsAndCopiesOfTheStreams)
{
    GFXMesh *mesh = MakeMesh("Copied", {3, 3});
    GFXMaterial *material = MakeMaterial("M", GFXMeshInstance::kMaterialCastsShadows);
    GFXMeshInstance src;
    src.SetMesh(mesh);
    // These values differ from the defaults of a new instance, so a field that is not copied would
    // be seen.
    src.options = 0x21;
    src.opacity = 7;
    src.lightMask = 3;
    src.projectorMask = 5;
    src.SetSubsetMaterial(1, material);
    GFXVertexBuffer *colors = Colors(3, 0x01020304u);
    src.SetVertexColors(1, colors);
    src.SetLightmapUVs(0, UVs(3));
    src.OverrideDiffuse(0, 0xFFu);

    GFXMeshInstance copy;
    EXPECT_FALSE(copy.CopyFrom(nullptr));
    ASSERT_TRUE(copy.CopyFrom(&src));
    EXPECT_EQ(copy.GetMesh(), mesh);
    EXPECT_EQ(copy.options, 0x21u);
    EXPECT_EQ(copy.opacity, 7);
    EXPECT_EQ(copy.lightMask, 3);
    EXPECT_EQ(copy.projectorMask, 5);
    EXPECT_EQ(copy.GetSubsetMaterial(1), material);
    EXPECT_EQ(copy.GetCastShadowCount(), 1u);
    // Held by the fixture, the source and the copy.
    EXPECT_EQ(material->GetRefCount(), 3u);
    ASSERT_NE(copy.GetVertexColors(1), nullptr);
    // Another buffer with equal bytes: three colours of 4 bytes here, three coordinate pairs of 8
    // bytes below. Later edits to one instance's colours cannot reach the other.
    EXPECT_NE(copy.GetVertexColors(1), colors);
    EXPECT_EQ(0, std::memcmp(copy.GetVertexColors(1)->GetData(), colors->GetData(), 12));
    ASSERT_NE(copy.GetLightmapUVs(0), nullptr);
    EXPECT_EQ(0, std::memcmp(copy.GetLightmapUVs(0)->GetData(), src.GetLightmapUVs(0)->GetData(), 24));
    EXPECT_EQ(copy.GetMaterialOverrideCount(), 0u);
    // Equal lists are copied entry by entry.
    src.SetSubsetMaterial(1, nullptr);
    // Both lists now have the same length, and the source's null must still replace the old
    // material and lower the cast count.
    ASSERT_TRUE(copy.CopyFrom(&src));
    EXPECT_EQ(copy.GetSubsetMaterial(1), nullptr);
    EXPECT_EQ(copy.GetCastShadowCount(), 0u);
}

// Gives one instance something of each kind to own, deletes it and checks both the reference
// counts and the allocator's totals.
TEST_F(GFXMeshInstanceTest, DestructionGivesEveryReferenceBack)
{
    GFXMesh *mesh = MakeSkinnedMesh("Given");
    GFXMesh *plain = MakeMesh("Culled", {9, 4}, 9);
    GFXMaterial *material = MakeMaterial("Held");
    GFXTexture *texture = MakeTexture();
    GFXVertexBuffer *colors = Colors(3);
    GFXVertexBuffer *uvs = UVs(3);
    // The partition belongs to the mesh's subset, which keeps it.
    ASSERT_TRUE(plain->GetSubset(0)->BuildSpatialPartition(32));
    const GFXSkeleton *skeleton = mesh->GetSkeleton();
    // Taken as a baseline because the mesh already holds the skeleton; only the change matters.
    const u32 skeletonRefs = skeleton->GetRefCount();
    // The lambda returns nothing, which the fatal assertion inside it needs. Such a failure leaves
    // only the lambda, not the test.
    const auto live = [&]
    {
        GFXMeshInstance *instance = QEL_NEW(GFXMeshInstance, kMemMeshes);
        ASSERT_NE(instance, nullptr);
        instance->SetMesh(plain);
        // Culling is enabled on the plain mesh because a skinned one refuses it. The switch to the
        // skinned mesh then happens with a culled buffer in place, so that path is measured for
        // leaks too.
        EXPECT_TRUE(instance->EnableSubsetFrustumCulling(0));
        instance->SetMesh(mesh);
        instance->SetSubsetMaterial(2, material);
        instance->OverrideNormalMapTexture(1, texture);
        instance->SetVertexColors(0, colors);
        instance->SetLightmapUVs(0, uvs);
        instance->SetLightmap(texture);
        // Asking for the buffer builds the merged one, so destruction has it to free as well.
        EXPECT_NE(instance->GetSubsetVertexBuffer(0), nullptr);
        EXPECT_EQ(skeleton->GetRefCount(), skeletonRefs + 1);
        // One reference each for the fixture, the normal map override and the lightmap.
        EXPECT_EQ(texture->GetRefCount(), 3u);
        QEL_DELETE(instance);
    };
    // A first life lets the pools that serve every later one (strings and the like) be made.
    live();
    // Measured after the first life and compared after the second, so memory that is made once and
    // kept does not look like a leak.
    const u32 allocations = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    live();
    EXPECT_EQ(mesh->GetRefCount(), 1u);
    EXPECT_EQ(plain->GetRefCount(), 1u);
    EXPECT_EQ(material->GetRefCount(), 1u);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    EXPECT_EQ(colors->GetRefCount(), 1u);
    EXPECT_EQ(uvs->GetRefCount(), 1u);
    EXPECT_EQ(skeleton->GetRefCount(), skeletonRefs);
    EXPECT_EQ(Memory::GetAllocationCount(), allocations);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}
} // namespace
