// RendererOcclusionManager: culls objects hidden behind others through occlusion queries.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"

class GFXMaterial;
class GFXMesh;
class Object;
class ObjectCameraAttributes;
class Renderer;

// In a main view the visibility pass reads the camera's query results, then collects
// candidates; the opaque pass issues one box query per candidate. An object whose box was
// hidden in more consecutive readings than the threshold is dropped from the view. The
// per-camera candidates, pending queries and results live in the camera's attributes, so
// each camera keeps its own. A device without query support (GLES2) is never asked: no
// object is ever culled there.
class RendererOcclusionManager
{
  public:
    // The query box and the volume material are temporary resources; either may stay null,
    // and then nothing is queried.
    RendererOcclusionManager();
    ~RendererOcclusionManager();
    RendererOcclusionManager(const RendererOcclusionManager &) = delete;
    RendererOcclusionManager &operator=(const RendererOcclusionManager &) = delete;

    void SetRenderer(Renderer *owner) { renderer = owner; }
    // Queries are issued and results used only while enabled (application option 21).
    void SetQueriesEnabled(bool on) { enabled = on; }
    bool IsQueriesEnabled() const { return enabled != 0; }
    // Shows the query boxes: the volume material writes depth only while they are shown.
    void SetDisplayVolumes(bool show);
    bool IsDisplayVolumes() const { return displayVolumes != 0; }
    void SetMaximumSize(f32 size) { maximumSize = size; }
    f32 GetMaximumSize() const { return maximumSize; }
    u32 GetThreshold() const { return threshold; }
    GFXMesh *GetBoxMesh() const { return boxMesh; }
    GFXMaterial *GetVolumeMaterial() const { return volumeMaterial; }

    // Draws a box query for each of the camera's candidates and empties the candidates.
    void IssueQueries(ObjectCameraAttributes *camera);
    // Reads the results that are ready; one not ready yet leaves the rest for a later frame.
    void ReadQueryResults(ObjectCameraAttributes *camera);
    // Draws the object's world box with the bound box mesh (no caller in the player).
    void DrawBox(Object *object);

  private:
    // Puts the device into the query boxes' state: no fog, lights, projectors or extra
    // streams, the volume material, the box subset's streams.
    void SetupQueryState();

    Renderer *renderer;
    u8 enabled;
    u8 displayVolumes;
    u32 threshold;
    f32 maximumSize;
    GFXMesh *boxMesh;
    GFXMaterial *volumeMaterial;
    // The query ids and box matrices of the current issue, in step.
    Array<u32> queryList;
    Array<Matrix44> boxMatrixList;
};
