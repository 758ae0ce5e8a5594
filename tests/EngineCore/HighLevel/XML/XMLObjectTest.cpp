// XMLObject: parsing from text, files and templates, the error state, and the writers.
#include "EngineCore/HighLevel/XML/XMLObject.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "EngineCore/HighLevel/XML/XMLTestDump.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
std::string ToText(const XMLObject &object)
{
    String out;
    // The check sits in the helper, so a refused write fails the calling test instead of passing
    // as empty text.
    EXPECT_TRUE(object.ToString(out));
    return out.GetBuffer();
}

// A resource of another type than XML template.
class OtherResource : public Resource
{
  public:
    OtherResource() : Resource(1) {}
    void Release() override { ReleaseReference(this); }
    bool Load() override { return true; }
    bool Reload() override { return true; }
    bool Save() override { return false; }
};
} // namespace

TEST(XMLObject, ParseKeepsOrClearsTheDocument)
{
    XMLObject object;
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_EQ(object.GetDocument(), &object);
    EXPECT_EQ(object.GetReceiveStatus(), 0);
    // A declaration and a comment stand before the root here, and GetRootElement has to pass over
    // both.
    ASSERT_TRUE(object.Parse("<?xml version=\"1.0\"?><!-- c --><root><a/></root>"));
    EXPECT_FALSE(object.IsEmpty());
    ASSERT_NE(object.GetRootElement(), nullptr);
    EXPECT_STREQ(object.GetRootElement()->GetName().GetBuffer(), "root");

    // Null or empty text: false and the tree stays.
    EXPECT_FALSE(object.Parse(""));
    EXPECT_FALSE(object.Parse(nullptr));
    EXPECT_FALSE(object.IsEmpty());

    // A failed parse leaves an empty document with its error readable.
    EXPECT_FALSE(object.Parse("garbage"));
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_TRUE(object.HasError());
    EXPECT_STREQ(object.GetErrorText().GetBuffer(), "'<' not found.");
    // The old content shows that a refused write leaves the output string untouched.
    String out("kept");
    EXPECT_FALSE(object.ToString(out));
    EXPECT_STREQ(out.GetBuffer(), "kept");
    // Clearing keeps the error; the next good parse resets it.
    object.Clear();
    EXPECT_TRUE(object.HasError());
    EXPECT_TRUE(object.Parse("<a/>"));
    EXPECT_FALSE(object.HasError());
    EXPECT_EQ(ToText(object), "<a/>");
    object.Clear();
    EXPECT_TRUE(object.IsEmpty());

    // The status is stored apart from the parse state; the value read back is the constant's
    // number, -3.
    object.SetReceiveStatus(XMLObject::kReceiveParseFailed);
    EXPECT_EQ(object.GetReceiveStatus(), -3);
}

TEST(XMLObject, ARecordedErrorBlocksTheWriters)
{
    XMLObject object;
    // Parse returns true and builds the tree although an error is recorded. Success and HasError
    // are thus separate answers, and the writers go by the recorded error.
    ASSERT_TRUE(object.Parse("<?pi x?><a/>"));
    EXPECT_TRUE(object.HasError());
    EXPECT_NE(object.GetRootElement(), nullptr);
    String out;
    EXPECT_FALSE(object.ToString(out));
    Buffer buffer;
    EXPECT_FALSE(object.WriteToBuffer(&buffer));
    EXPECT_EQ(buffer.GetSize(), 0u);
    TestTempDir dir;
    // The file exists beforehand so that the order inside Save matters: the error has to be
    // checked before the file is opened for writing, or the old content would be lost.
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "old.xml", "<old/>"));
    EXPECT_FALSE(object.Save((dir / "old.xml").c_str()));
    EXPECT_EQ(TestTempDir::ReadFile(dir / "old.xml"), "<old/>");
}

TEST(XMLObject, BufferAndFileWriters)
{
    XMLObject object;
    Buffer buffer;
    // Two bytes are there beforehand, which tells appending from overwriting: the document must
    // follow "ab".
    ASSERT_TRUE(buffer.Append(2, "ab"));
    EXPECT_TRUE(object.WriteToBuffer(&buffer)); // empty document: nothing appended
    EXPECT_EQ(buffer.GetSize(), 2u);
    EXPECT_FALSE(object.WriteToBuffer(nullptr));

    ASSERT_TRUE(object.Parse("<r><a x=\"1\">t</a></r>"));
    EXPECT_TRUE(object.WriteToBuffer(&buffer));
    // The writer puts a tab before the child and a line end after it, and a space after each
    // attribute, even the last one in the tag. The text "t" stays directly between its tags.
    const std::string expected = "<r>\t<a x=\"1\" >t</a>\r\n</r>";
    EXPECT_EQ(std::string((const char *)buffer.GetData(), buffer.GetSize()), "ab" + expected);

    TestTempDir dir;
    const std::string path = dir / "saved.xml";
    EXPECT_TRUE(object.Save(path.c_str()));
    EXPECT_EQ(TestTempDir::ReadFile(path), expected);
    // The result is the disk write's: a folder that does not exist fails.
    EXPECT_FALSE(object.Save((dir / "missing/saved.xml").c_str()));

    File file;
    ASSERT_TRUE(file.OpenForWrite((dir / "through-file.xml").c_str(), false, 16));
    EXPECT_TRUE(object.WriteToFile(&file));
    // The file is closed before it is read back, so that bytes still held in a write buffer reach
    // the disk first.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(TestTempDir::ReadFile(dir / "through-file.xml"), expected);
    EXPECT_FALSE(object.WriteToFile(nullptr));
}

