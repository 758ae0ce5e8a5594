// PlatformDriver: pins the driver modules with dlopen(RTLD_NOLOAD | RTLD_NODELETE).
#include "Platform/PlatformDriver.h"

#include <dlfcn.h>
#include <link.h>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
struct ModuleWalk
{
    u32 index;
    u32 from;
    // Paths of the modules past `from`; the loader owns them while the modules stay mapped.
    Array<const char *> *names;
};

// The loader appends new modules to its list, so those past `from` came in since the count.
int VisitModule(dl_phdr_info *info, size_t, void *data)
{
    ModuleWalk *walk = static_cast<ModuleWalk *>(data);
    const u32 index = walk->index++;
    if (walk->names && index >= walk->from && info->dlpi_name && info->dlpi_name[0])
        walk->names->Add(info->dlpi_name);
    return 0;
}
} // namespace

u32 PlatformDriver::CountLoadedModules()
{
    ModuleWalk walk = {0, 0, nullptr};
    dl_iterate_phdr(VisitModule, &walk);
    return walk.index;
}

u32 PlatformDriver::KeepModulesLoadedSince(u32 count)
{
    Array<const char *> names;
    ModuleWalk walk = {0, count, &names};
    dl_iterate_phdr(VisitModule, &walk);
    // Outside the walk, which holds the loader's lock.
    u32 pinned = 0;
    for (u32 i = 0; i < names.count; ++i)
    {
        // NOLOAD only finds the module already there; NODELETE keeps it, and so what it
        // depends on, mapped when its last handle is closed.
        void *handle = dlopen(names.items[i], RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        if (!handle)
        {
            Log::WarningF(kLogDevice, "Cannot keep driver module loaded: %s", names.items[i]);
            continue;
        }
        // Closing drops only the count taken just now; the module stays pinned.
        dlclose(handle);
        ++pinned;
    }
    return pinned;
}
