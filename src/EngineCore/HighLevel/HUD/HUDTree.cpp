// HUDTree: objects and tags, running actions, focus, order, viewport and the frame step.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <cstdlib>
#include <cstring>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDOffscreenOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace
{
// Creation sequence of the actions, components and timers of every tree, the high part of
// their serials (the low part is the slot of each in its tree's index).
u64 lastActionSerial = 0;

constexpr u32 kNotAdded = 0xFFFFFFFFu;

// Removes the first occurrence; the others keep their order.
template <typename T> void RemoveFirst(Array<T *, kMemHUD> &list, const T *item)
{
    for (u32 i = 0; i < list.count; ++i)
    {
        if (list.items[i] == item)
        {
            list.RemoveAt(i);
            return;
        }
    }
}

template <typename T> bool Lists(const Array<T *, kMemHUD> &list, const T *item)
{
    for (u32 i = 0; i < list.count; ++i)
    {
        if (list.items[i] == item)
            return true;
    }
    return false;
}

// Checks the tag before anything is made: false, with the warning, when it is in use.
template <typename T>
bool IsTagFree(const SortedHashTable<String, T *, kMemHUD> &tags, const char *tag, const char *what)
{
    u32 index = 0;
    if (tag && tags.FindText(tag, index))
    {
        Log::WarningF(kLogNone, "Could not create %s : tag '%s' already in use", what, tag);
        return false;
    }
    return true;
}

// Enters the tag; false when the key or the table cannot be stored (a key String that could
// not be allocated would silently become the empty tag).
template <typename T> bool AddTag(SortedHashTable<String, T *, kMemHUD> &tags, const char *tag, T *object)
{
    const String key(tag);
    return key.GetCharCount() == std::strlen(tag) && tags.Add(key, object);
}

void LogNoMemory(const char *what)
{
    Log::WarningF(kLogNone, "Could not create %s : no memory left", what);
}
} // namespace

HUDTree::HUDTree()
    : ownerUser(nullptr), aspectRatio(1.0f), inverseAspectRatio(1.0f), waveTime(0.0f), lastHovered(nullptr),
      previousFocus(nullptr), pressed(nullptr), captured(nullptr),
      hovered(nullptr), pickRayStart{0.0f, 0.0f, 0.0f}, pickRayEnd{0.0f, 0.0f, 0.0f}, capturedPart(0),
      dragOffset(0.0f), hitPart(0), hitRow(-1), viewport{0.0f, 0.0f, 1.0f, 1.0f}, focus(nullptr),
      defaultFont(nullptr), defaultTextShadowColor(0), soundBank(nullptr), soundDevice(nullptr)
{
}

HUDTree::~HUDTree()
{
    Clear();
    soundChannels.Clear(true);
    offscreenOutputs.Clear(true);
    modalStack.Clear(true);
    rootList.Clear(true);
    runningActions.Clear(true);
    stopList.Clear(true);
    collectedActions.Clear(true);
    inputBindings.Clear(true);
}

template <typename T> void HUDTree::RemoveTag(SortedHashTable<String, T *, kMemHUD> &tags, const T *object)
{
    for (u32 i = 0; i < tags.values.count; ++i)
    {
        if (tags.values.items[i] == object)
        {
            tags.RemoveAt(i);
            return;
        }
    }
}

template <typename T>
const char *HUDTree::FindTag(const SortedHashTable<String, T *, kMemHUD> &tags, const T *object)
{
    for (u32 i = 0; object && i < tags.values.count; ++i)
    {
        if (tags.values.items[i] == object)
            return tags.keys.items[i].GetBuffer();
    }
    return nullptr;
}

HUDElement *HUDTree::CreateComponent(u8 kind, const char *tag)
{
    if (!IsTagFree(componentTags, tag, "component"))
        return nullptr;
    HUDElement *component = QEL_NEW(HUDElement, kMemHUD);
    if (!component)
    {
        LogNoMemory("component");
        return nullptr;
    }
    component->SetType(kind);
    component->SetTree(this);
    component->SetSerial(componentIndex.Add(component, ++lastActionSerial));
    if (!component->GetSerial() || !components.Add(component))
    {
        componentIndex.Remove(component);
        QEL_DELETE(component);
        LogNoMemory("component");
        return nullptr;
    }
    if (rootList.Add(component) == kNotAdded || (tag && !AddTag(componentTags, tag, component)))
    {
        DestroyComponent(component);
        LogNoMemory("component");
        return nullptr;
    }
    SortComponents();
    return component;
}

