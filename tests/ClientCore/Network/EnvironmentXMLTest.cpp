// EnvironmentXML: the "VE" and "V" text written for a user, the value reader and the
// application of a group to the game's user it names.
#include "ClientCore/Network/EnvironmentXML.h"

#include <string>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/AIVariableValues.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/Buffer.h"

namespace
{
// Turns what WriteVariable puts in a fresh buffer into a string, by pointer and size, so the
// comparison covers exactly the bytes written and needs no terminating zero.
std::string Written(const AIVariable &value, const char *name)
{
    Buffer out;
    EnvironmentXML::WriteVariable(value, String(name), out);
    return std::string((const char *)out.GetData(), out.GetSize());
}

// Gives each test a game with one added player of ID 7. Group writes that player's variables as a
// "VE" element, and Apply feeds such text back through the game, which has to find the player by
// the ID in the element.
class EnvironmentXMLTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        // The ID is part of the expected texts: written groups start with i="7", and the group for
        // ID 8 further down relies on no such user existing.
        user = game->CreatePlayer(7, 0x80000000u, 0x80000000u);
        ASSERT_NE(user, nullptr);
    }
    // Undoes the set-up in reverse: the game was created after the kernel fixture came up, so it
    // goes before the fixture is torn down.
    void TearDown() override
    {
        game->Release();
        KernelFixture::TearDown();
    }
    // A null filter selects the unfiltered writer. An empty filter text would still go to the
    // filtered one, so tests that want every variable pass nullptr.
    std::string Group(const char *environmentName, const char *filter)
    {
        Buffer out;
        const bool written = filter ? EnvironmentXML::WriteEnvironmentFiltered(user, String(environmentName),
                                                                               String(filter), &out)
                                    : EnvironmentXML::WriteEnvironment(user, String(environmentName), &out);
        EXPECT_TRUE(written);
        return std::string((const char *)out.GetData(), out.GetSize());
    }
    // Parses the text and applies its root element (or its "VE" child).
    bool Apply(const std::string &text)
    {
        // The document has to outlive the call below, because the root element passed on is a node
        // of it.
        XMLObject document;
        EXPECT_TRUE(document.Parse(text.c_str())) << text;
        const XMLNode *root = document.GetRootElement();
        return EnvironmentXML::ApplyEnvironment(root, game);
    }

    Game *game = nullptr;
    GamePlayer *user = nullptr;
};
} // namespace

TEST(EnvironmentXMLWriter, VariablesByType)
{
    // The entries are added without names, so the nested elements in the expected text carry a
    // type but no "n" attribute.
    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    table.table->Add(Number(2.0f));
    table.table->Add(Text("b"));
    AIVariable hashtable;
    hashtable.SetType(AIVariable::kTypeHashtable);
    // The rows also fix the format's details: an empty name drops the "n" attribute altogether, an
    // empty value still gives an opening and a closing tag, and of the special characters only <,
    // & and the double quote are escaped, while > and the apostrophe stay as they are. A hashtable
    // is written as an empty element of its type.
    const struct
    {
        AIVariable value;
        const char *name;
        const char *text;
    } cases[] = {
        {Number(12.5f), "score", "<V t=\"1\" n=\"score\" >12.500000</V>"},
        {Number(0.5f), "", "<V t=\"1\" >0.500000</V>"},
        {Number(-3.0e38f), "big", nullptr},
        {Text("Ann"), "name", "<V t=\"2\" n=\"name\" >Ann</V>"},
        {Text(""), "empty", "<V t=\"2\" n=\"empty\" ></V>"},
        {Text("a<b & \"c\"'>"), "q\"&<",
         "<V t=\"2\" n=\"q&quot;&amp;&lt;\" >a&lt;b &amp; &quot;c&quot;'></V>"},
        {Boolean(true), "on", "<V t=\"3\" n=\"on\" >true</V>"},
        {Boolean(false), "off", "<V t=\"3\" n=\"off\" >false</V>"},
        {table, "list", "<V t=\"4\" n=\"list\" ><V t=\"1\" >2.000000</V><V t=\"2\" >b</V></V>"},
        {AIVariable(), "nothing", "<V t=\"0\" n=\"nothing\" ></V>"},
        {hashtable, "map", "<V t=\"6\" n=\"map\" ></V>"},
    };
    for (const auto &c : cases)
    {
        // The row with a null text is passed over here; its long number is compared on its own
        // after the loop.
        if (c.text)
        {
            EXPECT_EQ(Written(c.value, c.name), c.text);
        }
    }
    // Too long for a 30-byte scratch text: written whole.
    EXPECT_EQ(Written(Number(-3.0e38f), "big"),
              "<V t=\"1\" n=\"big\" >-300000000549775575777803994281145270272.000000</V>");
}

