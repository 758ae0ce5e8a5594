// Two native callback paths through the project's plug-in's engine API table, each beside
// its script twins called from a Lua loop in an AI handler (ratio; goal: at most 0.5):
// table.getAt then table.setAt over a table of 1,000 numbers, and object.sendEvent with four
// tail values. Nanoseconds per element, and per event.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "QelTestPlugin.h"
#include "ScriptBenchSupport.h"

namespace
{
constexpr long kElements = 1000;

// Borrowed from the local holder in BM_TableGetAtSetAt, so it is valid only while that variable
// still holds its table.
AIVariable::Table *benchTable = nullptr;
// Holds a reference that BM_ObjectSendEvent releases at its end; it stays null if the game did not
// start.
Object *benchObject = nullptr;

int PushBenchTable(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleTable, benchTable);
    return 1;
}

int PushBenchObject(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, benchObject);
    return 1;
}

double Nanoseconds(std::chrono::steady_clock::time_point start, long calls)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 / calls;
}

// Wraps a raw pointer as a handle argument for a native callback. The pointer arrives as void *,
// so nothing checks that kind matches what it points to: the caller must pass the right pair.
QelX::AIVariable HandleValue(u8 kind, void *object)
{
    QelX::AIVariable value;
    value.SetNil();
    value.type = QelX::AIVariable::kTypeHandle;
    value.handleValue = AIScriptAPI::GetEngine()->CreateHandle(kind, object, false);
    return value;
}

// The callers test the result for null before timing anything, so a callback absent from the table
// ends in a skipped benchmark rather than a call through null.
NativeAPICallback Slot(PluginEngineAPITable *table, NativeAPIIdentifier identifier)
{
    return table->GetSlot(PluginEngineAPITable::FindSlot(identifier));
}

// Null when there is no current game. BM_ObjectSendEvent checks this once as part of ready, and
// the later uses rely on that check.
MessageQueue *Queue()
{
    Game *game = GameContext::Get().GetCurrentGame();
    return game ? game->GetMessageQueue() : nullptr;
}

// Lets the Lua loop empty the queue at the same points as the native loop. It returns 0 because it
// leaves no result for the script.
int ClearQueue(lua_State *)
{
    Queue()->Clear();
    return 0;
}

// Both times must already be per unit. A script time of zero prints a ratio of 0 instead of
// dividing by it.
void Report(const char *what, const char *unit, double native, double lua)
{
    std::printf("%s through the plug-in's table: %.1f ns per %s; the script twins from Lua: %.1f ns, "
                "ratio %.2f (goal: at most 0.5)\n",
                what, native, unit, lua, lua > 0 ? native / lua : 0.0);
}

void BM_TableGetAtSetAt(benchmark::State &state)
{
    ScriptBench bench;
    AIVariable holder;
    bool ready = bench.Start({AIScriptAPI::GetTablePackage()});
    PluginEngineAPITable *table = QelTestPluginGetInstance()->GetEngineAPITable();
    // Registration is tried only after a successful start, and it has to come before the two
    // lookups below, which read the slots it fills.
    ready = ready && AIEngine::RegisterNativeAPIFunctions(table);
    const NativeAPICallback getAt = Slot(table, kNativeAPI_table_getAt);
    const NativeAPICallback setAt = Slot(table, kNativeAPI_table_setAt);
    if (ready)
    {
        // Setting the type gives holder its table; benchTable is only a second pointer to it, for
        // PushBenchTable and the native handle.
        holder.SetType(AIVariable::kTypeTable);
        benchTable = holder.table;
        for (long i = 0; i < kElements; ++i)
        {
            AIVariable number;
            number.SetType(AIVariable::kTypeNumber);
            number.number = f32(i);
            // Elements are added in order, so index i starts with the value i. A single failed Add
            // clears ready and the benchmark is skipped.
            ready = ready && benchTable->Add(number) != kNoIndex;
        }
        lua_register(bench.GetLuaState(), "benchTable", PushBenchTable);
    }
    // SkipWithError records the error but does not leave the function, so the loop tests the same
    // condition again and the clean-up at the end still runs.
    if (!ready || !getAt || !setAt)
        state.SkipWithError("the game, its table or the callbacks are missing");
    // 200 passes over 1,000 elements make 200,000 pairs of getAt and setAt in each run.
    const long passes = 200;
    for (auto _ : state)
    {
        if (!ready || !getAt || !setAt)
            break;
        double best[2] = {1e30, 1e30};
        for (int run = 0; run < 5; ++run)
        {
            // Made outside any AI call, the handle stays valid until the Lua loop's call ends.
            QelX::AIVariable arguments[3], value;
            arguments[0] = HandleValue(kAIHandleTable, benchTable);
            const auto start = std::chrono::steady_clock::now();
            for (long pass = 0; pass < passes; ++pass)
            {
                for (long i = 0; i < kElements; ++i)
                {
                    // Both callbacks share one argument array: getAt reads the handle and the
                    // index, and setAt takes the same two plus the new value in the third place.
                    arguments[1].SetNumberValue(f32(i));
                    getAt(2, arguments, &value);
                    // Each pass adds 1 to every element, so a native run takes element 5 from 5 to
                    // 205. Using the value read ties each setAt to the getAt before it.
                    arguments[2].SetNumberValue(value.numberValue + 1.0f);
                    setAt(3, arguments, nullptr);
                }
            }
            const double native = Nanoseconds(start, passes * kElements);
            // The same read, add and write in Lua. A Lua for loop includes its upper bound, so it
            // stops at kElements - 1 = 999, the last index.
            const double lua = bench.Best("local t = benchTable ( ) for pass = 1, " + std::to_string(passes) +
                                              " do for i = 0, " + std::to_string(kElements - 1) +
                                              " do table.setAt ( t, i, table.getAt ( t, i ) + 1 ) end end",
                                          1) *
                               1e9 / (passes * kElements);
            best[0] = native < best[0] ? native : best[0];
            best[1] = lua < best[1] ? lua : best[1];
        }
        state.SetIterationTime(best[0] * 1e-9);
        Report("table.getAt then table.setAt on a table of 1,000 numbers", "element", best[0], best[1]);
    }
    // Cleared before holder gives up the table, so the pointer never outlives what it points to;
    // both happen before the game is stopped.
    benchTable = nullptr;
    holder.SetType(AIVariable::kTypeNil);
    bench.Stop();
}

