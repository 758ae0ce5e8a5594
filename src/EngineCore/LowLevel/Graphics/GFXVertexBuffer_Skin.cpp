// GFXVertexBuffer: skin weights: influence counts, the cut to the strongest joints and the
// normalisation of a vertex's weights to 255.
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// The last non-zero weight decides: (0, 0, 9, 0) has 3 influences.
u8 CountInfluences(const u8 weights[4])
{
    for (u8 n = 4; n > 0; --n)
    {
        if (weights[n - 1])
            return n;
    }
    return 0;
}
} // namespace

bool GFXVertexBuffer::NormalizeWeights(u8 *w0, u8 *w1, u8 *w2, u8 *w3)
{
    u8 *weights[4] = {w0, w1, w2, w3};
    s32 excess = s32(*w0) + *w1 + *w2 + *w3 - 255;
    if (excess == -255)
        return false;
    // One unit at a time, the weights in turn; empty slots never gain weight, so a vertex
    // keeps its number of influences. Below 255 some weight lies in 1..254, above it some
    // weight is not 0, so each round moves at least one unit.
    for (u32 i = 0; excess != 0; i = (i + 1) & 3)
    {
        u8 &w = *weights[i];
        if (excess < 0 && w != 0 && w != 255)
        {
            ++w;
            ++excess;
        }
        else if (excess > 0 && w != 0)
        {
            --w;
            --excess;
        }
    }
    return true;
}

void GFXVertexBuffer::ComputeMaxInfluences()
{
    const s8 weightOffset = offsets[kGFXVertexWeights];
    if (weightOffset < 0)
        return;
    u8 most = 0;
    ForEachVertex(kGFXLockRead,
                  [&](u8 *vertex)
                  {
                      const u8 n = CountInfluences(vertex + weightOffset);
                      most = n > most ? n : most;
                  });
    influences = most;
}

void GFXVertexBuffer::LimitInfluences(u32 maxInfluences)
{
    const s8 weightOffset = offsets[kGFXVertexWeights];
    const s8 indexOffset = offsets[kGFXVertexIndices];
    if (weightOffset < 0 || indexOffset < 0)
        return;
    u8 most = 0;
    ForEachVertex(kGFXLockReadWrite,
                  [&](u8 *vertex)
                  {
                      u8 *weights = vertex + weightOffset;
                      u8 *indices = vertex + indexOffset;
                      // Strongest first; equal weights keep their order.
                      for (u32 j = 0; j < 3; ++j)
                      {
                          for (u32 k = j + 1; k < 4; ++k)
                          {
                              if (weights[j] < weights[k])
                              {
                                  const u8 w = weights[j], index = indices[j];
                                  weights[j] = weights[k];
                                  indices[j] = indices[k];
                                  weights[k] = w;
                                  indices[k] = index;
                              }
                          }
                      }
                      if (maxInfluences < 4)
                      {
                          for (u32 j = maxInfluences; j < 4; ++j)
                              weights[j] = 0;
                          NormalizeWeights(&weights[0], &weights[1], &weights[2], &weights[3]);
                      }
                      // Unused slots point at joint 0; the last slot's index is kept as it is.
                      for (u32 j = 0; j < 3; ++j)
                      {
                          if (!weights[j])
                              indices[j] = 0;
                      }
                      const u8 n = CountInfluences(weights);
                      most = n > most ? n : most;
                  });
    influences = most;
}
