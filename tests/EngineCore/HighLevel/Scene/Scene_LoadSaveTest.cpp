// Scene load, save, preload and copy: the load's messages and sectorizing, the re-save of old
// files where the load reads them, names that climb out of the data root, the preload's
// phases and limits per step, and copies of whole scenes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneFileFixture.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"
#include "EngineCore/LowLevel/Core/TestWait.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// The version byte of a scene file: after the signature String (4 + 3 bytes).
constexpr size_t kVersionOffset = 7;

// compare looks at no more than prefix.size() characters from the start, so a text shorter than
// the prefix compares unequal instead of failing, and an empty prefix matches any text.
bool StartsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Adds file-building and stepping helpers to the scene file fixture. Scenes made here go into
// `scenes` and resources into `created`. The preload helpers drive two parties by hand: the file
// manager's Update and the scene's UpdatePreload, neither of which runs on its own in a test.
class SceneLoadSaveTest : public SceneFileTest
{
  protected:
    // The first message that starts with the prefix, "" when none.
    std::string Message(const std::string &prefix) const
    {
        // Searches in the order the lines were logged and returns the whole line, so a test can
        // look for further parts in it. Since "" stands for no match, tests check presence with
        // empty().
        for (const std::string &line : log.messages)
        {
            if (StartsWith(line, prefix))
                return line;
        }
        return "";
    }
    // A version-40 file whose references section lists the entries.
    std::string ListingFile(const std::vector<std::pair<u8, std::string>> &references)
    {
        // The callback is asked about each section by number. It answers false to leave a section
        // alone and true once it has written that section itself, so just the references differ
        // from the plain fixture.
        return Fixture(Scene::kFileVersion,
                       [&references](u32 section, File &file)
                       {
                           if (section != kReferences)
                               return false;
                           file.BeginWriteChunk();
                           // The count comes first and must equal the entries that follow, each a
                           // type byte and then a name.
                           file.WriteUInt32((u32)references.size());
                           for (const auto &reference : references)
                           {
                               file.WriteByte(reference.first);
                               file.WriteString(String(reference.second.c_str()));
                           }
                           file.EndWriteChunk();
                           return true;
                       });
    }
    // A named scene whose file holds the bytes, not loaded.
    Scene *Named(const std::string &sceneName, const std::string &bytes)
    {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the folder part is empty
        // and the whole name is the file's: "Waiting" goes to Scenes/Waiting.scn. With a folder,
        // the Scenes directory sits inside it: "Levels/Again" goes to Levels/Scenes/Again.scn.
        const size_t slash = sceneName.rfind('/') + 1;
        EXPECT_TRUE(
            WriteData(sceneName.substr(0, slash) + "Scenes/" + sceneName.substr(slash) + ".scn", bytes));
        Scene *named = WorldContext::Get().sceneFactory->GetScene(String(sceneName.c_str()));
        scenes.push_back(named);
        return named;
    }
    // Steps until the step answers something other than 0 (the file manager's thread reads
    // the files meanwhile); that answer.
    f32 StepPastWaiting(Scene *s)
    {
        // 0 doubles as the start value and the answer for "still waiting", so the loop ends on
        // progress as well as on the -1 of a failed preload.
        f32 progress = 0.0f;
        testwait::Until([&] { return progress != 0.0f; },
                        [&]
                        {
                            kernel->GetFileManager()->Update();
                            progress = s->UpdatePreload();
                        });
        return progress;
    }
    // Steps until the scene file's references are read: the next step is the resource
    // phase's first.
    void WaitForReferences(Scene *s)
    {
        // Tested before each step: no step runs once the references are read.
        testwait::Until(
            [&]
            {
                if (s->GetPendingReferenceCount() != 0)
                    return true;
                // The file manager is updated before the scene steps, so that a read finished by
                // then can be seen in the same round.
                kernel->GetFileManager()->Update();
                s->UpdatePreload();
                return false;
            });
        // A failing ASSERT returns from this helper alone, not from the test that called it. That
        // is also why the helper returns void.
        ASSERT_NE(s->GetPendingReferenceCount(), 0u);
    }
    // Created resources of a type, named Prefix0 ...: found loaded when the preload asks.
    void Resources(u32 type, const char *prefix, int count, std::vector<std::pair<u8, std::string>> &list)
    {
        // The list grows in creation order and keeps the type as one byte, ready for ListingFile.
        // Calling this once per type therefore fixes the order of the entries in the file, which
        // the ranking test relies on.
        for (int i = 0; i < count; ++i)
        {
            const std::string resourceName = prefix + std::to_string(i);
            Resource *made = kernel->GetResourceFactory()->CreateResource(type, String(resourceName.c_str()));
            ASSERT_NE(made, nullptr) << resourceName;
            created.push_back(made);
            list.push_back({(u8)type, resourceName});
        }
    }
};
} // namespace

