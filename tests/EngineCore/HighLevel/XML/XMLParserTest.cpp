// XML parser: the trees it builds, the first error it records, and the limits that keep
// hostile text safe.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "EngineCore/HighLevel/XML/XMLDocument.h"
#include "EngineCore/HighLevel/XML/XMLTestDump.h"

namespace
{
struct Case
{
    const char *text;
    bool parsed;
    // The tree (of the document that a success leaves), see DumpXML.
    const char *tree;
    u32 code;
    const char *message;
};

void Check(const Case &c, XMLParseOptions *options = nullptr)
{
    XMLDocument document;
    const char *end = document.Parse(c.text, options);
    const XMLParseOptions &state = options ? *options : document.GetParseOptions();
    EXPECT_EQ(end != nullptr, c.parsed) << c.text;
    EXPECT_EQ(DumpXML(document.GetDocumentNode()), c.tree) << c.text;
    EXPECT_EQ(state.errorCode, c.code) << c.text;
    EXPECT_STREQ(state.errorText.GetBuffer(), c.message) << c.text;
    EXPECT_EQ(state.errorFlag != 0, c.code != 0) << c.text;
}

const char *kNoError = "no error occurs";
} // namespace

TEST(XMLParser, TreesOfWellFormedText)
{
    const Case cases[] = {
        {"<a/>", true, "a", 0, kNoError},
        {"<?xml version=\"1.0\"?>\n<root>\n\t<b x='1' y=\"2\">hi</b>\n</root>", true,
         "?xml[version=1.0] root(b[x=1;y=2]'hi')", 0, kNoError},
        {"<a><!-- note --><b/></a>", true, "a(!' note ',b)", 0, kNoError},
        {"<a>\n\t<![CDATA[ <raw> ]]>\n</a>", true, "a(#' <raw> ')", 0, kNoError},
        {"<!-- before --><?pi a=1?><!DOCTYPE note SYSTEM \"n.dtd\">\n<n/><!-- after -->", true,
         "!' before ' ?pi[a=1?] D' note SYSTEM \"n.dtd\"' n !' after '", 0, kNoError},
        {"<!doctype html><html/>", true, "D' html' html", 0, kNoError},
        // A DOCTYPE ends at the first '>' outside quotes and outside its internal subset,
        // whose comments may hold lone quotes.
        {"<!DOCTYPE r [\n<!ELEMENT r (#PCDATA)>\n<!-- it's -->\n<!ATTLIST r a CDATA \"x>y\">]>\n<r a='1'/>",
         true, "D' r [\n<!ELEMENT r (#PCDATA)>\n<!-- it's -->\n<!ATTLIST r a CDATA \"x>y\">]' r[a=1]", 0,
         kNoError},
        {"<!DOCTYPE r SYSTEM \"a>b.dtd\"><r/>", true, "D' r SYSTEM \"a>b.dtd\"' r", 0, kNoError},
        // Character data after special nodes is skipped up to the next '<', as before the
        // first one; a closing tag there ends the element that holds them.
        {"<?xml?>x<r/>", true, "?xml r", 0, kNoError},
        {"<!-- c -->?y/><r/>", true, "!' c ' r", 0, kNoError},
        {"<a><?pi?>x<b/></a>", true, "?pi a(b)", 0, kNoError},
        {"<a><?pi?></a>", true, "?pi a", 0, kNoError},
        // One text per element: the first run that is not blank.
        {"<a>one<b/>two</a>", true, "a'one'", 0, kNoError},
        {"<a><b/>two</a>", true, "a'two'(b)", 0, kNoError},
        {"<a>  <b/>  <c/>\n</a>", true, "a(b,c)", 0, kNoError},
        {"<a>\t  spaced  \r\n</a>", true, "a'  spaced  '", 0, kNoError},
        // Entities stay as written; a backslash hides the '<' after it and stays.
        {"<a>x &amp; y</a>", true, "a'x &amp; y'", 0, kNoError},
        {"<a>x\\<y</a>", true, "a'x\\<y'", 0, kNoError},
        {"<a v=\"say \\\"hi\\\"\"/>", true, "a[v=say \\\"hi\\\"]", 0, kNoError},
        // Attribute forms.
        {"<a b c=\"1\">", false, "", 2, "a is not closed."},
        {"<a b c=\"1\"/>", true, "a[b=;c=1]", 0, kNoError},
        {"<a x=1 y=two>t</a>", true, "a[x=1;y=two]'t'", 0, kNoError},
        {"<a x = \"1\"\n   y='2'/>", true, "a[x=1;y=2]", 0, kNoError},
        {"<a x=1/>", false, "", 2, "a is not closed."},
        {"<a x=1/ ></a>", true, "a[x=1/]", 0, kNoError},
        // The closing tag of a ends at the space; r takes the '>' as its text.
        {"<r><a>t</a ></r>", true, "r'>'(a't')", 0, kNoError},
        // Only the root element counts; what follows it is ignored.
        {"<a/><b/>", true, "a", 0, kNoError},
        {"garbage before <a/>", true, "a", 0, kNoError},
        {"<a>text</a> trailing", true, "a'text'", 0, kNoError},
        // A closing tag as the whole text gives an unnamed element.
        {"</a>", true, "", 0, kNoError},
    };
    for (const Case &c : cases)
        Check(c);
}

