// XMLNode: the tree itself: creation, lookups by name, attaching, removing and copying.
#include "EngineCore/HighLevel/XML/XMLNode.h"

#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/CLocale.h"

namespace
{
// Keeps the XML tree: nodes own their children and attributes through lists of bare pointers, and
// each child points back to its parent. Lookups go through NameMatches and scan a list in order,
// so the first of several equal names wins. Attaching hands ownership to the node only when it
// succeeds; after a null result the caller still owns what it passed. Removing takes an entry out
// of its list before destroying it, and destruction reports to a single shared hook. Copies are
// built completely before they enter a tree.
bool NameMatches(const String &own, const char *name)
{
    if (!name || !*name)
        return own.IsEmpty();
    return std::strcmp(own.GetBuffer(), name) == 0;
}

// Only space, tab, carriage return and line feed: not vertical tab or form feed.
bool IsBlankOnly(const char *text)
{
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    return true;
}

template <typename T> s32 IndexOf(const Array<T *, kMemXML> &list, const T *item)
{
    for (u32 i = 0; i < list.count; ++i)
        if (list.items[i] == item)
            return (s32)i;
    return -1;
}

double ReadNumber(const char *text)
{
    // The locale is passed explicitly, so the one set for the process has no effect. Text after
    // the number is ignored, and text that starts with no number gives 0.
    return strtod_l(text, nullptr, CLocale::Get());
}

XMLNode::DestroyHook destroyHook = nullptr;
} // namespace

// ---- Destroy hook ----

void XMLNode::SetDestroyHook(DestroyHook hook)
{
    destroyHook = hook;
}

void XMLNode::NotifyDestroyed(const void *nodeOrAttribute)
{
    // The hook receives only an address, for nodes and attributes alike. It runs inside the
    // destructor, so the address must not be used as an object afterwards.
    if (destroyHook)
        destroyHook(nodeOrAttribute);
}

// ---- Attributes ----

XMLAttribute *XMLAttribute::Create(const char *name, const char *value)
{
    XMLAttribute *attribute = QEL_NEW(XMLAttribute, kMemXML);
    if (!attribute)
        return nullptr;
    attribute->name.AssignText(name);
    attribute->value.AssignText(value);
    return attribute;
}

XMLAttribute::~XMLAttribute()
{
    XMLNode::NotifyDestroyed(this);
}

void XMLAttribute::Clear()
{
    name.Clear();
    value.Clear();
}

void XMLAttribute::Delete(XMLAttribute *&attribute)
{
    // The hook therefore meets an attribute whose name and value are already empty, and can
    // identify it by address alone.
    if (attribute)
        attribute->Clear();
    QEL_DELETE(attribute);
    attribute = nullptr;
}

// ---- Life cycle ----

XMLNode::XMLNode() : flags((u32)kXMLElement << 24), parent(nullptr) {}

XMLNode::XMLNode(const char *name) : name(name), flags((u32)kXMLElement << 24), parent(nullptr) {}

XMLNode::~XMLNode()
{
    // Comes first, while the node still has its name, attributes and children.
    NotifyDestroyed(this);
    // The lists hold bare pointers, so their entries must be destroyed here, before the lists
    // themselves are cleared.
    RemoveAll();
    children.Clear(true);
    attributes.Clear(true);
}

XMLNode *XMLNode::Create(const char *name, const char *value)
{
    XMLNode *node = QEL_NEW(XMLNode, kMemXML, name);
    // Stores the text as given: a value of blanks is kept here, while SetValue would clear it, and
    // the node then accepts no children.
    if (node && value)
        node->value.AssignText(value);
    return node;
}

void XMLNode::Delete(XMLNode *&node)
{
    QEL_DELETE(node);
    node = nullptr;
}

// ---- Reading ----

XMLNode *XMLNode::FindChild(const char *childName) const
{
    for (u32 i = 0; i < children.count; ++i)
        if (NameMatches(children.items[i]->name, childName))
            return children.items[i];
    return nullptr;
}

XMLNode *XMLNode::GetFirstChild(const char *childName) const
{
    // Null and "" differ here: null takes the first child, while "" looks for one whose own name
    // is empty.
    if (!childName)
        return GetChildAt(0);
    return FindChild(childName);
}

XMLNode *XMLNode::GetNextSibling(const char *siblingName) const
{
    if (!parent)
        return nullptr;
    // Finds this node's place anew on every call, so walking n siblings this way takes time that
    // grows with n squared; GetChildAt with an index avoids that. A node whose parent does not
    // list it yet has no next sibling.
    s32 index = IndexOf(parent->children, this);
    if (index < 0)
        return nullptr;
    for (u32 i = (u32)index + 1; i < parent->children.count; ++i)
    {
        XMLNode *sibling = parent->children.items[i];
        if (!siblingName || NameMatches(sibling->name, siblingName))
            return sibling;
    }
    return nullptr;
}

