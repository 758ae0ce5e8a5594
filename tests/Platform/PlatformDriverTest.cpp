// The modules a driver's load brings in stay loaded to the end of the process: those it leaves
// open, and (in the builds that check for leaks) one it opens and closes again, as Mesa does
// with a driver that cannot draw on the screen.
#include "Platform/PlatformDriver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/AddressPoison.h"

namespace
{
// The loader module's calls: the opens and closes come from a library, as EGL's do.
struct Loader
{
    void *handle = nullptr;
    void *(*open)(const char *) = nullptr;
    int (*close)(void *) = nullptr;

    bool Load()
    {
        handle = dlopen(QEL_TEST_MODULE_LOADER, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        open = reinterpret_cast<void *(*)(const char *)>(dlsym(handle, "OpenModule"));
        close = reinterpret_cast<int (*)(void *)>(dlsym(handle, "CloseModule"));
        return open && close;
    }
};

bool IsLoaded(const char *path)
{
    void *handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}
} // namespace

TEST(PlatformDriver, ModulesTheLoadLeavesOpenStayLoaded)
{
    Loader loader;
    ASSERT_TRUE(loader.Load()) << dlerror();
    // Outside a driver's load a module closed by a library goes, as it should.
    void *module = loader.open(QEL_TEST_MODULE_FIRST);
    ASSERT_NE(module, nullptr) << dlerror();
    ASSERT_EQ(loader.close(module), 0);
    EXPECT_FALSE(IsLoaded(QEL_TEST_MODULE_FIRST));

    const u32 count = PlatformDriver::BeginDriverLoad();
    module = loader.open(QEL_TEST_MODULE_FIRST);
    ASSERT_NE(module, nullptr) << dlerror();
    EXPECT_EQ(PlatformDriver::EndDriverLoad(count), 1u);
    // eglTerminate's close, later.
    ASSERT_EQ(loader.close(module), 0);
    EXPECT_TRUE(IsLoaded(QEL_TEST_MODULE_FIRST));
}

TEST(PlatformDriver, AModuleClosedDuringTheLoadStaysLoaded)
{
    if (!AddressPoison::IsActive())
        GTEST_SKIP() << "only the builds with AddressSanitizer keep a driver that failed";
    Loader loader;
    ASSERT_TRUE(loader.Load()) << dlerror();
    const u32 count = PlatformDriver::BeginDriverLoad();
    void *module = loader.open(QEL_TEST_MODULE_SECOND);
    ASSERT_NE(module, nullptr) << dlerror();
    ASSERT_EQ(loader.close(module), 0);
    EXPECT_EQ(PlatformDriver::EndDriverLoad(count), 1u);
    EXPECT_TRUE(IsLoaded(QEL_TEST_MODULE_SECOND));

    // Once the load has ended, a close unloads again.
    module = loader.open(QEL_TEST_MODULE_THIRD);
    ASSERT_NE(module, nullptr) << dlerror();
    ASSERT_EQ(loader.close(module), 0);
    EXPECT_FALSE(IsLoaded(QEL_TEST_MODULE_THIRD));
}
