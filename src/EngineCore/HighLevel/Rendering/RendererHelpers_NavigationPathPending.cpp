// RendererHelpers: a stand-in for the navigation path pass until it lands beside the
// selection bounds; it draws nothing.
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"

void RendererHelpers::DrawNavigationPath(Object *, Scene *) {}
