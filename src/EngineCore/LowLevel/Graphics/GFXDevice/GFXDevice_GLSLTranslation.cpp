// GFXDevice: the translation of program text in the assembly syntax (generated or special)
// into GLSL ES, a line-by-line rewrite in five passes over the statements: attributes,
// parameters, outputs, temporaries, instructions. The skinning code of a vertex text keeps its
// address register (an int, set from the floor of its source) and its palette array length.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramTextWriter.h"

namespace
{
char gGLSLText[GFXDevice::kGLSLTextCapacity];

constexpr u32 kStatementCapacity = 256;
constexpr u32 kOperandCapacity = 32;

bool StartsWith(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool Contains(const char *text, const char *part)
{
    return strstr(text, part) != nullptr;
}

// Reads the statement at the cursor into `out` (at most 255 characters; the rest of a
// longer one is skipped) and moves the cursor past it. False at the end of the text.
bool ReadProgramStatement(const char *&cursor, char out[kStatementCapacity], bool *cut)
{
    cursor += strspn(cursor, "\n ;");
    if (*cursor == '\0')
        return false;
    const size_t length = strcspn(cursor, "\n;");
    const size_t kept = length < kStatementCapacity - 1 ? length : kStatementCapacity - 1;
    *cut = *cut || kept < length;
    memcpy(out, cursor, kept);
    out[kept] = '\0';
    cursor += length;
    return true;
}

// The statements of the text, each cut to 255 characters and ended by a NUL, one after the
// other: split once, then read by every pass. Statements past the store's end are dropped
// (only a text far beyond anything the output buffer could take gets there).
char gStatements[4 * GFXDevice::kGLSLTextCapacity];

struct StatementList
{
    const char *begin;
    const char *end;
    // A statement was cut or dropped.
    bool cut;
};

StatementList SplitStatements(const char *text)
{
    StatementList list = {gStatements, gStatements, false};
    char *store = gStatements;
    const char *storeEnd = gStatements + sizeof(gStatements);
    char statement[kStatementCapacity];
    while (ReadProgramStatement(text, statement, &list.cut))
    {
        const size_t size = strlen(statement) + 1;
        if (size > size_t(storeEnd - store))
        {
            list.cut = true;
            break;
        }
        memcpy(store, statement, size);
        store += size;
    }
    list.end = store;
    return list;
}

// One pass over the statements.
class StatementReader
{
  public:
    explicit StatementReader(const StatementList &list) : next(list.begin), end(list.end) {}
    bool Next()
    {
        if (next == end)
            return false;
        statement = next;
        next += strlen(next) + 1;
        return true;
    }
    const char *Get() const { return statement; }

  private:
    const char *next;
    const char *end;
    const char *statement = nullptr;
};

bool IsFragmentProgramText(const StatementList &list)
{
    return list.begin != list.end && Contains(list.begin, "!!ARBfp1.0");
}

// The temporaries that are three-component; matched by substring, so any name holding one
// counts, except the four-component rNormalMapHD.
bool IsVec3Name(const char *name)
{
    static const char *const kNames[] = {"rEyeSpaceNormal", "rNormalizedEyePos", "rHalf",
                                         "rNormal",         "rBitangent",        "rTangent",
                                         "rNormalMap",      "rSpecularMap",      "rLightMap"};
    if (Contains(name, "rNormalMapHD"))
        return false;
    for (const char *candidate : kNames)
    {
        if (Contains(name, candidate))
            return true;
    }
    return false;
}

struct Translation
{
    GFXProgramTextWriter &w;
    const char *text;
    const StatementList &statements;
    bool fragment;
    bool vec4TexCoords;
    bool vec4TexAttribs;
};

// The name after a declaration keyword: the run after the keyword and its blanks up to a
// blank, "=", ";", a line feed, the end, or (parameters only) "[". Returns where it ends.
const char *CopyName(const char *statement, u32 keywordLength, bool stopAtBracket, GFXProgramTextWriter &w)
{
    const char *start = statement + keywordLength;
    while (*start == ' ')
        ++start;
    const char *end = start;
    while (*end && *end != ' ' && *end != '=' && *end != ';' && *end != '\n' &&
           !(stopAtBracket && *end == '['))
        ++end;
    w.Append(start, u32(end - start));
    return end;
}

void AttributePass(Translation &t)
{
    StatementReader reader(t.statements);
    while (reader.Next())
    {
        const char *s = reader.Get();
        if (!StartsWith(s, "ATTRIB "))
            continue;
        t.w.Append(t.fragment ? "varying " : "attribute ");
        if (Contains(s, "aPosition"))
            t.w.Append("highp ");
        else if (Contains(s, "aColor") || Contains(s, "vColor"))
            t.w.Append("lowp ");
        else
            t.w.Append("mediump ");
        if (Contains(s, "vFogCoord"))
            t.w.Append("float ");
        else if (Contains(s, "aTexCoord"))
            t.w.Append(t.vec4TexAttribs ? "vec4 " : "vec2 ");
        else if (Contains(s, "vTexCoord"))
            t.w.Append(t.vec4TexCoords ? "vec4 " : "vec2 ");
        else
            t.w.Append("vec4 ");
        CopyName(s, 6, false, t.w);
        t.w.Append(";\n");
    }
}

// The lowest N of "<prefix>N]" (N = 0..7) in the text; -1 when none.
int LowestIndexed(const char *text, const char *prefix)
{
    const size_t length = strlen(prefix);
    int lowest = -1;
    for (const char *p = strstr(text, prefix); p; p = strstr(p + 1, prefix))
    {
        const char digit = p[length];
        if (digit >= '0' && digit <= '7' && p[length + 1] == ']' && (lowest < 0 || digit - '0' < lowest))
            lowest = digit - '0';
    }
    return lowest;
}

// Whether the statement names the colour of one of the lights 0 to 5 ("uFPLight3Color").
bool NamesLowLightColor(const char *s)
{
    for (const char *p = strstr(s, "uFPLight"); p; p = strstr(p + 1, "uFPLight"))
    {
        if (p[8] >= '0' && p[8] <= '5' && StartsWith(p + 9, "Color"))
            return true;
    }
    return false;
}

// Writes "[N]" for the range "[first..last]" that follows `rest`, N = last - first + 1;
// nothing when there is no such range.
void AppendArrayLength(const char *rest, GFXProgramTextWriter &w)
{
    const char *range = strstr(rest + 2, "..");
    if (!range)
        return;
    const char *first = range;
    while (first > rest + 2 && first[-1] >= '0' && first[-1] <= '9')
        --first;
    u32 low = 0, high = 0, digits = 0;
    for (const char *p = first; p < range && low < 100000; ++p)
        low = low * 10 + u32(*p - '0');
    for (const char *p = range + 2; *p >= '0' && *p <= '9' && high < 100000; ++p, ++digits)
        high = high * 10 + u32(*p - '0');
    if (first == range || digits == 0 || high < low)
        return;
    char length[16];
    snprintf(length, sizeof(length), "[%u]", high - low + 1);
    w.Append(length);
}

void ParameterPass(Translation &t)
{
    bool samplerDeclared[8] = {};
    StatementReader reader(t.statements);
    while (reader.Next())
    {
        const char *s = reader.Get();
        if (StartsWith(s, "PARAM "))
        {
            if (Contains(s, "uVPConstant") || Contains(s, "uFPConstant"))
            {
                t.w.Append("const vec4 ");
                const char *rest = CopyName(s, 5, true, t.w);
                t.w.Append(" = vec4( ");
                while (*rest == ' ' || *rest == '=' || *rest == '{')
                    ++rest;
                const char *end = rest;
                while (*end && *end != '}' && *end != ';')
                    ++end;
                t.w.Append(rest, u32(end - rest));
                t.w.Append(");\n");
                continue;
            }
            if (Contains(s, "uFPAlphaParams") || NamesLowLightColor(s))
                t.w.Append("uniform lowp vec4 ");
            else if (Contains(s, "uVPModelView") || Contains(s, "uVPModelMatrix"))
                t.w.Append("uniform highp vec4 ");
            else
                t.w.Append("uniform mediump vec4 ");
            const char *rest = CopyName(s, 5, true, t.w);
            // An array ("uVPSkinMatrices[] = { program.local[2..193] }") keeps its length, so
            // that the skinning code can index its rows.
            if (StartsWith(rest, "[]"))
                AppendArrayLength(rest, t.w);
            t.w.Append(";\n");
            continue;
        }
        const char *mention = t.fragment ? strstr(s, "texture") : nullptr;
        if (!mention)
            continue;
        const int unit = LowestIndexed(mention, "texture[");
        if (unit < 0 || samplerDeclared[unit])
            continue;
        samplerDeclared[unit] = true;
        t.w.Append(Contains(mention, "RECT") ? "uniform lowp sampler2DRect uFPTexture"
                                             : "uniform lowp sampler2D uFPTexture");
        const char digit = char('0' + unit);
        t.w.Append(&digit, 1);
        t.w.Append(";\n");
    }
}

// Sets the fragment text reads as ".z" or ".w" (or ".b", ".a") of their coordinates: those
// must be declared four-component, or the compiler refuses the swizzle. No statement
// boundary falls inside such an operand, so the whole text is searched at once.
void FindFourComponentSets(const char *text, bool sets[8])
{
    for (const char *p = strstr(text, "fragment.texcoord["); p; p = strstr(p + 1, "fragment.texcoord["))
    {
        const char digit = p[18];
        if (digit < '0' || digit > '7' || p[19] != ']' || p[20] != '.')
            continue;
        for (const char *c = p + 21; *c >= 'a' && *c <= 'z'; ++c)
        {
            if (*c == 'z' || *c == 'w' || *c == 'b' || *c == 'a')
                sets[digit - '0'] = true;
        }
    }
}

void OutputPass(Translation &t)
{
    StatementReader reader(t.statements);
    if (!t.fragment)
    {
        while (reader.Next())
        {
            const char *s = reader.Get();
            if (!StartsWith(s, "OUTPUT "))
                continue;
            if (Contains(s, "vFogCoord"))
                t.w.Append("varying float ");
            else if (Contains(s, "vColor"))
                t.w.Append("varying lowp vec4 ");
            else if (Contains(s, "vTexCoord"))
                t.w.Append(t.vec4TexCoords ? "varying vec4 " : "varying vec2 ");
            else
                t.w.Append("varying vec4 ");
            CopyName(s, 6, false, t.w);
            t.w.Append(";\n");
        }
        return;
    }
    bool fourComponents[8] = {};
    FindFourComponentSets(t.text, fourComponents);
    bool declared[8] = {};
    while (reader.Next())
    {
        const char *s = reader.Get();
        if (StartsWith(s, "ATTRIB "))
            continue;
        const int set = LowestIndexed(s, "fragment.texcoord[");
        if (set < 0 || declared[set])
            continue;
        declared[set] = true;
        t.w.Append(t.vec4TexCoords || fourComponents[set] ? "varying mediump vec4 vTexCoord"
                                                          : "varying mediump vec2 vTexCoord");
        const char digit = char('0' + set);
        t.w.Append(&digit, 1);
        t.w.Append(";\n");
    }
}

void TemporaryPass(Translation &t)
{
    StatementReader reader(t.statements);
    while (reader.Next())
    {
        const char *s = reader.Get();
        // The address register of a vertex text: an integer row index.
        if (!t.fragment && StartsWith(s, "ADDRESS "))
        {
            t.w.Append("int ");
            CopyName(s, 7, false, t.w);
            t.w.Append(";\n");
            continue;
        }
        if (!StartsWith(s, "TEMP "))
            continue;
        if (Contains(s, "rBaseUV"))
            t.w.Append(t.vec4TexCoords ? "mediump vec4 " : "mediump vec2 ");
        else if (IsVec3Name(s))
            t.w.Append("mediump vec3 ");
        else
            t.w.Append("mediump vec4 ");
        CopyName(s, 4, false, t.w);
        t.w.Append(";\n");
    }
}

enum Opcode
{
    kOpMov,
    kOpAdd,
    kOpSub,
    kOpMul,
    kOpMad,
    kOpDp3,
    kOpDp4,
    kOpAbs,
    kOpMax,
    kOpMin,
    kOpFrc,
    kOpPow,
    kOpRsq,
    kOpRcp,
    kOpXpd,
    kOpLrp,
    kOpSge,
    kOpSlt,
    kOpEx2,
    kOpTex,
    kOpTxp,
    kOpKil,
    kOpDsc,
    kOpNrm,
    kOpArl,
    kOpNone
};

struct OpcodeName
{
    const char *name;
    Opcode op;
};

// The plain forms (four characters with the blank); each also has a saturating form
// "<name>_SAT " except KIL, DSC, NRM and ARL.
const OpcodeName kOpcodes[] = {
    {"MOV ", kOpMov}, {"ADD ", kOpAdd}, {"SUB ", kOpSub}, {"MUL ", kOpMul}, {"MAD ", kOpMad},
    {"DP3 ", kOpDp3}, {"DP4 ", kOpDp4}, {"ABS ", kOpAbs}, {"MAX ", kOpMax}, {"MIN ", kOpMin},
    {"FRC ", kOpFrc}, {"POW ", kOpPow}, {"RSQ ", kOpRsq}, {"RCP ", kOpRcp}, {"XPD ", kOpXpd},
    {"LRP ", kOpLrp}, {"SGE ", kOpSge}, {"SLT ", kOpSlt}, {"EX2 ", kOpEx2}, {"TEX ", kOpTex},
    {"TXP ", kOpTxp}, {"KIL ", kOpKil}, {"DSC ", kOpDsc}, {"NRM ", kOpNrm}, {"ARL ", kOpArl}};

Opcode MatchOpcode(const char *s, bool *saturate, u32 *length)
{
    if (!s[0] || !s[1] || !s[2])
        return kOpNone;
    for (const OpcodeName &entry : kOpcodes)
    {
        if (s[0] != entry.name[0] || s[1] != entry.name[1] || s[2] != entry.name[2])
            continue;
        if (s[3] == ' ')
        {
            *saturate = false;
            *length = 4;
            return entry.op;
        }
        if (StartsWith(s + 3, "_SAT ") && entry.op != kOpKil && entry.op != kOpDsc && entry.op != kOpNrm &&
            entry.op != kOpArl)
        {
            *saturate = true;
            *length = 8;
            return entry.op;
        }
        return kOpNone;
    }
    return kOpNone;
}

// Reads up to four operands from `s`: each runs from its first non-blank to the next
// comma, blank or end (at most 31 characters kept), and the character that ended it is
// skipped. A blank before a comma therefore yields an empty operand after it.
void ReadOperands(const char *s, char operands[4][kOperandCapacity])
{
    for (u32 k = 0; k < 4; ++k)
    {
        while (*s == ' ')
            ++s;
        u32 length = 0;
        for (; *s && *s != ',' && *s != ' ' && *s != ';'; ++s)
        {
            if (length < kOperandCapacity - 1)
                operands[k][length++] = *s;
        }
        operands[k][length] = '\0';
        if (*s)
            ++s;
    }
}

// The operand becomes `a` followed by `b`, cut to the operand's capacity.
void SetOperand(char operand[kOperandCapacity], const char *a, const char *b)
{
    char joined[2 * kOperandCapacity];
    const size_t aLength = strlen(a), bLength = strlen(b);
    memcpy(joined, a, aLength);
    memcpy(joined + aLength, b, bLength + 1);
    const size_t length = aLength + bLength < kOperandCapacity - 1 ? aLength + bLength : kOperandCapacity - 1;
    memcpy(operand, joined, length);
    operand[length] = '\0';
}

// A suffix that is empty or one of ".x", ".y", ".z", ".w".
bool IsComponentSuffix(const char *suffix)
{
    if (suffix[0] == '\0')
        return true;
    const char c = suffix[1];
    return suffix[0] == '.' && (c == 'x' || c == 'y' || c == 'z' || c == 'w') && suffix[2] == '\0';
}

// The fixed replacements of whole operands; every other operand stays as it is.
void ReplaceOperand(char operand[kOperandCapacity])
{
    // Every replaced operand starts with one of these; most operands (temporaries and
    // parameters) are passed by their first characters.
    if (!strchr("rftvua-", operand[0]) || !operand[0] || (operand[0] == 'r' && operand[1] != 'e') ||
        (operand[0] == 'u' && operand[1] == 'F' && strncmp(operand, "uFPConstant1.", 13) != 0) ||
        (operand[0] == 'u' && operand[1] == 'V' && strncmp(operand, "uVPSkinMatrices[", 16) != 0))
        return;
    char suffix[kOperandCapacity];
    if (StartsWith(operand, "result.position") && IsComponentSuffix(operand + 15))
    {
        strcpy(suffix, operand + 15);
        SetOperand(operand, "gl_Position", suffix);
        return;
    }
    if (!strcmp(operand, "result.color") || !strcmp(operand, "result.color.rgb") ||
        !strcmp(operand, "result.color.a"))
    {
        strcpy(suffix, operand + 12);
        SetOperand(operand, "gl_FragColor", suffix);
        return;
    }
    if (StartsWith(operand, "fragment.texcoord[") && operand[18] >= '0' && operand[18] <= '7' &&
        operand[19] == ']' && IsComponentSuffix(operand + 20))
    {
        suffix[0] = operand[18];
        strcpy(suffix + 1, operand + 20);
        SetOperand(operand, "vTexCoord", suffix);
        return;
    }
    if (StartsWith(operand, "texture[") && operand[8] >= '0' && operand[8] <= '7' && operand[9] == ']' &&
        operand[10] == '\0')
    {
        const char unit[2] = {operand[8], '\0'};
        SetOperand(operand, "uFPTexture", unit);
        return;
    }
    static const struct
    {
        const char *from;
        const char *to;
    } kFixed[] = {{"vFogCoord.x", "vFogCoord"},
                  {"uFPConstant1.x", "2.0"},
                  {"uFPConstant1.y", "0.5"},
                  {"uFPConstant1.z", "0.01"},
                  {"uFPConstant1.w", "1.0"},
                  {"-uFPConstant1.x", "-2.0"},
                  {"-uFPConstant1.y", "-0.5"},
                  {"-uFPConstant1.z", "-0.01"},
                  {"-uFPConstant1.w", "-1.0"},
                  {"a0.x", "a0"},
                  {"uVPSkinMatrices[a0.x+0]", "uVPSkinMatrices[a0+0]"},
                  {"uVPSkinMatrices[a0.x+1]", "uVPSkinMatrices[a0+1]"},
                  {"uVPSkinMatrices[a0.x+2]", "uVPSkinMatrices[a0+2]"}};
    for (const auto &entry : kFixed)
    {
        if (!strcmp(operand, entry.from))
        {
            SetOperand(operand, entry.to, "");
            return;
        }
    }
}

// The constructor of the destination's width: the characters after its first "." (".x" 1,
// ".rgb" 3), else by its name. A suffix of none or more than four characters has no
// constructor of its own and takes the four-component one.
const char *DestinationConstructor(const Translation &t, const char *destination)
{
    static const char *const kConstructors[] = {"float(", "vec2(", "vec3(", "vec4("};
    size_t width = 4;
    if (const char *dot = strchr(destination, '.'))
        width = strlen(dot + 1);
    else if (IsVec3Name(destination))
        width = 3;
    else if (Contains(destination, "vFogCoord"))
        width = 1;
    else if ((Contains(destination, "vTexCoord") || Contains(destination, "rBaseUV")) && !t.vec4TexCoords)
        width = 2;
    if (width < 1 || width > 4)
        width = 4;
    return kConstructors[width - 1];
}

// Writes the pieces in order.
void Put(GFXProgramTextWriter &w, std::initializer_list<const char *> pieces)
{
    for (const char *piece : pieces)
        w.Append(piece);
}

void WriteInstruction(Translation &t, Opcode op, bool saturate, char o[4][kOperandCapacity])
{
    GFXProgramTextWriter &w = t.w;
    const char *d = o[0], *a = o[1], *b = o[2], *c = o[3];
    const char *C = DestinationConstructor(t, d);
    if (op == kOpKil)
    {
        Put(w, {"if(", d, "<0.0) discard;\n"});
        return;
    }
    if (op == kOpDsc)
    {
        Put(w, {"if(", d, "<=", a, ") discard;\n"});
        return;
    }
    Put(w, {d, " = "});
    switch (op)
    {
    case kOpArl:
        // The address register takes the floor of its source.
        Put(w, {"int(floor(", a, "));\n"});
        return;
    case kOpNrm:
        Put(w, {"normalize(", a, ");\n"});
        return;
    case kOpSub:
        if (saturate)
            Put(w, {"clamp(", C, a, ") - ", C, b, "), 0.0, 1.0);\n"});
        else
            Put(w, {C, a, ") - ", C, b, ");\n"});
        return;
    case kOpTex:
    case kOpTxp:
    {
        const bool wrap = strcmp(C, "vec4(") != 0;
        const bool plain2D = !strcmp(c, "2D");
        const char *function = op == kOpTex ? (plain2D ? "texture2D(" : "texture2DRect(")
                                            : (plain2D ? "texture2DProj(" : "texture2DRectProj(");
        const char *coordinate = op == kOpTex ? ", vec2(" : ", vec4(";
        const bool clampIt = saturate && op == kOpTex;
        if (wrap)
            w.Append(C);
        if (clampIt)
            w.Append("clamp(");
        Put(w, {function, b, coordinate, a, "))"});
        if (clampIt)
            w.Append(", 0.0, 1.0)");
        Put(w, {wrap ? ")" : "", ";\n"});
        return;
    }
    default:
        break;
    }
    w.Append(C);
    switch (op)
    {
    case kOpMov:
        Put(w, saturate ? std::initializer_list<const char *>{"clamp(", a, ", 0.0, 1.0)"}
                        : std::initializer_list<const char *>{a});
        break;
    case kOpAdd:
        Put(w, {saturate ? "min(" : "", C, a, ") + ", C, b, ")", saturate ? ", 1.0)" : ""});
        break;
    case kOpMul:
        Put(w, {saturate ? "min(" : "", C, a, ") * ", C, b, ")", saturate ? ", 1.0)" : ""});
        break;
    case kOpMad:
        Put(w, {saturate ? "min(" : "", C, a, ") * ", C, b, ") + ", C, c, ")", saturate ? ", 1.0)" : ""});
        break;
    case kOpDp3:
        if (saturate)
            Put(w, {"max(dot(vec3(", a, "), vec3(", b, ")), 0.0)"});
        else
            Put(w, {"dot(vec3(", a, "), vec3(", b, "))"});
        break;
    case kOpDp4:
        Put(w, {saturate ? "clamp(" : "", "dot(", a, ", ", b, ")", saturate ? ", 0.0, 1.0)" : ""});
        break;
    case kOpRsq:
        Put(w, {saturate ? "min(" : "", "inversesqrt(", a, ")", saturate ? ", 1.0)" : ""});
        break;
    case kOpRcp:
        Put(w, {saturate ? "clamp(" : "", "1.0 / ", a, saturate ? ", 0.0, 1.0)" : ""});
        break;
    case kOpXpd:
        Put(w, {saturate ? "clamp(" : "", "vec4(cross(vec3(", a, "), vec3(", b, ")), 0.0)",
                saturate ? ", 0.0, 1.0)" : ""});
        break;
    case kOpLrp:
        // A three-component destination gets both blended operands in its constructor, so
        // mix never meets a vec4 and a vec3 (which a conforming compiler rejects).
        if (IsVec3Name(d))
            Put(w, {saturate ? "clamp(" : "", "mix(", C, c, "), ", C, b, "), ", a, ")",
                    saturate ? ", 0.0, 1.0)" : ""});
        else
            Put(w,
                {saturate ? "clamp(" : "", "mix(", c, ", ", b, ", ", a, ")", saturate ? ", 0.0, 1.0)" : ""});
        break;
    case kOpSge:
        Put(w, {"step(", b, ", ", a, ")"});
        break;
    case kOpSlt:
        Put(w, {"(", a, "<", b, ")?1.0:0.0"});
        break;
    default:
    {
        // The functions of one or two arguments, clamped to [0, 1] in their saturating form.
        const char *function = op == kOpAbs   ? "abs("
                               : op == kOpMax ? "max("
                               : op == kOpMin ? "min("
                               : op == kOpFrc ? "fract("
                               : op == kOpPow ? "pow("
                                              : "exp2(";
        const bool twoArguments = op == kOpMax || op == kOpMin || op == kOpPow;
        Put(w, {saturate ? "clamp(" : "", function, a, twoArguments ? ", " : "", twoArguments ? b : "", ")",
                saturate ? ", 0.0, 1.0)" : ""});
        break;
    }
    }
    w.Append(");\n");
}

// Whether a replaced operand names, whole, a coordinate declared two-component: a
// texture coordinate varying of a fragment text whose set is not four-component, or a
// texture coordinate attribute of a vertex text.
bool IsTwoComponentCoordinate(const Translation &t, const bool fourComponents[8], const char *operand)
{
    if (operand[0] == '-')
        ++operand;
    const char *prefix = t.fragment ? "vTexCoord" : "aTexCoord";
    const size_t length = strlen(prefix);
    if (strncmp(operand, prefix, length) || operand[length] < '0' || operand[length] > '7' ||
        operand[length + 1])
        return false;
    if (t.fragment)
        return !t.vec4TexCoords && !fourComponents[operand[length] - '0'];
    return !t.vec4TexAttribs;
}

void InstructionPass(Translation &t)
{
    bool fourComponents[8] = {};
    if (t.fragment)
        FindFourComponentSets(t.text, fourComponents);
    StatementReader reader(t.statements);
    while (reader.Next())
    {
        const char *s = reader.Get();
        bool saturate = false;
        u32 length = 0;
        const Opcode op = MatchOpcode(s, &saturate, &length);
        // Fragment texts have no address register.
        if (op == kOpNone || (op == kOpArl && t.fragment))
            continue;
        char operands[4][kOperandCapacity];
        ReadOperands(s + length, operands);
        for (auto &operand : operands)
            ReplaceOperand(operand);
        // A two-component coordinate read whole into a wider constructor takes the third and
        // fourth components the assembly syntax gives it (0 and 1); the bare name would not
        // compile. Only the operations that wrap each operand in the constructor.
        const char *constructor = DestinationConstructor(t, operands[0]);
        const char *fill = !strcmp(constructor, "vec4(")   ? ", 0.0, 1.0"
                           : !strcmp(constructor, "vec3(") ? ", 0.0"
                                                           : "";
        const bool wrapsEachOperand =
            op == kOpMov || op == kOpAdd || op == kOpSub || op == kOpMul || op == kOpMad;
        if (fill[0] && wrapsEachOperand)
        {
            for (u32 k = 1; k < 4; ++k)
            {
                if (IsTwoComponentCoordinate(t, fourComponents, operands[k]))
                    SetOperand(operands[k], operands[k], fill);
            }
        }
        WriteInstruction(t, op, saturate, operands);
    }
}
} // namespace

const char *GFXDevice::TranslateProgramTextToGLSL(u64 key, const char *text)
{
    if (!text)
        text = "";
    GFXProgramTextWriter w(gGLSLText, sizeof(gGLSLText));
    const StatementList statements = SplitStatements(text);
    Translation t{w, text, statements, IsFragmentProgramText(statements), false, false};
    // Projective reads and eye-linear generation need four-component coordinates, texture
    // matrices four-component source coordinates. A special id is too small to set either.
    if (t.fragment)
    {
        const GFXFragmentProgramDesc d = GFXProgramKeyLayout::UnpackFragment(key);
        t.vec4TexCoords = d.baseProjective || d.effectProjective;
    }
    else
    {
        const GFXVertexProgramDesc d = GFXProgramKeyLayout::UnpackVertex(key);
        for (u32 i = 0; i < 4; ++i)
        {
            t.vec4TexCoords = t.vec4TexCoords || d.texGen[i] == 3;
            t.vec4TexAttribs = t.vec4TexAttribs || d.texMatrix[i];
        }
    }
    if (t.fragment)
        w.Append("precision mediump float;\n");
    AttributePass(t);
    ParameterPass(t);
    OutputPass(t);
    w.Append("void main()\n{\n");
    TemporaryPass(t);
    InstructionPass(t);
    w.Append("}\n");
    if (w.WasCut() || statements.cut)
        Log::Warning(kLogRendering, "Program text too long: the translation is cut");
    return gGLSLText;
}
