// The native callbacks of the cache package without the client's cache: the kernel's
// warnings and neutral answers, names not of the form filename.ext, a file read under its
// plain name, and each callback beside its script twin. Downloads over HTTP are tested with
// the client's cache in the client's tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

namespace
{
f32 NativeCacheStatus(const String &, void *)
{
    return 0.5f;
}
} // namespace

class NativeCacheTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetCachePackage()});
    }
};

TEST_F(NativeCacheTest, WithoutACacheServiceAndWithBadNames)
{
    log.Clear();
    EXPECT_EQ(Call(kNativeAPI_cache_getFileStatus, {NativeText("file.txt")}), "n-1");
    EXPECT_TRUE(log.Logged(kLogNone, "Cache system not available..."));
    EXPECT_EQ(Call(kNativeAPI_cache_getFileSendStatus, {NativeText("file.txt")}), "n-1");
    EXPECT_EQ(Call(kNativeAPI_cache_sendFile, {NativeText("file.txt"), NativeText("http://x/")}), "b0");
    EXPECT_EQ(Call(kNativeAPI_cache_getFileProperty, {NativeText("file.txt"), NativeNumber(6)}), "nil");
    // With a cache service, names not of the form filename.ext are refused with the warning.
    kernel->GetServices().cacheStatus.Set(NativeCacheStatus, nullptr);
    for (const char *name : {"file", "a.tx", "noextension"})
    {
        log.Clear();
        Call(kNativeAPI_cache_getFileStatus, {NativeText(name)});
        EXPECT_TRUE(log.Logged(kLogDebug, std::string("Cache : invalid file name ( '") + name +
                                              "' ) : format must be 'filename.ext'"))
            << name;
        EXPECT_EQ(Call(kNativeAPI_cache_getFileStatus, {NativeText(name)}), "n-1") << name;
    }
    EXPECT_EQ(Call(kNativeAPI_cache_getFileStatus, {NativeText("good.txt")}), "n0.5");
    kernel->GetServices().cacheStatus.Set(nullptr, nullptr);
    // A file found under its plain name, outside the cache.
    ASSERT_TRUE(WriteData("plain.txt", "plain text\nsecond line"));
    EXPECT_EQ(Call(kNativeAPI_cache_getFileContentAsString, {NativeText("plain.txt")}),
              "splain text\nsecond line");
    EXPECT_EQ(Call(kNativeAPI_cache_getFileContentAsString, {NativeText("missing.txt")}), "s");
    EXPECT_EQ(Call(kNativeAPI_cache_getFileContentAsString, {NativeText("../plain.txt")}), "s");

    const NativeTwinCase cases[] = {
        {"cache.getFileStatus", kNativeAPI_cache_getFileStatus, "'file.txt'"},
        {"cache.getFileStatus", kNativeAPI_cache_getFileStatus, "'bad'"},
        {"cache.getFileSendStatus", kNativeAPI_cache_getFileSendStatus, "'file.txt'"},
        {"cache.getFileProperty", kNativeAPI_cache_getFileProperty, "'file.txt', cache.kPropertySize"},
        {"cache.getFileContentAsString", kNativeAPI_cache_getFileContentAsString, "'plain.txt'"},
        {"cache.sendFile", kNativeAPI_cache_sendFile, "'file.txt', 'http://x/'"},
    };
    for (const NativeTwinCase &c : cases)
    {
        const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
}
