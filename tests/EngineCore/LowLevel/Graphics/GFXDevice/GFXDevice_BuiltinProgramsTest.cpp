// The built-in special vertex program texts: the lookup, the shape of every text, the names
// each declares with their bindings, and Mesa's ARB_vertex_program compiler accepting and
// running them (a desktop OpenGL compatibility context on the software renderer).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// The ids that have a text. Three tests loop over this list, so a new program is checked by them
// once its id is added here and its names are added to ExpectedDeclarations.
const u64 kProgramIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 53, 54};

std::string Text(u64 id)
{
    return GFXDevice::GetBuiltinVertexProgramText(id);
}

// Splits at line feeds and drops them. A text ending in "\nEND" gives "END" as its last element,
// and an empty text gives an empty vector.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line, '\n');)
        lines.push_back(line);
    return lines;
}

// Declarations of a text: name -> "KIND binding", blanks around the binding dropped.
std::map<std::string, std::string> Declarations(const std::string &text)
{
    std::map<std::string, std::string> out;
    for (const std::string &line : Lines(text))
    {
        std::stringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        // The header line, the instructions and END leave here, because their first word is none
        // of the four declaration kinds.
        if (kind != "ATTRIB" && kind != "PARAM" && kind != "OUTPUT" && kind != "TEMP")
            continue;
        if (kind == "TEMP")
        {
            // The second word still carries its punctuation: "TEMP r0;" reads as "r0;", and
            // cutting the last character leaves "r0". One name is taken per TEMP line.
            out[name.substr(0, name.size() - 1)] = "TEMP";
            continue;
        }
        // Runs of blanks may pad the name or join it to the '='.
        const size_t equalsAt = line.find('=');
        if (equalsAt == std::string::npos)
            continue;
        // Cuts out what lies between the kind and the '='. In "ATTRIB aColor = vertex.color;" the
        // kind has 6 characters and the '=' is at 14, so the piece is " aColor ", trimmed below to
        // "aColor". The offset is right as long as the kind starts in the first column.
        name = line.substr(kind.size(), equalsAt - kind.size());
        name = name.substr(name.find_first_not_of(' '));
        name = name.substr(0, name.find_last_not_of(' ') + 1);
        std::string binding = line.substr(equalsAt + 1);
        binding = binding.substr(binding.find_first_not_of(' '));
        // Relies on the ';' being the last character of the line, which
        // EveryTextIsOneStatementPerLine checks.
        binding = binding.substr(0, binding.size() - 1); // the ';'
        out[name] = kind + " " + binding;
    }
    return out;
}

// Written in the form Declarations produces, kind first and then the binding, so the entries can
// be compared directly. The index is the matrix row.
const char *const kMvp[4] = {"PARAM state.matrix.mvp.row[0]", "PARAM state.matrix.mvp.row[1]",
                             "PARAM state.matrix.mvp.row[2]", "PARAM state.matrix.mvp.row[3]"};

