// Materials: defaults, map slots and their kind bits, the texture to bind, referenced
// resources, the material file at every version, damaged files and allocation failures.
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

#include <cstring>
#include <functional>

#include "EngineCore/LowLevel/Core/TestFileBytes.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace
{
// A wave as the file holds it.
FileBytes &Wave(FileBytes &f, u32 type, f32 base, f32 amplitude, f32 phase, f32 frequency)
{
    // Appends the five fields in file order and returns the same builder, so that calls can be
    // chained.
    return f.U32(type).F32(base).F32(amplitude).F32(phase).F32(frequency);
}

// Compares field by field, because IsEqual on materials does not look inside the records. Floats
// are compared exactly: they are stored as 32-bit values and must come back unchanged.
void ExpectSameTexGen(const GFXTexGen &a, const GFXTexGen &b)
{
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.animationBits, b.animationBits);
    for (u32 i = 0; i < GFXTexGen::kWaveCount; ++i)
    {
        EXPECT_EQ(a.waves[i].type, b.waves[i].type) << i;
        EXPECT_EQ(a.waves[i].base, b.waves[i].base) << i;
        EXPECT_EQ(a.waves[i].amplitude, b.waves[i].amplitude) << i;
        EXPECT_EQ(a.waves[i].phase, b.waves[i].phase) << i;
        EXPECT_EQ(a.waves[i].frequency, b.waves[i].frequency) << i;
    }
}

// Shorthands for making, loading and writing materials. Named creates a resource in memory without
// a file, while LoadMaterial asks the factory for one by name and so goes through the file. Each
// returns a reference that the test has to release itself.
class GFXMaterialTest : public TextureFixture
{
  protected:
    ResourceFactory *factory() { return kernel->GetResourceFactory(); }
    template <typename T> T *Named(u32 type, const char *name)
    {
        // The cast is unchecked, so the type constant and T have to belong together.
        return static_cast<T *>(factory()->CreateResource(type, String(name)));
    }
    GFXMaterial *NewMaterial(const char *name = "Mat") { return Named<GFXMaterial>(kResourceMaterial, name); }
    GFXMaterial *LoadMaterial(const char *name)
    {
        return static_cast<GFXMaterial *>(factory()->GetResource(kResourceMaterial, String(name)));
    }
    bool WriteMaterial(const char *name, const std::string &body, u8 version)
    {
        // The body is everything after the header. The version goes into the header alone, so the
        // caller must lay out the body to match it.
        return WriteData(std::string("Resources/Materials/") + name + ".mat", Header("NcX", version) + body);
    }
    // The fields every version reads: flags, the four colours.
    static FileBytes FlagsAndColours(FileBytes f, u32 flags)
    {
        // The colours follow in the order emissive, ambient, diffuse, specular. Their bytes all
        // differ, so swapped colours or channels would show. The builder is taken by value, which
        // lets a caller pass a temporary that already holds the fields before the flags.
        return f.U32(flags).Colour(0x10203040).Colour(0x50607080).Colour(0x90A0B0C0).Colour(0xD0E0F0FF);
    }
};
} // namespace

TEST_F(GFXMaterialTest, NewMaterialDefaults)
{
    GFXMaterial *m = NewMaterial();
    // These two words, 0x20 and 1, are the base that the map tests below combine with their kind
    // bits.
    EXPECT_EQ(m->GetFlags1(), 0x20u);
    EXPECT_EQ(m->GetFlags2(), 1u);
    EXPECT_EQ(m->addressingMode, 0);
    EXPECT_EQ(m->filteringMode, 1);
    EXPECT_EQ(m->blendingMode, 1);
    EXPECT_EQ(m->sortPriority, 127);
    EXPECT_EQ(m->shininess, 128);
    EXPECT_EQ(m->opacity, 255);
    EXPECT_EQ(m->opacityThreshold, 0);
    EXPECT_EQ(m->emissive, 0x000000FFu);
    EXPECT_EQ(m->specular, 0x000000FFu);
    EXPECT_EQ(m->ambient, 0x3F3F3FFFu);
    EXPECT_EQ(m->diffuse, 0x7F7F7FFFu);
    EXPECT_EQ(m->fifthColor, 0u);
    EXPECT_EQ(m->effectIntensity, 1.0f);
    for (f32 p : m->floatParameters)
        EXPECT_EQ(p, 1.0f);
    EXPECT_EQ(m->floatParameter4, 1.0f);
    EXPECT_TRUE(m->HasFlag(Resource::kFlagSavable));
    for (u32 slot = 0; slot < GFXMaterial::kSlotCount; ++slot)
        EXPECT_EQ(m->GetMap(slot), nullptr);
    EXPECT_EQ(m->GetEffectMap0(0.0f), nullptr);
    // A material equals itself, and comparing with null is allowed and gives false.
    EXPECT_TRUE(m->IsEqual(m));
    EXPECT_FALSE(m->IsEqual(nullptr));

    // The setters of single fields and bits.
    m->SetLightingMode(2);
    EXPECT_EQ(m->GetFlags1() & GFXMaterial::kFlagPerPixelLighting, (u32)GFXMaterial::kFlagPerPixelLighting);
    m->SetLightingMode(1);
    EXPECT_EQ(m->GetFlags1() & GFXMaterial::kFlagPerPixelLighting, 0u);
    // The field is two bits wide. Going from 3 to 1 must give 0x10000000, which works only if the
    // setter clears both bits before it writes.
    m->SetAlphaField(3);
    EXPECT_EQ(m->GetFlags1() & 0x30000000u, 0x30000000u);
    m->SetAlphaField(1);
    EXPECT_EQ(m->GetFlags1() & 0x30000000u, 0x10000000u);
    m->SetHighBits(true);
    EXPECT_EQ(m->GetFlags1() & 0xC0000000u, 0xC0000000u);
    m->SetHighBits(false);
    EXPECT_EQ(m->GetFlags1() & 0xC0000000u, 0x40000000u) << "false clears the highest bit alone";
    // The index picks the field: 0 is the effect intensity and 4 is the separate fourth parameter.
    m->SetParameter(0, 0.25f);
    m->SetParameter(4, 3.0f);
    EXPECT_EQ(m->effectIntensity, 0.25f);
    EXPECT_EQ(m->floatParameter4, 3.0f);
    m->Release();
}

