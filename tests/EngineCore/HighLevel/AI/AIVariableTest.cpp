#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/String.h"

static void SetNumber(AIVariable &value, f32 number)
{
    value.SetType(AIVariable::kTypeNumber);
    value.number = number;
}

static AIVariable StringValue(const char *text)
{
    AIVariable value;
    value.SetString(String(text));
    return value;
}

static const char *Text(const AIVariable &value)
{
    return value.stringBuffer ? value.stringBuffer : "";
}

// Counts blocks of the engine allocator. Short string buffers come from pools that stay
// once created, so one short string is made and released before counting.
class AIVariableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        String warmUp("warm-up");
        warmUp.Clear();
        blocks = Memory::GetAllocationCount();
    }
    u32 blocks = 0;
};

TEST_F(AIVariableTest, ZeroedValueIsNil)
{
    AIVariable value;
    u8 zeros[sizeof(AIVariable)] = {};
    EXPECT_EQ(memcmp(&value, zeros, sizeof(AIVariable)), 0);
    EXPECT_EQ(value.type, AIVariable::kTypeNil);
    value.SetType(AIVariable::kTypeNil);
    EXPECT_EQ(memcmp(&value, zeros, sizeof(AIVariable)), 0);
}

TEST_F(AIVariableTest, StringStorage)
{
    AIVariable value;
    value.SetString(String());
    EXPECT_EQ(value.type, AIVariable::kTypeString);
    EXPECT_EQ(value.stringLength, 0u);
    EXPECT_EQ(value.stringBuffer, nullptr);
    String onlyTerminator("x");
    onlyTerminator.Erase(0, 1); // stored length 1
    value.SetString(onlyTerminator);
    EXPECT_EQ(value.stringLength, 0u);
    EXPECT_EQ(value.stringBuffer, nullptr);

    value.SetString(String("hello"));
    EXPECT_EQ(value.stringLength, 6u);
    EXPECT_STREQ(Text(value), "hello");
    const char *buffer = value.stringBuffer;
    value.SetString(String("world"));
    EXPECT_EQ(value.stringBuffer, buffer) << "a text of the same length reuses the buffer";
    EXPECT_STREQ(Text(value), "world");
    value.SetString(String("longer text"));
    EXPECT_STREQ(Text(value), "longer text");
    value.SetType(AIVariable::kTypeNil);
    EXPECT_EQ(value.stringLength, 0u);
    EXPECT_EQ(value.stringBuffer, nullptr);
}

TEST_F(AIVariableTest, SettingTheSameTypeKeepsTheContent)
{
    AIVariable value;
    value.SetType(AIVariable::kTypeTable);
    ASSERT_NE(value.table, nullptr);
    for (int i = 0; i < 3; ++i)
        value.table->AddEmpty(true);
    value.SetType(AIVariable::kTypeTable);
    EXPECT_EQ(value.table->count, 3u);
    value.SetType(AIVariable::kTypeNil);
    EXPECT_EQ(value.table, nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST_F(AIVariableTest, CopyIsDeepForEveryType)
{
    AIVariable source;
    source.SetType(AIVariable::kTypeTable);
    source.reserved1 = 4;
    source.reserved2 = 0x1234;
    AIVariable item;
    SetNumber(item, 2.5f);
    source.table->Add(item);
    source.table->Add(StringValue("text"));
    item.SetType(AIVariable::kTypeBoolean);
    item.boolean = 1;
    source.table->Add(item);
    item.SetType(AIVariable::kTypeObject);
    item.sceneId = 3;
    item.objectId = 0x80000005u;
    source.table->Add(item);
    AIVariable nested;
    nested.SetType(AIVariable::kTypeHashtable);
    nested.hashtable->Add(String("key"), StringValue("value"));
    source.table->Add(nested);

    AIVariable copy;
    SetNumber(copy, 1.0f);
    copy.Copy(source);
    EXPECT_EQ(copy.type, AIVariable::kTypeTable);
    EXPECT_EQ(copy.reserved1, 4);
    EXPECT_EQ(copy.reserved2, 0x1234);
    ASSERT_NE(copy.table, source.table);
    ASSERT_EQ(copy.table->count, 5u);
    const AIVariable *items = copy.table->items;
    EXPECT_EQ(items[0].number, 2.5f);
    EXPECT_STREQ(Text(items[1]), "text");
    EXPECT_NE(items[1].stringBuffer, source.table->items[1].stringBuffer);
    EXPECT_EQ(items[2].boolean, 1);
    EXPECT_EQ(items[3].sceneId, 3u);
    EXPECT_EQ(items[3].objectId, 0x80000005u);
    ASSERT_EQ(items[4].type, AIVariable::kTypeHashtable);
    ASSERT_NE(items[4].hashtable, source.table->items[4].hashtable);

    // Changing the source leaves the copy alone.
    source.table->items[4].hashtable->Clear(true);
    source.table->items[1].SetString(String("TEXT"));
    ASSERT_EQ(items[4].hashtable->keys.count, 1u);
    EXPECT_STREQ(Text(items[4].hashtable->values.items[0]), "value");
    EXPECT_STREQ(Text(items[1]), "text");

    // Copy through assignment, as the containers do.
    AIVariable assigned;
    assigned = items[1];
    EXPECT_STREQ(Text(assigned), "text");
}

TEST_F(AIVariableTest, CopyFromItsOwnTableIsSafe)
{
    AIVariable value;
    value.SetType(AIVariable::kTypeTable);
    value.table->Add(StringValue("inner"));
    AIVariable deeper;
    deeper.SetType(AIVariable::kTypeHashtable);
    deeper.hashtable->Add(String("k"), StringValue("deep"));
    value.table->Add(deeper);
    value.Copy(value.table->items[0]);
    EXPECT_EQ(value.type, AIVariable::kTypeString);
    EXPECT_STREQ(Text(value), "inner");
    value.Copy(value);
    EXPECT_STREQ(Text(value), "inner");

    AIVariable holder;
    holder.SetType(AIVariable::kTypeTable);
    holder.table->Add(deeper);
    holder.Copy(holder.table->items[0]);
    ASSERT_EQ(holder.type, AIVariable::kTypeHashtable);
    EXPECT_STREQ(Text(*holder.hashtable->FindValue(String("k"))), "deep");
}

TEST_F(AIVariableTest, TablesOfScriptValuesFreeTheirPayloads)
{
    {
        AIVariable::Hashtable variables;
        ASSERT_TRUE(variables.AddKey(String("score")));
        AIVariable *score = variables.FindValue(String("score"));
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(score->type, AIVariable::kTypeNil);
        SetNumber(*score, 10.0f);
        AIVariable inner;
        inner.SetType(AIVariable::kTypeTable);
        inner.table->AddEmpty(true);
        EXPECT_TRUE(variables.Add(String("list"), inner));
        EXPECT_FALSE(variables.Add(String("score"), inner));
        EXPECT_EQ(variables.FindValue(String("score"))->number, 10.0f);
        inner.SetType(AIVariable::kTypeNil);

        AIVariable::Hashtable copy;
        ASSERT_TRUE(copy.Copy(variables));
        variables.RemoveAt(0); // "list" sorts first: shorter key
        EXPECT_EQ(variables.keys.count, 1u);
        ASSERT_EQ(copy.FindValue(String("list"))->type, AIVariable::kTypeTable);
        EXPECT_EQ(copy.FindValue(String("list"))->table->count, 1u);
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}
