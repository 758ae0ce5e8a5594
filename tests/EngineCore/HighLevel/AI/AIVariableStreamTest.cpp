// AIVariable stream form: bytes of each type, reading back, skipping without storing, and
// streams that are damaged or read while memory runs out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/AIVariableValues.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
// Binary streams are files opened for writing: their bytes stay in memory until Close.
void OpenBinary(File &file)
{
    static TestTempDir dir;
    static int serial = 0;
    ASSERT_TRUE(file.OpenForWrite((dir / ("stream" + std::to_string(++serial))).c_str(), true, 64));
}

std::string Bytes(const File &file)
{
    return std::string((const char *)file.GetData(), file.GetSize());
}

// A file in memory holding `bytes`, its cursor at the start.
void Fill(File &file, const std::string &bytes)
{
    OpenBinary(file);
    file.Append((u32)bytes.size(), bytes.data());
    file.SetCursor(0);
}

// A table of a number, a text and a table holding a boolean.
AIVariable NestedTable()
{
    AIVariable inner;
    inner.SetType(AIVariable::kTypeTable);
    AIVariable flag;
    flag.SetType(AIVariable::kTypeBoolean);
    flag.boolean = 1;
    inner.table->Add(flag);
    AIVariable outer;
    outer.SetType(AIVariable::kTypeTable);
    outer.table->Add(Number(2.0f));
    outer.table->Add(Text("ab"));
    outer.table->Add(inner);
    return outer;
}
} // namespace

TEST(AIVariableStream, BytesOfEachType)
{
    struct Case
    {
        AIVariable value;
        std::string bytes;
    };
    AIVariable nil, boolean, object, hashtable;
    boolean.SetType(AIVariable::kTypeBoolean);
    boolean.boolean = 1;
    object.SetType(AIVariable::kTypeObject);
    object.sceneId = 5;
    object.objectId = 9;
    hashtable.SetType(AIVariable::kTypeHashtable);
    hashtable.hashtable->Add(String("k"), Number(1.0f));
    const Case cases[] = {
        {nil, std::string("\x00", 1)},
        {Number(1.0f), std::string("\x01\x00\x00\x80\x3f", 5)},
        {Number(1.5f), std::string("\x01\x00\x00\xc0\x3f", 5)},
        {Text("hi"), std::string("\x02\x02\x00\x00\x00hi", 7)},
        {Text(""), std::string("\x02\x00\x00\x00\x00", 5)},
        {boolean, std::string("\x03\x01", 2)},
        {object, std::string("\x05", 1)},
        {hashtable, std::string("\x06", 1)},
        {NestedTable(), std::string("\x04\x03\x00\x00\x00"
                                    "\x05\x00\x00\x00\x01\x00\x00\x00\x40"
                                    "\x07\x00\x00\x00\x02\x02\x00\x00\x00"
                                    "ab"
                                    "\x0b\x00\x00\x00\x04\x01\x00\x00\x00\x02\x00\x00\x00\x03\x01",
                                    40)},
    };
    for (const Case &c : cases)
    {
        File file;
        OpenBinary(file);
        EXPECT_TRUE(c.value.Write(file));
        EXPECT_EQ(Bytes(file), c.bytes) << (int)c.value.type;
    }
}

TEST(AIVariableStream, ReadRestoresWhatSurvivesTheStream)
{
    File file;
    OpenBinary(file);
    NestedTable().Write(file);
    AIVariable object;
    object.SetType(AIVariable::kTypeObject);
    object.objectId = 12;
    object.Write(file);
    file.Append(2, "\x03\x07");
    file.SetCursor(0);

    AIVariable table, reference, boolean;
    EXPECT_TRUE(table.Read(file));
    ASSERT_EQ(table.type, AIVariable::kTypeTable);
    ASSERT_EQ(table.table->count, 3u);
    EXPECT_EQ(table.table->items[0].number, 2.0f);
    EXPECT_STREQ(table.table->items[1].stringBuffer, "ab");
    ASSERT_EQ(table.table->items[2].type, AIVariable::kTypeTable);
    EXPECT_EQ(table.table->items[2].table->items[0].boolean, 1);
    EXPECT_TRUE(reference.Read(file));
    EXPECT_EQ(reference.type, AIVariable::kTypeObject);
    EXPECT_EQ(reference.objectId, 0u) << "object references come back empty";
    EXPECT_TRUE(boolean.Read(file));
    EXPECT_EQ(boolean.boolean, 1) << "any byte but 0 is true";
    EXPECT_EQ(file.GetCursor(), file.GetSize());
}

