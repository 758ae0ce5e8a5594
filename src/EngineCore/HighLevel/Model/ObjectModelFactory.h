// ObjectModelFactory: the loaded object models, owned by the kernel.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

class ObjectModel;

// The list holds no reference: it mirrors the live models, each of which leaves it when
// its last reference goes.
class ObjectModelFactory
{
  public:
    ObjectModelFactory();
    ~ObjectModelFactory();
    ObjectModelFactory(const ObjectModelFactory &) = delete;
    ObjectModelFactory &operator=(const ObjectModelFactory &) = delete;

    // The loaded model of that name with one more reference, or the model loaded now from
    // its file; null for an empty name or a file that cannot be opened.
    ObjectModel *LoadModel(const String &name);
    // The loaded model of exactly that name, without a new reference.
    ObjectModel *FindModel(const String &name) const;
    // A new unnamed model whose default object has the attribute kinds of the mask.
    ObjectModel *NewModel(u32 attributeMask);
    // Takes a model out of the list (its last release); false when it was not listed.
    bool RemoveModel(ObjectModel *model);

    void Dump() const;
    u32 GetModelCount() const { return models.count; }
    // "Models/": the folder of the object model files.
    const String &GetFolder() const { return folder; }

  private:
    ObjectModel *LoadModelFile(const String &name);

    Array<ObjectModel *> models;
    String folder;
};
