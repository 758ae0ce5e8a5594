// AIModel: the AI model resource: states, handlers, functions and variables of a script model.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

class AIModel : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 10;

    // The resource factory's create function: a new AIModel with one reference, or null.
    static bool Create(Resource **out);

    AIModel();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(AIModel); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // Flags of a handler record.
    enum HandlerFlags : u32
    {
        // Engine events skip a handler that is switched off.
        kHandlerOff = 2,
    };

    // The name message delivery finds the model by: the resource name after its last '/'.
    String GetModelName() const;
    // The model has the handler and it is switched on.
    bool HasEnabledHandler(const char *handlerName) const;

    // Handler records by name: their flags.
    StringHashTable<u32, kMemAI> handlers;
};
