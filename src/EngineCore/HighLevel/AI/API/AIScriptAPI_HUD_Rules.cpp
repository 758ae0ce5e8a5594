// The rules of the hud package that scripts and native plug-ins apply alike: users with the
// fallback to the current user, resources by name, and actions by tag with call arguments.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Rules.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

// Turns what a hud call names (a user, a resource, a movie or an action) into the object itself
// and hands that to the component or tree that uses it. Model resources go through one lookup,
// UseAIModelResource, which passes the resource to a callback together with a context pointer: one
// callback keeps a reference for the caller, the other instantiates a template on the spot. An
// action call runs in a fixed order: find by tag, refuse a running one, refill the argument slots,
// then start it through the tree.
GamePlayer *AIScriptAPI::HUD::UserOrCurrentUser(GamePlayer *user)
{
    if (user)
        return user;
    // Without a current game the result is null, so callers must be ready for no user at all.
    Game *game = GameContext::Get().GetCurrentGame();
    return game ? game->GetCurrentPlayer() : nullptr;
}

HUDTree *AIScriptAPI::HUD::LocalHUD(GamePlayer *user)
{
    // A remote user gives null just as a missing one does, so one null test covers both.
    return user && !user->IsRemote() ? user->GetHUDTree() : nullptr;
}

namespace
{
// Keeps the resource the lookup hands over, with a reference of its own.
bool KeepResource(Resource *resource, void *context)
{
    // The added reference belongs to whoever receives the pointer, and ReleaseResource gives it
    // back.
    resource->AddRef();
    *static_cast<Resource **>(context) = resource;
    return true;
}

// What a template instantiation needs besides the template.
struct Instantiation
{
    HUDTree *tree;
    const char *prefix;
};

bool InstantiateTemplate(Resource *resource, void *context)
{
    const Instantiation *instantiation = static_cast<const Instantiation *>(context);
    // The cast is unchecked and relies on the lookup having been asked for kResourceHUDTemplate.
    return instantiation->tree->InstantiateTemplate(static_cast<HUDTemplate *>(resource),
                                                    instantiation->prefix);
}

// Fills the action's call argument slots from the caller's arguments, in order.
void StoreCallArguments(HUDAction *action, const char *tag, const void *source, u32 count,
                        AIScriptAPI::HUD::CallArgumentReader read)
{
    // Clears first, so arguments of an earlier call neither precede the new ones nor use up slots.
    action->ResetCallArguments();
    bool overflowed = false;
    for (u32 i = 0; i < count; ++i)
    {
        const AIScriptAPI::HUD::CallArgument argument = read(source, i);
        // A skipped argument takes no slot and later ones move up: number, unsupported, string
        // fill slots 0 and 1.
        if (argument.type == kHUDArgumentNone)
        {
            Log::Warning(kLogScripting, "Unsupported argument type");
            continue;
        }
        if (action->GetCallArgumentCount() >= HUDAction::kCallArgumentCount)
        {
            // Warns once per call, however many arguments are too many.
            if (!overflowed)
                Log::WarningF(kLogScripting, "hud.callAction : action '%s' takes %u call arguments at most",
                              tag, HUDAction::kCallArgumentCount);
            overflowed = true;
            continue;
        }
        if (argument.type == kHUDArgumentBoolean)
            action->AddCallArgumentBoolean(argument.boolean);
        else if (argument.type == kHUDArgumentNumber)
            action->AddCallArgumentNumber(argument.number);
        else
            action->AddCallArgumentString(argument.text);
    }
}
} // namespace

bool AIScriptAPI::HUD::GetNamedResource(const char *name, u32 type, Resource *&resource)
{
    // Cleared before anything else: an empty name gives true with null, which differs from a
    // failed lookup.
    resource = nullptr;
    if (!name || !*name)
        return true;
    return UseAIModelResource(type, name, KeepResource, &resource);
}

void AIScriptAPI::HUD::ReleaseResource(Resource *resource)
{
    if (resource)
        resource->Release();
}

bool AIScriptAPI::HUD::InstantiateNamedTemplate(HUDTree *tree, const char *name, const char *prefix)
{
    // Lives on this stack frame, so the callback must not use it after the lookup returns.
    Instantiation instantiation = {tree, prefix};
    return UseAIModelResource(kResourceHUDTemplate, name, InstantiateTemplate, &instantiation);
}

