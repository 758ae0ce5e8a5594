// HUDTree: the HUD of one user: viewport, focus, input routing, actions and timers.
// Not yet: no components, timers or input routing; actions are created and started, not run.
#pragma once

#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/String.h"

class GamePlayer;
class HUDAction;
class HUDElement;

class HUDTree : public RefCounted
{
  public:
    HUDTree();
    ~HUDTree() override;
    void Release() override { ReleaseReference(this); }

    // {left, bottom, width, height} of the user's view; the aspect ratio follows, turned
    // with a 90-degree viewport rotation.
    void SetViewport(const f32 rect[4]);
    const f32 *GetViewport() const { return viewport; }
    HUDElement *GetFocus() const { return focus; }
    // Null clears the focus.
    void SetFocus(HUDElement *element) { focus = element; }
    // The focus is an Edit and the first game asks for the automatic virtual keyboard.
    bool WantsVirtualKeyboard() const;
    // Routes the input device's state to the components and queues the user AI's input
    // handlers; `overlayMovie` is true while the game plays an overlay movie.
    void UpdateFromInput(bool overlayMovie);
    // Steps the timers and runs the actions.
    void Update(f32 dt);
    // Destroys every component, action, timer and input binding.
    void Clear();

    // A new action of this tree, found by `tag` when one is given (a tag already taken
    // leaves the new action without one); null when it cannot be made.
    HUDAction *CreateAction(const char *tag);
    // Nothing when the action is not this tree's.
    void DestroyAction(HUDAction *action);
    // The action with exactly that tag; null for none or a null tag.
    HUDAction *GetAction(const char *tag) const;
    // Resets the action and starts it; false when it is null, not this tree's or already
    // running.
    bool CallAction(HUDAction *action);
    // Takes the action out of the running list at once.
    void StopAction(HUDAction *action);
    bool IsActionRunning(const HUDAction *action) const;

    GamePlayer *ownerUser;
    f32 aspectRatio;
    f32 inverseAspectRatio;

  private:
    bool OwnsAction(const HUDAction *action) const;

    f32 viewport[4];
    HUDElement *focus;
    SortedHashTable<String, HUDAction *, kMemHUD> actionTags;
    // Every live action, then the started ones in start order.
    Array<HUDAction *> actions;
    Array<HUDAction *> runningActions;
};
