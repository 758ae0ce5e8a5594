// AIVariable stream form: bytes of each type, reading back, skipping without storing, and
// streams that are damaged or read while memory runs out.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AITestSupport.h"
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

namespace
{
// `levels` tables, each holding the next as its one item, the innermost holding a number.
std::string NestedBytes(u32 levels)
{
    FileBytes bytes;
    for (u32 i = 0; i < levels; ++i)
        bytes.Byte(AIVariable::kTypeTable).U32(1).U32(9 * (levels - 1 - i) + 5);
    bytes.Byte(AIVariable::kTypeNumber).F32(1.0f);
    return bytes.bytes;
}

u32 DepthOf(const AIVariable &value)
{
    u32 depth = 0;
    for (const AIVariable *level = &value; level->type == AIVariable::kTypeTable && level->table->count == 1;
         level = &level->table->items[0])
        ++depth;
    return depth;
}

// Runs `work` on a thread with a stack of `bytes`, as the walks must fit whatever thread
// holds the value.
void OnSmallStack(size_t bytes, void (*work)(void *), void *argument)
{
    struct Call
    {
        void (*work)(void *);
        void *argument;
    } call = {work, argument};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void *c) -> void *
                  {
                      static_cast<Call *>(c)->work(static_cast<Call *>(c)->argument);
                      return nullptr;
                  },
                  &call),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}
} // namespace

TEST(AIVariableStream, NestingIsBoundedAndEveryWalkIsSafeAtTheBound)
{
    // At the bound the value reads whole; one level more fails the read with a warning,
    // leaves nil and steps over the value's bytes.
    for (u32 levels : {AIVariable::kMaxStreamDepth, AIVariable::kMaxStreamDepth + 1, 100000u})
    {
        SCOPED_TRACE(levels);
        File file;
        Fill(file, NestedBytes(levels) + std::string("\x03\x01", 2));
        LogCapture log;
        AIVariable value;
        const bool read = value.Read(file);
        EXPECT_EQ(read, levels <= AIVariable::kMaxStreamDepth);
        if (read)
        {
            EXPECT_EQ(DepthOf(value), levels);
            EXPECT_TRUE(log.warnings.empty());
        }
        else
        {
            EXPECT_EQ(value.type, AIVariable::kTypeNil);
            ASSERT_EQ(log.warnings.size(), 1u);
            EXPECT_EQ(log.warnings[0],
                      "AIVariable::Read : tables nested deeper than 256 levels, value dropped");
        }
        AIVariable next;
        EXPECT_TRUE(next.Read(file));
        EXPECT_EQ(next.type, AIVariable::kTypeBoolean) << "the bytes of the value were stepped over";
        EXPECT_EQ(file.GetCursor(), file.GetSize());
    }

    // Every recursive walk of a value at the bound fits a 1 MB stack (the main thread has
    // 8 MB): copy, compare, clear references, write and read back, free.
    OnSmallStack(
        1u << 20,
        [](void *)
        {
            File file;
            Fill(file, NestedBytes(AIVariable::kMaxStreamDepth));
            AIVariable value;
            EXPECT_TRUE(value.Read(file));
            AIVariable copy(value);
            EXPECT_TRUE(copy.Equals(value));
            copy.ClearObjectReferences(nullptr);
            File written;
            OpenBinary(written);
            EXPECT_TRUE(copy.Write(written));
            written.SetCursor(0);
            AIVariable again;
            EXPECT_TRUE(again.Read(written));
            EXPECT_EQ(DepthOf(again), AIVariable::kMaxStreamDepth);
            copy.SetType(AIVariable::kTypeNil);
        },
        nullptr);
}

// The bytes of a table of tables, each holding `items` numbers (with `texts`, a last table
// holding strings of those lengths), then of the boolean true.
static std::string TableBytes(const std::vector<u32> &tables, const std::vector<u32> &texts)
{
    FileBytes bytes, number;
    number.U32(5).Byte(AIVariable::kTypeNumber).F32(1.0f);
    size_t size = 64;
    for (const u32 items : tables)
        size += 16 + size_t(items) * number.bytes.size();
    for (const u32 length : texts)
        size += 16 + length;
    bytes.bytes.reserve(size);
    bytes.Byte(AIVariable::kTypeTable).U32(u32(tables.size() + (texts.empty() ? 0 : 1)));
    for (const u32 items : tables)
    {
        bytes.BeginChunk().Byte(AIVariable::kTypeTable).U32(items);
        for (u32 i = 0; i < items; ++i)
            bytes.bytes += number.bytes;
        bytes.EndChunk();
    }
    if (!texts.empty())
    {
        bytes.BeginChunk().Byte(AIVariable::kTypeTable).U32(u32(texts.size()));
        for (const u32 length : texts)
        {
            bytes.BeginChunk().Byte(AIVariable::kTypeString).U32(length);
            bytes.bytes.append(length, 'x');
            bytes.EndChunk();
        }
        bytes.EndChunk();
    }
    bytes.Byte(AIVariable::kTypeBoolean).Byte(1);
    return std::move(bytes.bytes);
}