// What each program declares, from the table of names and the description of each id.
std::map<std::string, std::string> ExpectedDeclarations(u64 id)
{
    std::map<std::string, std::string> d = {{"aPosition", "ATTRIB vertex.position"}};
    for (int r = 0; r < 4; ++r)
        d["uVPModelViewProjRow" + std::to_string(r)] = kMvp[r];
    // Program 9 transforms the position and nothing else, so it leaves before the texture
    // coordinate is added.
    if (id == 9)
        return d;
    d["aTexCoord0"] = "ATTRIB vertex.texcoord[0]";
    auto output = [&](const std::string &name, const std::string &binding) { d[name] = "OUTPUT " + binding; };
    // The output number and the texture coordinate set run together: a count of 7 gives vTexCoord0
    // to vTexCoord6 on result.texcoord[0] to [6].
    auto texCoordOutputs = [&](int count)
    {
        for (int n = 0; n < count; ++n)
            output("vTexCoord" + std::to_string(n), "result.texcoord[" + std::to_string(n) + "]");
    };
    // The base shifts the parameter slot but not the name. customs(5, 8) puts uVPCustom0 in
    // program.local[8] and uVPCustom4 in program.local[12].
    auto customs = [&](int count, int base)
    {
        for (int n = 0; n < count; ++n)
            d["uVPCustom" + std::to_string(n)] = "PARAM program.local[" + std::to_string(n + base) + "]";
    };
    switch (id)
    {
    case 0:
        d["aColor"] = "ATTRIB vertex.color";
        d["vWind"] = "PARAM program.local[0]";
        d["vSin"] = "PARAM program.local[1]";
        d["vCos"] = "PARAM program.local[2]";
        // Constants are compared as text, so a change in the spacing or in how a number is written
        // fails even when its value is the same.
        d["c0"] = "PARAM { 3.141592, 0.5, 6.283184, 0.159154 }";
        for (int r = 0; r <= 8; ++r)
            d["r" + std::to_string(r)] = "TEMP";
        d["rPos"] = "TEMP";
        break;
    case 1:
    case 2:
        customs(2, 0);
        texCoordOutputs(7);
        break;
    case 3:
    case 4:
    {
        d["aNormal"] = "ATTRIB vertex.normal";
        d["uVPConstantUp"] = "PARAM { 0.0, 1.0, 0.0, 0.5 }";
        d["uVPConstantMisc"] = "PARAM { 2.0, 0.0, 0.0, 0.0 }";
        // Two blocks of four rows fill program.local[0] to [7]: row 2 of the first is in slot 2,
        // row 2 of the second in slot 6. That is why the custom parameters below start at 8.
        for (int r = 0; r < 4; ++r)
        {
            d["uVPTexGen0Row" + std::to_string(r)] = "PARAM program.local[" + std::to_string(r) + "]";
            d["uVPTexGen1Row" + std::to_string(r)] = "PARAM program.local[" + std::to_string(r + 4) + "]";
        }
        customs(5, 8);
        // The order is the binding: the position in this array is the texture coordinate set.
        // Program 3 takes the first six, while program 4 also has vDepthMapUVs in set 6 and vDepth
        // in set 7.
        const char *const ocean[] = {"vReflectionUVs", "vNormal",     "vPos",         "vRefractionUVs",
                                     "vNormalMapUVs",  "vFoamMapUVs", "vDepthMapUVs", "vDepth"};
        for (int n = 0; n < (id == 4 ? 8 : 6); ++n)
            output(ocean[n], "result.texcoord[" + std::to_string(n) + "]");
        output("vColor", "result.color");
        output("vFogCoord", "result.fogcoord");
        if (id == 4)
            d["uVPModelViewRow2"] = "PARAM state.matrix.modelview.row[2]";
        d["r0"] = d["r1"] = "TEMP";
        break;
    }
    case 5:
    case 6:
        d["aColor"] = "ATTRIB vertex.color";
        output("vColor", "result.color");
        // Program 5 writes a single texture coordinate set and program 6 writes three. Program 6
        // also needs the modelview row declared below.
        texCoordOutputs(id == 6 ? 3 : 1);
        if (id == 6)
            d["uVPModelViewRow2"] = "PARAM state.matrix.modelview.row[2]";
        break;
    case 7:
    case 8:
        d["uVPEmissive"] = "PARAM state.material.emission";
        customs(id == 8 ? 4 : 2, 0);
        output("vColor", "result.color");
        texCoordOutputs(id == 8 ? 2 : 1);
        break;
    case 53:
        customs(2, 0);
        texCoordOutputs(1);
        break;
    case 54:
        customs(3, 0);
        output("vPos", "result.texcoord[0]");
        output("vPosPos", "result.texcoord[1]");
        d["tPos"] = "TEMP";
        break;
    }
    return d;
}
} // namespace