TEST(XMLParser, ErrorsAndTheirCodes)
{
    const Case cases[] = {
        {"<a/ >", false, "", 2, "a is not closed."},
        {"<a>", false, "", 2, "a is not closed."},
        {"<a>text", false, "", 2, "a is not closed."},
        // The text ends right after a child: that fails without a message.
        {"<a><b></b>", false, "", 0, kNoError},
        {"<a></b>", false, "", 3, "a is not closed."},
        {"<a><b></a></b>", false, "", 3, "b is not closed."},
        {"<a></a", false, "", 2, "a is not closed."},
        {"<a x=\"1>", false, "", 4, "End of \"x\" value not found."},
        {"<a x=1", false, "", 4, "End of \"x\" value not found."},
        {"<a x", false, "", 4, "a has an attribute without value."},
        {"<abc", false, "", 3, "'>' not found."},
        {"text without tags", false, "", 3, "'<' not found."},
        {"", false, "", 3, "'<' not found."},
        {"<!-- unterminated", false, "", 3, "--> expected."},
        {"<a><!-- unterminated</a>", false, "", 3, "--> expected."},
        {"<a><![CDATA[ x </a>", false, "", 3, "]]> expected."},
        {"<?pi", false, "", 3, "?> expected."},
        {"<!DOCTYPE x", false, "", 3, "> expected."},
        {"<!DOCTYPE x [ <!ELEMENT x ANY> <r/>", false, "", 3, "> expected."},
        // An element left open after a comment fails without a message of its own.
        {"<a><!-- c -->", false, "", 0, kNoError},
        {"<a>t<!-- c -->", false, "", 0, kNoError},
        // Special nodes alone leave no element: they are not read again as one.
        {"<!-- c -->", false, "!' c '", 3, "'<' not found."},
        {"<!--/>-->", false, "!'/>'", 3, "'<' not found."},
        {"<?/> ?>", false, "?/[>=]", 3, "'<' not found."},
        {"<!DOCTYPE/>", false, "D'/'", 3, "'<' not found."},
    };
    for (const Case &c : cases)
        Check(c);
}

TEST(XMLParser, SuccessWithARecordedError)
{
    // An instruction attribute without a value records its message; the parse goes on.
    Check({"<?pi x?><a/>", true, "?pi a", 4, "pi has an attribute without value."});
    Check({"<?pi x?><a b=\"1\"/>", true, "?pi a[b=1]", 4, "pi has an attribute without value."});
    // A failed special node after the root keeps the root.
    Check({"<a/><!-- open", true, "a", 3, "--> expected."});
    // A missing closing quote ends an instruction's attributes without an error.
    Check({"<?pi x=\"1?><a/>", true, "?pi[x=] a", 0, kNoError});
    // The instruction's attributes end at its "?>": what follows is read once, as nodes.
    Check({"<?pi x=\"1?><a b=\"2\"/>", true, "?pi[x=] a[b=2]", 0, kNoError});
    Check({"<?pi x='1?><a b=\"2\"/>'?><c/>", true, "?pi[x=] a[b=2]", 0, kNoError});
}

