// HUDTree: the HUD of one user: viewport, focus, input routing, actions and timers.
#pragma once

#include "EngineCore/LowLevel/Core/RefCounted.h"

class GamePlayer;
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

    GamePlayer *ownerUser;
    f32 aspectRatio;
    f32 inverseAspectRatio;

  private:
    f32 viewport[4];
    HUDElement *focus;
};
