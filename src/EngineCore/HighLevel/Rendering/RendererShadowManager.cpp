// RendererShadowManager: construction and destruction.
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"

RendererShadowManager::RendererShadowManager() : enabled(false) {}

RendererShadowManager::~RendererShadowManager() {}
