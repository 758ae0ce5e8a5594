// The shape callbacks that override how a shape's subsets are drawn: colour words with their
// factor, the records made on first use, the scalar overrides and the effect maps' UV
// transforms, refused targets, map overrides by name and kind, the subsets' own materials and
// their maps, the controls of the movie effect map 0 shows, and each beside its script twin.
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include "NativeShapeFixture.h"

class NativeShapeMaterialsTest : public NativeShapeTest
{
  protected:
    // The results of a callback that writes up to seven, as Call describes them.
    std::string Call7(NativeAPIIdentifier identifier, const std::vector<QelX::AIVariable> &arguments)
    {
        // evaluateCurve needs this larger buffer: three numbers of position, three of colour and
        // one of opacity. They come out joined by single spaces, as in "n1 n0 n0 n0.5 n0.5 n0.5
        // n0.5".
        QelX::AIVariable results[7];
        const int count = PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier))(
            int(arguments.size()), arguments.data(), results);
        std::string written;
        for (int i = 0; i < count && i < 7; ++i)
            written += (i ? " " : "") + NativeDescribe(results[i]);
        return written;
    }
    static const GFXMaterialOverride &Record(const GFXMeshInstance *instance, u32 subset)
    {
        // Reports an index without a record, which would otherwise show only as a puzzling value
        // in the caller's comparison.
        EXPECT_LT(subset, instance->GetMaterialOverrideCount());
        return instance->GetMaterialOverride(subset);
    }
};

// The colour bytes (value x 255, truncated and clamped; text read as a number), the factor
// byte switching the override, the subset index rule, and the records made up to an index
// beyond the subset count with their defaults.
TEST_F(NativeShapeMaterialsTest, ColourOverridesPackBytesAndMakeRecords)
{
    Object *target = NewObject();
    GFXMeshInstance *instance = Show(target, NewMesh("Coloured", {3, 3, 3}));
    const QelX::AIVariable h = HandleOn(target);
    const auto n = NativeNumber;
    const struct
    {
        // The value passed as red and the byte it must become: 0.5 x 255 = 127.5 is cut to 127, 7
        // x 255 = 1785 is clamped to 255 and -0.2 to 0. Text that is not wholly a number, and a
        // boolean, count as 0.
        QelX::AIVariable red;
        u32 byte;
    } channels[] = {
        {n(0.5f), 127},           {n(1.0f), 255},          {n(7.0f), 255},           {n(-0.2f), 0},
        {NativeText("0.5"), 127}, {NativeText("0.5x"), 0}, {NativeBoolean(true), 0},
    };
    for (const auto &c : channels)
    {
        // After the handle and the subset come red, green, blue and the factor.
        Call(kNativeAPI_shape_overrideMeshSubsetMaterialEmissive, {h, n(0), c.red, n(1), n(0), n(1)});
        // The word is red, green, blue and factor from the top byte down. Green 1, blue 0 and
        // factor 1 give the fixed 0xFF00FF, so a red of 0.5 makes 0x7FFF00FF.
        EXPECT_EQ(Record(instance, 0).emissive, c.byte << 24 | 0xFF00FFu) << NativeDescribe(c.red);
    }

    // Factor 0 keeps the colour with the override off; a later factor turns it on again.
    Call(kNativeAPI_shape_overrideMeshSubsetMaterialSpecular, {h, n(1), n(1), n(1), n(1), n(0)});
    // The white stays in the upper three bytes although the factor byte is 0; only the bit tells
    // that the override is off.
    EXPECT_EQ(Record(instance, 1).specular, 0xFFFFFF00u);
    EXPECT_EQ(Record(instance, 1).bits & GFXMaterialOverride::kBitSpecular, 0);
    Call(kNativeAPI_shape_overrideMeshSubsetMaterialSpecular, {h, n(1), n(1), n(1), n(1), n(0.5f)});
    // 0.5 x 255 is cut to 127, which is 0x7F in the factor byte, and a factor above 0 sets the
    // bit.
    EXPECT_EQ(Record(instance, 1).specular, 0xFFFFFF7Fu);
    EXPECT_NE(Record(instance, 1).bits & GFXMaterialOverride::kBitSpecular, 0);

    // -1 addresses subset 0 and 2.9 subset 2.
    Call(kNativeAPI_shape_overrideMeshSubsetMaterialAmbient, {h, n(-1), n(1), n(0), n(0), n(1)});
    Call(kNativeAPI_shape_overrideMeshSubsetMaterialAmbient, {h, n(2.9f), n(0), n(1), n(0), n(1)});
    // Red from the call with -1 and green from the one with 2.9, both with factor byte FF: neither
    // call touched the other's record.
    EXPECT_EQ(Record(instance, 0).ambient, 0xFF0000FFu);
    EXPECT_EQ(Record(instance, 2).ambient, 0x00FF00FFu);

    // Subset 5 of three: records 3 and 4 are defaults.
    Call(kNativeAPI_shape_overrideMeshSubsetMaterialDiffuse, {h, n(5), n(0), n(0), n(1), n(1)});
    // Index 5 needs 5 + 1 = 6 records, three more than the mesh has subsets. The assertion stops
    // the test before the reads below could go past the end.
    ASSERT_EQ(instance->GetMaterialOverrideCount(), 6u);
    EXPECT_EQ(Record(instance, 5).diffuse, 0x0000FFFFu);
    for (const u32 subset : {3u, 4u})
    {
        const GFXMaterialOverride &record = Record(instance, subset);
        // Or-ing the four words gives 0 only if they are all 0, so one comparison covers the four
        // colours.
        EXPECT_EQ(record.emissive | record.ambient | record.diffuse | record.specular, 0u) << subset;
        EXPECT_EQ(record.bits, 0) << subset;
        // The default scale is 1, not 0, so that a record made only to fill a gap leaves the UVs
        // as they are; a single 0 among the four would make the product 0.
        EXPECT_EQ(record.effectMap0UVScale[0] * record.effectMap0UVScale[1] * record.effectMap1UVScale[0] *
                      record.effectMap1UVScale[1],
                  1.0f)
            << subset;
    }

    // An index past the bound changes nothing.
    Call(kNativeAPI_shape_overrideMeshSubsetMaterialDiffuse, {h, n(4294967295.0f), n(1), n(1), n(1), n(1)});
    // Still the six records made for subset 5. As an f32 the literal rounds up to 4294967296, far
    // beyond the bound of 256.
    EXPECT_EQ(instance->GetMaterialOverrideCount(), 6u);
}