TEST(XMLParser, OptionsChangeTextsAndClosingRules)
{
    XMLParseOptions tolerant;
    tolerant.tolerateMismatchedClose = 1;
    Check({"<a></b>", true, "a", 0, kNoError}, &tolerant);
    Check({"<a><c/></b></a>", true, "a(c)", 0, kNoError}, &tolerant);

    XMLParseOptions trimming;
    trimming.trimBlanks = 1;
    Check({"<a x=\"  1 \">  t  </a>", true, "a[x=1]'t'", 0, kNoError}, &trimming);

    XMLParseOptions decoding;
    decoding.entities = XMLEntityTable::GetFixed();
    Check({"<a x=\"&lt;&amp;\">x &amp; y &nbsp;</a>", true, "a[x=<&]'x & y &nbsp;'", 0, kNoError}, &decoding);
    decoding.decodeEntities = 0;
    Check({"<a>&amp;</a>", true, "a'&amp;'", 0, kNoError}, &decoding);

    // The default escape is skipped inside a terminator; the parse then goes on three
    // characters after the terminator's start, at its '>'.
    Check({"<a><!-- x -\\-> y --></a>", true, "a'> y -->'(!' x ')", 0, kNoError});
    XMLParseOptions noEscape;
    noEscape.escape = 0;
    Check({"<a><!-- x -\\-> y --></a>", true, "a(!' x -\\-> y ')", 0, kNoError}, &noEscape);
}

TEST(XMLParser, ErrorPositionOffsetAndLine)
{
    XMLDocument document;
    const char *text = "<root>\n  <a>\n    <b x=\"1></b>\n  </a>\n</root>";
    EXPECT_EQ(document.Parse(text, nullptr), nullptr);
    const XMLParseOptions &state = document.GetParseOptions();
    EXPECT_STREQ(state.errorText.GetBuffer(), "End of \"x\" value not found.");
    EXPECT_EQ(state.errorCode, 4u);
    EXPECT_EQ(state.errorPosition, std::strchr(text, '"') + 1);
    EXPECT_EQ(state.errorOffset, (u32)(std::strchr(text, '"') + 1 - text));
    EXPECT_EQ(state.errorLine, 3u);

    // The next parse starts from a clean error state.
    EXPECT_NE(document.Parse("<ok/>", nullptr), nullptr);
    EXPECT_EQ(state.errorFlag, 0);
    EXPECT_EQ(state.errorOffset, 0u);
    EXPECT_STREQ(state.errorText.GetBuffer(), "no error occurs");

    const char *mismatch = "<a>\n</b>";
    document.Clear();
    EXPECT_EQ(document.Parse(mismatch, nullptr), nullptr);
    EXPECT_EQ(state.errorOffset, 8u); // one past the '>' of the closing tag
    EXPECT_EQ(state.errorLine, 2u);
}

TEST(XMLParser, ReturnsThePositionAfterTheRootAndItsTrailingNodes)
{
    XMLDocument document;
    const char *text = "<a/> <!-- c --> <b/>";
    const char *end = document.Parse(text, nullptr);
    EXPECT_EQ(end, text + 16);
    XMLNode *root = document.GetRootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName().GetBuffer(), "a");
    EXPECT_EQ(root->GetParent(), document.GetDocumentNode());
}

