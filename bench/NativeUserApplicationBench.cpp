// The user and application native callbacks through a plug-in's engine API table, beside
// their script twins called from a Lua loop in the same game: application.getCurrentUserAIVariable
// and application.setCurrentUserAIVariable on a number variable, and user.sendEventImmediate
// with four numbers to a handler that does nothing (nanoseconds per call and the ratio native
// over script; goal: at most 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "QelTestPlugin.h"
#include "ScriptBenchSupport.h"

namespace
{
// The model "Counter" on the bench's user: the number variable n and the handler onNothing.
bool AddCounter(GamePlayer *user)
{
    // Needs a running kernel and a user with an AI controller, so the benchmark calls it only
    // after the game has started.
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    AIModel *model = static_cast<AIModel *>(factory->CreateResource(kResourceAIModel, String("Counter")));
    Script *handler =
        static_cast<Script *>(factory->CreateResource(kResourceScript, String("Counter_Handler_onNothing")));
    if (!model || !handler)
        return false;
    // The handler takes four parameters to match the four numbers sent, and its body is empty so
    // that it adds as little as possible to the cost of sending.
    handler->SetSource(String("function Counter.onNothing ( a, b, c, d )\nend\n"));
    // The key has to be added first: FindValue then returns the new entry, which is used without a
    // null test.
    model->handlers.AddKey(String("onNothing"));
    model->handlers.FindValue(String("onNothing"))->SetChunk(handler);
    handler->Release();
    model->variables.AddKey(String("n"));
    model->variables.FindValue(String("n"))->value.number = 1.0f;
    // The instance is made only once the model has its handler and variable. The outcome is stored
    // first so that the model is released on success and failure alike.
    const bool added = user->GetAIController()->AddInstance(model) != nullptr;
    model->Release();
    return added;
}

// The best of five runs of `calls` calls, in nanoseconds per call.
template <typename Call> double NativeNs(long calls, Call call)
{
    // Taking the callable as a template parameter lets the compiler inline the lambda, so the loop
    // adds little to the callback's own cost. The smallest of the five times is kept, as it is the
    // one least disturbed by other work on the machine.
    double best = 1e30;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        // The index is passed on so that a call can vary its argument, as the set benchmark does.
        for (long i = 0; i < calls; ++i)
            call(i);
        const double ns =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 / calls;
        best = ns < best ? ns : best;
    }
    return best;
}

void BM_UserAndApplicationCallbacksAgainstTheirTwins(benchmark::State &state)
{
    ScriptBench bench;
    bool ready = bench.Start({AIScriptAPI::GetUserPackage(), AIScriptAPI::GetApplicationPackage()});
    GamePlayer *user = ready ? bench.GetUser() : nullptr;
    AIEngine *engine = AIScriptAPI::GetEngine();
    // A non-null user already implies a successful start, so the old value of ready need not be
    // repeated. The application calls name only a model and a variable, not a user, so the bench's
    // user is made the default before Counter is added to it.
    ready = user && engine && GameContext::Get().GetCurrentGame()->SetDefaultUserID(user->GetUserID()) &&
            AddCounter(user);
    PluginEngineAPITable *table = QelTestPluginGetInstance()->GetEngineAPITable();
    AIEngine::RegisterNativeAPIFunctions(table);
    const NativeAPICallback get =
        table->GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_application_getCurrentUserAIVariable));
    const NativeAPICallback set =
        table->GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_application_setCurrentUserAIVariable));
    const NativeAPICallback send =
        table->GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_user_sendEventImmediate));
    // One test covers the setup and all three lookups, so the loops below can call the callbacks
    // unchecked.
    if (!ready || !get || !set || !send)
    {
        state.SkipWithError("the game could not start, or a callback is not in the table");
        bench.Stop();
        return;
    }
    QelX::AIVariable arguments[7];
    QelX::AIVariable results[1];
    // The model and variable names are set once and shared: get reads these two, and set adds the
    // new value as a third argument.
    arguments[0].SetStringValue("Counter");
    arguments[1].SetStringValue("n");
    QelX::AIVariable event[7];
    event[0].type = QelX::AIVariable::kTypeHandle;
    event[0].handleValue = engine->CreateHandle(kAIHandleUser, user, false);
    event[1].SetStringValue("Counter");
    event[2].SetStringValue("onNothing");
    for (int k = 3; k < 7; ++k)
        event[k].SetNumberValue(f32(k));
    const long calls = 1000000, events = 200000;
    // A common opening for the three scripts. It fetches the user handle before the loop starts,
    // so that cost is not repeated per call; only the sendEventImmediate script uses h.
    const std::string loop = "local h = this.getUser ( ) for i = 1, ";
    for (auto _ : state)
    {
        // One row per callback, native time first and script time second. A braced list is
        // evaluated from left to right, so each native measurement is followed directly by its
        // script twin.
        const double figures[3][2] = {
            {NativeNs(calls,
                      [&](long)
                      {
                          get(2, arguments, results);
                          benchmark::DoNotOptimize(results);
                      }),
             bench.Best(loop + std::to_string(calls) +
                        " do local v = application.getCurrentUserAIVariable ( 'Counter', 'n' ) end") *
                 1e9 / calls},
            {NativeNs(calls,
                      [&](long i)
                      {
                          // A new number on each call, as in the script, where the loop variable
                          // is passed. Whole numbers up to 1,000,000 fit exactly in an f32.
                          arguments[2].SetNumberValue(f32(i));
                          set(3, arguments, results);
                          benchmark::DoNotOptimize(results);
                      }),
             bench.Best(loop + std::to_string(calls) +
                        " do local v = application.setCurrentUserAIVariable ( 'Counter', 'n', i ) end") *
                 1e9 / calls},
            {NativeNs(events, [&](long) { send(7, event, results); }),
             bench.Best(loop + std::to_string(events) +
                        " do user.sendEventImmediate ( h, 'Counter', 'onNothing', 3, 4, 5, 6 ) end") *
                 1e9 / events},
        };
        const char *names[3] = {"application.getCurrentUserAIVariable",
                                "application.setCurrentUserAIVariable",
                                "user.sendEventImmediate with four numbers"};
        // Adds up the native times only. With 50, 60 and 140 ns the benchmark would report 250 ns,
        // shown as 0.25 microseconds; the script times appear only in the printed lines.
        double total = 0.0;
        for (int f = 0; f < 3; ++f)
        {
            std::printf(
                "%s through the plug-in's table: %.1f ns per call; its script twin from Lua: %.1f ns; "
                "ratio %.2f (goal: at most 0.5)\n",
                names[f], figures[f][0], figures[f][1],
                figures[f][1] > 0 ? figures[f][0] / figures[f][1] : 0.0);
            total += figures[f][0];
        }
        state.SetIterationTime(total * 1e-9);
    }
    bench.Stop();
}
} // namespace

BENCHMARK(BM_UserAndApplicationCallbacksAgainstTheirTwins)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
// Defines the main function that runs every benchmark registered in the program, so it may appear
// only once among the files linked together.
BENCHMARK_MAIN();
