// The GLES2 back end sends a draw only what changed since the last one: uniform values per
// program, the program, unit textures and their parameters, attribute arrays and the element
// buffer. These tests check that what GL holds is still right whenever something is skipped:
// across programs, across units sharing a texture, after the resource layer used GL, and
// after a reset of the render-state cache.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "GLStateCalls.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
// The kernel's device on a headless 64 x 32 window, with its current render-state cache.
class GLES2AppliedStateTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        PlatformSettings &settings = PlatformSettings::Get();
        settings.headless = true;
        savedWidth = settings.width;
        savedHeight = settings.height;
        settings.width = 64;
        settings.height = 32;
        ASSERT_TRUE(PlatformEvents::Init());
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 32, 0, 1, 0, 0, nullptr, 0, 0));
        cache = GFXDeviceState::GetCurrent();
        ASSERT_NE(cache, nullptr);
        cache->Reset();
        cache->Apply();
    }
    void TearDown() override
    {
        KernelFixture::TearDown();
        PlatformEvents::Shutdown();
        PlatformSettings::Get().width = savedWidth;
        PlatformSettings::Get().height = savedHeight;
    }
    GFXLinkedProgram *Link(const char *vertexText, const char *fragmentText, u64 key)
    {
        GFXShaderEntry vertex = {0, 0}, fragment = {0, 0};
        if (!device->CompileVertexShader(vertex, vertexText) ||
            !device->CompileFragmentShader(fragment, fragmentText))
            return nullptr;
        device->genericVertexPrograms.Add(key, vertex);
        device->genericFragmentPrograms.Add(key, fragment);
        if (!device->LinkGenericProgram({key, key}))
            return nullptr;
        return device->genericLinkedPrograms.Find({key, key});
    }
    void Bind(const GFXLinkedProgram *linked)
    {
        cache->program = linked->program;
        cache->vertexUniformLocations = linked->vertexUniformLocations;
        cache->fragmentUniformLocations = linked->fragmentUniformLocations;
        cache->samplerLocations = linked->samplerLocations;
    }
    static std::vector<float> Uniform(const GFXLinkedProgram *linked, s32 location)
    {
        std::vector<float> value(4, -99.0f);
        glGetUniformfv(linked->program, location, value.data());
        return value;
    }
    // Clears the whole target to black and sets the viewport and scissor on it.
    void ClearTarget()
    {
        cache->Set(&GFXRenderStates::viewportWidth, 64);
        cache->Set(&GFXRenderStates::viewportHeight, 32);
        cache->Set(&GFXRenderStates::scissorWidth, 64);
        cache->Set(&GFXRenderStates::scissorHeight, 32);
        cache->Clear(true, true, false, 0x000000FFu, true, true, true, true);
        cache->Apply();
    }
    static u32 Red(s32 x, s32 y)
    {
        u8 pixel[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return pixel[0];
    }

    GFXDevice *device = nullptr;
    GFXDeviceState *cache = nullptr;
    u16 savedWidth = 0, savedHeight = 0;
};

const char *const kRowsVertex =
    "attribute vec4 aPosition;\n"
    "uniform vec4 uVPModelViewProjRow0, uVPModelViewProjRow1, uVPModelViewProjRow2, uVPModelViewProjRow3;\n"
    "void main() { gl_Position = vec4(dot(uVPModelViewProjRow0, aPosition), dot(uVPModelViewProjRow1, "
    "aPosition),\n"
    "  dot(uVPModelViewProjRow2, aPosition), dot(uVPModelViewProjRow3, aPosition)); }\n";
const char *const kCustomFragment = "precision mediump float;\n"
                                    "uniform vec4 uFPCustom0;\n"
                                    "void main() { gl_FragColor = uFPCustom0; }\n";
// Fragment uniform index of uFPCustom0.
const u8 kCustom0 = 5;

