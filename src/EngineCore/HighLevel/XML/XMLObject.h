// XMLObject: an XML document as the engine holds it (script values, the client's start-up
// and environment XML, plug-in manifests), with the template it was built from.
#pragma once

#include "EngineCore/HighLevel/XML/XMLDocument.h"

class Buffer;
class File;
class Resource;
class XMLTemplate;

// Each parse starts from an empty document and leaves the parsed tree or, after a failure,
// an empty document with the error readable. A document whose last parse recorded an
// error refuses to be written until the next parse succeeds without one.
class XMLObject : public XMLDocument
{
  public:
    // What a download into the document came to.
    enum ReceiveStatus : s8
    {
        kReceivePending = 0,
        kReceiveParsed = 1,
        kReceiveParseFailed = -3,
    };

    XMLObject();
    ~XMLObject() override;

    using XMLDocument::Parse;

    XMLDocument *GetDocument() { return this; }
    XMLTemplate *GetTemplate() const { return xmlTemplate; }
    s8 GetReceiveStatus() const { return receiveStatus; }
    void SetReceiveStatus(s8 status) { receiveStatus = status; }
    // A number that no other document of the process is given, handed out at the first
    // call and kept for the document's life (copies get their own): it names what the
    // document leaves elsewhere, such as its transfers' temporary cache file, where its
    // address could be taken by a later document while the first one's file remains.
    u64 GetUniqueToken();

    bool IsEmpty() const { return GetDocumentNode()->GetChildCount() == 0; }
    // False for a null or empty text, leaving the document as it was.
    bool Parse(const char *text);
    // Parses the file's bytes up to its end or its first NUL; an empty file gives an empty
    // document and true.
    bool ParseFile(File *file);
    // Reads the file at `path` through the usual open order and parses it; false for a
    // missing or empty file.
    bool Load(const char *path);
    // Builds the document from the template's text and holds a reference to the template.
    // False for a null resource or one that is not an XML template (the template held
    // stays).
    bool SetTemplate(Resource *resource);
    // Becomes a copy of `source` in place: built again from the same template when it was
    // built from one, otherwise its nodes copied, with no template held and no error
    // recorded. Copying the document onto itself changes nothing.
    void CopyDocument(const XMLObject &source);

    // The writers indent with tabs and escape nothing.
    bool ToString(String &out) const;
    // Appends the text without a NUL; false, with nothing appended, when it cannot.
    bool WriteToBuffer(Buffer *out) const;
    bool WriteToFile(File *file) const;
    // Writes the text to `path`; true only when it reached the disk. A document that
    // cannot be written leaves the file as it was.
    bool Save(const char *path) const;

  private:
    bool ParseBytes(const char *text, u32 length);

    XMLTemplate *xmlTemplate;
    s8 receiveStatus;
    // 0 until GetUniqueToken gives one.
    u64 uniqueToken;
};
