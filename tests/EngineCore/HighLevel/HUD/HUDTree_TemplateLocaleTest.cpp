// Template command texts read their numbers as the template wrote them, with a '.' before
// the decimals, whatever the process locale says.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/KernelFixture.h"

namespace
{
// A locale that writes decimals with a comma, current for the test's time.
class CommaLocale
{
  public:
    CommaLocale()
    {
        const char *current = std::setlocale(LC_ALL, nullptr);
        saved = current ? current : "C";
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"})
        {
            if (std::setlocale(LC_ALL, name) && std::strtod("2,5", nullptr) == 2.5)
            {
                active = name;
                return;
            }
        }
        std::setlocale(LC_ALL, saved.c_str());
    }
    ~CommaLocale() { std::setlocale(LC_ALL, saved.c_str()); }
    const char *Active() const { return active; }

  private:
    std::string saved;
    const char *active = nullptr;
};

void AppendFloat(std::vector<u8> &out, f32 value)
{
    u8 bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

TEST(HUDTreeTemplateLocaleTest, NumbersAreReadWithAPointWhateverTheProcessLocale)
{
    Resource *resource = nullptr;
    ASSERT_TRUE(HUDTemplate::Create(&resource));
    HUDTemplate *hudTemplate = static_cast<HUDTemplate *>(resource);
    HUDTemplateAction *record = hudTemplate->CreateAction(String("go"));
    ASSERT_NE(record, nullptr);
    // Both number types; a comma ends the number as it does in the C locale.
    const std::string text = "<2><1,4>2.5z<7,6>-0.125<1,3>2,5<7,7>1.5e+01";
    String command;
    command.AppendBytes(u32(text.size()), text.data());
    record->commands.Add(command);

    CommaLocale locale;
    if (!locale.Active())
    {
        hudTemplate->Release();
        GTEST_SKIP() << "no locale with a decimal comma is installed (locale -a lists none of de_DE or "
                        "fr_FR); generating one needs root and locale data";
    }
    HUDTree tree;
    LogCapture log;
    ASSERT_TRUE(tree.InstantiateTemplate(hudTemplate, "a")) << locale.Active();
    HUDAction *go = tree.GetAction("a.go");
    ASSERT_NE(go, nullptr);
    std::vector<u8> expected = {2};
    for (const f32 value : {2.5f, -0.125f, 2.0f, 15.0f})
    {
        expected.push_back(8);
        AppendFloat(expected, value);
    }
    expected.push_back(255);
    const HUDActionStream &stream = go->commandStream;
    EXPECT_EQ(std::vector<u8>(stream.GetData(), stream.GetData() + stream.GetSize()), expected)
        << locale.Active();
    hudTemplate->Release();
}
} // namespace
