// The script package "xml" from Lua: xml.createFromString then xml.toString of a 1 MB text,
// beside libxml2's xmlReadMemory and xmlDocDumpMemory of the same text in the same run.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "ScriptBenchSupport.h"

namespace
{
const size_t kTextSize = 1u << 20;

// Records of nested elements with attributes, short texts and a comment now and then.
const std::string &Text()
{
    static const std::string text = []
    {
        std::string out = "<catalog version=\"2\">\n";
        char record[512];
        u32 state = 12345;
        for (u32 i = 0; out.size() < kTextSize - 512; ++i)
        {
            state = state * 1664525u + 1013904223u;
            std::snprintf(record, sizeof(record),
                          "\t<item id=\"%u\" name=\"Item_%u\" kind=\"%u\">\n"
                          "\t\t<price currency=\"EUR\">%u.%02u</price>\n"
                          "\t\t<label>crate number %u</label>\n%s"
                          "\t\t<stock shelf=\"%u\" count=\"%u\"/>\n"
                          "\t</item>\n",
                          i, i, state % 8, state % 500, state % 100, i,
                          i % 10 ? "" : "\t\t<!-- checked -->\n", state % 40, state % 1000);
            out += record;
        }
        out += "</catalog>\n";
        return out;
    }();
    return text;
}

// The engine from Lua: the text held by the global benchText, parsed into a document made
// for the call and printed whole; the document is freed when the call ends, as a script's is.
const char *const kScript = "local d = xml.newInstance ( )\n"
                            "if not xml.createFromString ( d, benchText ) then error ( 'refused' ) end\n"
                            "benchPrinted = xml.toString ( xml.getRootElement ( d ) )";

// libxml2's read and dump of the text; the read alone goes to `readSeconds`.
bool LibXMLRoundTrip(const std::string &text, double &readSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    xmlDocPtr document = xmlReadMemory(text.data(), (int)text.size(), "bench.xml", nullptr, XML_PARSE_NONET);
    readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!document)
        return false;
    xmlChar *out = nullptr;
    int length = 0;
    xmlDocDumpMemory(document, &out, &length);
    xmlFree(out);
    xmlFreeDoc(document);
    return length > 0;
}

void BM_XMLRoundTripRatioToLibXML(benchmark::State &state)
{
    ScriptBench bench;
    if (!bench.Start({AIScriptAPI::GetXMLPackage()}))
    {
        state.SkipWithError("no game");
        return;
    }
    lua_State *L = bench.GetLuaState();
    lua_pushstring(L, "benchText");
    lua_pushlstring(L, Text().data(), Text().size());
    lua_settable(L, LUA_GLOBALSINDEX);
    typedef std::chrono::steady_clock Clock;
    double engineBest = 1e9, libxmlBest = 1e9, readBest = 1e9;
    for (auto _ : state)
    {
        // Best of nine runs each, taken in turns.
        for (int run = 0; run < 9; ++run)
        {
            const double engine = bench.Run(kScript);
            const Clock::time_point t0 = Clock::now();
            double read = 0.0;
            const bool libxml = LibXMLRoundTrip(Text(), read);
            const double plain = std::chrono::duration<double>(Clock::now() - t0).count();
            if (engine < 0 || !libxml)
            {
                state.SkipWithError("a parser refused the text");
                break;
            }
            engineBest = std::min(engineBest, engine);
            libxmlBest = std::min(libxmlBest, plain);
            readBest = std::min(readBest, read);
        }
    }
    const double ratio = engineBest / libxmlBest;
    state.counters["engine_vs_libxml2"] = ratio;
    printf("xml.createFromString + xml.toString of %.2f MB from Lua: %.2f ms; libxml2 xmlReadMemory + "
           "xmlDocDumpMemory: %.2f ms (the read %.2f ms); %.2fx its time (goal <= 3x)\n",
           Text().size() / 1e6, engineBest * 1000.0, libxmlBest * 1000.0, readBest * 1000.0, ratio);
    bench.Stop();
}
BENCHMARK(BM_XMLRoundTripRatioToLibXML)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
