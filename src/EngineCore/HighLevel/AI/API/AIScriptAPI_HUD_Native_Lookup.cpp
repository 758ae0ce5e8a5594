// The native callbacks of the hud package that find a user's components, actions and timers
// by tag or by their place in the tree's sets, a container's children and a list cell's
// text, and make components and actions. Each gives what its script function of the same
// name gives. The lookups by tag and the creations take the current user when the user
// handle names no user (nil, another kind); the lookups by position take only the user the
// handle names. A user added for a remote player gives nil either way.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

using NativeCallback::Arguments;
using namespace HUDNative;

namespace
{
// A component or action by its tag, matched exactly; a number tag is its "%g" text.
template <typename T, T *(HUDTree::*find)(const char *) const, u8 kind>
int HUDFindByTag(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const HUDTree *tree = UserOrCurrentTreeAt(a);
    const char *tag = a.Text(1);
    return NativeCallback::Handle(results[0], kind, tree && tag ? (tree->*find)(tag) : nullptr);
}

// Entry `index` of one of the tree's address-ordered sets: it holds only while nothing is
// made or destroyed in the tree. A negative index reads 0.
template <typename T, u32 (HUDTree::*counter)() const, T *(HUDTree::*at)(u32) const, u8 kind>
int HUDGetAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const HUDTree *tree = LocalUserTreeAt(a);
    const u32 index = a.Unsigned(1);
    return NativeCallback::Handle(results[0], kind,
                                  tree && index < (tree->*counter)() ? (tree->*at)(index) : nullptr);
}

// Any kind: only a container has children.
int HUDGetContainerChildAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const HUDElement *component = ComponentAt(a);
    const u32 index = a.Unsigned(1);
    return NativeCallback::Handle(
        results[0], kAIHandleHUDComponent,
        component && index < component->GetChildCount() ? component->GetChildAt(index) : nullptr);
}

// "" past the rows, past the row's texts, and for a component without rows.
int HUDGetListItemTextAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const HUDElement *component = ComponentAt(a);
    const u32 row = a.Unsigned(1);
    const u32 column = a.Unsigned(2);
    if (!component || row >= component->GetListItemCount() ||
        column >= component->GetListItemAt(row).texts.count)
        return NativeCallback::Text(results[0], "");
    return NativeCallback::Text(results[0], component->GetListItemAt(row).texts.items[column]);
}

// (hUser, kType, sOptionalTag): tagged only when a third argument is given. A kind above 255
// names no component kind; a tag in use is refused by the tree, which says so.
int HUDNewComponent(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDTree *tree = UserOrCurrentTreeAt(a);
    const u32 kind = a.Unsigned(1);
    const char *tag = a.GetCount() > 2 ? a.Text(2) : nullptr;
    return NativeCallback::Handle(results[0], kAIHandleHUDComponent,
                                  tree && kind <= 0xFFu ? tree->CreateComponent(u8(kind), tag) : nullptr);
}

// (hUser, sOptionalTag): tagged only with exactly two arguments, so a third leaves the action
// untagged.
int HUDNewAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDTree *tree = UserOrCurrentTreeAt(a);
    const char *tag = a.GetCount() == 2 ? a.Text(1) : nullptr;
    return NativeCallback::Handle(results[0], kAIHandleHUDAction, tree ? tree->CreateAction(tag) : nullptr);
}

const NativeCallback::Registration kLookupRegistrations[] = {
    {kNativeAPI_hud_getComponent, HUDFindByTag<HUDElement, &HUDTree::GetComponent, kAIHandleHUDComponent>},
    {kNativeAPI_hud_getAction, HUDFindByTag<HUDAction, &HUDTree::GetAction, kAIHandleHUDAction>},
    {kNativeAPI_hud_getComponentAt,
     HUDGetAt<HUDElement, &HUDTree::GetComponentCount, &HUDTree::GetComponentAt, kAIHandleHUDComponent>},
    {kNativeAPI_hud_getActionAt,
     HUDGetAt<HUDAction, &HUDTree::GetActionCount, &HUDTree::GetActionAt, kAIHandleHUDAction>},
    {kNativeAPI_hud_getTimerAt,
     HUDGetAt<HUDTimer, &HUDTree::GetTimerCount, &HUDTree::GetTimerAt, kAIHandleHUDTimer>},
    {kNativeAPI_hud_getContainerChildAt, HUDGetContainerChildAt},
    {kNativeAPI_hud_getListItemTextAt, HUDGetListItemTextAt},
    {kNativeAPI_hud_newComponent, HUDNewComponent},
    {kNativeAPI_hud_newAction, HUDNewAction},
};
} // namespace

NativeCallback::RegistrationList HUDNative::GetLookupRegistrations()
{
    return {kLookupRegistrations, sizeof(kLookupRegistrations) / sizeof(kLookupRegistrations[0])};
}
