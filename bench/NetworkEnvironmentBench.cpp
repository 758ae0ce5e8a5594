// The network environment document as the authentication server sends it (URL-encoded):
// 1,000 game servers with a session each, applied by the network manager (decoded, logged
// without its session tokens, parsed and filled into the environment's tables), beside
// libxml2's xmlReadMemory of the same decoded text in the same run. The goal: at most 2x.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"

namespace
{
// Builds one environment document, then in each iteration times the engine applying its encoded
// form and libxml2 parsing the plain form. The two halves are clocked separately because the
// benchmark's own time covers both; the totals become per-iteration averages and a ratio after the
// loop. A failure in either half, or a final server count other than this constant, marks the run
// as an error. Kernel, game and managers are set up and torn down within each call of the
// benchmark function.
constexpr u32 kServerCount = 1000;

std::string Document()
{
    std::string out = "<Environment><N>";
    char line[256];
    for (u32 i = 0; i < kServerCount; ++i)
    {
        std::snprintf(line, sizeof(line), "<SS n=\"Server %04u\" u=\"10.0.%u.%u:%u\" s=\"session-%08x\"/>", i,
                      i / 250, i % 250, 5000 + i % 100, i * 2654435761u);
        out += line;
    }
    out += "<ES u=\"http://127.0.0.1/env.php\" m=\"POST\" s=\"SID=12345\"/><DS u=\"http://127.0.0.1/data\"/>"
           "</N><U><L idu=\"42\"/></U></Environment>";
    return out;
}

// application/x-www-form-urlencoded, as the server answers.
std::string Encoded(const std::string &text)
{
    std::string out;
    char hex[4];
    // Reading bytes as unsigned keeps %02X to two digits for values above 127, so the escape fits
    // hex with its terminator. '<' becomes %3C.
    for (unsigned char c : text)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '-')
            out += (char)c;
        else if (c == ' ')
            out += '+';
        else
        {
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

double Milliseconds(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

void ApplyEnvironmentDocument(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(1);
    Game *game = Game::Create();
    game->name = "Bench";
    GameManager *manager = new GameManager();
    manager->SetGame(game, String("file:///bench/QelMain.qmk"));
    NetworkManager *network = new NetworkManager();
    network->Init(kernel, manager);
    manager->SetNetworkManager(network);

    const std::string decoded = Document();
    const String sent(Encoded(decoded).c_str());
    double engineTime = 0.0;
    double libxmlTime = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        // The reset comes before the clock is read, so clearing the previous iteration's state is
        // not counted as engine time.
        network->Reset(true);
        auto begin = std::chrono::steady_clock::now();
        // After a failure, the && skips this call in later iterations; the times then mean
        // nothing, and the check after the loop reports the error.
        ok = ok && network->ApplyEnvironmentText(sent);
        engineTime += Milliseconds(begin);

        begin = std::chrono::steady_clock::now();
        xmlDocPtr document =
            xmlReadMemory(decoded.data(), (int)decoded.size(), "environment.xml", nullptr, XML_PARSE_NONET);
        ok = ok && document != nullptr;
        // Freeing the tree is part of the libxml2 time. xmlFreeDoc accepts the null left by a
        // failed parse.
        xmlFreeDoc(document);
        libxmlTime += Milliseconds(begin);
    }
    if (!ok || network->GetEnvironment()->GetServerCount() != kServerCount)
        state.SkipWithError("the document was not applied");
    const double iterations = (double)state.iterations();
    state.counters["engine_ms"] = engineTime / iterations;
    state.counters["libxml2_ms"] = libxmlTime / iterations;
    state.counters["ratio"] = libxmlTime > 0.0 ? engineTime / libxmlTime : 0.0;
    state.counters["sent_bytes"] = (double)sent.GetCharCount();

    // Torn down in reverse of the setup: the network manager was given the manager and the kernel,
    // so it goes first and the kernel shuts down last.
    delete network;
    delete manager;
    game->Release();
    kernel->Shutdown();
}
BENCHMARK(ApplyEnvironmentDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
