// Pack fixtures for the tests: raw packs laid out byte by byte (any version, any fault),
// packs built by the engine's writer, log capture and the file layer's context.
#pragma once

#include <fcntl.h>
#include <ucl/ucl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

namespace paktest
{
inline u32 Crc(const std::string &bytes)
{
    return CRC32::Compute((u32)bytes.size(), bytes.data());
}

inline std::string Zlib(const std::string &bytes)
{
    std::string packed(Compression::GetZlibBound(bytes.size()), '\0');
    u32 size = (u32)packed.size();
    Compression::CompressZlib(bytes.data(), (u32)bytes.size(), &packed[0], &size);
    packed.resize(size);
    return packed;
}

// NRV2B as the old pack writer produced it; the engine itself only decompresses UCL.
inline std::string Ucl(const std::string &bytes)
{
    static const bool ready = ucl_init() == UCL_E_OK;
    if (!ready)
        return std::string();
    std::string packed(bytes.size() + bytes.size() / 8 + 256, '\0');
    ucl_uint size = (ucl_uint)packed.size();
    if (ucl_nrv2b_99_compress((const ucl_bytep)bytes.data(), (ucl_uint)bytes.size(), (ucl_bytep)&packed[0],
                              &size, nullptr, 10, nullptr, nullptr) != UCL_E_OK)
        return std::string();
    packed.resize(size);
    return packed;
}

// Text that compresses well, different for every seed.
inline std::string Compressible(size_t size, u32 seed)
{
    std::mt19937 random(seed);
    static const char *const words[] = {"mesh ",  "texture ", "scene ",  "object ",
                                        "light ", "sound ",   "camera\n"};
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size)
    {
        text += words[random() % 7];
        if (random() % 5 == 0)
            text += std::to_string(random() % 1000);
    }
    text.resize(size);
    return text;
}

inline std::string Noise(size_t size, u32 seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = (char)(random() & 0xFF);
    return bytes;
}

// Two different strings of `length` lower-case letters with the same CRC-32, found by a
// birthday search (deterministic seed, a few hundred thousand candidates).
inline std::pair<std::string, std::string> CrcTwins(size_t length, u32 seed)
{
    std::mt19937 random(seed);
    std::unordered_map<u32, std::string> seen;
    for (;;)
    {
        std::string text(length, 'a');
        for (char &c : text)
            c = (char)('a' + random() % 26);
        auto found = seen.emplace(Crc(text), text);
        if (!found.second && found.first->second != text)
            return {found.first->second, text};
    }
}

inline void PutU32(std::string &out, u32 value)
{
    for (int i = 0; i < 4; ++i)
        out += (char)(value >> (8 * i));
}

inline void PutU16(std::string &out, u16 value)
{
    out += (char)value;
    out += (char)(value >> 8);
}

inline void Xor(std::string &bytes, size_t start, size_t count, u32 key, u32 phase)
{
    for (size_t i = 0; i < count && start + i < bytes.size(); ++i)
        bytes[start + i] ^= (char)(key >> (8 * ((phase + i) & 3)));
}

// One record of a raw pack. `stored` is the stored form before scrambling (compressed
// bytes, or the contents of a stored entry).
struct RawEntry
{
    std::string path;
    std::string stored;
    u32 size = 0;
    u16 flags = 0;
    // Points at the bytes of an earlier entry instead of adding its own.
    int shareWith = -1;
    bool overrideCrc = false;
    u32 crc = 0;
    bool overrideOffset = false;
    u32 offset = 0;
};

inline RawEntry Compressed(const std::string &path, const std::string &contents)
{
    RawEntry entry;
    entry.path = path;
    entry.stored = Zlib(contents);
    entry.size = (u32)contents.size();
    return entry;
}

inline RawEntry Stored(const std::string &path, const std::string &contents)
{
    RawEntry entry;
    entry.path = path;
    entry.stored = contents;
    entry.size = (u32)contents.size();
    entry.flags = PakEntry::kStored;
    return entry;
}

// A pack laid out as the format describes, with every field open to a fault.
struct RawPack
{
    u8 version = 5;
    u32 nameLength = 8;
    bool alternate = false;
    bool overrideKey = false;
    u32 key = 0;
    bool overrideCount = false;
    u32 count = 0;
    bool overrideIndexEnd = false;
    u32 indexEnd = 0;
    std::vector<RawEntry> entries;

    std::string Build() const
    {
        std::string index;
        std::vector<u32> offsets;
        std::string data;
        for (const RawEntry &entry : entries)
        {
            u32 offset = (u32)data.size();
            if (entry.shareWith >= 0)
                offset = offsets[entry.shareWith];
            else
                data += entry.stored;
            if (entry.overrideOffset)
                offset = entry.offset;
            offsets.push_back(offset);
            PutU32(index, (u32)entry.path.size());
            index += entry.path;
            PutU32(index, offset);
            PutU32(index, (u32)entry.stored.size());
            PutU32(index, entry.size);
            PutU32(index, entry.overrideCrc ? entry.crc : Crc(entry.stored));
            PutU16(index, entry.flags);
        }
        u32 checkWord = overrideKey ? key : version >= 2 ? Crc(index) + (alternate ? 0x101E : 0) : 0x5EED1234;
        // Scramble the stored bytes where they stand in the data area.
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const RawEntry &entry = entries[i];
            if (entry.shareWith >= 0 || entry.overrideOffset)
                continue;
            const bool storedKind = entry.flags & PakEntry::kStored;
            const u32 phase = version <= 3 ? (u32)((index.size() + offsets[i]) & 3) : 0;
            const size_t count =
                storedKind ? std::min<size_t>(entry.stored.size(), 4096) : entry.stored.size();
            Xor(data, offsets[i], count, checkWord, phase);
        }
        Xor(index, 0, index.size(), checkWord, 0);
        std::string out;
        out += (char)version;
        PutU32(out, nameLength);
        out += "    test";
        PutU32(out, checkWord);
        PutU32(out, overrideCount ? count : (u32)entries.size());
        PutU32(out, overrideIndexEnd ? indexEnd : (u32)(index.size() + 25));
        return out + index + data;
    }
};

