// Helpers of the texture tests: a kernel with the headless device, a back end that records
// texture calls, read-back of texture levels through framebuffers, and outside tools.
#pragma once

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureBackEnd.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

typedef std::vector<u8> Bytes;

// Stands for a device that this machine's GL is not (PVRTC, a refusing device): every
// call is recorded with the bytes it was handed and answers as `accept` says.
class RecordingTextureBackEnd : public GFXTextureBackEnd
{
  public:
    struct Creation
    {
        u8 format;
        u32 width, height, levels;
        bool hasData;
        Bytes data;
    };
    struct Update
    {
        u32 name;
        s32 level;
        u32 x, y, width, height;
        u8 format;
        Bytes data;
    };

    u32 CreateTexture(u8 format, u32 width, u32 height, u32 levels, const void *pixels) override
    {
        u64 bytes = 0;
        for (u32 i = 0; i < levels; ++i)
            bytes += GFXDevice::GetTextureLevelBytes(format, width >> i ? width >> i : 1,
                                                     height >> i ? height >> i : 1);
        const u8 *p = static_cast<const u8 *>(pixels);
        creations.push_back(
            {format, width, height, levels, pixels != nullptr, p ? Bytes(p, p + bytes) : Bytes()});
        return accept ? ++lastName : 0;
    }
    bool UpdateTexture(u32 name, s32 level, u32 x, u32 y, u32 width, u32 height, const void *pixels,
                       u8 format) override
    {
        const u8 *p = static_cast<const u8 *>(pixels);
        updates.push_back({name, level, x, y, width, height, format,
                           Bytes(p, p + (size_t)width * height * GFXTexture::GetBytesPerPixel(format))});
        return accept;
    }
    void DestroyTexture(u32 name) override { destroyed.push_back(name); }
    u32 CreateRenderBuffer(u32, u32) override { return accept ? ++lastName : 0; }
    void DestroyRenderBuffer(u32 name) override { destroyed.push_back(name); }

    bool accept = true;
    u32 lastName = 1000;
    std::vector<Creation> creations;
    std::vector<Update> updates;
    std::vector<u32> destroyed;
};

// A started kernel whose device is initialised on the headless window.
class TextureFixture : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        PlatformSettings::Get().headless = true;
        ASSERT_TRUE(PlatformEvents::Init());
        device = DeviceContext::Get().graphicsDevice;
        ASSERT_TRUE(device->Init(0, 0, 64, 64, false, 1, 0, true, nullptr, false, false));
        log.Clear();
    }
    void TearDown() override
    {
        device->SetTextureBackEnd(nullptr);
        KernelFixture::TearDown();
        PlatformEvents::Shutdown();
    }

    GFXTexture *NewTexture()
    {
        return static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
    }

    static Bytes Pattern(u32 width, u32 height, u32 bpp, u32 seed = 7)
    {
        Bytes pixels((size_t)width * height * bpp);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (u8)((i * 37 + seed * (i / bpp) + (i % bpp) * 71) % 251);
        return pixels;
    }

    // The CPU chain of a plain picture, each level resampled from the one above.
    static std::vector<Bytes> Chain(const Bytes &level0, u32 width, u32 height, u32 bpp, u32 levels)
    {
        std::vector<Bytes> chain{level0};
        for (u32 i = 1; i < levels; ++i)
        {
            const u32 w = Side(width, i - 1), h = Side(height, i - 1);
            Bytes next((size_t)Side(width, i) * Side(height, i) * bpp);
            ImageUtils::Resample(w, h, bpp, chain.back().data(), Side(width, i), Side(height, i), next.data(),
                                 0);
            chain.push_back(next);
        }
        return chain;
    }
    static u32 Side(u32 side, u32 level) { return side >> level ? side >> level : 1; }

    // R, G, B, A of one level, rows as the texture holds them (its first row first): the
    // level attached to a framebuffer and read.
    static Bytes ReadLevel(u32 name, u32 width, u32 height, u32 level)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, (GLint)level);
        Bytes pixels;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            pixels.resize((size_t)Side(width, level) * Side(height, level) * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, (GLsizei)Side(width, level), (GLsizei)Side(height, level), GL_RGBA,
                         GL_UNSIGNED_BYTE, pixels.data());
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    // The same for any texture, compressed ones included: the level is drawn, texel for
    // pixel, into a framebuffer of its size (nearest filtering picks the level whose size
    // matches the target's) and read.
    static Bytes DrawLevel(u32 name, u32 width, u32 height, u32 level)
    {
        static const char *vertexText =
            "attribute vec2 p; varying vec2 uv;"
            "void main() { uv = p; gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }";
        static const char *fragmentText = "precision highp float; uniform sampler2D t; varying vec2 uv;"
                                          "void main() { gl_FragColor = texture2D(t, uv); }";
        const GLuint program = glCreateProgram();
        for (int i = 0; i < 2; ++i)
        {
            const GLuint shader = glCreateShader(i ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
            const char *text = i ? fragmentText : vertexText;
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glBindAttribLocation(program, 0, "p");
        glLinkProgram(program);
        const u32 w = Side(width, level), h = Side(height, level);
        GLuint target = 0, framebuffer = 0;
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)w, (GLsizei)h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glViewport(0, 0, (GLsizei)w, (GLsizei)h);
        glDisable(GL_BLEND);
        // The device leaves its own scissor rectangle on.
        glDisable(GL_SCISSOR_TEST);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, name);
        glUniform1i(glGetUniformLocation(program, "t"), 0);
        static const float quad[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        glEnableVertexAttribArray(0);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glDisableVertexAttribArray(0);
        Bytes pixels((size_t)w * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, (GLsizei)w, (GLsizei)h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &target);
        glUseProgram(0);
        glDeleteProgram(program);
        return pixels;
    }

    // R, G, B, A pixels as `bpp`-byte ones (3: alpha dropped).
    static Bytes Narrow(const Bytes &rgba, u32 bpp)
    {
        if (bpp == 4)
            return rgba;
        Bytes out;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + 3);
        return out;
    }

    // Rows in the opposite order (bottom-first textures against top-first references).
    static Bytes FlipRows(const Bytes &pixels, u32 width, u32 height, u32 bpp)
    {
        Bytes flipped(pixels.size());
        const size_t row = (size_t)width * bpp;
        for (u32 y = 0; y < height && (y + 1) * row <= pixels.size(); ++y)
            std::copy(pixels.begin() + y * row, pixels.begin() + (y + 1) * row,
                      flipped.begin() + (height - 1 - y) * row);
        return flipped;
    }

    // The largest difference of one channel between two pictures of the same size.
    static int MaxDifference(const Bytes &a, const Bytes &b)
    {
        if (a.size() != b.size())
            return 256;
        int most = 0;
        for (size_t i = 0; i < a.size(); ++i)
            most = std::max(most, std::abs((int)a[i] - (int)b[i]));
        return most;
    }

    // Standard output of a shell command.
    static Bytes Run(const std::string &command)
    {
        Bytes bytes;
        if (std::FILE *pipe = popen(command.c_str(), "r"))
        {
            u8 chunk[4096];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
                bytes.insert(bytes.end(), chunk, chunk + n);
            pclose(pipe);
        }
        return bytes;
    }
    static Bytes ReadBytes(const std::string &path)
    {
        const std::string text = TestTempDir::ReadFile(path);
        return Bytes(text.begin(), text.end());
    }
    static bool WriteBytes(const std::string &path, const Bytes &bytes)
    {
        return TestTempDir::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }

    GFXDevice *device = nullptr;
};
