// XMLAttribute: one name and value pair of an XML element or processing instruction.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

struct XMLWriteOptions;

class XMLAttribute
{
  public:
    // Null texts give empty Strings; null when memory is exhausted.
    static XMLAttribute *Create(const char *name, const char *value);
    // Clears the attribute, then destroys it, which tells the node layer's destroy hook; the
    // pointer becomes null. Null does nothing.
    static void Delete(XMLAttribute *&attribute);
    // Tells the node layer's destroy hook first.
    ~XMLAttribute();

    // Name and value become empty, their storage returned.
    void Clear();

    // `out` = 'name="value" ', with one blank after it always; an empty value is written
    // 'name="" ' whatever the quote, and an attribute without name and value writes nothing.
    // Null options: the value is not escaped and is quoted with '"'.
    static void Write(String &out, const XMLAttribute *attribute, const XMLWriteOptions *options);

    const String &GetName() const { return name; }
    const String &GetValue() const { return value; }
    void SetName(const char *text) { name.AssignText(text); }
    void SetValue(const char *text) { value.AssignText(text); }

    String name;
    String value;
};
