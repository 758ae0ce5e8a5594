// XMLTemplate: the XML template resource: a text document scripts build XML objects from.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class XMLTemplate : public Resource
{
  public:
    // The resource factory's create function: a new XML template with one reference, or null.
    static bool Create(Resource **out);

    XMLTemplate();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() override { return sizeof(XMLTemplate); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
