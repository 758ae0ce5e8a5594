// The HUD pass on a 256 x 256 headless target: 500 labels of 20 characters (a dynamic font)
// per frame, beside the same 500 Draw2DText calls with the same boxes and colours issued
// directly (the goal is at most 1.15 times the direct calls), apart and in turn. Then
// loading a HUD template of N components and N actions from its file and instantiating it
// into a tree, for N = 1,000 and 2,000 (and 4,000 for the fit), which must grow no faster
// than linearly; the same inside one container, and the removal of an instance.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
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
    std::string data;

    Setup()
    {
        Kernel *kernel = Kernel::GetInstance();
        GameContext::Install(*kernel);
        kernel->Init(1);
        char pattern[] = "/tmp/qel-hud-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        data = pattern;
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
} // namespace
