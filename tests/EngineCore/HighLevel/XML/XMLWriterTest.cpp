// XML writer: the exact layout of written text, escaping, character data, and text that
// reads back to the same tree and writes again the same.
#include <gtest/gtest.h>
#include <string>

#include "EngineCore/HighLevel/XML/XMLDocument.h"
#include "EngineCore/HighLevel/XML/XMLTestDump.h"
#include "EngineCore/HighLevel/XML/XMLWriteOptions.h"
#include "EngineCore/LowLevel/Core/Buffer.h"

namespace
{
std::string Written(const XMLNode *node, const XMLWriteOptions *options)
{
    String out("previous");
    XMLNode::Write(out, node, options);
    return out.GetBuffer();
}

XMLNode *Special(XMLNode *parent, u32 kind, const char *name, const char *value)
{
    XMLNode *node = XMLNode::Create(name, value);
    node->SetKind(kind);
    parent->AttachChild(node);
    return node;
}

// Parses text, writes the tree, and checks that the written text reads back to the same
// tree and writes the same again; returns the written text.
std::string WrittenAndReadBack(const char *text, const XMLWriteOptions *options)
{
    SCOPED_TRACE(text);
    XMLDocument first;
    if (!first.Parse(text, nullptr))
    {
        ADD_FAILURE() << "the text does not parse";
        return std::string();
    }
    const std::string written = Written(first.GetDocumentNode(), options);
    XMLDocument second;
    EXPECT_NE(second.Parse(written.c_str(), nullptr), nullptr) << written;
    EXPECT_EQ(DumpXML(second.GetDocumentNode()), DumpXML(first.GetDocumentNode()));
    EXPECT_EQ(Written(second.GetDocumentNode(), options), written);
    return written;
}
} // namespace

TEST(XMLWriter, DocumentLayoutWithTheDefaultOptions)
{
    XMLNode document;
    document.SetKind(kXMLDocument);
    Special(&document, kXMLProcessingInstruction, "xml", nullptr)->AppendAttribute("version", "1.0");
    XMLNode *root = document.AppendChild("root", nullptr);
    root->AppendChild("b", "hi")->AppendAttribute("x", "1");
    root->AppendChild("c", nullptr);
    XMLWriteOptions options;
    EXPECT_EQ(Written(&document, &options),
              "<?xml version=\"1.0\" ?><root>\t<b x=\"1\" >hi</b>\t<c/>\r\n</root>");
    EXPECT_EQ(options.depth, 0u);
    // Without indentation, or without options, no tab and no line break at all.
    options.indent = 0;
    EXPECT_EQ(Written(&document, &options), "<?xml version=\"1.0\" ?><root><b x=\"1\" >hi</b><c/></root>");
    EXPECT_EQ(Written(&document, nullptr), "<?xml version=\"1.0\" ?><root><b x=\"1\" >hi</b><c/></root>");
}

TEST(XMLWriter, NestedLevelsAndSpecialNodes)
{
    XMLNode root("r");
    XMLNode *a = root.AppendChild("a", nullptr);
    a->AppendChild("b", nullptr);
    Special(a, kXMLComment, "#COMMENT", " note ");
    Special(a, kXMLCDATA, "#CDATA", "<raw>");
    Special(a, kXMLDocType, "#DOCTYPE", " html");
    Special(a, kXMLComment, "#COMMENT", nullptr);
    Special(a, kXMLProcessingInstruction, "pi", nullptr);
    XMLWriteOptions options;
    EXPECT_EQ(Written(&root, &options),
              "<r>\t<a>\t\t<b/>\t\t<!-- note -->\t\t<![CDATA[<raw>]]>\t\t<!DOCTYPE html>"
              "\t\t<!---->\t\t<?pi?>\r\n\t</a>\r\n</r>");
    // A record with a depth writes the subtree at that level and keeps it.
    options.depth = 2;
    EXPECT_EQ(Written(a->GetChildAt(0), &options), "\t\t<b/>");
    EXPECT_EQ(Written(&root, &options).substr(0, 6), "\t\t<r>\t");
    EXPECT_EQ(options.depth, 2u);
}

