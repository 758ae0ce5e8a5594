// The text functions of the script packages from Lua loops that the engine runs in an AI
// handler, on short texts (many calls: what a call costs around its work) and on a text of
// 2 MB (few calls: the work itself), with the table, hash table and xml functions that walk
// a whole list or document; ns per call. Each case is a benchmark of its own run once, so
// that its instructions can be counted alone:
//   valgrind --tool=callgrind --toggle-collect='*RunCase*' ScriptAPIStringBench
//            --benchmark_filter=long/encodeHTML
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "ScriptBenchSupport.h"

namespace
{
struct Case
{
    const char *name;
    // Calls the loop makes.
    long calls;
    const char *code;
};

// `short` and `long` hold a short text and one of 2 MB, `html` and `url` their encoded
// forms and `xmlText` the text of an xml document of 20,000 elements; the table variable
// `items` holds 100,000 numbers and strings, the hash table variable `map` 100,000 keys.
const char kSetup[] =
    "local piece = 'Item <a href=\"x\">name</a> 12345 & more text, \\195\\169;\\n'\n"
    "short = piece\n"
    "long = string.rep ( piece, 2097152 / string.len ( piece ) )\n"
    "html = string.encodeHTML ( long ) url = string.encodeURL ( long )\n"
    "shortHtml = string.encodeHTML ( short ) shortUrl = string.encodeURL ( short )\n"
    "t = table.newInstance ( ) for i = 1, 50000 do table.add ( t, i ) table.add ( t, 'item' .. i ) end\n"
    "table.copy ( this.items ( ), t )\n"
    "h = this.map ( ) hashtable.empty ( h ) for i = 1, 100000 do hashtable.add ( h, 'k' .. i, i ) end\n";
// The text of `x`: 20,000 elements under a root, joined a hundred at a time.
const char kXMLSetup[] =
    "local parts = { } for i = 1, 20000 do parts[i] = '<e n=\"' .. i .. '\">v' .. i .. '</e>' end\n"
    "local s = '' local n = 1\n"
    "while n <= 20000 do local chunk = '' for j = n, n + 99 do chunk = chunk .. parts[j] end s = s .. chunk "
    "n = n + 100 end\n"
    "xmlText = '<root>' .. s .. '</root>'\n";

const Case kCases[] = {
    {"short/format", 50000, "for i = 1, 50000 do local v = string.format ( '%d|%s|%5.2f', i, short, i ) end"},
    {"short/replace", 50000, "for i = 1, 50000 do local v = string.replace ( short, 'text', 'words' ) end"},
    {"short/contains", 50000, "for i = 1, 50000 do local v = string.contains ( short, 'more' ) end"},
    {"short/findFirst", 50000, "for i = 1, 50000 do local v = string.findFirst ( short, 'more', 0 ) end"},
    {"short/findFirstMatching", 50000,
     "for i = 1, 50000 do local v = string.findFirstMatching ( short, '%d+', 0 ) end"},
    {"short/explode", 50000,
     "local t = this.items ( ) for i = 1, 50000 do table.empty ( t ) string.explode ( short, t, ' ' ) end"},
    {"short/upper", 50000, "for i = 1, 50000 do local v = string.upper ( short ) end"},
    {"short/toNumber", 50000, "for i = 1, 50000 do local v = string.toNumber ( '12345.5' ) end"},
    {"short/getSubString", 50000, "for i = 1, 50000 do local v = string.getSubString ( short, 3, 12 ) end"},
    {"short/crc32", 50000, "for i = 1, 50000 do local v = string.crc32 ( short ) end"},
    {"short/md5", 50000, "for i = 1, 50000 do local v = string.md5 ( short ) end"},
    {"short/sha1", 50000, "for i = 1, 50000 do local v = string.sha1 ( short ) end"},
    {"short/hmacsha1", 50000, "for i = 1, 50000 do local v = string.hmacsha1 ( short, 'key' ) end"},
    {"short/reverse", 50000, "for i = 1, 50000 do local v = string.reverse ( short ) end"},
    {"short/encodeHTML", 50000, "for i = 1, 50000 do local v = string.encodeHTML ( short ) end"},
    {"short/decodeHTML", 50000, "for i = 1, 50000 do local v = string.decodeHTML ( shortHtml ) end"},
    {"short/encodeURL", 50000, "for i = 1, 50000 do local v = string.encodeURL ( short ) end"},
    {"short/decodeURL", 50000, "for i = 1, 50000 do local v = string.decodeURL ( shortUrl ) end"},
    {"short/encodeBase64", 50000, "for i = 1, 50000 do local v = string.encodeBase64 ( short, false ) end"},
    {"short/sub", 50000, "for i = 1, 50000 do local v = string.sub ( short, 3, 12 ) end"},
    {"short/findPlain", 50000, "for i = 1, 50000 do local v = string.find ( short, 'more', 1, true ) end"},
    {"long/format", 20, "for i = 1, 20 do local v = string.format ( '%s|%d', long, i ) end"},
    {"long/replace", 5, "for i = 1, 5 do local v = string.replace ( long, 'text', 'words' ) end"},
    {"long/contains", 20, "for i = 1, 20 do local v = string.contains ( long, 'absent' ) end"},
    {"long/findFirst", 20, "for i = 1, 20 do local v = string.findFirst ( long, 'absent', 0 ) end"},
    {"long/findFirstMatching", 5,
     "for i = 1, 5 do local v = string.findFirstMatching ( long, '%d%d%d%d%d%d', 0 ) end"},
    {"long/explode", 5,
     "local t = this.items ( ) for i = 1, 5 do table.empty ( t ) string.explode ( long, t, '\\n' ) end"},
    {"long/upper", 5, "for i = 1, 5 do local v = string.upper ( long ) end"},
    {"long/getSubString", 20, "for i = 1, 20 do local v = string.getSubString ( long, i, 2000000 ) end"},
    {"long/crc32", 5, "for i = 1, 5 do local v = string.crc32 ( long ) end"},
    {"long/md5", 5, "for i = 1, 5 do local v = string.md5 ( long ) end"},
    {"long/sha1", 5, "for i = 1, 5 do local v = string.sha1 ( long ) end"},
    {"long/hmacsha1", 5, "for i = 1, 5 do local v = string.hmacsha1 ( long, 'key' ) end"},
    {"long/reverse", 5, "for i = 1, 5 do local v = string.reverse ( long ) end"},
    {"long/encodeHTML", 2, "for i = 1, 2 do local v = string.encodeHTML ( long ) end"},
    {"long/decodeHTML", 2, "for i = 1, 2 do local v = string.decodeHTML ( html ) end"},
    {"long/encodeURL", 2, "for i = 1, 2 do local v = string.encodeURL ( long ) end"},
    {"long/decodeURL", 2, "for i = 1, 2 do local v = string.decodeURL ( url ) end"},
    {"long/encodeBase64", 5, "for i = 1, 5 do local v = string.encodeBase64 ( long, false ) end"},
    {"long/sub", 20, "for i = 1, 20 do local v = string.sub ( long, i, 2000000 ) end"},
    {"long/findPlain", 20, "for i = 1, 20 do local v = string.find ( long, 'absent', 1, true ) end"},
    {"table/contains", 20,
     "local t = this.items ( ) for i = 1, 20 do local v = table.contains ( t, 'absent' ) end"},
    {"table/reverse", 20, "local t = this.items ( ) for i = 1, 20 do table.reverse ( t ) end"},
    {"table/copy", 5,
     "local t, c = this.items ( ), table.newInstance ( ) for i = 1, 5 do table.copy ( c, t ) end"},
    {"hashtable/copy", 5,
     "local h, c = this.map ( ), hashtable.newInstance ( ) for i = 1, 5 do hashtable.copy ( c, h ) end"},
    {"xml/createFromString", 5,
     "local x = xml.newInstance ( ) for i = 1, 5 do xml.createFromString ( x, xmlText ) end"},
    {"xml/toString", 5,
     "local x = xml.newInstance ( ) xml.createFromString ( x, xmlText ) local r = xml.getRootElement ( x )"
     " for i = 1, 5 do local v = xml.toString ( r ) end"},
};

// The measured run: its own function, so that callgrind can count it alone.
__attribute__((noinline)) double RunCase(ScriptBench &bench, const char *code)
{
    return bench.Run(code);
}

void BM_Case(benchmark::State &state, const Case *c)
{
    ScriptBench bench;
    if (!bench.Start({AIScriptAPI::GetStringPackage(), AIScriptAPI::GetTablePackage(),
                      AIScriptAPI::GetHashTablePackage(), AIScriptAPI::GetXMLPackage()}) ||
        bench.Run(kSetup) < 0 || bench.Run(kXMLSetup) < 0)
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    for (auto _ : state)
    {
        const double seconds = RunCase(bench, c->code);
        if (seconds < 0)
        {
            state.SkipWithError("the loop did not run");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["ns per call"] = seconds * 1e9 / double(c->calls);
    }
    bench.Stop();
}

struct Registration
{
    Registration()
    {
        for (const Case &c : kCases)
            benchmark::RegisterBenchmark(c.name, BM_Case, &c)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    }
} registration;
} // namespace