// The model matrix of a translation.
Matrix44 Moved(f32 x, f32 y)
{
    Matrix44 m;
    m.SetIdentity();
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

TEST_F(GLES2AppliedStateTest, EachProgramGetsTheValuesItLacksAndOnlyThose)
{
    GFXLinkedProgram *a = Link(kRowsVertex, kCustomFragment, 901);
    GFXLinkedProgram *b = Link(kRowsVertex, kCustomFragment, 902);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const s32 row0A = a->vertexUniformLocations[7], row0B = b->vertexUniformLocations[7];
    const s32 colourA = a->fragmentUniformLocations[kCustom0],
              colourB = b->fragmentUniformLocations[kCustom0];
    ASSERT_GE(row0A, 0);
    ASSERT_GE(colourA, 0);
    cache->Reset();
    struct Step
    {
        const char *what;
        const GFXLinkedProgram *program;
        f32 x;
        f32 red;
        // The uniform calls expected, and whether the program is made current.
        size_t uniformCalls;
        bool useProgram;
    };
    const Step steps[] = {
        {"first upload of a: all four rows and the colour", a, 0.25f, 0.5f, 5, true},
        {"a again, nothing changed: nothing", a, 0.25f, 0.5f, 0, false},
        {"a moved: only row 0 holds the x translation", a, 0.75f, 0.5f, 1, false},
        {"a with another colour: only the colour", a, 0.75f, 1.0f, 1, false},
        {"first upload of b: all of b's", b, 0.25f, 0.5f, 5, true},
        {"back to a with b's values: a still holds its own, so row 0 and colour", a, 0.25f, 0.5f, 2, true},
        {"b with a's latest values: b holds them already", b, 0.25f, 0.5f, 0, true},
    };
    for (const Step &step : steps)
    {
        Bind(step.program);
        cache->modelMatrix = Moved(step.x, 0.0f);
        cache->SetFragmentConstant(1, kCustom0, step.red, 0.0f, 0.0f, 1.0f);
        GLStateCalls calls;
        cache->UploadUniforms();
        EXPECT_EQ(calls.Count("glUniform"), step.uniformCalls) << step.what;
        EXPECT_EQ(calls.Count("glUseProgram("), step.useProgram ? 1u : 0u) << step.what;
        const s32 row0 = step.program == a ? row0A : row0B;
        const s32 colour = step.program == a ? colourA : colourB;
        EXPECT_EQ(Uniform(step.program, row0), (std::vector<float>{1.0f, 0.0f, 0.0f, step.x})) << step.what;
        EXPECT_EQ(Uniform(step.program, colour), (std::vector<float>{step.red, 0.0f, 0.0f, 1.0f}))
            << step.what;
    }

    // A reset forgets everything: code outside the device may have set the uniforms since.
    glUseProgram(a->program);
    const float stray[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    glUniform4fv(row0A, 1, stray);
    cache->Reset();
    Bind(a);
    cache->modelMatrix = Moved(0.25f, 0.0f);
    cache->SetFragmentConstant(1, kCustom0, 0.5f, 0.0f, 0.0f, 1.0f);
    GLStateCalls calls;
    cache->UploadUniforms();
    EXPECT_EQ(calls.Count("glUniform"), 5u);
    EXPECT_EQ(Uniform(a, row0A), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.25f}));
}

const char *const kTwoSamplersFragment = "precision mediump float;\n"
                                         "uniform sampler2D uFPTexture0;\n"
                                         "uniform sampler2D uFPTexture1;\n"
                                         "void main() { gl_FragColor = texture2D(uFPTexture0, vec2(0.5)) + "
                                         "texture2D(uFPTexture1, vec2(0.5)); }\n";

// The texture's wrap mode, the active unit's binding left as it was.
GLint WrapS(GLuint texture)
{
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    return value;
}

TEST_F(GLES2AppliedStateTest, TexturesAndTheirParametersFollowEveryUnitThatSetsThem)
{
    GFXLinkedProgram *linked = Link(kRowsVertex, kTwoSamplersFragment, 905);
    ASSERT_NE(linked, nullptr);
    const u8 pixel[4] = {255, 255, 255, 255};
    const GLuint shared = GFXDeviceGL::CreateTexture(kPixelFormatRGBA, 1, 1, 1, pixel);
    const GLuint other = GFXDeviceGL::CreateTexture(kPixelFormatRGBA, 1, 1, 1, pixel);
    ASSERT_NE(shared, 0u);
    ASSERT_NE(other, 0u);
    cache->Reset();
    Bind(linked);
    // Two textures, two wrap modes.
    cache->stages[0].texture = shared;
    cache->SetStage(0, &GFXStageStates::addressU, 19u);
    cache->stages[1].texture = other;
    cache->SetStage(1, &GFXStageStates::addressU, 21u);
    {
        GLStateCalls calls;
        cache->Apply();
        EXPECT_EQ(calls.Count("glUniform1i("), 2u);
        EXPECT_EQ(calls.Count("glTexParameteri(0xde1, 0x2802"), 2u);
    }
    // Nothing changed: nothing is sent.
    {
        GLStateCalls calls;
        cache->Apply();
        EXPECT_EQ(calls.Count("glBindTexture("), 0u);
        EXPECT_EQ(calls.Count("glTexParameteri("), 0u);
        EXPECT_EQ(calls.Count("glUniform1i("), 0u);
        EXPECT_EQ(calls.Count("glUseProgram("), 0u);
    }
    // Unit 1 takes the shared texture with its own mode: as in GL, the last unit's holds.
    cache->stages[1].texture = shared;
    cache->Apply();
    EXPECT_EQ(WrapS(shared), GL_CLAMP_TO_EDGE);
    // Unit 1 lets go of it. Unit 0 did not change, yet its mode was overwritten through unit
    // 1, so it is sent again.
    cache->stages[1].texture = other;
    {
        GLStateCalls calls;
        cache->Apply();
        EXPECT_TRUE(calls.Has("glTexParameteri(0xde1, 0x2802, 0x2901)")) << "repeat on the shared texture";
    }
    EXPECT_EQ(WrapS(shared), GL_REPEAT);
    EXPECT_EQ(WrapS(other), GL_CLAMP_TO_EDGE);

    // The resource layer binds on unit 0 when it makes a texture: the next apply binds the
    // stage's texture there again.
    const GLuint made = GFXDeviceGL::CreateTexture(kPixelFormatRGBA, 1, 1, 1, pixel);
    ASSERT_NE(made, 0u);
    cache->Apply();
    glActiveTexture(GL_TEXTURE0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), shared);
    EXPECT_EQ(WrapS(shared), GL_REPEAT) << "the shared texture's mode survives";
    for (GLuint texture : {shared, other, made})
        GFXDeviceGL::DestroyTexture(texture);
    cache->Reset();
    cache->Apply();
}

