// LocationManager: construction and destruction.
#include "EngineCore/HighLevel/Scene/LocationManager.h"

LocationManager::LocationManager() {}

LocationManager::~LocationManager() {}
