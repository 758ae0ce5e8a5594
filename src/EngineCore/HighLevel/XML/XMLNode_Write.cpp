// XMLNode writing: a tree back to XML text in the layout that the engine's readers and
// servers expect, and the character data of a subtree.
#include <cstring>

#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLWriteOptions.h"
#include "EngineCore/LowLevel/Core/Buffer.h"

namespace
{
// The record GetText uses for the children of an element, whatever it was given.
const XMLWriteOptions defaultWriteOptions;

// Appends to a Buffer with doubling growth (the Buffer's own growth is exact). After the
// first failed allocation nothing more is appended and the write reports failure.
class TextSink
{
  public:
    explicit TextSink(Buffer &buffer) : buffer(buffer), failed(false) {}

    void Append(const char *text, u32 count)
    {
        if (failed || !count)
            return;
        u64 needed = (u64)buffer.GetSize() + count;
        if (needed > buffer.GetCapacity() && !Grow(needed))
            return;
        std::memcpy(buffer.GetData() + buffer.GetSize(), text, count);
        buffer.SetSize((u32)needed);
    }
    void Append(const char *text) { Append(text, (u32)std::strlen(text)); }
    void Append(const String &text) { Append(text.GetBuffer(), text.GetCharCount()); }
    void Append(char c) { Append(&c, 1); }
    void AppendTabs(u32 count)
    {
        for (u32 i = 0; i < count; ++i)
            Append('\t');
    }
    bool Failed() const { return failed; }

  private:
    bool Grow(u64 needed)
    {
        u64 capacity = (u64)buffer.GetCapacity() * 2;
        if (capacity < 256)
            capacity = 256;
        if (capacity < needed)
            capacity = needed;
        if (capacity > 0xFFFFFFFFull)
            capacity = 0xFFFFFFFFull;
        if (needed > capacity || !buffer.Reserve((u32)capacity))
        {
            failed = true;
            return false;
        }
        return true;
    }