TEST(GFXDeviceBuiltinProgramsTest, PositionOnlyIsExactlyItsElevenLines)
{
    // A comparison of the whole text, so even blanks count. There is no line feed after END.
    const std::string expected = "!!ARBvp1.0\n"
                                 "ATTRIB aPosition = vertex.position;\n"
                                 "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"
                                 "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];\n"
                                 "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];\n"
                                 "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];\n"
                                 "DP4 result.position.x, uVPModelViewProjRow0, aPosition;\n"
                                 "DP4 result.position.y, uVPModelViewProjRow1, aPosition;\n"
                                 "DP4 result.position.z, uVPModelViewProjRow2, aPosition;\n"
                                 "DP4 result.position.w, uVPModelViewProjRow3, aPosition;\n"
                                 "END";
    EXPECT_EQ(Text(9), expected);
    // The size adds up as 11 for the header, 36 for the attribute, 4 x 54 for the parameters, 4 x
    // 56 for the instructions and 3 for END.
    EXPECT_EQ(Text(9).size(), 490u);
}

TEST(GFXDeviceBuiltinProgramsTest, IdsWithoutATextGiveTheEmptyString)
{
    // The wide values guard against cutting the id to 32 bits: (1 << 32) | 3 would then become 3,
    // and 0xFFFFFFFF00000009 would become 9, both of which have a text.
    const u64 empty[] = {10, 30, 52, 55, 0xFFFFFFFFull, (1ull << 32) | 3, 0xFFFFFFFF00000009ull, ~0ull};
    for (u64 id : empty)
    {
        const char *text = GFXDevice::GetBuiltinVertexProgramText(id);
        // Has to stop the test on null, since the next line reads the first character.
        ASSERT_NE(text, nullptr) << id;
        EXPECT_EQ(text[0], '\0') << id;
    }
    // Compares addresses, not characters: two calls with the same id must return the same pointer.
    EXPECT_EQ(GFXDevice::GetBuiltinVertexProgramText(3), GFXDevice::GetBuiltinVertexProgramText(3));
    EXPECT_EQ(GFXDevice::GetBuiltinVertexProgramText(54), GFXDevice::GetBuiltinVertexProgramText(54));
}

TEST(GFXDeviceBuiltinProgramsTest, EveryTextIsOneStatementPerLine)
{
    for (u64 id : kProgramIds)
    {
        SCOPED_TRACE(id);
        const std::string text = Text(id);
        EXPECT_EQ(text.rfind("!!ARBvp1.0\n", 0), 0u);
        // Must hold before the next line, where size() - 4 would wrap around for a shorter text.
        ASSERT_GT(text.size(), 4u);
        EXPECT_EQ(text.substr(text.size() - 4), "\nEND");
        EXPECT_EQ(text.find_first_of("\t\r"), std::string::npos);
        const std::vector<std::string> lines = Lines(text);
        // Skips the header and END, which have no ';'. Writing i + 1 < size() instead of
        // subtracting from the unsigned size keeps the loop from running away on an empty vector.
        for (size_t i = 1; i + 1 < lines.size(); ++i)
        {
            const std::string &line = lines[i];
            // front() and back() below are undefined on an empty string, so an empty line ends the
            // test here.
            ASSERT_FALSE(line.empty());
            EXPECT_NE(line.front(), ' ') << line;
            EXPECT_EQ(line.back(), ';') << line;
            EXPECT_EQ(line.find("OPTION"), std::string::npos);
            EXPECT_EQ(line.find('#'), std::string::npos);
        }
    }
}

TEST(GFXDeviceBuiltinProgramsTest, EveryTextDeclaresItsNamesWithTheirBindings)
{
    for (u64 id : kProgramIds)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(Declarations(Text(id)), ExpectedDeclarations(id));
    }
}

