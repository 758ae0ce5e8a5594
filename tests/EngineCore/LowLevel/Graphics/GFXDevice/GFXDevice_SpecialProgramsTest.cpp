// The special programs of the fixed passes: which keys have a hand-written text, a source or
// nothing, the order the resolution takes, every resolved text compiled by Mesa's GLSL ES
// compiler, and pairs of programs drawn into a small framebuffer and read back against
// results computed here.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../../../../../tools/programsweep/HeadlessGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Keys answered with ready GLSL text. The set shares no key with kFragmentSourceKeys, but 56 is
// also in kLimitSlots: its source can be absent while the key still resolves through this text.
const std::set<u64> kFragmentGLSLKeys = {0,  2,  4,  6,  12, 14, 16, 28, 30, 32, 34, 37, 40, 43, 45, 48,
                                         51, 56, 58, 60, 62, 63, 64, 65, 66, 70, 71, 72, 73, 84, 93, 103};
// Keys that have assembly text under GLES2Caps. They resolve only through translation, since the
// GLSL table answers each of them with an empty string.
const std::set<u64> kFragmentSourceKeys = {8, 10, 20, 33, 44, 59, 67, 86, 87, 88, 89, 90, 91};
// Slots whose source exists only with rectangle textures (R), the three program limits (L)
// or both (RL).
const std::set<u64> kRectangleSlots = {1,  3,  5,  7,  9,  11, 13, 15, 17, 18, 19,  21, 22,
                                       23, 25, 26, 29, 31, 61, 92, 94, 96, 98, 100, 102};
const std::set<u64> kLimitSlots = {41, 42, 52, 53, 54, 56};
// These need the rectangle textures and the limits together; either one alone leaves the slot
// absent.
const std::set<u64> kRectangleAndLimitSlots = {27, 55, 57};
// The sources that sample with the rectangle target, which GLSL ES cannot express.
const std::set<u64> kRectangleTargetSources = {59, 67, 86, 88, 90};
const std::set<u64> kVertexGLSLKeys = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 52};
// Vertex keys without GLSL text, resolved by translating their assembly text.
const std::set<u64> kVertexSourceKeys = {3, 4, 53, 54};

// Sets only the third limit and leaves the rest at the struct's defaults. The source test expects
// every limit slot to be absent with these, so a third limit of 20 is not enough by itself.
GFXSpecialProgramCaps GLES2Caps()
{
    GFXSpecialProgramCaps caps;
    caps.programLimitC = 20;
    return caps;
}

// Capabilities right at the edge: with limits the values are 128, 16 and 14, without them each is
// one lower. A comparison that is off by one in the slot conditions therefore shows up.
GFXSpecialProgramCaps Caps(bool rectangle, bool limits)
{
    GFXSpecialProgramCaps caps;
    caps.hasRectangleTextures = rectangle;
    caps.programLimitA = limits ? 128 : 127;
    caps.programLimitB = limits ? 16 : 15;
    caps.programLimitC = limits ? 14 : 13;
    return caps;
}

TEST(SpecialProgramTablesTest, FragmentGLSLTableAnswersItsKeysOnly)
{
    // Runs past 103, the highest key with a text, so the keys behind the end of the table are
    // checked too. A key without a text must give an empty string, not null.
    for (u64 key = 0; key < 110; ++key)
    {
        const char *text = GFXDevice::GetSpecialFragmentProgramGLSL(key);
        ASSERT_NE(text, nullptr) << key;
        if (kFragmentGLSLKeys.count(key))
        {
            // With a start position of 0, rfind can only match at index 0, which makes this a test
            // for the prefix.
            EXPECT_EQ(std::string(text).rfind("precision ", 0), 0u) << key;
            EXPECT_NE(std::strstr(text, "void main()"), nullptr) << key;
        }
        else
            EXPECT_STREQ(text, "") << key;
    }
    // The low 32 bits of the first two are the valid keys 0 and 6. A lookup that cut the key to 32
    // bits would find their texts.
    for (u64 key : {(1ull << 32) | 0, (1ull << 32) | 6, ~0ull})
        EXPECT_STREQ(GFXDevice::GetSpecialFragmentProgramGLSL(key), "") << key;
    // The greyscale pass assigns its dot product to all three channels.
    EXPECT_NE(std::strstr(GFXDevice::GetSpecialFragmentProgramGLSL(0),
                          "   gl_FragColor.rgb = vec3(dot(t0.xyz, uFPCustom0.xyz));\n"),
              nullptr);
}