TEST(AIVariableStream, SkipStepsOverExactlyOneValue)
{
    AIVariable boolean;
    boolean.SetType(AIVariable::kTypeBoolean);
    const AIVariable values[] = {AIVariable(), Number(3.0f), Text("skip me"), boolean, NestedTable()};
    for (const AIVariable &value : values)
    {
        File file;
        OpenBinary(file);
        value.Write(file);
        const u32 size = file.GetSize();
        Number(8.0f).Write(file);
        file.SetCursor(0);
        const u32 blocks = Memory::GetAllocationCount();
        EXPECT_TRUE(AIVariable::Skip(file)) << (int)value.type;
        EXPECT_EQ(file.GetCursor(), size) << (int)value.type;
        EXPECT_EQ(Memory::GetAllocationCount(), blocks) << "nothing stored";
        AIVariable next;
        next.Read(file);
        EXPECT_EQ(next.number, 8.0f);

        // Cut anywhere inside the value, the skip fails at the end of the data.
        for (u32 cut = 0; cut < size; ++cut)
        {
            File truncated;
            OpenBinary(truncated);
            value.Write(truncated);
            truncated.SetSize(cut);
            truncated.SetCursor(0);
            EXPECT_FALSE(AIVariable::Skip(truncated)) << (int)value.type << " cut at " << cut;
            EXPECT_EQ(truncated.GetCursor(), cut);
        }
    }
}

TEST(AIVariableStream, ValuesWithoutTheirContainerAreSteppedOver)
{
    File file;
    OpenBinary(file);
    NestedTable().Write(file);
    AIVariable xml;
    xml.SetType(AIVariable::kTypeXML);
    xml.xml->Parse("<a/>");
    xml.Write(file);
    Text("after").Write(file);
    file.SetCursor(0);
    // The first allocation of each read is the value's container.
    for (int i = 0; i < 2; ++i)
    {
        AIVariable value;
        Memory::FailNextAllocations(1);
        value.Read(file);
        Memory::FailNextAllocations(0);
        EXPECT_EQ(value.type, AIVariable::kTypeNil) << i;
        EXPECT_EQ(value.table, nullptr);
    }
    AIVariable next;
    next.Read(file);
    EXPECT_STREQ(next.stringBuffer, "after");
}

TEST(AIVariableStream, NestingDeeperThanTheLimitReadsAsNil)
{
    // Each level is a table of one item holding the next level, the last one a number.
    const u32 levels = AIVariable::kMaxStreamDepth + 8;
    std::string bytes = std::string("\x01\x00\x00\x80\x3f", 5);
    for (u32 i = 0; i < levels; ++i)
    {
        FileBytes level;
        level.Byte(AIVariable::kTypeTable).U32(1).U32((u32)bytes.size());
        bytes = level.bytes + bytes;
    }
    File file;
    Fill(file, bytes + std::string("\x03\x01", 2));
    AIVariable value;
    value.Read(file);
    u32 depth = 0;
    const AIVariable *level = &value;
    while (level->type == AIVariable::kTypeTable && level->table->count == 1)
    {
        level = &level->table->items[0];
        ++depth;
    }
    EXPECT_EQ(depth, AIVariable::kMaxStreamDepth);
    EXPECT_EQ(level->type, AIVariable::kTypeNil) << "the item past the limit";
    AIVariable next;
    next.Read(file);
    EXPECT_EQ(next.type, AIVariable::kTypeBoolean) << "the bytes of the deep items were skipped";
    EXPECT_EQ(file.GetCursor(), file.GetSize());
}

