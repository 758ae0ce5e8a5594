// The rules every script package follows, where a script cannot see them: the integer
// conversions, the argument readers, resource names relative to the running model with the
// references of a lookup, and the handle entries that clear when what they name is freed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/XML/XMLAttribute.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// Checks the native side of the script API directly, mostly by calling its functions rather than
// through a script. The conversions and the package records need no engine and are plain tests;
// the others run on the fixture's Lua state, kernel and engine. The handle tests share the
// engine's one handle table: they create entries, forget or free what those name, resolve the old
// numbers again, and empty the table before they return. Order matters inside a test, since later
// expectations rest on the stack, references or handles left by earlier lines.
typedef std::vector<std::string> Lines;

class AIScriptAPITest : public ScriptAPIFixture
{
};

// A receiver that keeps the resource it is given, with its own reference.
bool Keep(Resource *resource, void *context)
{
    // This reference outlives the lookup, so the test that passed the context has to release it.
    // The context must point to a Resource pointer, which is overwritten without releasing what it
    // held.
    resource->AddRef();
    *static_cast<Resource **>(context) = resource;
    return true;
}
} // namespace

// Casting NaN or an out-of-range float to an integer type is undefined in C++, so the converters
// have to settle such values before any cast. Each row gives one input and the exact result of all
// five converters.
TEST(AIScriptAPIConversions, EveryNumberConvertsWithoutUndefinedBehaviour)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 infinity = std::numeric_limits<f32>::infinity();
    struct Case
    {
        f32 value;
        u32 unsignedValue;
        u8 low8;
        u16 low16;
        s32 signedValue;
        s16 signed16;
    };
    // The 32-bit results drop the fraction and saturate, with NaN as 0; the narrower ones keep the
    // low bits of those and do not saturate. So 256 gives 0 in 8 bits, and 70000, which is
    // 0x11170, gives 0x70 in 8 bits and 0x1170 = 4464 in 16. The signed 16-bit value follows the
    // signed result: -70000 ends in the bits 0xEE90, which read as -4464, and 1e10 saturates to
    // 0x7FFFFFFF, whose low bits 0xFFFF read as -1.
    const Case cases[] = {
        {1.9f, 1, 1, 1, 1, 1},
        {-1.0f, 0, 0, 0, -1, -1},
        {nan, 0, 0, 0, 0, 0},
        {4294967296.0f, 0xFFFFFFFFu, 0xFF, 0xFFFF, 0x7FFFFFFF, -1},
        {1e10f, 0xFFFFFFFFu, 0xFF, 0xFFFF, 0x7FFFFFFF, -1},
        {256.0f, 256, 0, 256, 256, 256},
        {255.9f, 255, 255, 255, 255, 255},
        {70000.0f, 70000, 0x70, 4464, 70000, 4464},
        {-70000.0f, 0, 0, 0, -70000, -4464},
        {-1e10f, 0, 0, 0, -0x7FFFFFFF - 1, 0},
        {infinity, 0xFFFFFFFFu, 0xFF, 0xFFFF, 0x7FFFFFFF, -1},
        {-infinity, 0, 0, 0, -0x7FFFFFFF - 1, 0},
        {2147483520.0f, 2147483520u, 0x80, 0xFF80, 2147483520, -128},
        {-0.5f, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(AIScriptAPI::ToUnsigned(c.value), c.unsignedValue) << c.value;
        EXPECT_EQ(AIScriptAPI::ToUnsigned8(c.value), c.low8) << c.value;
        EXPECT_EQ(AIScriptAPI::ToUnsigned16(c.value), c.low16) << c.value;
        // 2147483520 is the largest float below 2^31, so it must pass unclamped as 0x7FFFFF80,
        // while the next larger float already has to saturate.
        EXPECT_EQ(AIScriptAPI::ToSigned(c.value), c.signedValue) << c.value;
        EXPECT_EQ(AIScriptAPI::ToSigned16(c.value), c.signed16) << c.value;
    }
}