// Three answers are told apart here: a text, an empty string for a key with no built-in text, and
// null for a slot whose capabilities are missing.
TEST(SpecialProgramTablesTest, FragmentSourcesFollowTheCapabilities)
{
    const GFXSpecialProgramCaps gles2 = GLES2Caps();
    for (u64 key = 0; key < 110; ++key)
    {
        const char *source = GFXDevice::GetSpecialFragmentProgramSource(key, gles2);
        const bool conditional =
            kRectangleSlots.count(key) || kLimitSlots.count(key) || kRectangleAndLimitSlots.count(key);
        if (kFragmentSourceKeys.count(key))
        {
            ASSERT_NE(source, nullptr) << key;
            const std::string text = source;
            EXPECT_EQ(text.rfind("!!ARBfp1.0\n", 0), 0u) << key;
            EXPECT_EQ(text.substr(text.size() - 5), "\nEND\n") << key;
            // Checked in both directions: the listed sources must name the rectangle target, and
            // the other sources must not.
            EXPECT_EQ(text.find("RECT") != std::string::npos, kRectangleTargetSources.count(key) == 1) << key;
        }
        else if (conditional)
            EXPECT_EQ(source, nullptr) << key;
        else
            EXPECT_STREQ(source, "") << key;
    }
    EXPECT_STREQ(GFXDevice::GetSpecialFragmentProgramSource((1ull << 32) | 8, gles2), "");

    // Each condition on its own: a slot exists (with no built-in text) exactly when its
    // capabilities are all present.
    struct Case
    {
        bool rectangle, limits;
    };
    // All four combinations, so that a slot needing both capabilities is also seen with just one
    // of them.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}})
    {
        const GFXSpecialProgramCaps caps = Caps(c.rectangle, c.limits);
        // Null and empty must not be confused here: null means the slot is absent, while an empty
        // string means it exists without a built-in text.
        auto check = [&](const std::set<u64> &keys, bool exists)
        {
            for (u64 key : keys)
            {
                const char *source = GFXDevice::GetSpecialFragmentProgramSource(key, caps);
                if (exists)
                    EXPECT_STREQ(source, "") << key << " " << c.rectangle << c.limits;
                else
                    EXPECT_EQ(source, nullptr) << key << " " << c.rectangle << c.limits;
            }
        };
        check(kRectangleSlots, c.rectangle);
        check(kLimitSlots, c.limits);
        check(kRectangleAndLimitSlots, c.rectangle && c.limits);
        // Source 88 samples the rectangle target, yet its text is expected in all four
        // combinations: it does not depend on hasRectangleTextures.
        EXPECT_STRNE(GFXDevice::GetSpecialFragmentProgramSource(88, caps), "");
    }
    // One limit short is enough to lose the slot.
    GFXSpecialProgramCaps shortLimit = Caps(true, true);
    // Only the third limit drops, from 14 to 13, while the others stay at 128 and 16. The loop
    // above lowers all three together and could not show that this one counts on its own.
    shortLimit.programLimitC = 13;
    EXPECT_EQ(GFXDevice::GetSpecialFragmentProgramSource(41, shortLimit), nullptr);
}

