// Object: a scene object: its ID, attribute kinds, flags and state, hierarchy, model and AI.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class AIController;
class ObjectAttribute;
class ObjectGroupAttributes;
class ObjectModel;
class Scene;

// Objects come only from the ObjectFactory and go back to it when their last reference is
// released. The class has no virtual operations. A parent holds one reference to each
// child, a scene one to each of its objects; a child does not hold its parent.
class Object
{
  public:
    // Attribute kinds, one bit each, in the order of `attributes`.
    enum AttributeBits : u32
    {
        kAttributeCamera = 0x1,
        kAttributeGroup = 0x2,
        kAttributeLight = 0x4,
        kAttributeSfx = 0x8,
        kAttributeShape = 0x10,
        kAttributeSensor = 0x20,
        kAttributeOccluder = 0x40,
        kAttributeCollider = 0x80,
        kAttributeReflector = 0x100,
        kAttributeProjector = 0x200,
        kAttributeAll = 0x3ff,
    };
    static constexpr u32 kAttributeKindCount = 10;
    enum Flags : u32
    {
        kFlagVisible = 0x1,
        // A user holds it as its main object or main camera.
        kFlagUserObject = 0x4,
        kFlagHasParent = 0x20,
        kFlagHasAIController = 0x40,
    };
    enum State : u32
    {
        kStateActive = 0x1,
        // A runtime object queued for deletion at the end of the frame.
        kStateDestroyPending = 0x2,
        kStateBoundsDirty = 0x4,
    };
    // IDs with this bit are runtime objects, created by the game while it runs.
    static constexpr u32 kRuntimeIDFlag = 0x80000000u;

    Object();
    ~Object();
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    void AddRef() { ++refCount; }
    // The last release hands the object back to the kernel's object factory.
    void Release();
    u32 GetRefCount() const { return refCount; }

    void SetID(u32 newID) { id = newID; }
    u32 GetID() const { return id; }
    bool IsRuntimeObject() const { return (id & kRuntimeIDFlag) != 0; }
    bool HasAttributes(u32 mask) const { return (attributeMask & mask) != 0; }

    // Creates the attributes of the mask that the object lacks and sets their bits; false
    // when one cannot be allocated (the others stay). Only the group kind carries data
    // here; the other kinds are their bits.
    bool CreateAttributes(u32 mask, bool updateBounds);
    // Destroys the attributes of the mask and clears their bits.
    void DestroyAttributes(u32 mask, bool updateBounds);
    ObjectGroupAttributes *GetGroupAttributes() const;

    // The scene holds one reference while the object is in it.
    void SetScene(Scene *newScene);
    Scene *GetScene() const { return scene; }
    // The parent link holds one reference to the child; null cuts the link.
    void SetParent(Object *newParent, bool keepGlobalTransform);
    Object *GetParent() const { return (flags & kFlagHasParent) ? parent : nullptr; }
    // Holds a reference to the model, except for a model's own default object.
    void SetModel(ObjectModel *newModel);
    ObjectModel *GetModel() const { return model; }
    // Takes the attribute kinds, the stored flags and (with copyModel) the model of
    // `source`; the hierarchy, scene and ID stay.
    bool CopyFrom(const Object &source, bool copyModel);

    // Creates the AI controller (flag 0x40) when the object has none; false when it cannot.
    bool CreateAIController();
    AIController *GetAIController() const { return aiController; }

    // The object leaves the active state's work: its AI models hear "onDeactivate" once
    // they run in the script runtime, its collider stops colliding.
    void OnDeactivate();
    // Marks the object and its ancestors for a bounds update.
    void SetBoundsDirty();

    u32 attributeMask;
    u32 flags;
    u32 state;
    u32 refCount;
    u32 id;

  private:
    ObjectModel *model;
    Object *parent;
    Scene *scene;
    ObjectAttribute *attributes[kAttributeKindCount];
    AIController *aiController;
};
