// A started kernel with a private data path, and the log lines tests look at.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/TestLayers.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

// Collects every log line of each level while it lives. Worker threads log too: adding a
// line, clearing and Logged take a lock, so two threads logging at once never corrupt the
// lists. Tests read the lists directly once the threads that log are quiet, and through
// Warnings while they may not be.
class LogCapture
{
  public:
    LogCapture()
    {
        Instance() = this;
        Log::SetMessageCallback(OnMessage);
        Log::SetWarningCallback(OnWarning);
        Log::SetErrorCallback(OnError);
    }
    ~LogCapture()
    {
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        Instance() = nullptr;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        messages.clear();
        warnings.clear();
        errors.clear();
        channels.clear();
    }
    // Whether a line of any level was logged on that channel.
    bool Logged(u32 channel, const std::string &line) const
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto &entry : channels)
        {
            if (entry.first == channel && entry.second == line)
                return true;
        }
        return false;
    }
    // A copy of the warnings taken under the lock, for a test that looks while a thread
    // may still log.
    std::vector<std::string> Warnings() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return warnings;
    }
    static size_t Count(const std::vector<std::string> &lines, const std::string &line)
    {
        size_t n = 0;
        for (const std::string &l : lines)
            n += l == line;
        return n;
    }

    std::vector<std::string> messages;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    // Every line of every level with its channel, in order.
    std::vector<std::pair<u32, std::string>> channels;

  private:
    mutable std::mutex lock;

    static LogCapture *&Instance()
    {
        static LogCapture *instance = nullptr;
        return instance;
    }
    static void OnMessage(u32 channel, const char *text)
    {
        Instance()->Add(&LogCapture::messages, channel, text);
    }
    static void OnWarning(u32 channel, const char *text)
    {
        Instance()->Add(&LogCapture::warnings, channel, text);
    }
    static void OnError(u32 channel, const char *text)
    {
        Instance()->Add(&LogCapture::errors, channel, text);
    }
    void Add(std::vector<std::string> LogCapture::*level, u32 channel, const char *text)
    {
        std::lock_guard<std::mutex> hold(lock);
        (this->*level).push_back(text);
        channels.emplace_back(channel, text);
    }
};

class KernelFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        InstallTestLayers(*kernel);
        ASSERT_TRUE(kernel->Init(ClientFlag()));
        kernel->SetDataPath(String(dir.Path().c_str()));
        log.Clear();
    }
    void TearDown() override { kernel->Shutdown(); }

    // The kernel's mode word: 1 the player, 0 an editing host.
    virtual u32 ClientFlag() const { return 1; }

    // Path below the data path.
    std::string Data(const std::string &relative) const { return dir.Path() + "/" + relative; }

    // Writes a file below the data path, creating its folders.
    bool WriteData(const std::string &relative, const std::string &bytes) const
    {
        const std::string full = Data(relative);
        for (size_t slash = dir.Path().size() + 1; (slash = full.find('/', slash)) != std::string::npos;
             ++slash)
            mkdir(full.substr(0, slash).c_str(), 0755);
        return TestTempDir::WriteFile(full, bytes);
    }
    std::string ReadData(const std::string &relative) const { return TestTempDir::ReadFile(Data(relative)); }

    // A resource file header: the signature as a length-prefixed text and the version byte.
    static std::string Header(const std::string &signature, u8 version)
    {
        std::string bytes;
        const u32 n = (u32)signature.size();
        bytes.push_back((char)n);
        bytes.append(3, '\0');
        bytes += signature;
        bytes.push_back((char)version);
        return bytes;
    }

    // A mesh file (version 1) of one subset holding one vertex at the origin: the least
    // the mesh loader takes without a warning.
    static std::string MeshFile()
    {
        std::string bytes = Header("NcX", 1);
        // Flags, one subset: its flags, primitive type, a vertex stream of the older form
        // (count 1, stride 32, layout 1, the vertex) and the obsolete string of version 1.
        const u8 words[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 32, 1};
        bytes.append((const char *)words, sizeof(words));
        bytes.append(32 + 4, '\0');
        return bytes;
    }

    TestTempDir dir;
    LogCapture log;
    Kernel *kernel = nullptr;
};
