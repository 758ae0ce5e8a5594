// luarun: runs a Lua source file or binary chunk on the engine's script VM with the base
// library and the `string' table, printing errors as the engine words them; or compiles a
// source file and writes it as a binary chunk through lua_dump.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"

namespace
{
void PrintUsage()
{
    fputs("usage: luarun [-n chunkname] [-o chunk.lub] file\n"
          "  runs `file' (Lua source or a binary chunk; - reads standard input);\n"
          "  with -o, compiles it and writes the binary chunk instead.\n"
          "  The chunk name defaults to the file's name without folder and extension, as\n"
          "  the AI models name their chunks (Orc_Handler_onInit).\n",
          stderr);
}

// Appends the whole input to out in blocks, so zero bytes in a binary chunk survive. An empty file
// succeeds and leaves out unchanged.
bool ReadFile(const char *path, std::string &out)
{
    FILE *f = strcmp(path, "-") == 0 ? stdin : fopen(path, "rb");
    if (f == nullptr)
        return false;
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof(block), f)) > 0)
        out.append(block, n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart,
    // and it must be asked before the close.
    bool ok = ferror(f) == 0;
    if (f != stdin)
        fclose(f);
    return ok;
}

// Keeps what lies between the last slash and the last dot after it: ai/Orc.v2.lua gives Orc.v2. A
// leading dot is kept, so .lua stays .lua.
std::string ChunkNameOf(const char *path)
{
    // Lua shows a chunk name that starts with = as it stands, without the = sign.
    if (strcmp(path, "-") == 0)
        return "=stdin";
    std::string name = path;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

int WriteToFile(lua_State *, const void *p, size_t size, void *file)
{
    return fwrite(p, 1, size, static_cast<FILE *>(file)) == size;
}

// The message on the top of the stack, on standard error.
int Fail(lua_State *L)
{
    // The text belongs to the Lua state, so it must be printed before lua_close. The 1 returned
    // serves as the exit status.
    const char *msg = lua_tostring(L, -1);
    fprintf(stderr, "%s\n", msg ? msg : "(error object is not a string)");
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    const char *chunkName = nullptr;
    const char *output = nullptr;
    const char *input = nullptr;
    for (int i = 1; i < argc; i++)
    {
        // An option given last, without its value, falls through to the usage text, as does a
        // second input file. A lone - counts as an input.
        if (strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            chunkName = argv[++i];
        else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (input == nullptr && (argv[i][0] != '-' || argv[i][1] == '\0'))
            input = argv[i];
        else
        {
            PrintUsage();
            return 2;
        }
    }
    if (input == nullptr)
    {
        PrintUsage();
        return 2;
    }
    std::string text;
    if (!ReadFile(input, text))
    {
        fprintf(stderr, "luarun: cannot read %s\n", input);
        return 1;
    }
    std::string name = chunkName ? chunkName : ChunkNameOf(input);

    lua_State *L = lua_open();
    if (L == nullptr)
    {
        fputs("luarun: not enough memory\n", stderr);
        return 1;
    }
    luaopen_base(L);
    luaopen_string(L);
    // Drops whatever the library openers left on the stack, so that the loaded chunk is its only
    // entry.
    lua_settop(L, 0);

    int status = luaL_loadbuffer(L, text.data(), text.size(), name.c_str());
    if (status != 0)
        status = Fail(L);
    else if (output != nullptr)
    {
        // Opened only once the chunk has compiled, so a syntax error leaves an existing output
        // file untouched.
        FILE *f = fopen(output, "wb");
        if (f == nullptr)
        {
            fprintf(stderr, "luarun: cannot write %s\n", output);
            status = 1;
        }
        else
        {
            lua_dump(L, WriteToFile, f);
            if (fclose(f) != 0)
            {
                fprintf(stderr, "luarun: cannot write %s\n", output);
                status = 1;
            }
        }
    }
    else if (lua_pcall(L, 0, 0, 0) != 0)
        status = Fail(L);
    lua_close(L);
    return status;
}
