// XMLDocument: the document node, its error state and the entry of a parse.
#include "EngineCore/HighLevel/XML/XMLDocument.h"

#include <cstring>

// Drives the parse of XML text into a tree and records its outcome. Parse resets the error record,
// fixes the bounds of the text, has a new root element read itself, and puts that root in the
// document node's list once it has succeeded. It does not empty the document node first, so a
// second parse adds to the earlier tree unless Clear is called between them.
XMLDocument::XMLDocument() : textStart(nullptr), textEnd(nullptr), depth(0)
{
    documentNode.SetKind(kXMLDocument);
}

XMLDocument::XMLDocument(const char *name)
    : documentNode(name), textStart(nullptr), textEnd(nullptr), depth(0)
{
    documentNode.SetKind(kXMLDocument);
}

XMLDocument::~XMLDocument() {}

void XMLDocument::ResetError(XMLParseOptions *record)
{
    record->errorFlag = 0;
    record->errorOffset = 0;
    record->errorLine = 0;
    record->errorCode = XMLParseOptions::kErrorNone;
    record->errorText.AssignText("no error occurs");
}

void XMLDocument::ResetError()
{
    ResetError(&options);
}

const char *XMLDocument::Parse(const char *text, XMLParseOptions *parseOptions)
{
    return Parse(text, text ? (u32)std::strlen(text) : 0, parseOptions);
}

const char *XMLDocument::Parse(const char *text, u32 length, XMLParseOptions *parseOptions)
{
    // HasError and GetErrorText read the document's own record, so a caller that passes another
    // must look for errors in that one.
    XMLParseOptions *record = parseOptions ? parseOptions : &options;
    ResetError(record);
    if (!text)
        return nullptr;
    const void *nul = std::memchr(text, 0, length);
    textStart = text;
    textEnd = nul ? static_cast<const char *>(nul) : text + length;
    depth = 1;

    XMLNode *root = XMLNode::Create(nullptr, nullptr);
    if (!root)
        return nullptr;
    // The root has its parent link before it is in the child list, so a failed parse can free it
    // without detaching it.
    root->parent = &documentNode;
    root->SetKind(kXMLElement);

    const char *end = root->ParseElement(text, this, record);
    if (!end)
    {
        if (record->errorFlag && record->errorPosition)
        {
            record->errorOffset = (u32)(record->errorPosition - text);
            u32 line = 1;
            for (const char *p = text; p < record->errorPosition; ++p)
                line += *p == '\n';
            record->errorLine = line;
        }
        XMLNode::Delete(root);
        documentNode.FitParsedChildren();
        return nullptr;
    }
    if (!documentNode.AttachChild(root))
    {
        XMLNode::Delete(root);
        return nullptr;
    }
    bool stop;
    const char *after = root->ParseSpecialNodes(&stop, end, this, record);
    documentNode.FitParsedChildren();
    SetPosition(total.load());
    // Null from the trailing nodes does not fail the parse: the position after the root stands in.
    return after ? after : end;
}

XMLNode *XMLDocument::GetRootElement() const
{
    for (u32 i = 0; i < documentNode.GetChildCount(); ++i)
    {
        XMLNode *child = documentNode.GetChildAt(i);
        if (child->GetKind() == kXMLElement)
            return child;
    }
    return nullptr;
}

void XMLDocument::Clear()
{
    documentNode.RemoveAll();
}

void XMLDocument::CopyFrom(const XMLDocument *source)
{
    // A copy starts by emptying its target, so copying a document onto itself would lose the tree.
    if (source && source != this)
        documentNode.CopyFrom(&source->documentNode);
}
