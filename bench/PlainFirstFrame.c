/* The yardstick of the player's start-up: a plain program that draws a frame comparable to the
 * sample's first one straight on EGL and GLES2, headless as the player runs (Mesa's surfaceless
 * platform, a pbuffer surface): a lit grey cube on the sample's blue background, a HUD label in
 * DejaVu Sans Bold rasterised by FreeType into a glyph page, a button above it and a 64 x 64
 * canvas texture beside it, where the sample places them. It presents
 * the frame, leaves a fence behind it and waits for it as the player waits for its frames
 * (EGL_KHR_fence_sync), reads it back and writes it as a TGA file, then ends. bench/startup.sh
 * times whole runs of it beside the player's `--headless --frames 1 --save-frame` run.
 * Usage: PlainFirstFrame FILE.tga [WIDTHxHEIGHT] */
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#define PAGE_SIZE 512

/* Both are settled by main before the surface is made. The projection, the HUD scale, the vertical
   flip in Quad and the TGA header read them from here, so changing them later would put these out
   of step with the surface. */
static int width = 1024;
static int height = 600;

/* Returns 1 so that main can end with "return Fail(...)" and hand that on as the exit status. */
static int Fail(const char *what)
{
    fprintf(stderr, "PlainFirstFrame: %s\n", what);
    return 1;
}

/* Gives 0 when the text does not compile. GL never uses 0 as a shader name, so Link can test for
   it. */
static GLuint Compile(GLenum type, const char *text)
{
    GLuint shader = glCreateShader(type);
    GLint ok = 0;
    glShaderSource(shader, 1, &text, NULL);
    glCompileShader(shader);
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

static GLuint Link(const char *vertex, const char *fragment)
{
    GLuint v = Compile(GL_VERTEX_SHADER, vertex);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fragment);
    GLuint program;
    GLint ok = 0;
    if (!v || !f)
        return 0;
    program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    /* Attribute slots take effect only at the next link, so they are bound before glLinkProgram.
       Both programs get the same two slots: 0 holds positions, 1 holds normals in DrawCube and
       page coordinates in DrawQuads. */
    glBindAttribLocation(program, 0, "aPosition");
    glBindAttribLocation(program, 1, "aOther");
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    return ok ? program : 0;
}

/* Lighting is worked out per vertex, which is enough for a box whose four corners on a face share
   one normal. uLight has to be of unit length, since the dot product is used as the brightness
   directly. */
static const char *kLitVertex =
    "uniform mat4 uMVP; uniform mat3 uNormal; uniform vec3 uLight; uniform vec3 uAmbient;\n"
    "uniform vec3 uDiffuse; attribute vec3 aPosition; attribute vec3 aOther; varying vec3 vColor;\n"
    "void main() { vec3 n = normalize(uNormal * aOther);\n"
    "  vColor = uAmbient + uDiffuse * max(dot(n, uLight), 0.0);\n"
    "  gl_Position = uMVP * vec4(aPosition, 1.0); }\n";
static const char *kLitFragment = "precision mediump float; varying vec3 vColor;\n"
                                  "void main() { gl_FragColor = vec4(vColor, 1.0); }\n";
/* Pixels from the bottom left become clip coordinates: with a width of 1024 uScale.x is 2/1024, so
   x = 512 gives 512 * 2/1024 - 1 = 0, the middle. */
static const char *kHUDVertex =
    "uniform vec2 uScale; attribute vec2 aPosition; attribute vec2 aOther; varying vec2 vUV;\n"
    "void main() { vUV = aOther; gl_Position = vec4(aPosition * uScale - 1.0, 0.0, 1.0); }\n";
/* uTextured chooses one of three modes, tested halfway between the values: 0 paints the flat
   colour, 1 takes the colour with the page's alpha as coverage, 2 shows the texture as it is. */
static const char *kHUDFragment =
    "precision mediump float; uniform sampler2D uPage; uniform vec4 uColor; uniform float uTextured;\n"
    "varying vec2 vUV;\n"
    "void main() { vec4 t = texture2D(uPage, vUV);\n"
    "  gl_FragColor = uTextured < 0.5 ? uColor : uTextured < 1.5 ? vec4(uColor.rgb, uColor.a * t.a) : t; }\n";

