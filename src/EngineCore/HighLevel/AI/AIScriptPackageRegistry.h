// AIScriptPackageRegistry: the script packages every game's AI engine registers, in order.
#pragma once

#include "EngineCore/LowLevel/Core/PointerArray.h"

class AIScriptPackage;

// Lists the 35 built-in packages in a fixed order (alphabetical, but camera before cache);
// entry 0 is the package "ai". The packages are static objects: the registry only points
// at them and may be built and destroyed any number of times after static initialisation.
class AIScriptPackageRegistry : public PointerArray
{
  public:
    AIScriptPackageRegistry();
    ~AIScriptPackageRegistry() override;
    AIScriptPackageRegistry(const AIScriptPackageRegistry &) = delete;
    AIScriptPackageRegistry &operator=(const AIScriptPackageRegistry &) = delete;

    u32 GetPackageCount() const { return count; }
    // `index` must be below the count.
    AIScriptPackage *GetPackage(u32 index) const { return static_cast<AIScriptPackage *>(items[index]); }
};
