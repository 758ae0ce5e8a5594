// The native callbacks of the xml package: each does what its script function of the same
// name does, through the document operations both share. Documents, elements and
// attributes are handles of kinds 12, 13 and 14; elements and attributes come back as new
// handles that the handle table does not own. Nodes deleted through these callbacks lose
// their handles as they do through the script functions.
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"

using NativeCallback::Arguments;

namespace
{
// Callers test the result for null before using it, so an argument that does not resolve makes a
// callback do nothing or give its fallback result. The kind given here has to match the type in
// the template argument, as the pointer is then used as an XMLObject.
XMLObject *DocumentAt(const Arguments &a, u32 index)
{
    return a.Handle<XMLObject>(index, kAIHandleXML);
}

// Elements are a kind apart from documents: a script gets from a document handle to its nodes
// through XMLGetRootElement first, and passes the element handle from there on.
XMLNode *ElementAt(const Arguments &a, u32 index)
{
    return a.Handle<XMLNode>(index, kAIHandleXMLElement);
}

XMLAttribute *AttributeAt(const Arguments &a, u32 index)
{
    return a.Handle<XMLAttribute>(index, kAIHandleXMLAttribute);
}

// Callers pass null both when the element asked about did not resolve and when the lookup found
// nothing, so one call turns either outcome into the script's result.
int Element(QelX::AIVariable &result, XMLNode *node)
{
    return NativeCallback::Handle(result, kAIHandleXMLElement, node);
}

int Attribute(QelX::AIVariable &result, XMLAttribute *attribute)
{
    return NativeCallback::Handle(result, kAIHandleXMLAttribute, attribute);
}

// ---- Documents ----

int XMLNewInstance(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    // The new document already has its handle when NewInstance returns, so the number is passed on
    // as it is instead of making a handle from a pointer. AIEngine::kInvalidHandle takes the same
    // way out when no document could be made.
    return NativeCallback::HandleNumber(results[0], AIScriptXML::NewInstance());
}

// A document copied onto itself stays as it is.
int XMLCopy(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    XMLObject *document = DocumentAt(a, 0);
    const XMLObject *source = DocumentAt(a, 1);
    // Both handles must resolve before anything changes: a source that does not resolve leaves the
    // destination's content alone instead of emptying it.
    if (document && source && document != source)
        document->CopyFrom(source);
    return 0;
}

// Element and attribute handles taken before the call no longer resolve afterwards, so a script
// has to fetch the root again through xml.getRootElement before it fills the document.
int XMLEmpty(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (XMLObject *document = DocumentAt(Arguments(count, arguments), 0))
        AIScriptXML::Empty(document);
    return 0;
}

int XMLGetRootElement(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const XMLObject *document = DocumentAt(Arguments(count, arguments), 0);
    return Element(results[0], document ? document->GetRootElement() : nullptr);
}

// A document that does not resolve gives -1, the same number as a missing cache service, so a
// script cannot tell the two apart.
int XMLGetSendStatus(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    XMLObject *document = DocumentAt(Arguments(count, arguments), 0);
    return NativeCallback::Number(results[0], document ? AIScriptXML::GetSendStatus(document) : -1.0f);
}

// More than a read: the call that finds the download complete also parses it into the document and
// removes the transfer file. A script therefore has to keep polling for received content to
// appear, and should fetch its element handles after the poll that returns 1.
int XMLGetReceiveStatus(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    XMLObject *document = DocumentAt(Arguments(count, arguments), 0);
    return NativeCallback::Number(results[0], document ? AIScriptXML::GetReceiveStatus(document) : -1.0f);
}

// False has two meanings here. With a document that does not resolve nothing was touched; with a
// text that does not parse, the old content is already gone and only the root element "xml" is
// left.
int XMLCreateFromString(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    XMLObject *document = DocumentAt(a, 0);
    return NativeCallback::Boolean(results[0],
                                   document && AIScriptXML::CreateFromString(document, a.Text(1)));
}

// Unlike XMLCreateFromString, a false result leaves the document's content as it was, so a script
// can try a template and go on with what it had.
int XMLCreateFromResource(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    XMLObject *document = DocumentAt(a, 0);
    return NativeCallback::Boolean(results[0],
                                   document && AIScriptXML::CreateFromResource(document, a.Text(1)));
}

// True means that the host took the upload request, not that the upload is over; its progress is
// read through XMLGetSendStatus.
int XMLSend(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    XMLObject *document = DocumentAt(a, 0);
    return NativeCallback::Boolean(results[0], document && AIScriptXML::Send(document, a.Text(1)));
}

// The header only when a third argument is given; no text sends the empty one.
int XMLReceive(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    XMLObject *document = DocumentAt(a, 0);
    // True means that the empty transfer file is stored and the download asked for; the content
    // arrives later, through XMLGetReceiveStatus. A call with two arguments has no index 2, so the
    // literal empty header is passed.
    return NativeCallback::Boolean(
        results[0], document && AIScriptXML::Receive(document, a.Text(1), a.Has(2) ? a.Text(2) : ""));
}

// ---- Elements ----

int XMLGetElementName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const XMLNode *element = ElementAt(Arguments(count, arguments), 0);
    // An element that does not resolve reads as empty text, not as nil, so a script always gets a
    // string to work with.
    return NativeCallback::Text(results[0], element ? element->GetName().GetBuffer() : "");
}