TEST_F(EnvironmentXMLTest, GroupsHoldTheUsersVariablesInTableOrder)
{
    // The variables are set in a different order from the one expected below. That order fits
    // shorter names first, then character codes: "Score" has five characters and the rest six,
    // among which L comes before S and S before the small l.
    user->SetEnvironmentVariable(String("Level2"), Number(2.0f));
    user->SetEnvironmentVariable(String("Level1"), Boolean(true));
    user->SetEnvironmentVariable(String("level3"), Number(3.0f));
    user->SetEnvironmentVariable(String("Score"), Text("x"));
    user->SetEnvironmentVariable(String("Scores"), Text("y"));
    EXPECT_EQ(Group("Save&1", nullptr),
              "<VE i=\"7\" n=\"Save&amp;1\"><V t=\"2\" n=\"Score\" >x</V><V t=\"3\" n=\"Level1\" >true</V>"
              "<V t=\"1\" n=\"Level2\" >2.000000</V><V t=\"2\" n=\"Scores\" >y</V>"
              "<V t=\"1\" n=\"level3\" >3.000000</V></VE>");
    // The star matches any ending, but case counts: Level1 and Level2 pass and level3 does not.
    // Unlike a variable, a group with an empty name keeps its "n" attribute.
    EXPECT_EQ(Group("", "Level*"), "<VE i=\"7\" n=\"\"><V t=\"3\" n=\"Level1\" >true</V>"
                                   "<V t=\"1\" n=\"Level2\" >2.000000</V></VE>");
    // Without a star the whole name must match, so "Scores" is left out.
    EXPECT_EQ(Group("E", "Score"), "<VE i=\"7\" n=\"E\"><V t=\"2\" n=\"Score\" >x</V></VE>");
    // A filter that matches nothing is no failure: the writer still returns true and leaves a
    // group without children.
    EXPECT_EQ(Group("E", "None"), "<VE i=\"7\" n=\"E\"></VE>");

    // The ID is written as a signed number; nothing is written without a user or buffer.
    user->SetUserID(0xFFFFFFFFu);
    // The first ten characters are exactly the tag's start up to the closing quote of the ID,
    // 0xFFFFFFFF read as -1.
    EXPECT_EQ(Group("E", "Nothing").substr(0, 10), "<VE i=\"-1\"");
    Buffer out;
    EXPECT_FALSE(EnvironmentXML::WriteEnvironment(nullptr, String("E"), &out));
    EXPECT_FALSE(EnvironmentXML::WriteEnvironment(user, String("E"), nullptr));
    EXPECT_FALSE(EnvironmentXML::WriteEnvironmentFiltered(nullptr, String("E"), String("*"), &out));
    // The three refused calls share this buffer, so its zero size shows that none of them left
    // even an opening tag behind.
    EXPECT_EQ(out.GetSize(), 0u);
}

