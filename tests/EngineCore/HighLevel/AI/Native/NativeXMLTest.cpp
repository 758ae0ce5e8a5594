// The native callbacks of the xml package: their edge cases as a plug-in calls them through
// its table from Lua (qeltest.call), the receive poll on a document the test makes, the text
// they print against xmllint, and each beside its script twin on the same document.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/HighLevel/XML/XMLLint.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

namespace
{
// The cache's answers to the receive poll, what the poll asked of it, and the files stored
// and downloads asked for.
struct NativeXMLCache
{
    f32 status = 0.0f;
    int asked = 0;
    int removed = 0;
    std::vector<std::string> stored;
    std::vector<std::string> downloads;
    static bool Store(const String &name, const Buffer &data, void *user)
    {
        static_cast<NativeXMLCache *>(user)->stored.push_back(std::string(name.GetBuffer()) + " (" +
                                                              std::to_string(data.GetSize()) + " bytes)");
        return true;
    }
    static void Add(const String &name, const String &uri, const String &header, bool stream, void *user)
    {
        static_cast<NativeXMLCache *>(user)->downloads.push_back(std::string(name.GetBuffer()) + " < " +
                                                                 uri.GetBuffer() + " [" + header.GetBuffer() +
                                                                 "]" + (stream ? " streamed" : ""));
    }
    static f32 Status(const String &, void *user)
    {
        NativeXMLCache *cache = static_cast<NativeXMLCache *>(user);
        ++cache->asked;
        return cache->status;
    }
    static bool Remove(const String &, void *user)
    {
        ++static_cast<NativeXMLCache *>(user)->removed;
        return true;
    }
};

// The slots of the callbacks the tests call, as a Lua table N of name = slot.
std::string NativeXMLSlots()
{
    const std::pair<const char *, NativeAPIIdentifier> slots[] = {
        {"getElementParent", kNativeAPI_xml_getElementParent},
        {"getElementFirstChild", kNativeAPI_xml_getElementFirstChild},
        {"getElementFirstChildWithName", kNativeAPI_xml_getElementFirstChildWithName},
        {"getElementChildAt", kNativeAPI_xml_getElementChildAt},
        {"getElementChildCount", kNativeAPI_xml_getElementChildCount},
        {"getElementName", kNativeAPI_xml_getElementName},
        {"getAttributeName", kNativeAPI_xml_getAttributeName},
        {"insertElementChildElementAt", kNativeAPI_xml_insertElementChildElementAt},
        {"insertElementChildAt", kNativeAPI_xml_insertElementChildAt},
        {"removeElementChildAt", kNativeAPI_xml_removeElementChildAt},
        {"removeElementChild", kNativeAPI_xml_removeElementChild},
        {"removeElementAttribute", kNativeAPI_xml_removeElementAttribute},
        {"removeElementAttributeAt", kNativeAPI_xml_removeElementAttributeAt},
        {"getElementAttributeAt", kNativeAPI_xml_getElementAttributeAt},
        {"empty", kNativeAPI_xml_empty},
        {"copy", kNativeAPI_xml_copy},
        {"newInstance", kNativeAPI_xml_newInstance},
        {"getRootElement", kNativeAPI_xml_getRootElement},
        {"setElementValue", kNativeAPI_xml_setElementValue},
        {"getElementValue", kNativeAPI_xml_getElementValue},
        {"appendElementAttribute", kNativeAPI_xml_appendElementAttribute},
        {"getElementAttributeCount", kNativeAPI_xml_getElementAttributeCount},
        {"createFromString", kNativeAPI_xml_createFromString},
        {"createFromResource", kNativeAPI_xml_createFromResource},
        {"send", kNativeAPI_xml_send},
        {"toString", kNativeAPI_xml_toString},
        {"appendElementChild", kNativeAPI_xml_appendElementChild},
        {"appendElementChildElement", kNativeAPI_xml_appendElementChildElement},
    };
    std::string table = "local N = { ";
    for (const auto &slot : slots)
        table += std::string(slot.first) + " = " +
                 std::to_string(PluginEngineAPITable::FindSlot(slot.second)) + ", ";
    return table + "}\n"
                   "local function nx ( f, ... ) return qeltest.call ( N[f], unpack ( arg ) ) end\n";
}
} // namespace

class NativeXMLTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetXMLPackage()});
    }
    void TearDown() override
    {
        KernelServices &services = kernel->GetServices();
        services.cacheStatus.Set(nullptr, nullptr);
        services.cacheRemove.Set(nullptr, nullptr);
        services.cacheStore.Set(nullptr, nullptr);
        services.cacheAddFile.Set(nullptr, nullptr);
        QelTestPluginFixture::TearDown();
    }
    // Runs the code after the slot table, `nx ( name, ... )`, `names ( h )` (the names of an
    // element's children joined by ",") and a document `d` parsed from `text` with its root
    // `r`; the traced lines joined by " | ".
    std::string RunXML(const std::string &text, const std::string &code, AIModelInstance *instance = nullptr)
    {
        const std::string helpers =
            std::string(kTraceAsText) + NativeXMLSlots() +
            "local function names ( h ) local s = '' "
            "for i = 0, xml.getElementChildCount ( h ) - 1 do "
            "s = s .. ( i > 0 and ',' or '' ) .. xml.getElementName ( xml.getElementChildAt ( h, i ) ) end "
            "return s end\n"
            "local d = xml.newInstance ( ) xml.createFromString ( d, '" +
            text + "' ) local r = xml.getRootElement ( d )\n";
        std::string joined;
        for (const std::string &line : Run(instance ? instance : objectInstance, helpers + code))
            joined += (joined.empty() ? "" : " | ") + line;
        return joined;
    }
};

