// Shape callbacks of the native plug-in interface, called through an engine API table filled
// as a plug-in's is: shape.overrideMeshMaterialDiffuse on a mesh of 16 subsets beside its
// script twin called from Lua in the same run (ns per call and the ratio; goal: at most 0.5),
// and shape.evaluateCurve on a 100-point Catmull-Rom curve beside Curve::Evaluate called
// directly with the same colour blend (ns per call and the ratio; goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "EngineCore/LowLevel/Core/Curve.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "ScriptBenchSupport.h"

namespace
{
// The same constant is written into the Lua loop's text and divides every timing, so both sides do
// the same number of calls and the figures stay per call.
const long kShapeCalls = 200000;
// Serves twice: as the number of subsets added to the mesh, and as the number of overrides
// expected after a native run.
const u32 kShapeSubsets = 16;
const u32 kShapeCurvePoints = 100;

// Set by MakeShapeObject and read by ShapeBenchObject: a function registered with Lua gets nothing
// but the lua_State, so the object has to reach it from outside its parameters.
Object *shapeBenchObject = nullptr;

// The bench object as a handle, for scripts.
int ShapeBenchObject(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, shapeBenchObject);
    return 1;
}

double ShapeSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QelX::AIVariable ShapeNumber(f32 value)
{
    QelX::AIVariable v;
    v.SetNumberValue(value);
    return v;
}

// An object showing a mesh of 16 subsets, with one Catmull-Rom curve of 100 points.
ObjectShapeCurve *MakeShapeObject()
{
    // The game is used without a null test, so this may run only after ScriptBench::Start has
    // succeeded.
    Game *game = GameContext::Get().GetCurrentGame();
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    ObjectModel *model = WorldContext::Get().objectModelFactory->NewModel(0);
    GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(kResourceMesh));
    shapeBenchObject = model ? game->CreateRuntimeObject(model, 0x80000000u) : nullptr;
    // The model is needed only to create the object, so the bench gives up its reference here
    // whether or not the creation succeeded.
    if (model)
        model->Release();
    // From here on made carries the outcome forward: each step runs only if the one before it
    // worked, and the single test of curve at the end covers them all.
    bool made =
        mesh && shapeBenchObject && shapeBenchObject->CreateAttributes(Object::kAttributeShape, false);
    for (u32 i = 0; made && i < kShapeSubsets; ++i)
        made = mesh->AddSubset() != nullptr;
    ObjectShapeAttributes *shape =
        made ? static_cast<ObjectShapeAttributes *>(shapeBenchObject->GetAttribute(Object::kKindShape))
             : nullptr;
    made = shape && shape->SetMesh(mesh);
    // Released on success and failure alike, and only after SetMesh has had its chance to take the
    // mesh.
    if (mesh)
        mesh->Release();
    ObjectShapeCurve *curve = made ? shape->AddCurve() : nullptr;
    if (!curve)
        return nullptr;
    curve->curve.SetType(kCurveTypeCatmullRom);
    // x rises steadily while y cycles through 0 to 6 and z through 0 to 2, so neighbouring points
    // differ: point 99 is (99, 1, 0).
    for (u32 i = 0; i < kShapeCurvePoints; ++i)
        curve->curve.AddPoint({f32(i), f32(i % 7), f32(i % 3)});
    // Four different bytes, so each channel of the blend has its own end value.
    curve->SetEndColor(0x20406080u);
    return curve;
}