/* 4x4 matrices, column-major as GLES wants them. */
static void Multiply(float *out, const float *a, const float *b)
{
    /* The product is gathered here and copied at the end, so out may be the same matrix as a or b. */
    float r[16];
    int i, j, k;
    for (i = 0; i < 4; ++i)
        for (j = 0; j < 4; ++j)
        {
            float s = 0.0f;
            /* Row j of a times column i of b: the result applies b to a vector first and a second,
               which is why CameraMatrix passes the projection before the view. */
            for (k = 0; k < 4; ++k)
                s += a[k * 4 + j] * b[i * 4 + k];
            r[i * 4 + j] = s;
        }
    memcpy(out, r, sizeof(r));
}

/* Scales the vector to unit length in place; it must not be zero, as its length is the divisor. */
static void Normalize(float *v)
{
    float l = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
}

/* out must be a different array from a and b, because its first components are written before the
   last ones are computed. */
static void Cross(float *out, const float *a, const float *b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

/* The sample's camera: at (4, 3.5, 7) looking at the origin, 45 degrees vertically. */
static void CameraMatrix(float *mvp)
{
    const float eye[3] = {4.0f, 3.5f, 7.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    float f[3] = {-eye[0], -eye[1], -eye[2]}, s[3], u[3];
    float view[16], projection[16];
    /* t is the cotangent of half the 45 degree angle, about 2.414. */
    const float n = 0.1f, far = 100.0f, t = 1.0f / tanf(22.5f * 3.14159265f / 180.0f);
    Normalize(f);
    /* The order matters: s comes from the unit view direction and has to be normalised, as f and
       up are not perpendicular. u is then the product of two perpendicular unit vectors and
       already has length 1. */
    Cross(s, f, up);
    Normalize(s);
    Cross(u, s, f);
    memset(view, 0, sizeof(view));
    /* The rows of the rotation are right, up and backward, because a GL camera looks along its
       negative z axis. */
    view[0] = s[0], view[4] = s[1], view[8] = s[2];
    view[1] = u[0], view[5] = u[1], view[9] = u[2];
    view[2] = -f[0], view[6] = -f[1], view[10] = -f[2];
    /* Each translation is minus the dot product of the row's axis with the eye. The third axis is
       -f, so its sign turns to plus. */
    view[12] = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
    view[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
    view[14] = f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2];
    view[15] = 1.0f;
    memset(projection, 0, sizeof(projection));
    /* Only x is corrected for the shape of the picture, so the vertical angle stays fixed: at 1024
       x 600 this is 2.414 * 600 / 1024, about 1.41. */
    projection[0] = t * (float)height / (float)width;
    projection[5] = t;
    /* Together with the -1 below, which puts the view distance into w, this takes the near plane
       to depth -1 and the far plane to +1 after the division. */
    projection[10] = (far + n) / (n - far);
    projection[11] = -1.0f;
    projection[14] = 2.0f * far * n / (n - far);
    Multiply(mvp, projection, view);
}

/* A 2 x 2 x 2 box: 24 vertices (position, normal), 36 indices. */
static void DrawCube(GLuint program)
{
    static const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    float vertices[24 * 6];
    unsigned short indices[36];
    float mvp[16];
    const float normal[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float light[3] = {2.0f, 6.0f, 4.0f};
    int face, corner;
    for (face = 0; face < 6; ++face)
    {
        const float *n = faces[face];
        /* Two axes across the face. */
        const float a[3] = {n[1] != 0.0f || n[2] != 0.0f ? 1.0f : 0.0f, n[0] != 0.0f ? 1.0f : 0.0f, 0.0f};
        float b[3];
        /* a is a unit axis perpendicular to n, so b completes the pair spanning the face. For n =
           (0, 0, 1), a is (1, 0, 0) and b is (0, 1, 0). */
        Cross(b, n, a);
        for (corner = 0; corner < 4; ++corner)
        {
            /* Bit 0 of the corner picks the side along a, bit 1 the side along b. Corner 1 of the
               +z face is thus n + a - b = (1, -1, 1). */
            const float sa = (corner & 1) ? 1.0f : -1.0f, sb = (corner & 2) ? 1.0f : -1.0f;
            float *v = vertices + (face * 4 + corner) * 6;
            int k;
            for (k = 0; k < 3; ++k)
            {
                v[k] = n[k] + sa * a[k] + sb * b[k];
                v[3 + k] = n[k];
            }
        }
        /* Two triangles, 0 1 2 and 2 1 3, share the edge between corners 1 and 2 and wind the same
           way. Face 1 uses vertices 4 to 7, so its indices are 4 5 6 6 5 7. Corners are not shared
           between faces because their normals differ. */
        indices[face * 6 + 0] = (unsigned short)(face * 4 + 0);
        indices[face * 6 + 1] = (unsigned short)(face * 4 + 1);
        indices[face * 6 + 2] = (unsigned short)(face * 4 + 2);
        indices[face * 6 + 3] = (unsigned short)(face * 4 + 2);
        indices[face * 6 + 4] = (unsigned short)(face * 4 + 1);
        indices[face * 6 + 5] = (unsigned short)(face * 4 + 3);
    }
    CameraMatrix(mvp);
    Normalize(light);
    /* The glUniform calls write to the program in use, so this has to come before them. */
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "uMVP"), 1, GL_FALSE, mvp);
    glUniformMatrix3fv(glGetUniformLocation(program, "uNormal"), 1, GL_FALSE, normal);
    glUniform3fv(glGetUniformLocation(program, "uLight"), 1, light);
    glUniform3f(glGetUniformLocation(program, "uAmbient"), 0.0627f, 0.0627f, 0.0627f);
    glUniform3f(glGetUniformLocation(program, "uDiffuse"), 0.47f, 0.47f, 0.47f);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    /* With no buffer bound the attribute pointers are plain memory addresses, read during the draw
       call. The local arrays therefore need to live only until glDrawElements returns. DrawQuads
       relies on this binding too. */
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, vertices);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, vertices + 3);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, indices);
}

