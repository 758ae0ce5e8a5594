// XMLNode parsing: a forgiving single-pass recursive-descent reader of XML text into
// nodes. It keeps what a conforming parser would reject and stops at the first problem it
// cannot read past, recording that problem's message, code and position.
#include <cstring>

#include "EngineCore/HighLevel/XML/XMLDocument.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLText.h"
#include "EngineCore/LowLevel/Core/InterruptScope.h"

namespace
{
// Only the first error of a parse is recorded; the failing step fails all the same.
bool BeginError(XMLParseOptions *options, u32 code, const char *position)
{
    if (options->errorFlag)
        return false;
    options->errorFlag = 1;
    options->errorPosition = position;
    options->errorCode = code;
    return true;
}

void RecordError(XMLParseOptions *options, u32 code, const char *position, const char *format,
                 const char *text)
{
    if (BeginError(options, code, position))
        options->errorText.Format(format, text);
}

void RecordCharError(XMLParseOptions *options, const char *position, char missing)
{
    if (BeginError(options, XMLParseOptions::kErrorMissing, position))
        options->errorText.Format("'%c' not found.", missing);
}

void Decode(String &text, XMLParseOptions *options)
{
    if (options->decodeEntities && options->entities)
        options->entities->Unescape(text, text);
}

// The first character that ends an element name: space, '/', '>', tab, carriage return or
// line feed.
const char *ScanElementName(const char *p, const char *end)
{
    for (; p < end; ++p)
    {
        char c = *p;
        if (c == ' ' || c == '/' || c == '>' || c == '\t' || c == '\r' || c == '\n')
            return p;
    }
    return end;
}

// The first space or `other`.
const char *ScanToSpaceOr(const char *p, const char *end, char other)
{
    for (; p < end; ++p)
        if (*p == ' ' || *p == other)
            return p;
    return end;
}

bool StartsWith(const char *p, const char *end, const char *opener, u32 length)
{
    return XMLText::CompareN(p, end, opener, length, 0) == 0;
}

// The '>' that ends a DOCTYPE declaration: the first one outside quotes and outside an
// internal subset in brackets, whose comments are skipped whole (they may hold quotes).
const char *ScanDocTypeEnd(const char *p, const char *end)
{
    u32 subsetDepth = 0;
    char quote = 0;
    for (; p < end; ++p)
    {
        char c = *p;
        if (quote)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (subsetDepth && c == '<' && StartsWith(p, end, "<!--", 4))
        {
            const char *close = XMLText::Find(p + 4, end, "-->", 3, 0);
            if (close == end)
                return end;
            p = close + 2;
        }
        else if (c == '[')
            ++subsetDepth;
        else if (c == ']' && subsetDepth)
            --subsetDepth;
        else if (c == '>' && !subsetDepth)
            return p;
    }
    return end;
}

// The bytes [start, end), trimmed as names and texts are, equal `name`.
bool RangeEquals(const char *start, const char *end, const String &name)
{
    XMLText::TrimRange(&start, &end, false);
    u32 length = (u32)(end - start);
    return length == name.GetCharCount() && std::memcmp(start, name.GetBuffer(), length) == 0;
}
} // namespace

bool XMLNode::AttachParsedChild(XMLNode *child)
{
    if (HoldsText())
        return false;
    // Below 1024 the rule doubles already; a failed doubling leaves the rule's own step.
    if (children.count == children.capacity && children.capacity >= 1024)
        children.Grow(children.capacity);
    return AddChild(child);
}

void XMLNode::FitParsedChildren()
{
    const u32 ruleCapacity = NodeList::GetRuleCapacity(children.count);
    // When the smaller block cannot be had the list keeps its larger one.
    if (ruleCapacity && children.capacity > ruleCapacity)
        children.SetCapacity(ruleCapacity);
}

