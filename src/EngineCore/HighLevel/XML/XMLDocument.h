// XMLDocument: one XML tree under its document node, and the state of parsing text into it.
#pragma once

#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLParseOptions.h"
#include "EngineCore/LowLevel/Core/ProgressObject.h"

// The document node (kind document, no parent) holds the leading processing instructions
// and comments, the root element and the special nodes that follow it. A parse reports
// its progress through the ProgressObject part: the position is the offset of each element
// reached, and the total is set by the caller (the text's length).
class XMLDocument : public ProgressObject
{
  public:
    XMLDocument();
    // The document node takes this name.
    explicit XMLDocument(const char *name);
    ~XMLDocument() override;

    // Parses `text` (up to its NUL) into the document: the position after the root element
    // and the special nodes after it, or null on failure. Null options: the document's own.
    const char *Parse(const char *text, XMLParseOptions *options);
    // The same for a text of `length` bytes that need not end with a NUL; it ends at the
    // first NUL when it holds one.
    const char *Parse(const char *text, u32 length, XMLParseOptions *options);

    // The document's own error state back to "no error occurs".
    void ResetError();
    bool HasError() const { return options.errorFlag != 0; }
    const String &GetErrorText() const { return options.errorText; }
    XMLParseOptions &GetParseOptions() { return options; }

    XMLNode *GetDocumentNode() { return &documentNode; }
    const XMLNode *GetDocumentNode() const { return &documentNode; }
    // The first child of the document node that is an element.
    XMLNode *GetRootElement() const;
    void Clear();
    // The document node becomes a deep copy of the source's.
    void CopyFrom(const XMLDocument *source);

  private:
    friend class XMLNode;

    static void ResetError(XMLParseOptions *record);

    XMLNode documentNode;
    // Bounds of the text being parsed: [textStart, textEnd) holds no NUL.
    const char *textStart;
    const char *textEnd;
    XMLParseOptions options;
    // Nesting depth of the element being parsed, the root being 1.
    u32 depth;
};