template <typename T>
T *HUDTree::CreateOwned(SortedPointerSet<T, kMemHUD> &set, HUDActionTargetIndex &index,
                        StringHashTable<T *, kMemHUD> &tags, const char *tag, const char *what)
{
    if (!IsTagFree(tags, tag, what))
        return nullptr;
    T *object = QEL_NEW(T, kMemHUD);
    if (!object)
    {
        LogNoMemory(what);
        return nullptr;
    }
    object->SetOwner(this);
    object->SetSerial(index.Add(object, ++lastActionSerial));
    if (!object->GetSerial() || !set.Add(object))
    {
        index.Remove(object);
        QEL_DELETE(object);
        LogNoMemory(what);
        return nullptr;
    }
    if (tag && !AddTag(tags, tag, object))
    {
        set.Remove(object);
        index.Remove(object);
        QEL_DELETE(object);
        LogNoMemory(what);
        return nullptr;
    }
    return object;
}

HUDAction *HUDTree::CreateAction(const char *tag)
{
    return CreateOwned(actions, actionIndex, actionTags, tag, "action");
}

HUDTimer *HUDTree::CreateTimer(const char *tag)
{
    return CreateOwned(timers, timerIndex, timerTags, tag, "timer");
}

void HUDTree::ForgetComponent(HUDElement *component)
{
    components.Remove(component);
    componentIndex.Remove(component);
    RemoveFirst(rootList, component);
    RemoveFirst(modalStack, component);
    RemoveTag(componentTags, component);
    HUDElement **pointers[] = {&lastHovered, &previousFocus, &focus, &pressed, &captured, &hovered};
    for (HUDElement **pointer : pointers)
    {
        if (*pointer == component)
            *pointer = nullptr;
    }
}

void HUDTree::DestroyComponent(HUDElement *component)
{
    if (!HasComponent(component))
        return;
    SetComponentOffscreenOutput(component, String());
    ForgetComponent(component);
    // The destructor leaves the parent and destroys the children through this tree.
    QEL_DELETE(component);
}

void HUDTree::DestroyAction(HUDAction *action)
{
    if (!HasAction(action))
        return;
    actions.Remove(action);
    actionIndex.Remove(action);
    RemoveFirst(runningActions, action);
    RemoveFirst(stopList, action);
    RemoveTag(actionTags, action);
    QEL_DELETE(action);
}

void HUDTree::DestroyTimer(HUDTimer *timer)
{
    if (!HasTimer(timer))
        return;
    timers.Remove(timer);
    timerIndex.Remove(timer);
    RemoveTag(timerTags, timer);
    QEL_DELETE(timer);
}

HUDElement *HUDTree::GetComponent(const char *tag) const
{
    u32 index = 0;
    return tag && componentTags.FindText(tag, index) ? componentTags.values.items[index] : nullptr;
}

HUDAction *HUDTree::GetAction(const char *tag) const
{
    u32 index = 0;
    return tag && actionTags.FindText(tag, index) ? actionTags.values.items[index] : nullptr;
}

HUDTimer *HUDTree::GetTimer(const char *tag) const
{
    u32 index = 0;
    return tag && timerTags.FindText(tag, index) ? timerTags.values.items[index] : nullptr;
}

const char *HUDTree::GetComponentTag(const HUDElement *component) const
{
    return FindTag(componentTags, component);
}

const char *HUDTree::GetActionTag(const HUDAction *action) const
{
    return FindTag(actionTags, action);
}

HUDAction *HUDTree::ResolveAction(const HUDActionLink &link) const
{
    return link.action ? MatchAction(static_cast<u64>(reinterpret_cast<uintptr_t>(link.action)), link.serial)
                       : nullptr;
}

