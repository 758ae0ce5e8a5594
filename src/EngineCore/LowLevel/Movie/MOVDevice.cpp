// MOVDevice: construction and destruction.
#include "EngineCore/LowLevel/Movie/MOVDevice.h"

MOVDevice::MOVDevice() : externalOverlayTexture(nullptr) {}

MOVDevice::~MOVDevice() {}
