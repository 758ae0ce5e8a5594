// The GLES2 back end on the headless window: the capability record and its report, the
// render states it sends, the texture units of a bound program, shader compiles and links
// with their uniform tables, the uniform upload and a drawn triangle.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGL.h"
#include "GLES2DeviceFixture.h"
#include "GLStateCalls.h"

namespace
{
// Compared with whole log lines, so its length must match the rule that the device logs.
const char *const kSeparator = "--------------------------------------------";

// The kernel's device on a headless 64 x 32 window, with its current render-state cache.
class GLES2Test : public GLES2DeviceFixture
{
  protected:
    // Asks GL itself rather than the render-state cache, so a check sees what really reached the
    // driver. There is room for one value: a name for which GL returns several, such as a
    // viewport, would write past it.
    static GLint Integer(GLenum name)
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
};

// Has no uniforms and takes positions as clip coordinates, so it links with any fragment shader
// that needs no varying.
const char *const kPassVertex = "attribute vec4 aPosition;\n"
                                "void main() { gl_Position = aPosition; }\n";
const char *const kPassFragment = "precision mediump float;\n"
                                  "void main() { gl_FragColor = vec4(1.0); }\n";

TEST_F(GLES2Test, CapabilitiesOfLlvmpipeAreReportedInOrder)
{
    // The report of a fresh Init.
    device->Shutdown();
    // Cleared after the shutdown, so that the lines examined below come from the new Init alone.
    log.Clear();
    ASSERT_TRUE(device->Init(0, 0, 64, 32, 0, 1, 0, 0, nullptr, 0, 0));
    const std::vector<std::string> lines = Lines(kLogRendering);
    // rfind(text, 0) == 0 is a prefix test. Lines logged ahead of the surface report are skipped,
    // and every later index is relative to the first surface line.
    size_t first = 0;
    while (first < lines.size() && lines[first].rfind("Surface R bits", 0) != 0)
        ++first;
    // If the surface line was not found, first equals the line count and this stops the test
    // before the iterators below run past the end.
    ASSERT_LT(first + 40, lines.size());
    const std::vector<std::string> surface(lines.begin() + first, lines.begin() + first + 7);
    EXPECT_EQ(surface, (std::vector<std::string>{"Surface R bits : 8", "Surface G bits : 8",
                                                 "Surface B bits : 8", "Surface A bits : 8",
                                                 "Surface Z bits : 16", "Surface S bits : 0", kSeparator}));
    const char *vendor = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
    EXPECT_EQ(lines[first + 7], std::string("GPU Vendor : ") + vendor);
    EXPECT_EQ(lines[first + 8], std::string("GPU Device : ") + device->caps.deviceName);
    EXPECT_EQ(lines[first + 9].rfind("GPU Driver : OpenGL ES 3.2 Mesa", 0), 0u) << lines[first + 9];
    EXPECT_EQ(lines[first + 10].rfind("GPU Language : ", 0), 0u);
    // Eight lines, offsets 11 to 18: a separator, six limits and another separator. The two sizes
    // that depend on the driver are taken from the capability record, so here the report is
    // checked against the record.
    const std::vector<std::string> limits(lines.begin() + first + 11, lines.begin() + first + 19);
    EXPECT_EQ(limits,
              (std::vector<std::string>{
                  kSeparator, "GPU Max Texture Units............... : 8",
                  "GPU Max Texture Size................ : " + std::to_string(device->caps.maxTextureSize),
                  "GPU Max Texture Anisotropy.......... : 16",
                  "GPU Max Point Size.................. : " + std::to_string(device->caps.maxPointSize),
                  "GPU Min Line Width.................. : 1.00",
                  "GPU Max Line Width.................. : 255.00", kSeparator}));
    // The uniform limits depend on the driver, so of offsets 19 to 22 only the first is checked,
    // and only by its label; the separator at 23 proves that there are four of them.
    EXPECT_EQ(lines[first + 19].rfind("GPU Max Vertex Shader Uniforms...... : ", 0), 0u);
    EXPECT_EQ(lines[first + 23], kSeparator);
    EXPECT_EQ(lines[first + 24], "GLES2 Extensions :");
    // One line per extension, as GL lists them, then the separator.
    std::string extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    // Walks GL's space-separated list in step with the log. For "A B " the spaces at 1 and 3 yield
    // "A" and "B", then start is 4, the text's size, and the loop ends. An empty run between two
    // spaces expects no line.
    size_t at = first + 25, count = 0;
    for (size_t start = 0; start < extensions.size();)
    {
        size_t end = extensions.find(' ', start);
        if (end == std::string::npos)
            end = extensions.size();
        if (end > start)
        {
            // Must be an ASSERT: the next statement indexes the log and moves on, so a report that
            // is too short has to end the test here.
            ASSERT_LT(at, lines.size());
            EXPECT_EQ(lines[at++], "    " + extensions.substr(start, end - start));
            ++count;
        }
        start = end + 1;
    }
    // Without a lower bound, an empty extension list would pass the loop with nothing compared.
    EXPECT_GT(count, 20u);
    EXPECT_EQ(lines[at], kSeparator);

    // What follows from them.
    const GFXDeviceCaps &caps = device->caps;
    // The Mesa vendor text names none of the known vendors, and 0 is the code for that. The buffer
    // and polygon-offset expectations for this device follow from it.
    EXPECT_EQ(caps.gpuVendor, 0u) << vendor;
    EXPECT_EQ(caps.hasStencil, 0);
    EXPECT_EQ(caps.maxTextureUnits, 8u) << "llvmpipe's 32 units are capped";
    EXPECT_EQ(caps.maxCombinedTextureUnits, 8u);
    EXPECT_EQ(caps.maxAnisotropy, 16u);
    EXPECT_EQ(caps.depthOffsetBias, 0.0f);
    EXPECT_TRUE(caps.hasS3TC && caps.hasETC1 && caps.hasBGRA8888 && caps.hasDepthTextures);
    EXPECT_FALSE(caps.hasPVRTC || caps.hasPalettedTextures);
    EXPECT_TRUE(caps.vertexPrograms && caps.fragmentPrograms && caps.linkedPrograms && caps.noGpuSkinning);
    EXPECT_TRUE(device->useVertexPrograms && device->useFragmentPrograms);
    EXPECT_EQ(caps.programLimitC, 20u);
    EXPECT_EQ(caps.deviceName[63], '\0');
    // Dynamic buffers stay in client memory on vendor 0; static ones get a GL buffer.
    u32 name = 0;
    // The argument after the size 64 picks dynamic (1) or static (0). False here means that no GL
    // buffer was made, and the name must stay 0 so that a caller can tell client memory from a GL
    // buffer.
    EXPECT_FALSE(device->CreateVertexBuffer(&name, 12, 64, 1, 0));
    EXPECT_FALSE(device->CreateIndexBuffer(&name, 2, 64, 1, 0));
    EXPECT_EQ(name, 0u);
    EXPECT_TRUE(device->CreateVertexBuffer(&name, 12, 64, 0, 0));
    device->DestroyVertexBuffer(&name);
    // The default texture, material and quad buffer exist.
    EXPECT_NE(device->defaultTexture, nullptr);
    EXPECT_NE(device->defaultMaterial, nullptr);
    EXPECT_NE(device->quadVertexBuffer, nullptr);
}

TEST(GLES2VendorCodes, FirstNameInTheVendorTextWins)
{
    // Several vendors share a code: ATI, AMD and Qualcomm have 2, Imagination and QNX have 10, so
    // whatever is chosen by code applies to the whole group. A text naming two vendors still gets
    // one code: "NVIDIA on ARM" gives 7, not 14. Unknown and null texts give 0.
    const struct
    {
        const char *text;
        u32 code;
    } cases[] = {{"NVIDIA Corporation", 7},
                 {"ATI Technologies", 2},
                 {"Advanced Micro Devices (AMD)", 2},
                 {"Qualcomm", 2},
                 {"ARM", 14},
                 {"Imagination Technologies", 10},
                 {"Samsung Electronics", 12},
                 {"Broadcom", 13},
                 {"QNX Software Systems", 10},
                 {"Mesa/X.org", 0},
                 {nullptr, 0},
                 {"NVIDIA on ARM", 7}};
    for (const auto &c : cases)
        EXPECT_EQ(GFXDeviceGLES2::GetVendorCode(c.text), c.code) << (c.text ? c.text : "null");
}

TEST_F(GLES2Test, ExtensionNamesMatchAsSubstrings)
{
    EXPECT_TRUE(GFXDeviceGL::HasExtension("GL_OES_depth_texture"));
    // The match cannot tell a name from a longer one that begins with it, so a caller has to pass
    // a name that is not the start of some other extension.
    EXPECT_TRUE(GFXDeviceGL::HasExtension("GL_OES_depth")) << "a prefix of a longer name counts";
    EXPECT_FALSE(GFXDeviceGL::HasExtension("GL_IMG_texture_compression_pvrtc"));
    EXPECT_FALSE(GFXDeviceGL::HasExtension(nullptr));
}

TEST_F(GLES2Test, TheFirstApplySendsEveryStateAndLaterOnesOnlyTheDirty)
{
    GLStateCalls calls;
    // Reset makes every state dirty, which is why the Apply after it must send even values that GL
    // already holds by default.
    state->Reset();
    state->Apply();
    // The recorder writes GL enums in hex: 0x203 is GL_LEQUAL, 0x405 GL_BACK, 0xbe2 GL_BLEND,
    // 0xb44 GL_CULL_FACE, 0xb71 GL_DEPTH_TEST, 0x8037 GL_POLYGON_OFFSET_FILL and 0xc11
    // GL_SCISSOR_TEST.
    for (const char *call : {"glDepthMask(0)", "glDepthFunc(0x203)", "glCullFace(0x405)", "glDisable(0xbe2)",
                             "glBlendFunc(0x302, 0x303)", "glColorMask(1, 1, 1, 1)", "glDisable(0xb44)",
                             "glDisable(0xb71)", "glDisable(0x8037)", "glPolygonOffset(0, 0)",
                             "glViewport(0, 0, 0, 0)", "glScissor(0, 0, 0, 0)", "glEnable(0xc11)"})
        EXPECT_TRUE(calls.Has(call)) << call;
    EXPECT_EQ(calls.Count("glStencil"), 0u) << "no stencil bits: no stencil call";
    // 0xb90 is GL_STENCIL_TEST. It needs its own check because the name glDisable is not covered
    // by the count of calls that start with glStencil.
    EXPECT_EQ(calls.Count("glDisable(0xb90)"), 0u);
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_FALSE);