TEST_F(NativeXMLTest, EdgeCases)
{
    struct Case
    {
        const char *text;
        const char *code;
        const char *traced;
    };
    const Case cases[] = {
        // Walking.
        {"<r><!--note--><a/></r>",
         "trace ( nx ( 'getElementParent', r ), xml.getElementName ( nx ( 'getElementParent', "
         "xml.getElementChildAt ( r, 1 ) ) ), xml.getElementValue ( nx ( 'getElementFirstChild', r ) ) )",
         "nil r note"},
        {"<r><a/><b/></r>", "trace ( xml.getElementName ( nx ( 'getElementFirstChildWithName', r, nil ) ) )",
         "a"},
        // Inserting copies at 1, 5 and 0 into three children, then removing at the count.
        {"<r><a/><b/><c/></r>",
         "local z = xml.appendElementChild ( xml.getElementChildAt ( r, 0 ), 'z', '' ) "
         "trace ( xml.getElementName ( nx ( 'insertElementChildElementAt', r, 1, z ) ), names ( r ) ) "
         "trace ( xml.getElementName ( nx ( 'insertElementChildElementAt', r, 5, z ) ), names ( r ) ) "
         "trace ( xml.getElementName ( nx ( 'insertElementChildElementAt', r, 0, z ) ), names ( r ) ) "
         "nx ( 'removeElementChildAt', r, 6 ) trace ( names ( r ) ) "
         "trace ( nx ( 'insertElementChildElementAt', r, 0, nil ), names ( r ) )",
         "z a,b,z,c | z a,b,z,c,z | z z,a,b,z,c,z | z,a,b,z,c,z | nil z,a,b,z,c,z"},
        // A new element inserted at 0 goes first, at n above 0 after child n, and past the
        // children (or at -1, read as 0) as xml.insertElementChildElementAt puts a copy.
        {"<r/>",
         "for _, i in ipairs ( { 0, 1, 2, 3, 7, -1 } ) do "
         "xml.createFromString ( d, '<r><A/><B/><C/></r>' ) r = xml.getRootElement ( d ) "
         "trace ( xml.getElementName ( nx ( 'insertElementChildAt', r, i, 'N', '' ) ), names ( r ) ) end",
         "N N,A,B,C | N A,B,N,C | N A,B,C,N | N A,B,C,N | N A,B,C,N | N N,A,B,C"},
        // Into an element without children, names and values from numbers and nil, and a
        // parent holding text, which refuses the new element (destroyed, so nothing leaks).
        {"<r/>",
         "local n = nx ( 'insertElementChildAt', r, 0, 5, nil ) "
         "local m = nx ( 'insertElementChildAt', r, 1, nil, 2.5 ) "
         "trace ( names ( r ), '[' .. xml.getElementValue ( n ) .. ']', '[' .. xml.getElementName ( m ) .. "
         "']', "
         "xml.getElementValue ( m ) ) "
         "trace ( nx ( 'insertElementChildAt', m, 0, 'N', 'v' ), xml.getElementChildCount ( m ), "
         "nx ( 'insertElementChildAt', nil, 0, 'N', 'v' ) )",
         "5, [] [] 2.5 | nil 0 nil"},
        // Documents.
        {"<r><a/></r>",
         "nx ( 'empty', d ) trace ( xml.toString ( xml.getRootElement ( d ) ), nx ( 'getElementFirstChild', "
         "xml.getRootElement ( d ) ) )",
         "<xml/> nil"},
        {"<r><a/></r>",
         "local e = nx ( 'newInstance' ) nx ( 'copy', e, d ) nx ( 'copy', e, e ) "
         "trace ( e ~= d, xml.toString ( xml.getRootElement ( e ) ) ) kept = { nx ( 'newInstance' ), e }",
         "true <r>\t<a/>\r\n</r>"},
        // Names and values.
        {"<r>t</r>",
         "nx ( 'setElementValue', r, nil ) trace ( '[' .. nx ( 'getElementValue', r ) .. ']' ) "
         "nx ( 'setElementValue', r, 2.5 ) trace ( xml.getElementValue ( r ) ) "
         "nx ( 'appendElementAttribute', r, 'k', 1 ) nx ( 'appendElementAttribute', r, 'k', 2 ) "
         "trace ( nx ( 'getElementAttributeCount', r ), xml.toString ( r ) )",
         "[] | 2.5 | 2 <r k=\"1\" k=\"2\" >2.5</r>"},
        // Parsing and templates.
        {"<r/>",
         "trace ( nx ( 'createFromString', d, '<a><b></a>' ), xml.toString ( xml.getRootElement ( d ) ) ) "
         "xml.createFromString ( d, '<kept/>' ) "
         "trace ( nx ( 'createFromResource', d, 'Missing' ), xml.toString ( xml.getRootElement ( d ) ) ) "
         "trace ( nx ( 'createFromResource', d, 'Menu' ), xml.toString ( xml.getRootElement ( d ) ) )",
         "false <xml/> | false <kept/> | true <menu>\t<item id=\"1\" />\r\n</menu>"},
        // Sending without a cache service.
        {"<r/>", "trace ( nx ( 'send', d, 'http://127.0.0.1/up' ) )", "false"},
    };
    ASSERT_TRUE(WriteData("Resources/XML/Menu.xml", "<menu><item id=\"1\"/></menu>"));
    for (const Case &c : cases)
        EXPECT_EQ(RunXML(c.text, c.code), c.traced) << c.code;
    EXPECT_EQ(RunXML("<r/>", "trace ( xml.getRootElement ( kept[1] ), xml.getRootElement ( kept[2] ) )"),
              "nil nil")
        << "documents made by the callback are freed when the outermost call returns";

    // xml.empty leaves the document node exactly one child, the element "xml", whatever
    // stood beside the root before.
    XMLObject document;
    ASSERT_TRUE(document.Parse("<?pi a=\"1\"?><!--c--><r><a/></r><!--d-->"));
    ASSERT_GT(document.GetDocumentNode()->GetChildCount(), 1u);
    EXPECT_EQ(
        Call(kNativeAPI_xml_empty, {NativeHandle(engine->CreateHandle(kAIHandleXML, &document, false))}), "");
    ASSERT_EQ(document.GetDocumentNode()->GetChildCount(), 1u);
    EXPECT_STREQ(document.GetDocumentNode()->GetChildAt(0)->GetName().GetBuffer(), "xml");
    EXPECT_EQ(document.GetDocumentNode()->GetChildAt(0)->GetKind(), u32(kXMLElement));
}