XMLAttribute *XMLNode::FindAttribute(const char *attributeName) const
{
    for (u32 i = 0; i < attributes.count; ++i)
        if (NameMatches(attributes.items[i]->name, attributeName))
            return attributes.items[i];
    return nullptr;
}

const char *XMLNode::GetValue(const char *attributeName) const
{
    if (!attributeName)
        return value.GetBuffer();
    const XMLAttribute *attribute = FindAttribute(attributeName);
    return attribute ? attribute->value.GetBuffer() : nullptr;
}

const char *XMLNode::GetValueFloat(const char *attributeName, float *out) const
{
    const char *text = GetValue(attributeName);
    // The returned text tells a missing attribute (null) from one that reads as 0.
    if (out)
        *out = text ? (float)ReadNumber(text) : 0.0f;
    return text;
}

const char *XMLNode::GetValueInt(const char *attributeName, s32 *out) const
{
    const char *text = GetValue(attributeName);
    // Reads a leading decimal integer: "12px" gives 12, and "px" gives 0.
    if (out)
        *out = text ? std::atoi(text) : 0;
    return text;
}

const char *XMLNode::GetChildValue(const char *childName) const
{
    const XMLNode *child = FindChild(childName);
    return child ? child->value.GetBuffer() : nullptr;
}

XMLAttribute *XMLNode::FindChildAttribute(const char *childName, const char *attributeName) const
{
    const XMLNode *child = FindChild(childName);
    // A null attribute name selects an attribute with an empty name here, not the child's own text
    // as in GetValue.
    return child ? child->FindAttribute(attributeName) : nullptr;
}

const char *XMLNode::GetChildAttributeValue(const char *childName, const char *attributeName) const
{
    const XMLAttribute *attribute = FindChildAttribute(childName, attributeName);
    return attribute ? attribute->value.GetBuffer() : nullptr;
}

u32 XMLNode::CountChildrenNamed(const char *childName) const
{
    u32 count = 0;
    for (u32 i = 0; i < children.count; ++i)
        if (NameMatches(children.items[i]->name, childName))
            ++count;
    return count;
}

void XMLNode::FindChildrenNamed(NodeList &out, const char *childName) const
{
    out.Clear(false);
    for (u32 i = 0; i < children.count; ++i)
        if (NameMatches(children.items[i]->name, childName))
            out.Add(children.items[i]);
}

void XMLNode::FindAttributesNamed(AttributeList &out, const char *attributeName) const
{
    out.Clear(false);
    for (u32 i = 0; i < attributes.count; ++i)
        if (NameMatches(attributes.items[i]->name, attributeName))
            out.Add(attributes.items[i]);
}

XMLNode *XMLNode::FindDescendant(const char *descendantName) const
{
    for (u32 i = 0; i < children.count; ++i)
    {
        XMLNode *child = children.items[i];
        if (NameMatches(child->name, descendantName))
            return child;
        // A child's subtree is searched before the next child: if the first child "a" contains a
        // "b" and the second child is a "b", the one inside "a" is returned. The recursion goes as
        // deep as the tree.
        if (XMLNode *found = child->FindDescendant(descendantName))
            return found;
    }
    return nullptr;
}

u32 XMLNode::CountDescendants() const
{
    u32 count = children.count;
    // Adds what lies below each child to the direct children: two children, one of them with three
    // leaves, give 2 + 3 = 5.
    for (u32 i = 0; i < children.count; ++i)
        count += children.items[i]->CountDescendants();
    return count;
}

s32 XMLNode::IndexOfChild(const XMLNode *child) const
{
    return IndexOf(children, child);
}

void XMLNode::GetChildList(NodeList &out) const
{
    out.Copy(children);
}

// ---- Changes ----

bool XMLNode::AddChild(XMLNode *child)
{
    // The count before the insertion is the new child's index. Positions are not unique after a
    // removal: taking the first of 0, 1, 2 away and adding a child leaves 1, 2, 2.
    u32 position = children.count;
    if (children.Add(child) == kNoIndex)
        return false;
    child->parent = this;
    child->SetPosition(position);
    return true;
}

XMLNode *XMLNode::AttachChild(XMLNode *child)
{
    // The child must not be in another node's list: that list is not updated, and both nodes would
    // later delete the child.
    if (!child || HoldsText())
        return nullptr;
    return AddChild(child) ? child : nullptr;
}

XMLNode *XMLNode::AppendChild(const char *childName, const char *childValue)
{
    if (HoldsText())
        return nullptr;
    XMLNode *child = Create(childName, childValue);
    if (child && !AttachChild(child))
        Delete(child);
    // Delete has set the pointer to null if attaching failed, so null is returned then.
    return child;
}