TEST_F(GFXMaterialTest, EachMapSetterKeepsOneKindBitPerSlot)
{
    GFXTexture *texture = Named<GFXTexture>(kResourceTexture, "T");
    GFXTextureClip *clip = Named<GFXTextureClip>(kResourceTextureClip, "C");
    GFXRenderMap *render = Named<GFXRenderMap>(kResourceRenderMap, "R");
    GFXPixelMap *pixel = Named<GFXPixelMap>(kResourcePixelMap, "P");
    MOVMovie *movie = Named<MOVMovie>(kResourceMovie, "M");
    typedef std::function<void(GFXMaterial *)> Setter;
    // One row per setter: the resource, its slot and the kind bit it must leave in the first or
    // second flag word. The bits are scattered over both words, so a setter has to clear the other
    // kinds of its slot in both.
    const struct
    {
        Setter set;
        Resource *resource;
        u32 slot, flags1, flags2;
    } cases[] = {
        {[&](GFXMaterial *m) { m->SetEffectMap0Texture(texture); }, texture, 0, 0x1, 0},
        {[&](GFXMaterial *m) { m->SetEffectMap0TextureClip(clip); }, clip, 0, 0x20000, 0},
        {[&](GFXMaterial *m) { m->SetEffectMap0RenderMap(render); }, render, 0, 0x2000000, 0},
        {[&](GFXMaterial *m) { m->SetEffectMap0PixelMap(pixel); }, pixel, 0, 0, 0x2},
        {[&](GFXMaterial *m) { m->SetEffectMap0Movie(movie); }, movie, 0, 0x8000000, 0},
        {[&](GFXMaterial *m) { m->SetEffectMap1Texture(texture); }, texture, 1, 0x2, 0},
        {[&](GFXMaterial *m) { m->SetEffectMap1TextureClip(clip); }, clip, 1, 0x40000, 0},
        {[&](GFXMaterial *m) { m->SetEffectMap1RenderMap(render); }, render, 1, 0x4000000, 0},
        {[&](GFXMaterial *m) { m->SetEffectMap1PixelMap(pixel); }, pixel, 1, 0, 0x8},
        {[&](GFXMaterial *m) { m->SetEffectMap1Movie(movie); }, movie, 1, 0, 0x4},
        {[&](GFXMaterial *m) { m->SetNormalMapTexture(texture); }, texture, 2, 0x4, 0},
        {[&](GFXMaterial *m) { m->SetNormalMapTextureClip(clip); }, clip, 2, 0x100000, 0},
        {[&](GFXMaterial *m) { m->SetSpecularMapTexture(texture); }, texture, 3, 0x8, 0},
        {[&](GFXMaterial *m) { m->SetSpecularMapTextureClip(clip); }, clip, 3, 0x200000, 0},
    };
    // Every kind after every other kind in the same slot: one bit, one reference.
    for (const auto &first : cases)
        for (const auto &second : cases)
        {
            // Maps in different slots do not displace each other, so only pairs within a slot
            // matter: 25 each for the two effect maps and 4 each for the normal and specular maps.
            if (first.slot != second.slot)
                continue;
            GFXMaterial *m = NewMaterial();
            first.set(m);
            second.set(m);
            // The default bits must survive, and no bit of the first map may remain.
            EXPECT_EQ(m->GetFlags1(), 0x20u | second.flags1);
            EXPECT_EQ(m->GetFlags2(), 1u | second.flags2);
            EXPECT_EQ(m->GetMap(second.slot), second.resource);
            EXPECT_EQ(m->GetMapType(second.slot), second.resource->GetType());
            // One reference is the test's and one is the material's. This also covers the pairs
            // where the same setter runs twice.
            EXPECT_EQ(second.resource->GetRefCount(), 2u);
            if (first.resource != second.resource)
            {
                EXPECT_EQ(first.resource->GetRefCount(), 1u) << "the replaced map is released";
            }
            // Releasing the material must drop the reference it holds on the map.
            m->Release();
            EXPECT_EQ(second.resource->GetRefCount(), 1u);
        }

    // Kind 6 empties effect map 0; a null map empties its slot.
    GFXMaterial *m = NewMaterial();
    m->SetEffectMap0Texture(texture);
    // Kind 6 has no resource, just bit 0x10 of the second flag word, which gives 0x11 together
    // with the default 1.
    m->SetEffectMap0Kind6(true);
    EXPECT_EQ(m->GetMap(0), nullptr);
    EXPECT_EQ(m->GetFlags1(), 0x20u);
    EXPECT_EQ(m->GetFlags2(), 0x11u);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    EXPECT_EQ(m->GetEffectMap0(0.0f), nullptr);
    m->SetEffectMap0Texture(texture);
    EXPECT_EQ(m->GetFlags2(), 1u) << "a map clears kind 6";
    m->SetEffectMap0Kind6(true);
    m->SetEffectMap0Kind6(false);
    EXPECT_EQ(m->GetFlags2(), 1u);
    // The second call passes the map that the slot already holds. Releasing the old map and taking
    // the new one must end with exactly one reference for the slot.
    m->SetNormalMapTexture(texture);
    m->SetNormalMapTexture(texture);
    EXPECT_EQ(texture->GetRefCount(), 2u) << "setting the map a slot holds keeps one reference";
    m->SetNormalMapTexture(nullptr);
    EXPECT_EQ(m->GetFlags1(), 0x20u);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    m->Release();
    for (Resource *r :
         {(Resource *)texture, (Resource *)clip, (Resource *)render, (Resource *)pixel, (Resource *)movie})
        r->Release();
}

