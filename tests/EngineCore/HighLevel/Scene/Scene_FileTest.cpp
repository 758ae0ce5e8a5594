// The scene file: the header and the 24 sections written by the scene's own writer and read
// back, older versions from files written section by section with the File writer, and
// damaged sections that must not take the bytes of the next one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/NestedGroupRecords.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneFileFixture.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

TEST_F(SceneFileTest, WrittenSceneReadsBackWithItsSettingsObjectsTagsAndCamera)
{
    scene->fogDensity = 0.5f;
    scene->fogColor = 0x11223344u;
    scene->fogFlags = 6;
    scene->distanceFogStart = 12.0f;
    scene->renderingThreshold3 = 0.125f;
    scene->dynamicShadowsMaxDistance = 300.0f;
    scene->colorLevelsGreen = 0.5f;
    scene->colorSaturationBlue = 0.75f;
    scene->colorContrast = 0.25f;
    scene->bloomColoring = 0.125f;
    scene->bloomMotionBlurFactor = 0.5f;
    scene->monochromeFilterRed = 0.5f;
    scene->postEffectA[4] = 0.5f;
    scene->postEffectB[7] = 50.0f;
    scene->ambientColor = 0x01020304u;
    scene->backgroundColor = 0x0A0B0C0Du;
    scene->backgroundTextureUVScale = {2.0f, 3.0f};
    scene->skyBoxColor = 0x55667788u;
    scene->shadowAmbientColor = 0x99AABBCCu;
    scene->shadowFlag = 1;
    scene->oceanWavesAmplitude = 7.0f;
    scene->oceanFlags = 1;
    scene->SetBackgroundTexture(static_cast<GFXTexture *>(Texture("Sky")));
    Resource *music = kernel->GetResourceFactory()->CreateResource(kResourceMusic, String("Theme"));
    created.push_back(music);
    scene->GetMusicManager()->AddMusic(static_cast<SNDMusic *>(music));

    Object *group = Place(Object::kAttributeGroup, {1, 0, 0});
    Object *lamp = Child(group, Object::kAttributeLight, 0);
    Object *cameraObject = Place(Object::kAttributeCamera, {0, 5, 0});
    Object *runtime = MakeAt(0, {0, 0, 0}, Object::kRuntimeIDFlag | 9);
    ASSERT_TRUE(scene->AddObject(runtime));
    runtime->Release();
    Object *user = Place(0, {0, 0, 0});
    user->flags |= Object::kFlagUserObject;
    static_cast<ObjectLightAttributes *>(lamp->GetAttribute(Object::kKindLight))->color = 0xFF0000FFu;
    ASSERT_TRUE(scene->SetObjectTag(String("Lamp"), lamp->GetID()));
    ASSERT_TRUE(scene->SetObjectTag(String("Eye"), cameraObject->GetID()));
    scene->SetActiveCamera(cameraObject);

    const std::string bytes = Write(scene);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x03\x00\x00\x00NcX\x28", 8));
    File file;
    Open(file);
    file.Append((u32)bytes.size(), bytes.data());
    file.SetCursor(8);
    // The resource-reference chunk follows the header; after it the eleven rendering limits.
    ASSERT_TRUE(file.BeginReadChunk());
    file.EndReadChunk();
    u32 limitsLength = 0;
    file.ReadUInt32(&limitsLength);
    EXPECT_EQ(limitsLength, 44u);

    Scene *copy = LoadScene(bytes);
    scenes.push_back(copy);
    EXPECT_EQ(copy->signatureKind, kSignatureNcX);
    EXPECT_EQ(copy->fileVersion, 40);
    EXPECT_EQ(copy->fogDensity, 0.5f);
    EXPECT_EQ(copy->fogColor, 0x11223344u);
    EXPECT_EQ(copy->fogFlags, 6);
    EXPECT_EQ(copy->distanceFogStart, 12.0f);
    EXPECT_EQ(copy->renderingThreshold3, 0.125f);
    EXPECT_EQ(copy->dynamicShadowsMaxDistance, 300.0f);
    EXPECT_EQ(copy->colorLevelsGreen, 0.5f);
    EXPECT_EQ(copy->colorSaturationBlue, 0.75f);
    EXPECT_EQ(copy->colorContrast, 0.25f);
    EXPECT_EQ(copy->bloomColoring, 0.125f);
    EXPECT_EQ(copy->bloomMotionBlurFactor, 0.5f);
    EXPECT_EQ(copy->monochromeFilterRed, 0.5f);
    EXPECT_EQ(copy->postEffectA[4], 0.5f);
    EXPECT_EQ(copy->postEffectB[7], 50.0f);
    EXPECT_EQ(copy->ambientColor, 0x01020304u);
    EXPECT_EQ(copy->backgroundColor, 0x0A0B0C0Du);
    EXPECT_EQ(copy->backgroundTextureUVScale.y, 3.0f);
    EXPECT_EQ(copy->skyBoxColor, 0x55667788u);
    EXPECT_EQ(copy->shadowAmbientColor, 0x99AABBCCu);
    EXPECT_EQ(copy->shadowFlag, 1);
    EXPECT_EQ(copy->oceanWavesAmplitude, 7.0f);
    EXPECT_EQ(copy->oceanFlags, 1);
    EXPECT_STREQ(copy->GetBackgroundTexture()->GetName().GetBuffer(), "Sky");
    ASSERT_EQ(copy->GetMusicManager()->GetMusicCount(), 1u);
    EXPECT_EQ(copy->GetMusicManager()->GetMusicAt(0), music);

    EXPECT_EQ(copy->GetObjectCount(), 3u) << "the group, its child and the camera";
    EXPECT_EQ(copy->GetObjectByID(runtime->GetID()), nullptr);
    EXPECT_EQ(copy->GetObjectByID(user->GetID()), nullptr);
    Object *copiedLamp = copy->GetTaggedObject(String("Lamp"));
    ASSERT_NE(copiedLamp, nullptr);
    EXPECT_EQ(copiedLamp->GetID(), lamp->GetID());
    ASSERT_NE(copiedLamp->GetParent(), nullptr);
    EXPECT_EQ(copiedLamp->GetParent()->GetID(), group->GetID());
    EXPECT_EQ(static_cast<ObjectLightAttributes *>(copiedLamp->GetAttribute(Object::kKindLight))->color,
              0xFF0000FFu);
    ASSERT_NE(copy->GetActiveCamera(), nullptr);
    EXPECT_EQ(copy->GetActiveCamera()->GetID(), cameraObject->GetID());
    EXPECT_EQ(copy->GetTaggedObject(String("Eye")), copy->GetActiveCamera());
    EXPECT_TRUE(log.Logged(kLogLoadSave, "No edition data found"));
    EXPECT_EQ(copy->GetTerrain(), nullptr) << "an empty terrain chunk makes no terrain";
}

