// A started kernel whose objects can carry traced attributes: stand-ins that write every
// call the object makes on them into one trace and report the boxes the test sets.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"

// Everything traced in one test, in order. Objects are told apart by their IDs.
struct ObjectTrace
{
    std::vector<std::string> lines;
    // The box each kind reports, and whether it reports one.
    BoundingBox boxes[Object::kAttributeKindCount] = {};
    bool reports[Object::kAttributeKindCount] = {};

    static ObjectTrace *&Current()
    {
        static ObjectTrace *current = nullptr;
        return current;
    }
    static void Add(const std::string &line)
    {
        if (Current())
            Current()->lines.push_back(line);
    }
    // The lines that start with `prefix`.
    std::vector<std::string> Starting(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &line : lines)
        {
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        }
        return out;
    }
};

class TracedAttribute : public ObjectAttribute
{
  public:
    explicit TracedAttribute(u32 kindIndex) : kind(kindIndex) {}
    ~TracedAttribute() override { Say("destroy", owner && owner->GetModel() ? " with model" : ""); }

    bool Load(File &, u32) override { return false; }
    bool Save(File &) override { return false; }
    void OnModelChanged() override { Say("model"); }
    void OnHierarchyChanged() override { Say("hierarchy"); }
    void OnLeaveScene() override { Say("leave", owner->GetScene() ? " scene" : " none"); }
    void OnEnterScene() override { Say("enter", owner->GetScene() ? " scene" : " none"); }
    void OnTransformChanged() override { Say("transform"); }
    void Reset() override { Say("reset"); }
    void Update(f32) override { Say("update"); }
    void OnAttach() override
    {
        Say("attach", (owner->attributeMask & (1u << kind)) ? " own bit set" : "");
        ObjectTrace::Add("mask " + std::to_string(owner->attributeMask));
    }
    void OnActivate() override { Say("activate"); }
    void OnDeactivate() override { Say("deactivate"); }
    bool GetBoundingBox(BoundingBox &out) override
    {
        Say("box");
        ObjectTrace *trace = ObjectTrace::Current();
        if (!trace || !trace->reports[kind])
            return false;
        out = trace->boxes[kind];
        return true;
    }

  private:
    void Say(const char *what, const char *detail = "") const
    {
        ObjectTrace::Add(std::string(what) + " " + std::to_string(kind) + " #" +
                         std::to_string(owner ? owner->GetID() : 0) + detail);
    }
    u32 kind;
};

template <u32 kind> ObjectAttribute *MakeTracedAttribute()
{
    return QEL_NEW(TracedAttribute, kMemObjects, kind);
}

// A resource of the test's own that says when it goes.
class TracedResource : public Resource
{
  public:
    explicit TracedResource(u32 type, const char *resourceName) : Resource(type) { name = resourceName; }
    ~TracedResource() override { ObjectTrace::Add(std::string("release ") + name.GetBuffer()); }
    void Release() override { ReleaseReference(this); }
    bool Load() override { return false; }
    bool Reload() override { return false; }
    bool Save() override { return false; }
};

class ObjectFixture : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        factory = WorldContext::Get().objectFactory;
        ObjectTrace::Current() = &trace;
    }
    void TearDown() override
    {
        for (u32 kind = 0; kind < Object::kAttributeKindCount; ++kind)
            Object::SetAttributeMaker(kind, nullptr);
        KernelFixture::TearDown();
        ObjectTrace::Current() = nullptr;
    }

    // The listed kind indices are made as traced attributes from now on.
    void Trace(std::initializer_list<u32> kinds)
    {
        static const Object::AttributeMaker makers[Object::kAttributeKindCount] = {
            MakeTracedAttribute<0>, MakeTracedAttribute<1>, MakeTracedAttribute<2>, MakeTracedAttribute<3>,
            MakeTracedAttribute<4>, MakeTracedAttribute<5>, MakeTracedAttribute<6>, MakeTracedAttribute<7>,
            MakeTracedAttribute<8>, MakeTracedAttribute<9>};
        for (u32 kind : kinds)
            Object::SetAttributeMaker(kind, makers[kind]);
    }
    // Every kind but the group, whose real class keeps the hierarchy.
    void TraceAllButGroup() { Trace({0, 2, 3, 4, 5, 6, 7, 8, 9}); }

    Object *Make(u32 mask, u32 id)
    {
        Object *object = factory->CreateObject(mask, id);
        EXPECT_NE(object, nullptr);
        return object;
    }
    // A new child of `parent`, held only by the parent link.
    Object *Child(Object *parent, u32 mask, u32 id)
    {
        Object *child = Make(mask, id);
        EXPECT_TRUE(parent->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
        child->Release();
        return child;
    }

    ObjectTrace trace;
    ObjectFactory *factory = nullptr;
};