TEST_F(GFXMaterialTest, MapsGiveTheTextureToBind)
{
    GFXTexture *texture = Named<GFXTexture>(kResourceTexture, "T");
    GFXTexture *frames[2] = {Named<GFXTexture>(kResourceTexture, "F0"),
                             Named<GFXTexture>(kResourceTexture, "F1")};
    GFXTextureClip *clip = Named<GFXTextureClip>(kResourceTextureClip, "C");
    clip->AddFrame(frames[0]);
    clip->AddFrame(frames[1]);
    GFXRenderMap *render = Named<GFXRenderMap>(kResourceRenderMap, "R");
    GFXPixelMap *pixel = Named<GFXPixelMap>(kResourcePixelMap, "P");
    MOVMovie *movie = Named<MOVMovie>(kResourceMovie, "M");
    GFXMaterial *m = NewMaterial();

    m->SetEffectMap0Texture(texture);
    // A plain texture does not depend on the time passed in.
    EXPECT_EQ(m->GetEffectMap0(5.0f), texture);
    m->SetEffectMap0TextureClip(clip);
    // For a clip the time chooses the frame: 0.25 still shows the first of the two and 0.75 the
    // second.
    EXPECT_EQ(m->GetEffectMap0(0.25f), frames[0]);
    EXPECT_EQ(m->GetEffectMap0(0.75f), frames[1]);
    m->SetEffectMap0RenderMap(render);
    // Checked first, because the comparison that follows would also pass if both sides were null.
    ASSERT_NE(render->GetTexture(), nullptr);
    EXPECT_EQ(m->GetEffectMap0(0.0f), render->GetTexture());
    m->SetEffectMap0PixelMap(pixel);
    ASSERT_NE(pixel->GetTexture(), nullptr);
    EXPECT_EQ(m->GetEffectMap0(0.0f), pixel->GetTexture());
    // A movie with no file open has no texture yet: the slot gives what the movie gives.
    m->SetEffectMap0Movie(movie);
    EXPECT_EQ(m->GetEffectMap0(0.0f), movie->GetTexture());
    m->SetEffectMap1TextureClip(clip);
    EXPECT_EQ(m->GetEffectMap1(0.75f), frames[1]);
    // Normal and specular clips give their first frame.
    m->SetNormalMapTextureClip(clip);
    m->SetSpecularMapTexture(texture);
    // No time is passed to these getters, so a clip in either slot cannot animate.
    EXPECT_EQ(m->GetNormalMap(), frames[0]);
    EXPECT_EQ(m->GetSpecularMap(), texture);

    // The textures of a texture map and of a clip's frames are the material's references.
    m->SetEffectMap0Texture(texture);
    // With slot 1 empty the material holds T, the clip C and T again. Asking for textures alone
    // still looks inside the clip: T, F0 and F1, with the second T left out.
    m->SetEffectMap1Texture(nullptr);
    ResourceReferenceList list;
    ASSERT_TRUE(m->GetReferencedResources(kResourceTexture, list, false));
    ASSERT_EQ(list.count, 3u);
    const char *names[] = {"T", "F0", "F1"};
    for (u32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(list.items[i].type, kResourceTexture);
        EXPECT_STREQ(list.items[i].name.GetBuffer(), names[i]);
    }
    ResourceReferenceList all;
    ASSERT_TRUE(m->GetReferencedResources(Resource::kAllTypes, all, false));
    EXPECT_EQ(all.count, 4u) << "T, C, F0 and F1; the specular T is listed already";
    ResourceReferenceList modified;
    // With the last argument true only modified resources are listed, and false is returned when
    // there are none.
    EXPECT_FALSE(m->GetReferencedResources(Resource::kAllTypes, modified, true));
    // F1 is reached only through the clip, so finding it shows that the modified filter is applied
    // to the frames as well as to the maps.
    frames[1]->SetModified(true);
    ASSERT_TRUE(m->GetReferencedResources(Resource::kAllTypes, modified, true));
    ASSERT_EQ(modified.count, 1u);
    EXPECT_STREQ(modified.items[0].name.GetBuffer(), "F1");

    m->Release();
    for (Resource *r : {(Resource *)texture, (Resource *)frames[0], (Resource *)frames[1], (Resource *)clip,
                        (Resource *)render, (Resource *)pixel, (Resource *)movie})
        r->Release();
}

