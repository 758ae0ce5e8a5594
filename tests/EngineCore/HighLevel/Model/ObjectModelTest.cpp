// ObjectModel: the resources a model file lists in its header, read without loading it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"

namespace
{
class ObjectModelTest : public KernelFixture
{
  protected:
    // A model file that lists `references` ({type, name}) in its references chunk.
    static std::string ModelFile(const std::string &signature, u8 version,
                                 const std::vector<std::pair<u8, std::string>> &references)
    {
        FileBytes file;
        file.Text(signature).U32(0).Byte(version).Byte(0).Raw(std::string(2, '\0'));
        file.BeginChunk().U32((u32)references.size());
        for (const auto &reference : references)
            file.Byte(reference.first).Text(reference.second);
        return file.EndChunk().U32(0).BeginChunk().EndChunk().bytes;
    }
    // Opens the bytes as a model file and reads its references, from a cursor that is not 0.
    bool Read(const std::string &bytes, ResourceReferenceList &list)
    {
        EXPECT_TRUE(WriteData("Models/m.mdo", bytes));
        File file;
        EXPECT_TRUE(file.OpenForRead(Data("Models/m.mdo").c_str(), true, " ", true, 0, false));
        file.SetCursor(3);
        const bool read = ObjectModel::ReadReferencedResources(file, list);
        EXPECT_EQ(file.GetCursor(), 3u) << "the read position comes back";
        file.Close();
        return read;
    }
};
} // namespace

TEST_F(ObjectModelTest, ReferencedResourcesAreReadOnceEachFromVersionSixOn)
{
    ResourceReferenceList list;
    ResourceReference known;
    known.type = 1;
    known.name = String("Rock");
    list.Add(known);
    EXPECT_TRUE(Read(ModelFile("NcX", 6, {{12, "Hit"}, {1, "Rock"}, {12, "Hit"}, {2, "Tree"}}), list));
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.items[1].type, 12);
    EXPECT_STREQ(list.items[1].name.GetBuffer(), "Hit");
    EXPECT_STREQ(list.items[2].name.GetBuffer(), "Tree");
    EXPECT_FALSE(Read(ModelFile("NcP", 7, {{1, "Rock"}}), list)) << "nothing new to append";
    EXPECT_TRUE(Read(ModelFile("NcI", 7, {{3, "Stone"}}), list)) << "later versions list them too";
}

TEST_F(ObjectModelTest, OldVersionsBadSignaturesAndOverlongCountsGiveNothing)
{
    const std::string overlong = FileBytes()
                                     .Text("NcX")
                                     .U32(0)
                                     .Byte(6)
                                     .Byte(0)
                                     .Raw(std::string(2, '\0'))
                                     .BeginChunk()
                                     .U32(1000000)
                                     .Byte(1)
                                     .Text("A")
                                     .EndChunk()
                                     .bytes;
    const struct
    {
        const char *what;
        std::string bytes;
        const char *warning;
    } cases[] = {
        {"version 5", ModelFile("NcX", 5, {{12, "Hit"}}), nullptr},
        {"lower-case signature", ModelFile("ncx", 6, {{12, "Hit"}}),
         "Trying to load a model file with a bad magic number"},
        {"count past the chunk", overlong,
         "Model file lists 1000000 resources in 6 bytes: references ignored"},
        {"truncated name", ModelFile("NcX", 6, {{12, "Hit"}}).substr(0, 27), nullptr},
        {"no model file", std::string("abc"), "Trying to load a model file with a bad magic number"},
    };
    for (const auto &c : cases)
    {
        log.Clear();
        ResourceReferenceList list;
        EXPECT_FALSE(Read(c.bytes, list)) << c.what;
        EXPECT_EQ(list.count, 0u) << c.what;
        if (c.warning)
        {
            EXPECT_TRUE(log.Logged(kLogLoadSave, c.warning)) << c.what;
        }
    }
}