// The callbacks that grow a subset's records or material entry take the bound of their script
// twins: subsets below the larger of the mesh's subset count and 256. A subset past it grows
// nothing and is refused with a warning, whichever callback asks.
TEST_F(NativeShapeMaterialsTest, SubsetTablesGrowOnlyUpToTheScriptBound)
{
    const auto n = NativeNumber;
    Object *target = NewObject();
    GFXMeshInstance *instance = Show(target, NewMesh("Few", {3, 3}));
    const QelX::AIVariable h = HandleOn(target);
    // One index far outside and one exactly at the bound, where the first refusal has to happen.
    // The second entry of each row is used again as the subset for the other four callbacks.
    const std::vector<std::vector<QelX::AIVariable>> beyond = {
        {h, n(2000000), n(1), n(1), n(1), n(1)},
        {h, n(256), n(1), n(1), n(1), n(1)},
    };
    // Cleared here so that the warning count below covers only the calls in the loop.
    log.Clear();
    for (const std::vector<QelX::AIVariable> &arguments : beyond)
    {
        Call(kNativeAPI_shape_overrideMeshSubsetMaterialDiffuse, arguments);
        Call(kNativeAPI_shape_overrideMeshSubsetMaterialOpacity, {h, arguments[1], n(0.5f), n(1)});
        Call(kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVOffset,
             {h, arguments[1], n(0.5f), n(0.5f)});
        Call(kNativeAPI_shape_overrideMeshSubsetMaterialEffectMap0, {h, arguments[1], NativeText("Wood")});
        Call(kNativeAPI_shape_setMeshSubsetMaterial, {h, arguments[1], NativeText("")});
    }
    // Neither table may have grown at all: a refused subset must not leave behind the entries that
    // lead up to it.
    EXPECT_EQ(instance->GetMaterialOverrideCount(), 0u);
    EXPECT_EQ(instance->GetSubsetMaterialCount(), 0u);
    // Two rows of five calls, one warning for each call. The effect map call is among them
    // although this test makes no resource named "Wood", so the subset is refused whether or not
    // the name exists.
    EXPECT_EQ(log.warnings.size(), 10u);
    // The limit named is the larger of the mesh's 2 subsets and 256.
    EXPECT_TRUE(log.Logged(kLogScripting, "shape : subset 2000000 refused, the mesh's per-subset tables hold "
                                          "256 entries at most"));

    // Subset 255 is the last one allowed, as for a script.
    Call(kNativeAPI_shape_overrideMeshSubsetMaterialDiffuse, {h, n(255), n(1), n(1), n(1), n(1)});
    // Index 255 needs 255 + 1 = 256 records, which fills the table exactly to its limit.
    EXPECT_EQ(instance->GetMaterialOverrideCount(), 256u);
}

// The all-subsets forms set every subset's record in order, and do nothing on a mesh without
// subsets or a target without a shape.
TEST_F(NativeShapeMaterialsTest, AllSubsetFormsCoverEverySubset)
{
    const auto n = NativeNumber;
    Object *three = NewObject();
    GFXMeshInstance *instance = Show(three, NewMesh("Three", {3, 3, 3}));
    const struct
    {
        NativeAPIIdentifier identifier;
        // A pointer to the member each form writes, so that one loop can check all four colours.
        u32 GFXMaterialOverride::*field;
    } forms[] = {
        {kNativeAPI_shape_overrideMeshMaterialEmissive, &GFXMaterialOverride::emissive},
        {kNativeAPI_shape_overrideMeshMaterialAmbient, &GFXMaterialOverride::ambient},
        {kNativeAPI_shape_overrideMeshMaterialDiffuse, &GFXMaterialOverride::diffuse},
        {kNativeAPI_shape_overrideMeshMaterialSpecular, &GFXMaterialOverride::specular},
    };
    Object *empty = NewObject();
    // The instance exists but its mesh has no subsets, so an all-subsets form has nothing to go
    // through.
    GFXMeshInstance *bare = Show(empty, NewMesh("Empty", {}));
    Object *plain = NewObject();
    for (const auto &f : forms)
    {
        Call(f.identifier, {HandleOn(three), n(0.5f), n(0.25f), n(1), n(1)});
        // The first form makes the three records and the later forms reuse them, so the count
        // stays 3 on each pass.
        ASSERT_EQ(instance->GetMaterialOverrideCount(), 3u);
        // 0.5 gives 0x7F, 0.25 x 255 = 63.75 is cut to 63 or 0x3F, and blue and the factor are
        // full, which makes 0x7F3FFFFF for each subset.
        for (u32 subset = 0; subset < 3; ++subset)
            EXPECT_EQ(Record(instance, subset).*f.field, 0x7F3FFFFFu) << subset;
        Call(f.identifier, {HandleOn(empty), n(1), n(1), n(1), n(1)});
        Call(f.identifier, {HandleOn(plain), n(1), n(1), n(1), n(1)});
        // Handle 0 stands for no object; the call has to come back without touching anything.
        Call(f.identifier, {NativeHandle(0), n(1), n(1), n(1), n(1)});
    }
    EXPECT_EQ(bare->GetMaterialOverrideCount(), 0u);
    // A refused call must not create the shape attribute it was missing.
    EXPECT_FALSE(plain->HasAttributes(Object::kAttributeShape));
}

