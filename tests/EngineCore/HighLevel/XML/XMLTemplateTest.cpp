// XMLTemplate: its file under the data path, loading, reloading, saving, and documents
// built from it through the resource factory.
#include "EngineCore/HighLevel/XML/XMLTemplate.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/TestLayers.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
// The log callbacks are lambdas without captures and cannot reach the fixture's members, so they
// store their text here.
std::string lastWarning;
std::string lastError;

// A data path in a fresh folder with the template folders made, for one test.
class XMLTemplateTest : public ::testing::Test
{
  protected:
    // A fatal failure here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        InstallTestLayers(*Kernel::GetInstance());
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        Kernel::GetInstance()->SetDataPath(String(dir.Path().c_str()));
        // mkdir makes one level at a time, so each parent stands before its children in the list.
        for (const char *folder : {"Resources", "Resources/XML", "UI", "UI/Resources", "UI/Resources/XML"})
            mkdir((dir / folder).c_str(), 0755);
        lastWarning.clear();
        Log::SetWarningCallback([](u32, const char *text) { lastWarning = text; });
    }
    // Removing the callback keeps later tests from writing into lastWarning.
    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        Kernel::GetInstance()->Shutdown();
    }

    // The caller gets the template with one reference and has to Release it.
    XMLTemplate *Make(const char *name)
    {
        XMLTemplate *resource = nullptr;
        EXPECT_TRUE(XMLTemplate::Create(resource));
        resource->SetName(String(name));
        return resource;
    }

    TestTempDir dir;
};
} // namespace

TEST_F(XMLTemplateTest, NewTemplatesAreSavableAndEmpty)
{
    XMLTemplate *resource = Make("menu");
    EXPECT_EQ(resource->GetType(), 6u);
    EXPECT_EQ(resource->GetRefCount(), 1u);
    EXPECT_EQ(resource->GetFlags(), (u32)Resource::kFlagSavable);
    EXPECT_TRUE(resource->GetText().IsEmpty());
    resource->Release();

    // Starts as a non-null pointer that must not be followed, so the null check below proves that
    // a failed Create writes its output.
    XMLTemplate *none = reinterpret_cast<XMLTemplate *>(1);
    Memory::FailNextAllocations(1);
    Log::SetErrorCallback([](u32, const char *text) { lastError = text; });
    EXPECT_FALSE(XMLTemplate::Create(none));
    Log::SetErrorCallback(nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(lastError, "Not enough memory to allocate XMLTemplate");
}

TEST_F(XMLTemplateTest, LoadReadsUnderTheNamesFolder)
{
    // Both files have the same base name but different texts, which shows the folder each name
    // leads to: the part before the slash goes in front of Resources/XML, so UI/menu is read from
    // UI/Resources/XML/menu.xml.
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "UI/Resources/XML/menu.xml", "<ui/>"));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "Resources/XML/menu.xml", "<plain/>"));
    XMLTemplate *nested = Make("UI/menu");
    XMLTemplate *plain = Make("menu");
    EXPECT_TRUE(nested->Load());
    EXPECT_TRUE(plain->Load());
    EXPECT_STREQ(nested->GetText().GetBuffer(), "<ui/>");
    EXPECT_STREQ(plain->GetText().GetBuffer(), "<plain/>");

    // A missing file loads with an empty text.
    XMLTemplate *missing = Make("nothing");
    EXPECT_TRUE(missing->Load());
    EXPECT_TRUE(missing->GetText().IsEmpty());

    // Reload takes the file's new text, or none when it is gone.
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "Resources/XML/menu.xml", "<changed/>"));
    EXPECT_TRUE(plain->Reload());
    EXPECT_STREQ(plain->GetText().GetBuffer(), "<changed/>");
    ASSERT_EQ(std::remove((dir / "Resources/XML/menu.xml").c_str()), 0);
    EXPECT_TRUE(plain->Reload());
    EXPECT_TRUE(plain->GetText().IsEmpty());
    nested->Release();
    plain->Release();
    missing->Release();
}

TEST_F(XMLTemplateTest, SaveWritesWhereLoadReads)
{
    for (const char *name : {"menu", "UI/menu"})
    {
        XMLTemplate *resource = Make(name);
        // The tab and the CR LF pairs show that the text is written and read back byte for byte,
        // with no line end conversion.
        const char *text = "<menu>\r\n\t<item name=\"x\"/>\r\n</menu>";
        EXPECT_TRUE(resource->SetText(String(text)));
        // SetText marks the template as modified and only a successful Save takes the mark away;
        // SaveRefusals checks that a failed write leaves it.
        EXPECT_TRUE(resource->IsModified());
        EXPECT_TRUE(resource->Save());
        EXPECT_FALSE(resource->IsModified());
        std::string folder = std::string(name) == "menu" ? "" : "UI/";
        EXPECT_EQ(TestTempDir::ReadFile(dir / (folder + "Resources/XML/menu.xml")), text);
        XMLTemplate *again = Make(name);
        EXPECT_TRUE(again->Load());
        EXPECT_STREQ(again->GetText().GetBuffer(), text);
        again->Release();
        resource->Release();
    }
    // Nothing of UI/menu went under the top resources folder.
    EXPECT_EQ(TestTempDir::ReadFile(dir / "Resources/XML/UI/menu.xml"), "");
}

