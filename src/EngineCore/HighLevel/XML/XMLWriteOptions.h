// XMLWriteOptions: the layout and escaping of XML text written from a tree.
#pragma once

#include "EngineCore/HighLevel/XML/XMLEntityTable.h"

struct XMLWriteOptions
{
    // Tabs before nested nodes, and a line break before the closing tag of an element
    // that has children.
    u8 indent = 1;
    // Element texts and attribute values are escaped through `entities`.
    u8 escapeEntities = 1;
    // Around non-empty attribute values.
    char quote = '"';
    const XMLEntityTable *entities = XMLEntityTable::GetEmpty();
    // Nesting depth of the node being written; a write leaves it as it found it.
    u32 depth = 0;
};
