// HUDTree: the HUD of one user.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class HUDElement;

class HUDTree
{
  public:
    HUDTree();
    ~HUDTree();
    HUDTree(const HUDTree &) = delete;
    HUDTree &operator=(const HUDTree &) = delete;

    // {left, bottom, width, height} of the user's view.
    void SetViewport(const f32 rect[4]);
    const f32 *GetViewport() const { return viewport; }
    HUDElement *GetFocus() const { return focus; }
    void SetFocus(HUDElement *element) { focus = element; }

  private:
    f32 viewport[4];
    HUDElement *focus;
};