/* The glyphs of text rasterised into an alpha page, then drawn as one quad each. */
typedef struct
{
    /* x, y, w and h are the glyph's rectangle in the page. left and top lead from the pen position
       on the baseline to the bitmap's top left corner, top counting upwards. advance is the step
       to the next pen position in whole pixels. */
    int x, y, w, h, left, top, advance;
} Glyph;

/* Indexed by character code. Entries that BuildFontPage does not fill stay zero, and DrawText then
   draws nothing for them and does not move the pen. */
static Glyph glyphs[128];

/* Packs the printable ASCII glyphs in rows from left to right. Gives 0 when the memory, FreeType
   or the font cannot be had; a glyph that does not load is skipped. The GL texture passes to the
   caller. */
static int BuildFontPage(int pixels, GLuint *texture)
{
    FT_Library library;
    FT_Face face;
    unsigned char *page = calloc(PAGE_SIZE * PAGE_SIZE, 1);
    /* The margin of one texel here, and the one added after each glyph, keep linear filtering from
       mixing in a neighbour's edge. */
    int c, x = 1, y = 1, row = 0;
    if (!page || FT_Init_FreeType(&library) || FT_New_Face(library, FONT_FILE, 0, &face))
        return 0;
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixels);
    for (c = 32; c < 127; ++c)
    {
        FT_Bitmap *bitmap;
        int r;
        if (FT_Load_Char(face, (FT_ULong)c, FT_LOAD_RENDER))
            continue;
        bitmap = &face->glyph->bitmap;
        /* A glyph that would cross the right edge starts a new row below the tallest one so far:
           at x = 500 a width of 20 gives 521, more than 512. */
        if (x + (int)bitmap->width + 1 > PAGE_SIZE)
            x = 1, y += row + 1, row = 0;
        if (y + (int)bitmap->rows + 1 > PAGE_SIZE)
            break;
        /* Copied now because the next FT_Load_Char reuses the glyph slot, and line by line because
           the bitmap's pitch differs from the page's. */
        for (r = 0; r < (int)bitmap->rows; ++r)
            memcpy(page + (y + r) * PAGE_SIZE + x, bitmap->buffer + r * bitmap->pitch, bitmap->width);
        glyphs[c].x = x, glyphs[c].y = y, glyphs[c].w = (int)bitmap->width, glyphs[c].h = (int)bitmap->rows;
        glyphs[c].left = face->glyph->bitmap_left, glyphs[c].top = face->glyph->bitmap_top;
        /* FreeType gives the advance in 64ths of a pixel: 1472 becomes 23. */
        glyphs[c].advance = (int)(face->glyph->advance.x >> 6);
        x += (int)bitmap->width + 1;
        row = (int)bitmap->rows > row ? (int)bitmap->rows : row;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    glGenTextures(1, texture);
    glBindTexture(GL_TEXTURE_2D, *texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, PAGE_SIZE, PAGE_SIZE, 0, GL_ALPHA, GL_UNSIGNED_BYTE, page);
    /* The default minifying filter wants mipmaps, and without them the texture would be incomplete
       and sample as black. */
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    free(page);
    return 1;
}

/* Quads in pixels from the top left: position and page coordinates. */
static void DrawQuads(const float *quads, int count)
{
    /* Each vertex is four floats, 16 bytes, and each quad six vertices. The caller sets the
       program, its uniforms and the texture beforehand. */
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, quads);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, quads + 2);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLES, 0, count * 6);
}

