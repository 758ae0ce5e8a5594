// Kernel shutdown and context loss: background loads finish first, the resource factory is
// dumped, the running AI instances and the font library go, and a lost graphics context is
// rebuilt from the listed buffers and textures.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/TestLayers.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
// These tests check what the kernel leaves behind on shutdown and what it rebuilds after a lost
// graphics context. The fixture starts the kernel without initialising the graphics device; only
// the context loss test does that. Log lines collect in this vector, which SetUp clears, once a
// test has set OnShutdownMessage as the callback. Several tests call Shutdown themselves and
// TearDown calls it again, so a repeated Shutdown must do no harm.
std::vector<std::string> shutdownMessages;
void OnShutdownMessage(u32, const char *text)
{
    shutdownMessages.push_back(text);
}

// A background load that reports itself finished after a number of checks.
class SlowResource : public Resource
{
  public:
    SlowResource() : Resource(kResourceTexture) {}
    void Release() override { ReleaseReference(this); }
    bool Load() override { return true; }
    bool Reload() override { return true; }
    bool Save() override { return false; }
    // The count goes up before it is compared, so with checksNeeded = 3 the answers are false,
    // false, true, and checks ends at 3 if nobody asks again.
    bool FinishBackgroundLoad() override { return ++checks >= checksNeeded; }

    u32 checks = 0;
    u32 checksNeeded = 1;
};

struct KernelShutdownTest : ::testing::Test
{
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        InstallTestLayers(*kernel);
        ASSERT_TRUE(kernel->Init(1));
        shutdownMessages.clear();
    }
    void TearDown() override
    {
        // The callback goes first so that the lines of this shutdown are not collected, even when
        // a test stopped early with it still set.
        Log::SetMessageCallback(nullptr);
        kernel->Shutdown();
    }
    Kernel *kernel = nullptr;
};
} // namespace

TEST_F(KernelShutdownTest, WaitsForBackgroundLoadsThenDumpsTheResourceFactory)
{
    SlowResource *slow = QEL_NEW(SlowResource, kMemResources);
    slow->checksNeeded = 3;
    // The factory has a reference of its own while the load is pending. The test keeps the one
    // from creation, so the object can still be inspected after Shutdown.
    ASSERT_TRUE(kernel->GetResourceFactory()->AddPendingResource(slow));
    Log::SetMessageCallback(OnShutdownMessage);
    kernel->Shutdown();
    Log::SetMessageCallback(nullptr);
    // Asked until it finished, then released by the factory: only the test's reference is left.
    EXPECT_EQ(slow->checks, 3u);
    EXPECT_EQ(slow->GetRefCount(), 1u);
    EXPECT_EQ(kernel->GetResourceFactory(), nullptr);
    bool dumped = false;
    // Shutdown may log other lines as well, so the dump heading is looked for anywhere among them.
    for (const std::string &line : shutdownMessages)
        dumped |= line == "Dumping Resource Factory :";
    EXPECT_TRUE(dumped);
    slow->Release();
}

TEST_F(KernelShutdownTest, ClearsTheRunningInstancesAndReleasesTheFontLibrary)
{
    Game *game = Game::Create();
    ASSERT_NE(game, nullptr);
    AIModelInstance outer, inner;
    EXPECT_FALSE(outer.Enter()) << "no current game";
    // Enter needs a current game, which is why the same call on outer failed just before this.
    GameContext::Get().SetCurrentGame(game);
    ASSERT_TRUE(outer.Enter());
    ASSERT_TRUE(inner.Enter());
    EXPECT_EQ(AIModelInstance::GetCurrent(), &inner);
    AIModelInstance::Leave();
    EXPECT_EQ(AIModelInstance::GetCurrent(), &outer);
    // Inner is entered again so that two nested instances are still running when Shutdown has to
    // clear them.
    ASSERT_TRUE(inner.Enter());

    // The library is fetched first so that there is one for Shutdown to release.
    ASSERT_NE(GFXFont::GetLibrary(), nullptr);
    EXPECT_TRUE(GFXFont::HasLibrary());
    kernel->Shutdown();
    EXPECT_EQ(AIModelInstance::GetCurrent(), nullptr);
    // Leaving when no instance is entered must be harmless, since Shutdown has already removed
    // them.
    AIModelInstance::Leave();
    EXPECT_FALSE(GFXFont::HasLibrary());
    game->Release();
}

