// The native callbacks of the cache package without the client's cache: the kernel's
// warnings and neutral answers, names not of the form filename.ext, a file read under its
// plain name, and each callback beside its script twin. Downloads over HTTP are tested with
// the client's cache in the client's tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"

#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

namespace
{
f32 NativeCacheStatus(const String &, void *)
{
    return 0.5f;
}

// A cache service that writes stored files below the data path, where the plain file search
// finds them, answers status 1 for them, and records the downloads it is asked for.
struct NativeCacheFiles
{
    std::string root;
    std::vector<std::string> stored, downloads;
    static bool Store(const String &name, const Buffer &data, void *user)
    {
        NativeCacheFiles *self = static_cast<NativeCacheFiles *>(user);
        std::FILE *file = std::fopen((self->root + name.GetBuffer()).c_str(), "wb");
        if (!file)
            return false;
        const bool written = std::fwrite(data.GetData(), 1, data.GetSize(), file) == data.GetSize();
        self->stored.push_back(name.GetBuffer());
        return std::fclose(file) == 0 && written;
    }
    static f32 Status(const String &name, void *user)
    {
        const std::vector<std::string> &stored = static_cast<NativeCacheFiles *>(user)->stored;
        for (const std::string &s : stored)
            if (s == name.GetBuffer())
                return 1.0f;
        return 0.0f;
    }
    static void Add(const String &name, const String &uri, const String &header, bool stream, void *user)
    {
        static_cast<NativeCacheFiles *>(user)->downloads.push_back(
            std::string(name.GetBuffer()) + " < " + uri.GetBuffer() + " [" + header.GetBuffer() + "]" +
            (stream ? " streamed" : ""));
    }
};

// A plug-in's buffer as the two native-only callbacks take it: its address in a value of the
// handle type.
QelX::AIVariable NativeCacheBuffer(void *buffer)
{
    QelX::AIVariable value = NativeNil();
    value.type = QelX::AIVariable::kTypeHandle;
    value.pointerValue = buffer;
    return value;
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

// Whole files between the cache and a plug-in's memory: stored from a buffer and read back,
// refused for a name given as a number, a value that carries no buffer, a size of 0 or given
// as text, an empty file, and a file larger than the size the plug-in gives. cache.addFile
// asks for a whole download, with the empty header when none is given.
TEST_F(NativeCacheTest, FilesFromAndIntoThePluginsBuffers)
{
    NativeCacheFiles files{kernel->GetDataPath().GetBuffer(), {}, {}};
    kernel->GetServices().cacheStore.Set(NativeCacheFiles::Store, &files);
    kernel->GetServices().cacheStatus.Set(NativeCacheFiles::Status, &files);
    kernel->GetServices().cacheAddFile.Set(NativeCacheFiles::Add, &files);

    char bytes[] = "bytes\0with a zero";
    const u32 size = sizeof(bytes) - 1;
    EXPECT_EQ(Call(kNativeAPI_cache_addFileFromBuffer,
                   {NativeText("blob.bin"), NativeCacheBuffer(bytes), NativeNumber(f32(size))}),
              "b1");
    EXPECT_EQ(files.stored, std::vector<std::string>{"blob.bin"});
    char copy[64];
    std::memset(copy, '#', sizeof copy);
    EXPECT_EQ(Call(kNativeAPI_cache_copyFileContent, {NativeText("blob.bin"), NativeCacheBuffer(copy)}),
              "b1");
    EXPECT_EQ(std::string(copy, size), std::string(bytes, size));
    EXPECT_EQ(copy[size], '#') << "nothing past the file";
    // With the buffer's size: a file that fits is copied, a larger one is not.
    std::memset(copy, '#', sizeof copy);
    EXPECT_EQ(Call(kNativeAPI_cache_copyFileContent,
                   {NativeText("blob.bin"), NativeCacheBuffer(copy), NativeNumber(f32(size))}),
              "b1");
    EXPECT_EQ(std::string(copy, size), std::string(bytes, size));
    std::memset(copy, '#', sizeof copy);
    EXPECT_EQ(Call(kNativeAPI_cache_copyFileContent,
                   {NativeText("blob.bin"), NativeCacheBuffer(copy), NativeNumber(f32(size - 1))}),
              "b0");
    EXPECT_EQ(copy[0], '#');

    ASSERT_TRUE(WriteData("empty.txt", ""));
    ASSERT_TRUE(WriteData("5.txt", "five"));
    const struct
    {
        std::vector<QelX::AIVariable> arguments;
        const char *what;
    } refusedCopies[] = {
        {{NativeText("empty.txt"), NativeCacheBuffer(copy)}, "an empty file"},
        {{NativeText("missing.txt"), NativeCacheBuffer(copy)}, "a missing file"},
        {{NativeNumber(5), NativeCacheBuffer(copy)}, "a name given as a number"},
        {{NativeText("blob.bin"), NativeNumber(1)}, "no buffer"},
        {{NativeText("blob.bin"), NativeCacheBuffer(nullptr)}, "a null buffer"},
    };
    for (const auto &c : refusedCopies)
        EXPECT_EQ(Call(kNativeAPI_cache_copyFileContent, c.arguments), "b0") << c.what;
    EXPECT_EQ(copy[0], '#');
    const struct
    {
        std::vector<QelX::AIVariable> arguments;
        const char *what;
    } refusedStores[] = {
        {{NativeText("a.bin"), NativeCacheBuffer(bytes), NativeNumber(0)}, "a size of 0"},
        {{NativeText("a.bin"), NativeCacheBuffer(bytes), NativeNumber(-3)}, "a negative size"},
        {{NativeText("a.bin"), NativeCacheBuffer(bytes), NativeText("4")}, "a size given as text"},
        {{NativeText("a.bin"), NativeCacheBuffer(bytes)}, "no size"},
        {{NativeNumber(5), NativeCacheBuffer(bytes), NativeNumber(4)}, "a name given as a number"},
        {{NativeText("a.bin"), NativeText("bytes"), NativeNumber(4)}, "no buffer"},
        {{NativeText("noextension"), NativeCacheBuffer(bytes), NativeNumber(4)}, "a name the cache refuses"},
    };
    for (const auto &c : refusedStores)
        EXPECT_EQ(Call(kNativeAPI_cache_addFileFromBuffer, c.arguments), "b0") << c.what;
    EXPECT_EQ(files.stored, std::vector<std::string>{"blob.bin"});

    EXPECT_EQ(Call(kNativeAPI_cache_addFile, {NativeText("a.txt"), NativeText("http://127.0.0.1/a.txt")}),
              "");
    EXPECT_EQ(Call(kNativeAPI_cache_addFile,
                   {NativeText("b.txt"), NativeText("http://127.0.0.1/b.txt"), NativeText("k=v")}),
              "");
    Run(objectInstance, "cache.addFile ( 'a.txt', 'http://127.0.0.1/a.txt' ) "
                        "cache.addFile ( 'b.txt', 'http://127.0.0.1/b.txt', 'k=v' )");
    EXPECT_EQ(files.downloads, (std::vector<std::string>{"a.txt < http://127.0.0.1/a.txt []",
                                                         "b.txt < http://127.0.0.1/b.txt [k=v]",
                                                         "a.txt < http://127.0.0.1/a.txt []",
                                                         "b.txt < http://127.0.0.1/b.txt [k=v]"}));
    kernel->GetServices().cacheStore.Set(nullptr, nullptr);
    kernel->GetServices().cacheStatus.Set(nullptr, nullptr);
    kernel->GetServices().cacheAddFile.Set(nullptr, nullptr);
    // Without a cache service nothing is stored.
    EXPECT_EQ(Call(kNativeAPI_cache_addFileFromBuffer,
                   {NativeText("c.bin"), NativeCacheBuffer(bytes), NativeNumber(4)}),
              "b0");
}
