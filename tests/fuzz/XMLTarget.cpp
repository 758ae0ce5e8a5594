// Fuzz target: XML text. Parsed, walked (names, attributes, values, text), written, and
// the written text parsed again, which must succeed and write the same text.
#include <string>

#include "EngineCore/HighLevel/XML/XMLAttribute.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
u32 Walk(const XMLNode *node, u32 depth)
{
    u32 visited = 1;
    for (u32 i = 0; i < node->GetAttributeCount(); ++i)
        node->GetValueFloat(node->GetAttributeAt(i)->GetName().GetBuffer(), nullptr);
    String text;
    XMLNode::GetText(text, node, nullptr);
    for (const XMLNode *child = node->GetFirstChildNode(); child && depth < 64;
         child = child->GetNextSibling(nullptr))
        visited += Walk(child, depth + 1);
    return visited;
}
} // namespace

void RunXML(const uint8_t *data, size_t size)
{
    InitEngine();
    // The parser reads up to the first NUL, as the engine hands it file text.
    const std::string text(reinterpret_cast<const char *>(data), size);
    XMLObject document;
    if (!document.Parse(text.c_str()))
        return;
    Walk(document.GetDocumentNode(), 0);
    String written;
    if (!document.ToString(written))
        return;
    XMLObject again;
    if (!again.Parse(written.GetBuffer()))
        __builtin_trap(); // what the writer wrote must parse
    String rewritten;
    if (!again.ToString(rewritten) || rewritten.Compare(written, true) != 0)
        __builtin_trap(); // and write the same text again
    XMLObject copy;
    copy.CopyFrom(&document);
}
} // namespace fuzz