// Saves two objects, loads the bytes under another name and checks the log of both. The same test
// then covers loading twice and saving without a name.
TEST_F(SceneLoadSaveTest, SavedSceneLoadsBackWithItsMessages)
{
    Place(Object::kAttributeLight, {1.0f, 2.0f, 3.0f});
    Place(0, {4.0f, 5.0f, 6.0f});
    // Puts a file into the Scenes folder before the save writes Level.scn there.
    ASSERT_TRUE(WriteData("Scenes/keep", ""));
    log.Clear();
    ASSERT_TRUE(scene->Save());
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Saved scene 'Level' ( 2 objects )"));
    const std::string bytes = ReadData("Scenes/Level.scn");
    ASSERT_GT(bytes.size(), kVersionOffset);
    EXPECT_EQ((u8)bytes[kVersionOffset], Scene::kFileVersion);

    log.Clear();
    // The saved bytes are loaded into a second scene with its own name, so nothing of the first
    // scene's state can make the object count right.
    Scene *again = Named("Levels/Again", bytes);
    ASSERT_TRUE(again->Load());
    EXPECT_EQ(again->GetObjectCount(), 2u);
    const std::string loaded = Message("Scene 'Levels/Again' loaded in ");
    EXPECT_NE(loaded.find("s (2 objects, memory used: "), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("Ko, allocs count: "), std::string::npos) << loaded;
    // Read after the load, because the message reports the total at that point, including
    // resources the load itself brought in.
    const u32 persistent = kernel->GetResourceFactory()->GetPersistentResourceCount();
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Total persistent resources loaded: " + std::to_string(persistent)));
    EXPECT_FALSE(Message("Total temporary  resources loaded: ").empty()) << "two spaces";
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Total models loaded: 0"));
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Sectorizing scene 'Levels/Again'")) << "the saved tree was empty";
    EXPECT_FALSE(Message("Scene 'Levels/Again' reinitialized").empty());
    EXPECT_TRUE(again->IsLoaded());
    EXPECT_EQ(again->GetPreloadProgress(), 1.0f);

    log.Clear();
    // A repeated load counts as success: it warns, returns true and leaves the two objects alone
    // rather than adding them a second time.
    EXPECT_TRUE(again->Load());
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Scene already loaded..."});
    EXPECT_EQ(again->GetObjectCount(), 2u);

    // Comparing the whole warnings list, here and above, also proves that no second warning came
    // along.
    Scene *unnamed = WorldContext::Get().sceneFactory->CreateScene(String());
    ASSERT_NE(unnamed, nullptr);
    scenes.push_back(unnamed);
    log.Clear();
    EXPECT_FALSE(unnamed->Save());
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Trying to save a scene file an empty file name"});
}

// Versions 6 and 7 are the two sides of the limit: the load writes a version 6 file back in the
// current version, while a version 7 file stays on disk as it was.
TEST_F(SceneLoadSaveTest, OldFilesAreSavedBackWhereTheLoadReadsThem)
{
    log.Clear();
    // The folder in the name matters. The re-save has to hit Levels/Scenes/Six.scn, the path the
    // load reads, and not Scenes/Levels/Six.scn.
    Scene *six = LoadScene(Fixture(6), "Levels/Six");
    scenes.push_back(six);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Saved scene 'Levels/Six' ( 0 objects )"));
    EXPECT_EQ((u8)ReadData("Levels/Scenes/Six.scn")[kVersionOffset], Scene::kFileVersion);
    EXPECT_EQ(ReadData("Scenes/Levels/Six.scn"), "") << "nothing written where no load reads";
    // Fails just when the scene is loaded and still marked modified: the re-save must not leave a
    // freshly loaded scene looking changed.
    EXPECT_FALSE(six->IsLoaded() && (six->flags & Scene::kSceneModified));

    log.Clear();
    Scene *seven = LoadScene(Fixture(7), "Seven");
    scenes.push_back(seven);
    EXPECT_TRUE(Message("Saved scene").empty());
    EXPECT_EQ((u8)ReadData("Scenes/Seven.scn")[kVersionOffset], 7);
}