TEST(EnvironmentXMLReader, ValueElements)
{
    // The rows mix short and long spellings: "V" with "t" and "n", "Var" with "type" and "name",
    // and types given as a number or a word. Case matters in element names and in boolean text, so
    // "v" is not read and "TRUE" gives false.
    const struct
    {
        const char *xml;
        // The name is returned even when the type is not read, as in the "list" row, so a caller
        // can't take a non-empty name as a sign that a value was read.
        const char *name;
        u8 type;
        const char *text; // string value, or the number / boolean as text
    } cases[] = {
        {"<V t=\"1\" n=\"x\">0.500000</V>", "x", AIVariable::kTypeNumber, "0.5"},
        {"<V t=\"NUMBER\" n=\"x\"> 12.5 </V>", "x", AIVariable::kTypeNumber, "12.5"},
        {"<V t=\"3\" n=\"b\">1</V>", "b", AIVariable::kTypeBoolean, "1"},
        {"<V t=\"3\" n=\"b\">true</V>", "b", AIVariable::kTypeBoolean, "1"},
        {"<V t=\"BOOLEAN\" n=\"b\">TRUE</V>", "b", AIVariable::kTypeBoolean, "0"},
        {"<V t=\"3\" n=\"b\">yes</V>", "b", AIVariable::kTypeBoolean, "0"},
        {"<Var type=\"STRING\" name=\"s\">Ann</Var>", "s", AIVariable::kTypeString, "Ann"},
        {"<V t=\"2\" n=\"s\">Ann</V>", "s", AIVariable::kTypeString, "Ann"},
        {"<V t=\"2\" n=\"a&amp;b\">x &lt; y &quot;z&quot;</V>", "a&b", AIVariable::kTypeString,
         "x < y \"z\""},
        {"<V t=\"2\" n=\"s\"></V>", "s", AIVariable::kTypeString, ""},
        // Types that are not read leave the value as it was; so does an empty "t", which
        // "type" does not replace.
        {"<V t=\"4\" n=\"list\"><V t=\"1\">1</V></V>", "list", AIVariable::kTypeNil, nullptr},
        {"<V t=\"\" type=\"1\" n=\"x\">3</V>", "x", AIVariable::kTypeNil, nullptr},
        {"<V n=\"x\">3</V>", "x", AIVariable::kTypeNil, nullptr},
        {"<V t=\"1\">3</V>", "", AIVariable::kTypeNumber, "3"},
        // Other elements: no name, no value.
        {"<Value t=\"1\" n=\"x\">3</Value>", "", AIVariable::kTypeNil, nullptr},
        {"<v t=\"1\" n=\"x\">3</v>", "", AIVariable::kTypeNil, nullptr},
    };
    for (const auto &c : cases)
    {
        XMLObject document;
        ASSERT_TRUE(document.Parse(c.xml)) << c.xml;
        // A new value for each row starts as nil, so a nil type afterwards means the reader did
        // not touch it.
        AIVariable value;
        const String name = EnvironmentXML::ReadVariable(value, document.GetRootElement());
        EXPECT_STREQ(name.GetBuffer(), c.name) << c.xml;
        // Stops the test on a wrong type, since the branches below pick the member to read by the
        // expected type.
        ASSERT_EQ(value.type, c.type) << c.xml;
        if (c.type == AIVariable::kTypeNumber)
        {
            // Exact comparison works because 0.5, 12.5 and 3 have exact float forms.
            EXPECT_EQ(value.number, std::stof(c.text)) << c.xml;
        }
        else if (c.type == AIVariable::kTypeBoolean)
        {
            EXPECT_EQ(value.boolean, c.text[0] - '0') << c.xml;
        }
        else if (c.type == AIVariable::kTypeString)
        {
            EXPECT_STREQ(EnvironmentXML::GetValueText(value).GetBuffer(), c.text) << c.xml;
        }
    }
    AIVariable untouched = Number(4.0f);
    EXPECT_TRUE(EnvironmentXML::ReadVariable(untouched, nullptr).IsEmpty());
    EXPECT_EQ(untouched.number, 4.0f);
}

