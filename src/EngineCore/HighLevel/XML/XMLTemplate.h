// XMLTemplate: the resource of type 6, a named XML text that documents are built from.
#pragma once

#include "EngineCore/Kernel/Resource.h"

// Its file is the XML text itself, without header or framing, under the resources folder
// for XML: for the name UI/menu, <data path>UI/Resources/XML/menu.xml.
class XMLTemplate : public Resource
{
  public:
    // Logs "Not enough memory to allocate XMLTemplate" and gives false when it cannot.
    static bool Create(XMLTemplate *&out);

    XMLTemplate();
    ~XMLTemplate() override;

    void Release() override { ReleaseReference(this); }
    // Reads the file into the text. A missing file is not a failure: the text stays as it
    // was (empty after construction or Reload). Always true.
    bool Load() override;
    // Empties the text, then loads it again.
    bool Reload() override;
    // Writes the text to the file Load reads; false when the resource cannot be saved or
    // the file cannot be written.
    bool Save() override;

    // Replaces the text and marks the resource modified.
    bool SetText(const String &newText);
    const String &GetText() const { return text; }

  private:
    // False before the kernel's start-up, when there is no resource factory.
    bool BuildPath(String &path) const;

    String text;
};