void BM_NativeShape(benchmark::State &state)
{
    ScriptBench bench;
    ObjectShapeCurve *curve = nullptr;
    // The order matters: the object is built only once the game has started, and curve stays null
    // if either step fails.
    if (!bench.Start({AIScriptAPI::GetShapePackage()}) || !(curve = MakeShapeObject()))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    lua_register(bench.GetLuaState(), "shapeObject", ShapeBenchObject);
    PluginEngineAPITable table;
    AIEngine::RegisterNativeAPIFunctions(&table);
    // FindSlot turns the identifier into a slot and GetSlot reads the callback there, so the table
    // must already have been filled.
    const NativeAPICallback diffuse =
        table.GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_shape_overrideMeshMaterialDiffuse));
    const NativeAPICallback evaluate =
        table.GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_shape_evaluateCurve));
    // Kept to read back what the native callback wrote. It is fetched after MakeShapeObject has
    // given the shape its mesh.
    const GFXMeshInstance *instance =
        static_cast<ObjectShapeAttributes *>(shapeBenchObject->GetAttribute(Object::kKindShape))
            ->GetMeshInstance();
    for (auto _ : state)
    {
        // In order: native diffuse, its script twin, evaluateCurve through the table, direct
        // evaluation. The start value 1e30 loses to any real timing.
        double best[4] = {1e30, 1e30, 1e30, 1e30};
        bool failed = false;
        for (int run = 0; run < 5; ++run)
        {
            // Handles live until the outermost AI call ends: made again after each Lua run.
            QelX::AIVariable object;
            object.SetNil();
            object.type = QelX::AIVariable::kTypeHandle;
            object.handleValue =
                AIScriptAPI::GetEngine()->CreateHandle(kAIHandleObject, shapeBenchObject, false);
            // Only four of the five values are set here; the last one, the factor, is written
            // before each call.
            QelX::AIVariable colour[5] = {object, ShapeNumber(1.0f), ShapeNumber(0.5f), ShapeNumber(0.0f)};
            auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < kShapeCalls; ++i)
            {
                // The factor alternates between 0 and 1, so consecutive calls never pass the same
                // values. The last i is 199,999, which is odd, so the run ends with factor 1.
                colour[4] = ShapeNumber(f32(i & 1));
                diffuse(5, colour, nullptr);
            }
            const double native = ShapeSecondsSince(start) * 1e9 / kShapeCalls;
            // The last call passed 1, 0.5, 0 and factor 1. Scaled to bytes these are FF, 7F (127.5
            // cut to 127), 00 and FF, hence 0xFF7F00FF. The count shows that all 16 subsets were
            // reached, and the last subset's value that the loop over them ran to its end.
            if (instance->GetMaterialOverrideCount() != kShapeSubsets ||
                instance->GetMaterialOverride(kShapeSubsets - 1).diffuse != 0xFF7F00FFu)
                state.SkipWithError("the overrides were not written");

            QelX::AIVariable at[3] = {object, ShapeNumber(0.0f)};
            QelX::AIVariable results[7];
            f32 sum = 0.0f;
            start = std::chrono::steady_clock::now();
            for (long i = 0; i < kShapeCalls; ++i)
            {
                // The parameter steps through 0 to 0.999 and starts again: i = 1500 gives 0.5. The
                // direct loop below uses the same sequence.
                at[2] = ShapeNumber(f32(i % 1000) * 0.001f);
                evaluate(3, at, results);
                // The first and last of the seven results pair with point.x and colours[3] in the
                // direct loop, so both sides add up the same two quantities.
                sum += results[0].numberValue + results[6].numberValue;
            }
            const double table = ShapeSecondsSince(start) * 1e9 / kShapeCalls;
            start = std::chrono::steady_clock::now();
            for (long i = 0; i < kShapeCalls; ++i)
            {
                const f32 t = f32(i % 1000) * 0.001f;
                const Vector3 point = curve->curve.Evaluate(t, true);
                f32 colours[4];
                for (u32 c = 0; c < 4; ++c)
                {
                    // Takes the bytes from the top down, with shifts of 24, 16, 8 and 0. For the
                    // end colour 0x20406080, c = 0 gives 0x20 = 32, which times 1/255 is about
                    // 0.125, and c = 3 gives 0x80 = 128, about 0.502.
                    const u32 shift = 24 - 8 * c;
                    const f32 from = f32((curve->GetStartColor() >> shift) & 0xFFu) * 0.003921569f;
                    colours[c] =
                        from + (f32((curve->GetEndColor() >> shift) & 0xFFu) * 0.003921569f - from) * t;
                }
                sum += point.x + colours[3];
            }
            const double direct = ShapeSecondsSince(start) * 1e9 / kShapeCalls;
            // Both evaluation loops feed sum, so marking it as used keeps the compiler from
            // dropping their work.
            benchmark::DoNotOptimize(sum);

            // Lua 5.0 has no % operator: the factor flips between 0 and 1 by subtraction.
            const double scriptSeconds =
                bench.Best("local o, f = shapeObject ( ), 0 for i = 1, " + std::to_string(kShapeCalls) +
                           " do shape.overrideMeshMaterialDiffuse ( o, 1, 0.5, 0, f ) f = 1 - f end");
            // Tested before scaling, because 1e30 seconds is the mark of a loop that gave no
            // timing. The flag is needed since break leaves only the five runs, not the benchmark
            // loop.
            if (scriptSeconds >= 1e30)
            {
                failed = true;
                break;
            }
            const double script = scriptSeconds * 1e9 / kShapeCalls;
            const double got[4] = {native, script, table, direct};
            for (int k = 0; k < 4; ++k)
                best[k] = got[k] < best[k] ? got[k] : best[k];
        }
        if (failed)
        {
            state.SkipWithError("the script twin's loop did not run");
            break;
        }
        // The reported time is the native diffuse call alone, converted back to seconds; the other
        // three figures appear only in the printed lines.
        state.SetIterationTime(best[0] * 1e-9);
        std::printf(
            "shape.overrideMeshMaterialDiffuse on %u subsets through the table: %.1f ns per call; its "
            "script twin from Lua: %.1f ns; ratio %.2f (goal: at most 0.5)\n",
            kShapeSubsets, best[0], best[1], best[1] > 0 ? best[0] / best[1] : 0.0);
        std::printf(
            "shape.evaluateCurve on a %u-point Catmull-Rom curve through the table: %.1f ns per call; "
            "Curve::Evaluate with the colour blend: %.1f ns; ratio %.2f (goal: at most 1.5)\n",
            kShapeCurvePoints, best[2], best[3], best[3] > 0 ? best[2] / best[3] : 0.0);
    }
    bench.Stop();
}
} // namespace

// One iteration is enough because the body repeats its measurements five times itself, and manual
// time makes the library report the value handed to SetIterationTime.
BENCHMARK(BM_NativeShape)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
