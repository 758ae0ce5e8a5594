// The native callbacks of the application package that ask about resources by name: a texture
// on disk that was never loaded stays unloaded when asked about, the property query loads it
// and gives its reference back at once, and both beside their script twins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// The texture "Crate" of 2 x 2 pixels in the data path's texture folder, which nobody loaded.
class NativeApplicationResourcesTest : public HeadlessDevice<QelTestPluginFixture>
{
  protected:
    // Puts a real image file where the kernel looks for textures but loads nothing, so that any
    // texture found later was loaded by the call under test.
    void SetUp() override
    {
        HeadlessDevice<QelTestPluginFixture>::SetUp();
        // A fatal assertion inside the base SetUp only leaves that function, so it is checked here
        // before the kernel is used.
        ASSERT_FALSE(HasFatalFailure());
        RegisterPackages({AIScriptAPI::GetApplicationPackage()});
        factory = kernel->GetResourceFactory();
        // The empty file brings the folder into being before SaveTGA writes into it.
        ASSERT_TRUE(WriteData("Resources/Textures/folder", ""));
        // 2 x 2 pixels of 3 bytes make 12 bytes, all of one grey.
        const std::vector<u8> pixels(2 * 2 * 3, 0x80);
        ASSERT_TRUE(ImageUtils::SaveTGA(Data("Resources/Textures/Crate.tga").c_str(), 2, 2, 3, pixels.data(),
                                        false, false));
    }
    // Looks among the resources already in the factory; it neither loads the file nor takes a
    // reference, so asking does not disturb what is measured.
    bool Loaded() const { return factory->FindResource(kResourceTexture, String("Crate")) != nullptr; }

    ResourceFactory *factory = nullptr;
};

TEST_F(NativeApplicationResourcesTest, QueriesLoadNothingTheyKeep)
{
    // Taken before the first call, to show later that the queries left no texture behind, whatever
    // its name.
    const u32 textures = factory->GetResourceCount(kResourceTexture);
    EXPECT_EQ(
        Call(kNativeAPI_application_isResourceLoaded, {NativeText("Crate"), NativeNumber(kResourceTexture)}),
        "b0");
    EXPECT_FALSE(Loaded()) << "asking does not load";
    // Twelve queries, and nil for each. Those with type 1, the texture type, are the ones that can
    // find the file and load it, so they are what the check after the loop is about.
    for (const f32 type : {0.0f, 1.0f, 2.0f, 25.0f})
        for (const f32 property : {0.0f, 1.0f, 7.0f})
            EXPECT_EQ(Call(kNativeAPI_application_getResourceProperty,
                           {NativeText("Crate"), NativeNumber(type), NativeNumber(property)}),
                      "nil")
                << type << " " << property;
    EXPECT_FALSE(Loaded()) << "the property query's reference is given back";
    EXPECT_EQ(factory->GetResourceCount(kResourceTexture), textures);

    // Held by someone: found, and the property query leaves its count of references.
    Resource *crate = factory->GetResource(kResourceTexture, String("Crate"));
    ASSERT_NE(crate, nullptr);
    // The count is kept as a starting value and not compared with a fixed number, so the test does
    // not depend on how many references the factory itself holds.
    const u32 references = crate->GetRefCount();
    EXPECT_EQ(Call(kNativeAPI_application_getResourceProperty,
                   {NativeText("Crate"), NativeNumber(kResourceTexture), NativeNumber(0)}),
              "nil");
    EXPECT_EQ(crate->GetRefCount(), references);
    struct Case
    {
        QelX::AIVariable name, type;
        const char *loaded;
    };
    // The texture is loaded by now, so each "b0" comes from the arguments: another type, another
    // name, or a name that is not text. The type given as the text "1" is read as the number 1.
    const Case cases[] = {
        {NativeText("Crate"), NativeNumber(kResourceTexture), "b1"},
        {NativeText("Crate"), NativeText("1"), "b1"},
        {NativeText("Crate"), NativeNumber(2), "b0"},
        {NativeText("crate2"), NativeNumber(kResourceTexture), "b0"},
        {NativeNil(), NativeNumber(kResourceTexture), "b0"},
        {NativeBoolean(true), NativeNumber(kResourceTexture), "b0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Call(kNativeAPI_application_isResourceLoaded, {c.name, c.type}), c.loaded)
            << NativeDescribe(c.name) << " " << NativeDescribe(c.type);

    // "Absent" has no file behind it, so that row compares the two sides when the load itself
    // fails.
    const NativeTwinCase twins[] = {
        {"application.isResourceLoaded", kNativeAPI_application_isResourceLoaded, "'Crate', 1"},
        {"application.isResourceLoaded", kNativeAPI_application_isResourceLoaded, "'Crate', 3"},
        {"application.isResourceLoaded", kNativeAPI_application_isResourceLoaded, "nil, 1"},
        {"application.getResourceProperty", kNativeAPI_application_getResourceProperty, "'Crate', 1, 0"},
        {"application.getResourceProperty", kNativeAPI_application_getResourceProperty, "'Absent', 1, 0"},
    };
    for (const NativeTwinCase &c : twins)
    {
        // The generated script calls the callback and its twin, which gives one traced line for
        // each.
        const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
    // Checked again after the scripts, since a reference kept by either side would show here.
    EXPECT_EQ(crate->GetRefCount(), references);
    // Gives back the reference that GetResource took.
    crate->Release();
}
