// PlatformDriver: pins the driver modules with dlopen(RTLD_NOLOAD | RTLD_NODELETE).
#include "Platform/PlatformDriver.h"

#include <dlfcn.h>
#include <link.h>

#include "EngineCore/LowLevel/Core/AddressPoison.h"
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

u32 CountLoadedModules()
{
    ModuleWalk walk = {0, 0, nullptr};
    dl_iterate_phdr(VisitModule, &walk);
    return walk.index;
}

using CloseCall = int (*)(void *);

// The C library's dlclose (through the sanitizer's, where it has one), behind the one below.
CloseCall NextClose()
{
    static const CloseCall next = reinterpret_cast<CloseCall>(dlsym(RTLD_NEXT, "dlclose"));
    return next;
}

// NOLOAD only finds the module already there; NODELETE keeps it, and so what it depends on,
// mapped when its last handle is closed. Closing drops only the count taken here.
bool PinModule(const char *path)
{
    void *handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (!handle)
    {
        Log::WarningF(kLogDevice, "Cannot keep driver module loaded: %s", path);
        return false;
    }
    NextClose()(handle);
    return true;
}

// Set on the thread that loads the driver, between BeginDriverLoad and EndDriverLoad.
thread_local bool loadingDriver = false;
} // namespace

#ifdef QEL_ADDRESS_SANITIZER
// Every dlclose of the process comes here first: the program's own definition comes before
// the C library's for every library. A driver that fails to start (no configuration for the
// screen's depth) is unloaded inside eglInitialize, before EndDriverLoad can pin it: while
// the driver loads, the module is pinned before it is closed. Only the builds that check
// for leaks have it; it changes nothing else.
extern "C" int dlclose(void *handle) noexcept
{
    link_map *module = nullptr;
    if (loadingDriver && dlinfo(handle, RTLD_DI_LINKMAP, &module) == 0 && module && module->l_name &&
        module->l_name[0])
        PinModule(module->l_name);
    const CloseCall next = NextClose();
    return next ? next(handle) : -1;
}
#endif

u32 PlatformDriver::BeginDriverLoad()
{
    loadingDriver = true;
    return CountLoadedModules();
}

u32 PlatformDriver::EndDriverLoad(u32 count)
{
    loadingDriver = false;
    Array<const char *> names;
    ModuleWalk walk = {0, count, &names};
    dl_iterate_phdr(VisitModule, &walk);
    // Outside the walk, which holds the loader's lock.
    u32 pinned = 0;
    for (u32 i = 0; i < names.count; ++i)
        pinned += PinModule(names.items[i]) ? 1 : 0;
    return pinned;
}