void HUDTree::Clear()
{
    RemoveAllOffscreenOutputs();
    // Each destructor takes its children along; anything left outside the root list goes after.
    while (rootList.count)
        DestroyComponent(rootList.items[0]);
    while (components.GetCount())
        DestroyComponent(components.GetAt(components.GetCount() - 1));
    components.Clear(true);
    componentIndex.Clear(true);
    componentTags.Clear(true);
    rootList.Clear(true);
    modalStack.Clear(true);

    for (u32 i = 0; i < actions.GetCount(); ++i)
    {
        HUDAction *action = actions.GetAt(i);
        QEL_DELETE(action);
    }
    actions.Clear(true);
    actionIndex.Clear(true);
    runningActions.Clear(true);
    stopList.Clear(true);
    actionTags.Clear(true);

    for (u32 i = 0; i < timers.GetCount(); ++i)
    {
        HUDTimer *timer = timers.GetAt(i);
        QEL_DELETE(timer);
    }
    timers.Clear(true);
    timerIndex.Clear(true);
    timerTags.Clear(true);

    // The input bindings go, and the held pointer buttons are forgotten.
    inputBindings.Clear(false);
    input.buttonsHeld = 0;
    defaultOnClickAction.Clear();
    defaultOnClickedAction.Clear();
    waveTime = 0.0f;
    lastHovered = previousFocus = focus = pressed = captured = hovered = nullptr;
    SetDefaultFont(nullptr);
    SetSoundBank(nullptr);
}

bool HUDTree::CallAction(HUDAction *action)
{
    if (!HasAction(action) || IsActionRunning(action))
        return false;
    action->Reset();
    return runningActions.Add(action) != kNotAdded;
}

void HUDTree::StopAction(HUDAction *action, bool deferred)
{
    if (!HasAction(action))
        return;
    if (deferred)
    {
        if (!IsStopping(action))
            stopList.Add(action);
        return;
    }
    RemoveFirst(stopList, action);
    RemoveFirst(runningActions, action);
}

void HUDTree::StopAllActions(bool deferred)
{
    if (deferred)
    {
        for (u32 i = 0; i < runningActions.count; ++i)
        {
            if (!IsStopping(runningActions.items[i]))
                stopList.Add(runningActions.items[i]);
        }
        return;
    }
    while (runningActions.count)
    {
        RemoveFirst(stopList, runningActions.items[0]);
        runningActions.RemoveAt(0);
    }
}

void HUDTree::PauseAllActions()
{
    for (u32 i = 0; i < runningActions.count; ++i)
        runningActions.items[i]->paused = 1;
}

void HUDTree::ResumeAllActions()
{
    for (u32 i = 0; i < runningActions.count; ++i)
        runningActions.items[i]->paused = 0;
}

bool HUDTree::IsActionRunning(const HUDAction *action) const
{
    return action && Lists(runningActions, action);
}

bool HUDTree::IsStopping(const HUDAction *action) const
{
    return Lists(stopList, action);
}

bool HUDTree::Update(f32 dt)
{
    ForgetStoppedSounds();

    // A tick's action may create or destroy timers, so the count is read at every step.
    for (u32 i = 0; i < timers.GetCount(); ++i)
    {
        HUDTimer *timer = timers.GetAt(i);
        if (timer->Update(dt))
            CallAction(ResolveAction(timer->onTickAction));
    }

    // Actions started during this loop are appended and run in it too. An action that leaves
    // is marked null and the list closed up once after the loop, so that a frame in which
    // many actions end stays linear; during the loop only the actions' commands run, and
    // they look the list up by pointer only.
    bool left = false;
    for (u32 i = 0; i < runningActions.count; ++i)
    {
        HUDAction *action = runningActions.items[i];
        if (!action)
            continue;
        bool finished = true;
        if (IsStopping(action))
            RemoveFirst(stopList, action);
        else if (action->Execute(dt, finished) && !finished)
            continue;
        runningActions.items[i] = nullptr;
        left = true;
    }
    if (left)
    {
        u32 kept = 0;
        for (u32 i = 0; i < runningActions.count; ++i)
        {
            if (runningActions.items[i])
                runningActions.items[kept++] = runningActions.items[i];
        }
        runningActions.count = kept;
    }

    for (u32 i = 0; i < stopList.count; ++i)
        RemoveFirst(runningActions, stopList.items[i]);
    stopList.Clear(false);
    return true;
}