// The scalar overrides as the instance clamps and converts them, the effect intensity's
// factor clamped first, the UV transforms with their bits, the angle in radians, and refused
// targets.
TEST_F(NativeShapeMaterialsTest, ScalarAndUVOverrides)
{
    Object *target = NewObject();
    GFXMeshInstance *instance = Show(target, NewMesh("Scalars", {3, 3}));
    const QelX::AIVariable h = HandleOn(target);
    const auto n = NativeNumber;
    typedef GFXMaterialOverride O;

    // The value 1.5 is clamped to 1 while the factor 0.5 is stored as given; a factor above 0
    // turns the bit on.
    Call(kNativeAPI_shape_overrideMeshSubsetMaterialOpacity, {h, n(1), n(1.5f), n(0.5f)});
    EXPECT_EQ(Record(instance, 1).opacity, 1.0f);
    EXPECT_EQ(Record(instance, 1).opacityFactor, 0.5f);
    EXPECT_NE(Record(instance, 1).bits & O::kBitOpacity, 0);
    // With factor 0 the new value 0.25 is still stored, but the override is off.
    Call(kNativeAPI_shape_overrideMeshSubsetMaterialOpacity, {h, n(1), n(0.25f), n(0)});
    EXPECT_EQ(Record(instance, 1).opacity, 0.25f);
    EXPECT_EQ(Record(instance, 1).bits & O::kBitOpacity, 0);
    // Subset -1 reads as 0, and the factor 2 is clamped to 1.
    Call(kNativeAPI_shape_overrideMeshSubsetMaterialOpacityThreshold, {h, n(-1), n(0.75f), n(2)});
    EXPECT_EQ(Record(instance, 0).opacityThreshold, 0.75f);
    EXPECT_EQ(Record(instance, 0).opacityThresholdFactor, 1.0f);
    // Shininess and its factor are kept as bytes, not floats, under the same rule as a colour
    // channel: 0.5 becomes 127, 2 is clamped to 255 and -1 to 0.
    for (const auto &c : std::vector<std::pair<f32, u8>>{{0.5f, 127}, {2.0f, 255}, {-1.0f, 0}})
    {
        Call(kNativeAPI_shape_overrideMeshSubsetMaterialShininess, {h, n(0), n(c.first), n(c.first)});
        EXPECT_EQ(Record(instance, 0).shininess, c.second) << c.first;
        EXPECT_EQ(Record(instance, 0).shininessFactor, c.second) << c.first;
    }
    // Both ends of the clamp in one call: -3 is raised to 0 and the factor 4 lowered to 1.
    Call(kNativeAPI_shape_overrideMeshSubsetMaterialEffectIntensity, {h, n(0), n(-3), n(4)});
    EXPECT_EQ(Record(instance, 0).effectIntensity, 0.0f);
    EXPECT_EQ(Record(instance, 0).effectIntensityFactor, 1.0f);

    // Neutral values store with the bit off; others turn it on.
    const struct
    {
        NativeAPIIdentifier identifier;
        // Values that amount to no transform: scale 1, offset 0 or angle 0. For the rotation the
        // angle alone decides, since its neutral row still has 0.5 in the first two places.
        f32 neutral[3];
        f32 other[3];
        u16 bit;
        // Points into the record of subset 0, which the calls above have already made. The loop
        // calls only for subset 0, so the records do not grow while these pointers are in use.
        const f32 *stored;
        // How many floats to compare: two for a scale or an offset, three for a rotation.
        u32 count;
    } transforms[] = {
        {kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVScale,
         {1, 1, 0},
         {2, 1, 0},
         O::kBitEffectMap0UVScale,
         Record(instance, 0).effectMap0UVScale,
         2},
        {kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVOffset,
         {0, 0, 0},
         {0, 0.5f, 0},
         O::kBitEffectMap0UVOffset,
         Record(instance, 0).effectMap0UVOffset,
         2},
        {kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVRotation,
         {0.5f, 0.5f, 0},
         {0.5f, 0.5f, 90},
         O::kBitEffectMap0UVRotation,
         Record(instance, 0).effectMap0UVRotation,
         3},
        {kNativeAPI_shape_setMeshSubsetMaterialEffectMap1AdditionalUVScale,
         {1, 1, 0},
         {1, 3, 0},
         O::kBitEffectMap1UVScale,
         Record(instance, 0).effectMap1UVScale,
         2},
        {kNativeAPI_shape_setMeshSubsetMaterialEffectMap1AdditionalUVOffset,
         {0, 0, 0},
         {0.25f, 0, 0},
         O::kBitEffectMap1UVOffset,
         Record(instance, 0).effectMap1UVOffset,
         2},
    };
    for (const auto &t : transforms)
    {
        // The other values go first, so the bit is seen going on and then off again. In the
        // opposite order a bit that stays on once set would pass.
        for (const f32 *values : {t.other, t.neutral})
        {
            // Scales and offsets are sent a third value too, 0 in their rows; the count keeps it
            // out of the comparison.
            Call(t.identifier, {h, n(0), n(values[0]), n(values[1]), n(values[2])});
            // Only a rotation reaches i == 2, the angle, which is given in degrees and stored in
            // radians: 90 x 0.017453292 is about 1.5708.
            for (u32 i = 0; i < t.count; ++i)
                EXPECT_FLOAT_EQ(t.stored[i], i == 2 ? values[2] * 0.017453292f : values[i]) << i;
            // Compares addresses, not contents: it is true on the pass that sends the other
            // values, the one pass in which the bit must be on.
            EXPECT_EQ((Record(instance, 0).bits & t.bit) != 0, values == t.other)
                << PluginEngineAPITable::FindSlot(t.identifier);
        }
    }
    // The rotation of effect map 1 has no row in the table, so it is checked here, on subset 1,
    // with two different leading values to show that they keep their places.
    Call(kNativeAPI_shape_setMeshSubsetMaterialEffectMap1AdditionalUVRotation, {h, n(1), n(0), n(1), n(90)});
    EXPECT_EQ(Record(instance, 1).effectMap1UVRotation[2], 1.5707964f);
    EXPECT_EQ(Record(instance, 1).effectMap1UVRotation[1], 1.0f);

    // No shape attribute, a shape without mesh, or handle 0: nothing changes.
    Object *plain = NewObject();
    Object *meshless = NewObject();
    // Creates the attribute without Show, because Show would give it a mesh; for that reason the
    // object is added to the TearDown list by hand.
    ASSERT_TRUE(meshless->CreateAttributes(Object::kAttributeShape, false));
    shaped.push_back(meshless);
    for (const QelX::AIVariable &refused : {HandleOn(plain), HandleOn(meshless), NativeHandle(0)})
        Call(kNativeAPI_shape_overrideMeshSubsetMaterialOpacity, {refused, n(0), n(0.5f), n(0.5f)});
    EXPECT_FALSE(plain->HasAttributes(Object::kAttributeShape));
    EXPECT_EQ(AIScriptAPI::Shape::GetMeshInstance(meshless), nullptr);
    // Only the records of subsets 0 and 1 from the earlier calls: the refused ones did not land on
    // this instance either.
    EXPECT_EQ(instance->GetMaterialOverrideCount(), 2u);
}

