// Native plug-in manifest: the plug-in's name, its library file and its certificate.
#include "EngineCore/HighLevel/Game/NativePluginManifest.h"

#include <cstring>

#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/PluginSecurity.h"

// <manifest>
//   <plugin name="...">
//     <files>
//       <platform type="BlackBerry"><arch type="...">library file</arch></platform>
//     </files>
//     <certificate>base64 body of a PEM certificate</certificate>
//   </plugin>
// </manifest>
// Only direct children are searched, the first element of a name counts, and anything
// else is ignored.
namespace
{
const char kPlatformName[] = "BlackBerry";

bool IsElement(const XMLNode *node, const char *name)
{
    return node->GetKind() == kXMLElement && std::strcmp(node->GetName().GetBuffer(), name) == 0;
}

// The first element child of `parent` with that name.
XMLNode *FindElement(const XMLNode *parent, const char *name)
{
    for (u32 i = 0; i < parent->GetChildCount(); ++i)
        if (IsElement(parent->GetChildAt(i), name))
            return parent->GetChildAt(i);
    return nullptr;
}

void Warn(const char *format, const String &path)
{
    Log::WarningF(kLogLoadSave, format, LogQuote(path).GetText());
}

// The library file of the first "platform" of this platform: its first "arch" that has a
// "type" attribute, whatever the value. False after the warning.
bool FindLibraryFile(const XMLNode *files, const String &path, String &libraryFile)
{
    const XMLNode *platform = nullptr;
    for (u32 i = 0; i < files->GetChildCount() && !platform; ++i)
    {
        const XMLNode *child = files->GetChildAt(i);
        const char *type = child->GetValue("type");
        if (IsElement(child, "platform") && type && std::strcmp(type, kPlatformName) == 0)
            platform = child;
    }
    if (!platform)
    {
        Warn("No native library file found for this platform in native plugin manifest file : %s", path);
        return false;
    }
    const XMLNode *arch = nullptr;
    for (u32 i = 0; i < platform->GetChildCount() && !arch; ++i)
    {
        const XMLNode *child = platform->GetChildAt(i);
        if (IsElement(child, "arch") && child->FindAttribute("type"))
            arch = child;
    }
    if (!arch)
    {
        Warn("No native library file found for this architecture in native plugin manifest file : %s", path);
        return false;
    }
    const String &text = arch->GetValueString();
    if (text.IsEmpty())
    {
        Warn("Empty library file name for this platform/architecture in native plugin manifest file : %s",
             path);
        return false;
    }
    // The name is joined under the plug-in's folder: it must stay one entry of it.
    if (!FileUtils::IsPlainName(text.GetBuffer(), text.GetCharCount()))
    {
        Warn("Invalid library file name in native plugin manifest file : %s", path);
        return false;
    }
    libraryFile.Assign(text);
    return true;
}

// An embedded client takes only plug-ins whose certificate is valid; a standalone one takes
// every plug-in and only reports what it finds.
bool CheckCertificate(const XMLNode *plugin, const String &path, bool embedded)
{
    const XMLNode *certificate = FindElement(plugin, "certificate");
    if (!certificate)
    {
        Warn("No certificate found in native plugin manifest file : %s", path);
        return !embedded;
    }
    const String &body = certificate->GetValueString();
    if (body.IsEmpty())
    {
        if (embedded)
            Warn("Empty certificate found in native plugin manifest file : %s", path);
        return !embedded;
    }
    String pem("-----BEGIN CERTIFICATE-----\n");
    const char *text = body.GetBuffer();
    for (u32 i = 0; i < body.GetCharCount(); ++i)
        if (text[i] != ' ')
            pem.AppendChar(text[i]);
    pem.AppendText("\n-----END CERTIFICATE-----");
    if (PluginSecurity::ValidateCertificate(pem, true, false))
    {
        Log::MessageF(kLogLoadSave, "Valid certificate found in native plugin manifest file : %s",
                      LogQuote(path).GetText());
        return true;
    }
    if (embedded)
        Warn("Invalid certificate found in native plugin manifest file : %s", path);
    return !embedded;
}
} // namespace

bool ParseNativePluginManifest(const String &path, String &outName, String &outLibraryFile)
{
    XMLObject document;
    if (!document.Load(path.GetBuffer()))
    {
        Warn("Could not open or parse native plugin manifest file : %s", path);
        return false;
    }
    const XMLNode *manifest = FindElement(document.GetDocumentNode(), "manifest");
    const XMLNode *plugin = manifest ? FindElement(manifest, "plugin") : nullptr;
    const char *name = plugin ? plugin->GetValue("name") : nullptr;
    const XMLNode *files = name ? FindElement(plugin, "files") : nullptr;
    if (!files)
    {
        Warn("Malformed native plugin manifest file : %s", path);
        return false;
    }
    String libraryFile;
    if (!FindLibraryFile(files, path, libraryFile))
        return false;
    outLibraryFile.Assign(libraryFile);
    outName.AssignText(name);
    return CheckCertificate(plugin, path, FileContext::Get().embedded != 0);
}