bool HUDTree::SetFocus(HUDElement *component)
{
    if (!HasComponent(component))
    {
        focus = nullptr;
        return true;
    }
    const u32 wanted = kHUDFlagVisible | kHUDFlagActive | kHUDFlagFocusable;
    if ((component->flags & wanted) != wanted)
        return false;
    focus = component;
    return true;
}

bool HUDTree::EnterModalMode(HUDElement *component)
{
    if (!HasComponent(component) || Lists(modalStack, component))
        return false;
    return modalStack.Add(component) != kNotAdded;
}

bool HUDTree::LeaveModalMode(HUDElement *component)
{
    RemoveFirst(modalStack, component);
    return true;
}

int HUDTree::CompareZOrder(const void *a, const void *b)
{
    const HUDElement *first = *static_cast<HUDElement *const *>(a);
    const HUDElement *second = *static_cast<HUDElement *const *>(b);
    if (first->zOrder != second->zOrder)
        return first->zOrder < second->zOrder ? -1 : 1;
    if (first->sortKey != second->sortKey)
        return first->sortKey < second->sortKey ? -1 : 1;
    const uintptr_t x = reinterpret_cast<uintptr_t>(first), y = reinterpret_cast<uintptr_t>(second);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void HUDTree::SortList(HUDElement **items, u32 count)
{
    bool sorted = true;
    for (u32 i = 0; i < count; ++i)
    {
        items[i]->sortKey = i;
        sorted = sorted && (i == 0 || items[i - 1]->zOrder <= items[i]->zOrder);
    }
    // A list already in order (the common case: a new component joins its equals at the end)
    // is left as the sort would leave it.
    if (!sorted)
        std::qsort(items, count, sizeof(HUDElement *), CompareZOrder);
}

void HUDTree::SortComponents()
{
    SortList(rootList.items, rootList.count);
    // Only containers have children to sort; the kind is read first as the cheaper test.
    for (u32 i = 0; i < rootList.count; ++i)
    {
        HUDElement *root = rootList.items[i];
        if (root->GetType() == kHUDComponentContainer && HasComponent(root))
            SortContainerChildren(root);
    }
}

void HUDTree::SortContainerChildren(HUDElement *component)
{
    if (component->GetType() != kHUDComponentContainer)
        return;
    Array<HUDElement *, kMemHUD> &children = component->GetChildren();
    SortList(children.items, children.count);
    for (u32 i = 0; i < children.count; ++i)
    {
        HUDElement *child = children.items[i];
        if (child->GetType() == kHUDComponentContainer && HasComponent(child))
            SortContainerChildren(child);
    }
}

bool HUDTree::AppendRoot(HUDElement *component)
{
    return Lists(rootList, component) || rootList.Add(component) != kNotAdded;
}

void HUDTree::RemoveRoot(HUDElement *component)
{
    RemoveFirst(rootList, component);
}

bool HUDTree::IsRoot(const HUDElement *component) const
{
    return Lists(rootList, component);
}

void HUDTree::SetDefaultFont(GFXFont *font)
{
    ReplaceReference(defaultFont, font);
}

void HUDTree::SetViewport(const f32 rect[4])
{
    for (u32 i = 0; i < 4; ++i)
        viewport[i] = rect[i];
    Kernel *kernel = Kernel::GetInstance();
    GFXRenderTarget *target = kernel->GetMainRenderTarget();
    if (!target)
        return;
    f32 width = target->GetWidth();
    f32 height = target->GetHeight();
    GFXDevice *device = kernel->GetGFXDevice();
    if (device && (device->screenRotation == 90 || device->screenRotation == -90))
    {
        const f32 swap = width;
        width = height;
        height = swap;
    }
    aspectRatio = (viewport[2] * width) * Math::SafeInverse(viewport[3] * height);
    inverseAspectRatio = Math::SafeInverse(aspectRatio);
}

bool HUDTree::WantsVirtualKeyboard() const
{
    if (!focus || focus->GetType() != kHUDComponentEdit)
        return false;
    GameFactory *factory = Kernel::GetInstance()->GetGameFactory();
    Game *game = factory ? factory->GetGame(0) : nullptr;
    return game && game->GetOption(kOptionAutomaticVirtualKeyboard) != 0;
}
