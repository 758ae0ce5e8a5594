// The resources a HUD template names: each once, in the record slots' order, filtered by type
// and by the modified flag.
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
// Checks the list of resources that a HUD template gathers from the slots of its components. The
// fixture creates named resources through the kernel's factory and remembers each one for the
// teardown. The test fills the slots of two components in a mixed order, asks for the list
// unfiltered, by type and by modified flag, and compares the results as plain strings.
class HUDTemplateReferencesTest : public KernelFixture
{
  protected:
    // The references taken by Make go back while the kernel still exists, so the base teardown
    // comes last.
    void TearDown() override
    {
        for (Resource *r : made)
            r->Release();
        KernelFixture::TearDown();
    }
    Resource *Make(u32 type, const char *name)
    {
        Resource *r = kernel->GetResourceFactory()->CreateResource(type, String(name));
        EXPECT_NE(r, nullptr);
        made.push_back(r);
        return r;
    }
    // Joins the numeric type and the name of each entry, so a texture "bg" reads "1:bg" and one
    // comparison covers type, name, order and count.
    static std::vector<std::string> Names(const ResourceReferenceList &list)
    {
        std::vector<std::string> names;
        for (u32 i = 0; i < list.count; ++i)
            names.push_back(std::to_string(list.items[i].type) + ":" + list.items[i].name.GetBuffer());
        return names;
    }
    std::vector<Resource *> made;
};

TEST_F(HUDTemplateReferencesTest, ResourcesAreListedOnceInSlotOrder)
{
    Resource *created = nullptr;
    ASSERT_TRUE(HUDTemplate::Create(&created));
    HUDTemplate *t = static_cast<HUDTemplate *>(created);
    Resource *background = Make(kResourceTexture, "bg");
    Resource *font = Make(kResourceFont, "font");
    Resource *thumbTop = Make(kResourceTexture, "thumbTop");
    Resource *bottomArrow = Make(kResourceTexture, "bottomArrow");
    Resource *map = Make(kResourceRenderMap, "map");
    HUDTemplateComponent *list = t->CreateComponent(String("list"), kHUDComponentList);
    // Slots in listing order: the background, the font, ..., the bottom arrow before the
    // thumb top.
    list->SetResource(kHUDTemplateScrollBarFirst + HUDTemplate::kScrollBarSlotOfFileIndex[5], thumbTop);
    // File index 5 was filled before index 1, and the font and background follow both, so the
    // expected order cannot come from the order of the calls.
    list->SetResource(kHUDTemplateScrollBarFirst + HUDTemplate::kScrollBarSlotOfFileIndex[1], bottomArrow);
    list->SetResource(kHUDTemplateFont, font);
    list->SetResource(kHUDTemplateBackgroundImage, background);
    HUDTemplateComponent *other = t->CreateComponent(String("zzzzz"), kHUDComponentRenderMap);
    // The same texture sits in both components: six filled slots must give five entries.
    other->SetResource(kHUDTemplateBackgroundImage, background);
    other->SetResource(kHUDTemplateRenderMap, map);

    ResourceReferenceList all;
    EXPECT_TRUE(t->ListReferencedResources(Resource::kAllTypes, all, false));
    EXPECT_EQ(Names(all),
              (std::vector<std::string>{"1:bg", "4:font", "1:bottomArrow", "1:thumbTop", "22:map"}));
    ResourceReferenceList textures;
    t->ListReferencedResources(kResourceTexture, textures, false);
    EXPECT_EQ(Names(textures), (std::vector<std::string>{"1:bg", "1:bottomArrow", "1:thumbTop"}));
    // Only modified: none of them is.
    for (Resource *r : made)
        r->SetModified(false);
    ResourceReferenceList modified;
    // When nothing matches, the call returns false and the list stays empty.
    EXPECT_FALSE(t->ListReferencedResources(Resource::kAllTypes, modified, true));
    EXPECT_EQ(modified.count, 0u);
    t->Release();
}
} // namespace