TEST(SpecialProgramTablesTest, VertexTablesAnswerTheirKeysOnly)
{
    for (u64 key = 0; key < 60; ++key)
    {
        // Building a std::string needs a non-null pointer, so both tables have to answer an
        // unknown key with an empty string.
        const std::string glsl = GFXDevice::GetSpecialVertexProgramGLSL(key);
        const std::string source = GFXDevice::GetBuiltinVertexProgramText(key);
        EXPECT_EQ(!glsl.empty(), kVertexGLSLKeys.count(key) == 1) << key;
        if (!glsl.empty())
        {
            EXPECT_EQ(glsl.rfind("attribute ", 0), 0u) << key;
        }
        // Only the keys of kVertexSourceKeys have their assembly text checked; for other keys the
        // loop asserts nothing about it.
        if (kVertexSourceKeys.count(key))
        {
            EXPECT_EQ(source.rfind("!!ARBvp1.0\n", 0), 0u) << key;
            // The vertex texts end without a newline after END, unlike the fragment texts, which
            // end with one.
            EXPECT_EQ(source.substr(source.size() - 4), "\nEND") << key;
        }
    }
    // The low words 5 and 3 are a key with GLSL text and a key with assembly text, so neither
    // route of the resolution may ignore the upper half.
    for (u64 key : {(1ull << 32) | 5, (1ull << 32) | 3, ~0ull})
    {
        EXPECT_STREQ(GFXDevice::GetSpecialVertexProgramGLSL(key), "") << key;
        EXPECT_EQ(GFXDevice::ResolveSpecialVertexProgramGLSL(key), nullptr) << key;
    }
}

// The EXPECT_EQ and EXPECT_NE checks on texts compare pointers, not characters: a hand-written
// text must come back as the table's own string, and a translated one must not.
TEST(SpecialProgramTablesTest, ResolutionPrefersTheHandWrittenText)
{
    const GFXSpecialProgramCaps gles2 = GLES2Caps();
    // Key 6 takes its GLSL text; key 91, the same blur in assembly form, is translated.
    EXPECT_EQ(GFXDevice::ResolveSpecialFragmentProgramGLSL(6, gles2),
              GFXDevice::GetSpecialFragmentProgramGLSL(6));
    // The result lies in the buffer the translations share, so it is inspected before the next key
    // is resolved.
    const char *blur = GFXDevice::ResolveSpecialFragmentProgramGLSL(91, gles2);
    ASSERT_NE(blur, nullptr);
    EXPECT_NE(blur, GFXDevice::GetSpecialFragmentProgramGLSL(91));
    EXPECT_NE(std::strstr(blur, "void main()"), nullptr);
    EXPECT_EQ(std::strstr(blur, "!!ARBfp1.0"), nullptr);
    // Different ways to have nothing: 24 and 50 have an empty source, 61 lacks its capability, 104
    // is past the last text, and the last key has a bit above the low 32. All of them resolve to
    // null, not to an empty string.
    for (u64 key : {24ull, 61ull, 104ull, 50ull, (1ull << 32) | 6})
        EXPECT_EQ(GFXDevice::ResolveSpecialFragmentProgramGLSL(key, gles2), nullptr) << key;

    EXPECT_EQ(GFXDevice::ResolveSpecialVertexProgramGLSL(5), GFXDevice::GetSpecialVertexProgramGLSL(5));
    for (u64 key : kVertexSourceKeys)
    {
        const char *text = GFXDevice::ResolveSpecialVertexProgramGLSL(key);
        ASSERT_NE(text, nullptr) << key;
        EXPECT_NE(std::strstr(text, "gl_Position"), nullptr) << key;
    }
    // The neighbours of 52, 53 and 54, and the first key beyond the range the other tests walk.
    for (u64 key : {50ull, 51ull, 55ull, 60ull})
        EXPECT_EQ(GFXDevice::ResolveSpecialVertexProgramGLSL(key), nullptr) << key;
}

// A GL ES 2.0 context drawing into a 16 x 16 RGBA framebuffer.
class SpecialProgramGL : public ::testing::Test
{
  protected:
    static constexpr int kSide = 16;
    using Pixels = std::vector<u8>;

    // Opens one context for the whole suite. The result is only stored here; SetUp asserts it for
    // each test.
    static void SetUpTestSuite()
    {
        gl = new HeadlessGL;
        opened = gl->Open();
    }
    static void TearDownTestSuite()
    {
        delete gl;
        gl = nullptr;
    }

