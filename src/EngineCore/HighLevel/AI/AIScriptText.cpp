// AIScriptText: generated accessor, state and plug-in function texts with escaped names.
#include "EngineCore/HighLevel/AI/AIScriptText.h"

#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// Each word here would be a syntax error if pasted bare as a global or after a dot, so IsPlainName
// refuses it and the name is written in brackets instead.
const char *const kReservedWords[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                      "for", "function", "if",     "in",   "local",  "nil",   "not",
                                      "or",  "repeat",   "return", "then", "true",   "until", "while"};

// Each text starts with its dot because BuildFixedFunction writes the model path directly before
// it. The position in the array is the `index` callers pass, so reordering changes which function
// an index gives.
const char *const kFixedFunctions[AIScriptText::kFixedFunctionCount] = {
    ".getObject=function()return ai.getLinkedObject()end\n",
    ".getUser=function()return ai.getLinkedUser()end\n",
    ".sendEvent=function(...)return ai.sendEvent(unpack(arg))end\n",
    ".postEvent=function(...)return ai.postEvent(unpack(arg))end\n",
    ".postStateChange=function(...)return ai.postStateChange(unpack(arg))end\n",
    ".sendStateChange=function(...)return ai.sendStateChange(unpack(arg))end\n",
    ".setBaseVariable=function(_a_,_b_)return ai.setBaseVariable(_a_,_b_)end\n",
};

// Plain ranges keep the answer independent of the C locale. Bytes above 0x7F are no letters here,
// so a UTF-8 name takes the bracket form.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Appends the part [begin, end) of a full name as a global or a field.
void AppendPathPart(String &out, const char *begin, const char *end, bool first)
{
    // The piece ends at a dot inside the full name, not at a NUL, so it is copied out before being
    // passed on as a C string.
    String part;
    part.AppendBytes(u32(end - begin), begin);
    if (first)
        AIScriptText::AppendGlobal(out, part.GetBuffer());
    else
        AIScriptText::AppendField(out, part.GetBuffer());
}
} // namespace

bool AIScriptText::IsPlainName(const char *name)
{
    // An empty name fails here too, since its NUL is no letter; the loop below can therefore start
    // at the second character.
    if (!name || !IsLetter(name[0]))
        return false;
    for (const char *c = name + 1; *c; ++c)
    {
        if (!IsLetter(*c) && !IsDigit(*c))
            return false;
    }
    for (const char *word : kReservedWords)
    {
        if (std::strcmp(name, word) == 0)
            return false;
    }
    return true;
}

void AIScriptText::AppendStringLiteral(String &out, const char *text)
{
    out.AppendChar('"');
    // Bytes are read unsigned: where char is signed, 0xC3 would be negative, pass the < 0x20 test
    // and be escaped as a control byte.
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text ? text : ""); *c; ++c)
    {
        if (*c == '"' || *c == '\\')
        {
            out.AppendChar('\\');
            out.AppendChar(char(*c));
        }
        else if (*c == '\n')
            out.AppendText("\\n");
        else if (*c < 0x20 || *c == 0x7F)
        {
            // Three digits, so a digit that follows cannot join the escape.
            char escape[5];
            // Byte 7 before the character '1' gives \0071, read back as byte 7 and then '1'; an
            // unpadded \71 would be 'G'. Backslash, three digits and NUL fill the five bytes.
            std::snprintf(escape, sizeof(escape), "\\%03u", unsigned(*c));
            out.AppendText(escape);
        }
        else
            out.AppendChar(char(*c));
    }
    out.AppendChar('"');
}

void AIScriptText::AppendField(String &out, const char *name)
{
    // A null name is not plain either and comes out as [""].
    if (IsPlainName(name))
    {
        out.AppendChar('.');
        out.AppendText(name);
        return;
    }
    out.AppendChar('[');
    AppendStringLiteral(out, name);
    out.AppendChar(']');
}

void AIScriptText::AppendGlobal(String &out, const char *name)
{
    if (IsPlainName(name))
    {
        out.AppendText(name);
        return;
    }
    out.AppendText("_G[");
    AppendStringLiteral(out, name);
    out.AppendChar(']');
}

// Running the text indexes every part but the last, so those tables, and the model's own before a
// field is assigned, must already exist.
void AIScriptText::AppendModelPath(String &out, const String &fullName)
{
    const char *begin = fullName.GetBuffer();
    bool first = true;
    // The end test sits inside the loop so that the last part is written before leaving. "A.2nd"
    // gives A["2nd"], and "A..B" gives A[""].B.
    for (const char *c = begin;; ++c)
    {
        if (*c == '.' || *c == '\0')
        {
            AppendPathPart(out, begin, c, first);
            first = false;
            if (*c == '\0')
                break;
            begin = c + 1;
        }
    }
}

void AIScriptText::BuildVariableAccessor(String &out, const String &fullName, const char *variable)
{
    out.Clear();
    AppendModelPath(out, fullName);
    AppendField(out, variable);
    out.AppendText("=function(...)return ai.setget(");
    // The name appears twice, as field and as argument, each escaped for its place: "my var" of
    // model Orc gives Orc["my var"]=function(...)return ai.setget("my var",unpack(arg))end.
    AppendStringLiteral(out, variable);
    out.AppendText(",unpack(arg))end\n");
}

void AIScriptText::BuildFixedFunction(String &out, const String &fullName, u32 index)
{
    out.Clear();
    // `out` is already cleared, so an index out of range yields an empty text, not the previous
    // one.
    if (index >= kFixedFunctionCount)
        return;
    AppendModelPath(out, fullName);
    out.AppendText(kFixedFunctions[index]);
}

void AIScriptText::BuildStateFunction(String &out, const String &fullName, const char *state)
{
    out.Clear();
    AppendModelPath(out, fullName);
    AppendField(out, state);
    out.AppendText("=function(...)return ai.sendStateChange(");
    AppendStringLiteral(out, state);
    out.AppendText(",unpack(arg))end\n");
}

void AIScriptText::BuildPluginFunction(String &out, const char *package, const char *function, u32 index)
{
    out.Clear();
    // The package name is one global and is not split at dots: "a.b" becomes _G["a.b"].
    AppendGlobal(out, package ? package : "");
    AppendField(out, function ? function : "");
    // The largest u32 has ten digits, so the number and its NUL fit.
    char number[16];
    std::snprintf(number, sizeof(number), "%u", index);
    out.AppendText("=function(...)return ai.callNativePluginFunction(");
    out.AppendText(number);
    out.AppendText(",unpack(arg))end\n");
}
