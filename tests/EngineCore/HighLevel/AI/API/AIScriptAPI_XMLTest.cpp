// The script package "xml" from Lua: reading and editing the tree, the text it prints and
// parses, templates, documents made for one call, handles of other kinds and handles made
// stale in the same call, and the temporary names of transfers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/HighLevel/XML/XMLLint.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/Buffer.h"

namespace
{
// The cache services a transfer reaches: what was stored (name and text) and asked for.
struct XMLTestCache
{
    std::vector<std::string> calls;
    static bool Store(const String &name, const Buffer &data, void *user)
    {
        static_cast<XMLTestCache *>(user)->calls.push_back(
            std::string("store ") + name.GetBuffer() + " [" +
            std::string(reinterpret_cast<const char *>(data.GetData()), data.GetSize()) + "]");
        return true;
    }
    static bool Send(const String &name, const String &uri, void *user)
    {
        static_cast<XMLTestCache *>(user)->calls.push_back(std::string("send ") + name.GetBuffer() + " " +
                                                           uri.GetBuffer());
        return true;
    }
    static void Add(const String &name, const String &uri, const String &header, bool stream, void *user)
    {
        static_cast<XMLTestCache *>(user)->calls.push_back(std::string("add ") + name.GetBuffer() + " " +
                                                           uri.GetBuffer() + " [" + header.GetBuffer() +
                                                           "] " + (stream ? "streamed" : "whole"));
    }
    static f32 SendStatus(const String &, void *) { return 0.5f; }
};

class AIScriptAPI_XMLTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        InstallTestPackage();
        InstallApiModel();
        RegisterPackages({AIScriptAPI::GetXMLPackage()});
    }
    void TearDown() override
    {
        KernelServices &services = kernel->GetServices();
        services.cacheStore.Set(nullptr, nullptr);
        services.cacheSend.Set(nullptr, nullptr);
        services.cacheAddFile.Set(nullptr, nullptr);
        services.cacheSendStatus.Set(nullptr, nullptr);
        ScriptAPIFixture::TearDown();
    }
    // Runs the code after Lua functions that name a node's children ("names ( h )": their
    // names joined by ","); the traced lines joined by " | ".
    std::string RunXML(const std::string &code)
    {
        std::string joined;
        const std::string helpers =
            std::string(kTraceAsText) +
            "local function names ( h ) local s = '' "
            "for i = 0, xml.getElementChildCount ( h ) - 1 do "
            "s = s .. ( i > 0 and ',' or '' ) .. xml.getElementName ( xml.getElementChildAt ( h, i ) ) end "
            "return s end\n";
        for (const std::string &line : Run(userInstance, helpers + code))
            joined += (joined.empty() ? "" : " | ") + line;
        return joined;
    }
};
} // namespace