TEST_F(SceneFileTest, ASceneWithATerrainHasItAgainWhenLoaded)
{
    // Two chunks of 3 x 3 samples side by side, with their tree.
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain *terrain = scene->GetTerrain();
    for (u32 i = 0; i < 2; ++i)
    {
        u32 index = 0;
        ASSERT_TRUE(terrain->AddChunk(index));
        terrain->SetChunkBoundingBox(index, {{i * 8.0f, -1.0f, 0.0f}, {i * 8.0f + 8.0f, 1.0f, 8.0f}});
        terrain->SetChunkPosition(index, {i * 8.0f + 4.0f, 0.0f, 4.0f});
        TerrainChunkHeights &heights = terrain->GetChunk(index)->heights;
        ASSERT_TRUE(heights.SetResolution(3));
        for (u32 x = 0; x < 3; ++x)
        {
            for (u32 z = 0; z < 3; ++z)
                heights.SetHeight(z, x, 0.5f * x);
        }
    }
    terrain->ComputeBounds();
    ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));
    terrain->SetFlags(0x110);

    const std::string bytes = Write(scene);
    log.Clear();
    Scene *copy = LoadScene(bytes);
    scenes.push_back(copy);
    ASSERT_NE(copy->GetTerrain(), nullptr);
    EXPECT_EQ(copy->GetTerrain()->GetChunkCount(), 2u);
    EXPECT_EQ(copy->GetTerrain()->GetFlags(), 0x110u);
    EXPECT_EQ(copy->GetTerrain()->GetScene(), copy);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Terrain loaded (2 chunks, 2 nodes, 1 levels)"));
    f32 height = 0.0f;
    EXPECT_TRUE(copy->GetTerrain()->GetHeight(12.0f, 4.0f, height));
    EXPECT_NEAR(height, 0.5f, 0.01f);
}

