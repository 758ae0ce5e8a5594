// XMLTemplate: creation and loading of XML template files.
#include "EngineCore/HighLevel/XML/XMLTemplate.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool XMLTemplate::Create(Resource **out)
{
    return CreateInstance<XMLTemplate>(out, "XML template");
}

XMLTemplate::XMLTemplate() : Resource(kResourceTypeXMLTemplate)
{
    SetFlag(kFlagSavable);
}

bool XMLTemplate::Load()
{
    return LoadFileOnly(false);
}

bool XMLTemplate::Reload()
{
    return Load();
}

bool XMLTemplate::Save()
{
    // Nothing writes XML template files back yet; refusing keeps the file on disk intact.
    return false;
}