TEST(AIVariableStream, HashTablesAndReferencesInsideATableComeBackEmpty)
{
    AIVariable table, map, reference;
    table.SetType(AIVariable::kTypeTable);
    map.SetType(AIVariable::kTypeHashtable);
    map.hashtable->Add(String("k"), Number(1.0f));
    reference.SetType(AIVariable::kTypeObject);
    reference.sceneId = 3;
    reference.objectId = 4;
    map.hashtable->Add(String("o"), reference);
    table.table->Add(map);
    table.table->Add(reference);
    File file;
    OpenBinary(file);
    table.Write(file);
    // An unknown type code reads as nil.
    file.Append(1, "\x2a");
    file.SetCursor(0);
    AIVariable read, unknown;
    read.Read(file);
    ASSERT_EQ(read.table->count, 2u);
    ASSERT_EQ(read.table->items[0].type, AIVariable::kTypeHashtable);
    EXPECT_EQ(read.table->items[0].hashtable->keys.count, 0u);
    EXPECT_EQ(read.table->items[1].type, AIVariable::kTypeObject);
    EXPECT_EQ(read.table->items[1].sceneId, 0u);
    EXPECT_EQ(read.table->items[1].objectId, 0u);
    unknown.Read(file);
    EXPECT_EQ(unknown.type, AIVariable::kTypeNil);
}

TEST(AIVariableStream, DamagedItemCountReservesNothing)
{
    File file;
    Fill(file, std::string("\x04\xff\xff\xff\x7f\x05\x00\x00\x00\x01\x00\x00\x80\x3f", 14));
    AIVariable table;
    table.Read(file);
    ASSERT_NE(table.table, nullptr);
    EXPECT_EQ(table.table->count, 1u) << "the one item present";
    EXPECT_LE(table.table->capacity, 4u);
    EXPECT_EQ(table.table->items[0].number, 1.0f);
    EXPECT_EQ(file.GetCursor(), file.GetSize());
}

class AIVariableXMLStream : public KernelFixture
{
};

TEST_F(AIVariableXMLStream, DocumentsTravelAsTextOrAsTheirTemplateName)
{
    ASSERT_TRUE(WriteData("Menus/Resources/XML/Main.xml", "<menu><item/></menu>"));
    File file;
    // With a data path set, files are written below it.
    ASSERT_TRUE(file.OpenForWrite(Data("stream").c_str(), true, 64));
    AIVariable parsed;
    parsed.SetType(AIVariable::kTypeXML);
    ASSERT_TRUE(parsed.xml->Parse("<a b=\"1\"/>"));
    parsed.Write(file);
    AIVariable built;
    built.SetType(AIVariable::kTypeXML);
    Resource *menu = kernel->GetResourceFactory()->GetResource(kResourceXMLTemplate, String("Menus/Main"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(built.xml->SetTemplate(menu));
    menu->Release();
    const u32 builtAt = file.GetSize();
    built.Write(file);
    EXPECT_EQ(std::string((const char *)file.GetData() + builtAt, file.GetSize() - builtAt),
              std::string("\x07\x0a\x00\x00\x00Menus/Main", 15))
        << "a document built from a template travels as the template's name";
    AIVariable empty;
    empty.SetType(AIVariable::kTypeXML);
    empty.Write(file);
    FileBytes tail;
    tail.Byte(AIVariable::kTypeXML).Text("x<y/>").Byte(AIVariable::kTypeXML).Text("Missing");
    file.Append((u32)tail.bytes.size(), tail.bytes.data());
    file.SetCursor(0);

    String text;
    AIVariable values[5];
    for (AIVariable &value : values)
    {
        value.Read(file);
        ASSERT_EQ(value.type, AIVariable::kTypeXML);
        ASSERT_NE(value.xml, nullptr);
    }
    ASSERT_TRUE(values[0].xml->ToString(text));
    String original;
    parsed.xml->ToString(original);
    EXPECT_STREQ(text.GetBuffer(), original.GetBuffer());
    EXPECT_EQ(values[1].xml->GetTemplate(), (XMLTemplate *)menu) << "read back through the template's name";
    EXPECT_FALSE(values[1].xml->IsEmpty());
    EXPECT_TRUE(values[2].xml->IsEmpty());
    EXPECT_EQ(values[3].xml->GetTemplate(), nullptr) << "a '<' anywhere makes it text";
    EXPECT_TRUE(values[4].xml->IsEmpty()) << "a name that names no template";
    EXPECT_EQ(file.GetCursor(), file.GetSize());

    AIVariable copy;
    copy.Copy(values[1]);
    EXPECT_EQ(copy.xml->GetTemplate(), (XMLTemplate *)menu);
    copy.Copy(values[0]);
    ASSERT_TRUE(copy.xml->ToString(text));
    EXPECT_STREQ(text.GetBuffer(), original.GetBuffer());
}
