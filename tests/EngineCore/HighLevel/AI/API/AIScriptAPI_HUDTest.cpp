// The script package "hud": a template instantiated on a user's tree under a prefix, the
// refusals (no user, no prefix, no template), and the instance destroyed by its prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace
{
class AIScriptAPI_HUDTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        AIModel *model = NewModel("Api");
        AddHandler(model, "onRun",
                   "local uses = { hud.newTemplateInstance, hud.destroyTemplateInstance }\n"
                   "assert ( loadstring ( code ) ) ( )",
                   0, "code");
        Install(model);
        model->Release();
        // The template "menu" with one label "title".
        ASSERT_TRUE(WriteData("Resources/HUD/keep", ""));
        Resource *resource = nullptr;
        ASSERT_TRUE(HUDTemplate::Create(&resource));
        HUDTemplate *menu = static_cast<HUDTemplate *>(resource);
        menu->SetName(String("menu"));
        ASSERT_NE(menu->CreateComponent(String("title"), kHUDComponentLabel), nullptr);
        ASSERT_TRUE(menu->Save());
        menu->Release();
    }
    std::string Call(const std::string &arguments)
    {
        const std::vector<std::string> lines =
            Run(userInstance, "trace ( tostring ( hud.newTemplateInstance ( " + arguments + " ) ) )");
        return lines.empty() ? "" : lines[0];
    }
};
} // namespace

TEST_F(AIScriptAPI_HUDTest, TemplatesAreInstantiatedUnderAPrefixAndDestroyedByIt)
{
    HUDTree *tree = user->GetHUDTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Call("this.getUser ( ), 'menu', nil"), "false") << "no prefix";
    EXPECT_EQ(Call("nil, 'menu', 'm'"), "false") << "no user, no fallback";
    EXPECT_EQ(Call("this.getUser ( ), '', 'm'"), "false");
    EXPECT_EQ(Call("this.getUser ( ), 'missing', 'm'"), "false");
    EXPECT_EQ(tree->GetComponentCount(), 0u);
    EXPECT_EQ(Call("this.getUser ( ), 'menu', 'm'"), "true");
    EXPECT_NE(tree->GetComponent("m.title"), nullptr);
    Run(userInstance, "hud.destroyTemplateInstance ( this.getUser ( ), 'm' )");
    EXPECT_EQ(tree->GetComponent("m.title"), nullptr);
}
