// HUDTree: construction, viewport and focus.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

HUDTree::HUDTree() : viewport{0.0f, 0.0f, 1.0f, 1.0f}, focus(nullptr) {}

HUDTree::~HUDTree() {}

void HUDTree::SetViewport(const f32 rect[4])
{
    for (u32 i = 0; i < 4; ++i)
        viewport[i] = rect[i];
}
