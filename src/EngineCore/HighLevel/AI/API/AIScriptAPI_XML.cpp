// The script package "xml": scripts build, read, change, print and parse XML documents as
// xml.name, load them from XML templates and send or receive them through the host's
// cache. Documents, elements and attributes are reached through handles of their own
// kinds; a handle on an element or attribute resolves to nothing once its node goes.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLParseOptions.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/HighLevel/XML/XMLWriteOptions.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/Memory.h"

using namespace AIScriptAPI;

namespace
{
// A document without any node gets the root element "xml" with no text.
void GiveDefaultRoot(XMLObject *document)
{
    if (document->IsEmpty())
        document->GetDocumentNode()->AppendChild("xml", nullptr);
}

// What xml.createFromResource does with the template found: an empty one (as a template
// whose file is missing loads) leaves the document as it was.
bool TakeTemplate(Resource *resource, void *context)
{
    if (resource->GetType() != kResourceXMLTemplate ||
        static_cast<XMLTemplate *>(resource)->GetText().IsEmpty())
        return false;
    return static_cast<XMLObject *>(context)->SetTemplate(resource);
}

Kernel *TheKernel()
{
    return AIContext::Get().kernel;
}

// The document's temporary cache file: the temporary prefix, then the document's unique
// token, so that a later document at the same address never meets an earlier transfer.
String TransferFileName(XMLObject *document)
{
    String name;
    name.Format("%s/%llu.xml", Kernel::kCacheTemporaryPrefix, (unsigned long long)document->GetUniqueToken());
    return name;
}

// Parses the completed download into the document and removes the temporary file: 1, or
// -3 with a warning when the text does not parse.
s8 TakeDownload(Kernel *kernel, XMLObject *document, const String &name)
{
    if (document->Load(name.GetBuffer()))
        document->SetReceiveStatus(XMLObject::kReceiveParsed);
    else
    {
        if (document->HasError())
            Log::WarningF(kLogLoading, "Parse XML failed : %s", LogQuote(document->GetErrorText()).GetText());
        else
            Log::Warning(kLogLoading, "Parse XML failed : unknown error");
        document->SetReceiveStatus(XMLObject::kReceiveParseFailed);
    }
    kernel->RemoveCacheFile(name);
    return document->GetReceiveStatus();
}
} // namespace

void AIScriptXML::Empty(XMLObject *document)
{
    document->Clear();
    GiveDefaultRoot(document);
}

bool AIScriptXML::CreateFromString(XMLObject *document, const char *text)
{
    const bool parsed = document->Parse(text);
    GiveDefaultRoot(document);
    return parsed;
}

bool AIScriptXML::CreateFromResource(XMLObject *document, const char *name)
{
    const bool parsed = UseAIModelResource(kResourceXMLTemplate, name, TakeTemplate, document);
    GiveDefaultRoot(document);
    return parsed;
}

void AIScriptXML::WriteElement(String &text, const XMLNode *element)
{
    static const XMLWriteOptions options;
    XMLNode::Write(text, element, &options);
}

XMLNode *AIScriptXML::GetParentElement(const XMLNode *element)
{
    XMLNode *parent = element->GetParent();
    return parent && parent->GetKind() == kXMLElement ? parent : nullptr;
}

namespace
{
u32 SubtreeDepth(const XMLNode *node, u32 limit)
{
    // With no level left the node itself already passes the limit.
    if (limit == 0)
        return 1;
    u32 deepest = 0;
    for (u32 i = 0; i < node->GetChildCount() && deepest < limit; ++i)
    {
        const u32 depth = SubtreeDepth(node->GetChildAt(i), limit - 1);
        if (depth > deepest)
            deepest = depth;
    }
    return 1 + deepest;
}
} // namespace

u32 AIScriptXML::GetSubtreeDepth(const XMLNode *node)
{
    return SubtreeDepth(node, XMLParseOptions::kMaxDepth);
}