TEST_F(SceneFileTest, ObjectSectionCountsOnlyPersistentRootObjects)
{
    Object *group = Place(Object::kAttributeGroup, {0, 0, 0});
    Child(group, 0, 0);
    Place(0, {0, 0, 0})->flags |= Object::kFlagUserObject;
    Object *runtime = MakeAt(0, {0, 0, 0}, Object::kRuntimeIDFlag | 1);
    scene->AddObject(runtime);
    runtime->Release();
    Place(Object::kAttributeLight, {0, 0, 0});
    File file;
    Open(file);
    scene->WriteObjects(file);
    file.SetCursor(0);
    u32 count = 0;
    file.ReadUInt32(&count);
    EXPECT_EQ(count, 2u);
    u32 chunks = 0;
    while (file.BeginReadChunk())
    {
        ++chunks;
        file.EndReadChunk();
    }
    EXPECT_EQ(chunks, count);
}

TEST_F(SceneFileTest, OldVersionsHoldOnlyTheirSections)
{
    struct Case
    {
        u8 version;
        std::function<void(Scene *)> check;
    };
    // Every fixture carries a non-default fog, one object in the first list and a camera
    // ID where the version has one; the rest keeps its defaults.
    const SectionWriter writer = [](u32 section, File &file)
    {
        if (section == kFog)
        {
            file.BeginWriteChunk();
            file.WriteFloat(0.75f);
            file.WriteUInt32(0x10203040u);
            file.WriteByte(3);
            file.WriteFloat(4.0f);
            file.WriteFloat(5.0f);
            file.WriteFloat(6.0f);
            file.EndWriteChunk();
            return true;
        }
        return false;
    };
    const Case cases[] = {
        {1,
         [](Scene *s)
         {
             EXPECT_EQ(s->fogDensity, 0.75f);
             EXPECT_EQ(s->fogColor, 0x10203040u);
             EXPECT_EQ(s->fogFlags, 1) << "the fog flags came with version 21";
             EXPECT_EQ(s->ambientColor, 0x808080FFu);
         }},
        {21,
         [](Scene *s)
         {
             EXPECT_EQ(s->fogFlags, 3);
             EXPECT_EQ(s->heightFogLevel, 4.0f);
             EXPECT_EQ(s->heightFogDensityFactor, 1.0f);
         }},
        {38, [](Scene *s) { EXPECT_EQ(s->distanceFogStart, 6.0f); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE((int)c.version);
        Scene *loaded = LoadScene(Fixture(c.version, writer), "Old" + std::to_string(c.version));
        c.check(loaded);
        EXPECT_TRUE(log.Logged(kLogLoadSave, "No edition data found")) << "the last section is read in place";
        loaded->Release();
        log.Clear();
    }
}

TEST_F(SceneFileTest, ObjectListsAndTheCameraBeforeVersion7)
{
    // Version 6: seven lists (a camera in the third), then the camera ID. Version 7: one
    // list, then the camera ID.
    for (u8 version : {6, 7})
    {
        SCOPED_TRACE((int)version);
        const SectionWriter writer = [version](u32 section, File &file)
        {
            if (section == kObjects)
            {
                const u32 lists = version >= 7 ? 1 : 7;
                for (u32 list = 0; list < lists; ++list)
                {
                    const bool holds = lists == 1 || list == 2;
                    file.WriteUInt32(holds ? 2 : 0);
                    if (holds)
                    {
                        WriteObjectChunk(file, Object::kAttributeCamera, 4);
                        WriteObjectChunk(file, 0, 5);
                    }
                }
                return true;
            }
            if (section == kCamera)
                return file.WriteUInt32(4);
            return false;
        };
        Scene *loaded = LoadScene(Fixture(version, writer), "Lists" + std::to_string(version));
        EXPECT_EQ(loaded->GetObjectCount(), 2u);
        ASSERT_NE(loaded->GetActiveCamera(), nullptr);
        EXPECT_EQ(loaded->GetActiveCamera()->GetID(), 4u);
        EXPECT_EQ(loaded->GetNextObjectID(), 6u);
        loaded->Release();
    }
}

TEST_F(SceneFileTest, RenderingLimitsAndBloomByVersion)
{
    struct Case
    {
        u8 version;
        u32 floats;
        f32 normalMappingFade;
        f32 shadowsMax;
    };
    const Case cases[] = {{26, 8, 0.05f, 1000.0f}, {27, 9, 9.0f, 1000.0f}, {28, 11, 9.0f, 11.0f}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE((int)c.version);
        const SectionWriter writer = [&c](u32 section, File &file)
        {
            if (section != kRenderingLimits)
                return false;
            file.BeginWriteChunk();
            for (u32 i = 1; i <= c.floats; ++i)
                file.WriteFloat((f32)i);
            file.EndWriteChunk();
            return true;
        };
        Scene *loaded = LoadScene(Fixture(c.version, writer), "Limits" + std::to_string(c.version));
        EXPECT_EQ(loaded->renderingThreshold1, 1.0f);
        EXPECT_EQ(loaded->normalMappingMinScreenSize, 8.0f);
        EXPECT_EQ(loaded->normalMappingFadeScreenSize, c.normalMappingFade);
        EXPECT_EQ(loaded->dynamicShadowsMaxDistance, c.shadowsMax);
        loaded->Release();
    }

    // Version 14: three bloom values; the coloring keeps its default and the motion-blur
    // factor is still clamped.
    const SectionWriter bloom = [](u32 section, File &file)
    {
        if (section != kBloom)
            return false;
        file.BeginWriteChunk();
        for (f32 v : {1.5f, 0.5f, 2.0f})
            file.WriteFloat(v);
        file.EndWriteChunk();
        return true;
    };
    WriteData("Scenes/Bloom.scn", Fixture(14, bloom));
    Scene *loaded = WorldContext::Get().sceneFactory->GetScene(String("Bloom"));
    File file;
    u8 version = 0;
    loaded->bloomMotionBlurFactor = 5.0f;
    ASSERT_TRUE(loaded->OpenFile(file, version));
    ASSERT_TRUE(loaded->ReadSections(file, version));
    EXPECT_EQ(loaded->bloomIntensity, 1.5f);
    EXPECT_EQ(loaded->bloomParameter3, 2.0f);
    EXPECT_EQ(loaded->bloomColoring, 0.5f);
    EXPECT_EQ(loaded->bloomMotionBlurFactor, 1.0f);
    loaded->Release();
}

TEST_F(SceneFileTest, NewerFilesAreWarnedOnceAndReadAsTheNewest)
{
    const std::string bytes = Fixture(41);
    Scene *loaded = LoadScene(bytes, "Future");
    size_t warnings = 0;
    for (const std::string &line : log.warnings)
        warnings += line.find("which has been saved in a more recent format...") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(loaded->fileVersion, 41);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "No edition data found"));
    loaded->Release();
}