    // Nothing changed: nothing sent.
    calls.Clear();
    state->Apply();
    EXPECT_TRUE(calls.Calls().empty());
    // One change: one call.
    state->Set(&GFXRenderStates::blendEnable, 1u);
    // Depth testing is off already after Reset. Setting a state to the value it holds must not
    // make it dirty, so only the blend change shows up in the recorded calls.
    state->Set(&GFXRenderStates::depthTestEnable, 0u);
    state->Apply();
    EXPECT_EQ(calls.Calls(), std::vector<std::string>{"glEnable(0xbe2)"});
    // The stencil states stay dirty-free in the cache while never reaching GL.
    calls.Clear();
    state->Set(&GFXRenderStates::stencilEnable, 1u);
    // Bit 17 stands for stencilEnable. Apply clears it although the device has no stencil bits and
    // sends nothing; otherwise the cache would look dirty at every later Apply.
    EXPECT_NE(state->dirtyFlags & (1u << 17), 0u);
    state->Apply();
    EXPECT_TRUE(calls.Calls().empty());
    EXPECT_EQ(state->dirtyFlags, 0u);
}

TEST_F(GLES2Test, StateValuesAreTranslatedOrLeftUnsent)
{
    GLStateCalls calls;
    state->Reset();
    // Flushes the defaults, so that the calls recorded further down belong to the changes made
    // here.
    state->Apply();
    // A source factor of source colour is no source factor GL has: zero.
    state->Set(&GFXRenderStates::blendSrc, u32(kGFXBlendSrcColor));
    state->Set(&GFXRenderStates::blendDst, u32(kGFXBlendInvSrcColor));
    // Less is not sent at all: GL keeps less-or-equal.
    state->Set(&GFXRenderStates::depthFunc, u32(kGFXCompareLess));
    state->Set(&GFXRenderStates::cullFace, u32(kGFXCullFront));
    // One bit per channel, red lowest: 5 is binary 0101, so red and blue are written and green and
    // alpha are not, which GL reports as {1, 0, 1, 0}.
    state->Set(&GFXRenderStates::colorWriteMask, 5u);
    calls.Clear();
    state->Apply();
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_ZERO);
    EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_COLOR);
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(calls.Count("glDepthFunc"), 0u);
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{1, 0, 1, 0}));

    // The polygon offset by vendor: AMD (2) (v, 0), Imagination (10) (0, 0), others (v, v).
    const struct
    {
        u32 vendor;
        float factor, units;
    } offsets[] = {{2, 3.0f, 0.0f}, {10, 0.0f, 0.0f}, {0, 3.0f, 3.0f}, {7, 3.0f, 3.0f}};
    for (const auto &o : offsets)
    {
        device->caps.gpuVendor = o.vendor;
        // Going through 0 makes the following 3 a real change. Without this step the cache would
        // hold 3 from the previous vendor, the Set would leave nothing dirty, and GL would keep
        // the offset computed for that vendor.
        state->Set(&GFXRenderStates::polygonOffset, 0.0f);
        state->Apply();
        state->Set(&GFXRenderStates::polygonOffset, 3.0f);
        state->Apply();
        // Starts at -1, which no row expects, so a query that wrote nothing could not pass.
        GLfloat factor = -1.0f, units = -1.0f;
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
        EXPECT_EQ(factor, o.factor) << o.vendor;
        EXPECT_EQ(units, o.units) << o.vendor;
    }
    // Back to the code that Init found, since the stencil part below and the fixture go on using
    // the same device.
    device->caps.gpuVendor = 0;

    // A device with stencil bits sends the stencil states, translated.
    device->caps.hasStencil = 1;
    calls.Clear();
    state->Set(&GFXRenderStates::stencilEnable, 1u);
    state->Set(&GFXRenderStates::stencilFunc, u32(kGFXCompareNotEqual));
    state->Set(&GFXRenderStates::stencilRef, 3u);
    state->Set(&GFXRenderStates::stencilPassOp, u32(kGFXStencilReplace));
    state->Set(&GFXRenderStates::stencilFailOp, u32(kGFXStencilZero));
    state->Apply();
    // Five states travel in three calls: function and reference share glStencilFunc, and the
    // operations share glStencilOp. Its arguments are stencil fail, depth fail and pass: 0x0 is
    // GL_ZERO, 0x1e00 is GL_KEEP for the one left at its default, and 0x1e01 is GL_REPLACE.
    EXPECT_EQ(calls.Calls(),
              (std::vector<std::string>{"glEnable(0xb90)", "glStencilFunc(0x205, 3, 0xffffffff)",
                                        "glStencilOp(0x0, 0x1e00, 0x1e01)"}));
    device->caps.hasStencil = 0;
}