bool AIScriptXML::CanNestBelow(const XMLNode *element, u32 levels, const char *function)
{
    // The element's own level: its ancestors up to the document node, which has no parent.
    u64 depth = levels;
    for (const XMLNode *node = element; node->GetParent() && depth <= XMLParseOptions::kMaxDepth;
         node = node->GetParent())
        ++depth;
    if (depth <= XMLParseOptions::kMaxDepth)
        return true;
    Log::WarningF(kLogScripting, "%s : elements nested deeper than %u levels, element not added", function,
                  XMLParseOptions::kMaxDepth);
    return false;
}

bool AIScriptXML::Send(XMLObject *document, const char *uri)
{
    Kernel *kernel = TheKernel();
    if (!kernel)
        return false;
    const String name = TransferFileName(document);
    Buffer text;
    if (!document->WriteToBuffer(&text) || !kernel->StoreCacheFile(name, text))
        return false;
    return kernel->SendCacheFile(name, String(uri));
}

bool AIScriptXML::Receive(XMLObject *document, const char *uri, const char *header)
{
    Kernel *kernel = TheKernel();
    if (!kernel)
        return false;
    document->SetReceiveStatus(XMLObject::kReceivePending);
    const String name = TransferFileName(document);
    if (!kernel->StoreCacheFile(name, Buffer()))
        return false;
    kernel->AddCacheFile(name, String(uri), String(header), false);
    return true;
}

f32 AIScriptXML::GetSendStatus(XMLObject *document)
{
    Kernel *kernel = TheKernel();
    return kernel ? kernel->GetCacheFileSendStatus(TransferFileName(document)) : -1.0f;
}

// Until the download settles the host is asked each time; afterwards the settled status is
// answered without asking it again until the next xml.receive.
f32 AIScriptXML::GetReceiveStatus(XMLObject *document)
{
    Kernel *kernel = TheKernel();
    if (!kernel)
        return -1.0f;
    if (document->GetReceiveStatus() != XMLObject::kReceivePending)
        return document->GetReceiveStatus();
    const String name = TransferFileName(document);
    const f32 status = kernel->GetCacheFileStatus(name);
    if (status != 1.0f)
        return status;
    return TakeDownload(kernel, document, name);
}

u32 AIScriptXML::NewInstance()
{
    AIEngine *engine = AIScriptAPI::GetEngine();
    XMLObject *document = engine ? QEL_NEW(XMLObject, kMemXML) : nullptr;
    if (!document)
        return AIEngine::kInvalidHandle;
    GiveDefaultRoot(document);
    const u32 handle = engine->CreateHandle(kAIHandleXML, document, true);
    if (handle == AIEngine::kInvalidHandle)
        QEL_DELETE(document);
    return handle;
}