TEST_F(GFXMaterialTest, SavedFileFollowsTheLayoutAndLoadsBackEqual)
{
    // The name carries a prefix that is not written to the file, where the texture appears as
    // plain "Wood".
    GFXTexture *wood = Named<GFXTexture>(kResourceTexture, "@@ImPOrT@@Wood");
    GFXTexture *bumps = Named<GFXTexture>(kResourceTexture, "Bumps");
    GFXTextureClip *fire = Named<GFXTextureClip>(kResourceTextureClip, "Fire");
    GFXMaterial *m = NewMaterial("Mat");
    m->SetEffectMap0Texture(wood);
    m->SetEffectMap1TextureClip(fire);
    m->SetNormalMapTexture(bumps);
    m->SetTwoSided(true);
    m->SetMaterialFlag2(GFXMaterial::kFlag2Spare, true);
    m->blendingMode = 5;
    m->effectIntensity = 0.5f;
    m->floatParameters[0] = 2.0f;
    m->floatParameters[1] = 3.0f;
    m->floatParameters[2] = 4.0f;
    m->floatParameter4 = 6.0f;
    m->byteParameter = 9;
    m->emissive = 0x11223344;
    m->ambient = 0x55667788;
    m->diffuse = 0x99AABBCC;
    m->specular = 0xDDEEFF00;
    m->fifthColor = 0x01020304;
    m->shininess = 10;
    m->opacity = 20;
    m->sortPriority = 30;
    m->spareByte = 40;
    m->opacityThreshold = 50;
    m->addressingMode = 1;
    m->filteringMode = 2;
    ASSERT_TRUE(m->GetOrCreateTexGen());
    GFXTexGen *gen = m->GetTexGen(0);
    // Every wave gets its own type and base, 1 and 10, then 2 and 20 and so on, so any change of
    // order in the file is visible.
    gen->mode = 3;
    gen->animationBits = GFXTexGen::kAnimateOffsetU | GFXTexGen::kAnimateScaleV;
    // Memory order: scale U, scale V, offset U, offset V, spare.
    for (u32 i = 0; i < GFXTexGen::kWaveCount; ++i)
        gen->waves[i] = WaveFunction{i + 1, 10.0f * (i + 1), 0.5f, 0.25f, 2.0f};
    // Puts an empty file into the materials folder first, so that the folder is there when Save
    // writes into it.
    ASSERT_TRUE(WriteData("Resources/Materials/folder", ""));
    ASSERT_TRUE(m->Save());
    EXPECT_FALSE(m->IsModified());

    // In this order: the default bit, two-sided, a texture in effect map 0, a clip in effect map
    // 1, a texture as normal map, and a generation record for effect map 0. The second word, 0x21,
    // is the default 1 with the spare bit.
    const u32 flags1 = 0x20 | 0x80 | 0x1 | 0x40000 | 0x4 | 0x100;
    FileBytes f;
    f.Byte(5).F32(0.5f).F32(2.0f).F32(3.0f).F32(4.0f).U32(flags1).U32(0x21);
    f.Colour(0x11223344).Colour(0x55667788).Colour(0x99AABBCC).Colour(0xDDEEFF00);
    // Shininess, opacity, sort priority, spare byte, threshold, byte parameter, fourth parameter,
    // addressing mode and filtering mode. All the values set above differ where two neighbours
    // could be mistaken for each other.
    f.Byte(10).Byte(20).Byte(30).Byte(40).Byte(50).Byte(9).F32(6.0f).Byte(1).Byte(2);
    // Names follow in slot order. An empty slot writes nothing, so a reader needs the flag words
    // to know which names to expect.
    f.Text("Wood").Text("Fire").Text("Bumps");
    f.Byte(3).Byte(GFXTexGen::kAnimateOffsetU | GFXTexGen::kAnimateScaleV);
    // The file holds the offsets before the scales, while memory holds the scales first. Memory
    // waves 2, 3, 0, 1, 4 are therefore written in that order.
    for (u32 index : {2u, 3u, 0u, 1u, 4u})
        Wave(f, index + 1, 10.0f * (index + 1), 0.5f, 0.25f, 2.0f);
    f.Colour(0x01020304);
    EXPECT_EQ(ReadData("Resources/Materials/Mat.mat"), Header("NcX", 20) + f.bytes);

    // The generation record reads back in memory order; the rest compares equal once the
    // maps are the same resources (Wood was saved without its prefix, so it is another).
    ASSERT_TRUE(WriteData("Resources/Materials/Copy.mat", ReadData("Resources/Materials/Mat.mat")));
    // Made before the load, so that the name "Wood" in the file resolves to this texture although
    // there is no image file for it.
    GFXTexture *plainWood = Named<GFXTexture>(kResourceTexture, "Wood");
    GFXMaterial *copy = LoadMaterial("Copy");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetTexGen(0), nullptr);
    EXPECT_EQ(copy->GetTexGen(1), nullptr);
    ExpectSameTexGen(*copy->GetTexGen(0), *gen);
    EXPECT_EQ(copy->GetEffectMap0(0.0f), plainWood);
    EXPECT_FALSE(copy->IsEqual(m)) << "other records and another effect map 0";
    m->SetEffectMap0Texture(plainWood);
    // The contents were just shown to match, so this result means that IsEqual compares the
    // records by address. Two materials that each own a record are never equal.
    EXPECT_FALSE(copy->IsEqual(m)) << "the records are other blocks";
    m->Reload();
    EXPECT_EQ(m->GetTexGen(0) != nullptr, true);
    copy->Release();

    // Without generation records a round trip is equal.
    GFXMaterial *plain = NewMaterial("Plain");
    plain->SetEffectMap0Texture(plainWood);
    plain->SetSpecularMapTextureClip(fire);
    plain->SetEffectMap0Kind6(false);
    plain->diffuse = 0x12345678;
    // 0.3 has no exact binary form, but the stored 32 bits are the same, so exact equality still
    // holds after the round trip.
    plain->effectIntensity = 0.3f;
    plain->blendingMode = 7;
    ASSERT_TRUE(plain->Save());
    ASSERT_TRUE(WriteData("Resources/Materials/PlainCopy.mat", ReadData("Resources/Materials/Plain.mat")));
    GFXMaterial *plainCopy = LoadMaterial("PlainCopy");
    ASSERT_NE(plainCopy, nullptr);
    EXPECT_TRUE(plainCopy->IsEqual(plain));
    EXPECT_FALSE(plainCopy->IsModified());
    // A change in the lowest bit of one colour is enough to make the two unequal.
    plainCopy->diffuse = 0x12345679;
    EXPECT_FALSE(plainCopy->IsEqual(plain));
    plainCopy->Release();
    plain->Release();

    m->Release();
    for (Resource *r : {(Resource *)wood, (Resource *)plainWood, (Resource *)bumps, (Resource *)fire})
        r->Release();
}

