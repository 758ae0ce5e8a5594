// Binary chunks built independently of the VM's writer: a function record as plain data,
// written in either byte order with any header, so tests can make the chunks a 5.0 compiler
// with double numbers writes, big-endian chunks and damaged ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;
struct Proto;

struct ChunkFunction
{
    struct Local
    {
        std::string name;
        int startpc = 0;
        int endpc = 0;
    };
    struct Constant
    {
        int type = 0; // 0 nil, 3 number, 4 string, anything else to test the loader
        double number = 0;
        std::string text;
    };

    bool hasSource = true;
    std::string source = "x";
    int lineDefined = 0;
    uint8_t nups = 0;
    uint8_t numparams = 0;
    uint8_t isVararg = 0;
    uint8_t maxStackSize = 2;
    std::vector<int> lines;
    std::vector<Local> locals;
    std::vector<std::string> upvalues;
    std::vector<Constant> constants;
    std::vector<ChunkFunction> functions;
    std::vector<uint32_t> code;

    ChunkFunction();
    // The record of a compiled prototype; nested functions with their parent's source
    // carry none, as the writer stores them.
    static ChunkFunction FromProto(const Proto *p, const void *parentSource = nullptr);
};

struct ChunkHeader
{
    std::string signature = "\033Lua";
    uint8_t version = 0x50;
    uint8_t byteOrder = 1;
    uint8_t sizes[8] = {4, 4, 4, 6, 8, 9, 9, 8}; // int, size_t, Instruction, OP, A, B, C, number
    double testNumber = 31415926.535897933;
};

std::string WriteChunk(const ChunkFunction &main, const ChunkHeader &header = ChunkHeader());

// Compiles `source' on `L' and returns the main function's record (the stack is left as is).
ChunkFunction CompileToRecord(lua_State *L, const std::string &source, const char *chunkname = "=x");

// Instructions
uint32_t ABC(int op, int a, int b, int c);
uint32_t ABx(int op, int a, int bx);
uint32_t AsBx(int op, int a, int sbx);
uint32_t Return0();
