// AIScriptPackageRegistry: the script packages every game's AI engine registers, in order.
#pragma once

#include "EngineCore/LowLevel/Core/PointerArray.h"

class AIScriptPackage;

// Lists the built-in packages in a fixed order (alphabetical, but camera before cache);
// entry 0 is the package "ai". The registry starts with the packages of the AI layer; the
// layers above add theirs ("application", "debug", "hud", "microphone", "scene") at their
// places when they start, which makes the 35. The packages are static objects: the registry only points
// at them and may be built and destroyed any number of times after static initialisation.
class AIScriptPackageRegistry : public PointerArray
{
  public:
    AIScriptPackageRegistry();
    ~AIScriptPackageRegistry() override;
    AIScriptPackageRegistry(const AIScriptPackageRegistry &) = delete;
    AIScriptPackageRegistry &operator=(const AIScriptPackageRegistry &) = delete;

    // Puts a package at its place in the registry order (a name outside the built-in ones
    // goes last); true when it is listed. False for null or when the list cannot grow.
    bool AddPackage(AIScriptPackage *package);

    u32 GetPackageCount() const { return count; }
    // `index` must be below the count.
    AIScriptPackage *GetPackage(u32 index) const { return static_cast<AIScriptPackage *>(items[index]); }
};
