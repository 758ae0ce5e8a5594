// Object: construction, references, attributes, hierarchy links, scene and model.
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"

namespace
{
// Flags that belong to the object's place, not to what a copy takes over.
const u32 kPlaceFlags = Object::kFlagHasParent | Object::kFlagUserObject | Object::kFlagHasAIController;
} // namespace

Object::Object()
    : attributeMask(0), flags(0), state(kStateActive), refCount(1), id(0), model(nullptr), parent(nullptr),
      scene(nullptr), attributes{}, aiController(nullptr)
{
}

Object::~Object()
{
    DestroyAttributes(kAttributeAll, false);
    if (aiController)
    {
        aiController->RemoveAllInstances();
        QEL_DELETE(aiController);
    }
    SetModel(nullptr);
}

void Object::Release()
{
    if (refCount > 1)
    {
        --refCount;
        return;
    }
    refCount = 0;
    if (ObjectFactory *factory = Kernel::GetInstance()->GetObjectFactory())
        factory->Free(this);
    else
        QEL_DELETE(this);
}

bool Object::CreateAttributes(u32 mask, bool updateBounds)
{
    bool created = true;
    for (u32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        const u32 bit = 1u << kind;
        if (!(mask & bit) || (attributeMask & bit))
            continue;
        if (bit == kAttributeGroup)
        {
            attributes[kind] = QEL_NEW(ObjectGroupAttributes, kMemObjects, this);
            if (!attributes[kind])
            {
                created = false;
                continue;
            }
        }
        attributeMask |= bit;
    }
    if (updateBounds)
        SetBoundsDirty();
    return created;
}

void Object::DestroyAttributes(u32 mask, bool updateBounds)
{
    for (u32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        const u32 bit = 1u << kind;
        if (!(mask & bit) || !(attributeMask & bit))
            continue;
        attributeMask &= ~bit;
        ObjectAttribute *attribute = attributes[kind];
        attributes[kind] = nullptr;
        QEL_DELETE(attribute);
    }
    if (updateBounds)
        SetBoundsDirty();
}

ObjectGroupAttributes *Object::GetGroupAttributes() const
{
    return static_cast<ObjectGroupAttributes *>(attributes[1]);
}

void Object::SetScene(Scene *newScene)
{
    if (newScene == scene)
        return;
    if (newScene)
        AddRef();
    Scene *previous = scene;
    scene = newScene;
    if (previous)
        Release();
}

void Object::SetParent(Object *newParent, bool)
{
    Object *previous = GetParent();
    if (newParent == previous)
        return;
    if (newParent)
    {
        AddRef();
        parent = newParent;
        flags |= kFlagHasParent;
    }
    else
    {
        parent = nullptr;
        flags &= ~kFlagHasParent;
    }
    if (previous)
        Release();
}

void Object::SetModel(ObjectModel *newModel)
{
    if (newModel == model)
        return;
    // A model's own default object refers to it without holding it, or neither would go.
    ObjectModel *previous = model;
    const bool previousHeld = previous && previous->GetDefaultObject() != this;
    model = newModel;
    if (newModel && newModel->GetDefaultObject() != this)
        newModel->AddRef();
    if (previousHeld)
        previous->Release();
}

bool Object::CopyFrom(const Object &source, bool copyModel)
{
    DestroyAttributes(attributeMask & ~source.attributeMask, false);
    bool copied = CreateAttributes(source.attributeMask, false);
    for (u32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        if (attributes[kind] && source.attributes[kind])
            copied = attributes[kind]->CopyFrom(*source.attributes[kind]) && copied;
    }
    flags = (flags & kPlaceFlags) | (source.flags & ~kPlaceFlags);
    if (copyModel)
        SetModel(source.model);
    SetBoundsDirty();
    return copied;
}

bool Object::CreateAIController()
{
    if (aiController)
        return true;
    aiController = QEL_NEW(AIController, kMemAI);
    if (!aiController)
        return false;
    aiController->ownerObject = this;
    flags |= kFlagHasAIController;
    return true;
}

void Object::OnDeactivate()
{
    // Nothing here reacts yet: the AI event and the collider belong to their own layers.
}

void Object::SetBoundsDirty()
{
    for (Object *object = this; object; object = object->GetParent())
        object->state |= kStateBoundsDirty;
}
