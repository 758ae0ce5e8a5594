// The script package "shape": its record table and constants, the mesh instance as a whole
// (opacity, masks, options, counts, subset materials by name, runtime meshes and the mesh
// handles they outlive), and the neutral results of every getter for handles that name no
// shape, no mesh instance, no skeleton, no joint or no such index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/ShapeScriptFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"

namespace
{
// TEST_F takes its suite name from the fixture class, so this alias gives the tests their own
// suite name without adding anything to ShapeScriptFixture. Googletest builds a fresh fixture for
// each test, so meshes, masks or overrides changed in one test do not reach the next.
typedef ShapeScriptFixture AIScriptAPI_ShapeTest;
} // namespace

// Scripts and compiled models may depend on a record's number, so the test pins places as well as
// names. Inserting a record in the middle would shift the later ones and fail here.
TEST_F(AIScriptAPI_ShapeTest, RecordsAndConstants)
{
    const AIScriptPackage *package = AIScriptAPI::GetShapePackage();
    // The counts are asserted, not merely expected, because the lookups below go up to record 113
    // and constant 8 and must not run on a shorter table.
    ASSERT_EQ(package->GetFunctionCount(), 114u);
    ASSERT_EQ(package->GetConstantCount(), 14u);
    // A record's place is its number.
    const struct
    {
        u32 number;
        const char *name;
    } records[] = {
        {0, "setMeshOpacity"},
        {8, "overrideMeshSubsetMaterialEmissive"},
        {24, "overrideMeshMaterialEmissive"},
        {28, "overrideMeshSubsetMaterialEffectMap0"},
        {44, "setMeshSubsetMaterialEffectMap0AdditionalUVOffset"},
        {56, "playMeshSubsetMaterialEffectMap0Movie"},
        {62, "setMeshSubsetMaterialEffectMap0MovieTransparentColor"},
        {63, "setMeshLightMaskBit"},
        {71, "getMeshVertexCount"},
        {72, "getSkeletonName"},
        {75, "createRuntimeMesh"},
        {76, "getMesh"},
        {77, "overrideSkeletonJointTranslation"},
        {87, "addSkeletonCloneModifier"},
        {88, "addCurve"},
        {103, "getCurveLength"},
        {104, "setSkeletonJointTranslation"},
        {107, "setSkeletonJointScale"},
        {108, "setMeshSubsetAdditionalEmissive"},
        {113, "setMeshAdditionalDiffuse"},
    };
    // The number is streamed into each check, so a shifted table shows the first place where the
    // names stop matching.
    for (const auto &r : records)
        EXPECT_STREQ(package->GetFunction(r.number)->name, r.name) << r.number;
    // Records 104 to 113 alone are hidden, and the custom scale has two names.
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
        EXPECT_EQ(package->GetFunction(i)->hidden, i >= 104 ? 1u : 0u) << package->GetFunction(i)->name;
    // Record 79 is a visible record and 107 a hidden one, yet both hold the same function pointer.
    // A change to that function therefore changes both script names.
    EXPECT_EQ(package->GetFunction(79)->function, package->GetFunction(107)->function);
    EXPECT_STREQ(package->GetFunction(87)->note,
                 "Call this function to link the transformations of the skeleton "
                 "attached to the object with the ones of the specified master "
                 "object.");

    // Each trace call yields one line and the lines are joined by " | ". The curve and map types
    // are plain numbers, while the mesh options 1, 4, 32 and 64 are single bits that can be
    // combined. The pixel map is listed before the movie but has the larger value, which is why
    // the second line ends in 5 4.
    EXPECT_EQ(RunOne("trace ( shape.kCurveTypePolyLine, shape.kCurveTypeBSpline, shape.kCurveTypeBezier, "
                     "shape.kCurveTypeCatmullRom ) trace ( shape.kMapTypeUnknown, shape.kMapTypeTexture, "
                     "shape.kMapTypeTextureClip, shape.kMapTypeRenderMap, shape.kMapTypePixelMap, "
                     "shape.kMapTypeMovie ) trace ( shape.kMeshOptionDynamicOccluder, "
                     "shape.kMeshOptionStaticOccluder, shape.kMeshOptionIgnoreShadowsWhenOccluded, "
                     "shape.kMeshOptionIgnoreShadowsWhenOutOfFrustum )"),
              "0 1 2 3 | 0 1 2 3 5 4 | 1 4 32 64");
    // A constant's place is not its value: kMapTypePixelMap stands at place 8 and has the value 5.
    // The constants traced above, four curve types, six map types and four options, make up the
    // count of 14.
    EXPECT_STREQ(package->GetConstant(8)->name, "kMapTypePixelMap");
}

