// HUDTree: objects and tags, running actions, focus, order, viewport and the frame step.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDOffscreenOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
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

// Removes every occurrence.
template <typename T> void RemoveAll(Array<T *, kMemHUD> &list, const T *item)
{
    u32 kept = 0;
    for (u32 i = 0; i < list.count; ++i)
    {
        if (list.items[i] != item)
            list.items[kept++] = list.items[i];
    }
    list.count = kept;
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
template <typename T> bool IsTagFree(const HUDTagTable<T> &tags, const char *tag, const char *what)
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
template <typename T> bool AddTag(HUDTagTable<T> &tags, const char *tag, T *object)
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

template <typename T> void HUDTree::RemoveTag(HUDTagTable<T> &tags, const T *object)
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

template <typename T> const char *HUDTree::FindTag(const HUDTagTable<T> &tags, const T *object)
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
    if (rootList.Add(component) == kNoIndex || (tag && !AddTag(componentTags, tag, component)))
    {
        DestroyComponent(component);
        LogNoMemory("component");
        return nullptr;
    }
    SortComponents();
    return component;
}

template <typename T>
T *HUDTree::CreateOwned(SortedPointerSet<T, kMemHUD> &set, HUDActionTargetIndex &index, HUDTagTable<T> &tags,
                        const char *tag, const char *what)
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
    if (deferred.active)
    {
        RemoveAll(deferred.containers, component);
        RemoveAll(deferred.leavingRoot, component);
    }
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

void HUDTree::DeleteAllComponents()
{
    // Everything goes at once, in time linear in the count: every component is ordered
    // after its parent, the lists and tags are let go, the children lists emptied, and the
    // components deleted in reverse order, with neither parent list nor children to leave,
    // so no deletion searches a list.
    Array<HUDElement *, kMemHUD> doomed;
    const u32 total = components.GetCount();
    if (doomed.SetCapacity(total))
    {
        for (u32 i = 0; i < total; ++i)
        {
            HUDElement *top = components.GetAt(i);
            if (top->GetParent() && HasComponent(top->GetParent()))
                continue;
            for (u32 next = doomed.Add(top); next < doomed.count; ++next)
            {
                HUDElement *parent = doomed.items[next];
                Array<HUDElement *, kMemHUD> &children = parent->GetChildren();
                for (u32 c = 0; c < children.count && doomed.count < total; ++c)
                {
                    HUDElement *child = children.items[c];
                    if (child->GetParent() == parent && HasComponent(child))
                        doomed.Add(child);
                }
            }
        }
    }
    // Each component exactly once: the sorted order matches the set's.
    bool complete = doomed.count == total;
    if (complete)
    {
        Array<HUDElement *, kMemHUD> sorted;
        complete = sorted.SetCapacity(total);
        for (u32 i = 0; complete && i < total; ++i)
            sorted.Add(doomed.items[i]);
        std::sort(sorted.items, sorted.items + sorted.count, std::less<const HUDElement *>());
        for (u32 i = 0; complete && i < total; ++i)
            complete = sorted.items[i] == components.GetAt(i);
    }
    if (!complete)
    {
        // Lists out of step: one by one, each destructor taking its children along.
        while (rootList.count)
            DestroyComponent(rootList.items[0]);
        while (components.GetCount())
            DestroyComponent(components.GetAt(components.GetCount() - 1));
        return;
    }
    componentTags.Clear(false);
    rootList.Clear(false);
    modalStack.Clear(false);
    components.Clear(false);
    for (u32 i = 0; i < total; ++i)
        doomed.items[i]->GetChildren().Clear(false);
    for (u32 i = total; i-- > 0;)
    {
        HUDElement *component = doomed.items[i];
        QEL_DELETE(component);
    }
}