TEST(XMLWriter, AttributesAndTexts)
{
    XMLWriteOptions options;
    XMLNode a("a");
    EXPECT_EQ(Written(&a, &options), "<a/>");
    a.AppendAttribute("x", "1");
    EXPECT_EQ(Written(&a, &options), "<a x=\"1\" />");
    options.quote = '\'';
    a.AppendAttribute("empty", "");
    EXPECT_EQ(Written(&a, &options), "<a x='1' empty=\"\" />");
    a.AppendAttribute(nullptr, nullptr);
    EXPECT_EQ(Written(&a, &options), "<a x='1' empty=\"\" />");
    a.AppendAttribute(nullptr, "v");
    EXPECT_EQ(Written(&a, &options), "<a x='1' empty=\"\" ='v' />");
    // Nor the space before the attributes when none of them writes anything.
    XMLNode bare("bare");
    bare.AppendAttribute(nullptr, nullptr);
    EXPECT_EQ(Written(&bare, &options), "<bare/>");
    Special(&bare, kXMLProcessingInstruction, "pi", nullptr)->AppendAttribute("", "");
    EXPECT_EQ(Written(bare.GetChildAt(0), &options), "<?pi?>");

    String attributeText;
    XMLAttribute::Write(attributeText, a.GetAttributeAt(0), nullptr);
    EXPECT_STREQ(attributeText.GetBuffer(), "x=\"1\" ");
    XMLAttribute::Write(attributeText, a.GetAttributeAt(2), &options);
    EXPECT_TRUE(attributeText.IsEmpty());

    // Text after the children; stored characters written as they are.
    XMLNode b("b");
    b.AppendChild("c", nullptr);
    b.SetValue(String("x < y & \"z\""));
    b.AppendAttribute("q", "a&b<c");
    XMLWriteOptions defaults;
    EXPECT_EQ(Written(&b, &defaults), "<b q=\"a&b<c\" >\t<c/>x < y & \"z\"\r\n</b>");
    XMLWriteOptions escaping;
    escaping.entities = XMLEntityTable::GetFixed();
    escaping.indent = 0;
    EXPECT_EQ(Written(&b, &escaping), "<b q=\"a&amp;b&lt;c\" ><c/>x &lt; y &amp; &quot;z&quot;</b>");
    escaping.escapeEntities = 0;
    EXPECT_EQ(Written(&b, &escaping), "<b q=\"a&b<c\" ><c/>x < y & \"z\"</b>");
}

TEST(XMLWriter, WriteIntoABufferAppends)
{
    XMLNode a("a");
    a.AppendChild("b", nullptr);
    Buffer buffer;
    ASSERT_TRUE(buffer.Append(3, "pre"));
    XMLWriteOptions options;
    EXPECT_TRUE(XMLNode::Write(buffer, &a, &options));
    EXPECT_EQ(std::string((const char *)buffer.GetData(), buffer.GetSize()), "pre<a>\t<b/>\r\n</a>");
    // Out of memory: the buffer keeps what it had.
    XMLNode big("big");
    big.SetValue(String(std::string(5000, 'x').c_str()));
    const u32 size = buffer.GetSize();
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(XMLNode::Write(buffer, &big, &options));
    EXPECT_EQ(buffer.GetSize(), size);
    EXPECT_TRUE(XMLNode::Write(buffer, &big, &options));
    EXPECT_EQ(buffer.GetSize(), size + 5000 + 11);
}

TEST(XMLWriter, CharacterData)
{
    XMLDocument document;
    ASSERT_NE(
        document.Parse("<a><b>one</b><c><![CDATA[two]]></c><!-- no --><d/><e>x<f/></e>three</a>", nullptr),
        nullptr);
    XMLWriteOptions escaping;
    escaping.entities = XMLEntityTable::GetFixed();
    String text;
    XMLNode::GetText(text, document.GetDocumentNode(), &escaping);
    // a's own text is left out; e's text comes first so its child f was refused.
    EXPECT_STREQ(text.GetBuffer(), "onetwox");
    XMLNode *root = document.GetRootElement();
    EXPECT_EQ(DumpXML(root), "a'three'(b'one',c(#'two'),!' no ',d,e'x')");
    root->GetChildText(text, "b", nullptr);
    EXPECT_STREQ(text.GetBuffer(), "one");
    root->GetChildText(text, "missing", nullptr);
    EXPECT_TRUE(text.IsEmpty());
    root->GetChildText(text, "d", nullptr);
    EXPECT_TRUE(text.IsEmpty());

    // The options given escape a text-only element; below an element with children the
    // writer's own record is used; CDATA is never escaped.
    XMLNode g("g");
    g.SetValue(String("a<b"));
    XMLNode::GetText(text, &g, &escaping);
    EXPECT_STREQ(text.GetBuffer(), "a&lt;b");
    XMLNode h("h");
    h.AppendChildCopy(&g);
    XMLNode *cdata = Special(&h, kXMLCDATA, "#CDATA", "<c>");
    XMLNode::GetText(text, &h, &escaping);
    EXPECT_STREQ(text.GetBuffer(), "a<b<c>");
    XMLNode::GetText(text, cdata, &escaping);
    EXPECT_STREQ(text.GetBuffer(), "<c>");
}