TEST(XMLParser, NestingDeeperThanTheLimitFailsCleanly)
{
    const u32 limit = XMLParseOptions::kMaxDepth;
    std::string ok;
    for (u32 i = 0; i < limit; ++i)
        ok += "<e>";
    for (u32 i = 0; i < limit; ++i)
        ok += "</e>";
    XMLDocument document;
    ASSERT_NE(document.Parse(ok.c_str(), nullptr), nullptr);
    EXPECT_EQ(document.GetRootElement()->CountDescendants(), limit - 1);

    // One level more fails with a message instead of recursing on; so does a flood of
    // opening tags such as a hostile server could send.
    std::string flood;
    for (u32 i = 0; i < 100000; ++i)
        flood += "<e>";
    for (const std::string &text : {"<e>" + ok + "</e>", flood})
    {
        XMLDocument deep;
        EXPECT_EQ(deep.Parse(text.c_str(), nullptr), nullptr);
        EXPECT_EQ(deep.GetParseOptions().errorCode, 3u);
        EXPECT_STREQ(deep.GetParseOptions().errorText.GetBuffer(), "e is nested too deeply.");
        EXPECT_EQ(deep.GetParseOptions().errorOffset, 3u * limit + 1);
        EXPECT_EQ(deep.GetDocumentNode()->GetChildCount(), 0u);
    }
}

TEST(XMLParser, TextWithoutATerminatingNulStopsAtItsLength)
{
    // Every way of running off the end of the bytes, each without a NUL after it.
    const char *texts[] = {
        "<a>text",  "<a x=\"1",     "<a x=1",       "<a x",   "<abc",       "<a><!-- c",
        "<?pi x=1", "<a><![CDATA[", "<a><!DOCTYPE", "<a>t\\", "<a x=\"1\\", "<a></a",
        "<a/",      "<a><b",        "<?p x=\"1\\",  "<a></",  "<a>\\<",     "<a/><!-- c",
    };
    for (const char *text : texts)
    {
        size_t length = std::strlen(text);
        // A heap block of exactly the text's bytes: a read past them is caught.
        char *bytes = new char[length];
        std::memcpy(bytes, text, length);
        XMLDocument document;
        document.Parse(bytes, (u32)length, nullptr);
        delete[] bytes;
    }
    XMLDocument document;
    char bytes[] = {'<', 'a', '>', 'x', '<', '/', 'a', '>'};
    EXPECT_NE(document.Parse(bytes, sizeof(bytes), nullptr), nullptr);
    EXPECT_STREQ(document.GetRootElement()->GetValue(nullptr), "x");
    // A NUL inside the bytes ends the text there.
    const char withNul[] = "<a/>\0<b>";
    XMLDocument cut;
    EXPECT_EQ(cut.Parse(withNul, sizeof(withNul) - 1, nullptr), withNul + 4);
}

TEST(XMLParser, ProgressReportsEveryElement)
{
    static u32 calls;
    calls = 0;
    XMLDocument document;
    document.onProgress = [] { ++calls; };
    const char *text = "<a><b/><c><d/></c></a>";
    document.SetTotal((u32)std::strlen(text));
    calls = 0;
    ASSERT_NE(document.Parse(text, nullptr), nullptr);
    EXPECT_EQ(document.position.load(), (u32)std::strlen(text));
    // One attempt per element and per closing tag met in place of one, then the end.
    EXPECT_GE(calls, 5u);
}

namespace
{
std::string Siblings(u32 count)
{
    std::string text = "<r>";
    for (u32 i = 0; i < count; ++i)
        text += (i % 7 == 3) ? "<!--n-->" : "<c/>";
    return text + "</r>";
}

// Bytes requested from the allocator, in all, while the text parses.
u64 ParseRequests(const std::string &text, u32 expectedChildren)
{
    XMLDocument document;
    Memory::TrackRequestedBytes(true);
    const bool parsed = document.Parse(text.c_str(), nullptr) != nullptr;
    Memory::TrackRequestedBytes(false);
    EXPECT_TRUE(parsed);
    EXPECT_EQ(document.GetRootElement() ? document.GetRootElement()->GetChildCount() : 0u, expectedChildren);
    return Memory::GetRequestedBytes();
}
} // namespace

TEST(XMLParser, ManySiblingsParseInLinearWork)
{
    // Four times the children (elements and comments) cost about four times the memory
    // traffic; growing the child list 1024 items at a time would copy it over and over
    // (about twelve times here).
    const u64 small = ParseRequests(Siblings(50000), 50000);
    const u64 large = ParseRequests(Siblings(200000), 200000);
    EXPECT_LT(large, small * 5) << small << " " << large;
}
