// Fuzz targets of HUD templates and of the command texts of their actions: a template file
// loaded by name and instantiated twice into a tree, and command texts put into a template
// of a few components; either way the actions and timers then run for a few frames, the tree
// is drawn by the renderer's HUD pass on the headless device, and the instances are removed.
#include <cstring>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
// Frames of the tree's actions and timers, each drawn.
void RunFrames(HUDTree *tree)
{
    Renderer *renderer = RenderingContext::Get().GetRenderer();
    RendererHUDManager *hud = renderer ? renderer->GetHUDManager() : nullptr;
    for (f32 dt : {0.0f, 0.05f, 0.3f, 2.0f})
    {
        tree->Update(dt);
        if (hud && hud->AddTree(tree))
            hud->Render(true);
    }
}

// Instances of the template under two prefixes, run, then removed one after the other.
void RunInstances(const HUDTemplate *hudTemplate)
{
    HUDTree *tree = QEL_NEW(HUDTree, kMemHUD);
    if (!tree)
        return;
    tree->InstantiateTemplate(hudTemplate, "a");
    tree->InstantiateTemplate(hudTemplate, "b");
    tree->CheckValidity();
    RunFrames(tree);
    tree->DestroyTemplateInstance("a");
    tree->CheckValidity();
    RunFrames(tree);
    tree->DestroyTemplateInstance("b");
    tree->CheckValidity();
    tree->Release();
}
} // namespace

void RunHUDTemplate(const uint8_t *data, size_t size)
{
    if (!InitDevice())
        return;
    WriteNamedResources();
    WriteDataFile("Resources/HUD/Fuzz.hud", data, size);
    HUDTemplate *hudTemplate = static_cast<HUDTemplate *>(GetNamedResource(kResourceHUDTemplate, "Fuzz"));
    if (!hudTemplate)
        return;
    RunInstances(hudTemplate);
    ResourceReferenceList references;
    hudTemplate->GetReferencedResources(Resource::kAllTypes, references, false);
    hudTemplate->Save();
    hudTemplate->Release();
}

void RunHUDCommands(const uint8_t *data, size_t size)
{
    if (!InitDevice())
        return;
    WriteNamedResources();
    HUDTemplate *hudTemplate = static_cast<HUDTemplate *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceHUDTemplate));
    if (!hudTemplate)
        return;
    // The components, timer and actions the texts can name.
    Resource *font = GetNamedResource(kResourceFont, "Stone");
    Resource *texture = GetNamedResource(kResourceTexture, "Stone");
    const u8 kinds[] = {kHUDComponentContainer, kHUDComponentLabel,  kHUDComponentButton,
                        kHUDComponentEdit,      kHUDComponentList,   kHUDComponentCheck,
                        kHUDComponentProgress,  kHUDComponentSlider, kHUDComponentPicture,
                        kHUDComponentMovie};
    for (u32 i = 0; i < sizeof(kinds); ++i)
    {
        const char name[2] = {char('A' + i), 0};
        HUDTemplateComponent *component = hudTemplate->CreateComponent(String(name), kinds[i]);
        if (!component)
            continue;
        component->flags = 0xFFFFFFFFu;
        component->size = {0.5f, 0.25f};
        component->opacity = 200;
        component->text.text = "text";
        component->text.height = 0.5f;
        component->SetResource(kHUDTemplateFont, font);
        component->SetResource(kHUDTemplateBackgroundImage, texture);
        if (i > 0)
            component->parentName = "A";
    }
    if (font)
        font->Release();
    if (texture)
        texture->Release();
    if (HUDTemplateTimer *timer = hudTemplate->CreateTimer(String("T")))
    {
        timer->tickMilliseconds = 20;
        timer->onTickAction = "other";
    }
    if (HUDTemplateAction *other = hudTemplate->CreateAction(String("other")))
        other->commands.Add(String("<9><4,1>A<1,2>50"));
    // One command text a line.
    HUDTemplateAction *run = hudTemplate->CreateAction(String("run"));
    for (const uint8_t *line = data, *end = data + size; run && line < end;)
    {
        const uint8_t *next = static_cast<const uint8_t *>(std::memchr(line, '\n', size_t(end - line)));
        if (!next)
            next = end;
        String text;
        text.AppendBytes(u32(next - line), line);
        run->commands.Add(text);
        line = next + 1;
    }
    hudTemplate->SetInitialAction(String("run"));
    RunInstances(hudTemplate);
    hudTemplate->Release();
}
} // namespace fuzz