TEST(XMLWriter, WrittenTextReadsBackAndWritesTheSame)
{
    const char *texts[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- head -->\n<root a=\"1\" b='two'>\n"
        "  <item id=\"1\">First</item>\n  <item id=\"2\"><sub x=\"y\"/>after</item>\n"
        "  <empty/>\n  <![CDATA[ data ]]>\n  <deep><er><est>t</est></er></deep>\n</root>\n<!-- tail -->",
        "<a><!-- only --></a>",
        "<!DOCTYPE r SYSTEM \"r.dtd\"><r><x v=\"\"/></r>",
    };
    XMLWriteOptions options;
    for (const char *text : texts)
        WrittenAndReadBack(text, &options);
}

TEST(XMLWriter, ValuesAndTextsReadBackWhateverTheyHold)
{
    // A value holding the quote asked for takes the other one, or none when it holds both;
    // a value or text ending in a backslash gets a tab that keeps the backslash from hiding
    // what follows, and that the reader trims again.
    struct Case
    {
        const char *text;
        char quote;
        const char *written;
    };
    const Case cases[] = {
        {"<a x='say \"hi\"'/>", '"', "<a x='say \"hi\"' />"},
        {"<a x=\"it's\"/>", '"', "<a x=\"it's\" />"},
        {"<a x=\"it's\"/>", '\'', "<a x=\"it's\" />"},
        {"<a x='1'/>", '\'', "<a x='1' />"},
        {"<a x=it's\"1 />", '"', "<a x=it's\"1 />"},
        {"<a x=\"a\\\"b\"/>", '"', "<a x=\"a\\\"b\" />"},
        {"<a x=\"a b\\\t\" y=\"\\\\\">t\\\r\n</a>", '"', "<a x=\"a b\\\t\" y=\"\\\\\" >t\\\t</a>"},
        {"<a><b/>t\\\r\n</a>", '"', "<a>\t<b/>t\\\t\r\n</a>"},
        {"<?xml ve\x8e\x82ion=</objec\" >\t<object id=\"3\" x=\"1.5\"1.0\" ?><scene/>", '"',
         "<?xml ve\x8e\x82ion='</objec\"' >\t<object=\"\" id=\"3\" x=\"1.5\" 1.0\"=\"\" ?><scene/>"},
    };
    for (const Case &c : cases)
    {
        XMLWriteOptions options;
        options.quote = c.quote;
        EXPECT_EQ(WrittenAndReadBack(c.text, &options), c.written);
    }
}

TEST(XMLWriter, ElementsWithoutNameReadBack)
{
    // An empty element without name or attributes is written "< />": "</>" reads as a
    // closing tag, which ended the document there and lost what followed it. With a name,
    // attributes or content the layout is the usual one.
    struct Case
    {
        const char *text;
        const char *written;
    };
    const Case cases[] = {
        {"< /><?pi?>", "< /><?pi?>"},
        {"< /><!-- c -->", "< /><!-- c -->"},
        {"< x='1'/><?pi?>", "< x=\"1\" /><?pi?>"},
        {"<>t</><?pi?>", "<>t</><?pi?>"},
        {"<><b/></><?pi?>", "<>\t<b/>\r\n</><?pi?>"},
        {"<a/><?pi?>", "<a/><?pi?>"},
    };
    XMLWriteOptions options;
    for (const Case &c : cases)
        EXPECT_EQ(WrittenAndReadBack(c.text, &options), c.written);

    XMLNode unnamed("");
    EXPECT_EQ(Written(&unnamed, &options), "< />");
    unnamed.AppendAttribute(nullptr, nullptr);
    EXPECT_EQ(Written(&unnamed, &options), "< />");
}