// Feeds hand-written sector sections to the load. A stored tree is kept when its box has a volume
// and its links hold; otherwise the scene is sectorized again.
TEST_F(SceneLoadSaveTest, StoredTreesWithoutVolumeAreBuiltAnew)
{
    const BoundingBox flat = {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 10.0f}};
    const BoundingBox solid = {{0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}};
    // Flat is 10 x 0 x 10, a volume of 0. Solid is 10 x 10 x 10 with no parent (-1). Damaged has
    // the solid box too, but names parent 5 in a list of one sector, an index that does not exist.
    const struct
    {
        const char *name;
        BoundingBox box;
        s32 parent;
        bool sectorized;
    } cases[] = {{"Flat", flat, -1, true}, {"Solid", solid, -1, false}, {"Damaged", solid, 5, true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // The writer holds `c` by reference, so it must be used within the same round of the loop,
        // as LoadScene below does.
        const SectionWriter writer = [&c](u32 section, File &file)
        {
            if (section != kSectors)
                return false;
            const f32 size[3] = {16.0f, 16.0f, 16.0f};
            const f32 low[3] = {-10000.0f, -10000.0f, -10000.0f}, high[3] = {10000.0f, 10000.0f, 10000.0f};
            // The order and width of these writes are the file layout. The reader has no field
            // names to go by, so a changed type or a swapped line shifts all that follows in the
            // chunk.
            file.BeginWriteChunk();
            file.WriteUInt32(0);
            file.WriteUInt16(10);
            file.WriteUInt16(0);
            file.WriteVector3(size);
            file.WriteUInt16(8);
            file.WriteUInt16(1);
            file.WriteVector3(low);
            file.WriteVector3(high);
            // One sector follows. Of its fields the cases vary the parent link and the box; the
            // rest is the same for all three.
            file.WriteUInt32(1);
            file.WriteInt32(c.parent);
            file.WriteInt32(-1);
            file.WriteInt32(-1);
            file.WriteByte(0);
            file.WriteFloat(0.0f);
            file.WriteUInt32(0);
            // Passes the address of the first component; the other two are read from the floats
            // right after it.
            file.WriteVector3(&c.box.min.x);
            file.WriteVector3(&c.box.max.x);
            file.WriteVector3(low);
            file.WriteVector3(high);
            file.EndWriteChunk();
            return true;
        };
        log.Clear();
        Scene *loaded = LoadScene(Fixture(Scene::kFileVersion, writer), c.name);
        scenes.push_back(loaded);
        // For Flat the message is the telling check, since the stored box and the rebuilt one both
        // end at y = 0. Damaged shows it in the box as well: 10 as stored, 0 once built anew.
        EXPECT_EQ(log.Logged(kLogLoadSave, std::string("Sectorizing scene '") + c.name + "'"), c.sectorized);
        ASSERT_EQ(loaded->GetSectorManager()->GetSectorCount(), 1u);
        EXPECT_EQ(loaded->GetSectorManager()->GetSector(0).box.max.y, c.sectorized ? 0.0f : 10.0f)
            << "built anew over no shape: an all-zero box";
    }
}

