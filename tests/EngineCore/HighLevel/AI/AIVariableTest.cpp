// AIVariable: string storage, containers, deep copies and setters, equality, values whose
// container cannot be allocated, and what containers count of what they hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/String.h"

// The type is set before the number because SetType drops whatever payload the value held. If the
// value is already a number, SetType changes nothing and the assignment simply replaces the old
// figure.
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

// An empty string is stored with a null stringBuffer, and EXPECT_STREQ treats null and "" as
// different. Mapping null to "" lets an empty text be compared like other texts. Call it only for
// values of string type.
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
    // The count that a test's final check compares against. Tests that parse XML take it again
    // after their own warm-up.
    u32 blocks = 0;
};

// The comparison covers the raw bytes of the whole object, so the constructor must leave no byte
// undefined, including padding and the reserved fields. A new member with a default other than
// zero would break this.
TEST_F(AIVariableTest, ZeroedValueIsNil)
{
    AIVariable value;
    u8 zeros[sizeof(AIVariable)] = {};
    EXPECT_EQ(memcmp(&value, zeros, sizeof(AIVariable)), 0);
    EXPECT_EQ(value.type, AIVariable::kTypeNil);
    // Setting nil on a value that is already nil must not write anything either, so the bytes are
    // compared a second time.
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
    // A String that was never given text and one that holds only its terminator must end up in the
    // same form: length 0 and no buffer. The Equality test relies on this too.
    value.SetString(onlyTerminator);
    EXPECT_EQ(value.stringLength, 0u);
    EXPECT_EQ(value.stringBuffer, nullptr);

    value.SetString(String("hello"));
    // stringLength includes the terminator: five letters and one zero byte make 6. The empty
    // string is the exception, with length 0 rather than 1.
    EXPECT_EQ(value.stringLength, 6u);
    EXPECT_STREQ(Text(value), "hello");
    const char *buffer = value.stringBuffer;
    value.SetString(String("world"));
    EXPECT_EQ(value.stringBuffer, buffer) << "a text of the same length reuses the buffer";
    EXPECT_STREQ(Text(value), "world");
    // With the terminator the text grows from 6 to 12 bytes, so the buffer may move. Only the text
    // is checked here, not the address.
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
    // Three empty items make a lost table visible: if the second SetType built a new table, the
    // count would be 0 instead of 3.
    for (int i = 0; i < 3; ++i)
        value.table->AddEmpty(true);
    value.SetType(AIVariable::kTypeTable);
    EXPECT_EQ(value.table->count, 3u);
    value.SetType(AIVariable::kTypeNil);
    EXPECT_EQ(value.table, nullptr);
    // The value is still alive here, so the match shows that SetType(kTypeNil) itself gave the
    // table back, not the destructor.
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST_F(AIVariableTest, CopyIsDeepForEveryType)
{
    AIVariable source;
    source.SetType(AIVariable::kTypeTable);
    // The reserved fields belong to the value and not to its payload. Nonzero figures are used so
    // that a Copy that skipped them would be noticed.
    source.reserved1 = 4;
    source.reserved2 = 0x1234;
    AIVariable item;
    SetNumber(item, 2.5f);
    source.table->Add(item);
    source.table->Add(StringValue("text"));
    // The same item is reused for the next type. This works because Add stored its own copy, so
    // changing the item does not reach what the table already holds.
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
    // The target starts as a number so that Copy has to replace an existing payload and type, not
    // just fill a nil value.
    SetNumber(copy, 1.0f);
    copy.Copy(source);
    EXPECT_EQ(copy.type, AIVariable::kTypeTable);
    EXPECT_EQ(copy.reserved1, 4);
    EXPECT_EQ(copy.reserved2, 0x1234);
    ASSERT_NE(copy.table, source.table);
    ASSERT_EQ(copy.table->count, 5u);
    // This pointer leads into the copy's own table. It stays usable to the end of the test because
    // only the source is changed below.
    const AIVariable *items = copy.table->items;
    EXPECT_EQ(items[0].number, 2.5f);
    EXPECT_STREQ(Text(items[1]), "text");
    EXPECT_NE(items[1].stringBuffer, source.table->items[1].stringBuffer);
    EXPECT_EQ(items[2].boolean, 1);
    EXPECT_EQ(items[3].type, AIVariable::kTypeObject);
    EXPECT_EQ(items[3].sceneId, 0u) << "without a game the reference resolves to nothing";
    EXPECT_EQ(items[3].objectId, 0u);
    ASSERT_EQ(items[4].type, AIVariable::kTypeHashtable);
    ASSERT_NE(items[4].hashtable, source.table->items[4].hashtable);

    // Changing the source leaves the copy alone.
    source.table->items[4].hashtable->Clear(true);
    // "TEXT" is as long as "text", so the source rewrites its buffer in place. Had the copy shared
    // that buffer, its item would now read "TEXT" and the check below would fail.
    source.table->items[1].SetString(String("TEXT"));
    ASSERT_EQ(items[4].hashtable->keys.count, 1u);
    EXPECT_STREQ(Text(items[4].hashtable->values.items[0]), "value");
    EXPECT_STREQ(Text(items[1]), "text");

    // Copy through assignment, as the containers do.
    AIVariable assigned;
    assigned = items[1];
    EXPECT_STREQ(Text(assigned), "text");
}

// The source lies inside the payload that Copy replaces. Copy must therefore take over the content
// before it releases the old table, or it would read freed memory.
TEST_F(AIVariableTest, CopyFromItsOwnTableIsSafe)
{
    AIVariable value;
    value.SetType(AIVariable::kTypeTable);
    value.table->Add(StringValue("inner"));
    AIVariable deeper;
    deeper.SetType(AIVariable::kTypeHashtable);
    deeper.hashtable->Add(String("k"), StringValue("deep"));
    value.table->Add(deeper);
    // This replaces the table that owns the argument, so a reference to items[0] must not be used
    // after the call.
    value.Copy(value.table->items[0]);
    EXPECT_EQ(value.type, AIVariable::kTypeString);
    EXPECT_STREQ(Text(value), "inner");
    // Copying a value onto itself must not release the string before reading it.
    value.Copy(value);
    EXPECT_STREQ(Text(value), "inner");

    // The same situation with a container inside the container: the hash table must survive the
    // release of the table around it, with its entry intact.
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
        // AddKey enters the key with a nil value, which the caller then fills through the pointer
        // from FindValue.
        ASSERT_TRUE(variables.AddKey(String("score")));
        AIVariable *score = variables.FindValue(String("score"));
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(score->type, AIVariable::kTypeNil);
        SetNumber(*score, 10.0f);
        AIVariable inner;
        inner.SetType(AIVariable::kTypeTable);
        inner.table->AddEmpty(true);
        EXPECT_TRUE(variables.Add(String("list"), inner));
        // A key that is already present is refused and its value stays as it was. The lookup below
        // therefore still finds 10 and not the table.
        EXPECT_FALSE(variables.Add(String("score"), inner));
        EXPECT_EQ(variables.FindValue(String("score"))->number, 10.0f);
        // Dropping the local table has no effect on the entry "list", which holds a copy. The
        // entry is checked through the second hash table below.
        inner.SetType(AIVariable::kTypeNil);

        AIVariable::Hashtable copy;
        ASSERT_TRUE(copy.Copy(variables));
        // Index 0 is "list" with 4 letters, ahead of "score" with 5. Removing it frees the nested
        // table in this hash table only, and the copy still finds its own with one item.
        variables.RemoveAt(0); // "list" sorts first: shorter key
        EXPECT_EQ(variables.keys.count, 1u);
        ASSERT_EQ(copy.FindValue(String("list"))->type, AIVariable::kTypeTable);
        EXPECT_EQ(copy.FindValue(String("list"))->table->count, 1u);
    }
    // Counted after the inner block has closed, so the destructors of both hash tables and of the
    // local value have run.
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

// A table of a number, a string and a nested table holding a boolean.
static AIVariable MixedTable()
{
    // The value is built from the inside out because Add stores a copy: a flag added to inner
    // after inner had joined the outer table would be missing from the result. The finished value
    // nests two containers and holds four items in all, three in the outer table and one in the
    // inner.
    AIVariable inner;
    inner.SetType(AIVariable::kTypeTable);
    AIVariable flag;
    flag.SetType(AIVariable::kTypeBoolean);
    flag.boolean = 1;
    inner.table->Add(flag);
    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    AIVariable number;
    SetNumber(number, 4.0f);
    table.table->Add(number);
    table.table->Add(StringValue("item"));
    table.table->Add(inner);
    return table;
}

// The expectations mirror MixedTable, so the two must change together. A failed ASSERT leaves only
// this helper, and the calling test goes on, so code after the call must not assume that the shape
// was confirmed.
static void ExpectMixedTable(const AIVariable &value)
{
    ASSERT_EQ(value.type, AIVariable::kTypeTable);
    ASSERT_EQ(value.table->count, 3u);
    EXPECT_EQ(value.table->items[0].number, 4.0f);
    EXPECT_STREQ(Text(value.table->items[1]), "item");
    ASSERT_EQ(value.table->items[2].type, AIVariable::kTypeTable);
    ASSERT_EQ(value.table->items[2].table->count, 1u);
    EXPECT_EQ(value.table->items[2].table->items[0].boolean, 1);
}

TEST_F(AIVariableTest, SettersCopyDeeplyAndKeepTheReservedFields)
{
    // The first parse and write set up blocks that stay: counted from after them.
    {
        XMLObject warmUp;
        warmUp.Parse("<menu><item name=\"a\"/></menu>");
        String text;
        warmUp.ToString(text);
    }
    // Taken again because SetUp's figure predates the blocks that XML parsing keeps. The warm-up
    // objects are already destroyed here, so only the lasting blocks are included.
    blocks = Memory::GetAllocationCount();
    {
        const AIVariable source = MixedTable();
        AIVariable value;
        value.reserved1 = 2;
        value.reserved2 = 3;
        // SetTable must release this string first and then build a table, with the reserved fields
        // untouched by either step.
        value.SetString(String("replaced"));
        value.SetTable(*source.table);
        ExpectMixedTable(value);
        EXPECT_NE(value.table->items[2].table, source.table->items[2].table);
        EXPECT_EQ(value.reserved1, 2);
        EXPECT_EQ(value.reserved2, 3);

        // A table that already held items holds only the new ones.
        value.SetTable(*source.table);
        // Three and not six: the setter replaces the content and does not append to it.
        EXPECT_EQ(value.table->count, 3u);
        // The source may live inside the value itself.
        value.SetTable(*value.table->items[2].table);
        // The inner table held just the boolean, so the value shrinks from three items to one. The
        // setter has to read that inner table before clearing the outer one that owns it.
        ASSERT_EQ(value.table->count, 1u);
        EXPECT_EQ(value.table->items[0].boolean, 1);

        AIVariable::Hashtable entries;
        entries.Add(String("b"), StringValue("two"));
        entries.Add(String("a"), source);
        value.SetHashtable(entries);
        ASSERT_EQ(value.type, AIVariable::kTypeHashtable);
        ASSERT_EQ(value.hashtable->keys.count, 2u);
        ExpectMixedTable(*value.hashtable->FindValue(String("a")));
        // Emptying the source after the call would leave the value without its entries if the
        // setter had shared them.
        entries.Clear(true);
        EXPECT_STREQ(Text(*value.hashtable->FindValue(String("b"))), "two") << "a copy, not a share";
        value.SetHashtable(*value.hashtable);
        EXPECT_EQ(value.hashtable->keys.count, 2u) << "its own table copied onto itself";

        XMLObject document;
        ASSERT_TRUE(document.Parse("<menu><item name=\"a\"/></menu>"));
        value.SetXML(document);
        ASSERT_EQ(value.type, AIVariable::kTypeXML);
        ASSERT_NE(value.xml, &document);
        String original, copied;
        document.ToString(original);
        value.xml->ToString(copied);
        // Documents are compared by the text they write, since a copy has other addresses than its
        // original.
        EXPECT_STREQ(copied.GetBuffer(), original.GetBuffer());
        EXPECT_EQ(value.reserved1, 2) << "kept through every setter";
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST_F(AIVariableTest, SettersRefillTheContainerTheValueHolds)
{
    {
        XMLObject warmUp;
        warmUp.Parse("<menu><item name=\"a\"/></menu>");
        String text;
        warmUp.ToString(text);
    }
    blocks = Memory::GetAllocationCount();
    {
        // Scripts hold the container's address, which every setter of its type keeps.
        AIVariable value = MixedTable();
        // The address is kept through all the table setters below, whether the source is the
        // value's own table, a foreign one or a nested one. A setter that freed the table and made
        // another would leave holders of the old address with a dangling pointer.
        const AIVariable::Table *table = value.table;
        value.SetTable(*value.table);
        ASSERT_EQ(value.table, table);
        ExpectMixedTable(value);
        const AIVariable source = MixedTable();
        value.SetTable(*source.table);
        ASSERT_EQ(value.table, table);
        ExpectMixedTable(value);
        // The hardest case for a refill: the source is owned by the very table that must be
        // emptied and kept. Its content has to be taken out before the old items are freed.
        value.SetTable(*value.table->items[2].table);
        ASSERT_EQ(value.table, table);
        ASSERT_EQ(value.table->count, 1u);
        EXPECT_EQ(value.table->items[0].boolean, 1);

        // Changing the type ends the life of the table, so the pointer kept above is no longer
        // valid and a new address is recorded for the hash table.
        value.SetType(AIVariable::kTypeHashtable);
        const AIVariable::Hashtable *hashtable = value.hashtable;
        AIVariable::Hashtable entries;
        entries.Add(String("b"), StringValue("two"));
        entries.Add(String("a"), source);
        value.SetHashtable(entries);
        // Set from itself, the hash table must keep both address and entries. Clearing first and
        // copying afterwards would leave it empty.
        value.SetHashtable(*value.hashtable);
        ASSERT_EQ(value.hashtable, hashtable);
        ASSERT_EQ(value.hashtable->keys.count, 2u);
        ExpectMixedTable(*value.hashtable->FindValue(String("a")));
        AIVariable nested;
        nested.SetType(AIVariable::kTypeHashtable);
        nested.hashtable->Add(String("inner"), StringValue("deep"));
        value.hashtable->Add(String("c"), nested);
        // The value holds "a", "b" and "c" at this point. Its content becomes that of the hash
        // table under "c", so one key, "inner", is left.
        value.SetHashtable(*value.hashtable->FindValue(String("c"))->hashtable);
        ASSERT_EQ(value.hashtable, hashtable);
        ASSERT_EQ(value.hashtable->keys.count, 1u);
        EXPECT_STREQ(Text(*value.hashtable->FindValue(String("inner"))), "deep");

        XMLObject first, second;
        ASSERT_TRUE(first.Parse("<menu><item name=\"a\"/></menu>"));
        ASSERT_TRUE(second.Parse("<list/>"));
        String expected, text;
        second.ToString(expected);
        value.SetType(AIVariable::kTypeXML);
        const XMLObject *xml = value.xml;
        value.SetXML(first);
        // The second document must replace the first. If the setter only added to the existing
        // object, the text compared below would still contain the menu.
        value.SetXML(second);
        ASSERT_EQ(value.xml, xml);
        value.SetXML(*value.xml);
        ASSERT_EQ(value.xml, xml);
        ASSERT_TRUE(value.xml->ToString(text));
        EXPECT_STREQ(text.GetBuffer(), expected.GetBuffer()) << "only the document set last";
        // A document whose last parse failed writes again once refilled.
        EXPECT_FALSE(value.xml->Parse("<broken"));
        value.SetXML(second);
        ASSERT_TRUE(value.xml->ToString(text));
        EXPECT_STREQ(text.GetBuffer(), expected.GetBuffer());

        // A source inside a payload of another type is read before that payload goes.
        AIVariable holder = MixedTable();
        // The document sits inside the holder's table, and SetXML turns the holder from a table
        // into XML. This differs from the refills above because the payload that owns the source
        // is destroyed, not reused.
        holder.table->items[0].SetXML(second);
        holder.SetXML(*holder.table->items[0].xml);
        ASSERT_EQ(holder.type, AIVariable::kTypeXML);
        ASSERT_TRUE(holder.xml->ToString(text));
        EXPECT_STREQ(text.GetBuffer(), expected.GetBuffer());
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST_F(AIVariableTest, Equality)
{
    AIVariable nil, number, sameNumber, otherNumber, nan, text, sameText, otherText, empty, terminatorOnly;
    SetNumber(number, 1.5f);
    SetNumber(sameNumber, 1.5f);
    SetNumber(otherNumber, 2.5f);
    // NaN is later compared with itself as the same object, so a shortcut in Equals that returns
    // true for equal addresses would fail that case.
    SetNumber(nan, std::nanf(""));
    text.SetString(String("abc"));
    sameText.SetString(String("abc"));
    otherText.SetString(String("abd"));
    empty.SetString(String());
    String onlyTerminator("x");
    onlyTerminator.Erase(0, 1);
    terminatorOnly.SetString(onlyTerminator);
    AIVariable yes, seven, no;
    yes.SetType(AIVariable::kTypeBoolean);
    yes.boolean = 1;
    seven.SetType(AIVariable::kTypeBoolean);
    // Any nonzero byte might pass for true, but 7 and 1 are different stored bytes and must
    // compare as different.
    seven.boolean = 7;
    no.SetType(AIVariable::kTypeBoolean);
    const AIVariable table = MixedTable(), sameTable = MixedTable();
    AIVariable otherTable = MixedTable(), emptyTable, otherEmptyTable;
    // Only the innermost item changes, while types and counts agree on every level. Equals has to
    // go down into nested tables to find the difference.
    otherTable.table->items[2].table->items[0].boolean = 0;
    emptyTable.SetType(AIVariable::kTypeTable);
    otherEmptyTable.SetType(AIVariable::kTypeTable);
    // Hash tables filled in different orders hold the same sorted keys.
    AIVariable map, sameMap, otherKeys, otherValues;
    for (AIVariable *m : {&map, &sameMap, &otherKeys, &otherValues})
        m->SetType(AIVariable::kTypeHashtable);
    map.hashtable->Add(String("x"), number);
    map.hashtable->Add(String("long"), text);
    sameMap.hashtable->Add(String("long"), text);
    sameMap.hashtable->Add(String("x"), number);
    // Same count and same values as map, with "y" in place of "x", so only a comparison of the
    // keys can tell them apart. otherValues does the reverse: its keys agree and one string
    // differs.
    otherKeys.hashtable->Add(String("y"), number);
    otherKeys.hashtable->Add(String("long"), text);
    otherValues.hashtable->Add(String("x"), number);
    otherValues.hashtable->Add(String("long"), otherText);
    AIVariable xml, sameXML, otherXML, emptyXML;
    for (AIVariable *x : {&xml, &sameXML, &otherXML, &emptyXML})
        x->SetType(AIVariable::kTypeXML);
    xml.xml->Parse("<a b=\"1\"/>");
    // The extra space and the single quotes disappear in parsing, so this document writes the same
    // text as the one above.
    sameXML.xml->Parse("<a  b='1' />");
    otherXML.xml->Parse("<a b=\"2\"/>");
    AIVariable reference, emptyReference;
    reference.SetType(AIVariable::kTypeObject);
    // The stored ids, 5 and 0, differ on purpose: references are compared by what they resolve to,
    // not by their raw numbers.
    reference.objectId = 5;
    emptyReference.SetType(AIVariable::kTypeObject);

    // The members are references, so Equals sees the values built above and not copies of them.
    // The temporary nil in the first case lives as long as the array, because it is bound in brace
    // initialization of an aggregate.
    struct Case
    {
        const AIVariable &a;
        const AIVariable &b;
        bool equal;
        const char *what;
    };
    const Case cases[] = {
        {nil, AIVariable(), true, "two nil values"},
        {nil, number, false, "different types"},
        {empty, nil, false, "an empty string is not nil"},
        {number, sameNumber, true, "equal numbers"},
        {number, otherNumber, false, "different numbers"},
        {nan, nan, false, "NaN equals nothing"},
        {text, sameText, true, "equal strings"},
        {text, otherText, false, "strings of the same length"},
        {text, empty, false, "a string and the empty string"},
        {empty, terminatorOnly, true, "both stored without a buffer"},
        {yes, no, false, "true and false"},
        {yes, seven, false, "the stored bytes are compared"},
        {table, sameTable, true, "equal nested tables"},
        {table, otherTable, false, "a nested item differs"},
        {table, emptyTable, false, "different counts"},
        {emptyTable, otherEmptyTable, true, "two empty tables"},
        {map, sameMap, true, "the same entries added in another order"},
        {map, otherKeys, false, "different keys"},
        {map, otherValues, false, "different values"},
        {xml, sameXML, true, "documents that write the same text"},
        {xml, otherXML, false, "documents that differ"},
        {xml, emptyXML, false, "a document and an empty one"},
        {reference, emptyReference, true, "without a game both resolve to nothing"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(c.a.Equals(c.b), c.equal) << c.what;
        // Each pair is also tested the other way round, since a comparison led by one side's count
        // or type could give different answers for the two orders.
        EXPECT_EQ(c.b.Equals(c.a), c.equal) << c.what << " (swapped)";
    }
}

TEST_F(AIVariableTest, AContainerThatCannotBeAllocatedLeavesNil)
{
    for (u8 kind : {AIVariable::kTypeTable, AIVariable::kTypeHashtable, AIVariable::kTypeXML})
    {
        AIVariable value;
        value.SetString(String("before"));
        value.reserved1 = 9;
        // Exactly one allocation is made to fail, the first after this line. Resetting the count
        // to 0 afterwards keeps an unused failure from hitting later code.
        Memory::FailNextAllocations(1);
        value.SetType(kind);
        Memory::FailNextAllocations(0);
        // The old string is gone and no half-built container is left: type and pointer both read
        // as nil. The kind is cast to int because a u8 would print as a character.
        EXPECT_EQ(value.type, AIVariable::kTypeNil) << (int)kind;
        EXPECT_EQ(value.table, nullptr);
        EXPECT_EQ(value.reserved1, 9);
        value.SetType(kind);
        EXPECT_EQ(value.type, kind) << "and becomes the container once memory is there";
        // The table member is checked for each of the three kinds, so the test depends on the
        // container pointers sharing storage.
        EXPECT_NE(value.table, nullptr);
    }

    // A copy whose container cannot be made is nil, with the source's reserved fields.
    AIVariable source = MixedTable();
    source.reserved2 = 0x77;
    AIVariable copy;
    copy.SetString(String("old"));
    Memory::FailNextAllocations(1);
    copy.Copy(source);
    Memory::FailNextAllocations(0);
    EXPECT_EQ(copy.type, AIVariable::kTypeNil);
    EXPECT_EQ(copy.reserved2, 0x77);
    // Equal to a fresh nil although reserved2 is 0x77 here, so the reserved fields take no part in
    // equality.
    EXPECT_TRUE(copy.Equals(AIVariable()));
    copy.SetTable(*source.table);
    ExpectMixedTable(copy);
    // Both values are still in scope, so they are set to nil to return their blocks before the
    // count is compared.
    source.SetType(AIVariable::kTypeNil);
    copy.SetType(AIVariable::kTypeNil);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

// A chain of tables and hash tables far deeper than any stack could hold one frame per level
// for is freed whole, as every value freeing it is, and every block goes back. Nesting counts
// containers, itself included, and stops once it passes its limit.
TEST_F(AIVariableTest, AnyDepthOfContainersIsFreedWithoutRecursion)
{
    {
        AIVariable root;
        root.SetType(AIVariable::kTypeTable);
        AIVariable *last = &root;
        // The root is the first container, and each pass hangs one more below the last. A failed
        // allocation leaves last null, which ends the loop and is reported by the assertion after
        // it.
        for (u32 level = 1; level < 300000 && last; ++level)
        {
            // Tables and hash tables in turn, each beside a number.
            AIVariable *slot = nullptr;
            if (last->type == AIVariable::kTypeTable)
            {
                AIVariable beside;
                SetNumber(beside, f32(level));
                last->table->Add(beside);
                // The slot's address is taken only after both additions, because growing a table
                // may move its items. With the number at index 0, the chain continues at index 1.
                const u32 at = last->table->AddEmpty(true);
                slot = at == kNoIndex ? nullptr : &last->table->items[at];
            }
            else
            {
                // The hash table is new, so the first lookup finds nothing; the key is added with
                // a nil value and then looked up for its address.
                slot = last->hashtable->FindValue(String("k"));
                if (!slot && last->hashtable->AddKey(String("k")))
                    slot = last->hashtable->FindValue(String("k"));
            }
            // Odd levels become hash tables and even ones tables. As the root is a table, the two
            // kinds alternate from the top down.
            if (slot)
                slot->SetType(level % 2 ? AIVariable::kTypeHashtable : AIVariable::kTypeTable);
            last = slot;
        }
        ASSERT_NE(last, nullptr);
        // The last container is turned into a number, so the chain ends in a plain value.
        SetNumber(*last, 1.0f);
        EXPECT_EQ(root.GetNesting(), AIVariable::kMaxNesting + 1) << "the count stops past its limit";
        // The count goes one past the given limit and no further, so 1001 means "more than 1000"
        // and not the real depth. This keeps the call cheap and bounded on a chain of this length.
        EXPECT_EQ(root.GetNesting(1000), 1001u);
        EXPECT_EQ(root.table->items[1].GetNesting(5), 6u);
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);

    AIVariable leaf;
    EXPECT_EQ(leaf.GetNesting(), 0u);
    leaf.SetString(String("text"));
    EXPECT_EQ(leaf.GetNesting(), 0u);
    ExpectMixedTable(MixedTable());
    EXPECT_EQ(MixedTable().GetNesting(), 2u);
    // With limit 0 the outer table already exceeds it, so the answer is 1. With limit 1 the inner
    // table is counted too, which gives 2, the same as the true nesting.
    EXPECT_EQ(MixedTable().GetNesting(0), 1u);
    EXPECT_EQ(MixedTable().GetNesting(1), 2u);
}

// What a value holds, found by walking it: the figures its containers keep must match. Keys
// count by their bytes as strings do.
static AIVariable::Content Walked(const AIVariable &value)
{
    // Values that are not containers have nothing to walk, so their own figures are used as they
    // are. For containers this result is thrown away below and counted anew, or the check would
    // compare the kept figures with themselves.
    AIVariable::Content content = value.GetContent();
    if (value.type != AIVariable::kTypeTable && value.type != AIVariable::kTypeHashtable)
        return content;
    const AIVariable *items =
        value.type == AIVariable::kTypeTable ? value.table->items : value.hashtable->values.items;
    const u32 count =
        value.type == AIVariable::kTypeTable ? value.table->count : value.hashtable->values.count;
    content = AIVariable::Content();
    // An empty container already has depth 1, and each level of nested containers adds one.
    content.depth = 1;
    for (u32 i = 0; i < count; ++i)
    {
        const AIVariable::Content item = Walked(items[i]);
        // An item counts as one plus everything inside it. For MixedTable that is 1 for the
        // number, 1 for the string and 2 for the inner table with its boolean, so 4. The recursion
        // uses a frame per level, so it suits shallow values only.
        content.items += 1 + item.items;
        content.text += item.text;
        if (value.type == AIVariable::kTypeHashtable)
            content.text += value.hashtable->keys.items[i].GetCharCount();
        if (item.depth + 1 > content.depth)
            content.depth = item.depth + 1;
    }
    return content;
}

// Every change a container makes through its own operations keeps its count of what it holds
// (items appended with Add wait for Settle); copies count afresh, with the exact depth.
TEST_F(AIVariableTest, ContainersCountWhatTheyHold)
{
    AIVariable value = MixedTable();
    // MixedTable fills its table with Add, so the figures must be settled before the first step
    // compares them.
    value.table->Settle();
    AIVariable map;
    map.SetType(AIVariable::kTypeHashtable);
    // The steps run in order on the same two values, each starting from what the one before left.
    // The table inserted at index 1 is the one removed two steps later, and the refill needs the
    // nested table to be back at index 2. Inserting, removing or reordering steps shifts these
    // indexes.
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"settled", [] {}},
        {"insert", [&] { value.table->InsertAt(1, MixedTable()); }},
        {"append and settle",
         [&]
         {
             value.table->Add(StringValue("tail"));
             value.table->Settle();
         }},
        {"remove a table", [&] { value.table->RemoveAt(1); }},
        {"copy of itself", [&] { value = AIVariable(value); }},
        {"refill from an item", [&] { value.SetTable(*value.table->items[2].table); }},
        {"map entries",
         [&]
         {
             map.hashtable->Add(String("a"), MixedTable());
             map.hashtable->Add(String("b"), StringValue("bee"));
             map.hashtable->AddKey(String("c"));
             // The table takes a copy of the map, so emptying the map in the next step must change
             // the map's figures and leave those of the table alone.
             value.table->Add(map);
             value.table->Settle();
         }},
        {"map copied and emptied",
         [&]
         {
             AIVariable copy;
             copy.SetHashtable(*map.hashtable);
             map.hashtable->RemoveAt(0);
             value.table->InsertAt(0, copy);
             map.hashtable->Clear(false);
         }},
        {"swap",
         [&]
         {
             AIVariable other = MixedTable();
             // Swap is not followed by a Settle, so the incoming table has to carry correct
             // figures already. The former content of value is freed with other when the step
             // ends.
             other.table->Settle();
             value.table->Swap(*other.table);
         }},
        {"clear", [&] { value.table->Clear(false); }},
    };
    for (const auto &step : steps)
    {
        step.second();
        for (const AIVariable *checked : {&value, &map})
        {
            const AIVariable::Content kept = checked->GetContent(), walked = Walked(*checked);
            EXPECT_EQ(kept.items, walked.items) << step.first;
            EXPECT_EQ(kept.text, walked.text) << step.first;
            // Depth is only required to be at least the walked one: after a removal the container
            // may keep the larger figure. Items and text must match exactly.
            EXPECT_GE(kept.depth, walked.depth) << step.first;
        }
    }
    // A copy counts afresh: its depth is exact, where removals left the source's a bound.
    AIVariable deep = MixedTable();
    deep.table->Settle();
    // Index 2 is the nested table. What is left is the number and "item", really depth 1, yet the
    // kept depth stays at 2.
    deep.table->RemoveAt(2);
    EXPECT_EQ(deep.GetContent().depth, 2u);
    const AIVariable copy(deep);
    EXPECT_EQ(copy.GetContent().depth, 1u);
    EXPECT_EQ(copy.GetContent().items, 2u);
    // Just the four letters of "item": numbers add no text, and the terminator is not counted.
    EXPECT_EQ(copy.GetContent().text, 4u);
}
