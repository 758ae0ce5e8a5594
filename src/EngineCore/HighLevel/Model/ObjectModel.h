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

    // Reads an open model file: header, model flags and the default-object record, then
    // mends looping references; a file older than version 3 is written anew. The head of
    // the name is the resource folder while the file is read.
    bool Load(File &file);
    // Reloads the model from its own file; false when the file cannot be opened or read.
    bool LoadFile();
    // Writes the model file (version 6) where LoadFile reads it; false without a default
    // object or when the file cannot be written.
    bool SaveFile();
    // Makes the default object a copy of `object`, placed at the origin without rotation,
    // not a user object, ID 0.
    bool CreateDefaultObjectFrom(const Object &object);
    // Clears the model link of every object of the default object's tree that uses this
    // very model, with a warning for each; the number mended.
    u32 FixLoopingReferences();

    const String &GetName() const { return name; }
    void SetName(const String &newName) { name = newName; }
    Object *GetDefaultObject() const { return defaultObject; }
    void SetDefaultObject(Object *object) { defaultObject = object; }
    // What the default object refers to, and the models of its tree; false without a
    // default object or when nothing was appended.
    bool ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified);
    bool ListReferencedModels(u32 value, Array<ObjectModel *> &models);
    u8 GetSignatureKind() const { return signatureKind; }
    // The signature and the header words after it; false, with the warning, for a signature
    // that is none of the three.
    static bool ReadHeader(File &file, u8 &kind, u8 &version);

    u8 state;
    u32 flags;

  private:
    bool ReadBody(File &file, u8 &version);
    bool WriteBody(File &file);

    u8 signatureKind;
    u32 refCount;
    String name;
    Object *defaultObject;
};
