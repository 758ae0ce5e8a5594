// Writes function records as binary chunks in either byte order.
#include "ChunkTestHelper.h"

#include <cstring>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lobject.h"
#include "EngineCore/External/Lua/lopcodes.h"
#include "EngineCore/External/Lua/lstate.h"
#include "EngineCore/External/Lua/lua.h"

// A function needs at least a final return, so the default record already forms a chunk that
// loads. Tests start from it and spoil one thing.
ChunkFunction::ChunkFunction() : code{Return0()} {}

// Copies everything out of the prototype, so the record does not depend on the Lua state. Lua
// strings are interned, so comparing pointers is enough to see that a nested function shares its
// parent's source; it is then marked as having none.
ChunkFunction ChunkFunction::FromProto(const Proto *p, const void *parentSource)
{
    ChunkFunction f;
    f.hasSource = p->source != parentSource;
    // Copied by length, since a source or a string constant may contain zero bytes.
    f.source.assign(getstr(p->source), p->source->len);
    f.lineDefined = p->lineDefined;
    f.nups = p->nups;
    f.numparams = p->numparams;
    f.isVararg = p->is_vararg;
    f.maxStackSize = p->maxstacksize;
    f.lines.assign(p->lineinfo, p->lineinfo + p->sizelineinfo);
    for (int i = 0; i < p->sizelocvars; i++)
        f.locals.push_back({getstr(p->locvars[i].varname), p->locvars[i].startpc, p->locvars[i].endpc});
    for (int i = 0; i < p->sizeupvalues; i++)
        f.upvalues.push_back(getstr(p->upvalues[i]));
    for (int i = 0; i < p->sizek; i++)
    {
        // A nil constant keeps only its type; number and text stay at their defaults.
        Constant k;
        k.type = ttype(&p->k[i]);
        if (ttisnumber(&p->k[i]))
            k.number = nvalue(&p->k[i]);
        else if (ttisstring(&p->k[i]))
            k.text.assign(svalue(&p->k[i]), tsvalue(&p->k[i])->len);
        f.constants.push_back(k);
    }
    // Passes this function's source down as the one the children are compared with.
    for (int i = 0; i < p->sizep; i++)
        f.functions.push_back(FromProto(p->p[i], p->source));
    f.code.assign(p->code, p->code + p->sizecode);
    return f;
}

namespace
{
class Writer
{
  public:
    Writer(std::string &out, bool bigEndian) : out(out), bigEndian(bigEndian) {}

    void Byte(uint8_t b) { out.push_back(static_cast<char>(b)); }
    // Writes the low n bytes of x. For 0x0102 and n = 4 that is 02 01 00 00 in little-endian order
    // and 00 00 01 02 in big-endian order.
    void Unsigned(uint64_t x, int n)
    {
        for (int i = 0; i < n; i++)
        {
            int shift = bigEndian ? 8 * (n - 1 - i) : 8 * i;
            Byte(static_cast<uint8_t>(x >> shift));
        }
    }
    // Negative values are written as two's complement, so -1 becomes four 0xFF bytes; the bad
    // integer tests depend on this.
    void Int(int x) { Unsigned(static_cast<uint32_t>(x), 4); }
    void Number(double d)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof(bits));
        Unsigned(bits, 8);
    }
    // The size includes the closing zero, so "k" is written as 2, 'k', 0 and an empty string as
    // size 1. Size 0 is left to mean no string at all.
    void String(const std::string &s)
    {
        Unsigned(s.size() + 1, 4);
        out.append(s);
        Byte(0);
    }
    void NoString() { Unsigned(0, 4); }

    // The order of the fields is the file format. Nothing is checked for consistency, so tests can
    // write records whose fields contradict each other.
    void Function(const ChunkFunction &f)
    {
        if (f.hasSource)
            String(f.source);
        else
            NoString();
        Int(f.lineDefined);
        Byte(f.nups);
        Byte(f.numparams);
        Byte(f.isVararg);
        Byte(f.maxStackSize);
        Int(static_cast<int>(f.lines.size()));
        for (int line : f.lines)
            Int(line);
        Int(static_cast<int>(f.locals.size()));
        for (const ChunkFunction::Local &l : f.locals)
        {
            String(l.name);
            Int(l.startpc);
            Int(l.endpc);
        }
        Int(static_cast<int>(f.upvalues.size()));
        for (const std::string &u : f.upvalues)
            String(u);
        Int(static_cast<int>(f.constants.size()));
        for (const ChunkFunction::Constant &k : f.constants)
        {
            // Other types get no payload, which is right for nil and also lets tests write invalid
            // types.
            Byte(static_cast<uint8_t>(k.type));
            if (k.type == LUA_TNUMBER)
                Number(k.number);
            else if (k.type == LUA_TSTRING)
                String(k.text);
        }
        Int(static_cast<int>(f.functions.size()));
        for (const ChunkFunction &child : f.functions)
            Function(child);
        Int(static_cast<int>(f.code.size()));
        for (uint32_t i : f.code)
            Unsigned(i, 4);
    }

  private:
    // Refers to the caller's string, which must outlive the writer.
    std::string &out;
    bool bigEndian;
};
} // namespace

std::string WriteChunk(const ChunkFunction &main, const ChunkHeader &header)
{
    std::string out = header.signature;
    // Has to follow the loader's rule that every byte order but 1 means reversed.
    Writer w(out, header.byteOrder != 1);
    w.Byte(header.version);
    w.Byte(header.byteOrder);
    for (uint8_t size : header.sizes)
        w.Byte(size);
    w.Number(header.testNumber);
    w.Function(main);
    return out;
}

ChunkFunction CompileToRecord(lua_State *L, const std::string &source, const char *chunkname)
{
    if (luaL_loadbuffer(L, source.data(), source.size(), chunkname) != 0)
        return ChunkFunction();
    const TObject *o = L->top - 1;
    // The record holds copies, so the function can be popped right after.
    ChunkFunction f = ChunkFunction::FromProto(clvalue(o)->l.p);
    lua_pop(L, 1);
    return f;
}

uint32_t ABC(int op, int a, int b, int c)
{
    return CREATE_ABC(static_cast<OpCode>(op), a, b, c);
}

uint32_t ABx(int op, int a, int bx)
{
    return CREATE_ABx(static_cast<OpCode>(op), a, bx);
}

uint32_t AsBx(int op, int a, int sbx)
{
    // Adds the bias of the signed field: a distance of -2 is stored as 131069.
    return CREATE_ABx(static_cast<OpCode>(op), a, sbx + MAXARG_sBx);
}

uint32_t Return0()
{
    // B is one more than the number of returned values, so 1 returns none.
    return ABC(OP_RETURN, 0, 1, 0);
}
