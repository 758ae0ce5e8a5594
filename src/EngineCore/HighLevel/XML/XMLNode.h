// XMLNode: one node of the engine's XML tree (element, processing instruction, comment,
// CDATA section, DOCTYPE declaration or document), with its attributes and children.
#pragma once

#include "EngineCore/HighLevel/XML/XMLAttribute.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

class Buffer;
class XMLDocument;
struct XMLParseOptions;
struct XMLWriteOptions;

enum XMLNodeKind : u32
{
    kXMLElement = 1,
    kXMLProcessingInstruction = 2,
    kXMLComment = 3,
    kXMLCDATA = 4,
    kXMLDocType = 5,
    kXMLDocument = 6,
};

// A node owns its attributes and children; deleting it deletes its subtree. An element
// keeps one text, its value, instead of text nodes. A node that holds text (a non-empty
// value) accepts no new child: every attaching operation then refuses with null. The
// parser sets a text after the children it found before it, so a node may hold both.
//
// Names are matched byte for byte; a null or empty name matches a node or attribute whose
// own name is empty, and where an operation says so, null matches any.
class XMLNode
{
  public:
    typedef Array<XMLNode *, kMemXML> NodeList;
    typedef Array<XMLAttribute *, kMemXML> AttributeList;

    XMLNode();
    explicit XMLNode(const char *name);
    ~XMLNode();
    XMLNode(const XMLNode &) = delete;
    XMLNode &operator=(const XMLNode &) = delete;

    // The layer above may keep references to nodes and attributes (the script handles of
    // the AI engine). It installs a hook that hears of each node and attribute just before
    // it is destroyed, a node before its own attributes, so that it drops what names them. Null: nobody
    // listens. Main thread only.
    typedef void (*DestroyHook)(const void *nodeOrAttribute);
    static void SetDestroyHook(DestroyHook hook);
    static void NotifyDestroyed(const void *nodeOrAttribute);

    // A new element; null when memory is exhausted.
    static XMLNode *Create(const char *name, const char *value);
    // Destroys and frees the node with its subtree; the pointer becomes null.
    static void Delete(XMLNode *&node);

    // Flags: bits 0-23 the position the node was given when attached (never renumbered),
    // bits 24-30 the kind, bit 31 kept as it is.
    u32 GetFlags() const { return flags; }
    u32 GetKind() const { return (flags >> 24) & 0x7F; }
    void SetKind(u32 kind) { flags = (flags & ~0x7F000000u) | ((kind & 0x7F) << 24); }
    u32 GetPosition() const { return flags & 0xFFFFFF; }
    const String &GetName() const { return name; }
    void SetName(const char *text) { name.AssignText(text); }
    bool HoldsText() const { return !value.IsEmpty(); }
    // The node's own text exactly as given (null clears it), blanks included, unlike
    // SetValue.
    void SetExactValue(const char *text) { value.AssignText(text); }
    const String &GetValueString() const { return value; }

    // Reading.
    u32 GetChildCount() const { return children.count; }
    XMLNode *GetChildAt(u32 index) const { return index < children.count ? children.items[index] : nullptr; }
    u32 GetAttributeCount() const { return attributes.count; }
    XMLAttribute *GetAttributeAt(u32 index) const
    {
        return index < attributes.count ? attributes.items[index] : nullptr;
    }
    XMLNode *GetParent() const { return parent; }
    XMLNode *FindChild(const char *name) const;
    // Null: the first child whatever its name.
    XMLNode *GetFirstChild(const char *name) const;
    // The next node of the parent's list that matches; null matches any.
    XMLNode *GetNextSibling(const char *name) const;
    XMLAttribute *FindAttribute(const char *name) const;
    // With a name: that attribute's value ("" when empty), null without such an attribute.
    // With null: the node's own text ("" when empty).
    const char *GetValue(const char *attributeName) const;
    // GetValue, and `*out` = the number it reads (0 for a missing attribute).
    const char *GetValueFloat(const char *attributeName, float *out) const;
    const char *GetValueInt(const char *attributeName, s32 *out) const;
    const char *GetChildValue(const char *childName) const;
    XMLAttribute *FindChildAttribute(const char *childName, const char *attributeName) const;
    const char *GetChildAttributeValue(const char *childName, const char *attributeName) const;
    u32 CountChildrenNamed(const char *name) const;
    // `out` is emptied, then receives the matches in order; the nodes stay owned here.
    void FindChildrenNamed(NodeList &out, const char *name) const;
    void FindAttributesNamed(AttributeList &out, const char *name) const;
    // Depth-first, pre-order.
    XMLNode *FindDescendant(const char *name) const;
    u32 CountDescendants() const;
    XMLNode *GetFirstChildNode() const { return GetChildAt(0); }
    XMLNode *GetLastChild() const { return children.count ? children.items[children.count - 1] : nullptr; }
    s32 IndexOfChild(const XMLNode *child) const;
    // `out` becomes a list of the same children, in order; they stay owned here.
    void GetChildList(NodeList &out) const;