void BM_ObjectSendEvent(benchmark::State &state)
{
    ScriptBench bench;
    bool ready = bench.Start({AIScriptAPI::GetObjectPackage()});
    PluginEngineAPITable *table = QelTestPluginGetInstance()->GetEngineAPITable();
    // Queue() comes last because it needs the game that Start sets up.
    ready = ready && AIEngine::RegisterNativeAPIFunctions(table) && Queue();
    const NativeAPICallback send = Slot(table, kNativeAPI_object_sendEvent);
    if (ready)
    {
        benchObject = WorldContext::Get().objectFactory->CreateObject(0, 1);
        ready = benchObject != nullptr;
        lua_register(bench.GetLuaState(), "benchObject", PushBenchObject);
        lua_register(bench.GetLuaState(), "clearQueue", ClearQueue);
    }
    if (!ready || !send)
        state.SkipWithError("the game, its object or the callback is missing");
    const long events = 100000;
    for (auto _ : state)
    {
        if (!ready || !send)
            break;
        double best[2] = {1e30, 1e30};
        for (int run = 0; run < 5; ++run)
        {
            QelX::AIVariable arguments[7];
            arguments[0] = HandleValue(kAIHandleObject, benchObject);
            arguments[1].SetStringValue("Receiver");
            arguments[2].SetStringValue("onEvent");
            // The tail values are 3, 4, 5 and 6, the same numbers the Lua loop passes as literals.
            for (int k = 3; k < 7; ++k)
                arguments[k].SetNumberValue(f32(k));
            // Each native run starts from an empty queue, whatever was left in it before, and this
            // clearing is not timed.
            Queue()->Clear();
            const auto start = std::chrono::steady_clock::now();
            // Both sides empty the queue every 1,000 events, so that its growth is not timed.
            for (long j = 0; j < events / 1000; ++j)
            {
                for (int i = 0; i < 1000; ++i)
                    send(7, arguments, nullptr);
                // This clearing is inside the timed part, once per 1,000 events. The script calls
                // clearQueue at the same rate, so both sides carry the cost 100 times per run.
                Queue()->Clear();
            }
            const double native = Nanoseconds(start, events);
            // The handle is fetched once, before both loops, so the time per event does not
            // include getting it.
            const double lua =
                bench.Best("local h = benchObject ( ) for j = 1, " + std::to_string(events / 1000) +
                               " do for i = 1, 1000 do "
                               "object.sendEvent ( h, 'Receiver', 'onEvent', 3, 4, 5, 6 ) end "
                               "clearQueue ( ) end",
                           1) *
                1e9 / events;
            Queue()->Clear();
            best[0] = native < best[0] ? native : best[0];
            best[1] = lua < best[1] ? lua : best[1];
        }
        state.SetIterationTime(best[0] * 1e-9);
        Report("object.sendEvent with four tail values", "event", best[0], best[1]);
    }
    // The reference is given back while the game is still running. The test covers the skipped
    // case, where no object was created.
    if (benchObject)
        benchObject->Release();
    benchObject = nullptr;
    bench.Stop();
}
} // namespace

BENCHMARK(BM_TableGetAtSetAt)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ObjectSendEvent)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
