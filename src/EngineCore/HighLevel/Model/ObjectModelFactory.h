// ObjectModelFactory: the loaded object models, owned by the kernel.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

class File;
class ObjectModel;
class ResourceReferenceList;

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
    // its file; null for an empty or unsafe name or a file that cannot be opened.
    ObjectModel *LoadModel(const String &name);
    // The loaded model of exactly that name, without a new reference.
    ObjectModel *FindModel(const String &name) const;
    // A new unnamed model whose default object has the attribute kinds of the mask.
    ObjectModel *NewModel(u32 attributeMask);
    // Takes a model out of the list (its last release); false when it was not listed.
    bool RemoveModel(ObjectModel *model);

    // The file of a model name: data path + head (up to the last '/') + "Models/" + tail +
    // ".mdo". False, with the path empty, for a name that is not a safe relative path.
    bool BuildModelFilePath(const String &modelName, String &path) const;
    // The resources a model file lists in its header, read from the start of the open file
    // without loading the model; the read position is restored. Appends each resource once;
    // true when anything was appended. Files older than version 6 list none.
    static bool ReadFileReferences(File &file, ResourceReferenceList &out);

    void Dump() const;
    u32 GetModelCount() const { return models.count; }
    // "Models/": the folder of the object model files.
    const String &GetFolder() const { return folder; }

  private:
    ObjectModel *LoadModelFile(const String &name);

    Array<ObjectModel *> models;
    String folder;
};
