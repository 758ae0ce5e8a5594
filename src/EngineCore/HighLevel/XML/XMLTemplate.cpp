// XMLTemplate: reading and writing the template's text file.
#include "EngineCore/HighLevel/XML/XMLTemplate.h"

#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/Log.h"

bool XMLTemplate::Create(XMLTemplate *&out)
{
    out = QEL_NEW(XMLTemplate, kMemAI);
    if (!out)
    {
        Log::Error(kLogNone, "Not enough memory to allocate XMLTemplate");
        return false;
    }
    return true;
}

XMLTemplate::XMLTemplate() : Resource(kResourceXMLTemplate)
{
    flags |= kFlagSavable;
}

XMLTemplate::~XMLTemplate() {}

// The data path, the directory part of the name, the resources folder, the type's folder,
// the file part of the name, '.' and the type's extension.
bool XMLTemplate::BuildPath(String &path) const
{
    const ResourceFactory *factory = ResourceContext::Get().factory;
    if (!factory)
        return false;
    String directory;
    String file;
    if (!name.SplitAtLastSlash(directory, file, false))
        file.Assign(name);
    path.Assign(FileContext::Get().dataPath);
    path.Append(directory);
    path.Append(factory->GetResourcesFolder());
    path.Append(factory->GetTypeFolder(type));
    path.Append(file);
    path.AppendChar('.');
    path.Append(factory->GetTypeExtension(type));
    return true;
}

bool XMLTemplate::Load()
{
    String path;
    File file;
    if (BuildPath(path) && file.OpenForRead(path.GetBuffer(), false, "", false, 0, false))
    {
        file.ReadString(text);
        file.Close();
    }
    SetModified(false);
    return true;
}

bool XMLTemplate::Reload()
{
    text.Clear();
    return Load();
}

bool XMLTemplate::Save()
{
    bool saved = false;
    String path;
    if (CheckSavable() && BuildPath(path))
    {
        File file;
        if (file.OpenForWrite(path.GetBuffer(), false, 1048576))
        {
            // In text mode: the characters alone, no length and no terminator.
            saved = file.WriteString(text);
            saved = file.Close() && saved;
        }
    }
    if (!saved)
    {
        Log::WarningF(kLogLoadSave, "Could not save XMLTemplate '%s'", name.GetBuffer());
        return false;
    }
    SetModified(false);
    return true;
}

bool XMLTemplate::SetText(const String &newText)
{
    text.Assign(newText);
    SetModified(true);
    return true;
}