const char *const kWhiteFragment = "precision mediump float;\n"
                                   "void main() { gl_FragColor = vec4(1.0); }\n";

TEST_F(GLES2AppliedStateTest, DrawsFromBuffersAndMemoryEachReadTheirOwnVerticesAndIndices)
{
    GFXLinkedProgram *linked = Link(kRowsVertex, kWhiteFragment, 906);
    ASSERT_NE(linked, nullptr);
    // A triangle over the left half and one over the right half of the target.
    const float left[] = {-1.0f, -1.0f, 0.0f, 0.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};
    const float right[] = {0.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, 3.0f, 0.0f};
    const u16 indices[] = {0, 1, 2};
    u32 vertexBuffer = 0, indexBuffer = 0;
    ASSERT_TRUE(GFXDeviceGLES2::CreateVertexBuffer(&vertexBuffer, sizeof(left), 0));
    ASSERT_TRUE(GFXDeviceGLES2::UpdateVertexBuffer(vertexBuffer, 0, sizeof(left), left, false));
    ASSERT_TRUE(GFXDeviceGLES2::CreateIndexBuffer(&indexBuffer, sizeof(indices), 0));
    ASSERT_TRUE(GFXDeviceGLES2::UpdateIndexBuffer(indexBuffer, 0, sizeof(indices), indices, false));
    cache->Reset();
    enum Rewrite
    {
        kNone,
        kVerticesToTheRight,
        kIndices,
    };
    struct Step
    {
        const char *what;
        // What the resource layer writes before the draw (binding the buffer and then 0).
        Rewrite rewrite;
        // Vertices from the GL buffer, or from memory.
        bool fromBuffer;
        const float *memory;
        bool indexBufferUsed;
        bool leftLit;
        bool rightLit;
        // The position array after the draw: kept on for a buffer, off for memory.
        bool arrayOn;
    };
    const Step steps[] = {
        {"buffer, indices from a buffer", kNone, true, nullptr, true, true, false, true},
        {"the same after the index buffer was rewritten", kIndices, true, nullptr, true, true, false, true},
        {"memory, indices from memory", kNone, false, right, false, false, true, false},
        {"the buffer after its vertices were rewritten", kVerticesToTheRight, true, nullptr, false, false,
         true, true},
        {"memory with indices from a buffer, after a buffer draw", kNone, false, left, true, true, false,
         false},
    };
    for (const Step &step : steps)
    {
        if (step.rewrite == kVerticesToTheRight)
        {
            ASSERT_TRUE(GFXDeviceGLES2::UpdateVertexBuffer(vertexBuffer, 0, sizeof(right), right, false));
        }
        if (step.rewrite == kIndices)
        {
            ASSERT_TRUE(GFXDeviceGLES2::UpdateIndexBuffer(indexBuffer, 0, sizeof(indices), indices, false));
        }
        ClearTarget();
        Bind(linked);
        cache->modelMatrix.SetIdentity();
        if (step.fromBuffer)
            cache->streams[kGFXStreamPosition] = {nullptr, vertexBuffer, 12, 0};
        else
            cache->streams[kGFXStreamPosition] = {reinterpret_cast<const u8 *>(step.memory), 0, 12, 0};
        if (step.indexBufferUsed)
            cache->DrawElementsBuffer(kGFXPrimitiveTriangles, 0, 3, indexBuffer);
        else
            cache->DrawElements(kGFXPrimitiveTriangles, indices, 3);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << step.what;
        EXPECT_EQ(Red(8, 16), step.leftLit ? 255u : 0u) << step.what;
        EXPECT_EQ(Red(56, 16), step.rightLit ? 255u : 0u) << step.what;
        GLint enabled = -1;
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled != 0, step.arrayOn) << step.what;
    }
    cache->streams[kGFXStreamPosition] = {};
    // Deleting the buffer leaves no array reading it once the cache is reset.
    GFXDeviceGLES2::DestroyVertexBuffer(&vertexBuffer);
    GFXDeviceGLES2::DestroyIndexBuffer(&indexBuffer);
    cache->Reset();
    cache->Apply();
}
} // namespace