TEST(XMLObject, LoadAndParseFile)
{
    TestTempDir dir;
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "doc.xml", "\xEF\xBB\xBF<doc><v n=\"x\">1</v></doc>"));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "empty.xml", ""));
    // The explicit lengths keep the NUL bytes, at which a plain literal would be cut off. This
    // file starts with one, so its text counts as empty; the next has one after "<a/>", so the
    // unclosed "<b>" behind it is not parsed.
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "nul.xml", std::string("\0<a/>", 5)));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "cut.xml", std::string("<a/>\0<b>", 8)));

    XMLObject object;
    EXPECT_TRUE(object.Load((dir / "doc.xml").c_str()));
    EXPECT_EQ(DumpXML(object.GetDocumentNode()), "doc(v[n=x]'1')");
    // The total counts the file's bytes with the byte order mark: 3 for the mark and 25 for the
    // markup.
    EXPECT_EQ(object.total.load(), 28u);
    EXPECT_FALSE(object.Load((dir / "empty.xml").c_str()));
    EXPECT_FALSE(object.Load((dir / "nul.xml").c_str()));
    EXPECT_FALSE(object.Load((dir / "missing.xml").c_str()));
    EXPECT_FALSE(object.Load(nullptr));
    EXPECT_TRUE(object.Load((dir / "cut.xml").c_str()));
    EXPECT_EQ(DumpXML(object.GetDocumentNode()), "a");

    // A file's buffer holds no NUL after its bytes: the parse stops at its end.
    const char *cases[][2] = {
        {"<doc><v>1</v></doc>", "doc(v'1')"}, {"<doc><v>1</v>", ""}, {"<doc attr=\"x", ""}};
    for (const auto &c : cases)
    {
        File file;
        ASSERT_TRUE(TestTempDir::WriteFile(dir / "f.xml", c[0]));
        ASSERT_TRUE(file.OpenForRead((dir / "f.xml").c_str(), false, "", false, 0, false));
        // The second column is the expected dump, and an empty one also means that the parse must
        // fail. The dump is checked in either case, since a failed parse has to leave no part of
        // the tree behind.
        EXPECT_EQ(object.ParseFile(&file), *c[1] != 0) << c[0];
        EXPECT_EQ(DumpXML(object.GetDocumentNode()), c[1]);
    }
    File empty;
    // Gives the unopened file a tree to clear. ParseFile treats it as an empty document and
    // succeeds, while Parse with empty text returns false and keeps the tree.
    ASSERT_TRUE(object.Parse("<a/>"));
    EXPECT_TRUE(object.ParseFile(&empty));
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_FALSE(object.ParseFile(nullptr));
}

TEST(XMLObject, TemplatesOfOtherTypesAreRefused)
{
    XMLObject object;
    ASSERT_TRUE(object.Parse("<a/>"));
    OtherResource *other = QEL_NEW(OtherResource, kMemResources);
    // The refusal still empties the document: the tree parsed above is gone afterwards.
    EXPECT_FALSE(object.SetTemplate(other));
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_EQ(object.GetTemplate(), nullptr);
    // The object took no reference to the refused resource, so the only one left is the test's
    // own, which the Release below gives up.
    EXPECT_EQ(other->GetRefCount(), 1u);
    other->Release();
    EXPECT_FALSE(object.SetTemplate(nullptr));
}

TEST(XMLObject, CopiesAndRootLookup)
{
    XMLObject source;
    ASSERT_TRUE(source.Parse("<?xml version=\"1.0\"?><!-- one --><!-- two --><root a=\"1\"><b>t</b></root>"));
    XMLNode *root = source.GetRootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName().GetBuffer(), "root");
    XMLObject copy;
    copy.CopyFrom(&source);
    // Equal dumps show the same content, and the differing root addresses show that the copy has
    // its own nodes.
    EXPECT_EQ(DumpXML(copy.GetDocumentNode()), DumpXML(source.GetDocumentNode()));
    EXPECT_NE(copy.GetRootElement(), root);
    EXPECT_EQ(copy.GetDocumentNode()->GetKind(), (u32)kXMLDocument);

    XMLDocument named("named");
    EXPECT_STREQ(named.GetDocumentNode()->GetName().GetBuffer(), "named");
    // The name belongs to the document node itself, which does not count as a root element.
    EXPECT_EQ(named.GetRootElement(), nullptr);
}