// Each setter through qeltest.call on one object and its script function on another leaves
// the same override records.
TEST_F(NativeShapeMaterialsTest, TwinsLeaveTheSameRecords)
{
    // Index 0 is the object tagged "N", changed through qeltest.call, and index 1 the one tagged
    // "S", changed through the script function.
    GFXMeshInstance *instances[2];
    const char *const objectTags[] = {"N", "S"};
    for (u32 i = 0; i < 2; ++i)
    {
        Object *target = NewObject();
        // The tag serves as the mesh name too, so the two objects show separate meshes of the same
        // layout.
        instances[i] = Show(target, NewMesh(objectTags[i], {3, 3, 3}));
        tags->Tag(objectTags[i], target);
    }
    // The resources named in the rows below must exist before the rows run. Red carries movies for
    // both effect maps and a texture as its normal map, but no specular map.
    GFXMaterial *red = static_cast<GFXMaterial *>(Make(kResourceMaterial, "Red"));
    red->SetEffectMap1Movie(static_cast<MOVMovie *>(Make(kResourceMovie, "Flames")));
    red->SetNormalMapTexture(static_cast<GFXTexture *>(Make(kResourceTexture, "Wood")));
    red->SetEffectMap0Movie(static_cast<MOVMovie *>(Make(kResourceMovie, "Screen")));
    Make(kResourcePixelMap, "Pixels");
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        // Script source pasted unchanged into both calls after the target, so the two sides cannot
        // drift apart. The rows build on each other: what one leaves in the records or materials
        // is still there for the next, and for the getters at the end.
        const char *arguments;
    } cases[] = {
        {"overrideMeshMaterialEmissive", kNativeAPI_shape_overrideMeshMaterialEmissive, "0.5, 0.2, 1, 0.7"},
        {"overrideMeshMaterialAmbient", kNativeAPI_shape_overrideMeshMaterialAmbient, "1, 0, 0.3, 1"},
        {"overrideMeshMaterialDiffuse", kNativeAPI_shape_overrideMeshMaterialDiffuse, "'0.5', 2, -1, 0"},
        {"overrideMeshMaterialSpecular", kNativeAPI_shape_overrideMeshMaterialSpecular, "0.1, 0.2, 0.3, 0.4"},
        {"overrideMeshSubsetMaterialEmissive", kNativeAPI_shape_overrideMeshSubsetMaterialEmissive,
         "1, 0.9, 0.8, 0.7, 0.6"},
        {"overrideMeshSubsetMaterialAmbient", kNativeAPI_shape_overrideMeshSubsetMaterialAmbient,
         "-1, 1, 1, 1, 1"},
        {"overrideMeshSubsetMaterialDiffuse", kNativeAPI_shape_overrideMeshSubsetMaterialDiffuse,
         "5, 0.5, 0.5, 0.5, 0.5"},
        {"overrideMeshSubsetMaterialSpecular", kNativeAPI_shape_overrideMeshSubsetMaterialSpecular,
         "2.9, 1, 0, 1, 0"},
        {"overrideMeshSubsetMaterialShininess", kNativeAPI_shape_overrideMeshSubsetMaterialShininess,
         "1, 0.5, 0.25"},
        {"overrideMeshSubsetMaterialOpacity", kNativeAPI_shape_overrideMeshSubsetMaterialOpacity,
         "2, 1.5, 0.5"},
        {"overrideMeshSubsetMaterialOpacityThreshold",
         kNativeAPI_shape_overrideMeshSubsetMaterialOpacityThreshold, "0, 0.3, 0"},
        {"overrideMeshSubsetMaterialEffectIntensity",
         kNativeAPI_shape_overrideMeshSubsetMaterialEffectIntensity, "1, -3, 4"},
        {"setMeshSubsetMaterialEffectMap0AdditionalUVOffset",
         kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVOffset, "0, 0.5, 0.25"},
        {"setMeshSubsetMaterialEffectMap0AdditionalUVScale",
         kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVScale, "1, 2, 3"},
        {"setMeshSubsetMaterialEffectMap0AdditionalUVRotation",
         kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVRotation, "2, 0.5, 0.5, 45"},
        {"setMeshSubsetMaterialEffectMap1AdditionalUVOffset",
         kNativeAPI_shape_setMeshSubsetMaterialEffectMap1AdditionalUVOffset, "0, -1, 1"},
        {"setMeshSubsetMaterialEffectMap1AdditionalUVScale",
         kNativeAPI_shape_setMeshSubsetMaterialEffectMap1AdditionalUVScale, "1, 1, 1"},
        {"setMeshSubsetMaterialEffectMap1AdditionalUVRotation",
         kNativeAPI_shape_setMeshSubsetMaterialEffectMap1AdditionalUVRotation, "0, 0, 1, 90"},
        {"overrideMeshSubsetMaterialEffectMap0", kNativeAPI_shape_overrideMeshSubsetMaterialEffectMap0,
         "1, 'Pixels', 5"},
        {"overrideMeshSubsetMaterialEffectMap1", kNativeAPI_shape_overrideMeshSubsetMaterialEffectMap1,
         "0, 'Wood'"},
        {"overrideMeshSubsetMaterialNormalMap", kNativeAPI_shape_overrideMeshSubsetMaterialNormalMap,
         "2, 'Wood', 257"},
        {"overrideMeshSubsetMaterialSpecularMap", kNativeAPI_shape_overrideMeshSubsetMaterialSpecularMap,
         "0, 'Pixels', 6"},
        {"overrideMeshSubsetMaterialNormalMap", kNativeAPI_shape_overrideMeshSubsetMaterialNormalMap,
         "2, ''"},
        {"setMeshSubsetMaterial", kNativeAPI_shape_setMeshSubsetMaterial, "4, 'Red'"},
        {"setMeshSubsetMaterial", kNativeAPI_shape_setMeshSubsetMaterial, "0, 'Red'"},
        {"setMeshSubsetMaterial", kNativeAPI_shape_setMeshSubsetMaterial, "0, nil"},
    };
    for (const auto &c : cases)
    {
        // One chunk of two lines, the native slot on "N" and then the script function on "S", both
        // run by the same model so that names are looked up from the same place.
        Run(objectInstance, "qeltest.call ( " + Slot(c.identifier) + ", tagged ( 'N' ), " + c.arguments +
                                " )\nshape." + c.function + " ( tagged ( 'S' ), " + c.arguments + " )");
        // Checked before the loop, which uses the first instance's count to index both.
        ASSERT_EQ(instances[0]->GetMaterialOverrideCount(), instances[1]->GetMaterialOverrideCount())
            << c.function;
        // Compares the records byte for byte, map pointers included: the two sides must hold the
        // very same resource, not just one of the same name. A field added to the record is
        // covered without a change here.
        for (u32 subset = 0; subset < instances[0]->GetMaterialOverrideCount(); ++subset)
            EXPECT_EQ(std::memcmp(&Record(instances[0], subset), &Record(instances[1], subset),
                                  sizeof(GFXMaterialOverride)),
                      0)
                << c.function << " subset " << subset;
        ASSERT_EQ(instances[0]->GetSubsetMaterialCount(), instances[1]->GetSubsetMaterialCount())
            << c.function;
        // Pointer comparison again: both tables must refer to the same material, or both have an
        // empty entry.
        for (u32 subset = 0; subset < instances[0]->GetSubsetMaterialCount(); ++subset)
            EXPECT_EQ(instances[0]->GetSubsetMaterial(subset), instances[1]->GetSubsetMaterial(subset))
                << c.function << " subset " << subset;
    }
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        // Begins with the comma because it directly follows the tagged object in both calls.
        const char *arguments;
    } getters[] = {
        {"getMeshSubsetMaterialEffectMap0Override", kNativeAPI_shape_getMeshSubsetMaterialEffectMap0Override,
         ", 1"},
        {"getMeshSubsetMaterialEffectMap0Override", kNativeAPI_shape_getMeshSubsetMaterialEffectMap0Override,
         ", 9"},
        {"getMeshSubsetMaterialEffectMap1Override", kNativeAPI_shape_getMeshSubsetMaterialEffectMap1Override,
         ", 0"},
        {"getMeshSubsetMaterialNormalMapOverride", kNativeAPI_shape_getMeshSubsetMaterialNormalMapOverride,
         ", 2"},
        {"getMeshSubsetMaterialSpecularMapOverride",
         kNativeAPI_shape_getMeshSubsetMaterialSpecularMapOverride, ", 0"},
        {"getMeshSubsetMaterialName", kNativeAPI_shape_getMeshSubsetMaterialName, ", 4"},
        {"getMeshSubsetMaterialName", kNativeAPI_shape_getMeshSubsetMaterialName, ", 0"},
        {"compareMeshSubsetMaterial", kNativeAPI_shape_compareMeshSubsetMaterial, ", 4, 'Red'"},
        {"compareMeshSubsetMaterial", kNativeAPI_shape_compareMeshSubsetMaterial, ", 4, nil"},
        {"getMeshSubsetMaterialEffectMap0", kNativeAPI_shape_getMeshSubsetMaterialEffectMap0, ", 4"},
        {"getMeshSubsetMaterialEffectMap1", kNativeAPI_shape_getMeshSubsetMaterialEffectMap1, ", 4"},
        {"getMeshSubsetMaterialNormalMap", kNativeAPI_shape_getMeshSubsetMaterialNormalMap, ", 4"},
        {"getMeshSubsetMaterialSpecularMap", kNativeAPI_shape_getMeshSubsetMaterialSpecularMap, ", 9"},
        {"pauseMeshSubsetMaterialEffectMap0Movie", kNativeAPI_shape_pauseMeshSubsetMaterialEffectMap0Movie,
         ", 4"},
        {"getMeshSubsetMaterialEffectMap0MoviePlaybackCursor",
         kNativeAPI_shape_getMeshSubsetMaterialEffectMap0MoviePlaybackCursor, ", 4"},
        {"getMeshSubsetMaterialEffectMap0MovieBufferingProgress",
         kNativeAPI_shape_getMeshSubsetMaterialEffectMap0MovieBufferingProgress, ", 1"},
        {"getMeshSubsetMaterialEffectMap0MoviePlaybackProgress",
         kNativeAPI_shape_getMeshSubsetMaterialEffectMap0MoviePlaybackProgress, ", 4"},
        {"setMeshSubsetMaterialEffectMap0MovieTransparentColor",
         kNativeAPI_shape_setMeshSubsetMaterialEffectMap0MovieTransparentColor, ", 4, 1, 0, 0, -1"},
    };
    for (const auto &c : getters)
    {
        // Each call's results are traced, native first and script second, so the two entries can
        // be compared as text. The pause row stands ahead of the cursor and playback rows, and
        // both objects reach the same movie through Red on subset 4, so those two reads meet a
        // movie that is already paused.
        const std::vector<std::string> traced =
            Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    Slot(c.identifier) + ", tagged ( 'N' )" + c.arguments +
                                    " ) )\ntrace ( shape." + c.function + " ( tagged ( 'S' )" + c.arguments +
                                    " ) )");
        // Fewer than two entries would make the comparison below read past the end.
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << c.arguments;
    }
}

