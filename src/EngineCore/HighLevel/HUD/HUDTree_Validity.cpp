// HUDTree: the integrity check that reports stale references without repairing them.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/LowLevel/Core/Log.h"

// A link with no action counts as valid, so an unset link is not reported. Only a link whose
// action is set but which ResolveAction cannot resolve is stale. Timer and component links are
// both judged by this test.
bool HUDTree::IsActionLinkValid(const HUDActionLink &link) const
{
    return !link.action || ResolveAction(link);
}

// Clears valid on a stale link and otherwise leaves it alone, so failures that CheckValidity found
// earlier survive this call.
void HUDTree::CheckComponentActions(bool &valid) const
{
    for (u32 i = 0; i < components.GetCount(); ++i)
    {
        const HUDElement *component = components.GetAt(i);
        const HUDActionLink *links[4] = {};
        u32 count = 0;
        // The type decides which of the two kind actions are examined: both for buttons and
        // checks, the first for lists, the second for edits and sliders. Other types add none, so
        // just their event actions are checked.
        switch (component->GetType())
        {
        case kHUDComponentButton:
        case kHUDComponentCheck:
            links[count++] = &component->firstKindAction;
            links[count++] = &component->secondKindAction;
            break;
        case kHUDComponentList:
            links[count++] = &component->firstKindAction;
            break;
        case kHUDComponentEdit:
        case kHUDComponentSlider:
            links[count++] = &component->secondKindAction;
            break;
        default:
            break;
        }
        const u8 events[] = {kHUDEventGainFocus, kHUDEventLooseFocus, kHUDEventMouseEnter,
                             kHUDEventMouseLeave};
        // Holds the four event links plus up to four from links, so eight slots are just enough. A
        // button fills 4 + 2 = 6 and a list 4 + 1 = 5. A new case above must keep within four
        // links.
        const HUDActionLink *checked[8];
        u32 checkedCount = 0;
        for (u8 slot : events)
            checked[checkedCount++] = &component->eventActions[slot];
        for (u32 k = 0; k < count; ++k)
            checked[checkedCount++] = links[k];
        // One line for each stale link.
        for (u32 k = 0; k < checkedCount; ++k)
        {
            if (IsActionLinkValid(*checked[k]))
                continue;
            Log::WarningF(kLogDebug, "Component %d is referencing an action that has been destroyed", (int)i);
            valid = false;
        }
    }
}

// No check returns early: a failure clears valid and the scan goes on, so one call logs the stale
// entries of all tables. The result is true only if nothing was logged.
bool HUDTree::CheckValidity() const
{
    bool valid = true;
    for (u32 i = 0; i < componentTags.values.count; ++i)
    {
        // Keys and values are parallel arrays, so index i also gives the tag to print. The stored
        // pointer may be stale and is only passed to the lookup, not read here.
        if (!HasComponent(componentTags.values.items[i]))
        {
            Log::WarningF(kLogDebug,
                          "Component with tagged as '%s' has been destroyed but is already referenced",
                          componentTags.keys.items[i].GetBuffer());
            valid = false;
        }
    }
    for (u32 i = 0; i < actionTags.values.count; ++i)
    {
        if (!HasAction(actionTags.values.items[i]))
        {
            Log::WarningF(kLogDebug,
                          "Action with tagged as '%s' has been destroyed but is already referenced",
                          actionTags.keys.items[i].GetBuffer());
            valid = false;
        }
    }
    for (u32 i = 0; i < timerTags.values.count; ++i)
    {
        if (!HasTimer(timerTags.values.items[i]))
        {
            Log::WarningF(kLogDebug, "Timer with tagged as '%s' has been destroyed but is already referenced",
                          timerTags.keys.items[i].GetBuffer());
            valid = false;
        }
    }
    for (u32 i = 0; i < components.GetCount(); ++i)
    {
        const HUDElement *parent = components.GetAt(i)->GetParent();
        // A null parent is legal and is skipped.
        if (parent && !HasComponent(parent))
        {
            Log::WarningF(kLogDebug,
                          "Component %d has a parent that have been destroyed but that is already referenced",
                          (int)i);
            valid = false;
        }
    }
    for (u32 i = 0; i < components.GetCount(); ++i)
    {
        const HUDElement *component = components.GetAt(i);
        // Children are examined on containers only.
        if (component->GetType() != kHUDComponentContainer)
            continue;
        for (u32 c = 0; c < component->GetChildCount(); ++c)
        {
            // Each stale child logs its own line, so a container with two of them appears twice
            // under the same index.
            if (!HasComponent(component->GetChildAt(c)))
            {
                Log::WarningF(
                    kLogDebug,
                    "Component %d has a child that have been destroyed but that is already referenced",
                    (int)i);
                valid = false;
            }
        }
    }
    for (u32 i = 0; i < timers.GetCount(); ++i)
    {
        if (!IsActionLinkValid(timers.GetAt(i)->onTickAction))
        {
            Log::WarningF(kLogDebug, "Timer %d is referencing an action that has been destroyed", (int)i);
            valid = false;
        }
    }
    CheckComponentActions(valid);
    return valid;
}