// A scene saved with its sector tree loads that tree as stored, and the terrain's nodes (its
// chunk objects among them) take their sectors from it: culling by sectors finds them.
TEST_F(SceneLoadSaveTest, TerrainNodesTakeTheirSectorsFromAStoredTree)
{
    // Lays out four chunks as a 2 x 2 square of 16-unit tiles. Index 0 starts at (0, 0), 1 at (16,
    // 0), 2 at (0, 16) and 3 at (16, 16) in x and z, each positioned at its tile's centre.
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain *terrain = scene->GetTerrain();
    for (u32 i = 0; i < 4; ++i)
    {
        u32 index = 0;
        ASSERT_TRUE(terrain->AddChunk(index));
        const f32 x = (i % 2) * 16.0f, z = (i / 2) * 16.0f;
        terrain->SetChunkBoundingBox(index, {{x, 0.0f, z}, {x + 16.0f, 20.0f, z + 16.0f}});
        terrain->SetChunkPosition(index, {x + 8.0f, 0.0f, z + 8.0f});
    }
    // Bounds and chunk tree come after all chunks have their boxes, and before Sectorize, which
    // sorts the terrain's nodes into sectors.
    terrain->ComputeBounds();
    ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));
    // One chunk a sector: every chunk has a leaf sector of its own.
    scene->GetSectorManager()->SetMaxItemsPerSector(1);
    ASSERT_TRUE(scene->GetSectorManager()->Sectorize());
    ASSERT_GT(scene->GetSectorManager()->GetSectorCount(), 1u);
    EXPECT_NE(terrain->GetChunk(0)->GetObject()->sector, -1);

    // Written after Sectorize, so the bytes carry the finished tree. Written earlier, the file
    // would hold an empty one and the load would sectorize for itself.
    const std::string bytes = Write(scene);
    log.Clear();
    Scene *loaded = LoadScene(bytes, "Levels/Terrain");
    scenes.push_back(loaded);
    EXPECT_FALSE(log.Logged(kLogLoadSave, "Sectorizing scene 'Levels/Terrain'")) << "the stored tree is kept";
    const SceneSectorManager &sectors = *loaded->GetSectorManager();
    ASSERT_EQ(sectors.GetSectorCount(), scene->GetSectorManager()->GetSectorCount());
    ASSERT_NE(loaded->GetTerrain(), nullptr);
    const TerrainChunkTree &tree = loaded->GetTerrain()->GetChunkTree();
    // Four chunks and one node above them make five.
    ASSERT_EQ(tree.GetNodeCount(), 5u);
    for (u32 i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TerrainChunkTreeNode &node = *tree.GetNode(i);
        EXPECT_NE(node.object->sector, -1) << i;
        // The sector a node was given must be the one the loaded tree itself finds for the node's
        // bounds, so stored links and lookups agree.
        EXPECT_EQ(node.object->sector, sectors.FindSectorForBox(0, node.bounds)) << i;
    }
    for (u32 i = 0; i < 4; ++i)
    {
        // Sector indices of the two scenes can be compared directly, because the tree is loaded as
        // stored and not built in some other order.
        const s32 sector = loaded->GetTerrain()->GetChunk(i)->GetObject()->sector;
        EXPECT_EQ(sector, terrain->GetChunk(i)->GetObject()->sector) << "chunk " << i;
        EXPECT_TRUE(sector >= 0 && sectors.IsLeaf(sector)) << "chunk " << i;
    }
}

TEST_F(SceneLoadSaveTest, NamesOutsideTheDataRootAreNeverOpened)
{
    // Three ways out: climbing at once, an absolute path, and a name that first goes down.
    // "Levels/../../Outside" enters one folder and climbs two, so it ends one level above the root
    // though it does not start with dots.
    for (const char *name : {"../Outside", "/tmp/Outside", "Levels/../../Outside"})
    {
        SCOPED_TRACE(name);
        // The factory still makes a scene for such a name. The refusal comes from Load, Preload
        // and Save, each of which is tried.
        Scene *evil = WorldContext::Get().sceneFactory->GetScene(String(name));
        ASSERT_NE(evil, nullptr);
        scenes.push_back(evil);
        EXPECT_FALSE(evil->Load());
        EXPECT_FALSE(evil->Preload(Array<String>(), 1));
        EXPECT_FALSE(evil->Save());
        EXPECT_FALSE(evil->IsLoaded());
        // A refused preload must not leave the scene in the preloading state, where a later
        // attempt would be turned away for the wrong reason.
        EXPECT_FALSE(evil->IsPreloading());
    }
}

