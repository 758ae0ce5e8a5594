// ObjectShapeCurve: one curve of a shape attribute with the colours it is drawn in.
#pragma once

#include "EngineCore/LowLevel/Core/Curve.h"
#include "EngineCore/LowLevel/Graphics/GFXStopwatch.h"

// Created only by the shape attribute; the renderer restamps it when it draws it.
class ObjectShapeCurve : public GFXStopwatch
{
  public:
    ObjectShapeCurve();

    void SetStartColor(u32 color) { startColor = color; }
    void SetEndColor(u32 color) { endColor = color; }
    u32 GetStartColor() const { return startColor; }
    u32 GetEndColor() const { return endColor; }

    Curve curve;
    // Two bytes the shape attribute keeps with the curve; 0 at construction.
    u8 extra[2];

  private:
    // 0xRRGGBBAA.
    u32 startColor;
    u32 endColor;
};