TEST(AIVariableStream, TableValuesPastTheirBoundsAreDropped)
{
    // At the bounds the value reads whole and counts what it holds; one item or byte more,
    // counting every nested table's, fails the read with a warning, leaves nil and steps
    // over the value's bytes.
    const u32 half = AIVariable::kMaxItems / 2;
    const u32 halfText = u32(AIVariable::kMaxText / 2);
    struct Case
    {
        const char *name;
        std::vector<u32> tables, texts;
        u64 items, text; // 0 items: dropped
    };
    const Case cases[] = {
        {"at the bound", {AIVariable::kMaxItems - 1}, {}, AIVariable::kMaxItems, 0},
        {"past it", {AIVariable::kMaxItems}, {}, 0, 0},
        {"nested at the bound", {half - 1, half - 1}, {}, AIVariable::kMaxItems, 0},
        {"nested past it", {half - 1, half}, {}, 0, 0},
        {"text at the bound", {}, {halfText, halfText}, 3, AIVariable::kMaxText},
        {"text past it", {}, {halfText, halfText + 1}, 0, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        File file;
        Fill(file, TableBytes(c.tables, c.texts));
        LogCapture log;
        AIVariable value;
        const bool read = value.Read(file);
        EXPECT_EQ(read, c.items != 0);
        if (read)
        {
            EXPECT_EQ(value.GetContent().items, c.items);
            EXPECT_EQ(value.GetContent().text, c.text);
            EXPECT_TRUE(log.warnings.empty());
        }
        else
        {
            EXPECT_EQ(value.type, AIVariable::kTypeNil);
            ASSERT_EQ(log.warnings.size(), 1u);
            EXPECT_EQ(
                log.warnings[0],
                "AIVariable::Read : a table value of more than 262144 items or 64 MB of text, value dropped");
        }
        AIVariable next;
        EXPECT_TRUE(next.Read(file));
        EXPECT_EQ(next.type, AIVariable::kTypeBoolean) << "the bytes of the value were stepped over";
        file.Abandon();
    }
}

TEST(AIVariableStream, ItemsNeverReadPastTheirChunk)
{
    // Each table holds one item whose chunk is shorter than what the item's bytes say;
    // the bytes it would read are there, behind the chunk. The read fails, the value is
    // nil, and the next value is read from behind the table as its chunk frames it.
    struct Case
    {
        const char *name;
        std::string item; // the item's bytes
        u32 chunkLength;  // less than their size
    };
    const Case cases[] = {
        {"number", std::string("\x01\x00\x00\x80\x3f", 5), 1},
        {"string count", std::string("\x02\x03\x00\x00\x00xyz", 8), 2},
        {"string text", std::string("\x02\x03\x00\x00\x00xyz", 8), 6},
        {"boolean", std::string("\x03\x01", 2), 1},
        {"xml", std::string("\x07\x04\x00\x00\x00<a/>", 9), 7},
        {"table count", std::string("\x04\x00\x00\x00\x00", 5), 3},
        {"nested chunk", std::string("\x04\x01\x00\x00\x00\x05\x00\x00\x00\x01\x00\x00\x80\x3f", 14), 10},
        {"empty chunk", std::string("\x01\x00\x00\x80\x3f", 5), 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        FileBytes bytes;
        bytes.Byte(AIVariable::kTypeTable).U32(1).U32(c.chunkLength).Raw(c.item);
        File file;
        Fill(file, bytes.bytes + std::string("\x03\x01", 2));
        LogCapture log;
        AIVariable value;
        EXPECT_FALSE(value.Read(file));
        EXPECT_EQ(value.type, AIVariable::kTypeNil);
        ASSERT_EQ(log.warnings.size(), 1u);
        EXPECT_EQ(log.warnings[0], "AIVariable::Read : a table item runs past its chunk, value dropped");
        EXPECT_EQ(file.GetCursor(), 9 + c.chunkLength);
    }
}

TEST(AIVariableStream, ValuesNeverMultiplyBeyondTheBytesRead)
{
    // The unit 04 FFFFFFFF 05000000 repeated: each table claims every item there could be,
    // and each item's chunk holds only the next table's type and count. Read item by item
    // within their chunks, the units give one value each.
    const std::string unit("\x04\xff\xff\xff\xff\x05\x00\x00\x00", 9);
    for (u32 repeats : {11u, 12u, 40u, 4000u})
    {
        SCOPED_TRACE(repeats);
        std::string bytes;
        for (u32 i = 0; i < repeats; ++i)
            bytes += unit;
        File file;
        Fill(file, bytes);
        Memory::TrackRequestedBytes(true);
        AIVariable value;
        value.Read(file);
        const u64 requested = Memory::GetRequestedBytes();
        Memory::TrackRequestedBytes(false);
        u32 values = 0;
        auto count = [&values](const AIVariable &v, auto &self) -> void
        {
            ++values;
            if (v.type == AIVariable::kTypeTable)
                for (u32 i = 0; i < v.table->count; ++i)
                    self(v.table->items[i], self);
        };
        count(value, count);
        EXPECT_LE(values, repeats + 1);
        EXPECT_LE(requested, 64u * bytes.size()) << "memory in proportion to the bytes read";
    }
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

    // Set again in place: built from the template, then copied from a plain document, which
    // lets the template go, so the value travels as its text again.
    const XMLObject *container = copy.xml;
    copy.SetXML(*values[1].xml);
    EXPECT_EQ(copy.xml->GetTemplate(), (XMLTemplate *)menu);
    copy.SetXML(*values[0].xml);
    ASSERT_EQ(copy.xml, container);
    EXPECT_EQ(copy.xml->GetTemplate(), nullptr);
    copy.GetXMLText(text);
    EXPECT_STREQ(text.GetBuffer(), original.GetBuffer());
}
