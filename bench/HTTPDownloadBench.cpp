// A 64 MiB file from python3's http.server on 127.0.0.1, downloaded by the HTTP client into
// a cache entry (the entry file written), beside curl downloading the same file from the
// same server in the same run. MB/s of both and their ratio; the goal: at least 0.5x.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileManager.h"

namespace
{
constexpr u32 kFileSize = 64u * 1024 * 1024;

double Seconds(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// python3's http.server over `folder` on a free port; its process group is `pid`.
int StartServer(const std::string &folder, pid_t &pid)
{
    const std::string portFile = folder + "/port.txt";
    // fork returns 0 in the child, which becomes the server, and the child's id in the parent,
    // which goes on to poll for the port.
    pid = fork();
    if (pid == 0)
    {
        // The child leads a process group of its own, so that kill with the negated id reaches the
        // server without touching the benchmark.
        setpgid(0, 0);
        // Port 0 lets the system pick a free port, and -u stops python buffering the line that
        // names it, which would otherwise stay unseen in the file while the server runs.
        const std::string command = "exec python3 -u -m http.server 0 --bind 127.0.0.1 --directory " +
                                    folder + " > " + portFile + " 2>/dev/null";
        execl("/bin/sh", "sh", "-c", command.c_str(), (char *)nullptr);
        // Reached only when execl fails; _exit ends the child without running the exit handlers
        // copied from the benchmark.
        _exit(127);
    }
    // 600 waits of 50 ms make the 30 s limit.
    for (int i = 0; i < 600; ++i)
    {
        usleep(50000);
        FILE *file = std::fopen(portFile.c_str(), "r");
        char line[256] = {};
        const bool read = file && std::fgets(line, sizeof(line), file);
        if (file)
            std::fclose(file);
        const char *at = read ? std::strstr(line, "port ") : nullptr;
        // Skips the five characters of "port "; atoi stops at the first non-digit, so "port 43121
        // (" gives 43121.
        if (at)
            return std::atoi(at + 5);
    }
    std::fprintf(stderr, "http.server gave no port in 30 s\n");
    // The caller takes port 0 as failure and skips the downloads.
    return 0;
}

void DownloadIntoCacheEntry(benchmark::State &state)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/qel-download-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    {
        std::string bytes(kFileSize, '\0');
        // The product wraps at 32 bits and its top byte is kept: i = 1 gives 0x9E, i = 2 gives
        // 0x3C.
        for (u32 i = 0; i < kFileSize; ++i)
            bytes[i] = char(i * 2654435761u >> 24);
        FILE *file = std::fopen((folder + "/big.bin").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    pid_t server = -1;
    const int port = StartServer(folder, server);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big.bin";

    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(1);
    kernel->SetDataPath(String((folder + "/data/").c_str()));
    mkdir((folder + "/data").c_str(), 0755);
    mkdir((folder + "/data/Cache").c_str(), 0755);
    NetworkManager *network = new NetworkManager();
    network->Init(kernel, nullptr);
    CacheManager *cache = QEL_NEW(CacheManager, kMemCache);
    cache->Init(network, kernel);
    cache->SetContext(String());

    double engineSeconds = 0.0;
    double curlSeconds = 0.0;
    bool ok = port != 0;
    for (auto _ : state)
    {
        cache->RemoveFile(String("big.bin"));
        auto begin = std::chrono::steady_clock::now();
        cache->AddFile(String("big.bin"), String(url.c_str()), String(), String(), nullptr, nullptr, nullptr,
                       false, false);
        CacheEntry *entry = cache->FindEntry(String("big.bin"));
        // A download that does not end within two minutes fails the run instead of hanging it.
        while (ok && entry && cache->GetFileStatus(String("big.bin"), false) < 1.0f)
        {
            if (Seconds(begin) > 120.0)
                ok = false;
            network->Update();
            kernel->GetFileManager()->Update();
            ok = cache->GetFileStatus(String("big.bin"), false) >= 0.0f;
            usleep(1000);
        }
        if (!ok)
            std::fprintf(stderr, "port %d: download status %f\n", port,
                         cache->GetFileStatus(String("big.bin"), false));
        // The clock is still running, so the engine's time includes writing out the entry file.
        while (ok && entry && entry->FlushData() && Seconds(begin) < 180.0)
            kernel->GetFileManager()->Update();
        engineSeconds += Seconds(begin);

        begin = std::chrono::steady_clock::now();
        const std::string curl = "curl -s -o " + folder + "/curl.bin " + url;
        // Not run after a failed download. The measured time includes starting the shell and curl.
        ok = ok && std::system(curl.c_str()) == 0;
        curlSeconds += Seconds(begin);
    }
    struct stat info;
    // Without -f, curl exits with 0 even for an HTTP error page, so the size is compared too.
    if (!ok || stat((folder + "/curl.bin").c_str(), &info) != 0 || info.st_size != (off_t)kFileSize)
        state.SkipWithError("a download failed");
    const double megabytes = double(kFileSize) / (1024.0 * 1024.0) * double(state.iterations());
    state.counters["engine_MBps"] = engineSeconds > 0.0 ? megabytes / engineSeconds : 0.0;
    state.counters["curl_MBps"] = curlSeconds > 0.0 ? megabytes / curlSeconds : 0.0;
    // Both moved the same bytes, so the inverse ratio of times is the ratio of speeds: curl 1 s,
    // engine 2 s gives 0.5.
    state.counters["ratio"] = engineSeconds > 0.0 ? curlSeconds / engineSeconds : 0.0;

    // The cache was initialised with the network manager and the kernel, so it goes first.
    QEL_DELETE(cache);
    delete network;
    kernel->Shutdown();
    // A failed fork leaves -1, which negated would signal process 1.
    if (server > 0)
        kill(-server, SIGTERM);
    std::system(("rm -rf " + folder).c_str());
}
// The reported time covers both downloads; the counters tell them apart.
BENCHMARK(DownloadIntoCacheEntry)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