TEST_F(AIScriptAPI_ShapeTest, OpacityMasksAndOptions)
{
    // The state of a fresh instance: full opacity, bit 0 set and bit 1 clear in both masks, and
    // option 1 off. The mask values checked further down build on these set bits.
    EXPECT_EQ(RunOne("trace ( shape.getMeshOpacity ( h ), shape.getMeshLightMaskBit ( h, 0 ), "
                     "shape.getMeshLightMaskBit ( h, 1 ), shape.getMeshProjectorMaskBit ( h, 0 ), "
                     "shape.getMeshProjectorMaskBit ( h, 1 ), shape.getMeshOption ( h, 1 ) )"),
              "1 true false true false false");
    // Opacity is kept as one byte. Input is clamped to 0..1, scaled by 255 and cut off, not
    // rounded: 0.5 gives 127.5 and is stored as 127. The script expression 0/0 is not a number and
    // is stored as 0.
    const struct
    {
        const char *opacity;
        u8 stored;
    } opacities[] = {{"2", 255}, {"-1", 0}, {"0.5", 127}, {"0/0", 0}, {"1", 255}};
    for (const auto &o : opacities)
    {
        RunOne(std::string("shape.setMeshOpacity ( h, ") + o.opacity + " )");
        EXPECT_EQ(instance->opacity, o.stored) << o.opacity;
    }
    // The getter divides the stored byte by 255, so a script does not read back exactly what it
    // set: 0.5 becomes 127, and 127 / 255 is 0.498039.
    EXPECT_EQ(RunOne("shape.setMeshOpacity ( h, 0.5 ) trace ( shape.getMeshOpacity ( h ) )"), "0.498039");

    // Bits past 15 are never set and read false.
    EXPECT_EQ(
        RunOne("shape.setMeshLightMaskBit ( h, 20, true ) shape.setMeshLightMaskBit ( h, 3, true ) "
               "shape.setMeshProjectorMaskBit ( h, 0, false ) shape.setMeshProjectorMaskBit ( h, 15, 1 ) "
               "trace ( shape.getMeshLightMaskBit ( h, 20 ), shape.getMeshLightMaskBit ( h, 3 ), "
               "shape.getMeshProjectorMaskBit ( h, 0 ), shape.getMeshProjectorMaskBit ( h, 15 ) )"),
        "false true false true");
    // Bit 0 was set from the start and bit 3 is added, so 0x1 | 0x8 gives 0x9. The request for bit
    // 20 leaves no trace; it must not wrap round to a lower bit.
    EXPECT_EQ(instance->lightMask, 0x0009u);
    // Bit 0 was cleared and bit 15, the highest one accepted, was set, which leaves 0x8000 alone.
    // The script passed the number 1 for bit 15, and it counts as true.
    EXPECT_EQ(instance->projectorMask, 0x8000u);

    // An option number is a mask: 5 sets and reads bits 1 and 4 at once.
    EXPECT_EQ(RunOne("shape.setMeshOption ( h, 5, true ) trace ( shape.getMeshOption ( h, 4 ), "
                     "shape.getMeshOption ( h, 5 ), shape.getMeshOption ( h, 2 ) )"),
              "true true false");
    // The options now hold 1 | 4 = 5. Bit 2 was not in the mask and stays clear, which is why the
    // last value read is false.
    EXPECT_EQ(instance->options, 5u);
    EXPECT_EQ(RunOne("shape.setMeshOption ( h, 1, false ) trace ( shape.getMeshOption ( h, 1 ), "
                     "shape.getMeshOption ( h, shape.kMeshOptionStaticOccluder ) )"),
              "false true");
    // Clearing with mask 1 takes out that bit and leaves the static occluder bit: 5 without 1 is
    // 4.
    EXPECT_EQ(instance->options, 4u);

    // Frustum culling: every subset of the mesh, then none.
    GFXMesh *boxes = static_cast<GFXMesh *>(Make(kResourceMesh, "Looks/Boxes"));
    // Culling is checked on subsets with real box geometry. Two subsets are needed to show that
    // the call reaches further than the first. The build is asserted so that culling is not tried
    // on a subset that has none.
    for (u32 i = 0; i < 2; ++i)
        ASSERT_TRUE(
            MeshGenerator::Get()->BuildBox(boxes->AddSubset(), {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}));
    // From here on h shows the box mesh; the script handle is unaffected, as it names the object
    // and not the mesh.
    instance->SetMesh(boxes);
    RunOne("shape.enableMeshFrustumCulling ( h, true )");
    // Switching culling on sets the culled state on the instance and gives each subset an index
    // buffer of its own for the culled triangles.
    EXPECT_NE(instance->GetState() & GFXMeshInstance::kStateCulled, 0);
    for (u32 i = 0; i < 2; ++i)
        EXPECT_NE(instance->GetCulledIndexBuffer(i), nullptr) << i;
    RunOne("shape.enableMeshFrustumCulling ( h, false )");
    // Switching culling off has to undo both parts. A culled buffer left behind without the state,
    // or the state without a buffer, would leave the instance inconsistent.
    EXPECT_EQ(instance->GetState() & GFXMeshInstance::kStateCulled, 0);
    EXPECT_EQ(instance->GetCulledIndexBuffer(0), nullptr);
}