// Map overrides of one subset: the kind read only from a fourth and last argument (its low
// byte), "" or nil removing whatever the kind, a number as the name, the getters' names and
// effect map 0's kind, and one reference held by a slot set twice with the same map.
TEST_F(NativeShapeMaterialsTest, SubsetMapOverridesByNameAndKind)
{
    Object *target = NewObject();
    GFXMeshInstance *instance = Show(target, NewMesh("Mapped", {3, 3}));
    const QelX::AIVariable h = HandleOn(target);
    const auto n = NativeNumber;
    const auto t = NativeText;
    Make(kResourceTexture, "Wood");
    // A texture whose name is digits, for the row that passes the number 12 where a name is
    // expected.
    Make(kResourceTexture, "12");
    Make(kResourcePixelMap, "Pixels");
    // Kept in a variable because its reference count is checked at the end.
    Resource *movie = Make(kResourceMovie, "Clip");
    typedef GFXMaterialOverride O;
    const NativeAPIIdentifier effect0 = kNativeAPI_shape_overrideMeshSubsetMaterialEffectMap0;
    const NativeAPIIdentifier normal = kNativeAPI_shape_overrideMeshSubsetMaterialNormalMap;

    // A getter on a shape that never had an override, or beyond the records: "".
    EXPECT_EQ(Call(kNativeAPI_shape_getMeshSubsetMaterialEffectMap0Override, {h, n(0)}), "s n0");
    const struct
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        u32 slot;
        // The name the slot must hold after the call, or null for an empty slot. The rows run in
        // order on the same records, so a refused row expects the map that an earlier one left.
        // Kind 1 takes a texture, 4 a movie and 5 a pixel map. "Pixels" with kind 0 or 6 therefore
        // leaves "Clip", and so does kind 5 when a fifth argument follows it. The kind 257 has the
        // low byte 1 and finds the texture "Wood".
        const char *held;
    } cases[] = {
        {effect0, {h, n(1), t("Clip"), n(4)}, O::kEffectMap0, "Clip"},
        {effect0, {h, n(1), t("Pixels"), n(0)}, O::kEffectMap0, "Clip"},
        {effect0, {h, n(1), t("Pixels"), n(6)}, O::kEffectMap0, "Clip"},
        {effect0, {h, n(1), t("Pixels"), n(5), n(0)}, O::kEffectMap0, "Clip"},
        {effect0, {h, n(1), t("Wood"), n(257)}, O::kEffectMap0, "Wood"},
        {effect0, {h, n(1), t("Clip"), n(4)}, O::kEffectMap0, "Clip"},
        {normal, {h, n(0), t("Wood")}, O::kNormalMap, "Wood"},
        {normal, {h, n(0), n(12), n(1)}, O::kNormalMap, "12"},
        {normal, {h, n(0), t("Missing"), n(1)}, O::kNormalMap, "12"},
        {normal, {h, n(0), t(""), n(4)}, O::kNormalMap, nullptr},
        {kNativeAPI_shape_overrideMeshSubsetMaterialSpecularMap,
         {h, n(0), t("Pixels"), n(5)},
         O::kSpecularMap,
         "Pixels"},
        {kNativeAPI_shape_overrideMeshSubsetMaterialSpecularMap,
         {h, n(0), NativeNil(), n(5)},
         O::kSpecularMap,
         nullptr},
        {kNativeAPI_shape_overrideMeshSubsetMaterialEffectMap1,
         {h, n(0), t("Wood"), n(1)},
         O::kEffectMap1,
         "Wood"},
    };
    for (const auto &c : cases)
    {
        Call(c.identifier, c.arguments);
        const u32 subset = u32(c.arguments[1].numberValue);
        // Read from the record itself, so the setters are checked without relying on the getters.
        const Resource *held = instance->GetMaterialOverride(subset).maps[c.slot];
        // EXPECT_STREQ accepts null on both sides and takes two nulls as equal, which is how an
        // emptied slot passes.
        EXPECT_STREQ(held ? held->GetName().GetBuffer() : nullptr, c.held) << c.slot;
    }
    // Only the getter of effect map 0 adds the kind, 4 for a movie; the other three give the name
    // alone.
    EXPECT_EQ(Call(kNativeAPI_shape_getMeshSubsetMaterialEffectMap0Override, {h, n(1)}), "sClip n4");
    // Subset 1 has a record but its normal map was not set, while on subset 0 it was set and then
    // removed; both read as no name.
    EXPECT_EQ(Call(kNativeAPI_shape_getMeshSubsetMaterialNormalMapOverride, {h, n(1)}), "s");
    EXPECT_EQ(Call(kNativeAPI_shape_getMeshSubsetMaterialNormalMapOverride, {h, n(0)}), "s");
    EXPECT_EQ(Call(kNativeAPI_shape_getMeshSubsetMaterialEffectMap1Override, {h, n(0)}), "sWood");
    EXPECT_EQ(Call(kNativeAPI_shape_getMeshSubsetMaterialSpecularMapOverride, {h, n(0)}), "s");
    // There are two records, so subset 2 lies just past the end and reads like a slot without an
    // override.
    EXPECT_EQ(Call(kNativeAPI_shape_getMeshSubsetMaterialEffectMap0Override, {h, n(2)}), "s n0");

    // The same movie twice: the record holds one reference beside the test's own.
    const u32 before = movie->GetRefCount();
    Call(effect0, {h, n(1), t("Clip"), n(4)});
    // The slot already held this movie, so the reference taken and the one released cancel out. A
    // setter that forgot the release would leave the count one higher.
    EXPECT_EQ(movie->GetRefCount(), before);
    Call(effect0, {h, n(1), t(""), n(4)});
    // Only the slot's reference goes; the one taken by Make keeps the movie alive until TearDown.
    EXPECT_EQ(movie->GetRefCount(), before - 1);
    EXPECT_EQ(Call(kNativeAPI_shape_getMeshSubsetMaterialEffectMap0Override, {h, n(1)}), "s n0");

    // The index whose end would not fit makes nothing.
    Call(effect0, {h, n(4294967295.0f), t("Wood"), n(1)});
    // The two records come from subsets 0 and 1 in the table above.
    EXPECT_EQ(instance->GetMaterialOverrideCount(), 2u);
}

