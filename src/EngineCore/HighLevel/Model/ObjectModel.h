// ObjectModel: a named object template (the model file ".mdo") that objects are made from.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

class File;
class Object;
class ResourceReferenceList;

// Shared by reference count; the last release takes the model out of the factory and
// destroys it with its default object. The default object refers back to its model
// without holding it.
class ObjectModel
{
  public:
    // Highest model file version this reader knows; the writer writes it.
    static constexpr u8 kFileVersion = 6;

    ObjectModel();
    ~ObjectModel();
    ObjectModel(const ObjectModel &) = delete;
    ObjectModel &operator=(const ObjectModel &) = delete;

    void AddRef() { ++refCount; }
    void Release();
    u32 GetRefCount() const { return refCount; }

    // Reads an open model file: header, model flags and the default-object chunk. The head
    // of the name is the resource folder while the file is read.
    bool Load(File &file);

    const String &GetName() const { return name; }
    void SetName(const String &newName) { name = newName; }
    Object *GetDefaultObject() const { return defaultObject; }
    void SetDefaultObject(Object *object) { defaultObject = object; }
    // What the default object refers to, and the models of its tree; false without a
    // default object or when nothing was appended.
    bool ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified);
    bool ListReferencedModels(u32 value, Array<ObjectModel *> &models);
    // The resources a model file lists in its header, read from the start of the open file
    // without loading the model; the read position is restored. Appends each resource once;
    // true when anything was appended. Files older than version 6 list none.
    static bool ReadReferencedResources(File &file, ResourceReferenceList &out);
    u8 GetSignatureKind() const { return signatureKind; }

    u8 state;
    u32 flags;

  private:
    bool ReadBody(File &file);

    u8 signatureKind;
    u32 refCount;
    String name;
    Object *defaultObject;
};
