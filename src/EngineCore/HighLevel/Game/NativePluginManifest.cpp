// NativePluginManifest: the manifest reader and its certificate check.
#include "EngineCore/HighLevel/Game/NativePluginManifest.h"

#include <cstring>

#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/PluginSecurity.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// The first child named `name` of `node` that carries the attribute `attribute`, when
// `value` is null whatever its value, else with exactly that value.
const XMLNode *FindChildWithAttribute(const XMLNode *node, const char *name, const char *attribute,
                                      const char *value)
{
    for (const XMLNode *child = node->GetFirstChild(name); child; child = child->GetNextSibling(name))
    {
        const char *found = child->GetValue(attribute);
        if (found && (!value || std::strcmp(found, value) == 0))
            return child;
    }
    return nullptr;
}

// The certificate's PEM text: its body without spaces, between the armour lines.
String ArmouredCertificate(const char *body)
{
    String pem("-----BEGIN CERTIFICATE-----\n");
    String stripped;
    for (const char *c = body; *c; ++c)
    {
        if (*c != ' ')
            stripped.AppendChar(*c);
    }
    pem.Append(stripped);
    pem.Append(String("\n-----END CERTIFICATE-----"));
    return pem;
}

// Step 7: the certificate decides only for an embedded client.
bool CheckCertificate(const XMLNode *plugin, const char *path)
{
    const bool embedded = Kernel::GetInstance() && Kernel::GetInstance()->GetEmbedded() != 0;
    const XMLNode *certificate = plugin->GetFirstChild("certificate");
    if (!certificate)
    {
        Log::WarningF(kLogLoadSave, "No certificate found in native plugin manifest file : %s", path);
        return !embedded;
    }
    const char *body = certificate->GetValue(nullptr);
    if (!body || !body[0])
    {
        if (embedded)
            Log::WarningF(kLogLoadSave, "Empty certificate found in native plugin manifest file : %s", path);
        return !embedded;
    }
    if (PluginSecurity::ValidateCertificate(ArmouredCertificate(body), true, false))
    {
        Log::MessageF(kLogLoadSave, "Valid certificate found in native plugin manifest file : %s", path);
        return true;
    }
    if (embedded)
        Log::WarningF(kLogLoadSave, "Invalid certificate found in native plugin manifest file : %s", path);
    return !embedded;
}
} // namespace

bool ParseNativePluginManifest(const String &path, String &outName, String &outLibraryFile)
{
    const char *where = path.GetBuffer();
    XMLObject document;
    if (!document.Load(where))
    {
        Log::WarningF(kLogLoadSave, "Could not open or parse native plugin manifest file : %s", where);
        return false;
    }
    const XMLNode *manifest = document.GetDocumentNode()->GetFirstChild("manifest");
    const XMLNode *plugin = manifest ? manifest->GetFirstChild("plugin") : nullptr;
    const char *name = plugin ? plugin->GetValue("name") : nullptr;
    const XMLNode *files = plugin ? plugin->GetFirstChild("files") : nullptr;
    if (!name || !files)
    {
        Log::WarningF(kLogLoadSave, "Malformed native plugin manifest file : %s", where);
        return false;
    }
    const XMLNode *platform = FindChildWithAttribute(files, "platform", "type", "BlackBerry");
    if (!platform)
    {
        Log::WarningF(kLogLoadSave, "No native library file found for this platform in native plugin manifest file : %s",
                      where);
        return false;
    }
    const XMLNode *arch = FindChildWithAttribute(platform, "arch", "type", nullptr);
    if (!arch)
    {
        Log::WarningF(kLogLoadSave,
                      "No native library file found for this architecture in native plugin manifest file : %s", where);
        return false;
    }
    const char *library = arch->GetValue(nullptr);
    if (!library || !library[0])
    {
        Log::WarningF(kLogLoadSave,
                      "Empty library file name for this platform/architecture in native plugin manifest file : %s",
                      where);
        return false;
    }
    outLibraryFile.AssignText(library);
    outName.AssignText(name);
    return CheckCertificate(plugin, where);
}
