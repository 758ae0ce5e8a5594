// XML parsing speed of the engine's parser against libxml2's xmlReadMemory on the same
// 10 MiB generated document of many elements with attributes, and on a flat one of four
// million siblings.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/XML/XMLObject.h"

static const size_t kDocumentSize = 10u << 20;

// Scene-like records: nested elements with several attributes each, short texts, some
// comments, in the indented layout the engine writes.
static const std::string &Document()
{
    static std::string text = []
    {
        std::string out =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scene name=\"bench\" version=\"3\">\n";
        char record[768];
        u32 state = 12345;
        for (u32 i = 0; out.size() < kDocumentSize - 1024; ++i)
        {
            state = state * 1664525u + 1013904223u;
            std::snprintf(
                record, sizeof(record),
                "\t<object id=\"%u\" name=\"Object_%u\" type=\"mesh\" visible=\"true\" layer=\"%u\">\n"
                "\t\t<transform x=\"%.3f\" y=\"%.3f\" z=\"%.3f\" rx=\"0\" ry=\"%u\" rz=\"0\" scale=\"1\"/>\n"
                "\t\t<model file=\"Models/Prop_%u.mdo\" lod=\"%u\"/>\n"
                "\t\t<tag>prop crate %u</tag>\n"
                "%s"
                "\t\t<ai model=\"AI_Prop\" state=\"idle\"><var n=\"health\" t=\"1\">%u</var></ai>\n"
                "\t</object>\n",
                i, i, state % 8, (state % 1000) / 10.0, (state % 777) / 7.0, (state % 555) / 5.0, state % 360,
                state % 100, state % 3, i % 50,
                i % 10 == 0 ? "\t\t<!-- every tenth object is checked in the editor -->\n" : "", state % 100);
            out += record;
        }
        out += "</scene>\n";
        return out;
    }();
    return text;
}

static bool ParseEngine(const std::string &text)
{
    XMLObject document;
    return document.Parse(text.c_str());
}

static bool ParseLibXML(const std::string &text)
{
    xmlDocPtr document = xmlReadMemory(text.data(), (int)text.size(), "bench.xml", nullptr, XML_PARSE_NONET);
    bool parsed = document != nullptr;
    xmlFreeDoc(document);
    return parsed;
}

static void BM_EngineParse(benchmark::State &state)
{
    const std::string &text = Document();
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseEngine(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_EngineParse)->Unit(benchmark::kMillisecond);

static void BM_LibXMLParse(benchmark::State &state)
{
    const std::string &text = Document();
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseLibXML(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_LibXMLParse)->Unit(benchmark::kMillisecond);

// Four million empty siblings under one root: the parse must stay linear in the children.
static const std::string &FlatDocument()
{
    static std::string text = []
    {
        std::string out = "<r>";
        for (u32 i = 0; i < 4000000; ++i)
            out += "<c/>";
        return out + "</r>";
    }();
    return text;
}

// libxml2's best time over the engine's, best of five runs each, building and freeing the
// whole tree in both; the engine's best time goes to `engineBest`.
static double RatioToLibXML(benchmark::State &state, const std::string &text, double &engineBest)
{
    typedef std::chrono::steady_clock Clock;
    double libxmlBest = 1e9;
    engineBest = 1e9;
    for (int run = 0; run < 5; ++run)
    {
        Clock::time_point t0 = Clock::now();
        bool engineParsed = ParseEngine(text);
        Clock::time_point t1 = Clock::now();
        bool libxmlParsed = ParseLibXML(text);
        Clock::time_point t2 = Clock::now();
        if (!engineParsed || !libxmlParsed)
            state.SkipWithError("a parser refused the document");
        engineBest = std::min(engineBest, std::chrono::duration<double>(t1 - t0).count());
        libxmlBest = std::min(libxmlBest, std::chrono::duration<double>(t2 - t1).count());
    }
    return libxmlBest / engineBest;
}

// The figure the goal is stated in: engine speed / libxml2 speed, on the scene-like
// document (goal 1.0x or better) and on the flat one.
static void BM_RatioToLibXML(benchmark::State &state, const std::string &(*document)(), const char *goal)
{
    const std::string &text = document();
    double ratio = 0.0, engineBest = 1e9;
    for (auto _ : state)
        ratio = RatioToLibXML(state, text, engineBest);
    state.counters["engine_vs_libxml2"] = ratio;
    printf("XML parse of %.1f MiB (%s): engine %.2f s, %.0f MB/s, %.2fx libxml2\n", text.size() / 1048576.0,
           goal, engineBest, text.size() / engineBest / 1e6, ratio);
}
BENCHMARK_CAPTURE(BM_RatioToLibXML, records, Document, "records, goal >= 1.0x")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RatioToLibXML, siblings, FlatDocument, "4M siblings")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