// Subset materials: set by name, emptied by "" or nil, the table grown with empty entries, the name read and
// compared as stored, and the material's own maps with their kinds.
TEST_F(NativeShapeMaterialsTest, SubsetMaterialsAndTheirMaps)
{
    Object *target = NewObject();
    GFXMeshInstance *instance = Show(target, NewMesh("Dressed", {3, 3}));
    const QelX::AIVariable h = HandleOn(target);
    const auto n = NativeNumber;
    const auto t = NativeText;
    GFXMaterial *red = static_cast<GFXMaterial *>(Make(kResourceMaterial, "Red"));
    // Three maps of three kinds, with effect map 0 left unset, so the getters below must tell a
    // movie, a texture clip, a texture and no map apart.
    red->SetEffectMap1Movie(static_cast<MOVMovie *>(Make(kResourceMovie, "Flames")));
    red->SetNormalMapTextureClip(static_cast<GFXTextureClip *>(Make(kResourceTextureClip, "Ripples")));
    red->SetSpecularMapTexture(static_cast<GFXTexture *>(Make(kResourceTexture, "Shine")));

    Call(kNativeAPI_shape_setMeshSubsetMaterial, {h, n(4), t("Red")});
    // Index 4 grows the table to 4 + 1 = 5 entries, past the mesh's own two subsets.
    ASSERT_EQ(instance->GetSubsetMaterialCount(), 5u);
    EXPECT_EQ(instance->GetSubsetMaterial(2), nullptr);
    EXPECT_EQ(instance->GetSubsetMaterial(3), nullptr);
    const struct
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        // The expected results as text. The kinds read 0 for no map, 1 for a texture, 2 for a
        // texture clip and 4 for a movie. Index 3 is an empty entry inside the table and index 5
        // lies past its end, yet both read as no name. Comparing with nil gives false even there,
        // so the comparison cannot serve as a test for a missing material.
        const char *results;
    } cases[] = {
        {kNativeAPI_shape_getMeshSubsetMaterialName, {h, n(4)}, "sRed"},
        {kNativeAPI_shape_compareMeshSubsetMaterial, {h, n(4), t("Red")}, "b1"},
        {kNativeAPI_shape_compareMeshSubsetMaterial, {h, n(4), t("Re")}, "b0"},
        {kNativeAPI_shape_compareMeshSubsetMaterial, {h, n(4), NativeNil()}, "b0"},
        {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0, {h, n(4)}, "s n0"},
        {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1, {h, n(4)}, "sFlames n4"},
        {kNativeAPI_shape_getMeshSubsetMaterialNormalMap, {h, n(4)}, "sRipples n2"},
        {kNativeAPI_shape_getMeshSubsetMaterialSpecularMap, {h, n(4)}, "sShine n1"},
        {kNativeAPI_shape_getMeshSubsetMaterialName, {h, n(3)}, "s"},
        {kNativeAPI_shape_getMeshSubsetMaterialName, {h, n(5)}, "s"},
        {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1, {h, n(5)}, "s n0"},
        {kNativeAPI_shape_compareMeshSubsetMaterial, {h, n(5), NativeNil()}, "b0"},
        // An unknown name leaves the subset; nil empties it.
        {kNativeAPI_shape_setMeshSubsetMaterial, {h, n(1), t("Missing")}, ""},
        {kNativeAPI_shape_getMeshSubsetMaterialName, {h, n(1)}, "s"},
        {kNativeAPI_shape_setMeshSubsetMaterial, {h, n(4), NativeNil()}, ""},
        {kNativeAPI_shape_getMeshSubsetMaterialName, {h, n(4)}, "s"},
        {kNativeAPI_shape_getMeshSubsetMaterialSpecularMap, {h, n(4)}, "s n0"},
        {kNativeAPI_shape_compareMeshSubsetMaterial, {h, n(4), t("")}, "b0"},
    };
    // Order matters here, because the setter rows change what the rows after them read: subset 4
    // holds Red until the row that sets it to nil.
    for (const auto &c : cases)
        EXPECT_EQ(Call(c.identifier, c.arguments), c.results) << PluginEngineAPITable::FindSlot(c.identifier);
}

// A material name is taken beside the folder of the model whose code calls: from Cars/Runner
// the name Red is the material Cars/Red, which the comparison then matches by its full name
// only; from the model Api at the top it is Red itself.
TEST_F(NativeShapeMaterialsTest, SubsetMaterialNamesAreFoundBesideTheRunningModel)
{
    Object *target = NewObject();
    GFXMeshInstance *instance = Show(target, NewMesh("Painted", {3}));
    tags->Tag("P", target);
    Make(kResourceMaterial, "Red");
    // Both names exist, so the folder of the calling model alone decides which one 'Red' finds.
    Make(kResourceMaterial, "Cars/Red");
    AIModel *runner = NewModel("Cars/Runner");
    // The handler compiles and runs the text it is given, so the code under test executes as
    // Cars/Runner's own and the callback sees that model as the caller.
    AddHandler(runner, "onRun", "assert ( loadstring ( code ) ) ( )", 0, "code");
    AIModelInstance *runnerInstance = AIController::Of(object)->AddInstance(runner);
    // Drops the test's own reference to the model; the instance just added goes on using it.
    runner->Release();
    ASSERT_NE(runnerInstance, nullptr);
    const std::string set =
        "qeltest.call ( " + Slot(kNativeAPI_shape_setMeshSubsetMaterial) + ", tagged ( 'P' ), 0, 'Red' )";
    // Traces both comparisons in one entry. The short name is expected to fail and the full one to
    // match, because the comparison does not put the model's folder in front of the name, although
    // the setter does.
    const std::string compare =
        "trace ( tostring ( qeltest.call ( " + Slot(kNativeAPI_shape_compareMeshSubsetMaterial) +
        ", tagged ( 'P' ), 0, 'Red' ) ), tostring ( qeltest.call ( " +
        Slot(kNativeAPI_shape_compareMeshSubsetMaterial) + ", tagged ( 'P' ), 0, 'Cars/Red' ) ) )";

    Run(runnerInstance, set);
    // The name is read through this pointer on the next line, so an empty entry has to stop the
    // test here.
    ASSERT_NE(instance->GetSubsetMaterial(0), nullptr);
    EXPECT_STREQ(instance->GetSubsetMaterial(0)->GetName().GetBuffer(), "Cars/Red");
    EXPECT_EQ(Run(runnerInstance, compare), std::vector<std::string>{"false true"});

    // The same source run by the fixture's own model at the top: there is no folder to put in
    // front, so Cars/Red is replaced by the plain Red.
    Run(objectInstance, set);
    ASSERT_NE(instance->GetSubsetMaterial(0), nullptr);
    EXPECT_STREQ(instance->GetSubsetMaterial(0)->GetName().GetBuffer(), "Red");
}

