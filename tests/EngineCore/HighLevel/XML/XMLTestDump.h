// A compact text form of an XML tree for the tests' expectations.
#pragma once

#include <string>

#include "EngineCore/HighLevel/XML/XMLNode.h"

// element: name, then [k=v;k=v] for attributes, 'text' for its text and (child,child) for
// its children; processing instruction: ?name[...]; comment !'...'; CDATA #'...';
// DOCTYPE D'...'; document: its children separated by blanks.
inline std::string DumpXML(const XMLNode *node)
{
    std::string out;
    const u32 kind = node->GetKind();
    if (kind == kXMLDocument)
    {
        for (u32 i = 0; i < node->GetChildCount(); ++i)
            out += (i ? " " : "") + DumpXML(node->GetChildAt(i));
        return out;
    }
    if (kind == kXMLComment)
        return "!'" + std::string(node->GetValue(nullptr)) + "'";
    if (kind == kXMLCDATA)
        return "#'" + std::string(node->GetValue(nullptr)) + "'";
    if (kind == kXMLDocType)
        return "D'" + std::string(node->GetValue(nullptr)) + "'";
    if (kind == kXMLProcessingInstruction)
        out += "?";
    out += node->GetName().GetBuffer();
    if (node->GetAttributeCount())
    {
        out += "[";
        for (u32 i = 0; i < node->GetAttributeCount(); ++i)
        {
            const XMLAttribute *attribute = node->GetAttributeAt(i);
            out += std::string(i ? ";" : "") + attribute->GetName().GetBuffer() + "=" +
                   attribute->GetValue().GetBuffer();
        }
        out += "]";
    }
    if (node->HoldsText())
        out += "'" + std::string(node->GetValue(nullptr)) + "'";
    if (node->GetChildCount())
    {
        out += "(";
        for (u32 i = 0; i < node->GetChildCount(); ++i)
            out += (i ? "," : "") + DumpXML(node->GetChildAt(i));
        out += ")";
    }
    return out;
}
