// Fuzz targets of the game's own files: the game file with its environment values, the
// File stream readers in both encodings, and the script value stream.
#include <vector>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
// Every walk of a value: copy, compare, clear references, write, free.
void WalkValue(const AIVariable &value, File &scratch)
{
    AIVariable copy(value);
    copy.Equals(value);
    copy.ClearObjectReferences(nullptr);
    scratch.SetCursor(0);
    copy.Write(scratch);
}

bool OpenScratch(File &file)
{
    return file.OpenForWrite((DataFolder() + "/scratch").c_str(), true, 256);
}
} // namespace

void RunGameFile(const uint8_t *data, size_t size)
{
    InitEngine();
    WriteDataFile("Games/Fuzz.gam", data, size);
    Game *game = Game::Create();
    if (!game)
        return;
    game->name = "Fuzz";
    if (game->Load())
    {
        // What starting the game does with the initial environment: copy every value.
        File scratch;
        if (OpenScratch(scratch))
            for (u32 i = 0; i < game->GetEnvironmentVariableCount(); ++i)
                WalkValue(*game->GetEnvironmentVariableAt(i), scratch);
    }
    game->Release();
}

void RunScriptValue(const uint8_t *data, size_t size)
{
    InitEngine();
    const std::string path = WriteDataFile("values.bin", data, size);
    File file, scratch;
    if (!file.OpenForRead(path.c_str(), true, nullptr, false, 0, false) || !OpenScratch(scratch))
        return;
    // Values one after the other, as an environment holds them.
    for (u32 i = 0; i < 64 && file.GetCursor() < file.GetSize(); ++i)
    {
        const u32 before = file.GetCursor();
        AIVariable value;
        value.Read(file);
        WalkValue(value, scratch);
        if (file.GetCursor() == before)
            break;
    }
    file.SetCursor(0);
    while (AIVariable::Skip(file))
    {
    }
}

void RunFileStream(const uint8_t *data, size_t size)
{
    InitEngine();
    const std::string path = WriteDataFile("stream.bin", data, size);
    for (bool binary : {true, false})
    {
        File file;
        if (!file.OpenForRead(path.c_str(), binary, binary ? nullptr : " \t\r\n,;", true, 0, false))
            continue;
        // The bytes say what to read next, so every reader meets every kind of damage.
        u32 chunks = 0;
        for (u32 step = 0; step < 256 && file.GetCursor() < file.GetSize(); ++step)
        {
            u8 op = 0;
            file.ReadByte(&op);
            u32 word = 0;
            f32 vector[4];
            String text;
            switch (op % 12)
            {
            case 0:
                file.ReadUInt32(&word);
                break;
            case 1:
                file.ReadFloat(vector);
                break;
            case 2:
                file.ReadString(text);
                break;
            case 3:
                file.ReadStringLimited(text, op);
                break;
            case 4:
                if (file.BeginReadChunk())
                    ++chunks;
                else
                    file.EndReadChunk();
                break;
            case 5:
                if (chunks)
                {
                    file.EndReadChunk();
                    --chunks;
                }
                break;
            case 6:
            {
                // The caller's own record gives the unpacked size.
                std::vector<u8> out(op * 17u + 1);
                file.ReadCompressed(out.data(), 1, (u32)out.size());
                break;
            }
            case 7:
                file.ReadVector3(vector);
                break;
            case 8:
                file.ReadVector4(vector);
                break;
            case 9:
            {
                u8 bytes[64];
                file.ReadBytes(bytes, 1, op % 64);
                break;
            }
            case 10:
            {
                u16 half;
                file.ReadUInt16(&half);
                break;
            }
            default:
            {
                FileMapParameters parameters;
                file.ReadMapParameters(&parameters);
                break;
            }
            }
        }
        while (chunks--)
            file.EndReadChunk();
    }
}
} // namespace fuzz