TEST_F(KernelShutdownTest, GPUObjectsAreListedWhileTheyLive)
{
    GFXVertexBuffer *vertices = nullptr;
    GFXIndexBuffer *indices = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(3, 0, 0, 2, &vertices));
    ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 0, &indices));
    GFXTexture *first = QEL_NEW(GFXTexture, kMemTextures);
    GFXTexture *second = QEL_NEW(GFXTexture, kMemTextures);
    ASSERT_EQ(DeviceContext::Get().GetRegisteredTextureCount(), 2u);
    first->Release();
    ASSERT_EQ(DeviceContext::Get().GetRegisteredTextureCount(), 1u);
    // The list closes the gap: when the first texture goes, the second moves from index 1 to index
    // 0.
    EXPECT_EQ(DeviceContext::Get().GetRegisteredTexture(0), second);
    second->Release();
    EXPECT_EQ(DeviceContext::Get().GetRegisteredTextureCount(), 0u);

    // Without an initialised device there is nothing to make device objects in.
    EXPECT_FALSE(vertices->CreateDeviceBuffer(true));
    EXPECT_FALSE(indices->CreateDeviceBuffer(true));
    EXPECT_EQ(vertices->GetDeviceBuffer(), 0u);
    // The data in main memory exists without a device buffer; it is what a later rebuild uploads.
    ASSERT_NE(vertices->GetData(), nullptr);
    vertices->Release();
    indices->Release();
}

TEST_F(KernelShutdownTest, LostContextRebuildsEveryBufferAndTexture)
{
    ASSERT_TRUE(PlatformEvents::Init());
    PlatformSettings::Get().headless = true;
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    ASSERT_TRUE(device->Init(0, 0, 16, 16, false, 1, 0, true, nullptr, false, false));

    // Create is given element counts while OpenGL reports bytes: 24 / 4 = 6 four-byte elements and
    // 6 / 2 = 3 two-byte ones. The sizes are compared in bytes further down.
    const u32 vertexBytes = 24, indexBytes = 6;
    GFXVertexBuffer *vertices = nullptr;
    GFXIndexBuffer *indices = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(3, 0, 0, vertexBytes / 4, &vertices));
    ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, indexBytes / 2, &indices));
    GFXTexture *texture = QEL_NEW(GFXTexture, kMemTextures);
    ASSERT_NE(vertices->GetDeviceBuffer(), 0u);
    ASSERT_NE(indices->GetDeviceBuffer(), 0u);
    const u8 texel[4] = {1, 2, 3, 4};
    ASSERT_TRUE(texture->CreateColor(1, 1, GFXTexture::kUsageStatic, 0, 0, texel, 3, 1));

    // This context is never lost: the kernel leaves everything as it is.
    const u32 vertexName = vertices->GetDeviceBuffer();
    Log::SetMessageCallback(OnShutdownMessage);
    EXPECT_TRUE(DeviceContext::Get().HandleGraphicContextLoss());
    EXPECT_EQ(vertices->GetDeviceBuffer(), vertexName);
    EXPECT_TRUE(shutdownMessages.empty());

    // A lost context takes its objects along; the kernel makes them again from the copies.
    const GLuint buffers[2] = {vertices->GetDeviceBuffer(), indices->GetDeviceBuffer()};
    const GLuint textureName = texture->GetDeviceName();
    // The context itself stays alive here, so its objects are deleted by hand to imitate the loss.
    // Whatever exists afterwards must come from the rebuild.
    glDeleteBuffers(2, buffers);
    glDeleteTextures(1, &textureName);
    device->SetContextCanBeLost(true);
    EXPECT_TRUE(DeviceContext::Get().HandleGraphicContextLoss());
    device->SetContextCanBeLost(false);
    ASSERT_EQ(shutdownMessages.size(), 1u);
    EXPECT_EQ(shutdownMessages[0], "Handling graphic context loss...");

    // The names are read again after the rebuild, because the new objects need not have the old
    // names.
    struct Case
    {
        GLenum target;
        u32 name;
        GLint size;
    } cases[] = {
        {GL_ARRAY_BUFFER, vertices->GetDeviceBuffer(), GLint(vertexBytes)},
        {GL_ELEMENT_ARRAY_BUFFER, indices->GetDeviceBuffer(), GLint(indexBytes)},
    };
    for (const Case &c : cases)
    {
        ASSERT_NE(c.name, 0u);
        EXPECT_TRUE(glIsBuffer(c.name));
        glBindBuffer(c.target, c.name);
        GLint size = 0;
        // The size shows that storage of the full length was allocated again; the bytes themselves
        // are not compared.
        glGetBufferParameteriv(c.target, GL_BUFFER_SIZE, &size);
        glBindBuffer(c.target, 0);
        EXPECT_EQ(size, c.size) << "the CPU copy is uploaded again";
    }
    EXPECT_NE(texture->GetDeviceName(), 0u);
    EXPECT_TRUE(glIsTexture(texture->GetDeviceName()));

    // The buffers and the texture are released while the device and its context still exist.
    vertices->Release();
    indices->Release();
    texture->Release();
    // The kernel has to shut down before the platform events do. TearDown would be too late for
    // that, so it is done here and TearDown's call finds the kernel already stopped.
    kernel->Shutdown();
    PlatformEvents::Shutdown();
}