int XMLSetElementName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (XMLNode *element = ElementAt(a, 0))
        element->SetName(a.Text(1));
    return 0;
}

int XMLGetElementValue(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const XMLNode *element = ElementAt(Arguments(count, arguments), 0);
    return NativeCallback::Text(results[0], element ? element->GetValueString().GetBuffer() : "");
}

int XMLSetElementValue(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (XMLNode *element = ElementAt(a, 0))
        element->SetExactValue(a.Text(1));
    return 0;
}

// The text starts empty and is written only for an element that resolves, so the result is a
// string in either case.
int XMLToString(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const XMLNode *element = ElementAt(Arguments(count, arguments), 0);
    String text;
    if (element)
        AIScriptXML::WriteElement(text, element);
    return NativeCallback::Text(results[0], text);
}

// Script numbers are floating point, hence the conversion; counts up to 16777216 convert exactly.
// An element that does not resolve counts 0 children, so a loop over it ends at once.
int XMLGetElementChildCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const XMLNode *element = ElementAt(Arguments(count, arguments), 0);
    return NativeCallback::Number(results[0], element ? f32(element->GetChildCount()) : 0.0f);
}

// Indices start at 0: with 3 children, 0 to 2 give an element and 3 finds none.
int XMLGetElementChildAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const XMLNode *element = ElementAt(a, 0);
    return Element(results[0], element ? element->GetChildAt(a.Unsigned(1)) : nullptr);
}

// Starts a walk over the children that XMLGetElementNextSibling continues, without an index that
// insertions or removals would shift.
int XMLGetElementFirstChild(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const XMLNode *element = ElementAt(Arguments(count, arguments), 0);
    return Element(results[0], element ? element->GetFirstChildNode() : nullptr);
}

// The null stands where XMLGetElementNextSiblingWithName passes its name, so the next sibling is
// taken whatever it is called.
int XMLGetElementNextSibling(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const XMLNode *element = ElementAt(Arguments(count, arguments), 0);
    return Element(results[0], element ? element->GetNextSibling(nullptr) : nullptr);
}

int XMLGetElementFirstChildWithName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const XMLNode *element = ElementAt(a, 0);
    return Element(results[0], element ? element->GetFirstChild(a.Text(1)) : nullptr);
}

int XMLGetElementNextSiblingWithName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const XMLNode *element = ElementAt(a, 0);
    return Element(results[0], element ? element->GetNextSibling(a.Text(1)) : nullptr);
}

// Goes through GetParentElement because what lies above a root element is not an element and must
// not be handed out as one; a root therefore gives no parent.
int XMLGetElementParent(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const XMLNode *element = ElementAt(Arguments(count, arguments), 0);
    return Element(results[0], element ? AIScriptXML::GetParentElement(element) : nullptr);
}

int XMLGetElementAttributeCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const XMLNode *element = ElementAt(Arguments(count, arguments), 0);
    return NativeCallback::Number(results[0], element ? f32(element->GetAttributeCount()) : 0.0f);
}

int XMLGetElementAttributeAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const XMLNode *element = ElementAt(a, 0);
    return Attribute(results[0], element ? element->GetAttributeAt(a.Unsigned(1)) : nullptr);
}

// The handle returned here or by XMLGetElementAttributeAt is what the attribute callbacks take,
// and what XMLRemoveElementAttribute takes beside its element.
int XMLGetElementAttributeWithName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const XMLNode *element = ElementAt(a, 0);
    return Attribute(results[0], element ? element->FindAttribute(a.Text(1)) : nullptr);
}

int XMLAppendElementChild(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    XMLNode *element = ElementAt(a, 0);
    // A new child has nothing below it, so it counts as one level. The test comes before the
    // append, so a refusal leaves the element unchanged.
    if (!element || !AIScriptXML::CanNestBelow(element, 1, "xml.appendElementChild"))
        return NativeCallback::Nil(results[0]);
    return Element(results[0], element->AppendChild(a.Text(1), a.Text(2)));
}