    Buffer &buffer;
    bool failed;
};

bool ShouldEscape(const XMLWriteOptions *options)
{
    return options && options->escapeEntities && options->entities && options->entities->GetCount();
}

void AppendEscaped(TextSink &sink, const String &text, const XMLWriteOptions *options)
{
    if (!ShouldEscape(options))
    {
        sink.Append(text);
        return;
    }
    String escaped;
    options->entities->Escape(text, escaped);
    sink.Append(escaped);
}

void WriteAttribute(TextSink &sink, const XMLAttribute *attribute, const XMLWriteOptions *options)
{
    if (attribute->name.IsEmpty() && attribute->value.IsEmpty())
        return;
    sink.Append(attribute->name);
    if (attribute->value.IsEmpty())
    {
        // Two double quotes whatever the quote option says.
        sink.Append("=\"\" ", 4);
        return;
    }
    char quote = options ? options->quote : '"';
    sink.Append('=');
    sink.Append(quote);
    AppendEscaped(sink, attribute->value, options);
    sink.Append(quote);
    sink.Append(' ');
}

void WriteAttributes(TextSink &sink, const XMLNode *node, const XMLWriteOptions *options)
{
    if (!node->GetAttributeCount())
        return;
    sink.Append(' ');
    for (u32 i = 0; i < node->GetAttributeCount(); ++i)
        WriteAttribute(sink, node->GetAttributeAt(i), options);
}

// The depth lives here rather than in the record, so that a shared record is never
// changed by a write.
void WriteNode(TextSink &sink, const XMLNode *node, const XMLWriteOptions *options, u32 depth)
{
    const bool indent = options && options->indent;
    if (indent && depth > 0)
        sink.AppendTabs(depth);
    const u32 childCount = node->GetChildCount();
    const String &value = node->GetValueString();
    switch (node->GetKind())
    {
    case kXMLDocument:
        for (u32 i = 0; i < childCount; ++i)
            WriteNode(sink, node->GetChildAt(i), options, depth);
        return;
    case kXMLProcessingInstruction:
        sink.Append("<?", 2);
        sink.Append(node->GetName());
        WriteAttributes(sink, node, options);
        sink.Append("?>", 2);
        return;
    case kXMLComment:
        sink.Append("<!--", 4);
        sink.Append(value);
        sink.Append("-->", 3);
        return;
    case kXMLCDATA:
        sink.Append("<![CDATA[", 9);
        sink.Append(value);
        sink.Append("]]>", 3);
        return;
    case kXMLDocType:
        sink.Append("<!DOCTYPE", 9);
        sink.Append(value);
        sink.Append('>');
        return;
    default:
        break;
    }

    sink.Append('<');
    sink.Append(node->GetName());
    WriteAttributes(sink, node, options);
    if (value.IsEmpty() && childCount == 0)
    {
        sink.Append("/>", 2);
        return;
    }
    sink.Append('>');
    const bool nested = indent && childCount > 0;
    for (u32 i = 0; i < childCount; ++i)
        WriteNode(sink, node->GetChildAt(i), options, nested ? depth + 1 : depth);
    if (!value.IsEmpty())
        AppendEscaped(sink, value, options);
    if (nested)
    {
        sink.Append("\r\n", 2);
        sink.AppendTabs(depth);
    }
    sink.Append("</", 2);
    sink.Append(node->GetName());
    sink.Append('>');
}

void CollectText(TextSink &sink, const XMLNode *node, const XMLWriteOptions *options)
{
    const u32 childCount = node->GetChildCount();
    switch (node->GetKind())
    {
    case kXMLProcessingInstruction:
    case kXMLComment:
    case kXMLDocType:
        return;
    case kXMLCDATA:
        sink.Append(node->GetValueString());
        return;
    case kXMLDocument:
        for (u32 i = 0; i < childCount; ++i)
            CollectText(sink, node->GetChildAt(i), options);
        return;
    default:
        break;
    }
    if (childCount == 0)
    {
        AppendEscaped(sink, node->GetValueString(), options);
        return;
    }
    // An element with children gives theirs, not its own text.
    for (u32 i = 0; i < childCount; ++i)
        CollectText(sink, node->GetChildAt(i), &defaultWriteOptions);
}

void MoveToString(Buffer &buffer, String &out)
{
    out.Clear();
    if (buffer.GetSize())
        out.AppendBytes(buffer.GetSize(), buffer.GetData());
}
} // namespace

void XMLAttribute::Write(String &out, const XMLAttribute *attribute, const XMLWriteOptions *options)
{
    Buffer buffer;
    TextSink sink(buffer);
    if (attribute)
        WriteAttribute(sink, attribute, options);
    MoveToString(buffer, out);
}

void XMLNode::Write(String &out, const XMLNode *node, const XMLWriteOptions *options)
{
    Buffer buffer;
    TextSink sink(buffer);
    if (node)
        WriteNode(sink, node, options, options ? options->depth : 0);
    if (sink.Failed())
        buffer.SetSize(0);
    MoveToString(buffer, out);
}

bool XMLNode::Write(Buffer &out, const XMLNode *node, const XMLWriteOptions *options)
{
    const u32 size = out.GetSize();
    TextSink sink(out);
    if (node)
        WriteNode(sink, node, options, options ? options->depth : 0);
    if (sink.Failed())
    {
        out.SetSize(size);
        return false;
    }
    return true;
}

void XMLNode::GetText(String &out, const XMLNode *node, const XMLWriteOptions *options)
{
    Buffer buffer;
    TextSink sink(buffer);
    if (node)
        CollectText(sink, node, options);
    if (sink.Failed())
        buffer.SetSize(0);
    MoveToString(buffer, out);
}

void XMLNode::GetChildText(String &out, const char *childName, const XMLWriteOptions *options) const
{
    const XMLNode *child = FindChild(childName);
    if (child)
        GetText(out, child, options);
    else
        out.Clear();
}
