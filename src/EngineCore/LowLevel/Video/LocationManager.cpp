// LocationManager: construction and destruction.
#include "EngineCore/LowLevel/Video/LocationManager.h"

LocationManager::LocationManager() {}

LocationManager::~LocationManager() {}