TEST_F(EnvironmentXMLTest, WrittenGroupsReadBackWhatTheyHold)
{
    user->SetEnvironmentVariable(String("half"), Number(0.5f));
    user->SetEnvironmentVariable(String("huge"), Number(3.0e38f));
    // The value already contains an escaped ampersand. It has to be escaped once more on writing,
    // or it would read back as a bare "&".
    user->SetEnvironmentVariable(String("tag<&\">"), Text("<b>&amp; \"quoted\"</b>"));
    user->SetEnvironmentVariable(String("flag"), Boolean(true));
    // The table is written into the group, but the reader does not take its type, which is why
    // four of the five variables come back.
    AIVariable list;
    list.SetType(AIVariable::kTypeTable);
    list.table->Add(Number(1.0f));
    user->SetEnvironmentVariable(String("list"), list);
    // The wrapping element makes the group a child instead of the root, so it is looked up by its
    // tag before being applied.
    const std::string text = "<Env>" + Group("A<&\"B", nullptr) + "</Env>";

    // Emptying the variables and changing the group name first means that whatever is found
    // afterwards can only come from the parsed text.
    user->ClearEnvironment();
    user->environmentName = "Other";
    XMLObject document;
    ASSERT_TRUE(document.Parse(text.c_str())) << text;
    ASSERT_TRUE(EnvironmentXML::ApplyEnvironment(document.GetRootElement()->FindChild("VE"), game));
    EXPECT_STREQ(user->environmentName.GetBuffer(), "A<&\"B");
    ASSERT_EQ(user->GetEnvironmentVariableCount(), 4u) << "the table is not read back";
    EXPECT_EQ(user->GetEnvironmentVariable(String("half"))->number, 0.5f);
    EXPECT_EQ(user->GetEnvironmentVariable(String("huge"))->number, 3.0e38f);
    EXPECT_STREQ(user->GetEnvironmentVariable(String("tag<&\">"))->stringBuffer, "<b>&amp; \"quoted\"</b>");
    EXPECT_EQ(user->GetEnvironmentVariable(String("flag"))->boolean, 1);
}

TEST_F(EnvironmentXMLTest, ApplyingAGroupToItsUser)
{
    // The status is kept in the stored variable's reserved2 field. Starting from loading makes the
    // later change to ready visible.
    user->SetEnvironmentVariable(String("kept"), Number(1.0f))->reserved2 = GamePlayer::kStatusLoading;

    // No ID, an ID of no user: nothing applies.
    EXPECT_FALSE(Apply("<VE n=\"E\"><V t=\"1\" n=\"a\">1</V></VE>"));
    EXPECT_FALSE(Apply("<VE i=\"8\" n=\"E\"><V t=\"1\" n=\"a\">1</V></VE>"));
    EXPECT_FALSE(EnvironmentXML::ApplyEnvironment(nullptr, game));
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 1u);
    EXPECT_STREQ(user->environmentName.GetBuffer(), "Default");

    // An empty "i" gives way to "userId", an empty "n" to "name"; values are ready.
    EXPECT_TRUE(Apply("<VE i=\"\" userId=\"7\" n=\"\" name=\"Slot\"><V t=\"1\" n=\"kept\">5</V>"
                      "<V t=\"2\" n=\"s\">t</V></VE>"));
    // Here an empty short attribute falls back to the long one, unlike the "t" of a value, where
    // an empty text blocks "type".
    EXPECT_STREQ(user->environmentName.GetBuffer(), "Slot");
    const AIVariable *kept = user->GetEnvironmentVariable(String("kept"));
    EXPECT_EQ(kept->number, 5.0f);
    EXPECT_EQ(kept->reserved2, GamePlayer::kStatusReady);

    // A child whose type is not read stores nothing, not the value read before it.
    EXPECT_TRUE(Apply("<VE i=\"7\"><V t=\"1\" n=\"a\">9</V><V t=\"4\" n=\"list\"/><Other/></VE>"));
    EXPECT_STREQ(user->environmentName.GetBuffer(), "") << "a missing name empties it";
    EXPECT_EQ(user->GetEnvironmentVariable(String("a"))->number, 9.0f);
    // Had the 9 of "a" been carried over, "list" would have been stored as a fourth variable. The
    // element with an unknown tag adds nothing either.
    ASSERT_EQ(user->GetEnvironmentVariableCount(), 3u) << "a, kept and s";
    EXPECT_STREQ(user->GetEnvironmentVariableNameAt(0).GetBuffer(), "a");

    // No children: the nil placeholder joins the other variables.
    EXPECT_TRUE(Apply("<VE i=\"7\" n=\"E\"/>"));
    // Applying a group merges into what the user has: a, s and kept survive, and the placeholder
    // makes four.
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 4u);
    EXPECT_EQ(user->GetEnvironmentVariable(String("__Dummy__"))->type, AIVariable::kTypeNil);
}
