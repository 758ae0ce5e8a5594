// Vertex buffers on the headless Mesa device: a 65,536-vertex static buffer of layout 8
// rewritten through Lock and Unlock beside the same bytes sent straight to a GL buffer of
// the same size with glBufferSubData, and CopyFrom with a transform of 100,000 vertices
// from layout 9 to layout 1.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
const u32 kRewriteVertices = 65536;
const u32 kRewriteBytes = kRewriteVertices * 44;
const u32 kCopyVertices = 100000;

// The kernel with its device on a headless window, started once for the program.
bool StartDevice()
{
    static bool started = []
    {
        GameContext::Install(*Kernel::GetInstance());
        if (!Kernel::GetInstance()->Init(1) || !PlatformEvents::Init())
            return false;
        PlatformSettings::Get().headless = true;
        GFXDevice *device = DeviceContext::Get().graphicsDevice;
        return device && device->Init(0, 0, 16, 16, false, 1, 0, true, nullptr, false, false);
    }();
    return started;
}

std::vector<u8> Pattern(u32 bytes)
{
    std::vector<u8> pattern(bytes);
    for (u32 i = 0; i < bytes; ++i)
        pattern[i] = u8(i * 13 + 5);
    return pattern;
}

// The vertices written where the buffer's lock points, then sent by the unlock.
void RewriteThroughLock(GFXVertexBuffer *buffer, const std::vector<u8> &vertices)
{
    buffer->Lock(kGFXLockWrite, 0, 0, 0);
    std::memcpy(buffer->GetLockPointer(), vertices.data(), vertices.size());
    buffer->Unlock();
}

// The same vertices written into the caller's memory, then sent to GL directly.
void RewriteDirectly(GLuint name, std::vector<u8> &staging, const std::vector<u8> &vertices)
{
    std::memcpy(staging.data(), vertices.data(), vertices.size());
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(staging.size()), staging.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

GLuint MakeGLBuffer()
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, kRewriteBytes, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return name;
}

// The static layout-8 buffer with its GPU buffer; null when the device cannot make one.
GFXVertexBuffer *MakeRewrittenBuffer()
{
    GFXVertexBuffer *buffer = nullptr;
    if (StartDevice() && GFXVertexBuffer::Create(8, kGFXBufferStatic, 0, kRewriteVertices, &buffer) &&
        buffer->GetDeviceBuffer())
        return buffer;
    if (buffer)
        buffer->Release();
    return nullptr;
}

// Both ways in turn within each iteration, so the ratio compares the same moments of the
// machine: the speed of Lock/Unlock as a fraction of glBufferSubData's (goal: 0.9 or more).
void BM_RewriteStaticBuffer(benchmark::State &state)
{
    GFXVertexBuffer *buffer = MakeRewrittenBuffer();
    if (!buffer)
    {
        state.SkipWithError("no headless device or GPU buffer");
        return;
    }
    const std::vector<u8> vertices = Pattern(kRewriteBytes);
    std::vector<u8> staging(kRewriteBytes);
    const GLuint name = MakeGLBuffer();
    typedef std::chrono::steady_clock Clock;
    Clock::duration throughLock{}, directly{};
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        RewriteThroughLock(buffer, vertices);
        const Clock::time_point middle = Clock::now();
        RewriteDirectly(name, staging, vertices);
        const Clock::time_point end = Clock::now();
        throughLock += middle - start;
        directly += end - middle;
    }
    const double lockSeconds = std::chrono::duration<double>(throughLock).count();
    const double directSeconds = std::chrono::duration<double>(directly).count();
    state.counters["lock_us"] = lockSeconds * 1e6 / double(state.iterations());
    state.counters["glBufferSubData_us"] = directSeconds * 1e6 / double(state.iterations());
    state.counters["speed_ratio"] = lockSeconds > 0.0 ? directSeconds / lockSeconds : 0.0;
    glDeleteBuffers(1, &name);
    buffer->Release();
}
BENCHMARK(BM_RewriteStaticBuffer)->Unit(benchmark::kMicrosecond);

void BM_CopyFromWithTransform(benchmark::State &state)
{
    GFXVertexBuffer *src = nullptr, *dst = nullptr;
    if (!StartDevice() || !GFXVertexBuffer::Create(9, kGFXBufferStatic, 0, kCopyVertices, &src) ||
        !GFXVertexBuffer::Create(1, kGFXBufferStatic, 0, kCopyVertices, &dst))
    {
        state.SkipWithError("no buffers");
        if (src)
            src->Release();
        if (dst)
            dst->Release();
        return;
    }
    const std::vector<u8> pattern = Pattern(kCopyVertices * 40);
    f32 *floats = reinterpret_cast<f32 *>(src->GetData());
    for (u32 i = 0; i < kCopyVertices * 10; ++i)
        floats[i] = f32(pattern[i]) * 0.01f;
    Matrix44 transform;
    transform.SetIdentity();
    transform.m[0] = transform.m[5] = 0.0f;
    transform.m[1] = 1.0f;
    transform.m[4] = -1.0f;
    transform.m[12] = 3.0f;
    for (auto _ : state)
    {
        dst->CopyFrom(src, 0, 0, kCopyVertices, &transform);
        benchmark::DoNotOptimize(dst->GetData());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kCopyVertices));
    src->Release();
    dst->Release();
}
BENCHMARK(BM_CopyFromWithTransform)->Unit(benchmark::kMillisecond);
} // namespace