// The movie the controls act on: the subset's movie override before the material's movie, the
// material's movie under a texture override, none without a material entry or without any
// movie; the flags play, pause and stop set, and the key colour.
TEST_F(NativeShapeMaterialsTest, EffectMap0MovieControls)
{
    Object *target = NewObject();
    GFXMeshInstance *instance = Show(target, NewMesh("Screens", {3, 3, 3}));
    const QelX::AIVariable h = HandleOn(target);
    const auto n = NativeNumber;
    MOVMovie *own = static_cast<MOVMovie *>(Make(kResourceMovie, "Own"));
    MOVMovie *over = static_cast<MOVMovie *>(Make(kResourceMovie, "Over"));
    GFXTexture *wood = static_cast<GFXTexture *>(Make(kResourceTexture, "Wood"));
    GFXMaterial *screen = static_cast<GFXMaterial *>(Make(kResourceMaterial, "Screen"));
    GFXMaterial *plain = static_cast<GFXMaterial *>(Make(kResourceMaterial, "Plain"));
    screen->SetEffectMap0Movie(own);
    // Sets up one combination per subset: 0 has a movie in both places, 1 a texture override over
    // a material with a movie, 2 a material without one. Setting subset 4 grows the material table
    // to five entries, so subset 3 has an override but an empty entry, and subset 5 has an
    // override past the table's end.
    instance->SetSubsetMaterial(0, screen);
    instance->SetSubsetMaterial(1, screen);
    instance->SetSubsetMaterial(2, plain);
    instance->SetSubsetMaterial(4, screen);
    instance->OverrideEffectMap0Movie(0, over);
    instance->OverrideEffectMap0Texture(1, wood);
    instance->OverrideEffectMap0Movie(3, over);
    instance->OverrideEffectMap0Movie(5, over);
    typedef MOVMovie M;
    const struct
    {
        u32 subset;
        // The movie the controls must reach, null for none. Subsets 3 and 5 give none although
        // they have a movie override, because an override counts only where the subset has a
        // material. Subset 6 has neither.
        MOVMovie *movie;
    } cases[] = {{0, over}, {1, own}, {2, nullptr}, {3, nullptr}, {5, nullptr}, {6, nullptr}};
    for (const auto &c : cases)
    {
        // Both movies start each case unpaused, so a pause left by the case before cannot hide a
        // missing one.
        for (MOVMovie *movie : {own, over})
            movie->Play();
        const u32 before[] = {own->GetMovieFlags(), over->GetMovieFlags()};
        Call(kNativeAPI_shape_pauseMeshSubsetMaterialEffectMap0Movie, {h, n(f32(c.subset))});
        // The exclusive or leaves only the flags that changed. The chosen movie must differ by the
        // paused flag and nothing else, and the other one not at all; the index is 0 for own and 1
        // for over.
        for (MOVMovie *movie : {own, over})
            EXPECT_EQ(movie->GetMovieFlags() ^ before[movie == over],
                      movie == c.movie ? u32(M::kFlagPaused) : 0u)
                << c.subset;
        const std::string neutral = c.movie ? "" : "n-1";
        for (const NativeAPIIdentifier getter :
             {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0MovieBufferingProgress,
              kNativeAPI_shape_getMeshSubsetMaterialEffectMap0MoviePlaybackProgress,
              kNativeAPI_shape_getMeshSubsetMaterialEffectMap0MoviePlaybackCursor})
        {
            // Without a movie the three getters give -1. With one the value depends on the movie's
            // state, so the check only asks that it is not -1.
            const std::string result = Call(getter, {h, n(f32(c.subset))});
            if (c.movie)
                EXPECT_NE(result, "n-1") << c.subset;
            else
                EXPECT_EQ(result, "n-1") << c.subset;
        }
    }

    // Stop sets paused and rewind; play clears the paused flag only.
    own->Play();
    // Subset 1 has a texture override, so the stop reaches the material's movie, own.
    Call(kNativeAPI_shape_stopMeshSubsetMaterialEffectMap0Movie, {h, n(1)});
    EXPECT_TRUE(own->HasFlag(M::kFlagPaused) && own->HasFlag(M::kFlagRewind));
    Call(kNativeAPI_shape_playMeshSubsetMaterialEffectMap0Movie, {h, n(1)});
    EXPECT_FALSE(own->HasFlag(M::kFlagPaused));
    EXPECT_EQ(own->HasFlag(M::kFlagRewind), true);

    // The key: tolerance 0.5 with red, then 0, then -1 clears.
    const NativeAPIIdentifier key = kNativeAPI_shape_setMeshSubsetMaterialEffectMap0MovieTransparentColor;
    Call(key, {h, n(0), n(1), n(0), n(0), n(0.5f)});
    EXPECT_TRUE(over->HasFlag(M::kFlagTransparentColor));
    // Red fills the top byte, and the tolerance 0.5 x 255, cut to 127 or 0x7F, takes the lowest
    // byte, where the material colours keep their factor.
    EXPECT_EQ(over->GetTransparentColor(), 0xFF00007Fu);
    Call(key, {h, n(0), n(0), n(1), n(0), n(0)});
    // A tolerance of 0 still keys on the colour; it takes a negative one to switch the key off.
    EXPECT_TRUE(over->HasFlag(M::kFlagTransparentColor));
    EXPECT_EQ(over->GetTransparentColor(), 0x00FF0000u);
    Call(key, {h, n(0), n(0), n(0), n(1), n(-1)});
    EXPECT_FALSE(over->HasFlag(M::kFlagTransparentColor));
    // The calls went to subset 0, whose override hides the material's movie, so own was not keyed
    // at any point.
    EXPECT_FALSE(own->HasFlag(M::kFlagTransparentColor));
}