TEST_F(GLES2Test, AColourClearLeavesTheMaskDirtyForTheNextApply)
{
    state->Reset();
    state->Apply();
    GLStateCalls calls;
    // The last four arguments are the channels to clear, here all but alpha. glClear obeys GL's
    // colour mask, so the clear has to send a mask of its own, which then differs from the one the
    // cache holds.
    state->Clear(true, false, false, 0x000000FF, true, true, true, false);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[3], GL_FALSE);
    // Bit 7 stands for the colour write mask. If the clear left it unset, the next Apply would
    // take GL to be up to date and later draws would go on without writing alpha.
    EXPECT_NE(state->dirtyFlags & (1u << 7), 0u);
    calls.Clear();
    state->Apply();
    EXPECT_EQ(calls.Calls(), std::vector<std::string>{"glColorMask(1, 1, 1, 1)"});
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[3], GL_TRUE);
}

TEST_F(GLES2Test, ABoundProgramGetsEachUnitsTextureAndSampler)
{
    const char *fragment = "precision mediump float;\n"
                           "uniform sampler2D uFPTexture0;\n"
                           "uniform sampler2D uFPTexture2;\n"
                           "void main() { gl_FragColor = texture2D(uFPTexture0, vec2(0.5)) + "
                           "texture2D(uFPTexture2, vec2(0.5)); }\n";
    GFXLinkedProgram *linked = Link(kPassVertex, fragment);
    ASSERT_NE(linked, nullptr);
    // samplerLocations is indexed by the digit in uFPTextureN; a unit that the program does not
    // sample keeps -1.
    EXPECT_GE(linked->samplerLocations[0], 0);
    EXPECT_EQ(linked->samplerLocations[1], -1);
    EXPECT_GE(linked->samplerLocations[2], 0);
    GLuint textures[2];
    glGenTextures(2, textures);
    for (GLuint texture : textures)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    state->Reset();
    state->Apply();
    Bind(linked);
    // The texture name is written straight into the stage, while the sampler states go through
    // SetStage, which records them as changed. Going by the parameters read back below, 20
    // mirrors, 22 clamps to the edge, and 30 with 28 filters linearly within and between mip
    // levels.
    state->stages[0].texture = textures[0];
    state->SetStage(0, &GFXStageStates::addressU, 20u);
    state->SetStage(0, &GFXStageStates::addressV, 22u);
    state->SetStage(0, &GFXStageStates::filter, 30u);
    state->SetStage(0, &GFXStageStates::mipFilter, 28u);
    state->SetStage(0, &GFXStageStates::maxAnisotropy, 4u);
    // Unit 2: nearest with nearest mip-maps; an unknown wrap sends nothing.
    state->stages[2].texture = textures[1];
    // Wrap 7 has no GL counterpart. The texture is new, so GL_REPEAT read back later shows that no
    // parameter was sent for it.
    state->SetStage(2, &GFXStageStates::addressU, 7u);
    state->SetStage(2, &GFXStageStates::filter, 29u);
    state->SetStage(2, &GFXStageStates::mipFilter, 24u);
    GLStateCalls calls;
    state->Apply();
    EXPECT_EQ(calls.Count("glUseProgram(" + std::to_string(linked->program) + ")"), 1u);
    // All 8 units are bound although only two have a texture, so a unit cannot keep a texture from
    // an earlier program. Sampler uniforms, by contrast, are sent only for the two units that the
    // program samples.
    EXPECT_EQ(calls.Count("glBindTexture("), 8u) << "each of the 8 units";
    EXPECT_EQ(calls.Count("glUniform1i("), 2u);
    EXPECT_TRUE(calls.Has("glUniform1i(" + std::to_string(linked->samplerLocations[2]) + ", 2)"));
    // 0x84c0 is GL_TEXTURE0. Ending on unit 0 matters to code that calls glBindTexture without
    // choosing a unit, as the lambda below does.
    EXPECT_EQ(calls.Calls().back(), "glActiveTexture(0x84c0)");
    EXPECT_EQ(state->stageCount, 0u);

    // Texture parameters belong to the texture object, so it can be bound anew to read them. This
    // rebinds unit 0 without the cache knowing, which is harmless only because no Apply follows.
    const auto parameter = [](GLuint texture, GLenum name)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    };
    EXPECT_EQ(parameter(textures[0], GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
    EXPECT_EQ(parameter(textures[0], GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameter(textures[0], GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(textures[0], GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(parameter(textures[0], GL_TEXTURE_MAX_ANISOTROPY_EXT), 4);
    EXPECT_EQ(parameter(textures[1], GL_TEXTURE_WRAP_S), GL_REPEAT) << "GL's default stays";
    EXPECT_EQ(parameter(textures[1], GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(textures[1], GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    GLint unit = -1;
    glGetUniformiv(linked->program, linked->samplerLocations[2], &unit);
    EXPECT_EQ(unit, 2);
    glDeleteTextures(2, textures);
}

TEST_F(GLES2Test, CompilesCountAndFailuresReportTheCompilerLog)
{
    GFXShaderEntry entry = {0, 0};
    // The fixture's device may have compiled shaders during Init, so the counter is compared with
    // this starting value instead of 0.
    const u32 compiled = device->frameStatistics.compiledShaders;
    ASSERT_TRUE(device->CompileVertexShader(entry, kPassVertex));
    EXPECT_GT(entry.shader, 0);
    EXPECT_EQ(entry.reserved, 0u);
    EXPECT_TRUE(glIsShader(GLuint(entry.shader)));
    EXPECT_EQ(device->frameStatistics.compiledShaders, compiled + 1);
    EXPECT_GE(device->frameStatistics.shaderCompileTime, 0.0f);
    EXPECT_TRUE(device->DestroyVertexShader(u32(entry.shader)));
    EXPECT_FALSE(device->DestroyVertexShader(0));

    // -1 leaves the length that GL reports; any other number is returned in its place. A length of
    // 1 is only the terminating NUL, 0 is no log, and the negative and the huge value must not be
    // used as a buffer size. In all these cases the compile still fails, but without a warning.
    const struct
    {
        bool fragment;
        int logLength;
        const char *prefix;
    } failures[] = {{false, -1, "Error compiling vertex shader : "},
                    {true, -1, "Error compiling fragment shader : "},
                    {false, 1, nullptr},
                    {true, 0, nullptr},
                    {false, -5, nullptr},
                    {true, 0x7FFFFFFF, nullptr}};
    for (const auto &f : failures)
    {
        log.Clear();
        GLStateCalls calls;
        GLStateCalls::SetInfoLogLength(f.logLength);
        GFXShaderEntry failed = {0, 0};
        // Takes the shader name just before the failing compile, so that the compile's own shader
        // should get the next one. This relies on the driver handing out names in sequence.
        const GLuint before = glCreateShader(GL_VERTEX_SHADER);
        EXPECT_FALSE(f.fragment ? device->CompileFragmentShader(failed, "not a shader")
                                : device->CompileVertexShader(failed, "not a shader"));
        EXPECT_EQ(failed.shader, 0);
        EXPECT_FALSE(glIsShader(before + 1)) << "the failed shader is deleted";
        glDeleteShader(before);
        if (f.prefix)
        {
            ASSERT_EQ(log.warnings.size(), 1u);
            EXPECT_EQ(log.warnings[0].rfind(f.prefix, 0), 0u) << log.warnings[0];
            // A few characters more than the prefix are required, so a warning that holds the
            // prefix alone does not pass.
            EXPECT_GT(log.warnings[0].size(), std::strlen(f.prefix) + 3) << "with the compiler's log";
        }
        else
            EXPECT_TRUE(log.warnings.empty()) << f.logLength;
    }
    // Only the one good compile was counted; the six failures left the counter as it was.
    EXPECT_EQ(device->frameStatistics.compiledShaders, compiled + 1);
}

TEST_F(GLES2Test, UniformTablesNameEveryIndex)
{
    // Indices follow from the layout: texture generation is 12 + 4 * row + stage, so stage 3 row 3
    // is 27, and texture matrices are 28 + 4 * row + stage. Vertex light n starts at 40 + 4n and
    // fragment light n at 15 + 4n, with the position at offset 3: light 5 gives 63, light 31 gives
    // 142. Each name is looked up in both tables and must be missing from the other one.
    const struct
    {
        const char *name;
        s32 vertex, fragment;
    } names[] = {{"uVPModelViewRow0", 0, -1},
                 {"uVPModelViewITRow2", 6, -1},
                 {"uVPModelViewProjRow3", 10, -1},
                 {"uVPModelMatrixRow1", 11, -1},
                 {"uVPTexGen1Row0", 13, -1},
                 {"uVPTexGen3Row3", 27, -1},
                 {"uVPTexMod1Row0", 29, -1},
                 {"uVPTexMod0Row1", 32, -1},
                 {"uVPShininess", 38, -1},
                 {"uVPLight0Dir", 40, -1},
                 {"uVPLight5Pos", 63, -1},
                 {"uVPCustom7", 71, -1},
                 {"uVPSkinMatrices", 72, -1},
                 {"uFPEffectParams", -1, 0},
                 {"uFPFresnel", -1, 4},
                 {"uFPCustom9", -1, 14},
                 {"uFPLight1Dir", -1, 19},
                 {"uFPLight31Pos", -1, 142},
                 {"uFPTexture0", -1, -1},
                 {"", -1, -1},
                 {nullptr, -1, -1}};
    for (const auto &n : names)
    {
        EXPECT_EQ(GFXDevice::FindVertexUniform(n.name), n.vertex) << (n.name ? n.name : "null");
        EXPECT_EQ(GFXDevice::FindFragmentUniform(n.name), n.fragment) << (n.name ? n.name : "null");
    }
    EXPECT_EQ(GFXDevice::FindSamplerUniform("uFPTexture7"), 7u);
    EXPECT_EQ(GFXDevice::FindSamplerUniform("uFPTexture0"), 0u);
    // The result is unsigned, so "not found" is all ones. Only the digits 0 to 7 name a unit.
    EXPECT_EQ(GFXDevice::FindSamplerUniform("uFPTexture8"), 0xFFFFFFFFu);
}

TEST_F(GLES2Test, LinksBindTheAttributeLocationsAndFillTheTables)
{
    // Every attribute feeds an output because GL drops unused ones, and glGetAttribLocation would
    // then return -1 for them whatever location had been bound.
    const char *vertex =
        "attribute vec4 aPosition; attribute vec3 aNormal; attribute vec4 aColor;\n"
        "attribute vec4 aTangent; attribute vec2 aLmpCoord; attribute vec2 aTexCoord0;\n"
        "attribute vec2 aTexCoord1; attribute vec4 aWeight; attribute vec4 aMatrix;\n"
        "uniform vec4 uVPLight5Pos;\n"
        "varying vec4 vColor;\n"
        "void main() { gl_Position = aPosition + uVPLight5Pos; vColor = aColor + aTangent + aWeight\n"
        "  + aMatrix + vec4(aNormal, 0.0) + vec4(aLmpCoord, aTexCoord0 + aTexCoord1); }\n";
    const char *fragment =
        "precision mediump float; varying vec4 vColor;\n"
        "uniform vec4 uFPLight31Pos; uniform sampler2D uFPTexture7;\n"
        "void main() { gl_FragColor = vColor + uFPLight31Pos + texture2D(uFPTexture7, vec2(0.0)); }\n";
    log.Clear();
    const u32 linkedBefore = device->frameStatistics.linkedShaders;
    // The vertex key comes third and the fragment key fourth, but the log line prints the fragment
    // key first.
    GFXLinkedProgram *linked = Link(vertex, fragment, 0x0000000500000408ull, 0x0000000100000101ull);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(device->frameStatistics.linkedShaders, linkedBefore + 1);
    const char *const names[9] = {"aPosition",  "aNormal",    "aColor",  "aTangent", "aLmpCoord",
                                  "aTexCoord0", "aTexCoord1", "aWeight", "aMatrix"};
    // The position in the names array is the expected location. Locations only take effect at link
    // time, so they have to be bound before the program is linked.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(glGetAttribLocation(linked->program, names[i]), i) << names[i];
    EXPECT_TRUE(log.Logged(kLogRendering, "Created generic linked program " +
                                              std::to_string(linked->program) +
                                              " : 0x0000000100000101 - 0x0000000500000408 (3 uniforms)"));
    // The tables start out as -1 and only active uniforms are filled in, so exactly one entry of
    // each is set: 63 for light 5's position, 142 for fragment light 31's position and 7 for the
    // sampler.
    for (u32 i = 0; i < 96; ++i)
        EXPECT_EQ(linked->vertexUniformLocations[i] >= 0, i == 63) << i;
    for (u32 i = 0; i < 192; ++i)
        EXPECT_EQ(linked->fragmentUniformLocations[i] >= 0, i == 142) << i;
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(linked->samplerLocations[i] >= 0, i == 7) << i;

    // A special link binds only position, normal, colour and the two coordinate sets.
    GFXShaderEntry v = {0, 0}, f = {0, 0};
    ASSERT_TRUE(device->CompileVertexShader(v, vertex));
    ASSERT_TRUE(device->CompileFragmentShader(f, fragment));
    // A special link looks its shaders up by key in caches of their own, so both must be added
    // before the link: vertex key 7, fragment key 60 (0x3c in the log).
    device->specialVertexPrograms.Add(7, v);
    device->specialFragmentPrograms.Add(60, f);
    log.Clear();
    ASSERT_TRUE(device->LinkSpecialProgram({7, 60}));
    EXPECT_EQ(device->frameStatistics.linkedShaders, linkedBefore + 1) << "special links are not counted";
    const GFXLinkedProgram *special = device->specialLinkedPrograms.Find({7, 60});
    ASSERT_NE(special, nullptr);
    EXPECT_TRUE(log.Logged(kLogRendering, "Created special linked program " +
                                              std::to_string(special->program) +
                                              " : 0x000000000000003c - 0x0000000000000007 (3 uniforms)"));
    // The other four attributes are active too, but GL picks their locations, so nothing can be
    // expected of them.
    for (int i : {0, 1, 2, 5, 6})
        EXPECT_EQ(glGetAttribLocation(special->program, names[i]), i) << names[i];
    // Linked already: true at once, nothing new.
    log.Clear();
    EXPECT_TRUE(device->LinkSpecialProgram({7, 60}));
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(device->specialLinkedPrograms.GetCount(), 1u);
}

TEST_F(GLES2Test, LinksThatCannotBeMadeLeaveNoEntry)
{
    GFXShaderEntry vertex = {0, 0}, fragment = {0, 0};
    ASSERT_TRUE(device->CompileVertexShader(vertex, kPassVertex));
    // The fragment program reads a varying that the vertex program never writes.
    ASSERT_TRUE(device->CompileFragmentShader(
        fragment,
        "precision mediump float; varying vec4 vMissing; void main() { gl_FragColor = vMissing; }\n"));
    device->genericVertexPrograms.Add(1, vertex);
    device->genericFragmentPrograms.Add(2, fragment);
    // A shader value of -1 is how a cache remembers a program that could not be made; a link must
    // turn it down just as it does a missing key.
    device->genericFragmentPrograms.Add(3, {-1, 0});
    log.Clear();
    // Missing or failed programs fail quietly.
    EXPECT_FALSE(device->LinkGenericProgram({1, 9}));
    EXPECT_FALSE(device->LinkGenericProgram({9, 2}));
    EXPECT_FALSE(device->LinkGenericProgram({1, 3}));
    EXPECT_FALSE(device->LinkSpecialProgram({1, 2})) << "the special caches are empty";
    EXPECT_TRUE(log.warnings.empty());
    // GL's refusal is logged once for the pair, however often a draw asks again.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(device->LinkGenericProgram({1, 2}));
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(log.warnings[0].rfind("Error linking program : ", 0), 0u) << log.warnings[0];
    // The refused pair is not stored among the linked programs, so a lookup there cannot return a
    // record without a program.
    EXPECT_EQ(device->genericLinkedPrograms.GetCount(), 0u);
    // Once the shaders are destroyed the pair reports again.
    device->DestroyAllShaders();
    ASSERT_TRUE(device->CompileVertexShader(vertex, kPassVertex));
    ASSERT_TRUE(device->CompileFragmentShader(
        fragment,
        "precision mediump float; varying vec4 vMissing; void main() { gl_FragColor = vMissing; }\n"));
    device->genericVertexPrograms.Add(1, vertex);
    device->genericFragmentPrograms.Add(2, fragment);
    EXPECT_FALSE(device->LinkGenericProgram({1, 2}));
    EXPECT_EQ(log.warnings.size(), 2u);
}

TEST_F(GLES2Test, LinkedRecordsKeepTheirAddressesWhenOthersAreAdded)
{
    // Vertex key 1, fragment key 5. The pointer is kept across two more links, as a caller holding
    // a record would do.
    GFXLinkedProgram *later = Link(kPassVertex, kPassFragment, 1, 5);
    ASSERT_NE(later, nullptr);
    const u32 program = later->program;
    // Pairs that order before it.
    ASSERT_NE(Link(kPassVertex, kPassFragment, 2, 1), nullptr);
    ASSERT_NE(Link(kPassVertex, kPassFragment, 3, 2), nullptr);
    EXPECT_EQ(device->genericLinkedPrograms.Find({1, 5}), later);
    EXPECT_EQ(later->program, program);
    // Keys are sorted by fragment key first: 1, 2, 5. The pair {1, 5} was added first and ends up
    // last, so its key has moved while its record stayed where it was.
    EXPECT_EQ(device->genericLinkedPrograms.keys.items[2].fragmentKey, 5u);
}

// The rows of a column-major product a x b, computed plainly.
void Multiply(const float *a, const float *b, float *out)
{
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            // Element (r, c) is at 4 * c + r. With the view and model used below, out[12] is 1 * 3
            // + 1 * 1 = 4: the model's x shift plus the view's. out must not overlap a or b, as
            // both are still read after the first write.
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = sum;
        }
    }
}

// The ASSERT returns from this helper only: it keeps a short vector from being read past its end,
// while the calling test goes on. The tolerance is absolute, so it suits values of about the size
// used here.
void ExpectNear(const std::vector<float> &actual, std::vector<float> expected, const char *what)
{
    ASSERT_EQ(actual.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}

// GL drops uniforms that do not affect the output, and their locations would be -1. Adding them
// scaled by 1e-20 keeps them active while the colour stays that of uVPEmissive. Positions are
// transformed by dot products, so the matrices must arrive as rows.
const char *const kUploadVertex =
    "attribute vec4 aPosition;\n"
    "uniform vec4 uVPModelViewProjRow0, uVPModelViewProjRow1, uVPModelViewProjRow2, uVPModelViewProjRow3;\n"
    "uniform vec4 uVPModelViewRow0, uVPModelViewRow1, uVPModelViewRow2, uVPModelViewRow3;\n"
    "uniform vec4 uVPModelViewITRow0, uVPModelViewITRow1, uVPModelViewITRow2;\n"
    "uniform vec4 uVPEmissive, uVPSpecular, uVPShininess, uVPCustom0, uVPLight0Dir, uVPLight0Half;\n"
    "uniform vec4 uVPLight0Color, uVPLight1Pos, uVPLight1Color, uVPTexGen1Row2, uVPTexMod2Row1;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "  gl_Position = vec4(dot(uVPModelViewProjRow0, aPosition), dot(uVPModelViewProjRow1, aPosition),\n"
    "                     dot(uVPModelViewProjRow2, aPosition), dot(uVPModelViewProjRow3, aPosition));\n"
    "  vec4 rest = uVPModelViewRow0 + uVPModelViewRow1 + uVPModelViewRow2 + uVPModelViewRow3\n"
    "    + uVPModelViewITRow0 + uVPModelViewITRow1 + uVPModelViewITRow2 + uVPSpecular + uVPShininess\n"
    "    + uVPCustom0 + uVPLight0Dir + uVPLight0Half + uVPLight0Color + uVPLight1Pos + uVPLight1Color\n"
    "    + uVPTexGen1Row2 + uVPTexMod2Row1;\n"
    "  vColor = uVPEmissive + 1e-20 * rest;\n"
    "}\n";
// Uses the same 1e-20 scaling to keep three fragment uniforms active without a visible effect.
const char *const kUploadFragment =
    "precision highp float; varying vec4 vColor;\n"
    "uniform vec4 uFPLight1Dir, uFPAlphaParams, uFPCustom0;\n"
    "void main() { gl_FragColor = vColor + 1e-20 * (uFPLight1Dir + uFPAlphaParams + uFPCustom0); }\n";

TEST_F(GLES2Test, TheUploadSendsTheMatricesMaterialAndLightsItComputes)
{
    GFXLinkedProgram *linked = Link(kUploadVertex, kUploadFragment);
    ASSERT_NE(linked, nullptr);
    state->Reset();
    Bind(linked);
    // View: a translation. Model: a quarter turn about z, scaled by 2, then moved.
    state->viewMatrix.SetIdentity();
    state->viewMatrix.m[12] = 1.0f;
    state->viewMatrix.m[13] = -2.0f;
    state->viewMatrix.m[14] = -5.0f;
    state->modelMatrix.SetIdentity();
    const float rotation[3][3] = {{0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int r = 0; r < 3; ++r)
    {
        // Stores the row-by-row table in column-major order: rotation[0][1] = -1 lands in m[4] as
        // -2.
        for (int c = 0; c < 3; ++c)
            state->modelMatrix.m[4 * c + r] = 2.0f * rotation[r][c];
    }
    state->modelMatrix.m[12] = 3.0f;
    state->projectionMatrix.SetIdentity();
    state->projectionMatrix.m[0] = 0.5f;
    // Puts -z into w, which makes the projection differ from a plain scale and shift, so a wrong
    // multiplication order or a missed row shows up.
    state->projectionMatrix.m[11] = -1.0f;
    state->projectionMatrix.m[14] = -0.25f;
    state->Set(&GFXRenderStates::emissiveColor, 0x336699FFu);
    state->Set(&GFXRenderStates::specularColor, 0xFF800000u);
    state->Set(&GFXRenderStates::shininess, 40u);
    state->Set(&GFXRenderStates::diffuseColor, 0x80FF40FFu);
    state->Set(&GFXRenderStates::lightingEnable, 1u);
    state->directionalLights.Add({0xFFFFFFFFu, {0.0f, 0.0f, -2.0f}});
    // The last field, 7.5, must arrive in w of both the light's position and its colour. The
    // position is moved by the view alone: (1, 1, 1) + (1, -2, -5) = (2, -1, -4).
    state->pointLights.Add({0xFF000080u, {1.0f, 1.0f, 1.0f}, 7.5f});
    state->UploadUniforms();

    // The expected matrices are worked out on plain arrays with Multiply, so they do not depend on
    // the math that the upload itself uses.
    float view[16], model[16], projection[16], modelView[16], mvp[16];
    std::memcpy(view, state->viewMatrix.m, sizeof(view));
    std::memcpy(model, state->modelMatrix.m, sizeof(model));
    std::memcpy(projection, state->projectionMatrix.m, sizeof(projection));
    Multiply(view, model, modelView);
    Multiply(projection, modelView, mvp);
    const s32 *v = linked->vertexUniformLocations;
    for (int r = 0; r < 4; ++r)
    {
        // Row r of a column-major matrix has its elements 4 apart: r, r + 4, r + 8, r + 12.
        ExpectNear(Uniform(linked, v[7 + r]), {mvp[r], mvp[r + 4], mvp[r + 8], mvp[r + 12]},
                   "model-view-projection");
        ExpectNear(Uniform(linked, v[r]),
                   {modelView[r], modelView[r + 4], modelView[r + 8], modelView[r + 12]}, "model-view");
    }
    // The inverse transpose of 2R (plus a translation) has the rows of R / 2 and w 0.
    for (int r = 0; r < 3; ++r)
        ExpectNear(Uniform(linked, v[4 + r]),
                   {rotation[r][0] / 2, rotation[r][1] / 2, rotation[r][2] / 2, 0.0f}, "inverse transpose");
    ExpectNear(Uniform(linked, v[37]), {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f}, "emissive");
    // The specular colour's alpha byte is not sent: w carries the shininess instead.
    ExpectNear(Uniform(linked, v[39]), {1.0f, 0x80 / 255.0f, 0.0f, 40.0f}, "specular");
    ExpectNear(Uniform(linked, v[38]), {40.0f, 0.0f, 0.0f, 0.0f}, "shininess");
    // The view only moves: the eye-space direction is (0, 0, -1) normalised.
    ExpectNear(Uniform(linked, v[40]), {0.0f, 0.0f, 1.0f, 0.0f}, "light 0 direction");
    ExpectNear(Uniform(linked, v[41]), {0.0f, 0.0f, 1.0f, 0.0f}, "light 0 half vector");
    // Light colours are multiplied by the diffuse colour before the upload: white times 0x80FF40
    // is 0x80FF40. The red point light, 0xFF0000, keeps only the red part, 0x80 / 255.
    ExpectNear(Uniform(linked, v[42]), {0x80 / 255.0f, 1.0f, 0x40 / 255.0f, 0.0f}, "light 0 colour");
    // The point light is light 1 after the one directional light.
    ExpectNear(Uniform(linked, v[47]), {2.0f, -1.0f, -4.0f, 7.5f}, "light 1 position");
    ExpectNear(Uniform(linked, v[46]), {0x80 / 255.0f, 0.0f, 0.0f, 7.5f}, "light 1 colour");
}

TEST_F(GLES2Test, TheUploadSendsOnlyWrittenSlotsToTheirUniforms)
{
    GFXLinkedProgram *linked = Link(kUploadVertex, kUploadFragment);
    ASSERT_NE(linked, nullptr);
    state->Reset();
    Bind(linked);
    const s32 *v = linked->vertexUniformLocations;
    const s32 *f = linked->fragmentUniformLocations;
    // Stage 1's generation rows and stage 2's texture matrix.
    state->SetStage(1, &GFXStageStates::texGenMode, 35u);
    for (int i = 0; i < 16; ++i)
        state->stages[1].texGenMatrix.m[i] = float(i);
    state->SetStage(2, &GFXStageStates::textureMatrixEnable, 1u);
    state->stages[2].textureMatrix.SetIdentity();
    state->stages[2].textureMatrix.m[13] = 0.75f;
    // The first argument is the slot that stores the value, the second the uniform index that it
    // is meant for; the two are independent.
    state->SetProgramConstant(3, 64, 1.0f, 2.0f, 3.0f, 4.0f);
    // Tagged with a light's direction: the vertex side never sends it from a slot.
    state->SetProgramConstant(4, 40, 9.0f, 9.0f, 9.0f, 9.0f);
    state->SetFragmentConstant(5, 19, 0.5f, 0.25f, 0.125f, 1.0f);
    // Slot 0 supplies the last three components of the alpha parameters; x is replaced by the
    // alpha reference, so the uniform becomes (0.375, 7, 0, 0).
    state->SetFragmentConstant(0, 2, 0.0f, 7.0f, 0.0f, 0.0f);
    state->Set(&GFXRenderStates::alphaRef, 0.375f);
    // Both ranges are half-open: slots 3 and 4 give 3 to 5, and the indices 64 and 40 give 40 to
    // 65.
    EXPECT_EQ(state->vertexConstants.dirtyFirst, 3u);
    EXPECT_EQ(state->vertexConstants.dirtyEnd, 5u);
    EXPECT_EQ(state->vertexConstants.indexFirst, 40u);
    EXPECT_EQ(state->vertexConstants.indexEnd, 65u);
    GLStateCalls calls;
    state->UploadUniforms();
    ExpectNear(Uniform(linked, v[64]), {1.0f, 2.0f, 3.0f, 4.0f}, "custom 0");
    EXPECT_EQ(calls.Count("glUniform4fv(" + std::to_string(v[40]) + ")"), 0u);
    ExpectNear(Uniform(linked, v[40]), {0.0f, 0.0f, 0.0f, 0.0f}, "light 0 direction, lighting off");
    ExpectNear(Uniform(linked, f[19]), {0.5f, 0.25f, 0.125f, 1.0f}, "fragment light 1 direction");
    ExpectNear(Uniform(linked, f[2]), {0.375f, 7.0f, 0.0f, 0.0f}, "alpha parameters");
    ExpectNear(Uniform(linked, v[12 + 4 * 2 + 1]), {8.0f, 9.0f, 10.0f, 11.0f}, "stage 1 generation row 2");
    ExpectNear(Uniform(linked, v[32 + 2]), {0.0f, 1.0f, 0.0f, 0.75f}, "stage 2 texture matrix row 1");
    // After an upload the range is empty again, with the first slot at the maximum and the end at
    // 0, so the next write can narrow it by minimum and maximum. All value bytes return to 0xFF,
    // which read as floats are NaN.
    for (const GFXProgramConstants *constants : {&state->vertexConstants, &state->fragmentConstants})
    {
        EXPECT_EQ(constants->dirtyFirst, 0xFFFFFFFFu);
        EXPECT_EQ(constants->dirtyEnd, 0u);
        const u8 *bytes = reinterpret_cast<const u8 *>(constants->values);
        EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(constants->values), [](u8 b) { return b == 0xFF; }));
    }

    // The second draw rewrites only the custom slot: the light slot is not sent again and
    // GL keeps its value.
    state->SetProgramConstant(3, 64, 5.0f, 6.0f, 7.0f, 8.0f);
    calls.Clear();
    state->UploadUniforms();
    ExpectNear(Uniform(linked, v[64]), {5.0f, 6.0f, 7.0f, 8.0f}, "custom 0 again");
    // A fragment slot is sent only after it has been written again; the program object holds its
    // uniform values between draws.
    EXPECT_EQ(calls.Count("glUniform4fv(" + std::to_string(f[19]) + ")"), 0u);
    ExpectNear(Uniform(linked, f[19]), {0.5f, 0.25f, 0.125f, 1.0f}, "kept by GL");
    // Slot 0 still feeds the alpha parameters: the reference is sent each time.
    EXPECT_EQ(calls.Count("glUniform4fv(" + std::to_string(f[2]) + ")"), 1u);
}

TEST_F(GLES2Test, AProgramWithOnlyTheProjectionRowsGetsOnlyThoseRows)
{
    const char *vertex = "attribute vec4 aPosition;\n"
                         "uniform vec4 uVPModelViewProjRow0, uVPModelViewProjRow1, uVPModelViewProjRow2,\n"
                         "  uVPModelViewProjRow3;\n"
                         "void main() { gl_Position = vec4(dot(uVPModelViewProjRow0, aPosition),\n"
                         "  dot(uVPModelViewProjRow1, aPosition), dot(uVPModelViewProjRow2, aPosition),\n"
                         "  dot(uVPModelViewProjRow3, aPosition)); }\n";
    GFXLinkedProgram *linked = Link(vertex, kPassFragment);
    ASSERT_NE(linked, nullptr);
    // Only 7 to 10, the four projection rows, exist in this program, and the fragment side has
    // nothing at all.
    for (u32 i = 0; i < 96; ++i)
        EXPECT_EQ(linked->vertexUniformLocations[i] >= 0, i >= 7 && i <= 10) << i;
    for (u32 i = 0; i < 192; ++i)
        EXPECT_EQ(linked->fragmentUniformLocations[i], -1) << i;
    state->Reset();
    Bind(linked);
    // Lighting, a light and a constant for custom 0 are all set up, yet none of them has a uniform
    // here. GL ignores a glUniform call with location -1 without an error, so only the recorded
    // calls can show that none was made.
    state->Set(&GFXRenderStates::lightingEnable, 1u);
    state->directionalLights.Add({0xFFFFFFFFu, {0.0f, 0.0f, -1.0f}});
    state->SetProgramConstant(0, 64, 1.0f, 1.0f, 1.0f, 1.0f);
    GLStateCalls calls;
    state->UploadUniforms();
    // glUseProgram has to come first, since glUniform calls act on the program in use.
    EXPECT_EQ(calls.Calls(), (std::vector<std::string>{
                                 "glUseProgram(" + std::to_string(linked->program) + ")",
                                 "glUniform4f(" + std::to_string(linked->vertexUniformLocations[7]) + ")",
                                 "glUniform4f(" + std::to_string(linked->vertexUniformLocations[8]) + ")",
                                 "glUniform4f(" + std::to_string(linked->vertexUniformLocations[9]) + ")",
                                 "glUniform4f(" + std::to_string(linked->vertexUniformLocations[10]) + ")"}));
}

TEST_F(GLES2Test, ATriangleDrawnThroughTheBackEndHasItsUniformsColour)
{
    GFXLinkedProgram *linked = Link(kUploadVertex, kUploadFragment);
    ASSERT_NE(linked, nullptr);
    state->Reset();
    ClearTarget();
    Bind(linked);
    state->Set(&GFXRenderStates::emissiveColor, 0x3366CCFFu);
    // A triangle over the left half of the target.
    const float positions[] = {-1.0f, -1.0f, 0.0f, 0.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};
    // 12 is the stride of three packed floats. The pointer leads to client memory, so the array
    // has to outlive both draws.
    state->streams[kGFXStreamPosition] = {reinterpret_cast<const u8 *>(positions), 0, 12, 0};
    state->Apply();
    // Without a program nothing is drawn.
    state->program = 0;
    state->DrawArrays(kGFXPrimitiveTriangles, 0, 3);
    u8 pixel[4];
    glReadPixels(8, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{0, 0, 0, 255}));
    state->program = linked->program;
    state->DrawArrays(kGFXPrimitiveTriangles, 0, 3);
    // Pixel (8, 16) of the 64 x 32 target lies at about (-0.73, 0.03) in clip space. At that
    // height the slanted edge is at x = -0.26, so the pixel is well inside; (56, 16) is at about x
    // = 0.77, well outside.
    glReadPixels(8, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{0x33, 0x66, 0xCC, 255}));
    glReadPixels(56, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{0, 0, 0, 255})) << "right half untouched";
    // Starts at 1, so a query that failed to write would not look like a disabled array.
    GLint enabled = 1;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0) << "the array is disabled after the draw";
    // The stream points into this function's own array, so it is cleared before the array goes out
    // of scope.
    state->streams[kGFXStreamPosition] = {};
}
} // namespace
