// The script package "cache" over the client's cache manager in the kernel's cache slots:
// files the game stored through the kernel read back from scripts as complete, with their
// image size and byte size, and as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientCore/Cache/CacheManager.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"

namespace
{
class AIScriptAPI_CacheStoredFilesTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        cache = QEL_NEW(CacheManager, kMemCache);
        ASSERT_NE(cache, nullptr);
        cache->Init(nullptr, kernel);
        cache->SetContext(String());
        InstallApiModel();
        RegisterPackages({AIScriptAPI::GetCachePackage()});
        lua_register(L, "byteCount", ByteCount);
    }
    void TearDown() override
    {
        QEL_DELETE(cache);
        ScriptAPIFixture::TearDown();
    }
    bool Store(const char *name, const std::string &bytes)
    {
        Buffer data;
        return data.Append(u32(bytes.size()), bytes.data()) && kernel->StoreCacheFile(String(name), data);
    }
    // An uncompressed RGB TGA of that size, written by the engine's encoder.
    static std::string TGA(u32 width, u32 height)
    {
        const std::vector<u8> pixels(width * height * 3, 0x40);
        std::vector<u8> file(ImageUtils::GetTGAEncodedCapacity(width, height, 3));
        u32 length = 0;
        EXPECT_TRUE(
            ImageUtils::EncodeTGA(width, height, 3, pixels.data(), file.data(), &length, false, false));
        return std::string(reinterpret_cast<const char *>(file.data()), length);
    }
    std::string RunOne(const std::string &code)
    {
        const std::vector<std::string> traced = Run(objectInstance, code);
        return traced.size() == 1 ? traced[0] : "<" + std::to_string(traced.size()) + " lines>";
    }

    CacheManager *cache = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_CacheStoredFilesTest, AStoredImageGivesItsSizesAndAStoredTextItsText)
{
    const std::string image = TGA(300, 200);
    ASSERT_TRUE(Store("photo.tga", image));
    const std::string text = "first line\nsecond line, the last";
    ASSERT_TRUE(Store("notes.txt", text));

    EXPECT_EQ(RunOne("trace ( cache.getFileStatus ( 'photo.tga' ), cache.getFileStatus ( 'notes.txt' ) )"),
              "1 1");
    EXPECT_EQ(RunOne("trace ( cache.getFileProperty ( 'photo.tga', cache.kPropertyWidth ),\n"
                     "  cache.getFileProperty ( 'photo.tga', cache.kPropertyHeight ),\n"
                     "  cache.getFileProperty ( 'photo.tga', cache.kPropertySize ),\n"
                     "  cache.getFileProperty ( 'notes.txt', 6 ) )"),
              "300 200 " + std::to_string(image.size()) + " " + std::to_string(text.size()));
    // Not in the cache, a property the kernel does not know, a text that is no image.
    EXPECT_EQ(
        RunOne("trace ( cache.getFileProperty ( 'other.tga', cache.kPropertyWidth ),\n"
               "  cache.getFileProperty ( 'other.tga', cache.kPropertySize ),\n"
               "  cache.getFileProperty ( 'photo.tga', 3 ), cache.getFileProperty ( 'notes.txt', 1 ) )"),
        "nil nil nil nil");

    // The whole text, its length without a terminator; a missing file is "".
    EXPECT_EQ(
        RunOne(
            "local s = cache.getFileContentAsString ( 'notes.txt' ) trace ( byteCount ( s ) .. ':' .. s )"),
        std::to_string(text.size()) + ":" + text);
    EXPECT_EQ(RunOne("trace ( '[' .. cache.getFileContentAsString ( 'gone.txt' ) .. ']' )"), "[]");

    // Removed through the package, the file is gone for every function.
    EXPECT_EQ(RunOne("cache.removeFile ( 'notes.txt' )\n"
                     "trace ( cache.getFileProperty ( 'notes.txt', cache.kPropertySize ),\n"
                     "  '[' .. cache.getFileContentAsString ( 'notes.txt' ) .. ']' )"),
              "nil []");
    EXPECT_TRUE(Logged().empty());
}