TEST_F(AIScriptAPITest, ArgumentsAreReadByTheirKind)
{
    // Each row: the pushed value, then what each reader gives.
    struct Case
    {
        const char *expression;
        f32 number;
        const char *text; // null for none
        bool boolean;
        AIScriptAPI::ScriptArgumentType type;
    };
    // Truth follows Lua: nil and false are false, and 0 is true. A numeric string such as '12'
    // reads as a number yet keeps the string type, and 'abc' reads as 0 rather than failing.
    // Tables and functions have no kind of their own here and give no text.
    const Case cases[] = {
        {"nil", 0.0f, nullptr, false, AIScriptAPI::kArgumentNil},
        {"false", 0.0f, nullptr, false, AIScriptAPI::kArgumentBoolean},
        {"0", 0.0f, "0", true, AIScriptAPI::kArgumentNumber},
        {"1.5", 1.5f, "1.5", true, AIScriptAPI::kArgumentNumber},
        {"'12'", 12.0f, "12", true, AIScriptAPI::kArgumentString},
        {"'abc'", 0.0f, "abc", true, AIScriptAPI::kArgumentString},
        {"{ }", 0.0f, nullptr, true, AIScriptAPI::kArgumentUnsupported},
        {"print", 0.0f, nullptr, true, AIScriptAPI::kArgumentUnsupported},
    };
    for (const Case &c : cases)
    {
        // The value is made by a chunk that returns the expression, so a row can hold any Lua
        // expression. The leading "=" of the chunk name makes Lua show "case" as it stands in its
        // messages.
        const std::string chunk = std::string("return ") + c.expression;
        ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=case"), 0);
        // One result is requested on an empty stack, so the value lands at index 1, where the
        // readers look for a first argument.
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
        EXPECT_EQ(AIScriptAPI::GetArgumentType(L, 1), c.type) << c.expression;
        EXPECT_EQ(AIScriptAPI::GetBooleanArgument(L, 1), c.boolean) << c.expression;
        EXPECT_EQ(AIScriptAPI::GetNumberArgument(L, 1), c.number) << c.expression;
        // The text is read after the type and the number. Lua's own lua_tolstring turns a number
        // on the stack into a string in place, and in this order such a change could not disturb
        // the other checks of the row.
        const char *text = AIScriptAPI::GetStringArgument(L, 1);
        // Both sides replace null with the same marker, because building a std::string from a null
        // pointer is undefined and a null must still differ from an empty text.
        EXPECT_EQ(std::string(text ? text : "<null>"), std::string(c.text ? c.text : "<null>"))
            << c.expression;
        // Without this the next row's value would land at index 2 while the readers still looked
        // at index 1. It also leaves the stack empty for the missing argument checked after the
        // loop.
        lua_settop(L, 0);
    }
    // A missing argument reads as nothing at all.
    EXPECT_EQ(AIScriptAPI::GetArgumentType(L, 1), AIScriptAPI::kArgumentUnsupported);
    // A missing argument differs from a nil one in its type only: the text, the truth value and
    // the number are the same as for nil.
    EXPECT_EQ(AIScriptAPI::GetStringArgument(L, 1), nullptr);
    EXPECT_FALSE(AIScriptAPI::GetBooleanArgument(L, 1));
    EXPECT_EQ(AIScriptAPI::GetUnsignedArgument(L, 1), 0u);
}

TEST_F(AIScriptAPITest, ResourcesAreNamedRelativeToTheRunningModel)
{
    lua_register(L, "resourceName", ResourceName);
    // The part of the model's name up to its last slash is put before the resource name.
    // "Folder/Sub/Model" turns "Wall" into "Folder/Sub/Wall", and "Orc", which has no folder,
    // leaves it as "Wall".
    const char *names[] = {"Monsters/Orc", "Orc", "Folder/Sub/Model"};
    const char *expected[] = {"Monsters/Wall", "Wall", "Folder/Sub/Wall"};
    for (int i = 0; i < 3; ++i)
    {
        AIModel *model = NewModel(names[i]);
        AddHandler(model, "onRun", "trace ( resourceName ( 'Wall' ) )");
        AIModelInstance *instance = AIController::Of(object)->AddInstance(model);
        // Released before the assertion, since a failed ASSERT returns from the test at once and
        // would leave this reference behind. The handler still runs afterwards, so the test's
        // reference must not be the one the instance depends on.
        model->Release();
        ASSERT_NE(instance, nullptr);
        // Every round runs on the same object and trace, so the lines of the round before are
        // dropped to let the comparison expect exactly one.
        Traced().clear();
        EXPECT_TRUE(instance->CallHandler("onRun", 0, nullptr));
        EXPECT_EQ(Traced(), Lines{expected[i]}) << names[i];
    }
    // No running model: the name itself.
    String out;
    // Called straight from the test, with no handler running, so there is no model whose folder
    // could be added.
    AIScriptAPI::MakeAIModelResourceName(out, String("Wall"));
    EXPECT_STREQ(out.GetBuffer(), "Wall");
}

