// XMLNode writing: a tree back to XML text in the layout that the engine's readers and
// servers expect, and the character data of a subtree.
#include <cstring>

#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLText.h"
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

// The text as written: entity-escaped when the options ask for it and give a table with
// entries, else the stored text itself.
const String &EscapedText(const String &text, const XMLWriteOptions *options, String &escaped)
{
    if (!ShouldEscape(options))
        return text;
    options->entities->Escape(text, escaped);
    return escaped;
}

// Whether the text ends in an escape that would hide the character written after it. The
// writer then puts a tab in between: the escape hides the tab instead, and the reader
// trims it from the end of the value or text.
bool EndsInEscape(const String &text)
{
    const char *start = text.GetBuffer();
    const char *end = start + text.GetCharCount();
    u32 escapes = 0;
    for (; end > start && end[-1] == XMLText::kTextEscape; --end)
        ++escapes;
    return escapes % 2 == 1;
}

// Element text: what the reader takes up to the closing tag's '<'.
void AppendText(TextSink &sink, const String &value, const XMLWriteOptions *options)
{
    String escaped;
    const String &text = EscapedText(value, options, escaped);
    sink.Append(text);
    if (EndsInEscape(text))
        sink.Append('\t');
}

// Whether the reader, meeting `text` after an opening `quote`, ends the value at the
// closing one: the text holds no quote of its own outside an escape.
bool ReadsBackQuoted(const String &text, char quote)
{
    const char *start = text.GetBuffer();
    const char *end = start + text.GetCharCount();
    return XMLText::ScanTo(start, end, quote, XMLText::kTextEscape) == end;
}

// Whether the reader takes `text` whole as an unquoted value: it would end at a space or
// '>', and a leading quote would make it a quoted one.
bool ReadsBackUnquoted(const String &text)
{
    const char *c = text.GetBuffer();
    if (*c == '"' || *c == '\'')
        return false;
    for (; *c; ++c)
        if (*c == ' ' || *c == '>')
            return false;
    return true;
}

// The quote around a value: the one asked for, else the other quote the reader knows when
// the value holds the first, else none when the value reads back without; 0 for none. A
// value that no form reads back keeps the quote asked for.
char ChooseQuote(const String &text, char asked)
{
    if (ReadsBackQuoted(text, asked))
        return asked;
    const char other = asked == '"' ? '\'' : '"';
    if (ReadsBackQuoted(text, other))
        return other;
    return ReadsBackUnquoted(text) ? 0 : asked;
}

// An attribute without name and value writes nothing.
bool WritesNothing(const XMLAttribute *attribute)
{
    return attribute->name.IsEmpty() && attribute->value.IsEmpty();
}

void WriteAttribute(TextSink &sink, const XMLAttribute *attribute, const XMLWriteOptions *options)
{
    if (WritesNothing(attribute))
        return;
    sink.Append(attribute->name);
    if (attribute->value.IsEmpty())
    {
        // Two double quotes whatever the quote option says.
        sink.Append("=\"\" ", 4);
        return;
    }
    String escaped;
    const String &text = EscapedText(attribute->value, options, escaped);
    const char quote = ChooseQuote(text, options ? options->quote : '"');
    sink.Append('=');
    if (quote)
        sink.Append(quote);
    sink.Append(text);
    if (quote)
    {
        if (EndsInEscape(text))
            sink.Append('\t');
        sink.Append(quote);
    }
    sink.Append(' ');
}

// Whether any attribute was written.
bool WriteAttributes(TextSink &sink, const XMLNode *node, const XMLWriteOptions *options)
{
    // One space before the first attribute that writes anything: a space alone would not
    // read back, the reader skips it.
    bool spaced = false;
    for (u32 i = 0; i < node->GetAttributeCount(); ++i)
    {
        const XMLAttribute *attribute = node->GetAttributeAt(i);
        if (WritesNothing(attribute))
            continue;
        if (!spaced)
            sink.Append(' ');
        spaced = true;
        WriteAttribute(sink, attribute, options);
    }
    return spaced;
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
    const bool attributesWritten = WriteAttributes(sink, node, options);
    if (value.IsEmpty() && childCount == 0)
    {
        // An empty element with neither name nor attributes: "</>" would read as a closing
        // tag, so a space keeps its '/' from the '<'.
        if (node->GetName().IsEmpty() && !attributesWritten)
            sink.Append(' ');
        sink.Append("/>", 2);
        return;
    }
    sink.Append('>');
    const bool nested = indent && childCount > 0;
    for (u32 i = 0; i < childCount; ++i)
        WriteNode(sink, node->GetChildAt(i), options, nested ? depth + 1 : depth);
    if (!value.IsEmpty())
        AppendText(sink, value, options);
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
        String escaped;
        sink.Append(EscapedText(node->GetValueString(), options, escaped));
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
