// MOVDevice: the movie device's per-game hooks live inline in the header.
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