// Covers the three refusals with their exact warnings, then a preload that runs to its end, then
// one whose file is missing.
TEST_F(SceneLoadSaveTest, PreloadRefusalsAndARejectedFile)
{
    Array<String> none;
    Scene *loaded = LoadScene(Fixture(Scene::kFileVersion), "Done");
    scenes.push_back(loaded);
    Scene *unnamed = WorldContext::Get().sceneFactory->CreateScene(String());
    scenes.push_back(unnamed);
    Scene *waiting = Named("Waiting", Fixture(Scene::kFileVersion));
    // Started but not stepped, so this scene is still preloading when the table below tries it
    // again.
    ASSERT_TRUE(waiting->Preload(none, 1));
    const struct
    {
        Scene *target;
        const char *warning;
    } cases[] = {
        {loaded, "Trying to preload a scene that is already loaded"},
        {waiting, "Trying to preload a scene that is already preloading"},
        {unnamed, "Trying to preload a scene with an empty file name"},
    };
    for (const auto &c : cases)
    {
        log.Clear();
        EXPECT_FALSE(c.target->Preload(none, 1));
        EXPECT_EQ(log.warnings, std::vector<std::string>{c.warning});
        EXPECT_TRUE(log.Logged(kLogLoadSave, c.warning));
    }
    EXPECT_EQ(waiting->GetPreloadProgress(), 0.0f) << "the scene file is awaited";
    EXPECT_EQ(StepPastWaiting(waiting), 1.0f) << "a file without references";
    EXPECT_TRUE(waiting->Load());

    Scene *nowhere = WorldContext::Get().sceneFactory->GetScene(String("Nowhere"));
    scenes.push_back(nowhere);
    // A missing file does not make Preload itself fail. The call is accepted, and the failure
    // arrives from a later step as -1, which also ends the preload and clears its counts.
    ASSERT_TRUE(nowhere->Preload(none, 1));
    EXPECT_EQ(StepPastWaiting(nowhere), -1.0f);
    EXPECT_FALSE(nowhere->IsPreloading());
    EXPECT_EQ(nowhere->GetPendingReferenceCount() + nowhere->GetReferencesInFlightCount() +
                  nowhere->GetPreloadedResourceCount(),
              0u);
}

// The file lists the materials before the textures, yet the textures are expected first: the order
// comes from the rank of the type and not from the place in the list.
TEST_F(SceneLoadSaveTest, PreloadLoadsAFewResourcesPerStepHighestRankFirst)
{
    std::vector<std::pair<u8, std::string>> references;
    Resources(kResourceMaterial, "M", 3, references);
    Resources(kResourceTexture, "T", 3, references);
    const struct
    {
        u32 maxFiles;
        // Resources newly loaded in each step. The leading 0 is the phase's first step, which
        // loads nothing. Both rows add up to six; with a limit of 4 the last step takes all three
        // remaining materials at once.
        std::vector<u32> loadsPerStep;
    } cases[] = {
        // 0 acts as 1: one resource a step, two in flight at most.
        {0, {0, 1, 1, 1, 1, 1, 1}},
        // After a texture the step ends; the three materials then come in one step.
        {4, {0, 1, 1, 1, 3}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.maxFiles);
        Scene *s = Named("Preload" + std::to_string(c.maxFiles), ListingFile(references));
        ASSERT_TRUE(s->Preload(Array<String>(), c.maxFiles));
        WaitForReferences(s);
        std::vector<u32> loads;
        std::vector<u8> order;
        // The cap of 20 steps lets a preload that gets stuck fail in the comparison below instead
        // of looping forever.
        for (int step = 0; step < 20 && s->GetPreloadProgress() < 1.0f; ++step)
        {
            const u32 before = s->GetPreloadedResourceCount();
            s->UpdatePreload();
            loads.push_back(s->GetPreloadedResourceCount() - before);
            // At most twice the limit may be in flight, with 0 counted as 1: 2 in the first case
            // and 8 in the second.
            EXPECT_LE(s->GetReferencesInFlightCount(), 2 * (c.maxFiles ? c.maxFiles : 1));
        }
        EXPECT_EQ(loads, c.loadsPerStep);
        // All six stay held by the scene after the preload is done, until Load takes over.
        EXPECT_EQ(s->GetPreloadedResourceCount(), 6u);
        log.Clear();
        ASSERT_TRUE(s->Load());
        EXPECT_TRUE(log.Logged(kLogLoadSave, "Preloading statistics:"));
        String textures, materials;
        kernel->GetResourceFactory()->GetTypeLabel(kResourceTexture, textures);
        kernel->GetResourceFactory()->GetTypeLabel(kResourceMaterial, materials);
        // The labels come padded to 16 characters, so that the counts in the statistics lines
        // stand in one column. The prefixes below depend on that width.
        EXPECT_EQ(textures.GetCharCount(), 16u);
        EXPECT_FALSE(Message(std::string("- ") + textures.GetBuffer() + "   3 files, ").empty());
        EXPECT_FALSE(Message(std::string("- ") + materials.GetBuffer() + "   3 files, ").empty());
        EXPECT_FALSE(Message("- Total:             6 files, ").empty());
        EXPECT_EQ(s->GetPreloadedResourceCount(), 0u) << "the load lets go of them";
    }
}

