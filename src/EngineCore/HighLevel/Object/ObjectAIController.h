// ObjectAIController: what an object asks of its AI controller. The AI layer above the
// objects implements it (AIController) and gives the objects the function that makes one
// when it starts; without that function an object has no AI controller.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class File;
class Object;
class ResourceReferenceList;

class ObjectAIController
{
  public:
    ObjectAIController() = default;
    ObjectAIController(const ObjectAIController &) = delete;
    ObjectAIController &operator=(const ObjectAIController &) = delete;

    // Destroys the controller and frees its memory as the layer that made it allocated it.
    virtual void Destroy() = 0;

    // Every instance back to fresh variables with onInit to run again; the AND of the
    // results.
    virtual bool Reset() = 0;
    // The owner object became active or inactive.
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    // The frame's work of every active instance; the AND of their results.
    virtual bool Update() = 0;
    // True when anything was appended.
    virtual bool GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified) = 0;
    // Fresh instances of the source's models with copies of their initial values; false for
    // a null source.
    virtual bool CopyFrom(const ObjectAIController *source) = 0;
    // The AI block inside the owner's record.
    virtual bool Save(File &file) const = 0;
    virtual bool Load(File &file) = 0;
    virtual u32 GetInstanceCount() const = 0;

    Object *object = nullptr;

  protected:
    virtual ~ObjectAIController() = default;
};