TEST_F(AIScriptAPI_ShapeTest, CountsOfSubsetsTrianglesAndVertices)
{
    // Each subset of the fixture's mesh has 7 vertices and no index buffer, which makes 7 / 3 = 2
    // whole triangles. The division is done per subset: three subsets give 3 * 2 = 6, whereas
    // dividing the total of 21 vertices would give 7.
    EXPECT_EQ(RunOne("trace ( shape.getMeshName ( h ), shape.getMeshSubsetCount ( h ), "
                     "shape.getMeshTriangleCount ( h ), shape.getMeshVertexCount ( h ) )"),
              "Looks/Box 3 6 21");
    // A subset with an index buffer counts its indices, one without its vertices.
    GFXMesh *indexed = MakeMesh("Looks/Indexed", 2);
    GFXIndexBuffer *indices = nullptr;
    // The buffer holds 9 indices, so subset 1 counts 9 / 3 = 3 triangles instead of the 2 its
    // vertices would give.
    ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 9, &indices));
    indexed->GetSubset(1)->SetIndexBuffer(indices);
    // This drops the test's own reference. The subset must hold one of its own, since the index
    // count is read later through the mesh.
    indices->Release();
    // Subset, triangle and vertex counts for each mesh. For the indexed one the triangles are 2 +
    // 3 = 5, while the vertices stay at 2 * 7 = 14, because an index buffer does not alter the
    // vertex count. A null mesh gives zero for all three.
    const struct
    {
        GFXMesh *shown;
        const char *counts;
    } meshes[] = {
        {MakeMesh("Looks/One", 1), "1 2 7"},
        {MakeMesh("Looks/Two", 2), "2 4 14"},
        {indexed, "2 5 14"},
        {nullptr, "0 0 0"},
    };
    for (const auto &m : meshes)
    {
        instance->SetMesh(m.shown);
        EXPECT_EQ(RunOne("trace ( shape.getMeshSubsetCount ( h ), shape.getMeshTriangleCount ( h ), "
                         "shape.getMeshVertexCount ( h ) )"),
                  m.counts);
    }
    // The loop ended with the null mesh, so the name is empty and the handle nil. The expected
    // text starts with a space because the empty name comes before the separator.
    EXPECT_EQ(RunOne("trace ( shape.getMeshName ( h ), shape.getMesh ( h ) )"), " nil");
}

