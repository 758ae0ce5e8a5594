// The rules of the hud package that scripts and native plug-ins apply alike beyond the units:
// whose HUD a user argument names, resources taken by name, and actions found by tag and
// called with call arguments. Each side reads its own arguments and hands them over here.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class GamePlayer;
class HUDAction;
class HUDElement;
class HUDTree;
class Resource;

namespace AIScriptAPI
{
namespace HUD
{
// The user, or for none the current game's current user; null without either.
GamePlayer *UserOrCurrentUser(GamePlayer *user);
// The user's HUD; null for no user and for a user added for a remote player.
HUDTree *LocalHUD(GamePlayer *user);

// A resource by name: true with null for a null or empty name (the caller clears its field);
// true with the resource, holding a reference the caller drops with ReleaseResource once it
// has stored it, when the name relative to the running model loads as `type`; false when it
// does not.
bool GetNamedResource(const char *name, u32 type, Resource *&resource);
void ReleaseResource(Resource *resource);
// Sets or clears a field from the name through `store`, which receives the resource (null to
// clear) as a T *; false, storing nothing, when the name does not load.
template <typename T, typename Store> bool AssignNamedResource(const char *name, u32 type, Store store)
{
    Resource *resource;
    if (!GetNamedResource(name, type, resource))
        return false;
    store(static_cast<T *>(resource));
    ReleaseResource(resource);
    return true;
}

// Instantiates the HUD template of that name (relative to the running model) in the tree with
// the tag prefix; false for a null or empty name, a template that does not load and a null
// prefix.
bool InstantiateNamedTemplate(HUDTree *tree, const char *name, const char *prefix);

// A component's resources by name, each name set or cleared by the rule of
// AssignNamedResource. The check icons: true only when at least one texture was found and
// set (clearing does not count). The scroll bar images of a list, in the order of their
// setter's names (top, middle and bottom of the background or foreground, top and bottom of
// the arrows): true when any name succeeded.
bool AssignCheckIcons(HUDElement *component, const char *checked, const char *unchecked);
enum ListScrollBarImages : u8
{
    kListScrollBarBackgroundImages,
    kListScrollBarForegroundImages,
    kListScrollBarArrowImages,
};
// The number of names each group takes.
u32 ListScrollBarImageCount(ListScrollBarImages group);
bool AssignListScrollBarImages(HUDElement *list, ListScrollBarImages group, const char *const *names);

// The component loses its movie, then gets the movie resource of that bare name (an empty or
// null name stops there and is true), or with `byPath` the movie file of that path (an empty
// path opens nothing); false, the component without movie, when none opens.
bool AssignComponentMovie(HUDElement *component, const char *name, bool byPath);
// Moves a component without a parent into the render map's offscreen output of that name
// (relative to the running model), or back on screen for a null or empty name; false for a
// child component and whatever the tree refuses.
bool MoveToOffscreenOutput(HUDElement *component, const char *renderMap);

// The action of that tag in the tree; null, with the warning "<function> : action '<tag>'
// not found" on the scripting channel, when there is none (a null tag names none and shows
// as '').
HUDAction *FindTaggedAction(const HUDTree *tree, const char *tag, const char *function);

// One call argument as the caller's side reads it: a kHUDArgument type (boolean, number or
// string) and its value, or kHUDArgumentNone for a value of any other type.
struct CallArgument
{
    u8 type;
    bool boolean;
    f32 number;
    const char *text;
};
// Reads call argument `index` (0 first) of the caller's `source`.
typedef CallArgument (*CallArgumentReader)(const void *source, u32 index);

// hud.callAction on the tree: the action of the tag, when it is not running, gets the `count`
// call arguments in order, each storable one in the next of its four slots (the others are
// left out with the warning "Unsupported argument type"; storable ones beyond the slots are
// left out with one warning), and starts. False, with a warning, for a tag that names no
// action and for a running action, whose call arguments stay as they were.
bool CallTaggedAction(HUDTree *tree, const char *tag, const void *source, u32 count, CallArgumentReader read);
} // namespace HUD
} // namespace AIScriptAPI