// A template name is taken beside the folder of the model whose code runs: from A/B/Runner
// the name C is the template A/B/C (whose file lies below the folder A/B), from the model Api
// at the top it is C itself.
TEST_F(NativeXMLTest, TemplatesAreFoundBesideTheRunningModel)
{
    ASSERT_TRUE(WriteData("A/B/Resources/XML/C.xml", "<folder/>"));
    ASSERT_TRUE(WriteData("Resources/XML/C.xml", "<top/>"));
    AIModel *runner = NewModel("A/B/Runner");
    AddHandler(runner, "onRun", "assert ( loadstring ( code ) ) ( )", 0, "code");
    AIModelInstance *instance = AIController::Of(object)->AddInstance(runner);
    runner->Release();
    ASSERT_NE(instance, nullptr);
    const std::string code =
        "trace ( nx ( 'createFromResource', d, 'C' ), xml.toString ( xml.getRootElement ( d ) ) )";
    EXPECT_EQ(RunXML("<r/>", code, instance), "true <folder/>");
    EXPECT_EQ(RunXML("<r/>", code), "true <top/>");
}

// xml.receive stores an empty transfer file and asks the cache to download the URI into it,
// the header (empty with two arguments) going with the request; a second receive on the same
// document uses the same file. Without a cache service it gives false, and the document is
// left waiting (status 0), as the receive marks it first.
TEST_F(NativeXMLTest, ReceiveAsksTheCacheForADownloadIntoTheTransferFile)
{
    XMLObject document;
    const QelX::AIVariable h = NativeHandle(engine->CreateHandle(kAIHandleXML, &document, false));
    document.SetReceiveStatus(XMLObject::kReceiveParsed);
    EXPECT_EQ(Call(kNativeAPI_xml_receive, {h, NativeText("http://127.0.0.1/a.xml")}), "b0");
    EXPECT_EQ(document.GetReceiveStatus(), XMLObject::kReceivePending);

    NativeXMLCache cache;
    KernelServices &services = kernel->GetServices();
    services.cacheStore.Set(NativeXMLCache::Store, &cache);
    services.cacheAddFile.Set(NativeXMLCache::Add, &cache);
    document.SetReceiveStatus(XMLObject::kReceiveParsed);
    EXPECT_EQ(Call(kNativeAPI_xml_receive, {NativeHandle(0), NativeText("http://127.0.0.1/a.xml")}), "b0");
    EXPECT_EQ(document.GetReceiveStatus(), XMLObject::kReceiveParsed) << "a refused handle changes nothing";
    EXPECT_TRUE(cache.stored.empty());

    EXPECT_EQ(Call(kNativeAPI_xml_receive, {h, NativeText("http://127.0.0.1/a.xml")}), "b1");
    EXPECT_EQ(document.GetReceiveStatus(), XMLObject::kReceivePending);
    EXPECT_EQ(Call(kNativeAPI_xml_receive, {h, NativeText("http://127.0.0.1/b.xml"), NativeText("k=v")}),
              "b1");
    EXPECT_EQ(Call(kNativeAPI_xml_receive, {h, NativeNumber(3), NativeNil()}), "b1");
    const std::string file =
        "Corvina@@Cache@@Temp/" + std::to_string((unsigned long long)document.GetUniqueToken()) + ".xml";
    EXPECT_EQ(cache.stored, std::vector<std::string>(3, file + " (0 bytes)"));
    EXPECT_EQ(cache.downloads,
              (std::vector<std::string>{file + " < http://127.0.0.1/a.xml []",
                                        file + " < http://127.0.0.1/b.xml [k=v]", file + " < 3 []"}));
}