    // A fatal failure here makes the test framework skip the test body. The target gets storage
    // but no contents, since Draw clears it before drawing.
    void SetUp() override
    {
        ASSERT_TRUE(opened) << "no GL ES 2.0 context";
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, kSide, kSide);
    }

    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &target);
        // Both names are nonzero only while the test still owns the object. Tests that delete one
        // themselves set it back to 0, so it is not deleted twice.
        if (source)
            glDeleteTextures(1, &source);
        if (program)
            glDeleteProgram(program);
    }

    // Returns 0 on failure, after deleting the shader and copying at most 2047 characters of its
    // log. The log may be null and is left alone on success; the caller owns a returned shader.
    static GLuint Compile(GLenum type, const char *text, std::string *log)
    {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok)
        {
            char buffer[2048] = {};
            glGetShaderInfoLog(shader, sizeof(buffer), nullptr, buffer);
            if (log)
                *log = buffer;
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    }

    // Links a vertex and a fragment key (both resolved as on GLES2); the vertex text is
    // copied first, since both translations share one buffer.
    void Link(u64 vertexKey, u64 fragmentKey)
    {
        // The ASSERT macros leave only this function, so callers wrap Link in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        const char *vertex = GFXDevice::ResolveSpecialVertexProgramGLSL(vertexKey);
        ASSERT_NE(vertex, nullptr);
        const std::string vertexText = vertex;
        const char *fragment = GFXDevice::ResolveSpecialFragmentProgramGLSL(fragmentKey, GLES2Caps());
        ASSERT_NE(fragment, nullptr);
        std::string log;
        const GLuint vs = Compile(GL_VERTEX_SHADER, vertexText.c_str(), &log);
        ASSERT_NE(vs, 0u) << log;
        const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, &log);
        ASSERT_NE(fs, 0u) << log;
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        // Attribute bindings take effect at the next link, so they come before glLinkProgram. The
        // numbers 0, 1 and 2 are the ones Draw feeds; binding a name the program does not use is
        // harmless.
        glBindAttribLocation(program, 0, "aPosition");
        glBindAttribLocation(program, 1, "aColor");
        glBindAttribLocation(program, 2, "aTexCoord0");
        glLinkProgram(program);
        // Attached shaders are only marked here and live on until the program itself is deleted,
        // so nothing else has to keep their names.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        char buffer[2048] = {};
        glGetProgramInfoLog(program, sizeof(buffer), nullptr, buffer);
        ASSERT_TRUE(ok) << buffer;
        // glUniform calls write to the program in use, so this has to come before the uniforms
        // below and those the tests set.
        glUseProgram(program);
        const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        for (int row = 0; row < 4; ++row)
            Uniform(("uVPModelViewProjRow" + std::to_string(row)).c_str(), identity[row]);
        // A program without this sampler gives location -1, which glUniform1i ignores. Uniform
        // would report it as a failure.
        glUniform1i(glGetUniformLocation(program, "uFPTexture0"), 0);
    }

    // Sets a vec4 of the program in use. The array reference accepts a braced list or an array of
    // exactly four floats, so a longer parameter array has to be passed element by element.
    void Uniform(const char *name, const float (&value)[4])
    {
        const GLint location = glGetUniformLocation(program, name);
        // Fails for a misspelt name and also for a uniform the compiler dropped as unused, both of
        // which GL would otherwise ignore silently.
        ASSERT_GE(location, 0) << name;
        glUniform4fv(location, 1, value);
    }

    // A 16 x 16 texture of distinct texels, sampled nearest and clamped.
    Pixels BindSource()
    {
        Pixels texels(kSide * kSide * 4);
        // Texel 0 is 5, 42, 79, 116 and the next one starts at 164. Each channel grows by 159 per
        // texel modulo 256; as 159 is odd, the 256 texels take 256 different values in each
        // channel, so a sample from the wrong place shows.
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = u8((i * 37 + (i >> 2) * 11 + 5) & 0xFF);
        glGenTextures(1, &source);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // The default minifying filter expects mipmaps. With only level 0 uploaded the texture
        // would be incomplete and would not return its texels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Clamping matches the clamp in Texel, which the blur taps beyond the border rely on.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return texels;
    }

    // A quad over the whole target, texture coordinates 0..1, one colour at every corner.
    Pixels Draw(const u8 (&color)[4])
    {
        // White makes uncovered pixels stand out, notably in the pass that is expected to give
        // opaque black.
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Strip order: lower left, lower right, upper left, upper right, each with w = 1. The
        // texture coordinates and colours follow the same order.
        const float positions[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
        const float texCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
        const u8 colors[] = {color[0], color[1], color[2], color[3], color[0], color[1], color[2], color[3],
                             color[0], color[1], color[2], color[3], color[0], color[1], color[2], color[3]};
        // With no buffer bound, the attribute pointers below are read as client memory addresses
        // instead of buffer offsets.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, positions);
        glEnableVertexAttribArray(1);
        // Normalised, so the bytes 0 to 255 reach the program as 0 to 1.
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The pointers refer to arrays local to this function, so they must not stay enabled after
        // it returns.
        for (GLuint a = 0; a < 3; ++a)
            glDisableVertexAttribArray(a);
        Pixels out(kSide * kSide * 4);
        // Rows arrive bottom first, so y grows together with the v coordinate and pixel (x, y) has
        // its centre at (Center(x), Center(y)).
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return out;
    }

    // The texel a coordinate lands on (nearest, clamped), channel c, as 0..1.
    static float Texel(const Pixels &texels, float u, float v, int c)
    {
        // floor is needed for coordinates below 0: u * kSide = -0.5 gives -1 and is clamped to 0.
        // At the other end, u = 1 gives 16 and is clamped to 15.
        const int x = std::clamp(int(std::floor(u * kSide)), 0, kSide - 1);
        const int y = std::clamp(int(std::floor(v * kSide)), 0, kSide - 1);
        return texels[(y * kSide + x) * 4 + c] / 255.0f;
    }

    // Every pixel against expected(x, y, channel) in 0..1, within two steps.
    static void ExpectPixels(const Pixels &got,
                             float (*expected)(const Pixels &, int, int, int, const float *),
                             const Pixels &texels, const float *parameters)
    {
        int mismatches = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    // Clamped like the framebuffer, which stores nothing above 1: an expected
                    // value of 1.6 has to read back as 255.
                    const float want = std::clamp(expected(texels, x, y, c, parameters), 0.0f, 1.0f) * 255.0f;
                    const int have = got[(y * kSide + x) * 4 + c];
                    // The counter advances on each mismatch but only the first five are printed;
                    // the check after the loops reports the total.
                    if (std::fabs(have - want) > 2.0f && mismatches++ < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << have
                                      << " not " << want;
                }
        EXPECT_EQ(mismatches, 0);
    }

    // Pixel index to texture coordinate: 0 gives 0.03125 and 15 gives 0.96875. Indices outside 0
    // to 15 are allowed and give coordinates beyond the border, as the blur test needs.
    static float Center(int i) { return (i + 0.5f) / kSide; }

    // Shared by the suite, while the GL names below start at 0 for each test, because the
    // framework builds a new fixture object per test.
    static HeadlessGL *gl;
    static bool opened;
    GLuint target = 0;
    GLuint framebuffer = 0;
    GLuint source = 0;
    GLuint program = 0;
};

