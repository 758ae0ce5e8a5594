// ObjectShapeCurve: both colours start white.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"

ObjectShapeCurve::ObjectShapeCurve() : startColor(0xFFFFFFFFu), endColor(0xFFFFFFFFu), spare{0, 0} {}