int XMLAppendElementChildElement(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    XMLNode *element = ElementAt(a, 0);
    const XMLNode *source = ElementAt(a, 1);
    // The null tests come first because GetSubtreeDepth reads the source. Its depth includes the
    // source itself: a source with a child that has a child of its own counts 3 levels, and all of
    // them must fit below the element.
    if (!element || !source ||
        !AIScriptXML::CanNestBelow(element, AIScriptXML::GetSubtreeDepth(source),
                                   "xml.appendElementChildElement"))
        return NativeCallback::Nil(results[0]);
    // Only a copy is attached, so the source stays where it is, and the handle returned names the
    // copy.
    return Element(results[0], element->AppendChildCopy(source));
}

// Where a plug-in's insertion at `index` puts the new child: index 0 before child 0, index n
// above 0 after child n, at index n + 1 (unlike the script functions, which put it at n).
// With no child at the index, the reference is null and the child is appended.
struct NativeInsertion
{
    XMLNode *reference;
    bool after;
};

NativeInsertion InsertionAt(const XMLNode *parent, u32 index)
{
    // With children A, B and C, index 0 gives {A, before} and the new child comes first; index 1
    // gives {B, after} and the order becomes A, B, new, C; index 3 finds no child and gives {null,
    // after}, which appends.
    return {parent->GetChildAt(index), index > 0};
}

// A new element of the name and text. A parent that holds text refuses it: nil, and the
// element made for it is destroyed.
int XMLInsertElementChildAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    XMLNode *element = ElementAt(a, 0);
    // Tested before the element is created, so this return has nothing to free.
    if (!element || !AIScriptXML::CanNestBelow(element, 1, "xml.insertElementChildAt"))
        return NativeCallback::Nil(results[0]);
    const NativeInsertion at = InsertionAt(element, a.Unsigned(1));
    // The node belongs to no parent yet; until an insertion succeeds, this callback has to free
    // it.
    XMLNode *child = XMLNode::Create(a.Text(2), a.Text(3));
    if (!child)
        return NativeCallback::Nil(results[0]);
    XMLNode *placed = at.after ? element->InsertChildAfter(at.reference, child)
                               : element->InsertChildBefore(at.reference, child);
    // A refused child is still owned here and would leak without the delete. The result is made
    // from `placed`, which is null then, and not from `child`, so no handle is made for the
    // deleted node.
    if (!placed)
        XMLNode::Delete(child);
    return Element(results[0], placed);
}

// A deep copy of the node, placed as xml.insertElementChildAt places a new element. A node
// to copy that does not resolve inserts nothing.
int XMLInsertElementChildElementAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    XMLNode *element = ElementAt(a, 0);
    const XMLNode *source = ElementAt(a, 2);
    // The source is argument 2, after the index, and is measured in full as in
    // XMLAppendElementChildElement.
    if (!element || !source ||
        !AIScriptXML::CanNestBelow(element, AIScriptXML::GetSubtreeDepth(source),
                                   "xml.insertElementChildElementAt"))
        return NativeCallback::Nil(results[0]);
    const NativeInsertion at = InsertionAt(element, a.Unsigned(1));
    // The copy is made inside the insertion call, so there is no detached node to delete here when
    // it returns null.
    return Element(results[0], at.after ? element->InsertChildCopyAfter(at.reference, source)
                                        : element->InsertChildCopyBefore(at.reference, source));
}

// Whether the second element really is a child of the first is not tested here; RemoveChild gets
// the pair as the script gave it.
int XMLRemoveElementChild(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    XMLNode *element = ElementAt(a, 0);
    XMLNode *child = ElementAt(a, 1);
    if (element && child)
        element->RemoveChild(child);
    return 0;
}

// Later children move down by one. Of A, B and C, removing index 0 and then index 1 takes A and C,
// so a script that removes several by index should go from the highest down.
int XMLRemoveElementChildAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (XMLNode *element = ElementAt(a, 0))
        element->RemoveChildAt(a.Unsigned(1));
    return 0;
}

// Attributes add no level to the tree, so no nesting test is needed as it is for child elements.
int XMLAppendElementAttribute(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    XMLNode *element = ElementAt(a, 0);
    return Attribute(results[0], element ? element->AppendAttribute(a.Text(1), a.Text(2)) : nullptr);
}

// Both handles have to resolve, or the call changes nothing. The attribute's handle is of no
// further use once it is removed.
int XMLRemoveElementAttribute(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    XMLNode *element = ElementAt(a, 0);
    XMLAttribute *attribute = AttributeAt(a, 1);
    if (element && attribute)
        element->RemoveAttribute(attribute);
    return 0;
}

// Indices after the removed one shift down as in XMLRemoveElementChildAt.
int XMLRemoveElementAttributeAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (XMLNode *element = ElementAt(a, 0))
        element->RemoveAttributeAt(a.Unsigned(1));
    return 0;
}

