// The hud package's native callbacks that take names: hud.callAction with four call
// arguments (then hud.stopAction, so that the next call starts it again) on a HUD of 1,000
// tagged actions, through a plug-in's engine API table beside the script twins called from
// Lua in the same game (nanoseconds per pair and their ratio; goal: at most 0.5); and
// hud.addListItem until a list holds 10,000 rows, the cost per row in each thousand (goal:
// flat as the list grows).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "ScriptBenchSupport.h"

namespace
{
constexpr int kActions = 1000;
constexpr int kRounds = 20;
constexpr int kRows = 10000;
// This must divide kRows exactly. With 3,000 the integer division would give three blocks and
// 9,000 rows, and the row check at the end would fail.
constexpr int kRowBlock = 1000;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

NativeAPICallback Slot(const PluginEngineAPITable &table, NativeAPIIdentifier identifier)
{
    return table.GetSlot(PluginEngineAPITable::FindSlot(identifier));
}

// Clears the variable before setting its type and handle, so no field is left over from an earlier
// value. The handle must already exist in the engine's table.
QelX::AIVariable HandleValue(u32 handle)
{
    QelX::AIVariable value;
    value.SetNil();
    value.type = QelX::AIVariable::kTypeHandle;
    value.handleValue = handle;
    return value;
}

// A started game with the hud package, the engine's table and the named callbacks; false,
// with the benchmark's error, when any is missing.
struct HUDCallBench
{
    ScriptBench bench;
    PluginEngineAPITable table;
    // The engine and tree are borrowed from the running game: they are set by Start and must not
    // be used after the bench is stopped.
    AIEngine *engine = nullptr;
    HUDTree *tree = nullptr;