TEST_F(GFXMaterialTest, OlderFilesReadTheFieldsOfTheirVersion)
{
    // Version 11: shininess and opacity from floats, the sort priority, but no spare byte
    // or threshold: the bytes after the priority are the addressing and filtering modes.
    FileBytes v11 = FlagsAndColours(FileBytes().Byte(4), 0x80);
    // Floats become bytes by scaling with 255, cutting off the fraction and limiting the result:
    // 0.5 gives 127.5 and so 127, while 1.5 is held at 255.
    v11.F32(0.5f).F32(1.5f).Byte(33).Byte(1).Byte(2);
    ASSERT_TRUE(WriteMaterial("V11", v11.bytes, 11));
    GFXMaterial *m = LoadMaterial("V11");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->blendingMode, 4);
    EXPECT_EQ(m->shininess, 127);
    EXPECT_EQ(m->opacity, 255);
    EXPECT_EQ(m->sortPriority, 33);
    EXPECT_EQ(m->spareByte, 0);
    EXPECT_EQ(m->opacityThreshold, 0);
    EXPECT_EQ(m->addressingMode, 1);
    EXPECT_EQ(m->filteringMode, 2);
    // The file has only 0x80. Version 11 adds 0x20, which gives 0xA0.
    EXPECT_EQ(m->GetFlags1(), 0xA0u) << "depth write forced on";
    EXPECT_EQ(m->ambient, 0x50607080u);
    EXPECT_EQ(m->specular, 0xD0E0F0FFu);
    m->Release();

    // Versions 15 and 19 with blending mode 3 and intensity 0.4: only 19 keeps it.
    for (u8 version : {15, 19})
    {
        // From version 15 on the shown files carry the intensity and three more floats after the
        // blending byte, and bytes instead of floats for shininess and opacity.
        FileBytes f = FlagsAndColours(FileBytes().Byte(3).F32(0.4f).F32(1).F32(2).F32(3), 0);
        f.Byte(1).Byte(2).Byte(3).Byte(4).Byte(5);
        // The byte parameter arrived one version after the fourth float but stands before it in
        // the file, so the order of reading is not the order of the versions.
        if (version >= 17)
            f.Byte(6);
        if (version >= 16)
            f.F32(7.0f);
        f.Byte(0).Byte(1);
        if (version >= 18)
            f.Colour(0xAABBCCDD);
        const std::string name = "V" + std::to_string(version);
        ASSERT_TRUE(WriteMaterial(name.c_str(), f.bytes, version));
        m = LoadMaterial(name.c_str());
        ASSERT_NE(m, nullptr) << (int)version;
        // At version 15 the stored 0.4 is read but replaced by 1 for this blending mode. The later
        // fields still have to line up after it.
        EXPECT_FLOAT_EQ(m->effectIntensity, version == 15 ? 1.0f : 0.4f);
        EXPECT_EQ(m->floatParameters[2], 3.0f);
        EXPECT_EQ(m->opacityThreshold, 5);
        EXPECT_EQ(m->byteParameter, version >= 17 ? 6 : 0);
        EXPECT_EQ(m->floatParameter4, version >= 16 ? 7.0f : 1.0f);
        EXPECT_EQ(m->fifthColor, version >= 18 ? 0xAABBCCDDu : 0u);
        EXPECT_EQ(m->GetFlags1(), 0u) << "no depth write forced after version 11";
        EXPECT_EQ(m->GetFlags2(), 1u) << "flags2 only from version 20";
        m->Release();
    }
    // Blending mode 5 keeps its intensity at any version.
    FileBytes five = FlagsAndColours(FileBytes().Byte(5).F32(0.4f).F32(1).F32(1).F32(1), 0);
    // Version 16 has the fourth float but no byte parameter yet, so the float directly follows the
    // five bytes.
    five.Byte(1).Byte(2).Byte(3).Byte(4).Byte(5).F32(1.0f).Byte(0).Byte(1);
    ASSERT_TRUE(WriteMaterial("Five", five.bytes, 16));
    m = LoadMaterial("Five");
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->effectIntensity, 0.4f);
    m->Release();

    // Version 7: blending byte 2 is mode 3; its generation record has waves only.
    FileBytes v7 = FlagsAndColours(FileBytes().Byte(2), 0x100);
    // Shininess 0, opacity 0.25 * 255 = 63.75 cut to 63, then the two modes. There is no sort
    // priority between them at this version.
    v7.F32(0.0f).F32(0.25f).Byte(0).Byte(1);
    // Base and type carry the position in the file. Offset U is first and reads 0, scale U is
    // third and reads 2, and the spare wave is last with type 4. The record has no mode byte, so
    // its mode stays 0.
    for (u32 i = 0; i < 5; ++i)
        Wave(v7, i, (f32)i, 0, 0, 0);
    ASSERT_TRUE(WriteMaterial("V7", v7.bytes, 7));
    m = LoadMaterial("V7");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->blendingMode, 3);
    EXPECT_EQ(m->shininess, 0);
    EXPECT_EQ(m->opacity, 63);
    ASSERT_NE(m->GetTexGen(0), nullptr);
    EXPECT_EQ(m->GetTexGen(0)->mode, 0);
    EXPECT_EQ(m->GetTexGen(0)->waves[GFXTexGen::kOffsetU].base, 0.0f);
    EXPECT_EQ(m->GetTexGen(0)->waves[GFXTexGen::kScaleU].base, 2.0f);
    EXPECT_EQ(m->GetTexGen(0)->waves[GFXTexGen::kSpare].type, 4u);
    m->Release();

    // Version 5 reads the obsolete word and takes blending mode 1; version 3 has no
    // addressing or filtering modes.
    for (u8 version : {5, 3})
    {
        // The obsolete word stands where later versions keep the blending byte. It is not a valid
        // mode, so the result of 1 shows that it was skipped.
        FileBytes f = FlagsAndColours(FileBytes().U32(0xDEADBEEF), 0);
        f.F32(1.0f).F32(0.0f);
        // The stored modes 1 and 0 are the reverse of the defaults 0 and 1, which tells a value
        // that was read from one that was left alone.
        if (version >= 4)
            f.Byte(1).Byte(0);
        const std::string name = "Old" + std::to_string(version);
        ASSERT_TRUE(WriteMaterial(name.c_str(), f.bytes, version));
        m = LoadMaterial(name.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->blendingMode, 1);
        EXPECT_EQ(m->shininess, 255);
        EXPECT_EQ(m->opacity, 0);
        EXPECT_EQ(m->addressingMode, version >= 4 ? 1 : 0);
        EXPECT_EQ(m->filteringMode, version >= 4 ? 0 : 1);
        EXPECT_EQ(m->sortPriority, 127);
        m->Release();
    }
}

