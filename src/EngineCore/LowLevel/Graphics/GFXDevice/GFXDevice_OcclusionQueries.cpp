// GFXDevice: occlusion queries, which only a query back end provides on this platform.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXOcclusionQueryBackEnd.h"

bool GFXDevice::CreateOcclusionQuery(u32 *id)
{
    // The id is cleared before the checks, so a caller without a back end still reads 0.
    if (id)
        *id = 0;
    if (!id || !occlusionBackEnd)
        return false;
    return occlusionBackEnd->CreateQuery(id);
}

bool GFXDevice::IsOcclusionQueryResultAvailable(u32 id)
{
    u32 samples = 0;
    // Availability is tested by fetching the result and dropping the count, so it is false without
    // a back end.
    return GetOcclusionQueryResult(id, &samples);
}

void GFXDevice::DestroyOcclusionQuery(u32 id)
{
    if (occlusionBackEnd)
        occlusionBackEnd->DestroyQuery(id);
}

bool GFXDevice::IssueOcclusionQueries(u32 count, const Matrix44 *boxMatrices, const u32 *queries)
{
    if (!occlusionBackEnd || count == 0 || !boxMatrices || !queries)
        return false;
    return occlusionBackEnd->IssueQueries(count, boxMatrices, queries);
}

bool GFXDevice::GetOcclusionQueryResult(u32 query, u32 *samples)
{
    if (!samples)
        return false;
    *samples = 0;
    // The count was zeroed first, so with no back end the caller gets 0 together with false.
    return occlusionBackEnd && occlusionBackEnd->GetResult(query, samples);
}