namespace
{
// A check icon from the name: true only when a texture was found and set.
bool SetCheckIcon(HUDElement *component, const char *name, void (HUDElement::*set)(GFXTexture *))
{
    bool found = false;
    AIScriptAPI::HUD::AssignNamedResource<GFXTexture>(name, kResourceTexture,
                                                      [component, set, &found](GFXTexture *texture)
                                                      {
                                                          (component->*set)(texture);
                                                          // A null texture still reaches the setter but counts
                                                          // as not found.
                                                          found = texture != nullptr;
                                                      });
    return found;
}

// The list's scroll bar image slots of each group, in the order of its setter's names.
const u32 kScrollBarSlots[3][3] = {{2, 3, 4}, {5, 6, 7}, {0, 1, 0}};
} // namespace

bool AIScriptAPI::HUD::AssignCheckIcons(HUDElement *component, const char *checked, const char *unchecked)
{
    // Both results are taken before they are combined; a direct || would skip the unchecked icon
    // once the checked one succeeded.
    const bool first = SetCheckIcon(component, checked, &HUDElement::SetCheckCheckedIcon);
    const bool second = SetCheckIcon(component, unchecked, &HUDElement::SetCheckUncheckedIcon);
    return first || second;
}

u32 AIScriptAPI::HUD::ListScrollBarImageCount(ListScrollBarImages group)
{
    // The last 0 in the third row of kScrollBarSlots is padding; a count of 3 there would assign
    // slot 0 twice.
    return group == kListScrollBarArrowImages ? 2 : 3;
}

bool AIScriptAPI::HUD::AssignListScrollBarImages(HUDElement *list, ListScrollBarImages group,
                                                 const char *const *names)
{
    bool any = false;
    for (u32 i = 0; i < ListScrollBarImageCount(group); ++i)
    {
        // The group's value picks the row, so enum and table must keep the same order; i = 1 in
        // the first row gives slot 3.
        const u32 slot = kScrollBarSlots[group][i];
        // The |= keeps going after a success, so each name is tried and one hit is enough for
        // true.
        any |= AssignNamedResource<GFXTexture>(names[i], kResourceTexture,
                                               [list, slot](GFXTexture *texture)
                                               { list->SetListScrollBarImage(slot, texture); });
    }
    return any;
}

bool AIScriptAPI::HUD::AssignComponentMovie(HUDElement *component, const char *name, bool byPath)
{
    // The old movie goes first, so a failed load leaves the component without one.
    component->SetMovie(nullptr);
    const String text(name);
    // An empty name only clears; an empty path still goes to the device.
    if (!byPath && text.IsEmpty())
        return true;
    MOVDevice *device = DeviceContext::Get().movieDevice;
    MOVMovie *movie =
        device ? (byPath ? device->CreateExternalMovie(text) : device->LoadMovie(text)) : nullptr;
    if (!movie)
        return false;
    component->SetMovie(movie);
    // Gives back the reference from creation, after SetMovie so that the movie is not released
    // before the component has received it.
    movie->Release();
    return true;
}

bool AIScriptAPI::HUD::MoveToOffscreenOutput(HUDElement *component, const char *renderMap)
{
    // Only a component without a parent can move to an offscreen output.
    if (component->GetParent())
        return false;
    String name;
    // A null or empty render map leaves the name empty, and the tree still receives it.
    if (renderMap && *renderMap)
        MakeAIModelResourceName(name, String(renderMap));
    return component->GetTree()->SetComponentOffscreenOutput(component, name);
}

HUDAction *AIScriptAPI::HUD::FindTaggedAction(const HUDTree *tree, const char *tag, const char *function)
{
    HUDAction *action = tag ? tree->GetAction(tag) : nullptr;
    // The tag may be null here, which %s must not be given.
    if (!action)
        Log::WarningF(kLogScripting, "%s : action '%s' not found", function, tag ? tag : "");
    return action;
}

bool AIScriptAPI::HUD::CallTaggedAction(HUDTree *tree, const char *tag, const void *source, u32 count,
                                        CallArgumentReader read)
{
    HUDAction *action = FindTaggedAction(tree, tag, "hud.callAction");
    if (!action)
        return false;
    // Tested before the slots are refilled, so a running action keeps its arguments.
    if (action->IsRunning())
    {
        Log::WarningF(kLogScripting, "hud.callAction : action '%s' already running", tag);
        return false;
    }
    StoreCallArguments(action, tag, source, count, read);
    return tree->CallAction(action);
}
