// AIScriptPackageRegistry: the script packages every game's AI engine registers.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

class AIScriptPackage;

class AIScriptPackageRegistry
{
  public:
    AIScriptPackageRegistry();
    virtual ~AIScriptPackageRegistry();
    AIScriptPackageRegistry(const AIScriptPackageRegistry &) = delete;
    AIScriptPackageRegistry &operator=(const AIScriptPackageRegistry &) = delete;

    u32 GetPackageCount() const { return packages.count; }

  private:
    Array<AIScriptPackage *> packages;
};