TEST_F(SceneLoadSaveTest, ProgressStopsShortOfOneWhileAnythingIsLeft)
{
    std::vector<std::pair<u8, std::string>> references;
    Resources(kResourceMaterial, "Many", 200, references);
    Scene *s = Named("Many", ListingFile(references));
    ASSERT_TRUE(s->Preload(Array<String>(), 1));
    WaitForReferences(s);
    // With a limit of 1 a step loads at most one resource, so the loop cannot jump past 199. The
    // cap of 400 leaves room for steps that load none.
    for (int step = 0; step < 400 && s->GetPreloadedResourceCount() < 199; ++step)
        s->UpdatePreload();
    ASSERT_EQ(s->GetPreloadedResourceCount(), 199u);
    // 199 / 200 is 0.995, which rounding could turn into 1. Callers take 1 as finished, so the
    // value is held below it.
    EXPECT_EQ(s->GetPreloadProgress(), 0.99f) << "199 / 200 shows as 0.99";
    s->UpdatePreload();
    EXPECT_EQ(s->GetPreloadProgress(), 1.0f);
    // Stopping without a Load must also let go of the 200 resources.
    s->StopPreload(true);
    EXPECT_EQ(s->GetPreloadedResourceCount(), 0u);
}

// Three model files each name the texture "Shared", and a fourth model has no file. Duplicates
// must merge into one reference, and the missing model must not stop the others.
TEST_F(SceneLoadSaveTest, ExtraModelsAddTheirReferencesOnceAndAreLoadedWithTheScene)
{
    for (const char *model : {"A", "B", "C"})
    {
        FileBytes file;
        file.Text("NcX").U32(0).Byte(6).Byte(0).Raw(std::string(2, '\0'));
        // The model's references chunk has the layout of the scene's: a count, then a type byte
        // and a name for each entry.
        file.BeginChunk()
            .U32(1)
            .Byte(kResourceTexture)
            .Text("Shared")
            .EndChunk()
            .U32(0)
            .BeginChunk()
            .EndChunk();
        ASSERT_TRUE(WriteData(std::string("Models/") + model + ".mdo", file.bytes));
    }
    Array<String> models;
    for (const char *model : {"A", "B", "C", "Missing"})
        models.Add(String(model));
    Scene *s = Named("WithModels", Fixture(Scene::kFileVersion));
    ASSERT_TRUE(s->Preload(models, 1));
    testwait::Until(
        [&]
        {
            // Also stops when the preload has ended, so that a failure shows in the checks below.
            // Preloaded resources count too, in case the reference has already moved on from
            // pending.
            if (!s->IsPreloading() || s->GetPendingReferenceCount() + s->GetPreloadedResourceCount() != 0)
                return true;
            kernel->GetFileManager()->Update();
            s->UpdatePreload();
            return false;
        });
    EXPECT_EQ(s->GetPendingReferenceCount(), 1u) << "one reference for the shared texture";
    log.Clear();
    // Loads while a reference is still pending: Load does not need the preload to have finished.
    ASSERT_TRUE(s->Load());
    EXPECT_EQ(s->GetLoadedModelCount(), 3u);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Total models loaded: 3"));
    EXPECT_NE(WorldContext::Get().objectModelFactory->FindModel(String("B")), nullptr);
    // The extra models belong to the preload, so stopping it after the load is what releases them.
    s->StopPreload(true);
    EXPECT_EQ(WorldContext::Get().objectModelFactory->GetModelCount(), 0u);
}