void XMLNode::StoreText(const char *start, const char *end, XMLParseOptions *options)
{
    // As SetValue stores it: a text of spaces, tabs and line breaks only is not kept.
    XMLText::Extract(start, end, value, options->trimBlanks != 0);
    for (const char *c = value.GetBuffer(); *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n')
        {
            Decode(value, options);
            return;
        }
    value.Clear();
}

const char *XMLNode::ParseElement(const char *p, XMLDocument *document, XMLParseOptions *options)
{
    const char *end = document->textEnd;
    RemoveAll();
    document->SetPosition((u32)(p - document->textStart));
    // Each element looks at the thread's InterruptScope: a long text's parse can be ended
    // (the scripts' stop), and fails as any parse that cannot go on.
    if (InterruptScope::IsInterrupted())
    {
        if (BeginError(options, XMLParseOptions::kErrorInterrupted, p))
            options->errorText = "The parse was interrupted.";
        return nullptr;
    }

    // The element's '<'. Character data before it is skipped, and so are the special nodes
    // met on the way: after them the search starts over, so that the name is always read
    // after a '<' of its own (a character taken for one, or a special node read again as
    // an element, would make a name that reads back otherwise). Special nodes that run to
    // the end of the text leave no '<' to find.
    const char *s;
    for (;;)
    {
        s = p < end ? static_cast<const char *>(std::memchr(p, '<', (size_t)(end - p))) : nullptr;
        if (!s)
        {
            RecordCharError(options, p, '<');
            return nullptr;
        }
        if (s + 1 < end && s[1] == '/')
            return s;

        bool stop = false;
        const char *afterSpecial = ParseSpecialNodes(&stop, s, document, options);
        if (stop)
            return afterSpecial;
        // Nothing read, or a special node that failed (its message is recorded): the name
        // is read at s.
        if (!afterSpecial || afterSpecial == s)
            break;
        p = afterSpecial;
    }

    const char *nameStart = s + 1;
    const char *nameEnd = ScanElementName(nameStart, end);
    if (nameEnd == end)
    {
        RecordCharError(options, nameStart, '>');
        return nullptr;
    }
    XMLText::Extract(nameStart, nameEnd, name, false);
    if (document->depth > XMLParseOptions::kMaxDepth)
    {
        RecordError(options, XMLParseOptions::kErrorMissing, nameStart, "%s is nested too deeply.",
                    name.GetBuffer());
        return nullptr;
    }

    const char *q = ParseAttributes(nameEnd, nullptr, document, options);
    if (!q || q == end)
        return nullptr;
    if (*q == '/')
    {
        if (q + 1 < end && q[1] == '>')
            return q + 2;
        RecordError(options, XMLParseOptions::kErrorNotClosed, q + 1, "%s is not closed.", name.GetBuffer());
        return nullptr;
    }

    // At '>': the first run of character data, up to the next '<'.
    ++q;
    if (!HoldsText())
    {
        const char *textEnd = XMLText::ScanTo(q, end, '<', XMLText::kTextEscape);
        if (textEnd == end)
        {
            RecordError(options, XMLParseOptions::kErrorNotClosed, q, "%s is not closed.", name.GetBuffer());
            return nullptr;
        }
        if (textEnd != q)
            StoreText(q, textEnd, options);
        q = textEnd;
    }

    for (;;)
    {
        XMLNode *child = Create(nullptr, nullptr);
        if (!child)
            return nullptr;
        child->parent = this;
        child->SetKind(GetKind());
        ++document->depth;
        q = child->ParseElement(q, document, options);
        --document->depth;
        if (!q || q == end)
        {
            Delete(child);
            return nullptr;
        }
        // A child that met a closing tag or only special nodes has no name; so does one
        // refused because this element already holds text.
        if (child->name.IsEmpty() || !AttachParsedChild(child))
            Delete(child);

        if (q + 1 < end && q[0] == '<' && q[1] == '/')
        {
            const char *closeName = XMLText::SkipBlanks(q + 2, end);
            if (closeName == end)
                return nullptr;
            const char *closeEnd = ScanToSpaceOr(closeName, end, '>');
            if (closeEnd == end)
            {
                RecordError(options, XMLParseOptions::kErrorNotClosed, closeName, "%s is not closed.",
                            name.GetBuffer());
                return nullptr;
            }
            q = closeEnd + 1;
            if (RangeEquals(closeName, closeEnd, name))
            {
                FitParsedChildren();
                return q;
            }
            if (!options->tolerateMismatchedClose)
            {
                RecordError(options, XMLParseOptions::kErrorMissing, q, "%s is not closed.",
                            name.GetBuffer());
                return nullptr;
            }
        }
        else if (!HoldsText() && *q != '<')
        {
            // Character data after a child, read only while the element has no text yet;
            // later runs are skipped by the next child's search for '<'.
            const char *textEnd = XMLText::ScanTo(q, end, '<', XMLText::kTextEscape);
            if (textEnd == end)
            {
                RecordError(options, XMLParseOptions::kErrorNotClosed, q, "%s is not closed.",
                            name.GetBuffer());
                return nullptr;
            }
            StoreText(q, textEnd, options);
            q = textEnd;
        }
        if (q == end)
        {
            FitParsedChildren();
            return q;
        }
    }
}

const char *XMLNode::ParseAttributes(const char *p, const char *instructionEnd, XMLDocument *document,
                                     XMLParseOptions *options)
{
    if (!p)
        return nullptr;
    const char *end = document->textEnd;
    // Names and quoted values of an instruction end within it: what follows its "?>" is
    // read once, as the nodes after it, never also as part of an attribute. An unquoted
    // value ends at the latest at the '>' of "?>".
    const char *listEnd = instructionEnd ? instructionEnd : end;
    for (;;)
    {
        p = XMLText::SkipBlanks(p, end);
        if (instructionEnd && p >= instructionEnd)
            return p;
        if (p == end)
            return nullptr;
        if (!instructionEnd && (*p == '>' || *p == '/'))
            return p;

        const char *nameEnd = ScanToSpaceOr(p, listEnd, '=');
        if (nameEnd == listEnd)
        {
            RecordError(options, XMLParseOptions::kErrorAttribute, p, "%s has an attribute without value.",
                        name.GetBuffer());
            return nullptr;
        }
        XMLAttribute *attribute = AppendAttribute(nullptr, nullptr);
        if (!attribute)
            return nullptr;
        XMLText::Extract(p, nameEnd, attribute->name, false);

        p = XMLText::SkipBlanks(nameEnd, end);
        if (p == end)
            return nullptr;
        if (*p != '=')
            continue;
        p = XMLText::SkipBlanks(p + 1, end);
        if (p == end)
            return nullptr;

        char quote = *p;
        bool quoted = quote == '"' || quote == '\'';
        const char *valueStart = quoted ? p + 1 : p;
        const char *valueLimit = quoted ? listEnd : end;
        const char *valueEnd = quoted ? XMLText::ScanTo(valueStart, valueLimit, quote, XMLText::kTextEscape)
                                      : ScanToSpaceOr(valueStart, valueLimit, '>');
        if (valueEnd == valueLimit)
        {
            // A value of an instruction that does not end closes its attributes without
            // an error.
            if (!instructionEnd)
                RecordError(options, XMLParseOptions::kErrorAttribute, valueStart,
                            "End of \"%s\" value not found.", attribute->name.GetBuffer());
            return nullptr;
        }
        XMLText::Extract(valueStart, valueEnd, attribute->value, options->trimBlanks != 0);
        Decode(attribute->value, options);
        p = quoted ? valueEnd + 1 : valueEnd;
    }
}

const char *XMLNode::ParseSpecialNodes(bool *stop, const char *p, XMLDocument *document,
                                       XMLParseOptions *options)
{
    typedef const char *(XMLNode::*Parser)(const char *, XMLDocument *, XMLParseOptions *);
    // Each node is tried in this order, after blanks. Comments, CDATA sections and DOCTYPEs
    // met inside an element end the run: the element's content loop takes them one at a
    // time. Before and after the root element they go on.
    struct SpecialNode
    {
        const char *opener;
        u32 openerLength;
        Parser parse;
        bool endsRunInElement;
    };
    static const SpecialNode kSpecialNodes[] = {
        {"<?", 2, &XMLNode::ParseProcessingInstruction, false},
        {"<!--", 4, &XMLNode::ParseComment, true},
        {"<![CDATA[", 9, &XMLNode::ParseCDATA, true},
        {"<!DOCTYPE", 9, &XMLNode::ParseDOCTYPE, true},
    };

    const char *end = document->textEnd;
    *stop = false;
    const bool inElement = parent && parent->GetKind() != kXMLDocument;
    for (bool consumed = true; consumed;)
    {
        consumed = false;
        p = XMLText::SkipBlanks(p, end);
        // Every opener starts "<?" or "<!".
        if (end - p < 2 || p[0] != '<' || (p[1] != '?' && p[1] != '!'))
            return p;
        for (const SpecialNode &node : kSpecialNodes)
        {
            p = XMLText::SkipBlanks(p, end);
            if (!StartsWith(p, end, node.opener, node.openerLength))
                continue;
            p = (this->*node.parse)(p, document, options);
            if (!p)
                return nullptr;
            consumed = true;
            if (inElement && node.endsRunInElement)
            {
                *stop = true;
                return p;
            }
        }
    }
    return p;
}

const char *XMLNode::ParseProcessingInstruction(const char *p, XMLDocument *document,
                                                XMLParseOptions *options)
{
    const char *end = document->textEnd;
    const char *content = p + 2;
    const char *terminator = XMLText::Find(content, end, "?>", 2, options->escape);
    if (terminator == end)
    {
        RecordError(options, XMLParseOptions::kErrorMissing, p, "%s expected.", "?>");
        return nullptr;
    }
    XMLNode *node = Create(nullptr, nullptr);
    if (!node)
        return nullptr;
    node->SetKind(kXMLProcessingInstruction);
    const char *nameEnd = XMLText::ScanToAny(content, end, " ?>", 0);
    XMLText::Extract(content, nameEnd, node->name, false);
    // Whatever its attributes gave, the instruction is kept.
    node->ParseAttributes(nameEnd, terminator, document, options);
    if (!document->documentNode.AttachParsedChild(node))
        Delete(node);
    return terminator + 2;
}

const char *XMLNode::ParseSpecialNode(const char *p, u32 openerLength, const char *terminator, u32 kind,
                                      const char *nodeName, XMLDocument *document, XMLParseOptions *options)
{
    const char *end = document->textEnd;
    const char *content = p + openerLength;
    u32 terminatorLength = (u32)std::strlen(terminator);
    const char *contentEnd = kind == kXMLDocType
                                 ? ScanDocTypeEnd(content, end)
                                 : XMLText::Find(content, end, terminator, terminatorLength, options->escape);
    if (contentEnd == end)
    {
        RecordError(options, XMLParseOptions::kErrorMissing, p, "%s expected.", terminator);
        return nullptr;
    }
    XMLNode *target = parent ? parent : &document->documentNode;
    XMLNode *node = Create(nodeName, nullptr);
    if (!node)
        return nullptr;
    node->SetKind(kind);
    XMLText::Extract(content, contentEnd, node->value, false);
    // A target that holds text takes no child: the node is dropped.
    if (!target->AttachParsedChild(node))
        Delete(node);
    return contentEnd + terminatorLength;
}

const char *XMLNode::ParseComment(const char *p, XMLDocument *document, XMLParseOptions *options)
{
    return ParseSpecialNode(p, 4, "-->", kXMLComment, "#COMMENT", document, options);
}

const char *XMLNode::ParseCDATA(const char *p, XMLDocument *document, XMLParseOptions *options)
{
    return ParseSpecialNode(p, 9, "]]>", kXMLCDATA, "#CDATA", document, options);
}

const char *XMLNode::ParseDOCTYPE(const char *p, XMLDocument *document, XMLParseOptions *options)
{
    return ParseSpecialNode(p, 9, ">", kXMLDocType, "#DOCTYPE", document, options);
}
