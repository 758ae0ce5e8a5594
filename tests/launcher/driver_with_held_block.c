/* A software GL driver for the player's tests: Mesa's own, loaded through this module,
 * which keeps a heap block in a global as Mesa's driver does on some machines. Unloaded
 * with the block still held, the block looks leaked to LeakSanitizer. */
#include <dlfcn.h>
#include <stdlib.h>

static void *heldBlock;
static void *realDriver;

__attribute__((constructor)) static void LoadDriver(void)
{
    /* realloc, as the driver's own growth of a table */
    void *volatile none = NULL;
    heldBlock = realloc(none, 128);
    realDriver = dlopen(QEL_REAL_DRIVER, RTLD_NOW | RTLD_LOCAL);
}

__attribute__((destructor)) static void UnloadDriver(void)
{
    if (realDriver)
        dlclose(realDriver);
}

/* The entry point the loader looks up, answered by the real driver. */
const void *const *__driDriverGetExtensions_swrast(void)
{
    typedef const void *const *(*GetExtensions)(void);
    GetExtensions get =
        realDriver ? (GetExtensions)dlsym(realDriver, "__driDriverGetExtensions_swrast") : NULL;
    return get ? get() : NULL;
}
