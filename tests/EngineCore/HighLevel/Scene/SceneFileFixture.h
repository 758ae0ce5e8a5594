// The scene file test fixture: scenes written by their own writer, files of older versions
// written section by section with the File writer, and scenes loaded from such bytes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace
{
// Scene file sections, numbered as the file orders them.
enum Section : u32
{
    kReferences = 1,
    kRenderingLimits,
    kFog,
    kColorLevels,
    kColorSaturation,
    kColorContrast,
    kBloom,
    kMonochrome,
    kPostEffectA,
    kPostEffectB,
    kAmbient,
    kBackground,
    kSkyBox,
    kOcean,
    kShadow,
    kObjects,
    kCamera,
    kTags,
    kNavigation,
    kMusic,
    kLightmaps,
    kTerrain,
    kSectors,
    kEditionData,
};
// The first version that holds each section (index = section).
const u8 kSince[25] = {0,  24, 10, 1, 17, 17, 32, 13, 20, 29, 29, 2, 3,
                       19, 31, 4,  1, 6,  12, 8,  9,  16, 18, 22, 1};

// Writes one section of a fixture itself; false leaves the default form to the caller.
typedef std::function<bool(u32 section, File &file)> SectionWriter;
} // namespace

class SceneFileTest : public SceneFixture
{
  protected:
    void Open(File &file)
    {
        ASSERT_TRUE(file.OpenForWrite(Data("stream" + std::to_string(++serial)).c_str(), true, 1024));
    }
    static std::string Bytes(const File &file)
    {
        return std::string((const char *)file.GetData(), file.GetSize());
    }

    // The scene as its file: the header a save writes, then the sections.
    std::string Write(Scene *source)
    {
        File file;
        Open(file);
        Resource::WriteSignature(file, source->signatureKind);
        file.WriteByte(Scene::kFileVersion);
        EXPECT_TRUE(source->WriteSections(file));
        return Bytes(file);
    }

    // A file of `version` written with the File writer: the sections the version has,
    // each in its least form (empty settings chunks, no objects, no camera) unless
    // `custom` writes it.
    std::string Fixture(u8 version, const SectionWriter &custom = nullptr)
    {
        File file;
        Open(file);
        Resource::WriteSignature(file, kSignatureNcX);
        file.WriteByte(version);
        for (u32 section = kReferences; section <= kEditionData; ++section)
        {
            if (version < kSince[section])
                continue;
            if (custom && custom(section, file))
                continue;
            if (section == kObjects)
            {
                for (int list = version >= 7 ? 1 : 7; list > 0; --list)
                    file.WriteUInt32(0);
            }
            else if (section == kCamera)
                file.WriteUInt32(0xFFFFFFFFu);
            else
                file.WriteEmptyChunk();
        }
        return Bytes(file);
    }

    // A new scene of that name loaded from the bytes.
    Scene *LoadScene(const std::string &bytes, const std::string &sceneName = "Copy")
    {
        // "Folder/Name" lies in "Folder/Scenes/Name.scn".
        const size_t slash = sceneName.rfind('/') + 1;
        EXPECT_TRUE(
            WriteData(sceneName.substr(0, slash) + "Scenes/" + sceneName.substr(slash) + ".scn", bytes));
        Scene *loaded = WorldContext::Get().sceneFactory->GetScene(String(sceneName.c_str()));
        EXPECT_NE(loaded, nullptr);
        if (loaded)
        {
            EXPECT_TRUE(loaded->Load());
        }
        return loaded;
    }

    // An object record of that mask and ID, in its chunk.
    static void WriteObjectChunk(File &file, u32 mask, u32 id)
    {
        Object *object = WorldContext::Get().objectFactory->CreateObject(mask, id);
        file.BeginWriteChunk();
        object->Save(file);
        file.EndWriteChunk();
        object->Release();
    }

    Resource *Texture(const char *textureName)
    {
        Resource *texture =
            kernel->GetResourceFactory()->CreateResource(kResourceTexture, String(textureName));
        EXPECT_NE(texture, nullptr);
        created.push_back(texture);
        return texture;
    }
    void TearDown() override
    {
        for (Scene *s : scenes)
            s->Release();
        scene->Clear();
        for (Resource *r : created)
            r->Release();
        SceneFixture::TearDown();
    }

    std::vector<Resource *> created;
    std::vector<Scene *> scenes;
    int serial = 0;
};