XMLAttribute *XMLNode::AppendAttribute(const char *attributeName, const char *attributeValue)
{
    XMLAttribute *attribute = XMLAttribute::Create(attributeName, attributeValue);
    // Does not look for an existing attribute of that name, so duplicates are possible;
    // SetAttribute avoids them.
    if (attribute && attributes.Add(attribute) == kNoIndex)
        XMLAttribute::Delete(attribute);
    return attribute;
}

void XMLNode::SetAttribute(const char *attributeName, const char *attributeValue)
{
    if (XMLAttribute *attribute = FindAttribute(attributeName))
        attribute->value.AssignText(attributeValue);
    else
        AppendAttribute(attributeName, attributeValue);
}

void XMLNode::SetAttributeFloat(const char *attributeName, float number)
{
    String text;
    // Six decimals are written: 0.5 becomes "0.500000", and a value under half a millionth reads
    // back as 0.
    text.Format("%f", (double)number);
    SetAttribute(attributeName, text.GetBuffer());
}

void XMLNode::SetAttributeInt(const char *attributeName, s32 number)
{
    String text;
    text.Format("%d", number);
    SetAttribute(attributeName, text.GetBuffer());
}

void XMLNode::SetValue(const String &text)
{
    // An empty text counts as blank too, since the loop in IsBlankOnly finds nothing to reject.
    if (IsBlankOnly(text.GetBuffer()))
        value.Clear();
    else
        value.Assign(text);
}

bool XMLNode::RemoveAttributeAt(u32 index)
{
    if (index >= attributes.count)
        return false;
    XMLAttribute *attribute = attributes.items[index];
    attributes.RemoveAt(index);
    XMLAttribute::Delete(attribute);
    return true;
}

bool XMLNode::RemoveAttribute(XMLAttribute *attribute)
{
    s32 index = IndexOf(attributes, attribute);
    return index >= 0 && RemoveAttributeAt((u32)index);
}

bool XMLNode::RemoveChildAt(u32 index)
{
    if (index < children.count)
    {
        XMLNode *child = children.items[index];
        // Out of the list first, so that the hook called by Delete no longer finds the child under
        // this node.
        children.RemoveAt(index);
        Delete(child);
    }
    return true;
}

bool XMLNode::RemoveChild(XMLNode *child)
{
    s32 index = IndexOf(children, child);
    return index >= 0 && RemoveChildAt((u32)index);
}

XMLNode *XMLNode::DetachChild(XMLNode *child)
{
    s32 index = IndexOf(children, child);
    if (index < 0)
        return nullptr;
    children.RemoveAt((u32)index);
    // The caller owns the child from here on. Its position bits keep their old value until it is
    // attached again.
    child->parent = nullptr;
    return child;
}

XMLAttribute *XMLNode::DetachAttribute(XMLAttribute *attribute)
{
    s32 index = IndexOf(attributes, attribute);
    if (index < 0)
        return nullptr;
    attributes.RemoveAt((u32)index);
    return attribute;
}

void XMLNode::RemoveAll()
{
    // From the last entry backwards: the same deletions as always taking the first, without
    // moving the rest of the list each time.
    while (attributes.count)
    {
        // The count drops before the deletion, so the list never shows an attribute that is being
        // destroyed.
        XMLAttribute *attribute = attributes.items[--attributes.count];
        XMLAttribute::Delete(attribute);
    }
    DeleteChildren();
}

void XMLNode::DeleteChildren()
{
    // Without recursion, so that no depth of tree can exhaust the stack: the nodes waiting to
    // be freed form a stack chained through their parent links, which nothing reads once a
    // node has left its list. A node goes once its own children have gone, so each destructor
    // meets a childless node.
    XMLNode *pending = nullptr;
    // Moves the owner's last child to the top of the pending stack. Taking from the end shifts no
    // entries and leaves the first child on top.
    auto takeLastChild = [&pending](XMLNode *owner)
    {
        XMLNode *child = owner->children.items[--owner->children.count];
        child->parent = pending;
        pending = child;
    };
    while (children.count)
        takeLastChild(this);
    while (pending)
    {
        XMLNode *node = pending;
        if (node->children.count)
        {
            // The node stays on the stack beneath its children and comes up again when they are
            // gone. With children A and B, and C under A, the stack goes from A, B to C, A, B, and
            // the nodes are freed in that order.
            takeLastChild(node);
            continue;
        }
        // The link must be read before Delete frees the node that holds it.
        pending = node->parent;
        Delete(node);
    }
}