TEST_F(GFXMaterialTest, MapNamesResolveBelowTheFolderAndMissingMapsEmptyTheirSlot)
{
    std::string tga(18, '\0');
    // The smallest useful image: an uncompressed true-colour TGA header of 18 bytes for 1 by 1
    // pixel at 24 bits, followed by three bytes for that pixel.
    tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 24;
    ASSERT_TRUE(WriteData("Sets/Resources/Textures/Stone.tga", tga + "abc"));
    // The first word asks for a texture in effect map 0, a render map in effect map 1 and a clip
    // as normal map. The second adds a pixel map in effect map 0 and a movie in effect map 1, so
    // both effect maps are named twice.
    FileBytes f =
        FileBytes().Byte(1).F32(1).F32(1).F32(1).F32(1).U32(0x1 | 0x4000000 | 0x100000).U32(0x1 | 0x2 | 0x4);
    f.Colour(0)
        .Colour(0)
        .Colour(0)
        .Colour(0)
        .Byte(1)
        .Byte(2)
        .Byte(3)
        .Byte(4)
        .Byte(5)
        .Byte(6)
        .F32(1)
        .Byte(0)
        .Byte(1);
    // Effect map 0 has two kinds in this file: a texture that loads, then a pixel map that
    // does not; each name is read whatever the other loads do.
    f.Text("Stone").Text("Canvas").Text("Mirror").Text("Film").Text("Clip").Colour(0x0A0B0C0D);
    ASSERT_TRUE(WriteData("Sets/Resources/Materials/Wall.mat", Header("NcX", 20) + f.bytes));
    log.Clear();
    // "Sets/Wall" stands for Sets/Resources/Materials/Wall.mat: the resource folders are put
    // between the name's folder and its last part.
    GFXMaterial *m = LoadMaterial("Sets/Wall");
    ASSERT_NE(m, nullptr) << "missing maps do not fail the load";
    for (const char *line : {"Could not load pixel map : 'Canvas'", "Could not load render map : 'Mirror'",
                             "Could not load movie : 'Film'", "Could not load texture clip : 'Clip'"})
        EXPECT_TRUE(log.Logged(kLogLoadSave, line)) << line;
    EXPECT_EQ(m->GetMap(0), nullptr) << "the pixel map that failed emptied the slot";
    EXPECT_EQ(m->GetMap(1), nullptr);
    EXPECT_EQ(m->GetMap(2), nullptr);
    // Bit 0x20 is masked out, so the check is only that no kind bit is left for a map that is not
    // there.
    EXPECT_EQ(m->GetFlags1() & ~0x20u, 0u);
    EXPECT_EQ(m->GetFlags2(), 1u);
    // This colour comes after all five names, so it is right only if every name was consumed,
    // including those whose maps failed.
    EXPECT_EQ(m->fifthColor, 0x0A0B0C0Du) << "the fields after the names are in place";
    m->Release();

    // A texture that loads lands in its slot, named below the material's folder.
    FileBytes one = FileBytes().Byte(1).F32(1).F32(1).F32(1).F32(1).U32(0x1).U32(1);
    one.Colour(0)
        .Colour(0)
        .Colour(0)
        .Colour(0)
        .Byte(1)
        .Byte(2)
        .Byte(3)
        .Byte(4)
        .Byte(5)
        .Byte(6)
        .F32(1)
        .Byte(0)
        .Byte(1);
    one.Text("Stone").Colour(0);
    ASSERT_TRUE(WriteData("Sets/Resources/Materials/Floor.mat", Header("NcX", 20) + one.bytes));
    // The same body in the root folder. No Stone texture exists there, and the one below Sets must
    // not be found in its place.
    ASSERT_TRUE(WriteData("Resources/Materials/Lost.mat", Header("NcX", 20) + one.bytes));
    m = LoadMaterial("Sets/Floor");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->GetEffectMap0(0.0f), nullptr);
    EXPECT_STREQ(m->GetEffectMap0(0.0f)->GetName().GetBuffer(), "Sets/Stone");
    EXPECT_EQ(m->GetEffectMap0(0.0f)->GetWidth(), 1);
    // A reload starts from the material's full name, and the short name "Stone" must still be
    // resolved below Sets and not in the root folder.
    ASSERT_TRUE(m->Reload());
    EXPECT_STREQ(m->GetEffectMap0(0.0f)->GetName().GetBuffer(), "Sets/Stone") << "reload reads in its folder";
    m->Release();
    log.Clear();
    m = LoadMaterial("Lost");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Could not load texture : 'Stone'"));
    EXPECT_EQ(m->GetMap(0), nullptr);
    m->Release();
}

