// The HUD pass on a 256 x 256 headless target: 500 labels of 20 characters (a dynamic font)
// per frame, beside the same 500 Draw2DText calls with the same boxes and colours issued
// directly (the goal is at most 1.15 times the direct calls), apart and in turn. Then
// loading a HUD template of N components and N actions from its file and instantiating it
// into a tree, for N = 1,000 and 2,000 (and 4,000 for the fit), which must grow no faster
// than linearly; the same inside one container, and the removal of an instance. Last, loading
// N records of one name (N up to 8,000), each stored under the name with zeros appended until
// it is free, beside the same records under names of their own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchTempFolder.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "HeadlessSceneSupport.h"

namespace
{
const u16 kSide = 256;
const u32 kLabels = 500;

// A started kernel with the headless device, a dynamic font, a tree of 500 labels, and a
// data folder for the template files.
struct Setup
{
    bool ready = false;
    GFXDevice *device = nullptr;
    Renderer *renderer = nullptr;
    GFXFont *font = nullptr;
    HUDTree *tree = nullptr;
    BenchTempFolder folder{"hud-bench"};
    std::string data;

    Setup()
    {
        Kernel *kernel = Kernel::GetInstance();
        GameContext::Install(*kernel);
        kernel->Init(1);
        if (!folder.Made())
            return;
        data = folder.Path();
        kernel->SetDataPath(String((data + "/").c_str()));
        FileUtils::CreateDirectory(String((data + "/Resources").c_str()));
        FileUtils::CreateDirectory(String((data + "/Resources/HUD").c_str()));
        device = StartHeadlessDevice(kSide, kSide);
        if (!device)
            return;
        renderer = RenderingContext::Get().GetRenderer();
        font = NewTemporary<GFXFont>(kResourceFont);
        tree = QEL_NEW(HUDTree, kMemHUD);
        if (!renderer || !font || !tree)
            return;
        font->SetKind(GFXFont::kKindDynamic);
        if (!font->SetFontDataFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
            return;
        for (u32 i = 0; i < kLabels; ++i)
        {
            HUDElement *label = tree->CreateComponent(kHUDComponentLabel, nullptr);
            if (!label)
                return;
            label->position = {-0.9f + 0.0036f * f32(i), 0.9f - 0.0036f * f32(i)};
            label->SetSize({0.8f, 0.1f});
            label->backgroundColor = 0;
            label->borderColor = 0;
            label->foregroundColor = 0xFFFF00FFu;
            label->textEncoding = kHUDEncodingUTF8;
            label->SetFont(font);
            label->SetText(String("Twenty characters ok"));
        }
        ready = true;
    }
};

Setup &Get()
{
    static Setup setup;
    return setup;
}

// One frame of the tree through the renderer's HUD pass.
void DrawPassFrame(Setup &s, RendererHUDManager *hud)
{
    s.device->BeginFrame(true, true, false);
    hud->AddTree(s.tree);
    hud->Render(true);
    s.device->EndFrame();
    s.device->Present();
}

// The boxes the pass computes for the labels, as the direct calls draw them.
struct LabelBoxes
{
    std::vector<Vector2> mins, maxs;
};

LabelBoxes ComputeLabelBoxes(Setup &s, RendererHUDManager *hud)
{
    LabelBoxes boxes{std::vector<Vector2>(kLabels), std::vector<Vector2>(kLabels)};
    for (u32 i = 0; i < kLabels; ++i)
    {
        RendererHUDManager::ComponentBox box;
        hud->ComputeComponentBox(s.tree->GetRootAt(i), {0.0f, 0.0f}, {1.0f, 1.0f}, 1.0f, {0.0f, 0.0f}, box);
        boxes.mins[i] = box.min;
        boxes.maxs[i] = box.max;
    }
    return boxes;
}

// One frame of the same labels as direct Draw2DText calls in the boxes.
void DrawDirectFrame(Setup &s, const LabelBoxes &boxes)
{
    s.device->BeginFrame(true, true, false);
    s.device->Begin2D(false, 1.0f);
    for (u32 i = 0; i < kLabels; ++i)
        s.device->Draw2DText(&boxes.mins[i], &boxes.maxs[i], 0.0f, "Twenty characters ok", true, false,
                             s.font, 0xFFFF00FFu, 0, 0.5f, 0, false, false, 0.05f, 0.05f, 0xFFFF, 0xFFFFFFFFu,
                             0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0.0f, 0.0f, false);
    s.device->End2D();
    s.device->EndFrame();
    s.device->Present();
}

void HUDPass(benchmark::State &state)
{
    Setup &s = Get();
    if (!s.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    RendererHUDManager *hud = s.renderer->GetHUDManager();
    for (auto _ : state)
        DrawPassFrame(s, hud);
}
BENCHMARK(HUDPass)->Unit(benchmark::kMillisecond);

void DirectTexts(benchmark::State &state)
{
    Setup &s = Get();
    if (!s.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    LabelBoxes boxes = ComputeLabelBoxes(s, s.renderer->GetHUDManager());
    for (auto _ : state)
        DrawDirectFrame(s, boxes);
}
BENCHMARK(DirectTexts)->Unit(benchmark::kMillisecond);

// Both frames in turn in each iteration, so that both meet the same machine load: the
// counters give each one's mean milliseconds per frame and their ratio (the goal: at most
// 1.15).
void PassOverDirectRatio(benchmark::State &state)
{
    Setup &s = Get();
    if (!s.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    RendererHUDManager *hud = s.renderer->GetHUDManager();
    LabelBoxes boxes = ComputeLabelBoxes(s, hud);
    using Clock = std::chrono::steady_clock;
    Clock::duration pass{}, direct{};
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        DrawPassFrame(s, hud);
        const Clock::time_point middle = Clock::now();
        DrawDirectFrame(s, boxes);
        pass += middle - start;
        direct += Clock::now() - middle;
    }
    const double frames = double(state.iterations());
    const double passMs = std::chrono::duration<double, std::milli>(pass).count() / frames;
    const double directMs = std::chrono::duration<double, std::milli>(direct).count() / frames;
    state.counters["pass_ms"] = passMs;
    state.counters["direct_ms"] = directMs;
    state.counters["ratio"] = directMs > 0.0 ? passMs / directMs : 0.0;
}
BENCHMARK(PassOverDirectRatio)->Unit(benchmark::kMillisecond);

// Writes the template file of n labels and n actions of two commands each; with `boxed`,
// the labels are the children of one more record, a container.
bool WriteTemplate(u32 n, const char *name, bool boxed = false)
{
    Resource *resource = nullptr;
    if (!HUDTemplate::Create(&resource))
        return false;
    HUDTemplate *hudTemplate = static_cast<HUDTemplate *>(resource);
    hudTemplate->SetName(String(name));
    for (u32 i = 0; i < n; ++i)
    {
        String recordName = String::FromUInt(i);
        HUDTemplateComponent *record = hudTemplate->CreateComponent(recordName, kHUDComponentLabel);
        HUDTemplateAction *action = hudTemplate->CreateAction(recordName);
        if (!record || !action)
            break;
        record->flags = kHUDFlagVisible;
        record->opacity = 255;
        record->text.text = String("label");
        if (boxed)
            record->parentName = String("box");
        String show("<4><4,");
        show.Append(String::FromUInt(recordName.GetCharCount()));
        show.AppendChar('>');
        show.Append(recordName);
        show.AppendText("<3,1>1");
        action->commands.Add(show);
        action->commands.Add(String("<2><1,3>0.5"));
    }
    if (boxed)
    {
        HUDTemplateComponent *box = hudTemplate->CreateComponent(String("box"), kHUDComponentContainer);
        if (!box)
            return false;
        box->flags = kHUDFlagVisible;
        box->opacity = 255;
    }
    const bool saved = hudTemplate->Save();
    hudTemplate->Release();
    return saved;
}

// A new template of that name loaded from its file, or null.
HUDTemplate *LoadTemplate(const std::string &name)
{
    Resource *resource = nullptr;
    if (!HUDTemplate::Create(&resource))
        return nullptr;
    HUDTemplate *hudTemplate = static_cast<HUDTemplate *>(resource);
    hudTemplate->SetName(String(name.c_str()));
    hudTemplate->Load();
    return hudTemplate;
}

void TemplateLoadAndInstantiate(benchmark::State &state)
{
    Setup &s = Get();
    const u32 n = u32(state.range(0));
    const std::string name = "bench" + std::to_string(n);
    if (s.data.empty() || !WriteTemplate(n, name.c_str()))
    {
        state.SkipWithError("cannot write the template");
        return;
    }
    for (auto _ : state)
    {
        HUDTemplate *hudTemplate = LoadTemplate(name);
        HUDTree tree;
        tree.InstantiateTemplate(hudTemplate, "b");
        benchmark::DoNotOptimize(tree.GetComponentCount());
        hudTemplate->Release();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(TemplateLoadAndInstantiate)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The same with every label inside one container: the children join one list.
void TemplateInstantiateInOneContainer(benchmark::State &state)
{
    Setup &s = Get();
    const u32 n = u32(state.range(0));
    const std::string name = "boxed" + std::to_string(n);
    HUDTemplate *hudTemplate = nullptr;
    if (s.data.empty() || !WriteTemplate(n, name.c_str(), true) || !(hudTemplate = LoadTemplate(name)))
    {
        state.SkipWithError("cannot write the template");
        return;
    }
    for (auto _ : state)
    {
        HUDTree tree;
        tree.InstantiateTemplate(hudTemplate, "b");
        benchmark::DoNotOptimize(tree.GetComponentCount());
    }
    hudTemplate->Release();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(TemplateInstantiateInOneContainer)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Removing an instance by its prefix from a tree that holds a second one.
void TemplateDestroyInstance(benchmark::State &state)
{
    Setup &s = Get();
    const u32 n = u32(state.range(0));
    const std::string name = "bench" + std::to_string(n);
    HUDTemplate *hudTemplate = nullptr;
    if (s.data.empty() || !WriteTemplate(n, name.c_str()) || !(hudTemplate = LoadTemplate(name)))
    {
        state.SkipWithError("cannot write the template");
        return;
    }
    HUDTree tree;
    tree.InstantiateTemplate(hudTemplate, "kept");
    for (auto _ : state)
    {
        state.PauseTiming();
        tree.InstantiateTemplate(hudTemplate, "b");
        state.ResumeTiming();
        tree.DestroyTemplateInstance("b");
    }
    benchmark::DoNotOptimize(tree.GetComponentCount());
    hudTemplate->Release();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(TemplateDestroyInstance)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Template files of n component records that differ only in their names: one Label record
// written by the engine's own writer, repeated under `nameOf` (i). The reading gives records
// whose name is taken the name with "0" appended until it is free.
bool WriteRepeatedRecordTemplate(u32 n, const std::string &name, std::string (*nameOf)(u32))
{
    Resource *resource = nullptr;
    if (!HUDTemplate::Create(&resource))
        return false;
    HUDTemplate *hudTemplate = static_cast<HUDTemplate *>(resource);
    hudTemplate->SetName(String(name.c_str()));
    HUDTemplateComponent *record = hudTemplate->CreateComponent(String("x"), kHUDComponentLabel);
    if (record)
    {
        record->flags = kHUDFlagVisible;
        record->opacity = 255;
        record->text.text = String("label");
    }
    const bool saved = record && hudTemplate->Save();
    hudTemplate->Release();
    const std::string path = Get().data + "/Resources/HUD/" + name + ".hud";
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32At = [&bytes](size_t at)
    {
        u32 v = 0;
        for (u32 i = 0; i < 4; ++i)
            v |= u32(u8(bytes[at + i])) << (8 * i);
        return v;
    };
    auto u32Bytes = [](u64 v)
    {
        std::string out;
        for (u32 i = 0; i < 4; ++i)
            out.push_back(char(v >> (8 * i)));
        return out;
    };
    // Signature (a u32 length and "NcX") and version, the initial action chunk, then the
    // component chunk: its length, the count 1 and the record, whose name is a u32 length 1
    // and "x".
    const size_t header = 8, components = header + 4 + (bytes.size() > header + 4 ? u32At(header) : 0);
    if (!saved || bytes.size() < components + 8)
        return false;
    const size_t recordEnd = components + 4 + u32At(components);
    if (recordEnd > bytes.size())
        return false;
    const std::string tail = bytes.substr(components + 8 + 5, recordEnd - (components + 8 + 5));
    std::string records;
    for (u32 i = 0; i < n; ++i)
    {
        const std::string recordName = nameOf(i);
        records += u32Bytes(recordName.size()) + recordName + tail;
    }
    const std::string file = bytes.substr(0, components) + u32Bytes(4 + records.size()) + u32Bytes(n) +
                             records + bytes.substr(recordEnd);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), std::streamsize(file.size()));
    return bool(out);
}

std::string SameName(u32)
{
    return "same";
}

std::string OwnName(u32 i)
{
    return "n" + std::to_string(i);
}

void LoadRepeatedRecords(benchmark::State &state, const char *kind, std::string (*nameOf)(u32))
{
    Setup &s = Get();
    const u32 n = u32(state.range(0));
    const std::string name = kind + std::to_string(n);
    if (s.data.empty() || !WriteRepeatedRecordTemplate(n, name, nameOf))
    {
        state.SkipWithError("cannot write the template");
        return;
    }
    for (auto _ : state)
    {
        HUDTemplate *hudTemplate = LoadTemplate(name);
        if (!hudTemplate || hudTemplate->GetComponentCount() != n)
        {
            state.SkipWithError("the template lost records");
            break;
        }
        hudTemplate->Release();
    }
    state.SetComplexityN(state.range(0));
}

// 1,000 to 8,000 records, in milliseconds, with the fitted growth.
void RecordCounts(benchmark::internal::Benchmark *b)
{
    b->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();
}

// n records of one name: the k-th is stored under the name with k - 1 zeros appended. The
// names alone hold n^2 / 2 bytes, which bounds the time from below.
void TemplateLoadOneName(benchmark::State &state)
{
    LoadRepeatedRecords(state, "same", SameName);
}
BENCHMARK(TemplateLoadOneName)->Apply(RecordCounts);

// The yardstick: the same records, each under its own name.
void TemplateLoadOwnNames(benchmark::State &state)
{
    LoadRepeatedRecords(state, "own", OwnName);
}
BENCHMARK(TemplateLoadOwnNames)->Apply(RecordCounts);
} // namespace