    // Changes.
    XMLNode *AttachChild(XMLNode *child);
    XMLNode *AppendChild(const char *name, const char *value);
    // Null when the attribute cannot be made or stored.
    XMLAttribute *AppendAttribute(const char *name, const char *value);
    void SetAttribute(const char *name, const char *value);
    void SetAttributeFloat(const char *name, float value);
    void SetAttributeInt(const char *name, s32 value);
    // An empty text, or one made only of spaces, tabs, carriage returns and line feeds,
    // clears the value.
    void SetValue(const String &text);
    bool RemoveAttributeAt(u32 index);
    bool RemoveAttribute(XMLAttribute *attribute);
    // An index at or beyond the count removes nothing; true either way.
    bool RemoveChildAt(u32 index);
    bool RemoveChild(XMLNode *child);
    XMLNode *DetachChild(XMLNode *child);
    XMLAttribute *DetachAttribute(XMLAttribute *attribute);
    void RemoveAll();
    XMLNode *ReplaceChild(XMLNode *old, XMLNode *replacement);
    XMLNode *InsertChildBefore(XMLNode *reference, XMLNode *child);
    XMLNode *InsertChildAfter(XMLNode *reference, XMLNode *child);

    // Copies. CopyContent takes name, kind, text and attributes, not the children.
    void CopyContent(const XMLNode *source);
    void CopyFrom(const XMLNode *source);
    XMLNode *AppendChildCopy(const XMLNode *source);
    XMLNode *InsertChildCopyBefore(XMLNode *reference, const XMLNode *source);
    XMLNode *InsertChildCopyAfter(XMLNode *reference, const XMLNode *source);
    XMLNode *ReplaceChildCopy(XMLNode *old, const XMLNode *source);

    // Text output. Write gives the node and its subtree as XML; null options write with no
    // indentation and no escaping. GetText gives the character data of the subtree.
    static void Write(String &out, const XMLNode *node, const XMLWriteOptions *options);
    // Appends the same text to `out`; false, with `out` as it was, when memory runs out.
    static bool Write(Buffer &out, const XMLNode *node, const XMLWriteOptions *options);
    static void GetText(String &out, const XMLNode *node, const XMLWriteOptions *options);
    void GetChildText(String &out, const char *name, const XMLWriteOptions *options) const;

    // Parsing into this node; the document holds the text's bounds. Each returns the
    // position after what it read, or null on failure.
    const char *ParseElement(const char *p, XMLDocument *document, XMLParseOptions *options);
    const char *ParseSpecialNodes(bool *stop, const char *p, XMLDocument *document, XMLParseOptions *options);
    // The attributes of an element (instructionEnd null: they end at its '>' or '/') or of
    // a processing instruction (they end at instructionEnd, its "?>").
    const char *ParseAttributes(const char *p, const char *instructionEnd, XMLDocument *document,
                                XMLParseOptions *options);
    const char *ParseProcessingInstruction(const char *p, XMLDocument *document, XMLParseOptions *options);
    const char *ParseComment(const char *p, XMLDocument *document, XMLParseOptions *options);
    const char *ParseCDATA(const char *p, XMLDocument *document, XMLParseOptions *options);
    const char *ParseDOCTYPE(const char *p, XMLDocument *document, XMLParseOptions *options);

  private:
    friend class XMLDocument;

    void SetPosition(u32 position) { flags = (flags & ~0xFFFFFFu) | (position & 0xFFFFFF); }
    // Adopts `child` as the last child whether or not this node holds text; false when the
    // list cannot grow.
    bool AddChild(XMLNode *child);
    // The parser's attach: as AttachChild, with the list doubled past the growth rule's
    // doubling range, so that a million siblings parse in linear time; FitParsedChildren
    // then brings the list back to the capacity the rule gives its count.
    bool AttachParsedChild(XMLNode *child);
    void FitParsedChildren();
    XMLNode *InsertChildAt(u32 index, XMLNode *child);
    // Frees the children with their subtrees, however deep, without recursion.
    void DeleteChildren();
    const char *ParseSpecialNode(const char *p, u32 openerLength, const char *terminator, u32 kind,
                                 const char *name, XMLDocument *document, XMLParseOptions *options);
    void StoreText(const char *start, const char *end, XMLParseOptions *options);

    String name;
    u32 flags;
    XMLNode *parent;
    AttributeList attributes;
    NodeList children;
    String value;
};