TEST_F(GFXMaterialTest, DamagedFilesAreRefused)
{
    GFXMaterial *m = NewMaterial("Whole");
    GFXTexture *t = Named<GFXTexture>(kResourceTexture, "T");
    m->SetEffectMap0Texture(t);
    // With a map name and both generation records the file has all its optional kinds of section,
    // so the cuts below fall inside each of them.
    ASSERT_TRUE(m->GetOrCreateTexGen());
    ASSERT_TRUE(m->GetOrCreateTexGen1());
    ASSERT_TRUE(WriteData("Resources/Materials/folder", ""));
    ASSERT_TRUE(m->Save());
    const std::string whole = ReadData("Resources/Materials/Whole.mat");
    // Every shorter file fails, with the corrupted file warning once the header is read.
    for (size_t size = 0; size < whole.size(); ++size)
    {
        ASSERT_TRUE(WriteData("Resources/Materials/Cut.mat", whole.substr(0, size)));
        log.Clear();
        EXPECT_EQ(LoadMaterial("Cut"), nullptr) << size;
        // Files too short for the header are only required to fail; the warning is expected once
        // the header is complete.
        if (size >= Header("NcX", 20).size())
        {
            EXPECT_TRUE(log.Logged(kLogLoadSave, "Trying to load corrupted resource file 'Cut'")) << size;
        }
    }
    // The letters of the tag are reversed and the first 8 bytes of the good file, its header, are
    // dropped. Everything else is valid, so only the tag can cause the refusal.
    ASSERT_TRUE(WriteData("Resources/Materials/Bad.mat", Header("XcN", 20) + whole.substr(8)));
    log.Clear();
    EXPECT_EQ(LoadMaterial("Bad"), nullptr);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Trying to load corrupted resource file 'Bad'"));
    // A name count that the file cannot hold.
    FileBytes f = FileBytes().Byte(1).F32(1).F32(1).F32(1).F32(1).U32(0x1).U32(1);
    f.Colour(0)
        .Colour(0)
        .Colour(0)
        .Colour(0)
        .Byte(1)
        .Byte(2)
        .Byte(3)
        .Byte(4)
        .Byte(5)
        .Byte(6)
        .F32(1)
        .Byte(0)
        .Byte(1);
    // This word stands where the length of the texture name belongs. It is far larger than the few
    // bytes left, so the load must stop there and not read or allocate by it.
    f.U32(0xFFFFFFF0).Colour(0);
    ASSERT_TRUE(WriteMaterial("Huge", f.bytes, 20));
    EXPECT_EQ(LoadMaterial("Huge"), nullptr);
    m->Release();
    t->Release();
}

