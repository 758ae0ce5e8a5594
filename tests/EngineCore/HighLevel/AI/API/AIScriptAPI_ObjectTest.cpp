// The script package "object": the translation read in each space (any other space value
// acting as local, a negative one as global), moves and sets that flag the transform, and
// handles that name no object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"

namespace
{
// Each test hands its Lua text to the handler installed in SetUp and compares the lines it traced.
// The object starts at 1, 2, 3 with its transform already updated, so a test need only clear the
// flag it wants to watch.
class AIScriptAPI_ObjectTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        AIModel *model = NewModel("Api");
        // The handler compiles whatever arrives in its parameter, so one model serves all the
        // scripts here. loadstring returns nil and a message on a syntax error, and assert turns
        // that into a Lua error.
        AddHandler(model, "onRun",
                   "local uses = { object.getTranslation, object.setTranslation, object.translate, "
                   "object.kGlobalSpace, object.kParentSpace, object.kLocalSpace }\n"
                   "assert ( loadstring ( code ) ) ( )",
                   0, "code");
        Install(model);
        model->Release();
        object->transform.SetTranslation({1.0f, 2.0f, 3.0f}, Transform::kParentSpace);
        object->UpdateTransforms(true);
    }
    std::string Traced1(const std::string &code)
    {
        // Only the first traced line counts. With no trace at all the empty string makes the
        // comparison fail, where lines[0] would read past the end.
        const std::vector<std::string> lines = Run(objectInstance, code);
        return lines.empty() ? "" : lines[0];
    }
};
} // namespace

TEST_F(AIScriptAPI_ObjectTest, TranslationInEachSpace)
{
    // Global and parent answers coincide for this object, so the rows -1 and nil show only that
    // the space was not taken as local.
    const struct
    {
        const char *space;
        const char *traced;
    } cases[] = {
        {"object.kGlobalSpace", "1 2 3"},
        {"object.kParentSpace", "1 2 3"},
        {"object.kLocalSpace", "0 0 0"},
        {"-1", "1 2 3"},
        {"7", "0 0 0"},
        {"nil", "1 2 3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            Traced1(std::string("trace ( object.getTranslation ( this.getObject ( ), ") + c.space + " ) )"),
            c.traced)
            << c.space;
    EXPECT_EQ(Traced1("trace ( object.kGlobalSpace, object.kParentSpace, object.kLocalSpace )"), "0 1 2");
}

TEST_F(AIScriptAPI_ObjectTest, MovesChangeTheTransformAndFlagIt)
{
    // Cleared first, or a flag left over from SetUp would satisfy the check after translate.
    object->state &= ~Object::kStateBoundsDirty;
    // The offset is added to 1, 2, 3: 1 + 0.5, 2 + 0 and 3 - 1.
    Run(objectInstance, "object.translate ( this.getObject ( ), 0.5, 0, -1, object.kGlobalSpace )");
    EXPECT_EQ(Traced1("trace ( object.getTranslation ( this.getObject ( ), object.kGlobalSpace ) )"),
              "1.5 2 2");
    EXPECT_NE(object->state & Object::kStateBoundsDirty, 0u);
    Run(objectInstance, "object.setTranslation ( this.getObject ( ), 4, 5, 6, object.kParentSpace )");
    EXPECT_EQ(Traced1("trace ( object.getTranslation ( this.getObject ( ), object.kGlobalSpace ) )"),
              "4 5 6");

    // A handle that names no object reads zeros and changes nothing.
    EXPECT_EQ(Traced1("trace ( object.getTranslation ( nil, 0 ) )"), "0 0 0");
    EXPECT_EQ(Traced1("trace ( object.getTranslation ( 12345, 0 ) )"), "0 0 0");
    // x must still be 4 from the set above; if either call got through it would be 9, 13 or 18.
    Run(objectInstance, "object.setTranslation ( nil, 9, 9, 9, 0 ) object.translate ( 'x', 9, 9, 9, 0 )");
    EXPECT_EQ(object->transform.translation.x, 4.0f);
}
