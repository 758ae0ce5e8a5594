// ObjectShapeCurve: both colours start white.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"

ObjectShapeCurve::ObjectShapeCurve() : extra{0, 0}, startColor(0xFFFFFFFFu), endColor(0xFFFFFFFFu) {}
