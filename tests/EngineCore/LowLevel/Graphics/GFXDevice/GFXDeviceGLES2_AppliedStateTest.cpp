// The GLES2 back end sends a draw only what changed since the last one: uniform values per
// program, the program, unit textures and their parameters, attribute arrays and the element
// buffer. These tests check that what GL holds is still right whenever something is skipped:
// across programs, across units sharing a texture, after the resource layer used GL, and
// after a reset of the render-state cache.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "GLES2DeviceFixture.h"
#include "GLStateCalls.h"

namespace
{
// The kernel's device on a headless 64 x 32 window, with its current render-state cache.
class GLES2AppliedStateTest : public GLES2DeviceFixture
{
  protected:
    void SetUp() override
    {
        GLES2DeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        state->Reset();
        state->Apply();
    }
    static u32 Red(s32 x, s32 y)
    {
        u8 pixel[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return pixel[0];
    }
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
    GFXLinkedProgram *a = Link(kRowsVertex, kCustomFragment, 901, 901);
    GFXLinkedProgram *b = Link(kRowsVertex, kCustomFragment, 902, 902);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const s32 row0A = a->vertexUniformLocations[7], row0B = b->vertexUniformLocations[7];
    const s32 colourA = a->fragmentUniformLocations[kCustom0],
              colourB = b->fragmentUniformLocations[kCustom0];
    ASSERT_GE(row0A, 0);
    ASSERT_GE(colourA, 0);
    state->Reset();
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
        state->modelMatrix = Moved(step.x, 0.0f);
        state->SetFragmentConstant(1, kCustom0, step.red, 0.0f, 0.0f, 1.0f);
        GLStateCalls calls;
        state->UploadUniforms();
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
    state->Reset();
    Bind(a);
    state->modelMatrix = Moved(0.25f, 0.0f);
    state->SetFragmentConstant(1, kCustom0, 0.5f, 0.0f, 0.0f, 1.0f);
    GLStateCalls calls;
    state->UploadUniforms();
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
    GFXLinkedProgram *linked = Link(kRowsVertex, kTwoSamplersFragment, 905, 905);
    ASSERT_NE(linked, nullptr);
    const u8 pixel[4] = {255, 255, 255, 255};
    const GLuint shared = GFXDeviceGL::CreateTexture(kPixelFormatRGBA, 1, 1, 1, pixel);
    const GLuint other = GFXDeviceGL::CreateTexture(kPixelFormatRGBA, 1, 1, 1, pixel);
    ASSERT_NE(shared, 0u);
    ASSERT_NE(other, 0u);
    state->Reset();
    Bind(linked);
    // Two textures, two wrap modes.
    state->stages[0].texture = shared;
    state->SetStage(0, &GFXStageStates::addressU, 19u);
    state->stages[1].texture = other;
    state->SetStage(1, &GFXStageStates::addressU, 21u);
    {
        GLStateCalls calls;
        state->Apply();
        EXPECT_EQ(calls.Count("glUniform1i("), 2u);
        EXPECT_EQ(calls.Count("glTexParameteri(0xde1, 0x2802"), 2u);
    }
    // Nothing changed: nothing is sent.
    {
        GLStateCalls calls;
        state->Apply();
        EXPECT_EQ(calls.Count("glBindTexture("), 0u);
        EXPECT_EQ(calls.Count("glTexParameteri("), 0u);
        EXPECT_EQ(calls.Count("glUniform1i("), 0u);
        EXPECT_EQ(calls.Count("glUseProgram("), 0u);
    }
    // Unit 1 takes the shared texture with its own mode: as in GL, the last unit's holds.
    state->stages[1].texture = shared;
    state->Apply();
    EXPECT_EQ(WrapS(shared), GL_CLAMP_TO_EDGE);
    // Unit 1 lets go of it. Unit 0 did not change, yet its mode was overwritten through unit
    // 1, so it is sent again.
    state->stages[1].texture = other;
    {
        GLStateCalls calls;
        state->Apply();
        EXPECT_TRUE(calls.Has("glTexParameteri(0xde1, 0x2802, 0x2901)")) << "repeat on the shared texture";
    }
    EXPECT_EQ(WrapS(shared), GL_REPEAT);
    EXPECT_EQ(WrapS(other), GL_CLAMP_TO_EDGE);

    // The resource layer binds on unit 0 when it makes a texture: the next apply binds the
    // stage's texture there again.
    const GLuint made = GFXDeviceGL::CreateTexture(kPixelFormatRGBA, 1, 1, 1, pixel);
    ASSERT_NE(made, 0u);
    state->Apply();
    glActiveTexture(GL_TEXTURE0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), shared);
    EXPECT_EQ(WrapS(shared), GL_REPEAT) << "the shared texture's mode survives";
    for (GLuint texture : {shared, other, made})
        GFXDeviceGL::DestroyTexture(texture);
    state->Reset();
    state->Apply();
}

const char *const kWhiteFragment = "precision mediump float;\n"
                                   "void main() { gl_FragColor = vec4(1.0); }\n";

TEST_F(GLES2AppliedStateTest, DrawsFromBuffersAndMemoryEachReadTheirOwnVerticesAndIndices)
{
    GFXLinkedProgram *linked = Link(kRowsVertex, kWhiteFragment, 906, 906);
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
    state->Reset();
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
        state->modelMatrix.SetIdentity();
        if (step.fromBuffer)
            state->streams[kGFXStreamPosition] = {nullptr, vertexBuffer, 12, 0};
        else
            state->streams[kGFXStreamPosition] = {reinterpret_cast<const u8 *>(step.memory), 0, 12, 0};
        if (step.indexBufferUsed)
            state->DrawElementsBuffer(kGFXPrimitiveTriangles, 0, 3, indexBuffer);
        else
            state->DrawElements(kGFXPrimitiveTriangles, indices, 3);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << step.what;
        EXPECT_EQ(Red(8, 16), step.leftLit ? 255u : 0u) << step.what;
        EXPECT_EQ(Red(56, 16), step.rightLit ? 255u : 0u) << step.what;
        GLint enabled = -1;
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled != 0, step.arrayOn) << step.what;
    }
    state->streams[kGFXStreamPosition] = {};
    // Deleting the buffer leaves no array reading it once the cache is reset.
    GFXDeviceGLES2::DestroyVertexBuffer(&vertexBuffer);
    GFXDeviceGLES2::DestroyIndexBuffer(&indexBuffer);
    state->Reset();
    state->Apply();
}
} // namespace