TEST_F(AIScriptAPITest, AResourceLookupLeavesOneReferenceWithTheReceiver)
{
    ASSERT_TRUE(WriteData("Resources/HUD/keep", ""));
    Resource *made = nullptr;
    ASSERT_TRUE(HUDTemplate::Create(&made));
    static_cast<HUDTemplate *>(made)->SetName(String("Wall"));
    ASSERT_TRUE(static_cast<HUDTemplate *>(made)->Save());
    made->Release();
    ResourceFactory *factory = kernel->GetResourceFactory();
    // This reference keeps the template alive throughout, so that its count can be read before and
    // after the lookup.
    Resource *held = factory->GetResource(kResourceHUDTemplate, String("Wall"));
    ASSERT_NE(held, nullptr);
    const u32 before = held->GetRefCount();
    Resource *received = nullptr;
    // Keep adds one reference and returns true. Whatever the lookup takes for itself must be given
    // back by the time it returns, or the count below would grow by more than one.
    EXPECT_TRUE(AIScriptAPI::UseAIModelResource(kResourceHUDTemplate, "Wall", Keep, &received));
    EXPECT_EQ(received, held);
    EXPECT_EQ(held->GetRefCount(), before + 1) << "the receiver's reference only";
    // Both references belong to the test by now: the one Keep took and the one from GetResource.
    // After these two lines neither pointer may be used.
    received->Release();
    held->Release();
    // An unknown, an empty and a null name must all fail. Keep would return true if it were called
    // with a resource, so the false has to come from the lookup.
    EXPECT_FALSE(AIScriptAPI::UseAIModelResource(kResourceHUDTemplate, "Missing", Keep, &received));
    EXPECT_FALSE(AIScriptAPI::UseAIModelResource(kResourceHUDTemplate, "", Keep, &received));
    EXPECT_FALSE(AIScriptAPI::UseAIModelResource(kResourceHUDTemplate, nullptr, Keep, &received));
}

TEST_F(AIScriptAPITest, ForgottenEntriesResolveToNothingAndTheOthersStay)
{
    // Three objects, and a fourth that no entry names.
    int objects[4] = {};
    // Only the addresses count here; the integers are never read through a handle.
    int &a = objects[0], &b = objects[1], &c = objects[2];
    // Enough entries to rebuild the index a few times, with several chains per object.
    std::vector<u32> ofA, ofB;
    // Each round makes one handle per object, in the order a, b, c, so the first round gives 1, 2
    // and 3 and the whole loop 900. The entries of one object are therefore spread over the table
    // and not adjacent.
    for (int i = 0; i < 300; ++i)
    {
        ofA.push_back(engine->CreateHandle(kAIHandleObject, &a, false));
        ofB.push_back(engine->CreateHandle(kAIHandleTable, &b, false));
        engine->CreateHandle(kAIHandleUser, &c, false);
    }
    // One call has to clear all 300 entries of the object. The two calls after it, with null and
    // with an address no entry names, must change nothing.
    engine->ForgetHandle(&a);
    engine->ForgetHandle(nullptr);
    engine->ForgetHandle(&objects[3]);
    const AIHandleTable &handles = engine->GetHandles();
    for (u32 handle : ofA)
        EXPECT_EQ(handles.Resolve(handle, kAIHandleObject), nullptr);
    for (u32 handle : ofB)
        EXPECT_EQ(handles.Resolve(handle, kAIHandleTable), &b);
    // Forgetting a second object shows that the index is still sound after the first removal.
    engine->ForgetHandle(&b);
    for (u32 handle : ofB)
        EXPECT_EQ(handles.Resolve(handle, kAIHandleTable), nullptr);
    // Handle 3 is the one made for c in the first round. It must survive the removal of both
    // neighbours, 1 and 2.
    EXPECT_EQ(handles.Resolve(3, kAIHandleUser), &c);
    // After the table is emptied, new entries index afresh.
    engine->ClearHandles();
    const u32 again = engine->CreateHandle(kAIHandleObject, &a, false);
    // Numbering restarts at 1 after a clear, so a number kept from before the clear can designate
    // a new entry.
    EXPECT_EQ(again, 1u);
    EXPECT_EQ(handles.Resolve(again, kAIHandleObject), &a);
    engine->ForgetHandle(&a);
    EXPECT_EQ(handles.Resolve(again, kAIHandleObject), nullptr);
    // The array ends with the test, so no entry may go on pointing into it.
    engine->ClearHandles();
}