// ---- Attributes ----

template <String XMLAttribute::*field>
int XMLGetAttributeText(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // The member pointer is fixed when the template is instantiated, so one body serves both the
    // name and the value.
    const XMLAttribute *attribute = AttributeAt(Arguments(count, arguments), 0);
    return NativeCallback::Text(results[0], attribute ? (attribute->*field).GetBuffer() : "");
}

// No text clears it.
template <String XMLAttribute::*field>
int XMLSetAttributeText(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The member is overwritten in place: the attribute stays the same object, and handles to it
    // go on working.
    if (XMLAttribute *attribute = AttributeAt(a, 0))
        (attribute->*field).AssignText(a.Text(1));
    return 0;
}

// Shortens the member pointers in the table below; &A::name is &XMLAttribute::name.
typedef XMLAttribute A;

// Ties each API id to its callback. The signatures are all alike, so the compiler does not notice
// an id paired with the wrong function. A new callback is reachable only once it has a row here.
const NativeCallback::Registration kXMLRegistrations[] = {
    {kNativeAPI_xml_getRootElement, XMLGetRootElement},
    {kNativeAPI_xml_getElementName, XMLGetElementName},
    {kNativeAPI_xml_setElementName, XMLSetElementName},
    {kNativeAPI_xml_getElementValue, XMLGetElementValue},
    {kNativeAPI_xml_setElementValue, XMLSetElementValue},
    {kNativeAPI_xml_getElementChildCount, XMLGetElementChildCount},
    {kNativeAPI_xml_getElementChildAt, XMLGetElementChildAt},
    {kNativeAPI_xml_getElementAttributeCount, XMLGetElementAttributeCount},
    {kNativeAPI_xml_getElementAttributeAt, XMLGetElementAttributeAt},
    {kNativeAPI_xml_getElementAttributeWithName, XMLGetElementAttributeWithName},
    {kNativeAPI_xml_getElementParent, XMLGetElementParent},
    {kNativeAPI_xml_getElementFirstChild, XMLGetElementFirstChild},
    {kNativeAPI_xml_getElementNextSibling, XMLGetElementNextSibling},
    {kNativeAPI_xml_getElementFirstChildWithName, XMLGetElementFirstChildWithName},
    {kNativeAPI_xml_getElementNextSiblingWithName, XMLGetElementNextSiblingWithName},
    {kNativeAPI_xml_appendElementChild, XMLAppendElementChild},
    {kNativeAPI_xml_insertElementChildAt, XMLInsertElementChildAt},
    {kNativeAPI_xml_appendElementChildElement, XMLAppendElementChildElement},
    {kNativeAPI_xml_insertElementChildElementAt, XMLInsertElementChildElementAt},
    {kNativeAPI_xml_removeElementChildAt, XMLRemoveElementChildAt},
    {kNativeAPI_xml_removeElementChild, XMLRemoveElementChild},
    {kNativeAPI_xml_appendElementAttribute, XMLAppendElementAttribute},
    {kNativeAPI_xml_removeElementAttributeAt, XMLRemoveElementAttributeAt},
    {kNativeAPI_xml_removeElementAttribute, XMLRemoveElementAttribute},
    {kNativeAPI_xml_getAttributeName, XMLGetAttributeText<&A::name>},
    {kNativeAPI_xml_setAttributeName, XMLSetAttributeText<&A::name>},
    {kNativeAPI_xml_getAttributeValue, XMLGetAttributeText<&A::value>},
    {kNativeAPI_xml_setAttributeValue, XMLSetAttributeText<&A::value>},
    {kNativeAPI_xml_empty, XMLEmpty},
    {kNativeAPI_xml_toString, XMLToString},
    {kNativeAPI_xml_createFromString, XMLCreateFromString},
    {kNativeAPI_xml_send, XMLSend},
    {kNativeAPI_xml_receive, XMLReceive},
    {kNativeAPI_xml_getSendStatus, XMLGetSendStatus},
    {kNativeAPI_xml_getReceiveStatus, XMLGetReceiveStatus},
    {kNativeAPI_xml_newInstance, XMLNewInstance},
    {kNativeAPI_xml_copy, XMLCopy},
    {kNativeAPI_xml_createFromResource, XMLCreateFromResource},
};
} // namespace

// The way out of the unnamed namespace for the callbacks above. The count comes from the array's
// size, so a new row needs no change here, and the array is static, so the pointer stays valid
// after the return.
NativeCallback::RegistrationList NativeCallback::GetXMLRegistrations()
{
    return {kXMLRegistrations, sizeof(kXMLRegistrations) / sizeof(kXMLRegistrations[0])};
}