// Nodes and attributes deleted through the callbacks leave no handle on them: a later use
// of the handle, from the plug-in or from a script, resolves to nothing.
TEST_F(NativeXMLTest, DeletedNodesLoseTheirHandles)
{
    EXPECT_EQ(
        RunXML("<r k=\"v\" j=\"w\"><a><x/><y/></a><b><x/></b></r>",
               "local a, b = nx ( 'getElementChildAt', r, 0 ), nx ( 'getElementChildAt', r, 1 ) "
               "local ax, bx = xml.getElementChildAt ( a, 0 ), nx ( 'getElementChildAt', b, 0 ) "
               "local k, j = nx ( 'getElementAttributeAt', r, 0 ), nx ( 'getElementAttributeAt', r, 1 ) "
               "nx ( 'removeElementChild', r, a ) nx ( 'removeElementChildAt', r, 0 ) "
               "nx ( 'removeElementAttribute', r, k ) nx ( 'removeElementAttributeAt', r, 0 ) "
               "trace ( nx ( 'getElementChildCount', a ), '[' .. nx ( 'getElementName', ax ) .. "
               "xml.getElementName ( bx ) .. nx ( 'getAttributeName', k ) .. xml.getAttributeName ( j ) "
               ".. ']', xml.toString ( r ) ) "
               "local c = xml.appendElementChild ( r, 'c', '' ) nx ( 'empty', d ) "
               "trace ( '[' .. nx ( 'getElementName', c ) .. ']' )"),
        "0 [] <r/> | []");
}

// The receive poll on a document of the test: a settled status is answered without asking
// the cache; a pending one reports the cache's progress; a complete download that does not
// parse gives -3 with the warning, the transfer file removed, and -3 on later polls.
TEST_F(NativeXMLTest, ReceivePollAsksTheCacheOnlyWhilePending)
{
    NativeXMLCache cache;
    KernelServices &services = kernel->GetServices();
    services.cacheStatus.Set(NativeXMLCache::Status, &cache);
    services.cacheRemove.Set(NativeXMLCache::Remove, &cache);
    XMLObject document;
    const QelX::AIVariable h = NativeHandle(engine->CreateHandle(kAIHandleXML, &document, false));

    document.SetReceiveStatus(XMLObject::kReceiveParsed);
    cache.status = 1.0f;
    EXPECT_EQ(Call(kNativeAPI_xml_getReceiveStatus, {h}), "n1");
    EXPECT_EQ(cache.asked, 0);

    document.SetReceiveStatus(XMLObject::kReceivePending);
    cache.status = 0.25f;
    EXPECT_EQ(Call(kNativeAPI_xml_getReceiveStatus, {h}), "n0.25");
    EXPECT_EQ(cache.asked, 1);
    EXPECT_EQ(cache.removed, 0);

    cache.status = 1.0f;
    log.Clear();
    EXPECT_EQ(Call(kNativeAPI_xml_getReceiveStatus, {h}), "n-3");
    EXPECT_EQ(Call(kNativeAPI_xml_getReceiveStatus, {h}), "n-3");
    EXPECT_EQ(cache.asked, 2);
    EXPECT_EQ(cache.removed, 1);
    std::vector<std::string> parseWarnings;
    for (const std::string &line : log.warnings)
        if (line.rfind("Parse XML failed : ", 0) == 0)
            parseWarnings.push_back(line);
    ASSERT_EQ(parseWarnings.size(), 1u) << "one warning, on the poll that parsed";
    EXPECT_TRUE(log.Logged(kLogLoading, parseWarnings[0])) << parseWarnings[0];
    EXPECT_EQ(Call(kNativeAPI_xml_getSendStatus, {h}), "n-1") << "no cache service for sending";
}

// What xml.toString writes of a document the callbacks built (nested elements, attributes,
// values with blanks, a comment) is well-formed for xmllint. Texts are written as they are
// stored, without entities, so the values hold no markup characters.
TEST_F(NativeXMLTest, PrintedTextPassesXmllint)
{
    const std::string text = RunXML(
        "<r><!--note--></r>",
        "local c = nx ( 'appendElementChild', r, 'c', '' ) "
        "nx ( 'appendElementAttribute', c, 'k', 'one two' ) nx ( 'appendElementAttribute', c, 'j', 2.5 ) "
        "nx ( 'appendElementChild', c, 'e', 'some text' ) nx ( 'appendElementChild', c, 'f', nil ) "
        "nx ( 'appendElementChildElement', r, c ) trace ( nx ( 'toString', r ) )");
    ASSERT_NE(text.find("<r>"), std::string::npos) << text;
    if (!XMLLintInstalled())
        GTEST_SKIP() << kXMLLintMissing;
    ASSERT_TRUE(WriteData("native_xml_print.xml", text));
    EXPECT_EQ(XMLLintComplaints(Data("native_xml_print.xml")), "") << text;
}