/* Writes 24 floats: two triangles of three vertices, each x, y, u, v. */
static void Quad(float *out, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
{
    const float v[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1},
                           {x0, y1, u0, v1}, {x1, y0, u1, v0}, {x1, y1, u1, v1}};
    int i;
    for (i = 0; i < 6; ++i)
    {
        out[i * 4 + 0] = v[i][0];
        /* Callers count y down from the top while GL counts up: at a height of 600, y = 480
           becomes 120. v is not flipped, because the textures are uploaded with their top row
           first. */
        out[i * 4 + 1] = (float)height - v[i][1];
        out[i * 4 + 2] = v[i][2];
        out[i * 4 + 3] = v[i][3];
    }
}

static void DrawText(GLuint program, const char *text, float x, float baseline, const float *color)
{
    float quads[64 * 24];
    int count = 0;
    /* The limit matches the quads array. Only glyphs with pixels count towards it, so spaces use
       no room. */
    for (; *text && count < 64; ++text)
    {
        /* The mask keeps every byte inside the table of 128; a byte above 127 is taken as the
           character 128 below it. */
        const Glyph *g = &glyphs[(unsigned char)*text & 127];
        if (g->w > 0)
        {
            const float gx = x + (float)g->left, gy = baseline - (float)g->top;
            Quad(quads + count * 24, gx, gy, gx + (float)g->w, gy + (float)g->h, (float)g->x / PAGE_SIZE,
                 (float)g->y / PAGE_SIZE, (float)(g->x + g->w) / PAGE_SIZE, (float)(g->y + g->h) / PAGE_SIZE);
            ++count;
        }
        x += (float)g->advance;
    }
    glUniform4fv(glGetUniformLocation(program, "uColor"), 1, color);
    glUniform1f(glGetUniformLocation(program, "uTextured"), 1.0f);
    DrawQuads(quads, count);
}