HeadlessGL *SpecialProgramGL::gl = nullptr;
bool SpecialProgramGL::opened = false;

TEST_F(SpecialProgramGL, EveryResolvedTextCompilesButTheRectangleSources)
{
    std::set<u64> failed;
    for (u64 key = 0; key < 104; ++key)
    {
        // Compiled before the next key is resolved, because a translated text may be overwritten
        // by the following translation.
        const char *text = GFXDevice::ResolveSpecialFragmentProgramGLSL(key, GLES2Caps());
        EXPECT_EQ(text != nullptr, kFragmentGLSLKeys.count(key) || kFragmentSourceKeys.count(key)) << key;
        std::string log;
        if (!text)
            continue;
        const GLuint shader = Compile(GL_FRAGMENT_SHADER, text, &log);
        if (shader)
            glDeleteShader(shader);
        else
            failed.insert(key);
        if (!kRectangleTargetSources.count(key))
        {
            EXPECT_NE(shader, 0u) << "fragment " << key << ": " << log << "\n" << text;
        }
    }
    // Equality also demands that the rectangle sources do fail; one that began to compile would
    // break the test just as a new failure would.
    EXPECT_EQ(failed, kRectangleTargetSources);

    for (u64 key = 0; key < 60; ++key)
    {
        const char *text = GFXDevice::ResolveSpecialVertexProgramGLSL(key);
        EXPECT_EQ(text != nullptr, kVertexGLSLKeys.count(key) || kVertexSourceKeys.count(key)) << key;
        if (!text)
            continue;
        std::string log;
        const GLuint shader = Compile(GL_VERTEX_SHADER, text, &log);
        EXPECT_NE(shader, 0u) << "vertex " << key << ": " << log << "\n" << text;
        if (shader)
            glDeleteShader(shader);
    }
}