TEST_F(SceneLoadSaveTest, CopyTakesObjectsWithTheirIDsAndTheSettingsThroughTheirSetters)
{
    Object *group = MakeAt(Object::kAttributeGroup, {1.0f, 0.0f, 0.0f}, 40);
    Object *child = MakeAt(0, {0.0f, 2.0f, 0.0f}, 41);
    ASSERT_TRUE(group->GetGroupAttributes()->AddChild(child, false, 0));
    // The group holds the child by now, so the test gives up its own reference. The same goes for
    // the group once the scene has it.
    child->Release();
    ASSERT_TRUE(scene->AddObjectKeepID(group));
    group->Release();
    Object *camera = Place(Object::kAttributeCamera, {0.0f, 0.0f, 5.0f});
    Object *shape = Place(Object::kAttributeShape, {100.0f, 0.0f, 0.0f});
    // The IDs are read back once everything is in the scene, and the copy is then searched by ID
    // alone, since its objects are different ones.
    const u32 ids[] = {group->GetID(), child->GetID(), camera->GetID(), shape->GetID()};
    scene->SetActiveCamera(camera);
    ASSERT_TRUE(scene->SetObjectTag(String("Boss"), child->GetID()));
    ASSERT_TRUE(scene->GetSectorManager()->Sectorize());
    scene->bloomIntensity = 7.0f; // beyond what its setter allows
    scene->fogDensity = 0.25f;
    scene->ambientColor = 0x11223344u;
    scene->oceanWavesAmplitude = 9.0f;
    // The exception among the settings: the copy keeps its own value here, which is why that value
    // is read before CopyFrom.
    scene->potentiallyOccludedObjectMaxSize = 123.0f;
    scene->shadowCasterMinScreenSize = 0.125f;

    Scene *copy = WorldContext::Get().sceneFactory->GetScene(String("Copy"));
    scenes.push_back(copy);
    const f32 ownMaxSize = copy->potentiallyOccludedObjectMaxSize;
    ASSERT_TRUE(copy->CopyFrom(*scene));
    EXPECT_EQ(copy->GetObjectCount(), scene->GetObjectCount());
    for (u32 id : ids)
    {
        Object *mine = copy->GetObjectByID(id);
        ASSERT_NE(mine, nullptr) << id;
        // The same ID must lead to another object, or the two scenes would share it.
        EXPECT_NE(mine, scene->GetObjectByID(id));
    }
    EXPECT_EQ(copy->GetObjectByID(ids[1])->GetParent(), copy->GetObjectByID(ids[0]));
    EXPECT_EQ(copy->GetActiveCamera(), copy->GetObjectByID(ids[2]));
    EXPECT_EQ(copy->GetTaggedObject(String("Boss")), copy->GetObjectByID(ids[1]));
    EXPECT_EQ(copy->GetNextObjectID(), ids[1] + 1) << "recomputed: one past the highest ID";
    EXPECT_EQ(copy->GetSectorManager()->GetSectorCount(), scene->GetSectorManager()->GetSectorCount());
    // Gives the source the same 7 through its setter, so it now holds the clamped value to compare
    // with. This must come after the copy, which has to meet the unclamped 7.
    scene->SetBloomIntensity(7.0f);
    EXPECT_EQ(copy->bloomIntensity, scene->bloomIntensity) << "through the setter's clamp";
    EXPECT_EQ(copy->fogDensity, 0.25f);
    EXPECT_EQ(copy->ambientColor, 0x11223344u);
    EXPECT_EQ(copy->oceanWavesAmplitude, 9.0f);
    EXPECT_EQ(copy->potentiallyOccludedObjectMaxSize, ownMaxSize);
    EXPECT_EQ(copy->shadowCasterMinScreenSize, 0.125f);
    // The child's local (0, 2, 0) under the group at (1, 0, 0) gives (1, 2, 0), so the parent link
    // works in the copy's transforms too.
    Vector3 moved = copy->GetObjectByID(ids[1])->transform.GetGlobalTranslation();
    EXPECT_EQ(moved.x, 1.0f);
    EXPECT_EQ(moved.y, 2.0f);
}