namespace
{
// A desktop OpenGL compatibility context on Mesa's surfaceless platform, its functions
// taken through EGL, and a 1 x 1 float target to draw into.
class ArbContext
{
  public:
    // Each stage names itself in failure before it is tried, so an early return leaves the right
    // reason behind. The text is cleared before Load, which puts in the name of a function it
    // cannot find.
    bool Open()
    {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        failure = "the surfaceless display";
        if (!getPlatformDisplay)
            return false;
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // EGL starts with OpenGL ES as the current API. Without eglBindAPI the context created
        // below would be an ES one, which has no ARB programs.
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
            !eglBindAPI(EGL_OPENGL_API))
            return false;
        // The surface type has to be given because EGL's default asks for window support, which a
        // surfaceless display does not offer.
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        failure = "a desktop OpenGL configuration";
        // eglChooseConfig can succeed with no match at all, so the count is tested as well as the
        // result.
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
            return false;
        // Immediate mode drawing and the ARB programs do not belong to the core profile, so the
        // compatibility profile is requested explicitly.
        const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
        failure = "a compatibility context";
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        // The context is made current without any surface, so there is no default framebuffer to
        // draw into. DrawPoint therefore brings its own.
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return false;
        failure.clear();
        return Load();
    }
    ~ArbContext()
    {
        if (display == EGL_NO_DISPLAY)
            return;
        // The context is released first because EGL puts off destroying one that is still current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        // The display stays initialised, as the device's own does for the process: Mesa's
        // software renderer loses a little memory when a display that drew is terminated.
    }

    // Compiles a program of the target; the error position (-1 when none) and text.
    GLuint Compile(GLenum target, const std::string &text, GLint &errorPosition, std::string &errorText)
    {
        GLuint program = 0;
        GenPrograms(1, &program);
        BindProgram(target, program);
        ProgramString(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.c_str());
        GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
        const GLubyte *message = GetString(GL_PROGRAM_ERROR_STRING_ARB);
        errorText = message ? reinterpret_cast<const char *>(message) : "";
        return program;
    }

