// AIContext: the AI layer's start and stop.
#include "EngineCore/HighLevel/AI/AIContext.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// Constant-initialised, so it is made before any code runs and destroyed after every object
// of dynamic initialisation, the kernel among them, whose teardown may still reach it.
AIContext context;

// A script's handles on a freed resource (a mesh, a pixel map) resolve to nothing from then on.
void ForgetResourceHandles(const Resource *resource, void *)
{
    AIScriptAPI::ForgetHandles(resource);
}
} // namespace

AIContext &AIContext::Get()
{
    return context;
}

void AIContext::Install(Kernel &kernel)
{
    WorldContext::Install(kernel);
    static const KernelLayer kAILayer = {Start, nullptr, nullptr, nullptr, End, Stop, nullptr, nullptr};
    kernel.InstallLayer(kAILayer);
}

void AIContext::Start(Kernel &kernel)
{
    context.kernel = &kernel;
    context.scriptPackageRegistry = QEL_NEW(AIScriptPackageRegistry, kMemAI);
    if (ResourceFactory *resources = ResourceContext::Get().factory)
    {
        resources->SetCreator(kResourceScript, Script::Create);
        resources->SetCreator(kResourceAIModel, AIModel::Create);
        resources->SetResourceFreedHook(ForgetResourceHandles, nullptr);
    }
    // Script handles on xml elements and attributes resolve to nothing once their node
    // goes, whatever destroys it; the handle table's index by object keeps the check cheap.
    XMLNode::SetDestroyHook(AIScriptAPI::ForgetHandles);
    Object::SetAIControllerMaker(AIController::Make);
}

void AIContext::End(Kernel &)
{
    AIModelInstance::ClearRunningStack();
}

void AIContext::Stop(Kernel &kernel)
{
    Object::SetAIControllerMaker(nullptr);
    XMLNode::SetDestroyHook(nullptr);
    if (ResourceFactory *resources = ResourceContext::Get().factory)
        resources->SetResourceFreedHook(nullptr, nullptr);
    QEL_DELETE(context.scriptPackageRegistry);
    context.scriptPackageRegistry = nullptr;
    // A table of a later start may take the same address; it must be filled again.
    AIEngine::ForgetPluginEngineAPITable(kernel.GetPluginEngineAPITable());
    context.kernel = nullptr;
}
