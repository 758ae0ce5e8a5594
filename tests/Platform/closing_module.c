/* A module for the driver test that opens and closes other modules from a library, as EGL
 * does its driver. Built four times: the loader, and three modules for it to load. */
#include <dlfcn.h>

void *OpenModule(const char *path)
{
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

int CloseModule(void *handle)
{
    return dlclose(handle);
}