// Evaluation by length with the colour blended by the clamped factor, lengths, colour and
// opacity bytes kept apart, point edits that flag the object and its parent, curves removed,
// and joint names by the index's low byte.
TEST_F(NativeShapeMaterialsTest, CurvesEditedAndEvaluatedAndJointNames)
{
    Object *parent = NewObject();
    Object *target = NewObject();
    ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, false));
    // The target is put under a group so that the point edits below can be seen to reach the
    // parent's state as well.
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(target, false, ObjectGroupAttributes::kAppend));
    const QelX::AIVariable h = HandleOn(target);
    const auto n = NativeNumber;
    for (u32 i = 0; i < 4; ++i)
        ASSERT_TRUE(AIScriptAPI::Shape::AddCurve(target, 0));
    // The attribute came with the curves and not through Show, so the object has to be listed for
    // TearDown by hand.
    shaped.push_back(target);
    ObjectShapeAttributes *shape = AIScriptAPI::Shape::GetShape(target);
    ObjectShapeCurve *line = shape->GetCurve(0);
    // Curve 0 is a straight line of length 2 that fades to a colour and opacity of 0. Curve 1
    // stays without points, curve 2 gets a single point and two different colours, and curve 3 is
    // kept for the byte edits.
    line->curve.AddPoint({0, 0, 0});
    line->curve.AddPoint({2, 0, 0});
    line->SetEndColor(0x00000000u);
    shape->GetCurve(2)->curve.AddPoint({1, 2, 3});
    shape->GetCurve(2)->SetStartColor(0xFF0000FFu);
    shape->GetCurve(2)->SetEndColor(0x00FF00FFu);
    const struct
    {
        std::vector<QelX::AIVariable> arguments;
        // Position, colour and opacity at that fraction of the length. Half of curve 0 is x = 1
        // with white and 0 blended to 0.5; the fractions 2 and -1 are clamped to its end and
        // start. Curve 1 has no points, so it gives position 0 with its colour. Curve 2 stays at
        // its one point while red and green mix to 0.5 each. A missing curve or object still
        // writes seven zeros.
        const char *results;
    } evaluations[] = {
        {{h, n(0), n(0.5f)}, "n1 n0 n0 n0.5 n0.5 n0.5 n0.5"},
        {{h, n(-1), n(2)}, "n2 n0 n0 n0 n0 n0 n0"},
        {{h, n(0), n(-1)}, "n0 n0 n0 n1 n1 n1 n1"},
        {{h, n(1), n(0.25f)}, "n0 n0 n0 n1 n1 n1 n1"},
        {{h, n(2), n(0.5f)}, "n1 n2 n3 n0.5 n0.5 n0 n1"},
        {{h, n(9), n(0.5f)}, "n0 n0 n0 n0 n0 n0 n0"},
        {{NativeHandle(0), n(0), n(0.5f)}, "n0 n0 n0 n0 n0 n0 n0"},
    };
    for (const auto &e : evaluations)
        EXPECT_EQ(Call7(kNativeAPI_shape_evaluateCurve, e.arguments), e.results)
            << e.arguments[1].numberValue;
    EXPECT_EQ(Call(kNativeAPI_shape_getCurveLength, {h, n(0)}), "n2");
    // A single point spans no distance, and a curve that does not exist reads the same.
    EXPECT_EQ(Call(kNativeAPI_shape_getCurveLength, {h, n(2)}), "n0");
    EXPECT_EQ(Call(kNativeAPI_shape_getCurveLength, {h, n(9)}), "n0");

    // Colour and opacity bytes.
    ObjectShapeCurve *third = shape->GetCurve(3);
    third->SetStartColor(0x11223380u);
    Call(kNativeAPI_shape_setCurveStartColor, {h, n(3), n(1), n(0.5f), n(0)});
    // The colour replaces the upper three bytes, with 0.5 cut to 0x7F, and leaves the opacity byte
    // 0x80 alone.
    EXPECT_EQ(third->GetStartColor(), 0xFF7F0080u);
    Call(kNativeAPI_shape_setCurveStartOpacity, {h, n(3), n(2)});
    // The opacity 2 is clamped to 0xFF, and the colour set before it stays.
    EXPECT_EQ(third->GetStartColor(), 0xFF7F00FFu);
    Call(kNativeAPI_shape_setCurveStartOpacity, {h, n(3), n(-1)});
    EXPECT_EQ(third->GetStartColor(), 0xFF7F0000u);
    Call(kNativeAPI_shape_setCurveEndColor, {h, n(3), n(0), n(0), n(0.5f)});
    Call(kNativeAPI_shape_setCurveEndOpacity, {h, n(3), n(0.5f)});
    // The blue and the opacity of 0.5 each become 0x7F in their own byte.
    EXPECT_EQ(third->GetEndColor(), 0x00007F7Fu);

    // Point edits: the index at the count sets nothing; every edit flags the object and its
    // parent.
    const auto clear = [&]
    {
        // Clears the bit on both objects, so a later check sees only what the edits since then
        // have flagged.
        for (Object *o : {parent, target})
            o->state &= ~u32(Object::kStateBoundsDirty);
    };
    const auto flagged = [&]
    { return (parent->state & Object::kStateBoundsDirty) && (target->state & Object::kStateBoundsDirty); };
    clear();
    Call(kNativeAPI_shape_setCurvePoint, {h, n(0), n(2), n(5), n(5), n(5)});
    // Two points have the indices 0 and 1, so setting index 2 neither appends a point nor flags
    // the objects.
    EXPECT_EQ(line->curve.GetPointCount(), 2u);
    EXPECT_FALSE(flagged());
    Call(kNativeAPI_shape_addCurvePoint, {h, n(0), n(2), n(1), n(0)});
    ASSERT_EQ(line->curve.GetPointCount(), 3u);
    // The new point went to the end with its three numbers in the order x, y, z.
    EXPECT_EQ(line->curve.GetPoint(2).position.y, 1.0f);
    EXPECT_TRUE(flagged());
    clear();
    Call(kNativeAPI_shape_setCurvePoint, {h, n(0), n(2), n(5), n(5), n(5)});
    EXPECT_EQ(line->curve.GetPoint(2).position.z, 5.0f);
    EXPECT_TRUE(flagged());
    clear();
    Call(kNativeAPI_shape_removeCurvePoint, {h, n(0), n(7)});
    EXPECT_EQ(line->curve.GetPointCount(), 3u);
    // Removing an index that is not there keeps the points but flags both objects all the same,
    // unlike setting one.
    EXPECT_TRUE(flagged());
    Call(kNativeAPI_shape_removeCurvePoint, {h, n(0), n(0)});
    EXPECT_EQ(line->curve.GetPointCount(), 2u);

    // Curve 0 removed: the others move down; an index beyond them changes nothing.
    ObjectShapeCurve *second = shape->GetCurve(1);
    Call(kNativeAPI_shape_removeCurve, {h, n(0)});
    Call(kNativeAPI_shape_removeCurve, {h, n(9)});
    ASSERT_EQ(shape->GetCurveCount(), 3u);
    // Compares the pointer taken before the removal: the curve moved down as the same object and
    // was not copied into a new one.
    EXPECT_EQ(shape->GetCurve(0), second);
    // -1 reads as index 0 here too, so this removes a second curve.
    Call(kNativeAPI_shape_removeCurve, {h, n(-1)});
    EXPECT_EQ(shape->GetCurveCount(), 2u);

    // Joint names: 256 reads as 0; an unskinned mesh gives "".
    Object *skinned = NewObject();
    Show(skinned, NewSkinnedMesh("Skin"));
    Object *rigid = NewObject();
    Show(rigid, NewMesh("Rigid", {3}));
    // Read from the skeleton by index and not written out, because the joints need not stand in
    // the order they were added.
    const std::string first = std::string("s") + skeleton->GetJoint(0).name.GetBuffer();
    const std::string joint2 = std::string("s") + skeleton->GetJoint(2).name.GetBuffer();
    // An empty first name would equal the "s" expected for a missing joint, and the rows below
    // would no longer tell the two apart.
    EXPECT_NE(first, "s");
    const struct
    {
        QelX::AIVariable object;
        f32 index;
        // Index 256 has the low byte 0 and so gives the first joint, while 4 is one past the four
        // joints. The last two rows have no skeleton to ask: a mesh that is not skinned, and a
        // shape that holds only curves.
        std::string name;
    } joints[] = {
        {HandleOn(skinned), 0, first}, {HandleOn(skinned), 256, first}, {HandleOn(skinned), 2, joint2},
        {HandleOn(skinned), 4, "s"},   {HandleOn(rigid), 0, "s"},       {h, 0, "s"},
    };
    for (const auto &j : joints)
        EXPECT_EQ(Call(kNativeAPI_shape_getSkeletonJointNameAt, {j.object, n(j.index)}), j.name) << j.index;
}
