// AIController: the AI container of an object or a user: its AI model instances in order.
// Not yet: no handler runs, so activation, deactivation and updates call nothing; the record
// block keeps no instance.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

class AIModel;
class File;
class AIModelInstance;
class GamePlayer;
class Object;
class ResourceReferenceList;

class AIController
{
  public:
    AIController() = default;
    ~AIController();
    AIController(const AIController &) = delete;
    AIController &operator=(const AIController &) = delete;

    // A new active instance of the model bound to the owner; null when memory runs out.
    AIModelInstance *AddInstance(AIModel *model);
    // Every instance back to its model's defaults, with onInit to run again.
    void Reset();
    // onEnterFrame and the current state's loop of every active instance; the AND of
    // their results.
    bool Update(f32 dt);
    // The owner object became active or inactive: each instance hears onActivate (after
    // onInit when it has not run) or onDeactivate, in order.
    void Activate();
    void Deactivate();
    // Fresh instances of the source's models, in its order; false for a null source.
    bool CopyFrom(const AIController *source);
    // The instances' models (type 8) and what they refer to; true when anything was
    // appended.
    bool GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified);
    void RemoveAllInstances();
    // The controller's block in an object record. Save writes a block of no instance and
    // answers false when there were instances to keep; Load steps over the block and
    // leaves the controller without instances.
    bool Save(File &file) const;
    bool Load(File &file);
    // Empties every reference to `object` in the instances' variables.
    void ClearObjectReferences(Object *object);

    u32 GetInstanceCount() const { return instances.count; }
    AIModelInstance *GetInstance(u32 index) const
    {
        return index < instances.count ? instances.items[index] : nullptr;
    }

    Object *ownerObject = nullptr;
    GamePlayer *ownerUser = nullptr;

  private:
    Array<AIModelInstance *, kMemAI> instances;
};