    // Draws one point at the centre of a 1 x 1 float target with the texture coordinate
    // set 0 given, and reads back what the fragment program wrote.
    void DrawPoint(const float texCoord[4], float out[4])
    {
        GLuint texture = 0, framebuffer = 0;
        GenTextures(1, &texture);
        BindTexture(GL_TEXTURE_2D, texture);
        // A 32-bit float format keeps results above 1, such as 1.375 in the tap test, which a
        // normalised format would clamp.
        TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
        GenFramebuffers(1, &framebuffer);
        BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        Viewport(0, 0, 1, 1);
        // A value far from any expected result: if the point is not drawn, -7 comes back instead
        // of something plausible.
        ClearColor(-7, -7, -7, -7);
        Clear(GL_COLOR_BUFFER_BIT);
        Begin(GL_POINTS);
        // Must come before Vertex4f, which emits the vertex with the attributes current at that
        // moment.
        MultiTexCoord4fv(GL_TEXTURE0, texCoord);
        Vertex4f(0, 0, 0, 1);
        End();
        // Reads from the bound framebuffer, so it has to run before the unbinding below.
        ReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, out);
        BindFramebuffer(GL_FRAMEBUFFER, 0);
        DeleteFramebuffers(1, &framebuffer);
        DeleteTextures(1, &texture);
    }

    // These pointers are null until Load has filled them, so nothing here may be called unless
    // Open returned true.
    PFNGLGENPROGRAMSARBPROC GenPrograms = nullptr;
    PFNGLBINDPROGRAMARBPROC BindProgram = nullptr;
    PFNGLPROGRAMSTRINGARBPROC ProgramString = nullptr;
    PFNGLPROGRAMLOCALPARAMETER4FVARBPROC ProgramLocalParameter4fv = nullptr;
    PFNGLDELETEPROGRAMSARBPROC DeletePrograms = nullptr;
    void(APIENTRY *GetIntegerv)(GLenum, GLint *) = nullptr;
    const GLubyte *(APIENTRY *GetString)(GLenum) = nullptr;
    GLenum(APIENTRY *GetError)() = nullptr;
    void(APIENTRY *Enable)(GLenum) = nullptr;
    void(APIENTRY *Disable)(GLenum) = nullptr;
    void(APIENTRY *GenTextures)(GLsizei, GLuint *) = nullptr;
    void(APIENTRY *DeleteTextures)(GLsizei, const GLuint *) = nullptr;
    void(APIENTRY *BindTexture)(GLenum, GLuint) = nullptr;
    void(APIENTRY *TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                               const void *) = nullptr;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
    void(APIENTRY *Viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
    void(APIENTRY *ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void(APIENTRY *Clear)(GLbitfield) = nullptr;
    void(APIENTRY *Begin)(GLenum) = nullptr;
    void(APIENTRY *End)() = nullptr;
    void(APIENTRY *Vertex4f)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void(APIENTRY *MultiTexCoord4fv)(GLenum, const GLfloat *) = nullptr;
    void(APIENTRY *ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *) = nullptr;

  private:
    // The template casts to the type of the pointer it is given, so one helper serves the
    // different signatures. On a miss it records the function name for the message in SetUp.
    template <typename F> bool Get(F &function, const char *name)
    {
        function = reinterpret_cast<F>(eglGetProcAddress(name));
        if (!function)
            failure = name;
        return function != nullptr;
    }
    bool Load()
    {
        // The chain stops at the first function that is missing, so failure keeps that name.
        return Get(GenPrograms, "glGenProgramsARB") && Get(BindProgram, "glBindProgramARB") &&
               Get(ProgramString, "glProgramStringARB") &&
               Get(ProgramLocalParameter4fv, "glProgramLocalParameter4fvARB") &&
               Get(DeletePrograms, "glDeleteProgramsARB") && Get(GetIntegerv, "glGetIntegerv") &&
               Get(GetString, "glGetString") && Get(GetError, "glGetError") && Get(Enable, "glEnable") &&
               Get(Disable, "glDisable") && Get(GenTextures, "glGenTextures") &&
               Get(DeleteTextures, "glDeleteTextures") && Get(BindTexture, "glBindTexture") &&
               Get(TexImage2D, "glTexImage2D") && Get(GenFramebuffers, "glGenFramebuffers") &&
               Get(DeleteFramebuffers, "glDeleteFramebuffers") && Get(BindFramebuffer, "glBindFramebuffer") &&
               Get(FramebufferTexture2D, "glFramebufferTexture2D") && Get(Viewport, "glViewport") &&
               Get(ClearColor, "glClearColor") && Get(Clear, "glClear") && Get(Begin, "glBegin") &&
               Get(End, "glEnd") && Get(Vertex4f, "glVertex4f") &&
               Get(MultiTexCoord4fv, "glMultiTexCoord4fv") && Get(ReadPixels, "glReadPixels");
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

  public:
    // What Open could not do.
    std::string failure;
};

// One context for the tests that run programs.
class GFXDeviceArbProgramsTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The object is kept even when Open fails, because SetUp reads its failure text to explain
        // why each test cannot run.
        context = new ArbContext();
        opened = context->Open();
    }
    static void TearDownTestSuite()
    {
        delete context;
        context = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(opened) << context->failure; }

    static ArbContext *context;
    static bool opened;
    // Bound when a test object is constructed, which GoogleTest does after SetUpTestSuite, so the
    // context already exists.
    ArbContext &gl = *context;
};
ArbContext *GFXDeviceArbProgramsTest::context = nullptr;
bool GFXDeviceArbProgramsTest::opened = false;
} // namespace

TEST_F(GFXDeviceArbProgramsTest, MesasCompilerAcceptsEveryText)
{
    const std::string extensions = reinterpret_cast<const char *>(gl.GetString(GL_EXTENSIONS));
    ASSERT_NE(extensions.find("GL_ARB_vertex_program"), std::string::npos);
    for (u64 id : kProgramIds)
    {
        SCOPED_TRACE(id);
        // Starts at 0, not at the success value -1, so a position that was never written does not
        // pass.
        GLint position = 0;
        std::string message;
        GLuint program = gl.Compile(GL_VERTEX_PROGRAM_ARB, Text(id), position, message);
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(position, -1);
        EXPECT_EQ(message, "");
        gl.DeletePrograms(1, &program);
    }
}

