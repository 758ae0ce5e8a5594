// XMLObject: the document's loading from text, files and templates, and its writers.
#include "EngineCore/HighLevel/XML/XMLObject.h"

#include <atomic>
#include <cstring>

#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/HighLevel/XML/XMLWriteOptions.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace
{
// Indented with tabs, escaping through the table without entries.
const XMLWriteOptions defaultWriteOptions;

// The last token handed out; documents may be made on any thread.
std::atomic<u64> lastUniqueToken{0};
} // namespace

XMLObject::XMLObject() : xmlTemplate(nullptr), receiveStatus(kReceivePending), uniqueToken(0) {}

u64 XMLObject::GetUniqueToken()
{
    if (!uniqueToken)
        uniqueToken = ++lastUniqueToken;
    return uniqueToken;
}

XMLObject::~XMLObject()
{
    Clear();
    if (xmlTemplate)
    {
        xmlTemplate->Release();
        xmlTemplate = nullptr;
    }
}

bool XMLObject::ParseBytes(const char *text, u32 length)
{
    const void *nul = text ? std::memchr(text, 0, length) : nullptr;
    if (nul)
        length = (u32)(static_cast<const char *>(nul) - text);
    if (!text || !length)
        return false;
    Clear();
    SetTotal(length);
    if (XMLDocument::Parse(text, length, nullptr))
        return true;
    Clear();
    return false;
}

bool XMLObject::Parse(const char *text)
{
    return ParseBytes(text, text ? (u32)std::strlen(text) : 0);
}

bool XMLObject::ParseFile(File *file)
{
    if (!file)
        return false;
    const Buffer *buffer = file->GetBuffer();
    if (buffer->GetSize() == 0)
    {
        Clear();
        return true;
    }
    return ParseBytes(reinterpret_cast<const char *>(buffer->GetData()), buffer->GetSize());
}

bool XMLObject::Load(const char *path)
{
    if (!path)
        return false;
    Clear();
    File file;
    if (!file.OpenForRead(path, false, " ", true, 0, false))
        return false;
    const Buffer *buffer = file.GetBuffer();
    if (buffer->GetSize() == 0)
    {
        file.Close();
        return false;
    }
    SetTotal(buffer->GetSize());
    // The text ends at the file's end or at its first NUL.
    bool parsed = ParseBytes(reinterpret_cast<const char *>(buffer->GetData()), buffer->GetSize());
    file.Close();
    return parsed;
}

bool XMLObject::SetTemplate(Resource *resource)
{
    Clear();
    if (!resource || resource->GetType() != kResourceXMLTemplate)
        return false;
    // Taken before the old one goes, so that passing the template held keeps it alive.
    resource->AddRef();
    if (xmlTemplate)
        xmlTemplate->Release();
    xmlTemplate = static_cast<XMLTemplate *>(resource);
    return Parse(xmlTemplate->GetText().GetBuffer());
}

void XMLObject::CopyDocument(const XMLObject &source)
{
    if (&source == this)
        return;
    if (source.xmlTemplate)
    {
        SetTemplate(source.xmlTemplate);
        return;
    }
    if (xmlTemplate)
    {
        xmlTemplate->Release();
        xmlTemplate = nullptr;
    }
    ResetError();
    CopyFrom(&source);
}

bool XMLObject::ToString(String &out) const
{
    if (HasError())
        return false;
    XMLNode::Write(out, GetDocumentNode(), &defaultWriteOptions);
    return true;
}

bool XMLObject::WriteToBuffer(Buffer *out) const
{
    if (!out || HasError())
        return false;
    return XMLNode::Write(*out, GetDocumentNode(), &defaultWriteOptions);
}

bool XMLObject::WriteToFile(File *file) const
{
    return file && WriteToBuffer(file->GetBuffer());
}

bool XMLObject::Save(const char *path) const
{
    // The text is made before the file is opened: closing a file opened for writing
    // replaces what was on the disk.
    Buffer text;
    if (!WriteToBuffer(&text))
        return false;
    File file;
    if (!file.OpenForWrite(path, false, 1048576))
        return false;
    bool written = Buffer::AppendBuffer(*file.GetBuffer(), text);
    return file.Close() && written;
}
