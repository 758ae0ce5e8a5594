// AIController: the AI container of an object or a user: its AI model instances in order.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAIController.h"
#include "EngineCore/LowLevel/Core/Array.h"

class AIModel;
class AIModelInstance;
class File;
class GamePlayer;
class MessageQueue;
class Object;
class ResourceReferenceList;

// Owns its instances and never holds two of one model. Main thread only.
class AIController final : public ObjectAIController
{
  public:
    // The version of the saved AI block.
    static constexpr u8 kBlockVersion = 3;

    AIController() = default;
    ~AIController() override;

    // The maker the objects call (Object::SetAIControllerMaker): a new controller of the
    // AI memory category.
    static ObjectAIController *Make();
    // The object's AI controller; null without one.
    static AIController *Of(const Object *object);
    void Destroy() override;

    // A new active instance of the model bound to the owners, in no state and not yet
    // initialised; null for a null model, a model already present, or no memory.
    AIModelInstance *AddInstance(AIModel *model);
    // Destroys the instance at the index and closes the gap; runs no script.
    void RemoveInstanceAt(u32 index);
    // Removes the first instance of the model.
    void RemoveInstance(AIModel *model);
    // Destroys every instance and frees the list.
    void RemoveAllInstances();
    // Every instance back to fresh variables with onInit to run again; the AND of the
    // results.
    bool Reset() override;
    // The owner object became active or inactive: each instance hears onActivate (or is
    // initialised) or onDeactivate, in order.
    void Activate() override;
    void Deactivate() override;
    // onEnterFrame and the current state's loop of every active instance; the AND of
    // their results.
    bool Update() override;
    // A sensor event ("onSensorCollisionBegin" and the like) through the queue to every
    // active instance whose model handles it, with the sensors and the other object as
    // arguments.
    void SendSensorEvent(MessageQueue &queue, const char *handler, u8 ownSensor, Object *other,
                         u8 otherSensor) const;
    // Empties every reference to `object` in the instances' variables.
    void ClearObjectReferences(Object *object);
    // The instances' models (type 8) and what they refer to; true when anything was
    // appended.
    bool GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified) override;
    // Fresh instances of the source's models, in its order, with copies of their initial
    // values; false for a null source.
    bool CopyFrom(const ObjectAIController *source) override;
    // The AI block inside the owner's record: one chunk holding the version (3), a u8
    // count and per instance its model's name and a chunk of initial values. At most 255
    // instances are written (with a warning beyond), so the count always says the truth.
    // Always true.
    bool Save(File &file) const override;
    // Reads a block of version 1 to 3, adding an instance for each model found under the
    // kernel's current resource folder; false when the block's chunk does not open.
    bool Load(File &file) override;

    u32 GetInstanceCount() const override { return instances.count; }
    AIModelInstance *GetInstance(u32 index) const
    {
        return index < instances.count ? instances.items[index] : nullptr;
    }

    GamePlayer *user = nullptr;

  private:
    Array<AIModelInstance *, kMemAI> instances;
};
