// AIScriptPackageRegistry: construction and destruction.
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"

// The built-in packages join the registry as they are written.
AIScriptPackageRegistry::AIScriptPackageRegistry() {}

AIScriptPackageRegistry::~AIScriptPackageRegistry() {}