TEST_F(XMLTemplateTest, SaveRefusals)
{
    XMLTemplate *unnamed = Make("");
    EXPECT_FALSE(unnamed->Save());
    EXPECT_EQ(lastWarning, "Could not save XMLTemplate ''");
    unnamed->Release();

    XMLTemplate *locked = Make("locked");
    // Templates are created savable, so the flag has to be cleared to reach this refusal. The name
    // is valid, unlike in the case above.
    locked->SetFlag(Resource::kFlagSavable, false);
    EXPECT_FALSE(locked->Save());
    EXPECT_EQ(lastWarning, "Could not save XMLTemplate 'locked'");
    locked->Release();

    // The folder is missing: the write fails and says so.
    XMLTemplate *lost = Make("Nowhere/menu");
    lost->SetText(String("<a/>"));
    EXPECT_FALSE(lost->Save());
    EXPECT_EQ(lastWarning, "Could not save XMLTemplate 'Nowhere/menu'");
    // The mark stays after the failed write, so the text still counts as unsaved.
    EXPECT_TRUE(lost->IsModified());
    lost->Release();
}

// Uses TEST without the fixture, so no Kernel is initialised here and there is no resource factory
// to ask.
TEST(XMLTemplate, WithoutAFactoryNothingIsReadOrWritten)
{
    ASSERT_EQ(Kernel::GetInstance()->GetResourceFactory(), nullptr);
    XMLTemplate *resource = nullptr;
    ASSERT_TRUE(XMLTemplate::Create(resource));
    resource->SetName(String("menu"));
    resource->SetText(String("<a/>"));
    // Load reports success but leaves the text alone, unlike a missing file under a working
    // factory, which gives an empty text. Save fails in the same state.
    EXPECT_TRUE(resource->Load());
    EXPECT_STREQ(resource->GetText().GetBuffer(), "<a/>");
    EXPECT_FALSE(resource->Save());
    resource->Release();
}

// Follows one template's reference count from the factory through an XMLObject to its final
// release. Each GetResource adds a reference that the test must give back.
TEST_F(XMLTemplateTest, DocumentsFromTemplatesThroughTheFactory)
{
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "Resources/XML/menu.xml", "<menu><item/></menu>"));
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    String name("menu");
    Resource *resource = factory->GetResource(kResourceXMLTemplate, name);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetFlags() & (Resource::kFlagLoaded | Resource::kFlagNamed),
              (u32)(Resource::kFlagLoaded | Resource::kFlagNamed));
    // FindResource adds no reference: the count is 2 after the two GetResource calls, although
    // this lookup stands between them.
    EXPECT_EQ(factory->FindResource(kResourceXMLTemplate, name), resource);
    EXPECT_EQ(factory->GetResource(kResourceXMLTemplate, name), resource);
    EXPECT_EQ(resource->GetRefCount(), 2u);
    resource->Release();

    {
        // The inner scope ends the object's life before the last count check, which shows that its
        // destructor gives back the template it holds.
        XMLObject object;
        // The count goes from 1 to 2 as the object takes its own reference, and the document is
        // built at once, so the root can be read straight after.
        EXPECT_TRUE(object.SetTemplate(resource));
        EXPECT_EQ(object.GetTemplate(), resource);
        EXPECT_EQ(resource->GetRefCount(), 2u);
        EXPECT_STREQ(object.GetRootElement()->GetName().GetBuffer(), "menu");
        // The template held already is kept alive through the swap.
        EXPECT_TRUE(object.SetTemplate(resource));
        EXPECT_EQ(resource->GetRefCount(), 2u);
        // An empty text builds nothing; the template is held all the same.
        XMLTemplate *empty = Make("empty");
        // The return value tells whether a document was built, not whether the template was taken.
        // The object lets go of the former one, whose count falls from 2 to 1.
        EXPECT_FALSE(object.SetTemplate(empty));
        EXPECT_EQ(object.GetTemplate(), empty);
        EXPECT_EQ(resource->GetRefCount(), 1u);
        // Gives back only the test's reference; the object keeps the empty template until the next
        // SetTemplate replaces it.
        empty->Release();
        EXPECT_TRUE(object.SetTemplate(resource));
    }
    // The last SetTemplate raised the count to 2 again and the end of the scope brought it back to
    // 1, the test's own reference.
    EXPECT_EQ(resource->GetRefCount(), 1u);
    resource->Release();
    // The last Release also takes the template out of the factory's lookup. The pointer is no
    // longer valid here, so the search goes by the separate name string.
    EXPECT_EQ(factory->FindResource(kResourceXMLTemplate, name), nullptr);
}
