// The script package "group": a group's members walked by index in the group's order, and the
// answers for indexes past them, objects that are not groups and bad handles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"

namespace
{
// Runs Lua snippets against one group of three members and compares the text they trace. SetUp
// needs its order: the fixture and packages come first, then the tag table is built on the Lua
// state L, and last the objects are created and tagged. Snippets find objects through tagged and
// report them through tagOf, so a test compares letters, not addresses. Both tests go through
// RunOne, which turns a run into a single string.
class AIScriptAPI_GroupTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetGroupPackage()});
        InstallTestPackage();
        InstallApiModel();
        tags = std::make_unique<ScriptTaggedObjects>(L);
        Object *group = NewObject();
        ASSERT_TRUE(group->CreateAttributes(Object::kAttributeGroup, false));
        // Inserted out of order: the group's order is the one scripts see.
        const char *names[] = {"B", "A", "C"};
        // B is appended, A goes in at index 0 ahead of it, and C is appended, so the group holds
        // A, B, C. A walk in creation order would answer B first and fail the tests.
        const u32 at[] = {ObjectGroupAttributes::kAppend, 0, ObjectGroupAttributes::kAppend};
        for (u32 i = 0; i < 3; ++i)
        {
            Object *child = NewObject();
            ASSERT_TRUE(group->GetGroupAttributes()->AddChild(child, false, at[i]));
            tags->Tag(names[i], child);
        }
        tags->Tag("Group", group);
        tags->Tag("Plain", NewObject());
    }
    std::string RunOne(const std::string &code)
    {
        // Exactly one traced line is expected. With none or several, the count comes back as text
        // such as "<0 lines>", so a failed snippet cannot pass as an answer.
        const std::vector<std::string> lines = Run(objectInstance, ScriptTaggedObjects::kTraceAsText + code);
        return lines.size() == 1 ? lines[0] : "<" + std::to_string(lines.size()) + " lines>";
    }

    std::unique_ptr<ScriptTaggedObjects> tags;
};
} // namespace

TEST_F(AIScriptAPI_GroupTest, MembersInTheGroupsOrder)
{
    EXPECT_EQ(RunOne("trace ( group.getSubObjectCount ( tagged ( 'Group' ) ) )"), "3");
    // Each answer is a new object handle on the member.
    const struct
    {
        // Lua source pasted into the call, so a case can pass a number or a quoted string.
        const char *index;
        const char *member;
    } cases[] = {
        {"0", "A"}, {"1", "B"}, {"2", "C"}, {"-1", "A"}, {"1.9", "B"}, {"'2'", "C"},
    };
    // A negative index gives the first member, 1.9 is cut to 1 and gives B, and the string '2' is
    // converted and gives C.
    for (const auto &c : cases)
        EXPECT_EQ(RunOne(std::string("local h = group.getSubObjectAt ( tagged ( 'Group' ), ") + c.index +
                         " )\ntrace ( handleKind ( h ), tagOf ( h ) )"),
                  std::string("2 ") + c.member)
            << c.index;
    // Two calls give two handles on the same member.
    EXPECT_EQ(RunOne("local g = tagged ( 'Group' )\n"
                     "local a, b = group.getSubObjectAt ( g, 0 ), group.getSubObjectAt ( g, 0 )\n"
                     "trace ( a ~= b, tagOf ( a ), tagOf ( b ) )"),
              "true A A");
}

TEST_F(AIScriptAPI_GroupTest, PastTheMembersAndNonGroupsGiveNothing)
{
    // Index 3 is one past the last member, and 1e10 does not fit in 32 bits. Both must give nil,
    // not a member reached by wrapping.
    const char *const calls[] = {
        "group.getSubObjectAt ( tagged ( 'Group' ), 3 )",
        "group.getSubObjectAt ( tagged ( 'Group' ), 1e10 )",
        "group.getSubObjectAt ( tagged ( 'Plain' ), 0 )",
        "group.getSubObjectAt ( nil, 0 )",
        "group.getSubObjectAt ( testPackage.handle ( 3 ), 0 )",
        "group.getSubObjectAt ( testPackage, 0 )",
    };
    for (const char *call : calls)
        EXPECT_EQ(RunOne(std::string("trace ( ") + call + " )"), "nil") << call;
    // The count answers 0 for a bad argument where getSubObjectAt answers nil, so a loop up to the
    // count simply does not run.
    EXPECT_EQ(
        RunOne("trace ( group.getSubObjectCount ( tagged ( 'Plain' ) ), group.getSubObjectCount ( nil ), "
               "group.getSubObjectCount ( testPackage.handle ( 5 ) ) )"),
        "0 0 0");
}