TEST_F(AIScriptAPITest, ElementAndAttributeHandlesClearWithTheirDocument)
{
    // Handles on an element and an attribute of a variable's document, made with the
    // document as their container, beside a handle on the document itself.
    AIVariable value;
    value.SetXMLText(String("<a x=\"1\"><b/></a>"));
    ASSERT_EQ(value.type, AIVariable::kTypeXML);
    // The document node is the parent of the root element, so its first child is the element "a".
    XMLNode *root = value.xml->GetDocumentNode()->GetFirstChildNode();
    ASSERT_NE(root, nullptr);
    XMLAttribute *attribute = root->FindAttribute("x");
    ASSERT_NE(attribute, nullptr);
    const AIHandleTable &handles = engine->GetHandles();
    const u32 document = engine->CreateHandle(kAIHandleXML, value.xml, false);
    // The container given last ties the entry to the document that owns the node. The checks below
    // rely on it: when the document frees its nodes, the handles made with it are cleared.
    const u32 element = engine->CreateHandle(kAIHandleXMLElement, root, false, value.xml);
    const u32 attributeHandle = engine->CreateHandle(kAIHandleXMLAttribute, attribute, false, value.xml);
    EXPECT_EQ(handles.Resolve(element, kAIHandleXMLElement), root);
    EXPECT_EQ(handles.Resolve(attributeHandle, kAIHandleXMLAttribute), attribute);

    // New content frees the old nodes: their handles clear, the document's stays.
    value.SetXMLText(String("<c/>"));
    EXPECT_EQ(handles.Resolve(element, kAIHandleXMLElement), nullptr);
    EXPECT_EQ(handles.Resolve(attributeHandle, kAIHandleXMLAttribute), nullptr);
    // The same XML object is refilled rather than replaced, so the address stored for the document
    // still holds although its nodes are new.
    EXPECT_EQ(handles.Resolve(document, kAIHandleXML), value.xml);

    // Freeing the document clears the handles of its parts too.
    XMLNode *c = value.xml->GetDocumentNode()->GetFirstChildNode();
    // Handles made after new content need the same treatment as the first ones, so each way of
    // replacing the content gets a fresh element handle.
    ASSERT_NE(c, nullptr);
    const u32 newElement = engine->CreateHandle(kAIHandleXMLElement, c, false, value.xml);
    AIVariable copy;
    copy.SetXMLText(String("<d/>"));
    // Copying another document in is a different path from setting text, and it too must clear the
    // handles of the nodes it frees. The pointer c is dangling from here on.
    value.SetXML(*copy.xml);
    EXPECT_EQ(handles.Resolve(newElement, kAIHandleXMLElement), nullptr) << "copied over";
    const u32 lastElement = engine->CreateHandle(
        kAIHandleXMLElement, value.xml->GetDocumentNode()->GetFirstChildNode(), false, value.xml);
    // Changing the type frees the document itself. The document handle, which outlived both
    // changes of content, has to clear now together with the handle of the last element.
    value.SetType(AIVariable::kTypeNil);
    EXPECT_EQ(handles.Resolve(lastElement, kAIHandleXMLElement), nullptr);
    EXPECT_EQ(handles.Resolve(document, kAIHandleXML), nullptr);
    engine->ClearHandles();
}

