// GFXOcclusionQueryBackEnd: the hardware occlusion queries a device back end provides.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

struct Matrix44;

// GLES2 has no occlusion queries, so the device answers false by itself; a test gives it a
// back end (GFXDevice::SetOcclusionQueryBackEnd) to stand for a device that has them.
class GFXOcclusionQueryBackEnd
{
  public:
    // A new query id in *id; false when none can be made.
    virtual bool CreateQuery(u32 *id) = 0;
    virtual void DestroyQuery(u32 id) = 0;
    // Draws the bound box once per query with that query's matrix, inside the query.
    virtual bool IssueQueries(u32 count, const Matrix44 *boxMatrices, const u32 *queries) = 0;
    // False while the query's result is not available; else the samples that passed.
    virtual bool GetResult(u32 id, u32 *samples) = 0;

  protected:
    ~GFXOcclusionQueryBackEnd() = default;
};