TEST_F(SceneFileTest, ObjectsWithATakenIDGetAFreshOne)
{
    const SectionWriter current = [](u32 section, File &file)
    {
        if (section != kObjects)
            return false;
        file.WriteUInt32(4);
        WriteObjectChunk(file, 0, 5);
        WriteObjectChunk(file, Object::kAttributeLight, 5);
        file.WriteEmptyChunk();
        WriteObjectChunk(file, 0, 8);
        return true;
    };
    Scene *loaded = LoadScene(Fixture(40, current), "Clash");
    EXPECT_EQ(loaded->GetObjectCount(), 3u) << "the empty chunk makes no object";
    ASSERT_NE(loaded->GetObjectByID(9), nullptr);
    EXPECT_TRUE(loaded->GetObjectByID(9)->HasAttributes(Object::kAttributeLight)) << "after all the others";
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Changed ID of object '' to 0x00000009"));
    loaded->Release();

    const SectionWriter old = [](u32 section, File &file)
    {
        if (section != kObjects)
            return false;
        for (u32 list = 0; list < 7; ++list)
        {
            file.WriteUInt32(list == 0 ? 2 : 0);
            if (list == 0)
            {
                WriteObjectChunk(file, Object::kAttributeGroup, 3);
                WriteObjectChunk(file, 0, 3);
            }
        }
        return true;
    };
    log.Clear();
    loaded = LoadScene(Fixture(5, old), "OldClash");
    EXPECT_EQ(loaded->GetObjectCount(), 2u) << "the second object is added at once under a new ID";
    EXPECT_NE(loaded->GetObjectByID(3), nullptr);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Changed ID of object ''"));
    loaded->Release();
}

