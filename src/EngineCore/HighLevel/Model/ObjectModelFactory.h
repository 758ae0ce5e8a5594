// ObjectModelFactory: the loaded object models, owned by the kernel.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

class ObjectModelFactory
{
  public:
    ObjectModelFactory();
    ~ObjectModelFactory();
    ObjectModelFactory(const ObjectModelFactory &) = delete;
    ObjectModelFactory &operator=(const ObjectModelFactory &) = delete;

    void Dump() const;
    // "Models/": the folder of the object model files.
    const String &GetFolder() const { return folder; }

  private:
    String folder;
};