TEST_F(GFXDeviceArbProgramsTest, TheTapProgramsPlaceTheirSevenTapsAlongOneAxis)
{
    // t = texture coordinate x uVPCustom1 = (1, 1, 1, 1); o = uVPCustom0.
    const float texCoord[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    // Chosen so that the products are exactly 1: 0.5 x 2, 0.25 x 4, 0.125 x 8 and 1 x 1. Each
    // output then shows its offset as a distance from 1.
    const float scale[4] = {2, 4, 8, 1};
    const float o[4] = {0.125f, 0.25f, 0.375f, 0.0625f};
    // The taps run from -0.375 through 0 to 0.375. The fourth component of o is no tap distance;
    // it moves the components off the axis.
    const float taps[7] = {-o[2], -o[1], -o[0], 0, o[0], o[1], o[2]};
    const float rest = 1 + 0.0625f, restBelow = 1 - 0.0625f;
    for (u64 id : {1u, 2u})
    {
        GLint position = 0;
        std::string message;
        const GLuint vertexProgram = gl.Compile(GL_VERTEX_PROGRAM_ARB, Text(id), position, message);
        ASSERT_EQ(position, -1) << message;
        // Local parameters go to the program bound to the target, so this must follow Compile and
        // come before any other vertex program is bound.
        gl.ProgramLocalParameter4fv(GL_VERTEX_PROGRAM_ARB, 0, o);
        gl.ProgramLocalParameter4fv(GL_VERTEX_PROGRAM_ARB, 1, scale);
        gl.Enable(GL_VERTEX_PROGRAM_ARB);
        for (int k = 0; k < 7; ++k)
        {
            SCOPED_TRACE(testing::Message() << "id " << id << " tap " << k);
            // A vertex output cannot be read back directly, so a small fragment program copies one
            // texture coordinate set into the colour, once per tap.
            const std::string read =
                "!!ARBfp1.0\nMOV result.color, fragment.texcoord[" + std::to_string(k) + "];\nEND";
            const GLuint fragmentProgram = gl.Compile(GL_FRAGMENT_PROGRAM_ARB, read, position, message);
            ASSERT_EQ(position, -1) << message;
            gl.Enable(GL_FRAGMENT_PROGRAM_ARB);
            float out[4] = {};
            gl.DrawPoint(texCoord, out);
            ASSERT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
            // Off the axis the value is 0.9375 for taps 0 to 2, 1 for the middle tap and 1.0625
            // for taps 4 to 6.
            const float other = k < 3 ? restBelow : k == 3 ? 1.0f : rest;
            // Program 1 spreads the taps along x and program 2 along y. Tap 0 of program 1 should
            // read (0.625, 0.9375, 0.9375, 0.9375), tap 5 of program 2 (1.0625, 1.25, 1.0625,
            // 1.0625).
            const float expected[4] = {id == 1 ? 1 + taps[k] : other, id == 2 ? 1 + taps[k] : other, other,
                                       other};
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(out[c], expected[c]) << "component " << c;
            // Only the fragment stage is reset between taps. The vertex program stays bound and
            // keeps its parameters until the seven are done.
            gl.Disable(GL_FRAGMENT_PROGRAM_ARB);
            gl.BindProgram(GL_FRAGMENT_PROGRAM_ARB, 0);
            gl.DeletePrograms(1, &fragmentProgram);
        }
        gl.Disable(GL_VERTEX_PROGRAM_ARB);
        gl.BindProgram(GL_VERTEX_PROGRAM_ARB, 0);
        gl.DeletePrograms(1, &vertexProgram);
    }
}