// Every message and warning logged while it lives.
class LogCapture
{
  public:
    LogCapture()
    {
        Lines().clear();
        Log::SetMessageCallback(Capture);
        Log::SetWarningCallback(Capture);
    }
    ~LogCapture()
    {
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
    }
    bool Has(const std::string &text) const
    {
        std::lock_guard<std::mutex> hold(Guard());
        for (const std::string &line : Lines())
            if (line == text)
                return true;
        return false;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> hold(Guard());
        return Lines().size();
    }

  private:
    static std::vector<std::string> &Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::mutex &Guard()
    {
        static std::mutex guard;
        return guard;
    }
    static void Capture(u32, const char *text)
    {
        std::lock_guard<std::mutex> hold(Guard());
        Lines().push_back(text);
    }
};

// The file layer's context for one test: a file manager, with the data path and HOME (the
// pack writer's work directory) inside a private temporary folder.
class TestFileContext
{
  public:
    explicit TestFileContext(bool withManager = true)
    {
        const char *home = std::getenv("HOME");
        oldHome = home ? home : "";
        setenv("HOME", temp.Path().c_str(), 1);
        FileContext::Get().SetDataPath(String());
        if (withManager)
            CreateManager();
    }
    ~TestFileContext()
    {
        DestroyManager();
        FileContext &context = FileContext::Get();
        context.SetDataPath(String());
        context.extraSearchPath.Clear();
        context.clientFlag = 1;
        setenv("HOME", oldHome.c_str(), 1);
    }
    TestFileContext(const TestFileContext &) = delete;
    TestFileContext &operator=(const TestFileContext &) = delete;

    FileManager *Manager() const { return FileContext::Get().fileManager; }
    // The context's fields change only while no loader thread runs.
    static void CreateManager()
    {
        if (!FileContext::Get().fileManager)
            FileContext::Get().fileManager = QEL_NEW(FileManager, kMemGeneral);
    }
    static void DestroyManager()
    {
        // Packs closing during the destruction still reach the manager through the field.
        QEL_DELETE(FileContext::Get().fileManager);
        FileContext::Get().fileManager = nullptr;
    }
    std::string operator/(const std::string &name) const { return temp / name; }
    const std::string &Path() const { return temp.Path(); }

    // Opens a pack file and hands it to the file manager, as the client does.
    PakFile *AddPack(const std::string &file, const char *root = nullptr)
    {
        PakFile *pack = QEL_NEW(PakFile, kMemGeneral);
        if (!pack->Open(String(file.c_str()), false, nullptr, String("gam"), 0, nullptr, false))
        {
            QEL_DELETE(pack);
            return nullptr;
        }
        pack->SetEnabled(true);
        if (root)
            pack->SetRoot(String(root));
        Manager()->AddPack(pack);
        return pack;
    }

    // Builds a pack with the engine's writer from (entry path, contents, stored) triples.
    std::string BuildPack(const std::string &base,
                          const std::vector<std::tuple<std::string, std::string, bool>> &files)
    {
        PakFile pack;
        pack.SetPath(String(base.c_str()));
        for (const auto &file : files)
        {
            Buffer bytes;
            bytes.Append((u32)std::get<1>(file).size(), std::get<1>(file).data());
            pack.AddSourceData(String(std::get<0>(file).c_str()), bytes, std::get<2>(file));
        }
        String folder(temp.Path().c_str());
        if (!pack.Build(String(), folder, false, true))
            return std::string();
        return temp / (base + ".qmk");
    }

  private:
    TestTempDir temp;
    std::string oldHome;
};

inline std::string ToString(const Buffer &buffer)
{
    return std::string((const char *)buffer.GetData(), buffer.GetSize());
}

// Frees whatever waits on a FIFO's open for reading once `seconds` have passed, and every
// such open after that, until released: a test of code that must never wait on a FIFO then
// fails (Release answers true) instead of hanging.
class FifoRescue
{
  public:
    FifoRescue(const std::string &path, int seconds)
        : thread(
              [this, path, seconds]
              {
                  for (int turn = 0; turn < seconds * 100 && !released; ++turn)
                      usleep(10000);
                  while (!released)
                  {
                      // Opens only while a reader has the FIFO open, or waits in its open.
                      const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
                      if (writer >= 0)
                      {
                          rescued = true;
                          close(writer);
                      }
                      usleep(10000);
                  }
              })
    {
    }
    ~FifoRescue() { Release(); }
    FifoRescue(const FifoRescue &) = delete;
    FifoRescue &operator=(const FifoRescue &) = delete;

    // True when something had to be freed.
    bool Release()
    {
        released = true;
        if (thread.joinable())
            thread.join();
        return rescued;
    }

  private:
    std::atomic<bool> released{false};
    std::atomic<bool> rescued{false};
    std::thread thread;
};

// Polls `done` (calling the file manager's per-frame step) for at most a few seconds.
template <typename Done> bool PumpUntil(FileManager *manager, Done done)
{
    return testwait::Until(done, [&] { manager->Update(); });
}
} // namespace paktest
