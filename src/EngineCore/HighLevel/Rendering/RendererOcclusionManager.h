// RendererOcclusionManager: culls objects hidden behind others through occlusion queries.
// Not yet: issues and reads no query (no device here has query support).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class ObjectCameraAttributes;
class Renderer;

// The per-camera candidates and results live in the camera's attributes, so each camera
// keeps its own.
class RendererOcclusionManager
{
  public:
    RendererOcclusionManager();
    ~RendererOcclusionManager() = default;
    RendererOcclusionManager(const RendererOcclusionManager &) = delete;
    RendererOcclusionManager &operator=(const RendererOcclusionManager &) = delete;

    void SetRenderer(Renderer *owner) { renderer = owner; }
    // Queries are issued and results used only while enabled (application option 21).
    void SetQueriesEnabled(bool on) { enabled = on; }
    bool IsQueriesEnabled() const { return enabled != 0; }
    void SetDisplayVolumes(bool show) { displayVolumes = show; }
    bool IsDisplayVolumes() const { return displayVolumes != 0; }
    void SetMaximumSize(f32 size) { maximumSize = size; }
    f32 GetMaximumSize() const { return maximumSize; }
    u32 GetThreshold() const { return threshold; }

    // Without query support the camera's candidates are dropped.
    void IssueQueries(ObjectCameraAttributes *camera);
    // Without query support the camera's pending and occluder flags are cleared.
    void ReadQueryResults(ObjectCameraAttributes *camera);

  private:
    Renderer *renderer;
    u8 enabled;
    u8 displayVolumes;
    u32 threshold;
    f32 maximumSize;
};