// Setting and comparing treat names differently. The setters look up 'Blue' as Looks/Blue, while
// the comparison needs the full name, so 'Green' does not match the material Looks/Green and
// neither does the shortened 'Looks/Gree'.
TEST_F(AIScriptAPI_ShapeTest, SubsetMaterialsByNameRelativeToTheModel)
{
    // Names are found in the running model's folder; the getter gives the full name, and a
    // comparison takes the name exactly as the script passes it.
    EXPECT_EQ(RunOne("trace ( shape.getMeshSubsetMaterialName ( h, 1 ), "
                     "shape.compareMeshSubsetMaterial ( h, 1, 'Looks/Green' ), "
                     "shape.compareMeshSubsetMaterial ( h, 1, 'Green' ), "
                     "shape.compareMeshSubsetMaterial ( h, 1, 'Looks/Gree' ), "
                     "shape.compareMeshSubsetMaterial ( h, 1, '' ) )"),
              "Looks/Green true false false false");
    // The second call names a material that cannot be found. It leaves subset 1 on its old
    // material instead of removing it, so a misspelt name and nil have different effects.
    EXPECT_EQ(
        RunOne(
            "shape.setMeshSubsetMaterial ( h, 0, 'Blue' ) shape.setMeshSubsetMaterial ( h, 1, 'Nothing' ) "
            "trace ( shape.getMeshSubsetMaterialName ( h, 0 ), shape.getMeshSubsetMaterialName ( h, 1 ) )"),
        "Looks/Blue Looks/Green");
    // The pointer is compared as well as the name, to show that the instance shares the loaded
    // material and does not hold another one of the same name.
    EXPECT_EQ(instance->GetSubsetMaterial(0), materials[2]);

    // nil removes a subset's material; a null entry matches nothing, nil included.
    EXPECT_EQ(
        RunOne("shape.setMeshSubsetMaterial ( h, 0, nil ) trace ( shape.getMeshSubsetMaterialName ( h, 0 ), "
               "shape.compareMeshSubsetMaterial ( h, 0, nil ) )"),
        " false");
    EXPECT_EQ(instance->GetSubsetMaterial(0), nullptr);

    // The whole mesh at once: one material found, or none; a name not found changes nothing.
    RunOne("shape.setMeshMaterial ( h, 'Red' ) shape.setMeshMaterial ( h, 'Nothing' )");
    // All three subsets are Red after two calls, so the failed lookup of 'Nothing' did not touch
    // what the first call had set.
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(instance->GetSubsetMaterial(i), materials[0]) << i;
    RunOne("shape.setMeshMaterial ( h, '' )");
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(instance->GetSubsetMaterial(i), nullptr) << i;
    // Removing materials sets the entries to null but does not shorten the table.
    EXPECT_EQ(instance->GetSubsetMaterialCount(), 3u);

    // The table grows below the larger of the mesh's subset count and 256, never past it.
    RunOne(
        "shape.setMeshSubsetMaterial ( h, 4294967295, 'Red' ) shape.setMeshSubsetMaterial ( h, 1e10, 'Red' ) "
        "shape.setMeshSubsetMaterial ( h, 256, 'Red' )");
    // The mesh has 3 subsets, so the limit is the larger of 3 and 256. Index 256 is the first one
    // refused, 4294967295 is the largest 32-bit value, where adding one to get a size would wrap
    // to 0, and 1e10 does not fit in 32 bits at all. None of them may enlarge the table.
    EXPECT_EQ(instance->GetSubsetMaterialCount(), 3u);
    EXPECT_EQ(RunOne("shape.setMeshSubsetMaterial ( h, 255, 'Green' ) "
                     "trace ( shape.getMeshSubsetMaterialName ( h, 255 ) )"),
              "Looks/Green");
    // Index 255 is the last one accepted and makes the table 256 entries long, although the mesh
    // still has 3 subsets. A large index can therefore cost memory, but no more than this.
    EXPECT_EQ(instance->GetSubsetMaterialCount(), 256u);
}