TEST_F(SceneFileTest, ActiveCameraMustBeACamera)
{
    const SectionWriter writer = [](u32 section, File &file)
    {
        if (section == kObjects)
        {
            file.WriteUInt32(1);
            WriteObjectChunk(file, Object::kAttributeLight, 2);
            return true;
        }
        if (section == kCamera)
            return file.WriteUInt32(2);
        return false;
    };
    Scene *loaded = LoadScene(Fixture(40, writer), "NoCamera");
    EXPECT_EQ(loaded->GetObjectCount(), 1u);
    EXPECT_EQ(loaded->GetActiveCamera(), nullptr);
    loaded->Release();
}

TEST_F(SceneFileTest, TexturesByNameWithMissingOnesWarned)
{
    for (const char *faceName : {"L", "B", "R", "T", "K"})
        Texture(faceName);
    Resource *front = Texture("F");
    const SectionWriter writer = [](u32 section, File &file)
    {
        if (section == kBackground)
        {
            file.BeginWriteChunk();
            file.WriteUInt32(0x01020304u);
            file.WriteString(String("NoSuchBackground"));
            file.EndWriteChunk();
            return true;
        }
        if (section == kSkyBox)
        {
            file.BeginWriteChunk();
            file.WriteUInt32(0x05060708u);
            for (const char *faceName : {"L", "B", "", "R", "Gone", "K"})
                file.WriteString(String(faceName));
            file.EndWriteChunk();
            return true;
        }
        return false;
    };
    WriteData("Scenes/Faces.scn", Fixture(40, writer));
    Scene *loaded = WorldContext::Get().sceneFactory->GetScene(String("Faces"));
    // The front face is set before: an empty name leaves it.
    loaded->SetSkyBoxFaceMap(Scene::kSkyBoxFront, static_cast<GFXTexture *>(front));
    File file;
    u8 version = 0;
    ASSERT_TRUE(loaded->OpenFile(file, version));
    loaded->ReadSections(file, version);
    EXPECT_EQ(loaded->backgroundColor, 0x01020304u);
    EXPECT_EQ(loaded->GetBackgroundTexture(), nullptr);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Could not load texture"));
    EXPECT_EQ(LogCapture::Count(log.warnings, "Could not load skybox texture"), 1u);
    auto faceName = [loaded](u32 face)
    {
        GFXTexture *texture = loaded->GetSkyBoxFaceMap(face);
        return std::string(texture ? texture->GetName().GetBuffer() : "-");
    };
    EXPECT_EQ(faceName(Scene::kSkyBoxLeft), "L");
    EXPECT_EQ(faceName(Scene::kSkyBoxBottom), "B");
    EXPECT_EQ(faceName(Scene::kSkyBoxFront), "F");
    EXPECT_EQ(faceName(Scene::kSkyBoxRight), "R");
    EXPECT_EQ(faceName(Scene::kSkyBoxTop), "-");
    EXPECT_EQ(faceName(Scene::kSkyBoxBack), "K");
    loaded->Clear();
    loaded->Release();
}

TEST_F(SceneFileTest, BackgroundNameLosesOnlyALeadingImportPrefix)
{
    struct Case
    {
        const char *name;
        const char *stored;
    };
    const Case cases[] = {{"@@ImPOrT@@Clouds", "Clouds"}, {"Sky@@ImPOrT@@Clouds", "Sky@@ImPOrT@@Clouds"}};
    for (const Case &c : cases)
    {
        scene->SetBackgroundTexture(static_cast<GFXTexture *>(Texture(c.name)));
        File file;
        Open(file);
        scene->WriteBackground(file);
        file.SetCursor(8);
        String stored;
        file.ReadString(stored);
        EXPECT_STREQ(stored.GetBuffer(), c.stored);
    }
    scene->SetBackgroundTexture(nullptr);
}