/* The canvas: teal with a yellow diagonal, as the sample's user AI draws it. */
static GLuint MakeCanvas(void)
{
    static unsigned char pixels[64 * 64 * 4];
    GLuint texture;
    int x, y;
    for (y = 0; y < 64; ++y)
        for (x = 0; x < 64; ++x)
        {
            unsigned char *p = pixels + (y * 64 + x) * 4;
            const int line = x == y;
            p[0] = line ? 255 : 32, p[1] = line ? 224 : 144, p[2] = line ? 64 : 128, p[3] = 255;
        }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    /* The canvas is drawn 64 pixels wide and high, one texel per pixel, so nearest sampling keeps
       the diagonal sharp. */
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

static void DrawHUD(GLuint program, GLuint page, GLuint canvas)
{
    static const float kTitle[4] = {0.6f, 0.6f, 0.6f, 0.5f};
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const float kButton[4] = {0.25f, 0.63f, 1.0f, 1.0f};
    float quad[24];
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "uScale"), 2.0f / (float)width, 2.0f / (float)height);
    glUniform1i(glGetUniformLocation(program, "uPage"), 0);
    /* DrawCube leaves the depth test on. All HUD quads have the same depth, so with the default
       comparison the label on the button would be rejected; without the test, later quads cover
       earlier ones. */
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    /* The page stays bound for both texts. The button between them uses the flat mode, which
       ignores the texel, and the canvas is bound only after the last text. */
    glBindTexture(GL_TEXTURE_2D, page);
    DrawText(program, "Qel sample: set from Lua", 262.0f, 100.0f, kTitle);
    Quad(quad, 384.0f, 480.0f, 640.0f, 540.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    glUniform4fv(glGetUniformLocation(program, "uColor"), 1, kButton);
    glUniform1f(glGetUniformLocation(program, "uTextured"), 0.0f);
    DrawQuads(quad, 1);
    DrawText(program, "Next", 470.0f, 522.0f, kWhite);
    glBindTexture(GL_TEXTURE_2D, canvas);
    Quad(quad, 864.0f, 58.0f, 928.0f, 122.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    glUniform1f(glGetUniformLocation(program, "uTextured"), 2.0f);
    DrawQuads(quad, 1);
}

/* The frame read back, bottom row first as TGA stores it, in BGRA. */
static int SaveFrame(const char *file)
{
    const size_t size = (size_t)width * (size_t)height * 4;
    unsigned char *pixels = malloc(size);
    unsigned char header[18] = {0};
    FILE *out;
    size_t i;
    int ok;
    if (!pixels)
        return 0;
    /* GL hands over the bottom row first, and rows of four-byte pixels need no padding at the
       default pack alignment. */
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    for (i = 0; i < size; i += 4)
    {
        const unsigned char r = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = r;
    }
    /* Type 2 is uncompressed true colour. The sizes follow with the low byte first: 600 is stored
       as 88, 2. */
    header[2] = 2;
    header[12] = (unsigned char)(width & 255), header[13] = (unsigned char)(width >> 8);
    header[14] = (unsigned char)(height & 255), header[15] = (unsigned char)(height >> 8);
    header[16] = 32;
    /* Eight alpha bits; the origin bit is left clear, which means the bottom row comes first. */
    header[17] = 8;
    out = fopen(file, "wb");
    ok = out && fwrite(header, 1, sizeof(header), out) == sizeof(header) &&
         fwrite(pixels, 1, size, out) == size;
    /* Buffered bytes may reach the disk only at the close, so a failure there counts as a failed
       write. */
    if (out && fclose(out) != 0)
        ok = 0;
    free(pixels);
    return ok;
}

int main(int argc, char **argv)
{
    static const EGLint kConfig[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES2_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_DEPTH_SIZE,
                                     16,
                                     EGL_NONE};
    static const EGLint kContext[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay;
    EGLDisplay display;
    EGLConfig config;
    EGLint configs = 0;
    EGLSurface surface;
    EGLContext context;
    EGLSyncKHR fence = EGL_NO_SYNC_KHR;
    PFNEGLCREATESYNCKHRPROC createSync;
    PFNEGLCLIENTWAITSYNCKHRPROC waitSync;
    PFNEGLDESTROYSYNCKHRPROC destroySync;
    GLuint lit, hud, page, canvas;
    if (argc < 2)
        return Fail("usage: PlainFirstFrame FILE.tga [WIDTHxHEIGHT]");
    if (argc > 2 && sscanf(argv[2], "%dx%d", &width, &height) != 2)
        return Fail("the size is WIDTHxHEIGHT");

    /* An extension entry point has to be looked up at run time; when there is none, the display
       stays EGL_NO_DISPLAY and the check below ends the run. */
    getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    display = getPlatformDisplay
                  ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL)
                  : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, NULL, NULL) || !eglBindAPI(EGL_OPENGL_ES_API))
        return Fail("no EGL display on the surfaceless platform");
    /* eglChooseConfig can succeed with no match at all, hence the test of the count as well. */
    if (!eglChooseConfig(display, kConfig, &config, 1, &configs) || configs < 1)
        return Fail("no pbuffer configuration for GLES2");
    {
        const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, size);
    }
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, kContext);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(display, surface, surface, context))
        return Fail("no GLES2 context on a pbuffer");

    lit = Link(kLitVertex, kLitFragment);
    hud = Link(kHUDVertex, kHUDFragment);
    if (!lit || !hud)
        return Fail("a shader did not build");
    if (!BuildFontPage(40, &page))
        return Fail("the font " FONT_FILE " could not be read");

    canvas = MakeCanvas();
    glViewport(0, 0, width, height);
    glClearColor(0x30 / 255.0f, 0x50 / 255.0f, 0xA0 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawCube(lit);
    DrawHUD(hud, page, canvas);
    /* On a pbuffer the swap leaves the colour buffer in place, so SaveFrame can still read the
       picture afterwards. */
    eglSwapBuffers(display, surface);
    createSync = (PFNEGLCREATESYNCKHRPROC)eglGetProcAddress("eglCreateSyncKHR");
    waitSync = (PFNEGLCLIENTWAITSYNCKHRPROC)eglGetProcAddress("eglClientWaitSyncKHR");
    destroySync = (PFNEGLDESTROYSYNCKHRPROC)eglGetProcAddress("eglDestroySyncKHR");
    /* If any of the three functions is missing, fence keeps EGL_NO_SYNC_KHR, and the one test
       below covers both that and a failed creation. */
    if (createSync && waitSync && destroySync)
        fence = createSync(display, EGL_SYNC_FENCE_KHR, NULL);
    if (fence == EGL_NO_SYNC_KHR)
        return Fail("no EGL fence behind the frame");
    /* The flush flag sends the fence to the GPU along with the commands before it; an endless wait
       on an unsent fence might never return. */
    waitSync(display, fence, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR);
    destroySync(display, fence);
    if (!SaveFrame(argv[1]))
        return Fail("the frame file could not be written");

    /* The context is released first, because EGL puts off destroying a context or surface that is
       still current. */
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglDestroySurface(display, surface);
    eglTerminate(display);
    return 0;
}