TEST_F(AIScriptAPI_ShapeTest, RuntimeMeshesKeepTheInstanceTables)
{
    // These values differ from the defaults on purpose, so that an instance which was rebuilt or
    // reset, and not just given another mesh, would fail the checks below.
    instance->opacity = 100;
    instance->lightMask = 0x6;
    instance->options = 0x40;
    // The override for subset 1 needs a record at index 1, so the record table becomes 2 long.
    // That length is checked again after the mesh has been replaced.
    ASSERT_TRUE(instance->OverrideDiffuse(1, 0x11223344u));

    // One argument: an empty mesh even though the shape had one.
    EXPECT_EQ(
        RunOne("local m = shape.createRuntimeMesh ( h ) trace ( handleKind ( m ), shape.getMeshName ( h ), "
               "shape.getMeshSubsetCount ( h ), handleKind ( shape.getMesh ( h ) ) )"),
        "16 Temporary resource 0 16");
    // The mesh is replaced but the mesh instance stays the same object. This matters to code that
    // holds the instance pointer, as this test does.
    EXPECT_NE(instance->GetMesh(), mesh);
    EXPECT_EQ(instance, Shape(object)->GetMeshInstance());
    EXPECT_EQ(instance->opacity, 100);
    EXPECT_EQ(instance->lightMask, 0x6);
    EXPECT_EQ(instance->options, 0x40u);
    // The new mesh has no subsets, yet the material table keeps its 3 entries. Its length follows
    // what was set on the instance and not the current mesh, so subsets added later find their
    // materials again.
    EXPECT_EQ(instance->GetSubsetMaterialCount(), 3u);
    EXPECT_EQ(instance->GetSubsetMaterial(2), materials[2]);
    ASSERT_EQ(instance->GetMaterialOverrideCount(), 2u);
    EXPECT_EQ(instance->GetMaterialOverride(1).diffuse, 0x11223344u);

    // With bCloneExisting the old mesh's subsets are copied.
    instance->SetMesh(mesh);
    EXPECT_EQ(RunOne("shape.createRuntimeMesh ( h, true ) trace ( shape.getMeshName ( h ), "
                     "shape.getMeshSubsetCount ( h ), shape.getMeshVertexCount ( h ) )"),
              "Temporary resource 3 21");
    // The counts match those of the old mesh, but the pointer differs: the instance shows a copy,
    // so changes to the runtime mesh do not have to touch the shared resource.
    EXPECT_NE(instance->GetMesh(), mesh);

    // An object without shape gets one, with a mesh instance on the new mesh.
    EXPECT_EQ(RunOne("local b = tagged ( 'bare' ) trace ( handleKind ( shape.createRuntimeMesh ( b ) ), "
                     "shape.getMeshName ( b ), shape.getMeshOpacity ( b ) )"),
              "16 Temporary resource 1");
    // Asserted because the next line goes through the pointer. The opacity of 1 read above is the
    // default of the newly made mesh instance.
    ASSERT_NE(Shape(bare), nullptr);
    EXPECT_NE(Shape(bare)->GetMeshInstance(), nullptr);
    // A user handle and nil name no object that a shape could be added to, so nothing is created
    // and each call returns nil.
    EXPECT_EQ(
        RunOne("trace ( shape.createRuntimeMesh ( this.getUser ( ) ), shape.createRuntimeMesh ( nil ) )"),
        "nil nil");
}

// The first handle names the fixture's mesh, which the fixture still refers to after it is
// replaced. The second names a runtime mesh held by the instance alone, so the next
// createRuntimeMesh frees it. A stale handle must then read as nil and must not lead to the new
// mesh, which gets a handle of its own.
TEST_F(AIScriptAPI_ShapeTest, MeshHandlesDoNotOutliveTheMesh)
{
    // A handle on a mesh held by others stays good; one on a runtime mesh the next runtime
    // mesh frees names nothing afterwards.
    EXPECT_EQ(RunOne("local m = shape.getMesh ( h ) shape.createRuntimeMesh ( h ) trace ( handleKind ( m ) ) "
                     "local r = shape.getMesh ( h ) shape.createRuntimeMesh ( h ) trace ( handleKind ( r ) ) "
                     "trace ( handleKind ( shape.getMesh ( h ) ) )"),
              "16 | nil | 16");
}