// Each callback through qeltest.call against its script function, on two documents parsed
// alike: the same result (a handle as the name of what it names) and the same document.
TEST_F(NativeXMLTest, TwinsGiveTheSameResultsAndDocuments)
{
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        // The arguments: d the document, r its root, a its first element child, k r's first
        // attribute, e another document.
        const char *arguments;
    };
    const Case cases[] = {
        {"getRootElement", kNativeAPI_xml_getRootElement, "d"},
        {"getElementName", kNativeAPI_xml_getElementName, "a"},
        {"setElementName", kNativeAPI_xml_setElementName, "a, 'n'"},
        {"setElementName", kNativeAPI_xml_setElementName, "a, nil"},
        {"getElementValue", kNativeAPI_xml_getElementValue, "a"},
        {"setElementValue", kNativeAPI_xml_setElementValue, "a, ' x '"},
        {"setElementValue", kNativeAPI_xml_setElementValue, "a, 2.5"},
        {"getElementChildCount", kNativeAPI_xml_getElementChildCount, "r"},
        {"getElementChildAt", kNativeAPI_xml_getElementChildAt, "r, 2"},
        {"getElementChildAt", kNativeAPI_xml_getElementChildAt, "r, 9"},
        {"getElementAttributeCount", kNativeAPI_xml_getElementAttributeCount, "r"},
        {"getElementAttributeAt", kNativeAPI_xml_getElementAttributeAt, "r, 1"},
        {"getElementAttributeWithName", kNativeAPI_xml_getElementAttributeWithName, "r, 'j'"},
        {"getElementAttributeWithName", kNativeAPI_xml_getElementAttributeWithName, "r, nil"},
        {"getElementParent", kNativeAPI_xml_getElementParent, "a"},
        {"getElementParent", kNativeAPI_xml_getElementParent, "r"},
        {"getElementFirstChild", kNativeAPI_xml_getElementFirstChild, "r"},
        {"getElementNextSibling", kNativeAPI_xml_getElementNextSibling, "a"},
        {"getElementFirstChildWithName", kNativeAPI_xml_getElementFirstChildWithName, "r, 'b'"},
        {"getElementNextSiblingWithName", kNativeAPI_xml_getElementNextSiblingWithName, "a, 'b'"},
        {"getElementNextSiblingWithName", kNativeAPI_xml_getElementNextSiblingWithName, "a, nil"},
        {"appendElementChild", kNativeAPI_xml_appendElementChild, "r, 'n', 'v'"},
        {"appendElementChild", kNativeAPI_xml_appendElementChild, "a, 'n', nil"},
        {"appendElementChildElement", kNativeAPI_xml_appendElementChildElement, "a, r"},
        {"insertElementChildAt", kNativeAPI_xml_insertElementChildAt, "r, 0, 'n', 'v'"},
        {"insertElementChildAt", kNativeAPI_xml_insertElementChildAt, "r, 9, 5, nil"},
        {"insertElementChildAt", kNativeAPI_xml_insertElementChildAt, "a, 0, 'n', 'v'"},
        {"insertElementChildElementAt", kNativeAPI_xml_insertElementChildElementAt, "r, 0, a"},
        {"insertElementChildElementAt", kNativeAPI_xml_insertElementChildElementAt, "r, 9, a"},
        {"removeElementChildAt", kNativeAPI_xml_removeElementChildAt, "r, 1"},
        {"removeElementChild", kNativeAPI_xml_removeElementChild, "r, a"},
        {"removeElementChild", kNativeAPI_xml_removeElementChild, "a, r"},
        {"appendElementAttribute", kNativeAPI_xml_appendElementAttribute, "r, 'k', 3"},
        {"removeElementAttributeAt", kNativeAPI_xml_removeElementAttributeAt, "r, 0"},
        {"removeElementAttribute", kNativeAPI_xml_removeElementAttribute, "r, k"},
        {"getAttributeName", kNativeAPI_xml_getAttributeName, "k"},
        {"setAttributeName", kNativeAPI_xml_setAttributeName, "k, 'm'"},
        {"getAttributeValue", kNativeAPI_xml_getAttributeValue, "k"},
        {"setAttributeValue", kNativeAPI_xml_setAttributeValue, "k, nil"},
        {"empty", kNativeAPI_xml_empty, "d"},
        {"toString", kNativeAPI_xml_toString, "r"},
        {"createFromString", kNativeAPI_xml_createFromString, "d, '<p q=\"1\"/>'"},
        {"createFromString", kNativeAPI_xml_createFromString, "d, '<p>'"},
        {"createFromResource", kNativeAPI_xml_createFromResource, "d, 'Menu'"},
        {"send", kNativeAPI_xml_send, "d, 'http://127.0.0.1/up'"},
        {"receive", kNativeAPI_xml_receive, "d, 'http://127.0.0.1/down'"},
        {"getSendStatus", kNativeAPI_xml_getSendStatus, "d"},
        {"getReceiveStatus", kNativeAPI_xml_getReceiveStatus, "d"},
        {"copy", kNativeAPI_xml_copy, "d, e"},
        {"copy", kNativeAPI_xml_copy, "e, d"},
    };
    ASSERT_TRUE(WriteData("Resources/XML/Menu.xml", "<menu><item id=\"1\"/></menu>"));
    const std::string helpers =
        "local function show ( v )\n"
        "  if type ( v ) ~= 'userdata' and type ( v ) ~= 'lightuserdata' then return tostring ( v ) end\n"
        "  return 'h:' .. xml.getElementName ( v ) .. '/' .. xml.getAttributeName ( v ) .. '=' .. "
        "xml.getAttributeValue ( v ) .. ( xml.getRootElement ( v ) and 'doc' or '' )\n"
        "end\n"
        "local function make ( )\n"
        "  local d, e = xml.newInstance ( ), xml.newInstance ( )\n"
        "  xml.createFromString ( d, '<r k=\"1\" j=\"2\"><a>t</a><!--c--><b/><b v=\"1\"/></r>' )\n"
        "  xml.createFromString ( e, '<other/>' )\n"
        "  local r = xml.getRootElement ( d )\n"
        "  return d, r, xml.getElementChildAt ( r, 0 ), xml.getElementAttributeAt ( r, 0 ), e\n"
        "end\n";
    for (const Case &c : cases)
    {
        const std::string slot = std::to_string(PluginEngineAPITable::FindSlot(c.identifier));
        const std::string after = ", xml.toString ( xml.getRootElement ( d ) ), xml.toString ( "
                                  "xml.getRootElement ( e ) ) )\n";
        const std::string code = helpers + "local d, r, a, k, e = make ( )\ntrace ( show ( qeltest.call ( " +
                                 slot + ", " + c.arguments + " ) )" + after +
                                 "d, r, a, k, e = make ( )\ntrace ( show ( xml." + c.function + " ( " +
                                 c.arguments + " ) )" + after;
        const std::vector<std::string> traced = Run(objectInstance, code);
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
}

