// The native callbacks of the log package: the line the shared builder makes of a plug-in's
// values (numbers, booleans, strings cut among others, handles of objects and scenes, handles
// that name nothing), a single string written whole, the buffer's end, and the same lines as
// the script twins write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

class NativeLogTest : public QelTestPluginFixture
{
  protected:
    // The scripting channel's lines after one call of the callback with the values.
    std::vector<std::string> Lines(NativeAPIIdentifier identifier,
                                   const std::vector<QelX::AIVariable> &values)
    {
        log.Clear();
        Call(identifier, values);
        return Logged();
    }
};

TEST_F(NativeLogTest, TheLineOfThePluginsValues)
{
    Object *target = NewObject();
    target->SetID(0x80000123u);
    Scene *scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
    ASSERT_NE(scene, nullptr);
    scene->name = String("Arena");
    const QelX::AIVariable objectHandle = NativeHandle(engine->CreateHandle(kAIHandleObject, target, false));
    const QelX::AIVariable sceneHandle = NativeHandle(engine->CreateHandle(kAIHandleScene, scene, false));
    const QelX::AIVariable unresolved = NativeHandle(engine->GetHandles().count + 9);
    const std::string s3000(3000, 'w'), s600(600, 'x'), s2000(2000, 'y');
    char nullText[32];
    std::snprintf(nullText, sizeof nullText, "%p", static_cast<void *>(nullptr));
    struct Case
    {
        std::vector<QelX::AIVariable> values;
        std::string line;
    };
    const Case cases[] = {
        {{NativeText("a"), NativeNumber(1.5f), NativeBoolean(true)}, "a1.5true"},
        {{NativeText(s3000.c_str())}, s3000},
        {{NativeText(s600.c_str()), NativeNumber(1)}, std::string(512, 'x') + "1"},
        {{objectHandle}, "0x80000123"},
        {{sceneHandle, NativeNil(), NativeBoolean(false)}, "Arenanilfalse"},
        {{unresolved}, nullText},
        {{}, ""},
        {{NativeText(nullptr)}, ""},
        // Four strings of 512 after 2,000 characters: the line ends at its buffer's 2,047.
        {{NativeText(s2000.c_str()), NativeText(s2000.c_str()), NativeText(s2000.c_str()),
          NativeText(s2000.c_str()), NativeText(s2000.c_str())},
         std::string(2047, 'y')},
    };
    for (const Case &c : cases)
    {
        const std::vector<std::string> lines = Lines(kNativeAPI_log_message, c.values);
        ASSERT_EQ(lines.size(), 1u) << c.line.substr(0, 40);
        EXPECT_EQ(lines[0], c.line) << c.values.size();
    }
    log.Clear();
    Call(kNativeAPI_log_error, {NativeText("e"), NativeNumber(2)});
    EXPECT_TRUE(log.Logged(kLogScripting, "e2"));
    EXPECT_FALSE(log.errors.empty());
    scene->Release();
}

TEST_F(NativeLogTest, TwinsWriteTheSameLines)
{
    const std::string q700 = "'" + std::string(700, 'q') + "', 1", q3000 = "'" + std::string(3000, 'q') + "'";
    for (const std::string &arguments : {std::string("'a', 1.5, true"), std::string("this.getObject ( )"),
                                         std::string("this.getObject ( ), nil, 3, 'x'"), q700, q3000,
                                         std::string(""), std::string("nil"), std::string("false, -0.25")})
    {
        log.Clear();
        Run(objectInstance,
            "qeltest.call ( " + std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_log_message)) +
                (arguments.empty() ? "" : ", ") + arguments + " ) log.message ( " + arguments + " )");
        const std::vector<std::string> lines = Logged();
        ASSERT_EQ(lines.size(), 2u) << arguments.substr(0, 40);
        EXPECT_EQ(lines[0], lines[1]) << arguments.substr(0, 40);
    }
}

// log.warning writes its line through the same builder as a warning on the scripting channel:
// a single string whole at any length, nil and numbers as text, the pieces joined, objects by
// ID and scenes by name; and the same warnings as its script twin.
TEST_F(NativeLogTest, WarningsAreLinesOfTheSameBuilder)
{
    Object *target = NewObject();
    target->SetID(0x00ABCDEFu);
    Scene *scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
    ASSERT_NE(scene, nullptr);
    scene->name = String("Hall");
    const std::string s2500(2500, 'v');
    struct Case
    {
        std::vector<QelX::AIVariable> values;
        std::string line;
    };
    const Case cases[] = {
        {{NativeText(s2500.c_str())}, s2500},
        {{NativeNumber(3)}, "3"},
        {{NativeNil()}, "nil"},
        {{NativeText("speed "), NativeNumber(1.5f), NativeText(" ok "), NativeBoolean(true)},
         "speed 1.5 ok true"},
        {{NativeHandle(engine->CreateHandle(kAIHandleObject, target, false))}, "0x00abcdef"},
        {{NativeHandle(engine->CreateHandle(kAIHandleScene, scene, false))}, "Hall"},
    };
    for (const Case &c : cases)
    {
        log.Clear();
        Call(kNativeAPI_log_warning, c.values);
        ASSERT_EQ(log.warnings.size(), 1u) << c.line.substr(0, 40);
        EXPECT_EQ(log.warnings[0], c.line);
        EXPECT_TRUE(log.Logged(kLogScripting, c.line)) << c.line.substr(0, 40);
    }
    scene->Release();

    const std::string slot = std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_log_warning));
    for (const std::string &arguments : {std::string("'w', 2.25, false"), std::string("this.getObject ( )"),
                                         "'" + std::string(2100, 'q') + "'", std::string("nil")})
    {
        log.Clear();
        Run(objectInstance,
            "qeltest.call ( " + slot + ", " + arguments + " ) log.warning ( " + arguments + " )");
        ASSERT_EQ(log.warnings.size(), 2u) << arguments.substr(0, 40);
        EXPECT_EQ(log.warnings[0], log.warnings[1]) << arguments.substr(0, 40);
    }
}