TEST_F(SceneFileTest, OpeningRefusesBadSignaturesAndEmptyNames)
{
    WriteData("Scenes/Bad.scn", std::string("\x03\x00\x00\x00NcQ\x28", 8));
    Scene *bad = WorldContext::Get().sceneFactory->GetScene(String("Bad"));
    EXPECT_FALSE(bad->Load());
    bool warned = false;
    for (const std::string &line : log.warnings)
        warned = warned || (line.find("Trying to load scene file '") == 0 &&
                            line.find("Bad.scn' with a bad magic number") != std::string::npos);
    EXPECT_TRUE(warned);
    bad->Release();

    Scene *unnamed = WorldContext::Get().sceneFactory->GetScene(String("Unnamed"));
    unnamed->name = String();
    File file;
    u8 version;
    EXPECT_FALSE(unnamed->OpenFile(file, version));
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Trying to load a scene file an empty file name"));
    unnamed->name = String("Unnamed");
    unnamed->Release();
}

TEST_F(SceneFileTest, IntegrityCheckMendsOrReportsIDsThatLeftTheirKeys)
{
    Object *a = Place(0, {0, 0, 0});
    Place(0, {0, 0, 0});
    const u32 key = a->GetID();
    a->SetID(77);
    EXPECT_FALSE(scene->CheckIntegrity(false));
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Found bad object SceneID, problem not corrected"));
    EXPECT_EQ(a->GetID(), 77u);
    EXPECT_TRUE(scene->CheckIntegrity(true));
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Found bad object SceneID, problem corrected"));
    EXPECT_EQ(a->GetID(), key);
    EXPECT_TRUE(scene->CheckIntegrity(false));
}

TEST_F(SceneFileTest, ResourceReferencesListEveryResourceOnce)
{
    Resource *rock = Texture("@@ImPOrT@@Rock");
    Object *first = Place(0, {0, 0, 0});
    Object *second = Place(0, {0, 0, 0});
    first->KeepResource(rock);
    second->KeepResource(rock);
    Resource *music = kernel->GetResourceFactory()->CreateResource(kResourceMusic, String("Song"));
    created.push_back(music);
    scene->GetMusicManager()->AddMusic(static_cast<SNDMusic *>(music));
    scene->SetBackgroundTexture(static_cast<GFXTexture *>(Texture("Back")));
    scene->SetSkyBoxFaceMap(Scene::kSkyBoxTop, static_cast<GFXTexture *>(Texture("Top")));
    scene->SetSkyBoxFaceMap(Scene::kSkyBoxLeft, static_cast<GFXTexture *>(Texture("Back")));
    scene->SetSpareTexture(static_cast<GFXTexture *>(Texture("Spare")));
    File file;
    Open(file);
    scene->WriteResourceReferences(file);
    file.SetCursor(0);
    ASSERT_TRUE(file.BeginReadChunk());
    u32 count = 0;
    file.ReadUInt32(&count);
    std::vector<std::string> entries;
    for (u32 i = 0; i < count; ++i)
    {
        u8 type = 0;
        String resourceName;
        file.ReadByte(&type);
        file.ReadString(resourceName);
        entries.push_back(std::to_string(type) + " " + resourceName.GetBuffer());
    }
    const std::vector<std::string> expected = {"1 Rock", "13 Song", "1 Back", "1 Top", "1 Spare"};
    EXPECT_EQ(entries, expected);
    scene->Clear();
}