// A plug-in nests elements no deeper than a script: 256 levels below the document, the root
// element the first; the four callbacks that attach give nil with a warning past that.
TEST_F(NativeXMLTest, ElementsNestAtMost256Deep)
{
    const std::string refused = " : elements nested deeper than 256 levels, element not added";
    log.Clear();
    EXPECT_EQ(RunXML("<r/>",
                     "local last, levels = r, 1\n"
                     "for i = 1, 100000 do local child = nx ( 'appendElementChild', last, 'n', '' ) if not "
                     "child then break end last, levels = child, levels + 1 end\n"
                     "local top = xml.getElementChildAt ( r, 0 )\n"
                     "trace ( levels, nx ( 'insertElementChildAt', last, 0, 'n', '' ), nx ( "
                     "'appendElementChildElement', top, top ), nx ( 'insertElementChildElementAt', top, 0, "
                     "top ) )\n"
                     "trace ( xml.getElementName ( nx ( 'appendElementChildElement', r, top ) ) )"),
              "256 nil nil nil | n");
    EXPECT_EQ(Logged(), (std::vector<std::string>{"xml.appendElementChild" + refused,
                                                  "xml.insertElementChildAt" + refused,
                                                  "xml.appendElementChildElement" + refused,
                                                  "xml.insertElementChildElementAt" + refused}));
}