TEST_F(AIScriptAPI_XMLTest, ElementsAreReadAndEditedInPlace)
{
    const struct
    {
        const char *code;
        const char *traced;
    } cases[] = {
        // The parent of the root is nil, of a child the root.
        {"local d = xml.newInstance ( ) local r = xml.getRootElement ( d ) "
         "local c = xml.appendElementChild ( r, 'c', '' ) "
         "trace ( xml.getElementParent ( r ), xml.getElementName ( xml.getElementParent ( c ) ) )",
         "nil xml"},
        // Insertion at an index: first, between, and appended at or past the count.
        {"local r = xml.getRootElement ( xml.newInstance ( ) ) "
         "xml.appendElementChild ( r, 'x', '' ) xml.appendElementChild ( r, 'y', '' ) "
         "xml.insertElementChildAt ( r, 1, 'b', '' ) trace ( names ( r ) ) "
         "xml.insertElementChildAt ( r, 0, 'a', '' ) xml.insertElementChildAt ( r, -1, 'n', '' ) "
         "trace ( names ( r ) ) "
         "xml.insertElementChildAt ( r, 5, 'e', '' ) xml.insertElementChildAt ( r, 1e10, 'f', '' ) "
         "trace ( names ( r ) )",
         "x,b,y | n,a,x,b,y | n,a,x,b,y,e,f"},
        // Removal at the count changes nothing; below it the child goes.
        {"local r = xml.getRootElement ( xml.newInstance ( ) ) "
         "xml.appendElementChild ( r, 'x', '' ) xml.appendElementChild ( r, 'y', '' ) "
         "xml.removeElementChildAt ( r, 2 ) trace ( names ( r ) ) "
         "xml.removeElementChildAt ( r, 0 ) trace ( names ( r ) )",
         "x,y | y"},
        // An element holding text takes no child; a text of blanks is text, set exactly.
        {"local r = xml.getRootElement ( xml.newInstance ( ) ) local c = xml.appendElementChild ( r, 'c', "
         "'v' ) "
         "trace ( xml.appendElementChild ( c, 'a', '' ), xml.insertElementChildAt ( c, 0, 'a', '' ), "
         "xml.appendElementChildElement ( c, r ), xml.insertElementChildElementAt ( c, 0, r ) ) "
         "xml.setElementValue ( c, ' \\t ' ) trace ( '[' .. xml.getElementValue ( c ) .. ']', "
         "xml.appendElementChild ( c, 'a', '' ) ) "
         "xml.setElementValue ( c, nil ) xml.setElementName ( c, nil ) "
         "trace ( '[' .. xml.getElementValue ( c ) .. xml.getElementName ( c ) .. ']', "
         "xml.getElementChildCount ( xml.appendElementChild ( c, 'a', '' ) ) )",
         "nil nil nil nil | [ \t ] nil | [] 0"},
        // Children by name, siblings by name; nil names any.
        {"local d = xml.newInstance ( ) "
         "xml.createFromString ( d, '<r><a/><b/><a>2</a><!--c--></r>' ) local r = xml.getRootElement ( d ) "
         "local a = xml.getElementFirstChildWithName ( r, 'a' ) "
         "trace ( xml.getElementName ( xml.getElementFirstChild ( r ) ), "
         "xml.getElementValue ( xml.getElementNextSiblingWithName ( a, 'a' ) ), "
         "xml.getElementName ( xml.getElementNextSibling ( a ) ), "
         "xml.getElementName ( xml.getElementNextSiblingWithName ( a, nil ) ), "
         "xml.getElementFirstChildWithName ( r, 'z' ), xml.getElementChildCount ( r ), "
         "xml.getElementNextSibling ( xml.getElementChildAt ( r, 3 ) ), xml.getElementChildAt ( r, 4 ), "
         "xml.getElementName ( xml.getElementFirstChildWithName ( r, nil ) ) )",
         "a 2 b b nil 4 nil nil a"},
        // Attributes: appended without a check for the name, found by name and index, renamed,
        // removed by index and by handle (only from their own element).
        {"local r = xml.getRootElement ( xml.newInstance ( ) ) local o = xml.appendElementChild ( r, 'o', '' "
         ") "
         "local x = xml.appendElementAttribute ( r, 'x', '1' ) xml.appendElementAttribute ( r, 'x', '2' ) "
         "local u = xml.appendElementAttribute ( r, nil, 'unnamed' ) "
         "trace ( xml.getElementAttributeCount ( r ), "
         "xml.getAttributeValue ( xml.getElementAttributeAt ( r, 1 ) ), "
         "xml.getAttributeValue ( xml.getElementAttributeWithName ( r, 'x' ) ), "
         "xml.getAttributeValue ( xml.getElementAttributeWithName ( r, '' ) ), "
         "xml.getElementAttributeAt ( r, 3 ), xml.getElementAttributeWithName ( r, 'y' ) ) "
         "xml.setAttributeName ( x, 'y' ) xml.setAttributeValue ( x, 'z' ) "
         "trace ( xml.getAttributeName ( x ), xml.getAttributeValue ( xml.getElementAttributeWithName ( r, "
         "'y' ) ) ) "
         "xml.removeElementAttribute ( o, x ) trace ( xml.getElementAttributeCount ( r ) ) "
         "xml.removeElementAttributeAt ( r, 1 ) xml.removeElementAttributeAt ( r, 5 ) "
         "xml.removeElementAttribute ( r, x ) "
         "trace ( xml.getElementAttributeCount ( r ), xml.getAttributeValue ( u ) )",
         "3 2 1 unnamed nil nil | y z | 3 | 1 unnamed"},
        // Copies are deep and made before they are attached: an element takes a copy of itself.
        {"local r = xml.getRootElement ( xml.newInstance ( ) ) local c = xml.appendElementChild ( r, 'c', '' "
         ") "
         "xml.appendElementAttribute ( c, 'k', 'v' ) xml.appendElementChild ( c, 'g', 't' ) "
         "local copy = xml.appendElementChildElement ( r, c ) "
         "local self = xml.insertElementChildElementAt ( r, 0, r ) "
         "xml.setElementName ( xml.getElementFirstChild ( copy ), 'h' ) "
         "trace ( names ( r ), names ( c ), names ( copy ), names ( self ), "
         "xml.getAttributeValue ( xml.getElementAttributeAt ( copy, 0 ) ) ) "
         "xml.removeElementChild ( c, copy ) xml.removeElementChild ( r, copy ) trace ( names ( r ) )",
         "xml,c,c g h c,c v | xml,c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunXML(c.code), c.traced) << c.code;
}

TEST_F(AIScriptAPI_XMLTest, TextIsPrintedIndentedAndParsedWhole)
{
    const struct
    {
        const char *code;
        const char *traced;
    } cases[] = {
        // A text that does not parse leaves the default root alone, written short.
        {"local d = xml.newInstance ( ) xml.appendElementChild ( xml.getRootElement ( d ), 'k', '' ) "
         "trace ( xml.createFromString ( d, '<a><b/>' ), xml.getElementChildCount ( xml.getRootElement ( d ) "
         "), "
         "xml.toString ( xml.getRootElement ( d ) ) )",
         "false 0 <xml/>"},
        // Nil or "" change nothing.
        {"local d = xml.newInstance ( ) xml.appendElementChild ( xml.getRootElement ( d ), 'k', '' ) "
         "trace ( xml.createFromString ( d, nil ), xml.createFromString ( d, '' ), "
         "names ( xml.getRootElement ( d ) ) )",
         "false false k"},
        // Tabs by depth below the written element; CR LF before the closing tag of an element
        // with children; text as stored.
        {"local d = xml.newInstance ( ) "
         "trace ( xml.createFromString ( d, '<a x=\"1\"><b>t</b><c><d/></c></a>' ) ) "
         "local a = xml.getRootElement ( d ) trace ( xml.toString ( a ) ) "
         "trace ( xml.toString ( xml.getElementChildAt ( a, 1 ) ) ) trace ( xml.toString ( nil ) == '' )",
         "true | <a x=\"1\" >\t<b>t</b>\t<c>\t\t<d/>\r\n\t</c>\r\n</a> | <c>\t<d/>\r\n</c> | true"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunXML(c.code), c.traced) << c.code;
}

TEST_F(AIScriptAPI_XMLTest, DocumentsAreCopiedEmptiedAndFreedAtTheEndOfTheCall)
{
    EXPECT_EQ(RunXML("local d, e = xml.newInstance ( ), xml.newInstance ( ) "
                     "xml.createFromString ( d, '<a><b/></a>' ) xml.createFromString ( e, '<z/>' ) "
                     "xml.copy ( d, d ) trace ( xml.toString ( xml.getRootElement ( d ) ) ) "
                     "xml.copy ( e, d ) xml.copy ( e, nil ) xml.copy ( nil, d ) "
                     "xml.appendElementChild ( xml.getRootElement ( d ), 'c', '' ) "
                     "trace ( names ( xml.getRootElement ( e ) ), names ( xml.getRootElement ( d ) ) ) "
                     "xml.empty ( e ) trace ( xml.toString ( xml.getRootElement ( e ) ) ) "
                     "kept = d"),
              "<a>\t<b/>\r\n</a> | b b,c | <xml/>");
    EXPECT_EQ(RunXML("trace ( xml.getRootElement ( kept ) )"), "nil") << "freed when the call ended";
}

TEST_F(AIScriptAPI_XMLTest, TemplatesLoadBesideTheRunningModel)
{
    ASSERT_TRUE(WriteData("Resources/XML/Menu.xml", "<menu><item id=\"1\"/></menu>"));
    ASSERT_TRUE(WriteData("Resources/XML/Broken.xml", "<menu>"));
    EXPECT_EQ(
        RunXML("local d = xml.newInstance ( ) xml.createFromString ( d, '<kept/>' ) "
               "trace ( xml.createFromResource ( d, 'Missing' ), xml.createFromResource ( d, '' ), "
               "xml.createFromResource ( d, nil ), xml.getElementName ( xml.getRootElement ( d ) ) ) "
               "trace ( xml.createFromResource ( d, 'Menu' ), xml.toString ( xml.getRootElement ( d ) ) ) "
               "trace ( xml.createFromResource ( d, 'Broken' ), xml.toString ( xml.getRootElement ( d ) ) )"),
        "false false false kept | true <menu>\t<item id=\"1\" />\r\n</menu> | false <xml/>");
}

TEST_F(AIScriptAPI_XMLTest, HandlesOfOtherKindsAndStaleHandlesGiveNeutralResults)
{
    // Every reader and writer given x, which names no live node of the kind it expects.
    const char *const probe =
        "trace ( xml.getRootElement ( x ), '[' .. xml.getElementName ( x ) .. xml.getElementValue ( x ) .. "
        "xml.getAttributeName ( x ) .. xml.getAttributeValue ( x ) .. xml.toString ( x ) .. ']', "
        "xml.getElementChildCount ( x ), xml.getElementAttributeCount ( x ), xml.getElementChildAt ( x, 0 ), "
        "xml.getElementAttributeAt ( x, 0 ), xml.getElementAttributeWithName ( x, 'k' ), "
        "xml.getElementParent ( x ), xml.getElementFirstChild ( x ), xml.getElementNextSibling ( x ), "
        "xml.getElementFirstChildWithName ( x, 'c' ), xml.getElementNextSiblingWithName ( x, nil ), "
        "xml.appendElementChild ( x, 'n', '' ), xml.insertElementChildAt ( x, 0, 'n', '' ), "
        "xml.appendElementChildElement ( x, x ), xml.insertElementChildElementAt ( x, 0, x ), "
        "xml.appendElementAttribute ( x, 'a', 'b' ), xml.createFromString ( x, '<q/>' ), "
        "xml.createFromResource ( x, 'Menu' ), xml.send ( x, 'u' ), xml.receive ( x, 'u' ), "
        "xml.getSendStatus ( x ), xml.getReceiveStatus ( x ) )\n"
        "xml.setElementName ( x, 'n' ) xml.setElementValue ( x, 'v' ) xml.setAttributeName ( x, 'n' ) "
        "xml.setAttributeValue ( x, 'v' ) xml.removeElementChildAt ( x, 0 ) xml.removeElementChild ( x, x ) "
        "xml.removeElementAttributeAt ( x, 0 ) xml.removeElementAttribute ( x, x ) xml.empty ( x ) "
        "xml.copy ( x, x )\n";
    const std::string neutral = "nil [] 0 0 nil nil nil nil nil nil nil nil nil nil nil nil nil false false "
                                "false false -1 -1";
    const std::string document =
        "local d = xml.newInstance ( ) "
        "xml.createFromString ( d, '<r k=\"v\"><c><g k=\"w\"/></c><s/></r>' ) "
        "local r = xml.getRootElement ( d ) local c = xml.getElementChildAt ( r, 0 ) "
        "local g = xml.getElementChildAt ( c, 0 ) "
        "local a = xml.getElementAttributeAt ( g, 0 ) ";
    const struct
    {
        const char *making;
        const char *label;
    } cases[] = {
        {"local x = nil", "nil"},
        {"local x = testPackage.handle ( 2 )", "an object"},
        {"local x = testPackage.handle ( 8 )", "a table"},
        // Handles of the package's own kinds where another is expected: the probe reads a
        // document, an element and an attribute each in every position.
        {"local x = d", "a document"},
        {"local x = r", "an element"},
        {"local x = a", "an attribute"},
        // Made stale in the same call.
        {"xml.removeElementChildAt ( r, 0 ) local x = g", "a removed element's child"},
        {"xml.removeElementChild ( r, c ) local x = c", "a removed element"},
        {"xml.removeElementAttributeAt ( g, 0 ) local x = a", "a removed attribute"},
        {"xml.removeElementAttribute ( g, a ) local x = a", "an attribute removed by handle"},
        {"xml.removeElementChildAt ( c, 0 ) local x = a", "the attribute of a removed element"},
        {"xml.empty ( d ) local x = g", "an emptied document"},
        {"xml.createFromString ( d, '<q/>' ) local x = a", "a document parsed over"},
        {"xml.createFromString ( d, '<q' ) local x = r", "a document failing a parse"},
        {"local e = xml.newInstance ( ) xml.copy ( d, e ) local x = c", "a document copied over"},
        {"xml.createFromResource ( d, 'Menu' ) local x = g", "a document loaded from a template"},
    };
    ASSERT_TRUE(WriteData("Resources/XML/Menu.xml", "<menu/>"));
    for (const auto &c : cases)
    {
        const bool ownKind = std::string(c.label) == "a document" || std::string(c.label) == "an element" ||
                             std::string(c.label) == "an attribute";
        if (ownKind)
            continue; // each position of the probe expects one kind: read apart below
        EXPECT_EQ(RunXML(document + c.making + "\n" + probe), neutral) << c.label;
    }
    // Each kind where the other two are expected.
    EXPECT_EQ(
        RunXML(document +
               "trace ( xml.getRootElement ( r ), xml.getRootElement ( a ), xml.getElementChildCount ( d ), "
               "xml.getElementChildCount ( a ), xml.getAttributeName ( d ), xml.getAttributeName ( r ), "
               "xml.toString ( d ), xml.createFromString ( r, '<q/>' ), xml.getReceiveStatus ( a ) ) "
               "xml.removeElementChild ( r, d ) xml.removeElementAttribute ( g, r ) xml.copy ( d, r ) "
               "xml.empty ( r ) xml.setElementName ( a, 'n' ) xml.setAttributeValue ( g, 'n' ) "
               "trace ( xml.toString ( r ) )"),
        "nil nil 0 0    false -1 | <r k=\"v\" >\t<c>\t\t<g k=\"w\" />\r\n\t</c>\t<s/>\r\n</r>");
}

TEST_F(AIScriptAPI_XMLTest, WhateverDestroysANodeClearsTheHandlesOnItAndItsSubtree)
{
    // Destroyed by the XML layer itself, without the package: the engine hears of each node.
    XMLObject document;
    ASSERT_TRUE(document.Parse("<a x=\"1\"><b><c y=\"2\"/></b><d/></a>"));
    XMLNode *a = document.GetRootElement();
    XMLNode *b = a->GetChildAt(0), *c = b->GetChildAt(0), *d = a->GetChildAt(1);
    XMLAttribute *x = a->GetAttributeAt(0), *y = c->GetAttributeAt(0);
    const struct
    {
        u8 kind;
        void *object;
    } named[] = {{kAIHandleXMLElement, b}, {kAIHandleXMLElement, c},   {kAIHandleXMLAttribute, y},
                 {kAIHandleXMLElement, d}, {kAIHandleXMLAttribute, x}, {kAIHandleXMLElement, a}};
    std::vector<u32> handles;
    for (const auto &n : named)
        handles.push_back(engine->CreateHandle(n.kind, n.object, false));
    const auto live = [&]
    {
        std::string mask;
        for (size_t i = 0; i < handles.size(); ++i)
            mask += engine->GetHandles().Resolve(handles[i], named[i].kind) ? '1' : '0';
        return mask;
    };
    EXPECT_EQ(live(), "111111");
    ASSERT_TRUE(a->RemoveChildAt(0));
    EXPECT_EQ(live(), "000111") << "b with its child and the child's attribute";
    ASSERT_TRUE(a->RemoveAttributeAt(0));
    EXPECT_EQ(live(), "000101");
    document.Clear();
    EXPECT_EQ(live(), "000000");
    engine->ClearHandles();
}

TEST_F(AIScriptAPI_XMLTest, TransfersUseAPerProcessTokenAndAnEmptyHeaderByDefault)
{
    // Without a cache service: -1, and the kernel says why.
    EXPECT_EQ(RunXML("trace ( xml.getSendStatus ( xml.newInstance ( ) ) )"), "-1");
    EXPECT_TRUE(log.Logged(kLogNone, "Cache system not available..."));

    XMLTestCache cache;
    KernelServices &services = kernel->GetServices();
    services.cacheStore.Set(XMLTestCache::Store, &cache);
    services.cacheSend.Set(XMLTestCache::Send, &cache);
    services.cacheAddFile.Set(XMLTestCache::Add, &cache);
    services.cacheSendStatus.Set(XMLTestCache::SendStatus, &cache);
    // Two documents, one after the other, may share an address: never a name.
    for (int call = 0; call < 2; ++call)
        EXPECT_EQ(
            RunXML("local d = xml.newInstance ( ) xml.createFromString ( d, '<a><b/></a>' ) "
                   "trace ( xml.send ( d, 'http://h/up' ), xml.getSendStatus ( d ), "
                   "xml.receive ( d, 'http://h/a.xml' ), xml.receive ( d, 'http://h/b.xml', 'X-A: 1' ) )"),
            "true 0.5 true true");
    ASSERT_EQ(cache.calls.size(), 12u);
    std::vector<std::string> names;
    for (size_t call = 0; call < 2; ++call)
    {
        const std::string &store = cache.calls[call * 6];
        const size_t space = store.find(' ', 6);
        ASSERT_NE(space, std::string::npos) << store;
        const std::string name = store.substr(6, space - 6);
        names.push_back(name);
        EXPECT_EQ(name.rfind("Corvina@@Cache@@Temp/", 0), 0u) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789", 21), name.size() - 4) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".xml") << name;
        const std::vector<std::string> expected = {
            "store " + name + " [<a>\t<b/>\r\n</a>]",
            "send " + name + " http://h/up",
            "store " + name + " []",
            "add " + name + " http://h/a.xml [] whole",
            "store " + name + " []",
            "add " + name + " http://h/b.xml [X-A: 1] whole",
        };
        EXPECT_EQ(
            std::vector<std::string>(cache.calls.begin() + call * 6, cache.calls.begin() + call * 6 + 6),
            expected)
            << call;
    }
    EXPECT_NE(names[0], names[1]);
}

namespace
{
// The canonical text with the line breaks, tabs and carriage returns at both ends of each
// comment dropped: the engine's reader trims them from every text it keeps, comments too.
std::string XMLTestTrimmedComments(std::string text)
{
    const auto lineBlank = [](char c) { return c == '\t' || c == '\r' || c == '\n'; };
    for (size_t at = 0; (at = text.find("<!--", at)) != std::string::npos;)
    {
        at += 4;
        size_t end = at;
        while (end < text.size() && lineBlank(text[end]))
            ++end;
        text.erase(at, end - at);
        const size_t close = text.find("-->", at);
        if (close == std::string::npos)
            break;
        size_t start = close;
        while (start > at && lineBlank(text[start - 1]))
            --start;
        text.erase(start, close - start);
    }
    return text;
}
} // namespace

TEST_F(AIScriptAPI_XMLTest, DebianXMLFilesReadAndPrintedKeepTheirCanonicalForm)
{
    if (!XMLLintInstalled())
        GTEST_SKIP() << kXMLLintMissing;
    // Fontconfig's configuration files, as Debian ships them.
    std::vector<std::string> files = {"/etc/fonts/fonts.conf"};
    const std::string listing = XMLTestCommandOutput("ls /usr/share/fontconfig/conf.avail/*.conf");
    for (size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
        files.push_back(listing.substr(start, end - start));
    ASSERT_GT(files.size(), 10u);
    // Both sides without the blank text between elements, since xml.toString indents, and
    // with comments trimmed as the reader trims texts; the original's root element alone,
    // since scripts print elements.
    const std::string canonical = "xmllint --noblanks --nonet --c14n - 2>/dev/null";
    const std::string printed = Data("printed.xml");
    for (const std::string &file : files)
    {
        const std::string text = TestTempDir::ReadFile(file);
        ASSERT_FALSE(text.empty()) << file;
        lua_pushstring(L, "source");
        lua_pushlstring(L, text.data(), text.size());
        lua_settable(L, LUA_GLOBALSINDEX);
        const std::vector<std::string> traced =
            Run(userInstance, "local d = xml.newInstance ( ) "
                              "trace ( tostring ( xml.createFromString ( d, source ) ) ) "
                              "trace ( xml.toString ( xml.getRootElement ( d ) ) )");
        ASSERT_EQ(traced.size(), 2u) << file;
        EXPECT_EQ(traced[0], "true") << file;
        ASSERT_TRUE(TestTempDir::WriteFile(printed, traced[1]));
        const std::string original = XMLTestTrimmedComments(
            XMLTestCommandOutput("xmllint --nonet --xpath '/*' '" + file + "' 2>/dev/null | " + canonical));
        ASSERT_FALSE(original.empty()) << file;
        EXPECT_EQ(XMLTestTrimmedComments(XMLTestCommandOutput(canonical + " < '" + printed + "'")), original)
            << file;
    }
}

// Elements nest at most 256 levels below their document, as the parser reads them: an append
// or insertion that would go deeper gives nil with a warning, and a chain as long as a script
// likes stops there; what the document holds is then printed, copied and freed as usual.
TEST_F(AIScriptAPI_XMLTest, ElementsNestAtMost256Deep)
{
    const std::string refused = " : elements nested deeper than 256 levels, element not added";
    log.Clear();
    // The root element is the first level; top, its child, holds the 255 levels below it.
    EXPECT_EQ(
        RunXML("local d = xml.newInstance ( ) local last, levels = xml.getRootElement ( d ), 1\n"
               "for i = 1, 200000 do local child = xml.appendElementChild ( last, 'n', '' ) if not child "
               "then break end last, levels = child, levels + 1 end\n"
               "trace ( levels, xml.insertElementChildAt ( last, 0, 'n', '' ) )\n"
               "local top = xml.getElementChildAt ( xml.getRootElement ( d ), 0 )\n"
               "trace ( xml.appendElementChildElement ( top, top ), xml.insertElementChildElementAt ( top, "
               "0, top ) )\n"
               "local copied = xml.appendElementChildElement ( xml.getRootElement ( d ), top )\n"
               "local e = xml.newInstance ( ) xml.copy ( e, d )\n"
               "trace ( xml.getElementName ( copied ), xml.getElementChildCount ( xml.getRootElement ( e ) "
               ") )"),
        "256 nil | nil nil | n 2");
    EXPECT_EQ(Logged(), (std::vector<std::string>{"xml.appendElementChild" + refused,
                                                  "xml.insertElementChildAt" + refused,
                                                  "xml.appendElementChildElement" + refused,
                                                  "xml.insertElementChildElementAt" + refused}));
}