TEST_F(SceneFileTest, DamagedSectionsNeverFeedTheNextOne)
{
    const SectionWriter writer = [](u32 section, File &file)
    {
        switch (section)
        {
        case kRenderingLimits:
            // Two values of eleven: the others keep theirs.
            file.BeginWriteChunk();
            file.WriteFloat(3.0f);
            file.WriteFloat(4.0f);
            file.EndWriteChunk();
            return true;
        case kColorContrast:
            file.WriteEmptyChunk();
            return true;
        case kFog:
            file.BeginWriteChunk();
            file.WriteFloat(0.25f);
            file.EndWriteChunk();
            return true;
        case kObjects:
            // A count no file could hold: no object is read.
            file.WriteUInt32(0x7FFFFFFFu);
            return true;
        case kTags:
            file.BeginWriteChunk();
            file.WriteUInt32(0x10000000u);
            file.WriteString(String("Ghost"));
            file.EndWriteChunk();
            return true;
        default:
            return false;
        }
    };
    Scene *loaded = LoadScene(Fixture(40, writer), "Damaged");
    EXPECT_EQ(loaded->renderingThreshold1, 3.0f);
    EXPECT_EQ(loaded->renderingThreshold2, 4.0f);
    EXPECT_EQ(loaded->renderingThreshold3, 0.05f);
    EXPECT_EQ(loaded->fogDensity, 0.25f);
    EXPECT_EQ(loaded->fogColor, 0x808080FFu) << "the fog colour was not in the chunk";
    EXPECT_EQ(loaded->GetObjectCount(), 0u);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "No edition data found")) << "the sections after them read in place";
    loaded->Release();
}

TEST_F(SceneFileTest, GroupsNestedFiftyThousandDeepLoadTheirFirstLevelsAndTheRestOfTheFile)
{
    // The chain of groups (IDs 1 to 50,000), then a camera: the active camera, tagged "Eye".
    const u32 cameraID = 60000;
    bool nested = false;
    const SectionWriter writer = [&](u32 section, File &file)
    {
        switch (section)
        {
        case kObjects:
            file.WriteUInt32(2);
            nested = WriteNestedGroupRecords(file, 50000, 1);
            WriteObjectChunk(file, Object::kAttributeCamera, cameraID);
            return true;
        case kCamera:
            file.WriteUInt32(cameraID);
            return true;
        case kTags:
            file.BeginWriteChunk();
            file.WriteUInt32(1);
            file.WriteString(String("Eye"));
            file.WriteUInt32(cameraID);
            file.EndWriteChunk();
            return true;
        default:
            return false;
        }
    };
    const std::string bytes = Fixture(Scene::kFileVersion, writer);
    ASSERT_TRUE(nested);
    Scene *loaded = LoadScene(bytes, "Deep");
    ASSERT_NE(loaded, nullptr);
    scenes.push_back(loaded);
    EXPECT_EQ(loaded->GetObjectCount(), Object::kMaxRecordDepth + 1);
    ASSERT_NE(loaded->GetObjectByID(1), nullptr);
    EXPECT_EQ(FirstChildDepth(loaded->GetObjectByID(1)), Object::kMaxRecordDepth);
    EXPECT_EQ(loaded->GetObjectByID(Object::kMaxRecordDepth + 1), nullptr);
    EXPECT_TRUE(log.Logged(kLogLoadSave,
                           "Object records nested deeper than 256 levels: 1 dropped with their contents"));
    Object *camera = loaded->GetObjectByID(cameraID);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(loaded->GetActiveCamera(), camera);
    EXPECT_EQ(loaded->GetTaggedObject(String("Eye")), camera);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "No edition data found")) << "the sections after them read in place";
}

TEST_F(SceneFileTest, MusicNamesLoadUnderTheSceneFolderAndMissingOnesAreSkipped)
{
    Resource *theme = kernel->GetResourceFactory()->CreateResource(kResourceMusic, String("Town/Theme"));
    created.push_back(theme);
    const SectionWriter writer = [](u32 section, File &file)
    {
        if (section != kMusic)
            return false;
        file.BeginWriteChunk();
        file.WriteByte(1);
        file.WriteUInt32(3);
        for (const char *piece : {"Gone", "", "Theme"})
            file.WriteString(String(piece));
        file.EndWriteChunk();
        return true;
    };
    // A scene named "Town/Square" reads "Town/Scenes/Square.scn" and names resources under
    // "Town/".
    Scene *loaded = LoadScene(Fixture(40, writer), "Town/Square");
    ASSERT_EQ(loaded->GetMusicManager()->GetMusicCount(), 1u);
    EXPECT_EQ(loaded->GetMusicManager()->GetMusicAt(0), theme);
    EXPECT_STREQ(kernel->GetResourceFolder().GetBuffer(), "") << "the folder is popped after reading";
    loaded->Release();
}