TEST_F(SpecialProgramGL, OverlayScalesAndOffsetsTheTextureAndDoublesTheEmissive)
{
    ASSERT_NO_FATAL_FAILURE(Link(7, 60));
    const Pixels texels = BindSource();
    // Offset x and y, scale x and y, then the four emissive channels. Texel positions come out as
    // 0.5x + 4.25 and 0.75y + 2.375, which never meet a texel edge, so rounding cannot pick a
    // neighbour.
    static const float p[] = {0.25f, 0.125f, 0.5f, 0.75f, 0.5f, 0.25f, 1.0f, 0.5f};
    Uniform("uVPCustom0", {p[0], p[1], 0, 0});
    Uniform("uVPCustom1", {p[2], p[3], 0, 0});
    Uniform("uVPEmissive", {p[4], p[5], p[6], p[7]});
    const Pixels got = Draw({255, 255, 255, 255});
    ExpectPixels(
        got,
        [](const Pixels &t, int x, int y, int c, const float *q)
        {
            // For pixel (0, 0), u is 0.03125 * 0.5 + 0.25 = 0.265625 and v is 0.03125 * 0.75 +
            // 0.125 = 0.1484375, which is texel (4, 2).
            const float u = Center(x) * q[2] + q[0], v = Center(y) * q[3] + q[1];
            // The colour factors become 1, 0.5 and 2, so blue saturates for texels above 127.
            // Alpha is multiplied by 0.5 without doubling.
            return Texel(t, u, v, c) * q[4 + c] * (c < 3 ? 2.0f : 1.0f);
        },
        texels, p);
}

TEST_F(SpecialProgramGL, FlatPassesGiveTheVertexColourOrOpaqueBlack)
{
    ASSERT_NO_FATAL_FAILURE(Link(52, 62));
    const Pixels colour = Draw({10, 200, 30, 128});
    // Compared exactly, without the two steps of ExpectPixels: all corners share one colour, so
    // interpolation has nothing to change.
    for (int i = 0; i < kSide * kSide; ++i)
        ASSERT_EQ(std::vector<u8>(colour.begin() + i * 4, colour.begin() + i * 4 + 4),
                  (std::vector<u8>{10, 200, 30, 128}))
            << i;
    // Link overwrites the stored name without deleting the old program, so it is released first.
    // GL keeps the program in use alive until another one replaces it.
    glDeleteProgram(program);
    program = 0;
    ASSERT_NO_FATAL_FAILURE(Link(9, 64));
    // The same vertex colour as before, so a black result shows that this pair ignores it.
    const Pixels black = Draw({10, 200, 30, 128});
    for (int i = 0; i < kSide * kSide; ++i)
        ASSERT_EQ(std::vector<u8>(black.begin() + i * 4, black.begin() + i * 4 + 4),
                  (std::vector<u8>{0, 0, 0, 255}))
            << i;
}