TEST(AIScriptAPIRecords, TheAIPackageIsHiddenWithoutTextsAndItsAliasesShareTheirFunction)
{
    // In table order, because the loop and the alias checks below address the functions by
    // position.
    const char *names[] = {"setget",      "setBaseVariable",         "getLinkedObject", "getLinkedUser",
                           "changeState", "sendStateChange",         "postStateChange", "sendEvent",
                           "postEvent",   "callNativePluginFunction"};
    const AIScriptPackage *package = AIScriptAPI::GetAIPackage();
    EXPECT_STREQ(package->GetName(), "ai");
    EXPECT_EQ(package->GetConstantCount(), 0u);
    // This must be an ASSERT: with more functions than names the loop would read past the end of
    // the array.
    ASSERT_EQ(package->GetFunctionCount(), sizeof(names) / sizeof(names[0]));
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        const AIFunctionRecord *record = package->GetFunction(i);
        EXPECT_STREQ(record->name, names[i]);
        EXPECT_NE(record->function, nullptr) << names[i];
        EXPECT_STREQ(record->results, "") << names[i];
        EXPECT_STREQ(record->arguments, "") << names[i];
        EXPECT_STREQ(record->note, "") << names[i];
        EXPECT_EQ(record->hidden, 1u) << names[i];
    }
    // setBaseVariable is setget; changeState is sendStateChange.
    EXPECT_EQ(package->GetFunction(1)->function, package->GetFunction(0)->function);
    EXPECT_EQ(package->GetFunction(4)->function, package->GetFunction(5)->function);
    // The two owner getters must differ. Without this check the alias comparisons would also pass
    // if every record held the same function.
    EXPECT_NE(package->GetFunction(2)->function, package->GetFunction(3)->function);
}

