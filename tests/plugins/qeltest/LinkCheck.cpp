// Linked with the project's plug-in, the plug-in SDK and the C and C++ runtimes only: the
// link shows that the plug-in calls nothing of the engine but through its table. Running,
// it asks the plug-in object for its package and its table, which nothing has filled.
#include <cstdio>
#include <cstring>

#include "QelTestPlugin.h"

int main()
{
    NativePlugin *plugin = QelTestPluginGetInstance();
    if (!plugin || plugin->GetSDKVersion() != NativePlugin::kEngineSDKVersion ||
        plugin->GetPackageCount() != 1)
    {
        std::printf("the plug-in object is not what it should be\n");
        return 1;
    }
    NativePluginPackage *package = plugin->GetPackageAt(0);
    PluginEngineAPITable *table = plugin->GetEngineAPITable();
    if (!package || std::strcmp(package->GetName(), "qeltest") != 0 || !table || table->GetSlot(1) != nullptr)
    {
        std::printf("the plug-in's package or table is not what it should be\n");
        return 1;
    }
    std::printf("plug-in %s: package %s with %u functions\n", kQelTestPluginIdentifier, package->GetName(),
                package->GetFunctionCount());
    return 0;
}