namespace
{
// ---- Arguments and results ----

XMLObject *GetDocumentArgument(lua_State *L, int index)
{
    return static_cast<XMLObject *>(ResolveHandle(L, index, kAIHandleXML));
}

XMLNode *GetElementArgument(lua_State *L, int index)
{
    return static_cast<XMLNode *>(ResolveHandle(L, index, kAIHandleXMLElement));
}

XMLAttribute *GetAttributeArgument(lua_State *L, int index)
{
    return static_cast<XMLAttribute *>(ResolveHandle(L, index, kAIHandleXMLAttribute));
}

// A new handle on the node, or nil for none.
int PushElement(lua_State *L, XMLNode *node)
{
    if (!node)
        return PushNil(L);
    PushHandle(L, kAIHandleXMLElement, node);
    return 1;
}

int PushAttribute(lua_State *L, XMLAttribute *attribute)
{
    if (!attribute)
        return PushNil(L);
    PushHandle(L, kAIHandleXMLAttribute, attribute);
    return 1;
}

// ---- Elements ----

// xml.getRootElement (hXML) -> hXMLElement: the document's first element; nil when none.
int GetRootElement(lua_State *L)
{
    const XMLObject *document = GetDocumentArgument(L, 1);
    return PushElement(L, document ? document->GetRootElement() : nullptr);
}

// xml.getElementName (hXMLElement) -> sName
int GetElementName(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    return PushText(L, element ? element->GetName().GetBuffer() : "");
}

// xml.setElementName (hXMLElement, sName): nil clears the name.
int SetElementName(lua_State *L)
{
    if (XMLNode *element = GetElementArgument(L, 1))
        element->SetName(GetStringArgument(L, 2));
    return 0;
}

// xml.getElementValue (hXMLElement) -> sValue: the element's own text.
int GetElementValue(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    return PushText(L, element ? element->GetValueString().GetBuffer() : "");
}

// xml.setElementValue (hXMLElement, sValue): the text exactly, blanks included; nil clears.
int SetElementValue(lua_State *L)
{
    if (XMLNode *element = GetElementArgument(L, 1))
        element->SetExactValue(GetStringArgument(L, 2));
    return 0;
}

// xml.getElementChildCount (hXMLElement) -> nCount: child nodes of every kind.
int GetElementChildCount(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    return PushNumber(L, element ? f32(element->GetChildCount()) : 0.0f);
}

// xml.getElementChildAt (hXMLElement, nChild) -> hXMLElement; nil past the end.
int GetElementChildAt(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    return PushElement(L, element ? element->GetChildAt(GetUnsignedArgument(L, 2)) : nullptr);
}

// xml.getElementAttributeCount (hXMLElement) -> nCount
int GetElementAttributeCount(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    return PushNumber(L, element ? f32(element->GetAttributeCount()) : 0.0f);
}

// xml.getElementAttributeAt (hXMLElement, nAttribute) -> hXMLAttribute; nil past the end.
int GetElementAttributeAt(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    return PushAttribute(L, element ? element->GetAttributeAt(GetUnsignedArgument(L, 2)) : nullptr);
}

// xml.getElementAttributeWithName (hXMLElement, sName) -> hXMLAttribute: the first of that
// name; nil or "" find an unnamed one.
int GetElementAttributeWithName(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    return PushAttribute(L, element ? element->FindAttribute(GetStringArgument(L, 2)) : nullptr);
}

// xml.getElementParent (hXMLElement) -> hXMLElement: nil for a root element, whose parent is
// the document node.
int GetElementParent(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    return PushElement(L, element ? AIScriptXML::GetParentElement(element) : nullptr);
}

// xml.getElementFirstChild (hXMLElement) -> hXMLElement
int GetElementFirstChild(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    return PushElement(L, element ? element->GetFirstChildNode() : nullptr);
}

// xml.getElementNextSibling (hXMLElement) -> hXMLElement: the next node of the parent's list.
int GetElementNextSibling(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    return PushElement(L, element ? element->GetNextSibling(nullptr) : nullptr);
}

// xml.getElementFirstChildWithName (hXMLElement, sName) -> hXMLElement: nil names any.
int GetElementFirstChildWithName(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    return PushElement(L, element ? element->GetFirstChild(GetStringArgument(L, 2)) : nullptr);
}

// xml.getElementNextSiblingWithName (hXMLElement, sName) -> hXMLElement: nil names any.
int GetElementNextSiblingWithName(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    return PushElement(L, element ? element->GetNextSibling(GetStringArgument(L, 2)) : nullptr);
}

// xml.appendElementChild (hXMLElement, sName, sValue) -> hXMLElement: nil when the element
// holds text of its own.
int AppendElementChild(lua_State *L)
{
    XMLNode *element = GetElementArgument(L, 1);
    if (!element || !AIScriptXML::CanNestBelow(element, 1, "xml.appendElementChild"))
        return PushNil(L);
    return PushElement(L, element->AppendChild(GetStringArgument(L, 2), GetStringArgument(L, 3)));
}

// xml.insertElementChildAt (hXMLElement, nIndex, sName, sValue) -> hXMLElement: the new
// element becomes child nIndex, or the last child when there is no child nIndex.
int InsertElementChildAt(lua_State *L)
{
    XMLNode *element = GetElementArgument(L, 1);
    if (!element || element->HoldsText() ||
        !AIScriptXML::CanNestBelow(element, 1, "xml.insertElementChildAt"))
        return PushNil(L);
    XMLNode *child = XMLNode::Create(GetStringArgument(L, 3), GetStringArgument(L, 4));
    if (child && !element->InsertChildBefore(element->GetChildAt(GetUnsignedArgument(L, 2)), child))
        XMLNode::Delete(child);
    return PushElement(L, child);
}

// xml.appendElementChildElement (hXMLElement, hChild) -> hXMLElement: a deep copy of hChild,
// made before it is attached, so an element may take a copy of itself or an ancestor.
int AppendElementChildElement(lua_State *L)
{
    XMLNode *element = GetElementArgument(L, 1);
    const XMLNode *source = GetElementArgument(L, 2);
    if (!element || !source ||
        !AIScriptXML::CanNestBelow(element, AIScriptXML::GetSubtreeDepth(source),
                                   "xml.appendElementChildElement"))
        return PushNil(L);
    return PushElement(L, element->AppendChildCopy(source));
}

// xml.insertElementChildElementAt (hXMLElement, nIndex, hChild) -> hXMLElement
int InsertElementChildElementAt(lua_State *L)
{
    XMLNode *element = GetElementArgument(L, 1);
    const XMLNode *source = GetElementArgument(L, 3);
    if (!element || !source ||
        !AIScriptXML::CanNestBelow(element, AIScriptXML::GetSubtreeDepth(source),
                                   "xml.insertElementChildElementAt"))
        return PushNil(L);
    return PushElement(
        L, element->InsertChildCopyBefore(element->GetChildAt(GetUnsignedArgument(L, 2)), source));
}

// xml.removeElementChildAt (hXMLElement, nIndex): the child and its subtree are destroyed,
// and the handles on them cleared; nothing past the end.
int RemoveElementChildAt(lua_State *L)
{
    if (XMLNode *element = GetElementArgument(L, 1))
        element->RemoveChildAt(GetUnsignedArgument(L, 2));
    return 0;
}

// xml.removeElementChild (hXMLElement, hChild): only a child of that very element.
int RemoveElementChild(lua_State *L)
{
    XMLNode *element = GetElementArgument(L, 1);
    XMLNode *child = GetElementArgument(L, 2);
    if (element && child)
        element->RemoveChild(child);
    return 0;
}

// xml.appendElementAttribute (hXMLElement, sName, sValue) -> hXMLAttribute: appended even
// when one of that name exists.
int AppendElementAttribute(lua_State *L)
{
    XMLNode *element = GetElementArgument(L, 1);
    return PushAttribute(
        L, element ? element->AppendAttribute(GetStringArgument(L, 2), GetStringArgument(L, 3)) : nullptr);
}

// xml.removeElementAttributeAt (hXMLElement, nIndex)
int RemoveElementAttributeAt(lua_State *L)
{
    if (XMLNode *element = GetElementArgument(L, 1))
        element->RemoveAttributeAt(GetUnsignedArgument(L, 2));
    return 0;
}

// xml.removeElementAttribute (hXMLElement, hXMLAttribute): only an attribute of that element.
int RemoveElementAttribute(lua_State *L)
{
    XMLNode *element = GetElementArgument(L, 1);
    XMLAttribute *attribute = GetAttributeArgument(L, 2);
    if (element && attribute)
        element->RemoveAttribute(attribute);
    return 0;
}

// ---- Attributes ----

// xml.getAttributeName and getAttributeValue (hXMLAttribute) -> sText
template <String XMLAttribute::*field> int GetAttributeText(lua_State *L)
{
    const XMLAttribute *attribute = GetAttributeArgument(L, 1);
    return PushText(L, attribute ? (attribute->*field).GetBuffer() : "");
}

// xml.setAttributeName and setAttributeValue (hXMLAttribute, sText): nil clears it.
template <String XMLAttribute::*field> int SetAttributeText(lua_State *L)
{
    if (XMLAttribute *attribute = GetAttributeArgument(L, 1))
        (attribute->*field).AssignText(GetStringArgument(L, 2));
    return 0;
}

// ---- Documents ----

// xml.empty (hXML): only the default root remains.
int Empty(lua_State *L)
{
    if (XMLObject *document = GetDocumentArgument(L, 1))
        AIScriptXML::Empty(document);
    return 0;
}

// xml.toString (hXMLElement) -> sValue: the element and its subtree, indented with tabs;
// the closing tag of an element with children follows a CR LF.
int ToString(lua_State *L)
{
    const XMLNode *element = GetElementArgument(L, 1);
    if (!element)
        return PushText(L, "");
    String text;
    AIScriptXML::WriteElement(text, element);
    return PushString(L, text);
}

// xml.createFromString (hXML, sValue) -> bOK: the document becomes the parse of the text; a
// text that does not parse leaves the default root only, and nil or "" change nothing. The
// parse of a long text stops with the scripts, leaving the document as one that failed.
int CreateFromString(lua_State *L)
{
    XMLObject *document = GetDocumentArgument(L, 1);
    ScriptStopScope stop(L);
    const bool parsed = document && AIScriptXML::CreateFromString(document, GetStringArgument(L, 2));
    stop.RaiseIfStopped();
    return PushBoolean(L, parsed);
}

// xml.createFromResource (hXML, sName) -> bOK: the template named beside the running model.
int CreateFromResource(lua_State *L)
{
    XMLObject *document = GetDocumentArgument(L, 1);
    return PushBoolean(L, document && AIScriptXML::CreateFromResource(document, GetStringArgument(L, 2)));
}

// xml.send (hXML, sURI) -> bOK
int Send(lua_State *L)
{
    XMLObject *document = GetDocumentArgument(L, 1);
    return PushBoolean(L, document && AIScriptXML::Send(document, GetStringArgument(L, 2)));
}

// xml.receive (hXML, sURI, sOptionalHeader) -> bOK
int Receive(lua_State *L)
{
    XMLObject *document = GetDocumentArgument(L, 1);
    return PushBoolean(L,
                       document && AIScriptXML::Receive(document, GetStringArgument(L, 2),
                                                        lua_gettop(L) >= 3 ? GetStringArgument(L, 3) : ""));
}

// xml.getSendStatus (hXML) -> nStatus: -1 for a bad handle.
int GetSendStatus(lua_State *L)
{
    XMLObject *document = GetDocumentArgument(L, 1);
    return PushNumber(L, document ? AIScriptXML::GetSendStatus(document) : -1.0f);
}

// xml.getReceiveStatus (hXML) -> nStatus: -1 for a bad handle.
int GetReceiveStatus(lua_State *L)
{
    XMLObject *document = GetDocumentArgument(L, 1);
    return PushNumber(L, document ? AIScriptXML::GetReceiveStatus(document) : -1.0f);
}

// xml.newInstance ( ) -> hXML: a document with the default root that the handle table owns
// and frees when the outermost AI call ends; nil when it cannot be made.
int NewInstance(lua_State *L)
{
    const u32 handle = AIScriptXML::NewInstance();
    if (handle == AIEngine::kInvalidHandle)
        return PushNil(L);
    AIEngine::PushHandle(L, handle);
    return 1;
}

// xml.copy (hXML, hXMLToCopy): the document's nodes become a deep copy of the other's; a
// document copied onto itself stays as it is.
int Copy(lua_State *L)
{
    XMLObject *document = GetDocumentArgument(L, 1);
    const XMLObject *source = GetDocumentArgument(L, 2);
    if (document && source && document != source)
        document->CopyFrom(source);
    return 0;
}

typedef XMLAttribute A;

const AIFunctionRecord kFunctions[] = {
    {"getRootElement", GetRootElement, "hXMLElement", "hXML", "", 0},
    {"getElementName", GetElementName, "sName", "hXMLElement", "", 0},
    {"setElementName", SetElementName, "", "hXMLElement, sName", "", 0},
    {"getElementValue", GetElementValue, "sValue", "hXMLElement", "", 0},
    {"setElementValue", SetElementValue, "", "hXMLElement, sValue", "", 0},
    {"getElementChildCount", GetElementChildCount, "nCount", "hXMLElement", "", 0},
    {"getElementChildAt", GetElementChildAt, "hXMLElement", "hXMLElement, nChild", "", 0},
    {"getElementAttributeCount", GetElementAttributeCount, "nCount", "hXMLElement", "", 0},
    {"getElementAttributeAt", GetElementAttributeAt, "hXMLAttribute", "hXMLElement, nAttribute", "", 0},
    {"getElementAttributeWithName", GetElementAttributeWithName, "hXMLAttribute", "hXMLElement, sName", "",
     0},
    {"getElementParent", GetElementParent, "hXMLElement", "hXMLElement", "", 0},
    {"getElementFirstChild", GetElementFirstChild, "hXMLElement", "hXMLElement", "", 0},
    {"getElementNextSibling", GetElementNextSibling, "hXMLElement", "hXMLElement", "", 0},
    {"getElementFirstChildWithName", GetElementFirstChildWithName, "hXMLElement", "hXMLElement, sName", "",
     0},
    {"getElementNextSiblingWithName", GetElementNextSiblingWithName, "hXMLElement", "hXMLElement, sName", "",
     0},
    {"appendElementChild", AppendElementChild, "hXMLElement", "hXMLElement, sName, sValue", "", 0},
    {"insertElementChildAt", InsertElementChildAt, "hXMLElement", "hXMLElement, nIndex, sName, sValue", "",
     0},
    {"appendElementChildElement", AppendElementChildElement, "hXMLElement", "hXMLElement, hChild", "", 0},
    {"insertElementChildElementAt", InsertElementChildElementAt, "hXMLElement", "hXMLElement, nIndex, hChild",
     "", 0},
    {"removeElementChildAt", RemoveElementChildAt, "", "hXMLElement, nIndex", "", 0},
    {"removeElementChild", RemoveElementChild, "", "hXMLElement, hChild", "", 0},
    {"appendElementAttribute", AppendElementAttribute, "hXMLAttribute", "hXMLElement, sName, sValue", "", 0},
    {"removeElementAttributeAt", RemoveElementAttributeAt, "", "hXMLElement, nIndex", "", 0},
    {"removeElementAttribute", RemoveElementAttribute, "", "hXMLElement, hAttribute", "", 0},
    {"getAttributeName", GetAttributeText<&A::name>, "sName", "hXMLAttribute", "", 0},
    {"setAttributeName", SetAttributeText<&A::name>, "", "hXMLAttribute, sName", "", 0},
    {"getAttributeValue", GetAttributeText<&A::value>, "sValue", "hXMLAttribute", "", 0},
    {"setAttributeValue", SetAttributeText<&A::value>, "", "hXMLAttribute, sValue", "", 0},
    {"empty", Empty, "", "hXML", "", 0},
    {"toString", ToString, "sValue", "hXMLElement", "", 0},
    {"createFromString", CreateFromString, "bOK", "hXML, sValue", "", 0},
    {"createFromResource", CreateFromResource, "bOK", "hXML, sName", "", 0},
    {"send", Send, "bOK", "hXML, sURI", "", 0},
    {"receive", Receive, "bOK", "hXML, sURI, sOptionalHeader", "", 0},
    {"getSendStatus", GetSendStatus, "nStatus", "hXML", "", 0},
    {"getReceiveStatus", GetReceiveStatus, "nStatus", "hXML", "", 0},
    {"newInstance", NewInstance, "hXML", "", "", 0},
    {"copy", Copy, "", "hXML, hXMLToCopy", "", 0},
};

class AIScriptAPI_XML final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "xml"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_XML package;
} // namespace

AIScriptPackage *AIScriptAPI::GetXMLPackage()
{
    return &package;
}