TEST(AIScriptAPIRecords, TheBuiltRecordsOfTheOtherPackagesCarryTheirTextsInTableOrder)
{
    // One expected function record; only the function pointer has no column, and it is checked to
    // be non-null.
    struct Record
    {
        const char *name, *results, *arguments, *note;
        u32 hidden;
    };
    struct Package
    {
        const AIScriptPackage *package;
        const char *name;
        std::vector<Record> records;
    };
    // The application and object packages' records and constants are checked whole by their
    // own tests.
    const std::vector<Package> packages = {
        {AIScriptAPI::GetCachePackage(),
         "cache",
         {{"addFile", "", "sFileName, sFileURI, sOptionalHeader", "", 0},
          {"addStreamFile", "", "sFileName, sFileURI", "", 0},
          {"getFileStatus", "nStatus", "sFileName", "", 0},
          {"pauseFileReceiving", "", "sFileName", "", 0},
          {"resumeFileReceiving", "", "sFileName", "", 0},
          {"cancelFileReceiving", "", "sFileName", "", 0},
          {"sendFile", "bOK", "sFileName, sFileURI", "", 0},
          {"getFileSendStatus", "nStatus", "sFileName", "", 0},
          {"removeFile", "", "sFileName", "", 0},
          {"empty", "", "", "", 0},
          {"getFileProperty", "...", "sFileName, kProperty", "", 0},
          {"getFileContentAsString", "sContent", "sFileName", "", 0}}},
        {AIScriptAPI::GetDebugPackage(),
         "debug",
         {{"drawLine", "", "x1, y1, z1, x2, y2, z2, r, g, b, a", "", 0},
          {"getTotalMemoryUsed", "nBytes", "", "", 0},
          {"getLastFrameTotalDrawCalls", "nCount", "", "", 0},
          {"getLastFrameTotalTriangles", "nCount", "", "", 0},
          {"getLastFrameTotalVertices", "nCount", "", "", 0},
          {"getLastFrameTotalCompiledShaders", "nCount", "", "", 0},
          {"getLastFrameTotalLinkedShaders", "nCount", "", "", 0},
          {"getLastFrameTotalShaderCompileTime", "nTime", "", "", 0},
          {"getLastFrameTotalShaderLinkTime", "nTime", "", "", 0},
          {"getFailedToCompileShaderList", "sList", "", "", 0},
          {"getCompiledShaderList", "sList", "", "", 0},
          {"getEstimatedShaderVariations", "sList", "sList", "", 0},
          {"compileShaderList", "", "sList", "", 0},
          {"destroyAllShaders", "", "", "", 1},
          {"dumpLoadedResources", "", "", "", 0},
          {"dumpLoadedModels", "", "", "", 0},
          {"setDisplayFilter", "", "kFilter, bEnable", "", 1}}},
        {AIScriptAPI::GetLogPackage(),
         "log",
         {{"message", "", "...", "", 0}, {"warning", "", "...", "", 0}, {"error", "", "...", "", 0}}},
    };
    for (const Package &expected : packages)
    {
        // Adds the package name to any failure below, since function names alone do not tell which
        // package a position belongs to.
        SCOPED_TRACE(expected.name);
        EXPECT_STREQ(expected.package->GetName(), expected.name);
        // Stops here on a wrong count, because the loop asks the package for every expected
        // position.
        ASSERT_EQ(expected.package->GetFunctionCount(), expected.records.size());
        for (u32 i = 0; i < expected.records.size(); ++i)
        {
            const Record &record = expected.records[i];
            const AIFunctionRecord *built = expected.package->GetFunction(i);
            EXPECT_STREQ(built->name, record.name);
            EXPECT_NE(built->function, nullptr) << record.name;
            EXPECT_STREQ(built->results, record.results) << record.name;
            EXPECT_STREQ(built->arguments, record.arguments) << record.name;
            EXPECT_STREQ(built->note, record.note) << record.name;
            EXPECT_EQ(built->hidden, record.hidden) << record.name;
        }
    }
    // The cache and debug packages' constants are all they have.
    struct Constant
    {
        const AIScriptPackage *package;
        const char *name;
        f32 value;
        u32 hidden;
    };
    const Constant constants[] = {
        {AIScriptAPI::GetCachePackage(), "kPropertyWidth", 1.0f, 0},
        {AIScriptAPI::GetCachePackage(), "kPropertyHeight", 2.0f, 0},
        {AIScriptAPI::GetCachePackage(), "kPropertySize", 6.0f, 0},
        {AIScriptAPI::GetDebugPackage(), "kDisplayFilterOcclusionVolumes", 1.0f, 1},
    };
    // Kept outside the loop because a row's position depends on the row before it.
    u32 index = 0;
    for (u32 i = 0; i < sizeof(constants) / sizeof(constants[0]); ++i)
    {
        const Constant &expected = constants[i];
        // Counts positions within a package: the three cache rows get 0, 1 and 2, and the debug
        // row starts again at 0. Rows of one package must therefore stay together and in table
        // order.
        index = i > 0 && constants[i - 1].package == expected.package ? index + 1 : 0;
        ASSERT_GT(expected.package->GetConstantCount(), index) << expected.name;
        const AIConstantRecord *constant = expected.package->GetConstant(index);
        EXPECT_STREQ(constant->name, expected.name);
        EXPECT_EQ(constant->type, u32(AIConstantRecord::kTypeNumber)) << expected.name;
        EXPECT_EQ(constant->value.number, expected.value) << expected.name;
        EXPECT_EQ(constant->hidden, expected.hidden) << expected.name;
    }
    // The loop finds the expected constants but would not notice extra ones at the end, so the
    // totals are checked separately.
    EXPECT_EQ(AIScriptAPI::GetCachePackage()->GetConstantCount(), 3u);
    EXPECT_EQ(AIScriptAPI::GetDebugPackage()->GetConstantCount(), 1u);
    for (const AIScriptPackage *none : {AIScriptAPI::GetLogPackage()})
        EXPECT_EQ(none->GetConstantCount(), 0u) << none->GetName();
}