TEST_F(SpecialProgramGL, TexturedPassesMatchTheirFormulas)
{
    struct Case
    {
        u64 vertexKey, fragmentKey;
        float (*expected)(const Pixels &, int, int, int, const float *);
    };
    // Static, so the lambdas below can read them without a capture; a lambda with captures would
    // not convert to the function pointer in Case.
    static const float colour[] = {0.5f, 1.0f, 0.25f, 0.75f};
    static const float tint[] = {0.2f, 0.4f, 0.6f, 0.8f};
    const Case cases[] = {
        // The texture times the vertex colour.
        {5, 103,
         [](const Pixels &t, int x, int y, int c, const float *)
         { return Texel(t, Center(x), Center(y), c) * colour[c]; }},
        // The texture's alpha in every channel.
        {7, 87,
         [](const Pixels &t, int x, int y, int, const float *) { return Texel(t, Center(x), Center(y), 3); }},
        // From white toward the tint by the texture's red.
        {7, 89,
         [](const Pixels &t, int x, int y, int c, const float *)
         {
             const float f = Texel(t, Center(x), Center(y), 0);
             // A blend between 1 and the tint. For the red tint of 0.2, a texel of 0 gives 1, a
             // texel of 0.5 gives 0.6 and a texel of 1 gives 0.2.
             return 1.0f + (tint[c] - 1.0f) * f;
         }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.vertexKey) + " with " + std::to_string(c.fragmentKey));
        ASSERT_NO_FATAL_FAILURE(Link(c.vertexKey, c.fragmentKey));
        const Pixels texels = BindSource();
        // Offset 0 and scale 1 leave the coordinates unchanged. These constants are set for key 7
        // alone because Uniform fails on a name the program lacks. The emissive colour keeps the
        // zero it has after linking, so neither formula may depend on it.
        if (c.vertexKey == 7)
        {
            Uniform("uVPCustom0", {0, 0, 0, 0});
            Uniform("uVPCustom1", {1, 1, 0, 0});
        }
        if (c.fragmentKey == 89)
            Uniform("uFPCustom0", tint);
        // The bytes are 127, 255, 64 and 191. They differ from the exact products by less than one
        // step, which the tolerance of ExpectPixels absorbs.
        const Pixels got = Draw({u8(colour[0] * 255), u8(colour[1] * 255), u8(std::lround(colour[2] * 255)),
                                 u8(colour[3] * 255)});
        ExpectPixels(got, c.expected, texels, nullptr);
        // BindSource and Link store new names over the old ones, so both objects are released
        // before the next case.
        glDeleteTextures(1, &source);
        source = 0;
        glDeleteProgram(program);
        program = 0;
    }
}

TEST_F(SpecialProgramGL, BlursAreSevenWeightedTaps)
{
    // Weights centre-out in x, y, z, w; alpha from the fragment's second constant.
    static const float weights[] = {0.4f, 0.15f, 0.1f, 0.05f, 0, 0, 0, 0.75f};
    // Key 1 spreads the taps along x and key 2 along y; everything else is the same for both.
    for (u64 vertexKey : {1ull, 2ull})
    {
        SCOPED_TRACE(vertexKey);
        ASSERT_NO_FATAL_FAILURE(Link(vertexKey, 6));
        const Pixels texels = BindSource();
        const float step = 1.0f / kSide;
        // Offsets of one, two and three texels; the fourth component is the zero axis.
        Uniform("uVPCustom0", {step, 2 * step, 3 * step, 0});
        Uniform("uVPCustom1", {1, 1, 0, 0});
        Uniform("uFPCustom0", {weights[0], weights[1], weights[2], weights[3]});
        Uniform("uFPCustom1", {weights[4], weights[5], weights[6], weights[7]});
        const Pixels got = Draw({255, 255, 255, 255});
        // The outermost tap comes first. The weights add up to 0.4 + 2 * (0.15 + 0.1 + 0.05) = 1,
        // so an even area would keep its brightness.
        static const float tapWeights[7] = {weights[3], weights[2], weights[1], weights[0],
                                            weights[1], weights[2], weights[3]};
        auto horizontal = [](const Pixels &t, int x, int y, int c, const float *)
        {
            // Alpha is not blurred: it is the constant 0.75 whatever the texels hold.
            if (c == 3)
                return weights[7];
            float sum = 0;
            // At x = 0 the taps -3 to 0 all clamp to column 0, which then carries 0.05 + 0.1 +
            // 0.15 + 0.4 = 0.7 of the sum.
            for (int k = -3; k <= 3; ++k)
                sum += tapWeights[k + 3] * Texel(t, Center(x + k), Center(y), c);
            return sum;
        };
        auto vertical = [](const Pixels &t, int x, int y, int c, const float *)
        {
            if (c == 3)
                return weights[7];
            float sum = 0;
            for (int k = -3; k <= 3; ++k)
                sum += tapWeights[k + 3] * Texel(t, Center(x), Center(y + k), c);
            return sum;
        };
        // The two lambdas have different types. The unary plus turns each into a plain function
        // pointer, which gives the conditional operator a common type.
        ExpectPixels(got, vertexKey == 1 ? +horizontal : +vertical, texels, nullptr);
        glDeleteTextures(1, &source);
        source = 0;
        glDeleteProgram(program);
        program = 0;
    }
}
} // namespace
