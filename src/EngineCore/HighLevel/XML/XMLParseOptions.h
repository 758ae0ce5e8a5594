// XMLParseOptions: what steers one parse of XML text, and the first error it met.
#pragma once

#include "EngineCore/HighLevel/XML/XMLEntityTable.h"
#include "EngineCore/LowLevel/Core/String.h"

struct XMLParseOptions
{
    // Error codes.
    enum : u32
    {
        kErrorNone = 0,
        // An element left open: "%s is not closed." where the text ends or a tag breaks off.
        kErrorNotClosed = 2,
        // A missing '<', '>' or terminator, a closing tag naming another element, or
        // elements nested deeper than kMaxDepth.
        kErrorMissing = 3,
        // An attribute name or value that does not end.
        kErrorAttribute = 4,
        // The thread's InterruptScope ended the parse: "The parse was interrupted."
        kErrorInterrupted = 5,
    };
    // Nesting depth of elements that a parse accepts; deeper text fails with code 3.
    static const u32 kMaxDepth = 256;

    XMLParseOptions() : errorText("no error occurs") {}

    // Attribute values and element texts also lose their outer spaces.
    u8 trimBlanks = 0;
    // Attribute values and element texts are unescaped through `entities`.
    u8 decodeEntities = 1;
    const XMLEntityTable *entities = XMLEntityTable::GetEmpty();
    // Escape character of the searches for the ends of comments, CDATA sections, DOCTYPE
    // declarations and processing instructions.
    char escape = '\\';
    // A closing tag naming another element is skipped instead of failing.
    u8 tolerateMismatchedClose = 0;
    u32 reserved = 0;

    // Only the first error of a parse is recorded.
    u8 errorFlag = 0;
    const char *errorPosition = nullptr;
    // Set when a parse fails: the error's offset in the text, and its line (from 1).
    u32 errorOffset = 0;
    u32 errorLine = 0;
    u32 errorCode = kErrorNone;
    String errorText;
};