// One script calls setters and getters for a row of unsuitable handles, and each handle has to
// give the same 19 lines. The second half covers a real object, where the subset, joint or
// skeleton is what is lacking.
TEST_F(AIScriptAPI_ShapeTest, HandlesWithoutShapeMeshSkeletonOrJointGiveNeutralResults)
{
    // These results differ from the defaults of a real instance: opacity reads 0 and not 1, and
    // mask bit 0 reads false and not true. Option 255 asks for eight bits at once and still reads
    // false.
    const std::string mesh =
        "trace ( shape.getMeshOpacity ( h ), shape.getMeshSubsetCount ( h ), "
        "shape.getMeshSubsetMaterialName ( h, 0 ), shape.compareMeshSubsetMaterial ( h, 0, nil ), "
        "shape.getMeshLightMaskBit ( h, 0 ), shape.getMeshProjectorMaskBit ( h, 0 ), "
        "shape.getMeshOption ( h, 255 ), shape.getMeshName ( h ), "
        "shape.getMeshTriangleCount ( h ), shape.getMeshVertexCount ( h ), "
        "shape.getMesh ( h ) ) ";
    const std::string overrides = "trace ( shape.getMeshSubsetMaterialEmissiveOverride ( h, 0 ) ) "
                                  "trace ( shape.getMeshSubsetMaterialSpecularOverride ( h, 0 ) ) "
                                  "trace ( shape.getMeshSubsetMaterialOpacityOverride ( h, 0 ) ) "
                                  "trace ( shape.getMeshSubsetMaterialOpacityThresholdOverride ( h, 0 ) ) "
                                  "trace ( shape.getMeshSubsetMaterialEffectIntensityOverride ( h, 0 ) ) ";
    const std::string maps = "trace ( shape.getMeshSubsetMaterialEffectMap0Override ( h, 0 ) ) "
                             "trace ( shape.getMeshSubsetMaterialNormalMapOverride ( h, 0 ), "
                             "shape.getMeshSubsetMaterialEffectMap1 ( h, 0 ) ) "
                             "trace ( shape.getMeshSubsetMaterialEffectMap0AdditionalUVOffset ( h, 0 ) ) "
                             "trace ( shape.getMeshSubsetMaterialEffectMap1AdditionalUVScale ( h, 0 ) ) "
                             "trace ( shape.getMeshSubsetMaterialEffectMap0AdditionalUVRotation ( h, 0 ) ) "
                             "trace ( shape.getMeshSubsetMaterialEffectMap0MovieBufferingProgress ( h, 0 ), "
                             "shape.getMeshSubsetMaterialEffectMap0MoviePlaybackProgress ( h, 0 ), "
                             "shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor ( h, 0 ) ) ";
    // A joint function that yields a vector gives three nils when there is no joint, whereas names
    // come back empty and counts as 0.
    const std::string bones =
        "trace ( shape.getSkeletonName ( h ), shape.getSkeletonJointCount ( h ), "
        "shape.getSkeletonJointNameAt ( h, 0 ), shape.getSkeletonJointParentJointName ( h, "
        "'Head' ) ) trace ( shape.getSkeletonJointTranslation ( h, 'Head', 2 ) ) "
        "trace ( shape.getSkeletonJointRotation ( h, 'Head', 0 ) ) "
        "trace ( shape.getSkeletonJointZAxis ( h, 'Head', 1 ) ) ";
    const std::string curves =
        "trace ( shape.getCurveCount ( h ), shape.getCurvePointCount ( h, 0 ), "
        "shape.getCurveLength ( h, 0 ), shape.getCurvePoint ( h, 0, 0 ) ) "
        "trace ( shape.getCurveStartColor ( h, 0 ) ) trace ( shape.evaluateCurve ( h, 0, 0.5 ) )";
    // Setters first: on these handles they change nothing that the getters would show.
    const std::string setters = "shape.setMeshOpacity ( h, 0 ) shape.setMeshSubsetMaterial ( h, 0, 'Red' ) "
                                "shape.overrideMeshSubsetMaterialDiffuse ( h, 0, 1, 1, 1, 1 ) "
                                "shape.overrideMeshMaterialAmbient ( h, 1, 1, 1, 1 ) "
                                "shape.overrideMeshSubsetMaterialEffectMap0 ( h, 0, 'Film', 4 ) "
                                "shape.setMeshLightMaskBit ( h, 0, false ) "
                                "shape.setMeshSubsetMaterialEffectMap0AdditionalUVScale ( h, 0, 2, 2 ) "
                                "shape.setMeshOption ( h, 1, true ) "
                                "shape.overrideSkeletonJointRotation ( h, 'Head', 0, 30, 0, 2, 1 ) "
                                "shape.addCurvePoint ( h, 0, 1, 2, 3 ) "
                                "shape.setCurveStartColor ( h, 0, 0, 0, 0 ) shape.removeCurve ( h, 0 ) ";
    // The setters come first, so a value that one of them wrote by mistake would show in a
    // getter's line.
    const std::string everything = setters + mesh + overrides + maps + bones + curves;
    // One entry for each trace call, in the order of the strings above: 1 for the mesh, 5 for the
    // overrides, 6 for the maps, 4 for the bones and 3 for the curves. Empty names leave doubled,
    // leading or trailing spaces, which are part of the expected text. Not all neutral values are
    // zero: overridden opacity and effect intensity start with 1, the UV scale is 1 1, and the
    // movie's progress values and cursor are -1.
    const std::vector<std::string> neutral = {
        "0 0  false false false false  0 0 nil",
        "0 0 0 0",
        "0 0 0 0",
        "1 0",
        "0 0",
        "1 0",
        " 0",
        "  0",
        "0 0",
        "1 1",
        "0 0 0",
        "-1 -1 -1",
        " 0  ",
        "nil nil nil",
        "nil nil nil",
        "nil nil nil",
        "0 0 0 0 0 0",
        "0 0 0",
        "0 0 0 0 0 0 0",
    };
    // These fail at different stages: no handle at all, a number, handles of other kinds such as a
    // user or a mesh, an object without a shape, and an object whose shape has no mesh instance.
    const char *const handles[] = {"nil",
                                   "12345",
                                   "this.getUser ( )",
                                   "testPackage.handle ( 11 )",
                                   "shape.getMesh ( tagged ( 'plain' ) )",
                                   "tagged ( 'bare' )",
                                   "tagged ( 'empty' )"};
    // Run is used here instead of RunOne, so that the script can bind h to each handle in turn. It
    // returns the lines unjoined, and the whole list is compared at once.
    for (const char *handle : handles)
        EXPECT_EQ(Run(objectInstance, std::string("local h = ") + handle + " " + everything), neutral)
            << handle;

    // The two neutral pairs of the shininess getter: without a mesh instance 1, 0; without
    // the subset's override record 0, 0.
    EXPECT_EQ(RunOne("trace ( shape.getMeshSubsetMaterialShininessOverride ( tagged ( 'empty' ), 0 ) ) "
                     "trace ( shape.getMeshSubsetMaterialShininessOverride ( h, 0 ) )"),
              "1 0 | 0 0");

    // A skeleton function on a shape that is not skinned, a joint that is not there and
    // indices past the end.
    EXPECT_EQ(RunOne("local s = tagged ( 'skinned' ) "
                     "trace ( shape.getSkeletonJointCount ( h ), shape.getSkeletonName ( h ), "
                     "shape.getSkeletonJointTranslation ( h, 'Head', 2 ) ) "
                     "trace ( shape.getSkeletonJointParentJointName ( s, 'Neck' ), "
                     "shape.getSkeletonJointNameAt ( s, 3 ), "
                     "shape.getSkeletonJointTranslation ( s, 'Neck', 2 ) ) "
                     "trace ( shape.getMeshSubsetMaterialName ( h, 3 ), "
                     "shape.getMeshSubsetMaterialEffectMap0MoviePlaybackProgress ( h, 3 ), "
                     "shape.getMeshSubsetMaterialEffectMap0 ( h, 3 ) )"),
              "0  nil nil nil |   nil nil nil |  -1  0");
    // Neither the setters nor anything above changed the instance.
    EXPECT_EQ(instance->GetMaterialOverrideCount(), 0u);
    // The material table did not grow, so reading index 3, one past the end, adds no entry.
    EXPECT_EQ(instance->GetSubsetMaterialCount(), 3u);
    // Setters do not create what is lacking: the empty shape still has no mesh instance after all
    // the calls. Among the calls in these tests, createRuntimeMesh is the one that adds a shape or
    // an instance.
    EXPECT_EQ(Shape(empty)->GetMeshInstance(), nullptr);
    EXPECT_EQ(Shape(object)->GetCurveCount(), 0u);
}

// The first channel goes into the highest byte and the fourth into the lowest. Fractions are cut
// off: 0.5 * 255 = 127.5 gives 0x7F and 0.1 * 255 = 25.5 gives 0x19. Values are clamped before
// they are converted, so -0.2 gives 0x00 and 300 gives 0xFF without spilling into the next byte,
// and a value that is not a number gives 0x00.
TEST_F(AIScriptAPI_ShapeTest, PackedColourChannelsAreClampedBytes)
{
    const struct
    {
        f32 channels[4];
        u32 packed;
    } cases[] = {
        {{1.0f, 0.5f, 0.0f, 1.0f}, 0xFF7F00FFu},
        {{1.0f, 0.0f, 1.0f, 0.1f}, 0xFF00FF19u},
        {{-0.2f, 2.0f, 300.0f, __builtin_nanf("")}, 0x00FFFF00u},
    };
    for (const auto &c : cases)
    {
        u32 packed = 0;
        AIScriptAPI::PackColorRGBA(packed, c.channels[0], c.channels[1], c.channels[2], c.channels[3]);
        EXPECT_EQ(packed, c.packed);
    }
}