void HUDTree::Clear()
{
    RemoveAllOffscreenOutputs();
    DeleteAllComponents();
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
    return runningActions.Add(action) != kNoIndex;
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

namespace
{
// How many turns ahead the frame loop asks for an action's record.
constexpr u32 kActionPrefetchDistance = 8;
} // namespace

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
        // The records of the actions a few turns ahead are asked for now, so that with many
        // running actions their reads overlap with the work of the turns in between.
        if (i + kActionPrefetchDistance < runningActions.count &&
            runningActions.items[i + kActionPrefetchDistance])
            runningActions.items[i + kActionPrefetchDistance]->PrefetchFrameState();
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
    return modalStack.Add(component) != kNoIndex;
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
    if (deferred.active)
    {
        deferred.wholeTree = true;
        return;
    }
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
    // Noted for later; without room for the note the sort is done now.
    if (deferred.active && deferred.containers.Add(component) != kNoIndex)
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

void HUDTree::BeginDeferredOrdering()
{
    deferred.active = true;
    deferred.wholeTree = false;
    deferred.containers.Clear(false);
    deferred.leavingRoot.Clear(false);
}

void HUDTree::ApplyRootRemovals()
{
    Array<HUDElement *, kMemHUD> &leaving = deferred.leavingRoot;
    if (!leaving.count)
        return;
    const std::less<const HUDElement *> before;
    std::sort(leaving.items, leaving.items + leaving.count, before);
    u32 kept = 0;
    for (u32 i = 0; i < rootList.count; ++i)
    {
        HUDElement *root = rootList.items[i];
        if (!std::binary_search(leaving.items, leaving.items + leaving.count, root, before))
            rootList.items[kept++] = root;
    }
    rootList.count = kept;
    leaving.Clear(false);
}

void HUDTree::EndDeferredOrdering(u32 firstNewRoot)
{
    deferred.active = false;
    ApplyRootRemovals();
    if (deferred.wholeTree)
    {
        // One by one, each new root joined the sorted list at the default z-order 127, after
        // its equals, and was then moved to its own z-order by a stable sort: below or at 127
        // that puts it after its new equals, above 127 before them. So among equals, the
        // older roots come first (in their sorted order) and the new ones follow in creation
        // order up to 127; above 127 the new ones come first, the latest created first.
        const u32 fresh = firstNewRoot < rootList.count ? rootList.count - firstNewRoot : 0;
        for (u32 i = 0; i < rootList.count; ++i)
        {
            HUDElement *root = rootList.items[i];
            const bool high = root->zOrder > 127;
            if (i < firstNewRoot)
                root->sortKey = high ? fresh + i : i;
            else
                root->sortKey = high ? fresh - 1 - (i - firstNewRoot) : i;
        }
        bool sorted = true;
        for (u32 i = 1; i < rootList.count && sorted; ++i)
            sorted = CompareZOrder(&rootList.items[i - 1], &rootList.items[i]) < 0;
        if (!sorted)
            std::qsort(rootList.items, rootList.count, sizeof(HUDElement *), CompareZOrder);
        for (u32 i = 0; i < rootList.count; ++i)
        {
            HUDElement *root = rootList.items[i];
            if (root->GetType() == kHUDComponentContainer && HasComponent(root))
                SortContainerChildren(root);
        }
    }
    // Each noted container once; a list sorted already is left as it is.
    Array<HUDElement *, kMemHUD> &containers = deferred.containers;
    std::sort(containers.items, containers.items + containers.count, std::less<const HUDElement *>());
    for (u32 i = 0; i < containers.count; ++i)
    {
        if (i == 0 || containers.items[i] != containers.items[i - 1])
            SortContainerChildren(containers.items[i]);
    }
    containers.Clear(true);
    deferred.leavingRoot.Clear(true);
    deferred.wholeTree = false;
}

bool HUDTree::AppendRoot(HUDElement *component)
{
    // A component that left the root list comes back at its end.
    ApplyRootRemovals();
    return Lists(rootList, component) || rootList.Add(component) != kNoIndex;
}

void HUDTree::RemoveRoot(HUDElement *component)
{
    if (deferred.active && deferred.leavingRoot.Add(component) != kNoIndex)
        return;
    RemoveFirst(rootList, component);
}

bool HUDTree::IsRoot(const HUDElement *component) const
{
    return Lists(rootList, component) && !Lists(deferred.leavingRoot, component);
}

void HUDTree::SetDefaultFont(GFXFont *font)
{
    ReplaceReference(defaultFont, font);
}

void HUDTree::SetViewport(const f32 rect[4])
{
    for (u32 i = 0; i < 4; ++i)
        viewport[i] = rect[i];
    GFXRenderTarget *target = DeviceContext::Get().GetMainRenderTarget();
    if (!target)
        return;
    f32 width = target->GetWidth();
    f32 height = target->GetHeight();
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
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
    HUDGameHooks *game = RenderingContext::Get().game;
    return game && game->UsesAutomaticVirtualKeyboard();
}
