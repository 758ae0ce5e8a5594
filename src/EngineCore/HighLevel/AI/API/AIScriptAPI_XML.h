// The operations of the xml package that its script functions and their native callbacks
// share, so both change a document, and move it through the host's cache, the same way.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;
class XMLNode;
class XMLObject;

namespace AIScriptXML
{
// The document's nodes are deleted (their handles cleared) and only the root element "xml"
// remains.
void Empty(XMLObject *document);
// The document becomes the parse of the text; a text that does not parse, and a document
// left without any node, leave the root element "xml" only. Whether the text parsed.
bool CreateFromString(XMLObject *document, const char *text);
// The document becomes the parse of the XML template named beside the running model; a
// missing or empty template leaves the content as it was. Whether a template was taken.
bool CreateFromResource(XMLObject *document, const char *name);
// The element and its subtree as text, indented with tabs.
void WriteElement(String &text, const XMLNode *element);
// The element's parent when that is an element; null for a root element and for none.
XMLNode *GetParentElement(const XMLNode *element);
// Elements nest at most XMLParseOptions::kMaxDepth levels below their document, as the
// parser reads them, so that copying, writing and comparing documents stay within that
// many levels. Whether a subtree `levels` deep may become a child of `element`; false with
// a warning naming `function` otherwise.
bool CanNestBelow(const XMLNode *element, u32 levels, const char *function);
// The levels of the subtree of `node`, itself included; the count stops once it passes
// XMLParseOptions::kMaxDepth.
u32 GetSubtreeDepth(const XMLNode *node);
// The document's text stored under its transfer file and the host asked to upload it to the
// URI; false without a cache service or when the host refuses.
bool Send(XMLObject *document, const char *uri);
// xml.receive: the document marked as receiving, an empty transfer file stored and the
// host asked to download into it; true once the file is stored.
bool Receive(XMLObject *document, const char *uri, const char *header);
// The host's upload progress of the document's transfer file; -1 without a cache service.
f32 GetSendStatus(XMLObject *document);
// The receive poll: a settled status as it is; else the download's progress, and once the
// download is complete its parse (1, or -3 with a warning) with the transfer file removed.
// -1 without a cache service.
f32 GetReceiveStatus(XMLObject *document);
// A document with the root element "xml" that the handle table owns and frees when the
// outermost AI call ends: its handle, or AIEngine::kInvalidHandle when it cannot be made.
u32 NewInstance();
} // namespace AIScriptXML
