// The script package "shape": per-subset overrides of the materials' colours and values,
// the four map slots overridden by name and kind and read back beside the material's own
// maps, the effect maps' extra UV transforms, and the effect-map-0 movie of a subset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EngineCore/HighLevel/AI/API/ShapeScriptFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

namespace
{
// Calls the material functions of the script package on a mesh with three subsets and checks the
// values read back in Lua against the override records of the mesh instance. The records form a
// table indexed by subset that grows when a setter needs a higher entry, while getters also answer
// for subsets beyond its end. Overrides live in these records and leave the materials untouched,
// so a test can compare the two. Snippets in a test share one instance, so later expectations
// depend on the records left by earlier calls.
class AIScriptAPI_ShapeMaterialTest : public ShapeScriptFixture
{
  protected:
    const GFXMaterialOverride &Record(u32 subset)
    {
        // A subset has a record once a setter has made the table long enough; asking for one past
        // the end is reported as a failure.
        EXPECT_LT(subset, instance->GetMaterialOverrideCount());
        return instance->GetMaterialOverride(subset);
    }
};
} // namespace

// Colours are clamped to 0..1, NaN counts as 0, and each channel is cut to a byte. The factor
// takes the lowest byte, where an opaque colour has its alpha. For 0.1, 0.2, 0.3, 0.4 the bytes
// are 0x19, 0x33, 0x4C, 0x66, and 0x19 reads back as 25 / 255 = 0.0980392.
TEST_F(AIScriptAPI_ShapeMaterialTest, ColourOverridesAreBytesWithTheirFactor)
{
    const struct
    {
        const char *code;
        const char *traced;
        // A pointer to member, so that one loop can check a different colour field for each case.
        u32 GFXMaterialOverride::*field;
        u32 stored;
        u16 bit;
    } cases[] = {
        {"shape.overrideMeshSubsetMaterialDiffuse ( h, 0, 1, 0.5, 0, 1 ) "
         "trace ( shape.getMeshSubsetMaterialDiffuseOverride ( h, 0 ) )",
         "1 0.498039 0 1", &GFXMaterialOverride::diffuse, 0xFF7F00FFu, GFXMaterialOverride::kBitDiffuse},
        {"shape.overrideMeshSubsetMaterialEmissive ( h, 0, 2, -1, 0/0, 0.2 ) "
         "trace ( shape.getMeshSubsetMaterialEmissiveOverride ( h, 0 ) )",
         "1 0 0 0.2", &GFXMaterialOverride::emissive, 0xFF000033u, GFXMaterialOverride::kBitEmissive},
        // With factor 0 the colour is kept and the override is off.
        {"shape.overrideMeshSubsetMaterialAmbient ( h, 0, 0, 0, 1, 0 ) "
         "trace ( shape.getMeshSubsetMaterialAmbientOverride ( h, 0 ) )",
         "0 0 1 0", &GFXMaterialOverride::ambient, 0x0000FF00u, 0},
        {"shape.overrideMeshSubsetMaterialSpecular ( h, 0, 0.1, 0.2, 0.3, 0.4 ) "
         "trace ( shape.getMeshSubsetMaterialSpecularOverride ( h, 0 ) )",
         "0.0980392 0.2 0.298039 0.4", &GFXMaterialOverride::specular, 0x19334C66u,
         GFXMaterialOverride::kBitSpecular},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(RunOne(c.code), c.traced) << c.code;
        EXPECT_EQ(Record(0).*c.field, c.stored) << c.code;
    }
    // The ambient bit is missing because its factor was 0, although the colour itself was stored.
    EXPECT_EQ(Record(0).bits, GFXMaterialOverride::kBitDiffuse | GFXMaterialOverride::kBitEmissive |
                                  GFXMaterialOverride::kBitSpecular);

    // The whole mesh: every subset; an instance without mesh is left alone.
    RunOne("shape.overrideMeshMaterialEmissive ( h, 0, 0, 1, 0.5 )");
    // Only subset 0 had been written before; the call for the whole mesh extends the table to one
    // record for each of the three subsets.
    ASSERT_EQ(instance->GetMaterialOverrideCount(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(Record(i).emissive, 0x0000FF7Fu) << i;
    // The records are cleared first, so that a count of 0 at the end shows that the calls without
    // a mesh made none.
    instance->ClearMaterialOverrides();
    instance->SetMesh(nullptr);
    RunOne(
        "shape.overrideMeshMaterialDiffuse ( h, 1, 1, 1, 1 ) shape.setMeshAdditionalDiffuse ( h, 1, 1, 1 )");
    EXPECT_EQ(instance->GetMaterialOverrideCount(), 0u);
}

TEST_F(AIScriptAPI_ShapeMaterialTest, ValueOverridesAndTheirRecords)
{
    // No record exists yet, and the getter answers with zeros without making one.
    EXPECT_EQ(RunOne("trace ( shape.getMeshSubsetMaterialShininessOverride ( h, 0 ) )"), "0 0");
    // A setter on subset 2 makes records 0 to 2; subset 1 then reads a default record, and
    // subset 3 has none.
    EXPECT_EQ(RunOne("shape.overrideMeshSubsetMaterialOpacity ( h, 2, 0.3, 1 ) "
                     "trace ( shape.getMeshSubsetMaterialOpacityOverride ( h, 1 ) ) "
                     "trace ( shape.getMeshSubsetMaterialOpacityOverride ( h, 3 ) ) "
                     "trace ( shape.getMeshSubsetMaterialOpacityOverride ( h, 2 ) )"),
              "0 0 | 1 0 | 0.3 1");
    EXPECT_EQ(instance->GetMaterialOverrideCount(), 3u);

    // Values and factors are clamped to 0..1, and a NaN factor counts as 0. Shininess is stored as
    // a byte, so 0.5 comes back as 0.498039, while the opacity threshold returns 0.25 unchanged
    // and so is not cut to a byte.
    const struct
    {
        const char *code;
        const char *traced;
    } cases[] = {
        {"shape.overrideMeshSubsetMaterialOpacity ( h, 0, 1.5, -2 ) "
         "trace ( shape.getMeshSubsetMaterialOpacityOverride ( h, 0 ) )",
         "1 0"},
        {"shape.overrideMeshSubsetMaterialOpacityThreshold ( h, 0, 0.25, 0/0 ) "
         "trace ( shape.getMeshSubsetMaterialOpacityThresholdOverride ( h, 0 ) )",
         "0.25 0"},
        {"shape.overrideMeshSubsetMaterialEffectIntensity ( h, 0, -3, 0.75 ) "
         "trace ( shape.getMeshSubsetMaterialEffectIntensityOverride ( h, 0 ) )",
         "0 0.75"},
        {"shape.overrideMeshSubsetMaterialShininess ( h, 0, 0.5, 2 ) "
         "trace ( shape.getMeshSubsetMaterialShininessOverride ( h, 0 ) )",
         "0.498039 1"},
        {"shape.overrideMeshSubsetMaterialShininess ( h, 0, 300, -1 ) "
         "trace ( shape.getMeshSubsetMaterialShininessOverride ( h, 0 ) )",
         "1 0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunOne(c.code), c.traced) << c.code;
    // The effect intensity still has its factor of 0.75 here, so it takes effect without a bit in
    // this field; do not use bits alone to tell whether a record is neutral.
    EXPECT_EQ(Record(0).bits, 0u);
    // The value 300 was clamped to 1 and kept as 255 even though its factor of -1 became 0.
    EXPECT_EQ(Record(0).shininess, 255);

    // Subset numbers from the larger of the subset count and 256 on are refused with a warning.
    log.Clear();
    // The mesh has three subsets, so the limit is 256 here. The numbers include the largest 32-bit
    // value, which would wrap to 0 if one were added, and 1e10, which does not fit in 32 bits.
    RunOne("shape.overrideMeshSubsetMaterialOpacity ( h, 4294967295, 1, 1 ) "
           "shape.overrideMeshSubsetMaterialDiffuse ( h, 1e10, 1, 1, 1, 1 ) "
           "shape.setMeshSubsetAdditionalAmbient ( h, 256, 1, 1, 1 ) "
           "shape.setMeshSubsetMaterialEffectMap1AdditionalUVOffset ( h, 300, 1, 1 ) "
           "shape.overrideMeshSubsetMaterialNormalMap ( h, 1e9, 'Bumps' )");
    // The refusal comes before the table grows, so it still has the three records made above.
    EXPECT_EQ(instance->GetMaterialOverrideCount(), 3u);
    EXPECT_EQ(log.warnings.size(), 5u);
    EXPECT_TRUE(log.Logged(kLogScripting, "shape : subset 256 refused, the mesh's per-subset tables hold 256 "
                                          "entries at most"));
    // 255 is the last number accepted, and it makes the table 256 entries long although the mesh
    // has three subsets.
    RunOne("shape.overrideMeshSubsetMaterialEffectIntensity ( h, 255, 1, 1 )");
    EXPECT_EQ(instance->GetMaterialOverrideCount(), 256u);
}

// The sum of material colour and addition is stored as an ordinary override with factor 1, which
// is why the records end in FF. Each channel saturates at 255 on its own.
TEST_F(AIScriptAPI_ShapeMaterialTest, AdditionalColoursAddToTheMaterials)
{
    materials[0]->diffuse = 0xC86400FFu;
    materials[2]->diffuse = 0x102030FFu;
    materials[1]->emissive = 0x0A0B0C0Du;
    materials[2]->ambient = 0x000000FFu;
    // From here subset 1 has no material and its additions start from black. The emissive colour
    // set on materials[1] above must therefore not show up in the results.
    instance->SetSubsetMaterial(1, nullptr);
    RunOne("shape.setMeshSubsetAdditionalDiffuse ( h, 0, 0.5, 0.5, 0.5 ) "
           "shape.setMeshSubsetAdditionalDiffuse ( h, 1, 0.5, 0.5, 0.5 )");
    // 200 + 127 saturates to 0xFF, 100 + 127 = 227 is 0xE3, and 0 + 127 is 0x7F.
    EXPECT_EQ(Record(0).diffuse, 0xFFE37FFFu);
    EXPECT_EQ(Record(1).diffuse, 0x7F7F7FFFu);
    EXPECT_EQ(Record(0).bits, GFXMaterialOverride::kBitDiffuse);

    // The whole mesh: each subset from its own material.
    RunOne("shape.setMeshAdditionalDiffuse ( h, 0, 0.1, 1 ) shape.setMeshAdditionalEmissive ( h, 0, 0, 0 ) "
           "shape.setMeshAdditionalAmbient ( h, 1, 0, 0 )");
    // The sum starts from the material again, not from the earlier override: red is back at 0xC8,
    // and green is 0x64 + 0x19 = 0x7D.
    EXPECT_EQ(Record(0).diffuse, 0xC87DFFFFu);
    EXPECT_EQ(Record(1).diffuse, 0x0019FFFFu);
    EXPECT_EQ(Record(2).diffuse, 0x1039FFFFu);
    // Adding nothing still writes a record, here opaque black, because the subset has no material.
    EXPECT_EQ(Record(1).emissive, 0x000000FFu);
    EXPECT_EQ(Record(2).ambient, 0xFF0000FFu);
}

// A map override is a resource pointer with its kind. Scripts pass the short name, such as
// 'Sparks', and read back the full one, 'Looks/Sparks'. The kinds seen here are 1 for a texture, 2
// for a texture clip, 3 for a render map, 4 for a movie and 5 for a pixel map.
TEST_F(AIScriptAPI_ShapeMaterialTest, MapOverridesByNameAndKind)
{
    Resource *sparks = Make(kResourceTextureClip, "Looks/Sparks");
    Resource *bumps = Make(kResourceTexture, "Looks/Bumps");
    Resource *wood = Make(kResourceTexture, "Looks/Wood");
    Resource *mirror = Make(kResourceRenderMap, "Looks/Mirror");
    Make(kResourcePixelMap, "Looks/Canvas");
    // Material 1 gets a texture and a render map, and material 2 a clip, so that the getters at
    // the end meet a different kind in each filled slot.
    materials[1]->SetEffectMap0Texture(static_cast<GFXTexture *>(wood));
    materials[1]->SetEffectMap1RenderMap(static_cast<GFXRenderMap *>(mirror));
    materials[2]->SetNormalMapTextureClip(static_cast<GFXTextureClip *>(sparks));
    materials[2]->SetEffectMap0Kind6(true);

    // The override names the clip; the material's own map stays.
    EXPECT_EQ(
        RunOne("shape.overrideMeshSubsetMaterialEffectMap0 ( h, 0, 'Sparks', shape.kMapTypeTextureClip ) "
               "trace ( shape.getMeshSubsetMaterialEffectMap0Override ( h, 0 ) ) "
               "trace ( shape.getMeshSubsetMaterialEffectMap0 ( h, 0 ) )"),
        "Looks/Sparks 2 | Looks/Film 4");
    // Index 0 of maps is effect map 0.
    EXPECT_EQ(Record(0).maps[0], sparks);

    // Without a kind a texture; the other slots' override getters give the name alone.
    EXPECT_EQ(RunOne("local count = function ( ... ) return arg.n end "
                     "shape.overrideMeshSubsetMaterialNormalMap ( h, 0, 'Bumps' ) "
                     "trace ( count ( shape.getMeshSubsetMaterialNormalMapOverride ( h, 0 ) ), "
                     "shape.getMeshSubsetMaterialNormalMapOverride ( h, 0 ) )"),
              "1 Looks/Bumps");
    EXPECT_EQ(Record(0).mapKinds[GFXMaterialOverride::kNormalMap], kMapTypeTexture);
    EXPECT_EQ(RunOne("shape.overrideMeshSubsetMaterialSpecularMap ( h, 0, 'Canvas', 5 ) "
                     "trace ( shape.getMeshSubsetMaterialSpecularMapOverride ( h, 0 ) ) "
                     "shape.overrideMeshSubsetMaterialSpecularMap ( h, 0, '', 3 ) "
                     "trace ( shape.getMeshSubsetMaterialSpecularMapOverride ( h, 0 ) )"),
              "Looks/Canvas | ");
    // After the second call the slot is empty again: the pointer is null and the kind is back at
    // 0, so no stale kind stays behind.
    EXPECT_EQ(Record(0).maps[GFXMaterialOverride::kSpecularMap], nullptr);
    EXPECT_EQ(Record(0).mapKinds[GFXMaterialOverride::kSpecularMap], 0);

    // A kind's low 8 bits: 0 changes nothing, 257 is a texture; a name of the wrong kind or
    // not found changes nothing either.
    RunOne("shape.overrideMeshMaterialEffectMap1 ( h, 'Bumps', 0 ) shape.overrideMeshMaterialEffectMap1 ( h, "
           "'Bumps', 6 ) shape.overrideMeshMaterialEffectMap1 ( h, 'Nothing', 1 )");
    // Goes by the number of records, since calls that change nothing need not have made any for
    // subsets 1 and 2.
    for (u32 i = 0; i < instance->GetMaterialOverrideCount(); ++i)
        EXPECT_EQ(Record(i).maps[GFXMaterialOverride::kEffectMap1], nullptr) << i;
    RunOne("shape.overrideMeshMaterialEffectMap1 ( h, 'Bumps', 257 )");
    // This call succeeds for the whole mesh, so now there must be a record for each subset; the
    // loop below relies on it.
    ASSERT_EQ(instance->GetMaterialOverrideCount(), 3u);
    for (u32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Record(i).maps[GFXMaterialOverride::kEffectMap1], bumps) << i;
        EXPECT_EQ(Record(i).mapKinds[GFXMaterialOverride::kEffectMap1], kMapTypeTexture) << i;
    }
    // A nil name removes the override from the whole mesh, and the getter then gives no name.
    EXPECT_EQ(RunOne("shape.overrideMeshMaterialEffectMap1 ( h, 'Mirror', shape.kMapTypeRenderMap ) "
                     "trace ( shape.getMeshSubsetMaterialEffectMap1Override ( h, 2 ) ) "
                     "shape.overrideMeshMaterialEffectMap1 ( h, nil ) "
                     "trace ( shape.getMeshSubsetMaterialEffectMap1Override ( h, 2 ) )"),
              "Looks/Mirror | ");

    // The materials' own maps by their kinds; effect map 0's device map is no map.
    EXPECT_EQ(RunOne("trace ( shape.getMeshSubsetMaterialEffectMap0 ( h, 1 ) ) "
                     "trace ( shape.getMeshSubsetMaterialEffectMap1 ( h, 1 ) ) "
                     "trace ( shape.getMeshSubsetMaterialNormalMap ( h, 2 ) ) "
                     "trace ( shape.getMeshSubsetMaterialEffectMap0 ( h, 2 ) ) "
                     "trace ( shape.getMeshSubsetMaterialSpecularMap ( h, 2 ) )"),
              "Looks/Wood 1 | Looks/Mirror 3 | Looks/Sparks 2 |  0 |  0");
}

// Scripts give rotation angles in degrees while the record keeps radians. A subset without a
// record reads the neutral transform, which for the scale is 1 1 and not zeros.
TEST_F(AIScriptAPI_ShapeMaterialTest, EffectMapUVTransforms)
{
    EXPECT_EQ(RunOne("shape.setMeshSubsetMaterialEffectMap0AdditionalUVRotation ( h, 0, 0.5, 0.5, 90 ) "
                     "trace ( shape.getMeshSubsetMaterialEffectMap0AdditionalUVRotation ( h, 0 ) ) "
                     "trace ( shape.getMeshSubsetMaterialEffectMap1AdditionalUVScale ( h, 7 ) )"),
              "0.5 0.5 90 | 1 1");
    // The angle is the third element; 90 degrees is pi / 2.
    EXPECT_NEAR(Record(0).effectMap0UVRotation[2], 1.5707963f, 1e-6f);

    // The cases write to the same record of subset 1 in turn. The third one also reads effect map
    // 0's offset, which must still be the 0.25 -2 of the first case, to show that the two maps are
    // kept apart.
    const struct
    {
        const char *code;
        const char *traced;
    } cases[] = {
        {"shape.setMeshSubsetMaterialEffectMap0AdditionalUVOffset ( h, 1, 0.25, -2 ) "
         "trace ( shape.getMeshSubsetMaterialEffectMap0AdditionalUVOffset ( h, 1 ) )",
         "0.25 -2"},
        {"shape.setMeshSubsetMaterialEffectMap0AdditionalUVScale ( h, 1, 3, 0.5 ) "
         "trace ( shape.getMeshSubsetMaterialEffectMap0AdditionalUVScale ( h, 1 ) )",
         "3 0.5"},
        {"shape.setMeshSubsetMaterialEffectMap1AdditionalUVOffset ( h, 1, 1, 2 ) "
         "trace ( shape.getMeshSubsetMaterialEffectMap1AdditionalUVOffset ( h, 1 ) ) "
         "trace ( shape.getMeshSubsetMaterialEffectMap0AdditionalUVOffset ( h, 1 ) )",
         "1 2 | 0.25 -2"},
        {"shape.setMeshSubsetMaterialEffectMap1AdditionalUVScale ( h, 1, 4, 5 ) "
         "trace ( shape.getMeshSubsetMaterialEffectMap1AdditionalUVScale ( h, 1 ) )",
         "4 5"},
        {"shape.setMeshSubsetMaterialEffectMap1AdditionalUVRotation ( h, 1, 0, 1, -45 ) "
         "trace ( shape.getMeshSubsetMaterialEffectMap1AdditionalUVRotation ( h, 1 ) )",
         "0 1 -45"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunOne(c.code), c.traced) << c.code;
    // The default record of subset 0's neighbours reads the neutral values.
    EXPECT_EQ(RunOne("trace ( shape.getMeshSubsetMaterialEffectMap1AdditionalUVScale ( h, 0 ) ) "
                     "trace ( shape.getMeshSubsetMaterialEffectMap1AdditionalUVRotation ( h, 0 ) )"),
              "1 1 | 0 0 0");
}

TEST_F(AIScriptAPI_ShapeMaterialTest, TheEffectMap0MovieOfASubset)
{
    MOVMovie *reel = static_cast<MOVMovie *>(Make(kResourceMovie, "Looks/Reel"));
    // Both movies start out playing, so a pause shows which of them the script call reached.
    film->Play();
    reel->Play();
    // The material's movie while the subset has no movie override.
    RunOne("shape.pauseMeshSubsetMaterialEffectMap0Movie ( h, 0 )");
    EXPECT_TRUE(film->IsPaused());
    // Playing again, so that the next pause can be seen to miss this movie.
    film->Play();

    // A movie override is the subset's movie, even beside the material's own movie.
    RunOne("shape.overrideMeshSubsetMaterialEffectMap0 ( h, 0, 'Reel', shape.kMapTypeMovie ) "
           "shape.pauseMeshSubsetMaterialEffectMap0Movie ( h, 0 )");
    EXPECT_TRUE(reel->IsPaused());
    EXPECT_FALSE(film->IsPaused());
    RunOne("shape.playMeshSubsetMaterialEffectMap0Movie ( h, 0 )");
    EXPECT_FALSE(reel->IsPaused());
    // Stopping leaves the movie paused with the rewind flag set, which is what tells it apart from
    // a plain pause.
    RunOne("shape.stopMeshSubsetMaterialEffectMap0Movie ( h, 0 )");
    EXPECT_TRUE(reel->IsPaused());
    EXPECT_TRUE(reel->HasFlag(MOVMovie::kFlagRewind));
    EXPECT_FALSE(film->IsPaused());
    // The exact progress is not fixed, so the test asks for 0 or more; -1 is the answer for a
    // subset without a movie.
    EXPECT_EQ(RunOne("local p = shape.getMeshSubsetMaterialEffectMap0MoviePlaybackProgress ( h, 0 ) "
                     "local b = shape.getMeshSubsetMaterialEffectMap0MovieBufferingProgress ( h, 0 ) "
                     "local c = shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor ( h, 0 ) "
                     "trace ( p >= 0, b >= 0, c >= 0 )"),
              "true true true");

    // Colour keying: magenta with tolerance byte 25 (0.1 x 255), off below 0.
    RunOne("shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor ( h, 0, 1, 0, 1, 0.1 )");
    // The keying goes to the override's movie and leaves the material's own movie alone.
    EXPECT_TRUE(reel->HasFlag(MOVMovie::kFlagTransparentColor));
    EXPECT_FALSE(film->HasFlag(MOVMovie::kFlagTransparentColor));
    // The negative tolerance clears the flag again, which also gives the last check of this test a
    // clean start.
    RunOne("shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor ( h, 0, 1, 0, 1, -1 )");
    EXPECT_FALSE(reel->HasFlag(MOVMovie::kFlagTransparentColor));

    // Without a material entry nothing happens, even with a movie override; a subset whose
    // override and material show no movie has none either.
    reel->Play();
    instance->SetSubsetMaterial(0, nullptr);
    // The first three -1 come from subset 0, which has a movie override but no material. The last
    // comes from subset 1, which has a material but no movie.
    EXPECT_EQ(RunOne("shape.pauseMeshSubsetMaterialEffectMap0Movie ( h, 0 ) "
                     "shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor ( h, 0, 1, 0, 1, 0.1 ) "
                     "trace ( shape.getMeshSubsetMaterialEffectMap0MoviePlaybackProgress ( h, 0 ), "
                     "shape.getMeshSubsetMaterialEffectMap0MovieBufferingProgress ( h, 0 ), "
                     "shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor ( h, 0 ), "
                     "shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor ( h, 1 ) )"),
              "-1 -1 -1 -1");
    EXPECT_FALSE(reel->IsPaused());
    EXPECT_FALSE(reel->HasFlag(MOVMovie::kFlagTransparentColor));
}