TEST_F(GFXMaterialTest, AllocationFailures)
{
    // The first allocation is the material itself, so the factory has nothing to return.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(factory()->CreateResource(kResourceMaterial, String("NoRoom")), nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate material"));

    GFXMaterial *m = NewMaterial("Gen");
    // The flag must follow the record: with no record made, the bit that announces one stays
    // clear, or Save would have nothing to write for it.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(m->GetOrCreateTexGen());
    EXPECT_EQ(m->GetFlags1() & GFXMaterial::kFlagEffectMap0TexGen, 0u);
    // The single failure has been used up, so this succeeds. The file gets a record for effect map
    // 1 alone, followed by the fifth colour.
    ASSERT_TRUE(m->GetOrCreateTexGen1());
    m->GetTexGen(1)->mode = 4;
    m->fifthColor = 0x0F1E2D3C;
    ASSERT_TRUE(WriteData("Resources/Materials/folder", ""));
    ASSERT_TRUE(m->Save());
    m->Release();

    // Each allocation of a reload in turn fails. Whichever it is, nothing crashes; when it
    // is the generation record, the record's bytes are read past and the load succeeds.
    GFXMaterial *loaded = LoadMaterial("Gen");
    ASSERT_NE(loaded, nullptr);
    bool sawRecordFailure = false;
    for (u32 skip = 0; skip < 50; ++skip)
    {
        // `skip` allocations succeed before one fails, so the loop moves the failure one step
        // further each round. The test need not know which allocation belongs to the record.
        Memory::FailNextAllocations(1, skip);
        const bool reloaded = loaded->Reload();
        // Cancels a failure that was never reached, as happens once `skip` exceeds the allocations
        // of a reload. Otherwise it would strike in unrelated code.
        Memory::FailNextAllocations(0);
        // A reload that succeeds without the record can only mean that the record's allocation was
        // the one that failed.
        if (reloaded && !loaded->GetTexGen(1))
        {
            sawRecordFailure = true;
            EXPECT_EQ(loaded->GetFlags1() & GFXMaterial::kFlagEffectMap1TexGen, 0u);
            EXPECT_EQ(loaded->fifthColor, 0x0F1E2D3Cu) << "read from its place after the record";
        }
        // Cleared so that the colour seen in the next round must have come from that reload and
        // not from an earlier one.
        loaded->fifthColor = 0;
    }
    loaded->Release();
    // Without this the test would also pass if no round had ever hit the record's allocation.
    EXPECT_TRUE(sawRecordFailure);
}
