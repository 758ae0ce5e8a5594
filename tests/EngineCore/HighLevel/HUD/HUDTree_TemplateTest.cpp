// Template instances: tags under a prefix, the record properties, parents, the command texts
// parsed into streams, the action links, the initial action and removal by prefix.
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
std::vector<u8> ActionBytes(const HUDActionStream &buffer)
{
    return std::vector<u8>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

class HUDTreeTemplateTest : public HUDTemplateFixture
{
  protected:
    HUDTemplateComponent *Component(const char *name, u8 kind, const char *parent = "")
    {
        HUDTemplateComponent *record = hudTemplate->CreateComponent(String(name), kind);
        EXPECT_NE(record, nullptr);
        record->parentName = String(parent);
        record->flags = kHUDFlagVisible | kHUDFlagActive;
        record->opacity = 255;
        record->size = {0.5f, 0.5f};
        return record;
    }
    HUDTemplateAction *Action(const char *name, const std::vector<std::string> &texts)
    {
        HUDTemplateAction *record = hudTemplate->CreateAction(String(name));
        EXPECT_NE(record, nullptr);
        for (const std::string &text : texts)
        {
            String command;
            command.AppendBytes(u32(text.size()), text.data());
            record->commands.Add(command);
        }
        return record;
    }

    HUDTree tree;
};

TEST_F(HUDTreeTemplateTest, InstancesAreTaggedUnderTheirPrefixAndDestroyedByIt)
{
    Component("bar", kHUDComponentLabel);
    hudTemplate->CreateTimer(String("tick"))->tickMilliseconds = 250;
    Action("go", {"<2>"});
    ASSERT_TRUE(tree.InstantiateTemplate(hudTemplate, "a"));
    EXPECT_FALSE(tree.InstantiateTemplate(nullptr, "a"));
    EXPECT_FALSE(tree.InstantiateTemplate(hudTemplate, nullptr));
    ASSERT_NE(tree.GetComponent("a.bar"), nullptr);
    ASSERT_NE(tree.GetTimer("a.tick"), nullptr);
    EXPECT_FLOAT_EQ(tree.GetTimer("a.tick")->tickTime, 0.25f);
    for (const char *prefix : {"ab", "", "a.bar"})
    {
        tree.DestroyTemplateInstance(prefix);
        EXPECT_NE(tree.GetComponent("a.bar"), nullptr) << prefix;
    }
    tree.DestroyTemplateInstance("a");
    EXPECT_EQ(tree.GetComponent("a.bar"), nullptr);
    EXPECT_EQ(tree.GetTimer("a.tick"), nullptr);
    EXPECT_EQ(tree.GetAction("a.go"), nullptr);
    EXPECT_EQ(tree.GetComponentCount(), 0u);
}

TEST_F(HUDTreeTemplateTest, RecordsBecomeComponentsWithTheirParents)
{
    // "child" orders before its parent "zzzzzz" (shorter names first).
    HUDTemplateComponent *child = Component("child", kHUDComponentCheck, "zzzzzz");
    child->text.text = String("tick");
    child->text.height = 0.7f;
    child->rotation = 6.2831855f + 1.0f;
    child->flags |= kHUDFlagPixelAdjusted;
    child->foregroundColor = 0x11223344u;
    Component("zzzzzz", kHUDComponentContainer);
    HUDTemplateComponent *slider = Component("s", kHUDComponentSlider);
    slider->sliderMinimum = 0;
    slider->sliderMaximum = 10;
    slider->sliderValue = 50;
    ASSERT_TRUE(tree.InstantiateTemplate(hudTemplate, "p"));
    HUDElement *c = tree.GetComponent("p.child");
    HUDElement *parent = tree.GetComponent("p.zzzzzz");
    ASSERT_TRUE(c && parent);
    EXPECT_EQ(c->GetParent(), parent);
    EXPECT_FLOAT_EQ(c->textHeight, 0.7f) << "a Check's text height comes from its record";
    EXPECT_STREQ(c->GetText().GetBuffer(), "tick");
    EXPECT_NEAR(c->rotation, 1.0f, 1e-5f);
    EXPECT_TRUE(c->flags & kHUDFlagPixelAdjusted);
    EXPECT_EQ(c->foregroundColor, 0x11223344u);
    EXPECT_EQ(tree.GetComponent("p.s")->sliderValue, 10) << "clamped to the maximum";
}

TEST_F(HUDTreeTemplateTest, CommandTextsBecomeStreams)
{
    Component("bar", kHUDComponentLabel);
    const std::string longString(2000, 'x');
    const std::string longName(1100, 'n');
    Action("go", {"<4>", "<4><4,3>bar<3,1>1", "<2><2,2000>" + longString + "<1,4>2.5z", "<9><8,2>14<7,3>-1x",
                  "<9><4,1100>" + longName, "<9><2,-1>rest<1,1>1", "<9><2,9>ab", "no command", "<5><1,x>",
                  "<5><77,2>zz<6,2>go"});
    ASSERT_TRUE(tree.InstantiateTemplate(hudTemplate, "a"));
    HUDAction *go = tree.GetAction("a.go");
    ASSERT_NE(go, nullptr);
    std::vector<u8> expected = {4, 255, 4, 10};
    const HUDHandle bar = HUDHandle::FromComponent(tree.GetComponent("a.bar"));
    expected.push_back(bar.kind);
    for (u32 i = 0; i < 8; ++i)
        expected.push_back(u8(bar.address >> (8 * i)));
    for (u32 i = 0; i < 8; ++i)
        expected.push_back(u8(bar.check >> (8 * i)));
    expected.insert(expected.end(), {1, 1, 255});
    // 1023 bytes kept of 2000, then the number after them.
    expected.insert(expected.end(), {2, 9, 0, 4, 0, 0});
    expected.insert(expected.end(), 1023, 'x');
    expected.insert(expected.end(), {0, 8, 0, 0, 0x20, 0x40, 255});
    // Runtime id 14, and the second number type read with trailing characters ignored.
    expected.insert(expected.end(), {9, 11, 14, 8, 0, 0, 0x80, 0xBF, 255});
    // A tag too long for the buffer gives the null handle.
    expected.insert(expected.end(), {9, 10});
    expected.insert(expected.end(), HUDHandle::kSize, 0);
    expected.push_back(255);
    // A negative length skips the rest; a length past the text takes what is there.
    expected.insert(expected.end(), {9, 255, 9, 9, 3, 0, 0, 0, 'a', 'b', 0, 255});
    // "no command" is skipped; "<1,x>" ends the arguments; an unknown type pushes nothing.
    expected.insert(expected.end(), {5, 255, 5, 10});
    const HUDHandle action = HUDHandle::FromAction(go);
    expected.push_back(action.kind);
    for (u32 i = 0; i < 8; ++i)
        expected.push_back(u8(action.address >> (8 * i)));
    for (u32 i = 0; i < 8; ++i)
        expected.push_back(u8(action.check >> (8 * i)));
    expected.push_back(255);
    EXPECT_EQ(ActionBytes(go->commandStream), expected);
}

TEST_F(HUDTreeTemplateTest, ActionsAreLinkedAndTheInitialOneStarts)
{
    HUDTemplateComponent *button = Component("b", kHUDComponentButton);
    button->firstAction = String("missing");
    button->secondAction = String("go");
    button->eventActions[2] = String("go");
    hudTemplate->CreateTimer(String("t"))->onTickAction = String("go");
    Action("go", {"<2>"});
    hudTemplate->SetInitialAction(String("go"));
    ASSERT_TRUE(tree.InstantiateTemplate(hudTemplate, "a"));
    HUDElement *b = tree.GetComponent("a.b");
    HUDAction *go = tree.GetAction("a.go");
    ASSERT_TRUE(b && go);
    EXPECT_EQ(b->firstKindAction.action, nullptr) << "an undefined action";
    EXPECT_EQ(b->secondKindAction.action, go);
    EXPECT_EQ(b->eventActions[kHUDEventMouseEnter].action, go);
    EXPECT_EQ(tree.GetTimer("a.t")->onTickAction.action, go);
    EXPECT_TRUE(go->IsRunning()) << "started when instantiation returns";
    const u32 streamSize = go->commandStream.GetSize();

    // Again under the same prefix: nothing new, the tag warnings, the commands doubled.
    log.Clear();
    const u32 components = tree.GetComponentCount();
    ASSERT_TRUE(tree.InstantiateTemplate(hudTemplate, "a"));
    EXPECT_EQ(tree.GetComponentCount(), components);
    EXPECT_EQ(tree.GetActionCount(), 1u);
    EXPECT_EQ(tree.GetTimerCount(), 1u);
    EXPECT_GE(log.warnings.size(), 3u);
    EXPECT_EQ(go->commandStream.GetSize(), 2 * streamSize);
    // The initial action runs at the next update and ends there.
    tree.Update(0.0f);
    EXPECT_FALSE(go->IsRunning());
}
TEST_F(HUDTreeTemplateTest, RemovingAnInstanceEndsTheMembershipOfEveryObject)
{
    // Ten components (a container holding three of them and a nested container with two),
    // a button linked to an action, two actions and a timer.
    Component("box", kHUDComponentContainer);
    Component("inner", kHUDComponentContainer, "box");
    for (const char *name : {"c1", "c2", "c3"})
        Component(name, kHUDComponentLabel, "box");
    for (const char *name : {"m1", "m2"})
        Component(name, kHUDComponentLabel, "inner");
    for (const char *name : {"r1", "r2"})
        Component(name, kHUDComponentLabel);
    Component("b", kHUDComponentButton)->firstAction = String("go");
    Action("go", {"<2>"});
    Action("stop", {"<2>"});
    hudTemplate->CreateTimer(String("tick"))->onTickAction = String("go");
    ASSERT_TRUE(tree.InstantiateTemplate(hudTemplate, "a"));
    ASSERT_EQ(tree.GetComponentCount(), 10u);
    // An untagged child goes with its container.
    HUDElement *untagged = tree.CreateComponent(kHUDComponentLabel, nullptr);
    tree.GetComponent("a.inner")->AddChild(untagged);

    // The handles of every object of the instance, taken before the removal; after it they
    // are only compared, never followed.
    std::vector<HUDHandle> components = {HUDHandle::FromComponent(untagged)};
    for (u32 i = 0; i < hudTemplate->GetComponentCount(); ++i)
        components.push_back(HUDHandle::FromComponent(
            tree.GetComponent(("a." + std::string(hudTemplate->GetComponentNameAt(i).GetBuffer())).c_str())));
    const HUDHandle actions[] = {HUDHandle::FromAction(tree.GetAction("a.go")),
                                 HUDHandle::FromAction(tree.GetAction("a.stop"))};
    const HUDHandle timer = HUDHandle::FromTimer(tree.GetTimer("a.tick"));

    // Links that stay behind: a timer and the default click action of the tree.
    HUDTimer *outside = tree.CreateTimer("ext.tick");
    outside->tickTime = 0.1f;
    outside->Start();
    outside->onTickAction.Set(tree.GetAction("a.go"));
    tree.SetDefaultOnClickAction(tree.GetAction("a.go"));
    tree.CallAction(tree.GetAction("a.stop"));

    tree.DestroyTemplateInstance("a");
    EXPECT_EQ(tree.GetComponentCount(), 0u);
    EXPECT_EQ(tree.GetActionCount(), 0u);
    EXPECT_EQ(tree.GetTimerCount(), 1u);
    EXPECT_EQ(tree.GetRunningActionCount(), 0u);
    for (const HUDHandle &h : components)
    {
        ASSERT_FALSE(h.IsNull());
        EXPECT_FALSE(tree.HasComponent(reinterpret_cast<const HUDElement *>(h.address))) << h.address;
        EXPECT_EQ(tree.MatchComponent(h.address, h.check), nullptr) << h.address;
    }
    for (const HUDHandle &h : actions)
    {
        ASSERT_FALSE(tree.HasAction(reinterpret_cast<const HUDAction *>(h.address))) << h.address;
        EXPECT_EQ(tree.MatchAction(h.address, h.check), nullptr) << h.address;
    }
    EXPECT_FALSE(tree.HasTimer(reinterpret_cast<const HUDTimer *>(timer.address)));
    EXPECT_EQ(tree.MatchTimer(timer.address, timer.check), nullptr);

    // The links to the destroyed action resolve to nothing and start nothing; the check of
    // the tree reports the timer's.
    ASSERT_EQ(tree.ResolveAction(outside->onTickAction), nullptr);
    ASSERT_EQ(tree.ResolveAction(tree.GetDefaultOnClickAction()), nullptr);
    tree.Update(0.5f);
    EXPECT_EQ(tree.GetRunningActionCount(), 0u);
    log.Clear();
    EXPECT_FALSE(tree.CheckValidity());
    EXPECT_TRUE(log.Logged(kLogDebug, "Timer 0 is referencing an action that has been destroyed"));

    // Made again, the instance has all its objects, without a warning.
    log.Clear();
    ASSERT_TRUE(tree.InstantiateTemplate(hudTemplate, "a"));
    EXPECT_EQ(tree.GetComponentCount(), 10u);
    EXPECT_EQ(tree.GetActionCount(), 2u);
    EXPECT_EQ(tree.GetTimerCount(), 2u);
    EXPECT_TRUE(log.warnings.empty()) << log.warnings.front();
    EXPECT_EQ(tree.GetComponent("a.inner")->GetParent(), tree.GetComponent("a.box"));
}
} // namespace
