// ObjectFactory: hands out scene objects from its pool; the kernel owns it.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class ObjectFactory
{
  public:
    ObjectFactory();
    ~ObjectFactory();
    ObjectFactory(const ObjectFactory &) = delete;
    ObjectFactory &operator=(const ObjectFactory &) = delete;

    // Logs the objects still handed out.
    void Dump() const;
    u32 GetUsedCount() const { return usedCount; }

  private:
    u32 usedCount;
};
