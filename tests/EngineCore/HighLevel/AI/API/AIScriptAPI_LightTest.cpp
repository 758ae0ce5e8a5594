// The script package "light": colours clamped to bytes and read back, the active flag and
// the clip mask bits, and the neutral results for objects without a light and for handles
// that name no object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ObjectScriptFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"

namespace
{
// Drives the light functions from Lua and checks each result twice where it can: the text the
// script traces, and the field left in the native light attributes. The setup registers the
// package and gives the fixture's object a light, so scripts reach through the handle h the same
// attributes that the tests read and write through a pointer. Statements within a test build on
// the state left by earlier ones, so their order matters.
class AIScriptAPI_LightTest : public ObjectScriptFixture
{
  protected:
    void SetUp() override
    {
        ObjectScriptFixture::SetUp();
        SetUpPackages({AIScriptAPI::GetLightPackage()});
        // The attributes must exist before the pointer below is fetched.
        ASSERT_TRUE(object->CreateAttributes(Object::kAttributeLight, false));
        light = static_cast<ObjectLightAttributes *>(object->GetAttribute(Object::kKindLight));
        ASSERT_NE(light, nullptr);
    }
    ObjectLightAttributes *light = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_LightTest, ColourComponentsBecomeClampedBytesWithAnOpaqueAlpha)
{
    const struct
    {
        // Red is the top byte and alpha the lowest. Components are scaled by 255 and cut, not
        // rounded: 0.5 gives 127.5, stored as 0x7F and read back as 127/255 = 0.498039. NaN stores
        // 0.
        const char *components;
        u32 stored;
        const char *read;
    } cases[] = {
        {"1, 0.5, 2", 0xFF7FFFFFu, "1 0.498039 1"},
        {"-0.2, 0, 0", 0x000000FFu, "0 0 0"},
        {"200, 0/0, 0.0039", 0xFF0000FFu, "1 0 0"},
        {"0.1, 0.2, 0.3", 0x19334CFFu, "0.0980392 0.2 0.298039"},
    };
    for (const auto &c : cases)
    {
        // Starting from alpha 0 shows that the setter writes the opaque alpha itself.
        light->color = 0x12345600u;
        EXPECT_EQ(
            RunOne(std::string("light.setColor ( h, ") + c.components + " ) trace ( light.getColor ( h ) )"),
            c.read)
            << c.components;
        EXPECT_EQ(light->color, c.stored) << c.components;
    }
}

TEST_F(AIScriptAPI_LightTest, TypeFlagsAndClipMaskBits)
{
    // A new light has type 0, which matches neither constant.
    EXPECT_EQ(RunOne("trace ( light.getType ( h ), light.kTypePoint, light.kTypeDirectional )"), "0 1 2");
    light->type = ObjectLightAttributes::kTypeDirectional;
    light->flags = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive;
    EXPECT_EQ(RunOne("trace ( light.getType ( h ), light.isDynamic ( h ), light.isActive ( h ) )"),
              "2 true true");
    // Switching off clears only the active flag.
    EXPECT_EQ(RunOne("light.setActive ( h, false ) trace ( light.isDynamic ( h ), light.isActive ( h ) )"),
              "true false");
    EXPECT_EQ(light->flags, u32(ObjectLightAttributes::kFlagDynamic));
    // The number 1 counts as true.
    EXPECT_EQ(RunOne("light.setActive ( h, 1 ) trace ( light.isActive ( h ) )"), "true");

    // A new light has bit 0; bits from 16 on are never set and read false, and the low 8
    // bits of the number are the bit (256 is bit 0).
    EXPECT_EQ(RunOne("trace ( light.getClipMaskBit ( h, 0 ), light.getClipMaskBit ( h, 3 ) )"), "true false");
    // Bit 16 is ignored and 15.9 is cut to 15, so bits 0, 3 and 15 give 0x8009.
    EXPECT_EQ(RunOne("light.setClipMaskBit ( h, 3, true ) light.setClipMaskBit ( h, 16, true ) "
                     "light.setClipMaskBit ( h, 15.9, true ) trace ( light.getClipMaskBit ( h, 3 ) )"),
              "true");
    EXPECT_EQ(light->clipMaskBits, 0x8009u);
    light->clipMaskBits = 0xFFFF;
    // Bit -3 reads as bit 0; wrapped to 253 it would read false.
    EXPECT_EQ(RunOne("trace ( light.getClipMaskBit ( h, 16 ), light.getClipMaskBit ( h, 255 ), "
                     "light.getClipMaskBit ( h, 256 ), light.getClipMaskBit ( h, -3 ) )"),
              "false false true true");
    // 256 clears bit 0, then NaN, taken as 0, sets it again.
    EXPECT_EQ(RunOne("light.setClipMaskBit ( h, 256, false ) light.setClipMaskBit ( h, 0/0, 1 ) "
                     "trace ( light.getClipMaskBit ( h, 0 ) )"),
              "true");
    // 260 keeps 4 in its low 8 bits and nil counts as false, so 0xFFFF loses 0x10.
    EXPECT_EQ(RunOne("light.setClipMaskBit ( h, 260, nil ) trace ( light.getClipMaskBit ( h, 4 ) )"),
              "false");
    EXPECT_EQ(light->clipMaskBits, 0xFFEFu);
}

TEST_F(AIScriptAPI_LightTest, ObjectsWithoutALightAndOtherHandlesGiveNeutralResults)
{
    // getColor comes last in its trace because Lua keeps all the results of only the last call in
    // an argument list.
    const std::string reads = "trace ( light.getType ( h ), light.isDynamic ( h ), light.isActive ( h ), "
                              "light.getColor ( h ) ) trace ( light.getClipMaskBit ( h, 0 ) ) "
                              "light.setActive ( h, true ) light.setColor ( h, 0, 0, 0 ) "
                              "light.setClipMaskBit ( h, 1, true )";
    const char *const handles[] = {"nil", "12345", "this.getUser ( )", "testPackage.handle ( 11 )",
                                   "testPackage.handle ( 5 )"};
    for (const char *handle : handles)
    {
        const std::vector<std::string> traced =
            Run(objectInstance, std::string("local h = ") + handle + " " + reads);
        EXPECT_EQ(traced, (std::vector<std::string>{"nil false false 0 0 0", "false"})) << handle;
    }
    // The setters above left the fixture's own light at its initial values.
    EXPECT_EQ(light->color, 0xFFFFFFFFu);
    EXPECT_EQ(light->flags, 0u);
    EXPECT_EQ(light->clipMaskBits, 0x0001u);

    // The light bit alone, or the attribute alone, is not a light.
    object->DestroyAttributes(Object::kAttributeLight, false);
    // Only script results are checked here, as the light pointer's attributes have been destroyed.
    EXPECT_EQ(RunOne("trace ( light.getType ( h ), light.isActive ( h ), light.getColor ( h ) )"),
              "nil false 0 0 0");
}
