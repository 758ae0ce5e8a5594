// XMLAttribute: the text that stands for it in a start tag (against xmllint for the escaped
// values), clearing it, and its destruction when a node removes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/XML/XMLDestroyRecorder.h"
#include "EngineCore/HighLevel/XML/XMLLint.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLWriteOptions.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
std::string XMLAttributeText(const XMLAttribute &attribute, const XMLWriteOptions *options)
{
    String out("previous");
    XMLAttribute::Write(out, &attribute, options);
    return out.GetBuffer();
}
} // namespace

TEST(XMLAttribute, TextInAStartTag)
{
    enum Escaping
    {
        kFixedTable,
        kEscapingOff,
        kNoTable,
        kEmptyTable,
    };
    struct Case
    {
        const char *name;
        const char *value;
        char quote;
        Escaping escaping;
        const char *text;
    };
    const Case cases[] = {
        {"id", "7", '"', kFixedTable, "id=\"7\" "},
        {"id", "7", '\'', kFixedTable, "id='7' "},
        // An empty value always takes two double quotes.
        {"name", "", '"', kFixedTable, "name=\"\" "},
        {"name", "", '\'', kFixedTable, "name=\"\" "},
        {"name", nullptr, '\'', kNoTable, "name=\"\" "},
        // The table's entity for an ampersand only when escaping is on and a table is given.
        {"v", "a&b", '"', kFixedTable, "v=\"a&amp;b\" "},
        {"v", "a&b", '"', kEscapingOff, "v=\"a&b\" "},
        {"v", "a&b", '"', kNoTable, "v=\"a&b\" "},
        {"v", "a&b", '"', kEmptyTable, "v=\"a&b\" "},
        {"", "v", '"', kFixedTable, "=\"v\" "},
        {"", "", '"', kFixedTable, ""},
        {nullptr, nullptr, '\'', kEscapingOff, ""},
    };
    for (const Case &c : cases)
    {
        XMLWriteOptions options;
        options.quote = c.quote;
        options.entities = c.escaping == kNoTable      ? nullptr
                           : c.escaping == kEmptyTable ? XMLEntityTable::GetEmpty()
                                                       : XMLEntityTable::GetFixed();
        options.escapeEntities = c.escaping != kEscapingOff;
        XMLAttribute *attribute = XMLAttribute::Create(c.name, c.value);
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(XMLAttributeText(*attribute, &options), c.text)
            << (c.name ? c.name : "(null)") << " = " << (c.value ? c.value : "(null)") << ", quote "
            << c.quote << ", escaping " << c.escaping;
        XMLAttribute::Delete(attribute);
    }
}

// Values holding every character that markup uses, written with escaping on, make a
// well-formed document from which xmllint reads each value back as it was.
TEST(XMLAttribute, EscapedValuesReadBackThroughXmllint)
{
    if (!XMLLintInstalled())
        GTEST_SKIP() << kXMLLintMissing;
    const char *const values[] = {"a&b", "x<y", "p>q", "say \"hi\"", "it's", "& < > \" '", "&amp;", "\"'"};
    XMLNode root("r");
    for (u32 i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
        root.AppendAttribute(("a" + std::to_string(i)).c_str(), values[i]);
    XMLWriteOptions options;
    options.entities = XMLEntityTable::GetFixed();
    String text;
    XMLNode::Write(text, &root, &options);

    TestTempDir folder;
    const std::string file = folder / "attributes.xml";
    ASSERT_TRUE(TestTempDir::WriteFile(file, text.GetBuffer()));
    EXPECT_EQ(XMLLintComplaints(file), "") << text.GetBuffer();
    for (u32 i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
        EXPECT_EQ(XMLTestCommandOutput("xmllint --nonet --xpath 'string(/r/@a" + std::to_string(i) + ")' '" +
                                       file + "' 2>&1"),
                  values[i] + std::string("\n"))
            << text.GetBuffer();
}

TEST(XMLAttribute, ClearEmptiesBothTexts)
{
    XMLAttribute *attribute = XMLAttribute::Create("name", "value");
    ASSERT_NE(attribute, nullptr);
    attribute->Clear();
    EXPECT_TRUE(attribute->GetName().IsEmpty());
    EXPECT_TRUE(attribute->GetValue().IsEmpty());
    EXPECT_EQ(XMLAttributeText(*attribute, nullptr), "") << "a cleared attribute writes nothing";
    attribute->SetValue("again");
    EXPECT_EQ(XMLAttributeText(*attribute, nullptr), "=\"again\" ");
    XMLAttribute::Delete(attribute);
    EXPECT_EQ(attribute, nullptr);
    XMLAttribute::Delete(attribute);
}

// Both removals destroy the attribute they take out (the destroy hook hears of it), and
// leave the others alive; a detach hands the attribute over without destroying it.
TEST(XMLAttribute, RemovalsDestroyWhatTheyRemove)
{
    XMLNode node("n");
    XMLAttribute *first = node.AppendAttribute("a", "1");
    XMLAttribute *second = node.AppendAttribute("b", "2");
    XMLAttribute *third = node.AppendAttribute("c", "3");
    XMLAttribute *fourth = node.AppendAttribute("d", "4");
    const void *firstAddress = first;
    const void *thirdAddress = third;
    XMLDestroyRecorder recorder;

    EXPECT_TRUE(node.RemoveAttributeAt(0));
    EXPECT_TRUE(node.RemoveAttribute(third));
    EXPECT_FALSE(node.RemoveAttributeAt(2));
    EXPECT_EQ(node.DetachAttribute(fourth), fourth);
    const std::vector<const void *> destroyed = recorder.Stop();

    EXPECT_EQ(destroyed, (std::vector<const void *>{firstAddress, thirdAddress}));
    ASSERT_EQ(node.GetAttributeCount(), 1u);
    EXPECT_EQ(node.GetAttributeAt(0), second);
    EXPECT_STREQ(fourth->GetName().GetBuffer(), "d");
    XMLAttribute::Delete(fourth);
}
