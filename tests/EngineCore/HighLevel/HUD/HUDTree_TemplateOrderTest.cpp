// Template instances take their places in the root list and in their containers exactly as
// if their components had been created one at a time, each given its z-order and its parent
// as it came: ties between equal z-orders, older components, lists left out of order and
// instances made twice included. Removing an instance leaves the tree as destroying its
// objects one at a time does.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "HUDTemplateFixture.h"

namespace
{
struct Record
{
    const char *name;
    u8 kind;
    u8 zOrder;
    const char *parent;
};

// The instantiation's steps, one call at a time, each sorting as it goes.
void BuildOneByOne(HUDTree &tree, const HUDTemplate &hudTemplate, const char *prefix)
{
    auto tag = [prefix](const String &name) { return std::string(prefix) + "." + name.GetBuffer(); };
    for (u32 i = 0; i < hudTemplate.GetComponentCount(); ++i)
    {
        const HUDTemplateComponent *record = hudTemplate.GetComponentAt(i);
        HUDElement *c = tree.CreateComponent(record->kind, tag(hudTemplate.GetComponentNameAt(i)).c_str());
        if (c)
            c->SetZOrder(record->zOrder);
    }
    for (u32 i = 0; i < hudTemplate.GetComponentCount(); ++i)
    {
        const HUDTemplateComponent *record = hudTemplate.GetComponentAt(i);
        if (record->parentName.IsEmpty())
            continue;
        HUDElement *parent = tree.GetComponent(tag(record->parentName).c_str());
        HUDElement *child = tree.GetComponent(tag(hudTemplate.GetComponentNameAt(i)).c_str());
        if (parent && child)
            parent->AddChild(child);
    }
}

void DescribeInto(const HUDTree &tree, const HUDElement *c, std::string &out)
{
    const char *tag = tree.GetComponentTag(c);
    out += tag ? tag : "?";
    out += "/" + std::to_string(c->zOrder);
    if (c->GetChildCount())
    {
        out += "[";
        for (u32 i = 0; i < c->GetChildCount(); ++i)
            DescribeInto(tree, c->GetChildAt(i), out += (i ? " " : ""));
        out += "]";
    }
}

// The root list in order, each container with its children in order.
std::string Describe(const HUDTree &tree)
{
    std::string out;
    for (u32 i = 0; i < tree.GetRootCount(); ++i)
        DescribeInto(tree, tree.GetRootAt(i), out += (i ? " " : ""));
    return out;
}

// Older components: roots and a container's children at several z-orders, with equals, and
// both lists left out of order by direct z-order writes.
void AddOlderComponents(HUDTree &tree)
{
    const u8 zOrders[] = {200, 0, 127, 128, 200, 50, 127};
    for (u32 i = 0; i < sizeof(zOrders); ++i)
        tree.CreateComponent(kHUDComponentLabel, ("old." + std::to_string(i)).c_str())->SetZOrder(zOrders[i]);
    HUDElement *box = tree.CreateComponent(kHUDComponentContainer, "old.box");
    for (u32 i = 0; i < 4; ++i)
    {
        HUDElement *child =
            tree.CreateComponent(kHUDComponentLabel, ("old.child" + std::to_string(i)).c_str());
        child->SetZOrder(u8(100 + 50 * (i % 2)));
        box->AddChild(child);
    }
    box->GetChildAt(0)->zOrder = 255;
    tree.GetRootAt(0)->zOrder = 250;
}

class HUDTreeTemplateOrderTest : public HUDTemplateFixture
{
  protected:
    void Add(const std::vector<Record> &records)
    {
        for (const Record &r : records)
        {
            HUDTemplateComponent *record = hudTemplate->CreateComponent(String(r.name), r.kind);
            ASSERT_NE(record, nullptr) << r.name;
            record->zOrder = r.zOrder;
            record->parentName = String(r.parent);
            record->flags = kHUDFlagVisible;
            record->opacity = 255;
        }
    }
};

// Z-orders below, at and above the default 127, each with equals, among older roots; a
// container (its record after some of its children's in the table's order) holding
// children of mixed z-orders and a nested container.
const std::vector<Record> kMixed = {
    {"a", kHUDComponentLabel, 200, ""},         {"b", kHUDComponentLabel, 0, ""},
    {"c", kHUDComponentLabel, 127, ""},         {"d", kHUDComponentLabel, 200, ""},
    {"e", kHUDComponentLabel, 128, ""},         {"f", kHUDComponentLabel, 0, ""},
    {"g", kHUDComponentLabel, 127, ""},         {"h", kHUDComponentLabel, 255, ""},
    {"i", kHUDComponentLabel, 200, ""},         {"j", kHUDComponentLabel, 50, ""},
    {"k1", kHUDComponentLabel, 200, "zbox"},    {"k2", kHUDComponentLabel, 10, "zbox"},
    {"k3", kHUDComponentLabel, 200, "zbox"},    {"k4", kHUDComponentLabel, 127, "zbox"},
    {"k5", kHUDComponentLabel, 130, "zbox"},    {"k6", kHUDComponentContainer, 130, "zbox"},
    {"m1", kHUDComponentLabel, 140, "k6"},      {"m2", kHUDComponentLabel, 140, "k6"},
    {"m3", kHUDComponentLabel, 0, "k6"},        {"zbox", kHUDComponentContainer, 128, ""},
    {"zzbox", kHUDComponentContainer, 128, ""},
};

TEST_F(HUDTreeTemplateOrderTest, InstancesTakeTheOrderOfOneByOneCreation)
{
    Add(kMixed);
    struct Case
    {
        const char *what;
        bool older;
    };
    for (const Case &c : {Case{"an empty tree", false}, Case{"older components out of order", true}})
    {
        HUDTree instantiated, reference;
        if (c.older)
        {
            AddOlderComponents(instantiated);
            AddOlderComponents(reference);
        }
        ASSERT_TRUE(instantiated.InstantiateTemplate(hudTemplate, "p"));
        BuildOneByOne(reference, *hudTemplate, "p");
        EXPECT_EQ(Describe(instantiated), Describe(reference)) << c.what;

        // A second prefix joins the first; the same prefix again creates nothing, and moves a
        // child that was given to another container back under its record's parent.
        ASSERT_TRUE(instantiated.InstantiateTemplate(hudTemplate, "q"));
        BuildOneByOne(reference, *hudTemplate, "q");
        EXPECT_EQ(Describe(instantiated), Describe(reference)) << c.what;
        for (HUDTree *tree : {&instantiated, &reference})
            tree->GetComponent("p.zzbox")->AddChild(tree->GetComponent("p.k2"));
        ASSERT_TRUE(instantiated.InstantiateTemplate(hudTemplate, "p"));
        BuildOneByOne(reference, *hudTemplate, "p");
        EXPECT_EQ(Describe(instantiated), Describe(reference)) << c.what;
        EXPECT_EQ(instantiated.GetComponentCount(), reference.GetComponentCount());
    }
}

TEST_F(HUDTreeTemplateOrderTest, ManyEqualsKeepTheirCreationOrder)
{
    // Below or at 127 later records follow earlier ones; above 127 each new one goes before
    // its equals, so they end in reverse.
    std::vector<std::string> names;
    for (u32 i = 0; i < 40; ++i)
        names.push_back("n" + std::to_string(100 + i));
    std::vector<Record> records;
    for (u32 i = 0; i < names.size(); ++i)
        records.push_back({names[i].c_str(), kHUDComponentLabel, u8(i % 2 ? 90 : 160), ""});
    Add(records);
    HUDTree tree;
    ASSERT_TRUE(tree.InstantiateTemplate(hudTemplate, "p"));
    ASSERT_EQ(tree.GetRootCount(), 40u);
    for (u32 i = 0; i < 20; ++i)
    {
        EXPECT_STREQ(tree.GetComponentTag(tree.GetRootAt(i)), ("p.n" + std::to_string(101 + 2 * i)).c_str());
        EXPECT_STREQ(tree.GetComponentTag(tree.GetRootAt(20 + i)),
                     ("p.n" + std::to_string(138 - 2 * i)).c_str());
    }
}

// Removal one object at a time: the tags under the prefix in the tables' order (length, then
// bytes), the last first, each object skipped when it went with its parent.
void RemoveOneByOne(HUDTree &tree, const std::vector<std::string> &tags, const std::string &prefix)
{
    std::vector<std::string> mine;
    for (const std::string &tag : tags)
    {
        if (tag.compare(0, prefix.size() + 1, prefix + ".") == 0)
            mine.push_back(tag);
    }
    std::sort(mine.begin(), mine.end(),
              [](const std::string &a, const std::string &b)
              { return a.size() != b.size() ? a.size() < b.size() : a < b; });
    for (auto tag = mine.rbegin(); tag != mine.rend(); ++tag)
    {
        if (HUDElement *c = tree.GetComponent(tag->c_str()))
            tree.DestroyComponent(c);
    }
    for (auto tag = mine.rbegin(); tag != mine.rend(); ++tag)
    {
        if (HUDAction *a = tree.GetAction(tag->c_str()))
            tree.DestroyAction(a);
    }
    for (auto tag = mine.rbegin(); tag != mine.rend(); ++tag)
    {
        if (HUDTimer *t = tree.GetTimer(tag->c_str()))
            tree.DestroyTimer(t);
    }
}

TEST_F(HUDTreeTemplateOrderTest, RemovingAnInstanceLeavesWhatOneByOneRemovalLeaves)
{
    Add({{"box", kHUDComponentContainer, 128, ""},
         {"inner", kHUDComponentContainer, 10, "box"},
         {"k1", kHUDComponentLabel, 200, "box"},
         {"k2", kHUDComponentLabel, 0, "box"},
         {"m1", kHUDComponentLabel, 0, "inner"},
         {"m2", kHUDComponentLabel, 0, "inner"},
         {"r1", kHUDComponentLabel, 127, ""},
         {"r2", kHUDComponentLabel, 127, ""},
         {"r3", kHUDComponentLabel, 50, ""},
         {"btn", kHUDComponentButton, 127, ""}});
    hudTemplate->GetComponent(String("btn"))->flags = kHUDFlagVisible | kHUDFlagActive;
    hudTemplate->GetComponent(String("btn"))->firstAction = String("go");
    hudTemplate->CreateAction(String("go"))->commands.Add(String("<2>"));
    hudTemplate->CreateAction(String("stop"))->commands.Add(String("<2>"));
    hudTemplate->CreateTimer(String("tick"))->onTickAction = String("go");
    hudTemplate->SetInitialAction(String("go"));

    std::vector<std::string> tags;
    for (const char *prefix : {"a", "ab", "b"})
    {
        for (const char *name :
             {"box", "inner", "k1", "k2", "m1", "m2", "r1", "r2", "r3", "btn", "go", "stop", "tick"})
            tags.push_back(std::string(prefix) + "." + name);
    }
    for (const char *name : {"ext.holder", "ext.c1", "ext.c2", "ext.orphan"})
        tags.push_back(name);

    HUDTree batched, reference;
    for (HUDTree *tree : {&batched, &reference})
    {
        for (const char *prefix : {"a", "ab", "b"})
            ASSERT_TRUE(tree->InstantiateTemplate(hudTemplate, prefix));
        // A staying container holding two of the instance's roots among its own children, a
        // stranger inside one of the instance's containers, focus, hover, the modal stack and
        // running actions on the instance's objects.
        HUDElement *holder = tree->CreateComponent(kHUDComponentContainer, "ext.holder");
        holder->AddChild(tree->CreateComponent(kHUDComponentLabel, "ext.c1"));
        holder->AddChild(tree->GetComponent("a.r1"));
        holder->AddChild(tree->CreateComponent(kHUDComponentLabel, "ext.c2"));
        holder->AddChild(tree->GetComponent("a.r2"));
        tree->GetComponent("a.box")->AddChild(tree->CreateComponent(kHUDComponentLabel, "ext.orphan"));
        tree->GetComponent("a.inner")->AddChild(tree->CreateComponent(kHUDComponentLabel, nullptr));
        ASSERT_TRUE(tree->SetFocus(tree->GetComponent("a.btn")));
        tree->hovered = tree->GetComponent("a.m1");
        tree->EnterModalMode(tree->GetComponent("b.box"));
        tree->EnterModalMode(tree->GetComponent("a.box"));
        tree->CallAction(tree->GetAction("a.stop"));
        tree->CallAction(tree->GetAction("b.stop"));
        tree->StopAction(tree->GetAction("a.go"), true);
    }
    ASSERT_EQ(Describe(batched), Describe(reference));
    batched.DestroyTemplateInstance("a");
    RemoveOneByOne(reference, tags, "a");

    EXPECT_EQ(Describe(batched), Describe(reference));
    EXPECT_EQ(batched.GetComponentCount(), reference.GetComponentCount());
    EXPECT_EQ(batched.GetActionCount(), reference.GetActionCount());
    EXPECT_EQ(batched.GetTimerCount(), reference.GetTimerCount());
    EXPECT_EQ(batched.GetRunningActionCount(), reference.GetRunningActionCount());
    EXPECT_EQ(batched.GetStoppingActionCount(), reference.GetStoppingActionCount());
    for (const std::string &tag : tags)
    {
        EXPECT_EQ(batched.GetComponent(tag.c_str()) != nullptr,
                  reference.GetComponent(tag.c_str()) != nullptr)
            << tag;
        EXPECT_EQ(batched.GetAction(tag.c_str()) != nullptr, reference.GetAction(tag.c_str()) != nullptr)
            << tag;
        EXPECT_EQ(batched.GetTimer(tag.c_str()) != nullptr, reference.GetTimer(tag.c_str()) != nullptr)
            << tag;
    }
    EXPECT_EQ(batched.GetComponent("ext.orphan"), nullptr) << "went with its container";
    EXPECT_NE(batched.GetComponent("ab.box"), nullptr);
    EXPECT_EQ(batched.GetFocus(), nullptr);
    EXPECT_EQ(batched.hovered, nullptr);
    ASSERT_NE(batched.GetModalComponent(), nullptr);
    EXPECT_STREQ(batched.GetComponentTag(batched.GetModalComponent()), "b.box");
    EXPECT_TRUE(batched.CheckValidity());
    // The tree goes on working: the staying container takes a child, and the instance can be
    // made again under its prefix.
    batched.GetComponent("ext.holder")->AddChild(batched.CreateComponent(kHUDComponentLabel, "ext.c3"));
    reference.GetComponent("ext.holder")->AddChild(reference.CreateComponent(kHUDComponentLabel, "ext.c3"));
    ASSERT_TRUE(batched.InstantiateTemplate(hudTemplate, "a"));
    ASSERT_TRUE(reference.InstantiateTemplate(hudTemplate, "a"));
    EXPECT_EQ(Describe(batched), Describe(reference));
}
} // namespace