    // Each pair names a callback and the caller's variable that receives it. When this returns
    // false there is nothing left to stop, so callers just return.
    bool Start(benchmark::State &state,
               std::initializer_list<std::pair<NativeAPIIdentifier, NativeAPICallback *>> slots)
    {
        if (!bench.Start({AIScriptAPI::GetHUDPackage()}))
        {
            state.SkipWithError("the game could not start");
            return false;
        }
        engine = AIScriptAPI::GetEngine();
        tree = bench.GetUser()->GetHUDTree();
        AIEngine::RegisterNativeAPIFunctions(&table);
        bool filled = engine && tree;
        // The assignment stands before && filled so that it runs for each slot even when an
        // earlier one was missing. With the order reversed, the later variables would keep their
        // old values.
        for (const auto &slot : slots)
            filled = (*slot.second = Slot(table, slot.first)) != nullptr && filled;
        if (!filled)
        {
            state.SkipWithError("the hud callbacks are not in the table");
            bench.Stop();
        }
        return filled;
    }
};

// Both sides are checked through the state of the last action and not just timed, because a loop
// whose calls failed early would look very fast.
void BM_NativeCallActionBesideItsScriptTwin(benchmark::State &state)
{
    HUDCallBench hud;
    NativeAPICallback callAction = nullptr, stopAction = nullptr;
    if (!hud.Start(state,
                   {{kNativeAPI_hud_callAction, &callAction}, {kNativeAPI_hud_stopAction, &stopAction}}))
        return;
    ScriptBench &bench = hud.bench;
    AIEngine *engine = hud.engine;
    HUDTree *tree = hud.tree;
    // The native loop passes pointers into these strings. The vector must not grow once that loop
    // begins, since moving a string could leave such a pointer dangling.
    std::vector<std::string> tags;
    for (int i = 0; i < kActions; ++i)
    {
        tags.push_back("a" + std::to_string(i));
        HUDAction *action = tree->CreateAction(tags.back().c_str());
        // Each action holds a single command with nothing added between its begin and end, which
        // keeps the work of starting it small beside the cost of the call.
        action->BeginCommand(kHUDCommandSetVisible);
        action->EndCommand();
    }

    // Lua: the tags are gathered first, then the same calls; the gathering alone is measured
    // and taken off.
    const std::string gather = "local u = this.getUser ( ) local tags = { }\n"
                               "for i = 1, " +
                               std::to_string(kActions) + " do tags[i] = 'a' .. ( i - 1 ) end\n";
    // The Lua tags run from 'a0' to 'a999', like those made above. The four values after the tag
    // are a number, a string, a boolean and a number, the same types the native loop passes.
    const std::string calls = gather + "for r = 1, " + std::to_string(kRounds) + " do for i = 1, " +
                              std::to_string(kActions) +
                              " do local t = tags[i] hud.callAction ( u, t, r, 'text', true, i ) "
                              "hud.stopAction ( u, t ) end end\n";
    // A pair is one callAction and one stopAction, so both sides are divided by 20,000 pairs and
    // not by 40,000 calls.
    const double pairs = double(kRounds) * kActions;

    // The last action's call arguments show that a loop ran its calls.
    HUDAction *last = tree->GetAction(tags.back().c_str());
    for (auto _ : state)
    {
        // Without this reset, arguments left from an earlier call could satisfy the check below
        // although the script had called nothing.
        last->ResetCallArguments();
        // The gathering is timed separately and subtracted: 41 ms less 1 ms over 20,000 pairs
        // would be 2,000 ns per pair.
        const double script = (bench.Best(calls) - bench.Best(gather)) * 1e9 / pairs;
        if (last->GetCallArgumentCount() != 4)
        {
            // Leaving by break instead of return still reaches the Stop after the loop.
            state.SkipWithError("the script loop did not call hud.callAction");
            break;
        }
        // The script has just left four arguments on this action; they are cleared so that the
        // second check can be met only by the native calls.
        last->ResetCallArguments();
        // The user's handle is made once, after the scripts have run, and serves all five native
        // runs.
        const QelX::AIVariable user =
            HandleValue(engine->CreateHandle(kAIHandleUser, bench.GetUser(), false));
        double native = 1e30;
        for (int run = 0; run < 5; ++run)
        {
            // Slot 0 is the user, 1 the tag and 2 to 5 the call arguments. The user, the text and
            // the boolean never change, so they are set before the clock starts.
            QelX::AIVariable arguments[6], results[1];
            arguments[0] = user;
            arguments[3].SetStringValue("text");
            arguments[4].SetBooleanValue(true);
            const auto start = std::chrono::steady_clock::now();
            for (int r = 1; r <= kRounds; ++r)
            {
                arguments[2].SetNumberValue(f32(r));
                for (int i = 0; i < kActions; ++i)
                {
                    // The tag is set inside the timed loop, as the script also fetches its tag
                    // from a table on each pass.
                    arguments[1].SetStringValue(tags[i].c_str());
                    arguments[5].SetNumberValue(f32(i));
                    callAction(6, arguments, results);
                    // With a count of 2, stopAction gets the user and tag already in the array, so
                    // it stops the action just called.
                    stopAction(2, arguments, results);
                    benchmark::DoNotOptimize(results);
                }
            }
            const double ns = Seconds(start) * 1e9 / pairs;
            native = ns < native ? ns : native;
        }
        // Four arguments on action a999 show that the loop reached its final index and that the
        // call arguments arrived.
        if (last->GetCallArgumentCount() != 4)
        {
            state.SkipWithError("the plug-in's loop did not call hud.callAction");
            break;
        }
        state.SetIterationTime(native * 1e-9);
        std::printf(
            "hud.callAction with four call arguments, then hud.stopAction, on a HUD of 1,000 tagged "
            "actions: %.1f ns per pair through the plug-in's table; the script twins from Lua: %.1f ns; "
            "ratio %.2f (goal: at most 0.5)\n",
            native, script, script > 0 ? native / script : 0.0);
    }
    bench.Stop();
}

// Each list grows from empty to its full length while blocks of rows are timed apart, so a cost
// that rises with the length shows up as later blocks being slower.
void BM_NativeAddListItemUntilTenThousandRows(benchmark::State &state)
{
    HUDCallBench hud;
    NativeAPICallback addListItem = nullptr;
    if (!hud.Start(state, {{kNativeAPI_hud_addListItem, &addListItem}}))
        return;
    ScriptBench &bench = hud.bench;
    AIEngine *engine = hud.engine;
    HUDTree *tree = hud.tree;
    for (auto _ : state)
    {
        // The best of five lists, block by block.
        std::vector<double> best(kRows / kRowBlock, 1e30);
        // This is overwritten by each run, so the check after the loop looks at the last list.
        u32 rows = 0;
        for (int run = 0; run < 5; ++run)
        {
            // A new list for each run puts block 0 at an empty list again, so block times from
            // different runs can be compared.
            HUDElement *list = tree->CreateComponent(kHUDComponentList, nullptr);
            QelX::AIVariable arguments[2], results[1];
            // Each run needs its own handle because it works on a new component. The previous
            // run's handle refers to a destroyed list and is not used again.
            arguments[0] = HandleValue(engine->CreateHandle(kAIHandleHUDComponent, list, false));
            arguments[1].SetStringValue("a row of the list");
            for (int block = 0; block < kRows / kRowBlock; ++block)
            {
                // The clock is read once per block and not per row, which spreads the cost of
                // reading it over 1,000 calls.
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < kRowBlock; ++i)
                {
                    addListItem(2, arguments, results);
                    benchmark::DoNotOptimize(results);
                }
                const double ns = Seconds(start) * 1e9 / kRowBlock;
                // The minimum is kept for each block separately, so the printed curve may combine
                // blocks from different lists.
                best[block] = ns < best[block] ? ns : best[block];
            }
            // The count has to be read before the list is destroyed on the next line.
            rows = list->GetListItemCount();
            tree->DestroyComponent(list);
        }
        if (rows != kRows)
        {
            state.SkipWithError("the list did not take every row");
            break;
        }
        // The last block is the one reported, as it is where the list is longest and any growth in
        // cost would be greatest.
        state.SetIterationTime(best.back() * 1e-9);
        std::printf("hud.addListItem through the plug-in's table, ns per row for each thousand rows up to "
                    "10,000:");
        for (const double ns : best)
            std::printf(" %.1f", ns);
        // A value near 1 means flat: 60 ns in the last block against 50 ns in the first would
        // print 1.20.
        std::printf("; last thousand / first thousand %.2f (goal: flat)\n", best.back() / best.front());
    }
    bench.Stop();
}
} // namespace

// A single iteration suffices, because the body already keeps the best of several runs and hands
// over its own time.
BENCHMARK(BM_NativeCallActionBesideItsScriptTwin)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kNanosecond);
// The reported time is per row of the last block, not the time to fill a list.
BENCHMARK(BM_NativeAddListItemUntilTenThousandRows)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kNanosecond);