XMLNode *XMLNode::ReplaceChild(XMLNode *old, XMLNode *replacement)
{
    s32 index = old ? IndexOf(children, old) : -1;
    // When `old` is null or not a child of this node, the replacement is added at the end and
    // `old` is left alone.
    if (index < 0)
        return AttachChild(replacement);
    // Returns early because the Delete below would free the very node being kept.
    if (replacement == old)
        return replacement;
    // The later children are not moved, so they keep their position bits either way.
    if (replacement)
    {
        // Reuses the slot, so the number of children stays the same; unlike attaching, this is
        // allowed even when the node holds text.
        children.items[index] = replacement;
        replacement->parent = this;
        replacement->SetPosition((u32)index);
    }
    else
        children.RemoveAt((u32)index);
    Delete(old);
    return replacement;
}

XMLNode *XMLNode::InsertChildAt(u32 index, XMLNode *child)
{
    if (!child || !children.InsertAt(index, child))
        return nullptr;
    child->parent = this;
    // Later children keep their numbers, so positions can repeat: inserting at index 1 among 0, 1,
    // 2 gives 0, 1, 1, 2.
    child->SetPosition(index);
    return child;
}

XMLNode *XMLNode::InsertChildBefore(XMLNode *reference, XMLNode *child)
{
    if (HoldsText())
        return nullptr;
    s32 index = reference ? IndexOf(children, reference) : -1;
    // A null or unknown reference is no error: the child goes to the end.
    if (index < 0)
        return AttachChild(child);
    return InsertChildAt((u32)index, child);
}

XMLNode *XMLNode::InsertChildAfter(XMLNode *reference, XMLNode *child)
{
    if (HoldsText())
        return nullptr;
    s32 index = reference ? IndexOf(children, reference) : -1;
    if (index < 0)
        return AttachChild(child);
    return InsertChildAt((u32)index + 1, child);
}

// ---- Copies ----

void XMLNode::CopyContent(const XMLNode *source)
{
    // Destroys what the node held, so the source must be neither this node nor one below it.
    RemoveAll();
    name.Assign(source->name);
    // Takes only the kind from the source; the position belongs to this node's place in its own
    // parent. Flags 0x01000003 with a source of 0x03000007 become 0x03000003.
    flags = (flags & ~0x7F000000u) | (source->flags & 0x7F000000u);
    SetValue(source->value);
    for (u32 i = 0; i < source->attributes.count; ++i)
    {
        const XMLAttribute *attribute = source->attributes.items[i];
        AppendAttribute(attribute->name.GetBuffer(), attribute->value.GetBuffer());
    }
}

void XMLNode::CopyFrom(const XMLNode *source)
{
    CopyContent(source);
    // The copy adopts every child even when it holds text, as its source may (the parser
    // sets a text after children): a deep copy keeps the whole subtree.
    for (u32 i = 0; i < source->children.count; ++i)
    {
        XMLNode *child = Create(nullptr, nullptr);
        if (!child)
            return;
        // The child's subtree is filled before the child is added, with one level of recursion for
        // each level of the tree.
        child->CopyFrom(source->children.items[i]);
        if (!AddChild(child))
        {
            Delete(child);
            return;
        }
    }
}

namespace
{
XMLNode *DeepCopy(const XMLNode *source)
{
    if (!source)
        return nullptr;
    XMLNode *copy = XMLNode::Create(nullptr, nullptr);
    if (copy)
        copy->CopyFrom(source);
    return copy;
}

// The caller takes `copy` into the tree; when it refuses, the copy goes.
XMLNode *Adopted(XMLNode *copy, XMLNode *taken)
{
    // `taken` is null when the tree refused the copy, which then still belongs to the caller and
    // would leak.
    if (copy && !taken)
        XMLNode::Delete(copy);
    return taken;
}
} // namespace

XMLNode *XMLNode::AppendChildCopy(const XMLNode *source)
{
    // Tested before copying, so that no subtree is duplicated just to be refused.
    if (HoldsText())
        return nullptr;
    XMLNode *copy = DeepCopy(source);
    return Adopted(copy, AttachChild(copy));
}

XMLNode *XMLNode::InsertChildCopyBefore(XMLNode *reference, const XMLNode *source)
{
    if (HoldsText())
        return nullptr;
    XMLNode *copy = DeepCopy(source);
    return Adopted(copy, InsertChildBefore(reference, copy));
}

XMLNode *XMLNode::InsertChildCopyAfter(XMLNode *reference, const XMLNode *source)
{
    if (HoldsText())
        return nullptr;
    XMLNode *copy = DeepCopy(source);
    return Adopted(copy, InsertChildAfter(reference, copy));
}

XMLNode *XMLNode::ReplaceChildCopy(XMLNode *old, const XMLNode *source)
{
    // The copy is finished before `old` is deleted, so the source may be `old` itself or a node
    // below it.
    XMLNode *copy = DeepCopy(source);
    return Adopted(copy, ReplaceChild(old, copy));
}
