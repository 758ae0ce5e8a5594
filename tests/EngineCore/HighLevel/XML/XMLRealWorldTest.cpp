// XML files as other programs write them read into the same elements, attributes and texts
// as python's own XML parser finds, within the engine's model (xml_reference.py).
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
// Without QEL_SOURCE_ROOT the path is relative, so the tests then have to run from the top of the
// source tree. From elsewhere FilesIn finds no folder and the sample count check fails.
std::string SourceFolder()
{
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    return std::string(root ? root : ".") + "/tests/EngineCore/HighLevel/XML";
}

// Appends the text as a quoted JSON string, up to its first NUL. Bytes from 0x80 up pass through
// unchanged, so the output keeps the encoding of the text.
void AppendJSONString(std::string &out, const String &text)
{
    out += '"';
    for (const char *p = text.GetBuffer(); *p; ++p)
    {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative, pass the
        // test for control characters below and be escaped wrongly.
        unsigned char c = (unsigned char)*p;
        if (c == '"' || c == '\\')
            out += std::string("\\") + (char)c;
        else if (c < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        }
        else
            out += (char)c;
    }
    out += '"';
}

// Writes a node and, by recursion, its subtree. An element a with x=1, the text hi and no children
// gives {"n":"a","a":[["x","1"]],"t":"hi","c":[]}. The key names and their shape are what the
// reference script is given to compare.
void AppendJSON(std::string &out, const XMLNode *node)
{
    if (node->GetKind() == kXMLComment || node->GetKind() == kXMLCDATA)
    {
        out += node->GetKind() == kXMLComment ? "{\"comment\":" : "{\"cdata\":";
        AppendJSONString(out, node->GetValueString());
        out += "}";
        return;
    }
    out += "{\"n\":";
    AppendJSONString(out, node->GetName());
    out += ",\"a\":[";
    for (u32 i = 0; i < node->GetAttributeCount(); ++i)
    {
        out += i ? ",[" : "[";
        AppendJSONString(out, node->GetAttributeAt(i)->GetName());
        out += ",";
        AppendJSONString(out, node->GetAttributeAt(i)->GetValue());
        out += "]";
    }
    out += "],\"t\":";
    // null keeps an element without text apart from one whose text is an empty string.
    if (node->HoldsText())
        AppendJSONString(out, node->GetValueString());
    else
        out += "null";
    out += ",\"c\":[";
    // The index cannot decide on the comma, because instructions and document types are skipped:
    // with one of them at index 0, the child at index 1 would get a leading comma.
    bool first = true;
    for (u32 i = 0; i < node->GetChildCount(); ++i)
    {
        const XMLNode *child = node->GetChildAt(i);
        if (child->GetKind() == kXMLProcessingInstruction || child->GetKind() == kXMLDocType)
            continue;
        out += first ? "" : ",";
        first = false;
        AppendJSON(out, child);
    }
    out += "]}";
}

// The Debian interpreter when there is one: it starts fastest.
std::string Python()
{
    if (FILE *f = std::fopen("/usr/bin/python3", "rb"))
    {
        std::fclose(f);
        return "/usr/bin/python3";
    }
    return "python3";
}

// The exit status is 0 only if the interpreter starts and its expat module loads, so a Python
// without expat skips the tests as well.
bool HasPython()
{
    return std::system((Python() + " -c 'import xml.parsers.expat' >/dev/null 2>&1").c_str()) == 0;
}

// Reads each file with the engine, checks that its written text reads back the same, then
// has the reference script compare all of them in one run.
void CheckAgainstReference(const std::vector<std::string> &paths)
{
    TestTempDir dir;
    std::string arguments;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const std::string &path = paths[i];
        SCOPED_TRACE(path);
        XMLObject object;
        // A failed ASSERT leaves this function at once: later files are not read and the reference
        // script does not run.
        ASSERT_TRUE(object.Load(path.c_str())) << object.GetErrorText().GetBuffer();
        // Load can succeed although the parser recorded an error, for example for a broken node
        // after the root, so this is checked separately.
        EXPECT_FALSE(object.HasError()) << object.GetErrorText().GetBuffer();
        ASSERT_NE(object.GetRootElement(), nullptr);
        std::string json;
        AppendJSON(json, object.GetRootElement());
        std::string jsonPath = dir / ("engine" + std::to_string(i) + ".json");
        ASSERT_TRUE(TestTempDir::WriteFile(jsonPath, json));
        arguments += " '" + path + "' '" + jsonPath + "'";

        // The round trip compares the JSON of both trees, not the texts, so the written layout may
        // differ from the file.
        String written;
        ASSERT_TRUE(object.ToString(written));
        XMLObject again;
        ASSERT_TRUE(again.Parse(written.GetBuffer()));
        std::string rewritten;
        AppendJSON(rewritten, again.GetRootElement());
        EXPECT_EQ(rewritten, json);
    }
    // Error output goes to the report too, so a failure message also shows why the script itself
    // could not run.
    std::string command = Python() + " '" + SourceFolder() + "/xml_reference.py'" + arguments + " > '" +
                          (dir / "report.txt") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << TestTempDir::ReadFile(dir / "report.txt");
}

// Lists names in the order readdir gives them, which is unspecified. A folder that cannot be
// opened gives an empty list.
std::vector<std::string> FilesIn(const std::string &folder, const std::string &suffix)
{
    std::vector<std::string> files;
    if (DIR *directory = opendir(folder.c_str()))
    {
        while (dirent *entry = readdir(directory))
        {
            std::string name = entry->d_name;
            // The size test comes first so that the subtraction cannot wrap round. For 10-a.conf
            // and .conf the comparison starts at 9 - 5 = 4; a file named just .conf is left out.
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                files.push_back(folder + "/" + name);
        }
        closedir(directory);
    }
    return files;
}
} // namespace

TEST(XMLRealWorld, CommittedSamplesMatchTheReferenceParser)
{
    if (!HasPython())
        GTEST_SKIP() << "python3 is not installed";
    std::vector<std::string> files = FilesIn(SourceFolder() + "/fixtures", ".xml");
    // Guards against a wrong folder, where an empty list would otherwise reach the comparison.
    ASSERT_GE(files.size(), 5u);
    CheckAgainstReference(files);
}

TEST(XMLRealWorld, FilesOfThisSystemMatchTheReferenceParser)
{
    if (!HasPython())
        GTEST_SKIP() << "python3 is not installed";
    std::vector<std::string> files = FilesIn("/etc/fonts/conf.avail", ".conf");
    for (const char *path : {"/usr/share/mime/packages/freedesktop.org.xml", "/etc/fonts/fonts.conf"})
        if (FILE *f = std::fopen(path, "rb"))
        {
            std::fclose(f);
            files.push_back(path);
        }
    if (files.empty())
        GTEST_SKIP() << "no shared XML files on this system";
    CheckAgainstReference(files);
}
