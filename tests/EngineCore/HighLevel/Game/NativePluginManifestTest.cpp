// Native plug-in manifests as fixtures: what a manifest must hold, the choice of the
// platform and architecture, the library file name, and the certificate in a standalone
// and in an embedded client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/NativePluginManifest.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/PluginSecurity.h"

namespace
{
// Writes plug-in manifests to disk, parses them with ParseNativePluginManifest and compares
// result, outputs and logged lines with a table of cases. Small builders assemble the XML, so a
// case states mainly the part it varies. Check runs one case under the client mode in force; two
// tests feed it a table, one for a standalone and one for an embedded client. The last test puts
// in its own certificate validator to see the text it gets and how its answer is used. Mode and
// validator outlast a test, so the fixture resets them.
const char kValidatorWarning[] = "Certificate validation not supported in this version of the engine.";

// A manifest with the given files section and what follows it inside "plugin".
std::string Manifest(const std::string &files, const std::string &rest = "<certificate>QUJD</certificate>")
{
    // The default rest holds a non-empty certificate, so a case that leaves it out still gets as
    // far as the validator. The name is fixed to Physics, which Check relies on when it compares
    // the outputs.
    return "<manifest><plugin name=\"Physics\"><files>" + files + "</files>" + rest + "</plugin></manifest>";
}

std::string Platform(const std::string &type, const std::string &arches)
{
    return "<platform type=\"" + type + "\">" + arches + "</platform>";
}

const std::string kBlackBerry = Platform("BlackBerry", "<arch type=\"armle-v7\">libphysics.so</arch>");

// accepted and library are separate because an embedded client can refuse a plug-in for its
// certificate after finding the library file: accepted is then false while library is set.
struct Case
{
    const char *label;
    std::string xml; // empty: no file
    // The warnings, "%s" standing for the manifest path; nothing when accepted silently.
    std::vector<std::string> warnings;
    bool accepted;
    const char *library; // the library file when the outputs are written, else null
};

std::vector<Case> StandaloneCases()
{
    // noPlatform means that no platform element matched, noArch that one matched but held no arch
    // with a type attribute.
    const std::string noPlatform =
        "No native library file found for this platform in native plugin manifest file : %s";
    const std::string noArch =
        "No native library file found for this architecture in native plugin manifest file : %s";
    const std::string malformed = "Malformed native plugin manifest file : %s";
    // The platform type must match exactly, and the first match decides even when a later one
    // would serve. An arch needs a type attribute, but armle-v7, a, x86 and an empty value all get
    // through. A library name with a folder in it is refused. A missing certificate draws a
    // warning, yet the plug-in is still accepted here.
    return {
        {"missing file", "", {"Could not open or parse native plugin manifest file : %s"}, false, nullptr},
        {"not XML",
         "<manifest><plugin",
         {"Could not open or parse native plugin manifest file : %s"},
         false,
         nullptr},
        {"valid", Manifest(kBlackBerry), {kValidatorWarning}, true, "libphysics.so"},
        {"comment before the root",
         "<!-- c -->" + Manifest(kBlackBerry),
         {kValidatorWarning},
         true,
         "libphysics.so"},
        {"root is not manifest",
         "<manifests><plugin name=\"P\"><files>" + kBlackBerry + "</files></plugin></manifests>",
         {malformed},
         false,
         nullptr},
        {"plugin without name",
         "<manifest><plugin><files>" + kBlackBerry + "</files></plugin></manifest>",
         {malformed},
         false,
         nullptr},
        {"no plugin", "<manifest><files>" + kBlackBerry + "</files></manifest>", {malformed}, false, nullptr},
        {"plugin without files",
         "<manifest><plugin name=\"P\">" + kBlackBerry + "</plugin></manifest>",
         {malformed},
         false,
         nullptr},
        {"files nested deeper",
         "<manifest><plugin name=\"P\"><x><files>" + kBlackBerry + "</files></x></plugin></manifest>",
         {malformed},
         false,
         nullptr},
        {"no platform", Manifest(""), {noPlatform}, false, nullptr},
        {"platform type in other case",
         Manifest(Platform("blackberry", "<arch type=\"a\">l.so</arch>")),
         {noPlatform},
         false,
         nullptr},
        {"platform type with more characters",
         Manifest(Platform("BlackBerry10", "<arch type=\"a\">l.so</arch>")),
         {noPlatform},
         false,
         nullptr},
        {"platform type with a blank",
         Manifest(Platform(" BlackBerry", "<arch type=\"a\">l.so</arch>")),
         {noPlatform},
         false,
         nullptr},
        {"platform without type",
         Manifest("<platform><arch type=\"a\">l.so</arch></platform>"),
         {noPlatform},
         false,
         nullptr},
        {"other platform first",
         Manifest(Platform("Android", "<arch type=\"a\">android.so</arch>") + kBlackBerry),
         {kValidatorWarning},
         true,
         "libphysics.so"},
        {"first BlackBerry platform decides",
         Manifest(Platform("BlackBerry", "<arch>first.so</arch>") + kBlackBerry),
         {noArch},
         false,
         nullptr},
        {"arch with an empty type qualifies",
         Manifest(Platform("BlackBerry", "<arch type=\"\">empty.so</arch>")),
         {kValidatorWarning},
         true,
         "empty.so"},
        {"arch without type is skipped",
         Manifest(Platform("BlackBerry", "<arch>skipped.so</arch><arch type=\"x86\">taken.so</arch>")),
         {kValidatorWarning},
         true,
         "taken.so"},
        {"empty library name",
         Manifest(Platform("BlackBerry", "<arch type=\"a\"></arch>")),
         {"Empty library file name for this platform/architecture in native plugin manifest file : %s"},
         false,
         nullptr},
        {"library name leaving the folder",
         Manifest(Platform("BlackBerry", "<arch type=\"a\">../../evil.so</arch>")),
         {"Invalid library file name in native plugin manifest file : %s"},
         false,
         nullptr},
        {"library name with a folder",
         Manifest(Platform("BlackBerry", "<arch type=\"a\">lib/p.so</arch>")),
         {"Invalid library file name in native plugin manifest file : %s"},
         false,
         nullptr},
        {"no certificate",
         Manifest(kBlackBerry, ""),
         {"No certificate found in native plugin manifest file : %s"},
         true,
         "libphysics.so"},
        {"empty certificate",
         Manifest(kBlackBerry, "<certificate></certificate>"),
         {},
         true,
         "libphysics.so"},
        // The XML reader keeps no text made only of blanks: such a certificate is empty.
        {"certificate of spaces",
         Manifest(kBlackBerry, "<certificate>   </certificate>"),
         {},
         true,
         "libphysics.so"},
    };
}

class NativePluginManifestTest : public KernelFixture
{
  protected:
    // Both settings are put back before the base tears down, since the second one still needs the
    // kernel.
    void TearDown() override
    {
        PluginSecurity::SetChecks(nullptr, nullptr);
        kernel->SetEmbedded(0);
        KernelFixture::TearDown();
    }

    // Runs one case and checks its result, warnings and outputs.
    void Check(const Case &c, const std::string &file)
    {
        SCOPED_TRACE(c.label);
        // An empty xml writes no file, which is how the missing-file case comes about.
        if (!c.xml.empty())
        {
            ASSERT_TRUE(WriteData(file, c.xml));
        }
        const std::string path = Data(file);
        log.Clear();
        // Recognisable old values show whether the parser wrote its outputs or left them alone.
        String name("old name"), library("old library");
        EXPECT_EQ(ParseNativePluginManifest(String(path.c_str()), name, library), c.accepted);
        std::vector<std::string> expected;
        // Taken by value, so the path replaces %s in a copy and the case stays as it was. The
        // validator's warning has no %s and is compared as it stands.
        for (std::string warning : c.warnings)
        {
            const size_t at = warning.find("%s");
            if (at != std::string::npos)
                warning.replace(at, 2, path);
            expected.push_back(warning);
        }
        EXPECT_EQ(log.warnings, expected);
        EXPECT_TRUE(log.messages.empty());
        // Depends on library and not on accepted: the outputs are written once the library file is
        // found, even if the certificate then leads to a refusal.
        if (c.library)
        {
            EXPECT_STREQ(library.GetBuffer(), c.library);
            EXPECT_STREQ(name.GetBuffer(), "Physics");
        }
        else
        {
            EXPECT_STREQ(library.GetBuffer(), "old library")
                << "outputs untouched before the library is found";
            EXPECT_STREQ(name.GetBuffer(), "old name");
        }
    }
};

// The certificate validator as a test sees it: the text it was given and its answer.
struct Validator
{
    static bool Check(const String &certificate, bool checkChain, bool acceptUntrusted)
    {
        seen.push_back(certificate.GetBuffer());
        // The parser passes these flags: the chain is to be checked, and an untrusted certificate
        // is not to be accepted.
        EXPECT_TRUE(checkChain);
        EXPECT_FALSE(acceptUntrusted);
        return answer;
    }
    static std::vector<std::string> seen;
    static bool answer;
};
std::vector<std::string> Validator::seen;
bool Validator::answer = false;
} // namespace

TEST_F(NativePluginManifestTest, StandaloneClient)
{
    const std::vector<Case> cases = StandaloneCases();
    // The index gives each case a folder of its own, so the first case, which writes no file,
    // cannot pick up another's manifest.
    for (size_t i = 0; i < cases.size(); ++i)
        Check(cases[i], "Plugins/P" + std::to_string(i) + "/Manifest.xml");
}

// The same manifests in an embedded client: every certificate problem refuses the plug-in,
// after the library file has been found.
TEST_F(NativePluginManifestTest, EmbeddedClient)
{
    kernel->SetEmbedded(1);
    // Comes after the validator's own warning: a standalone client stops at that warning and
    // accepts, while an embedded one adds this line and refuses.
    const std::string invalid = "Invalid certificate found in native plugin manifest file : %s";
    const Case cases[] = {
        {"no certificate",
         Manifest(kBlackBerry, ""),
         {"No certificate found in native plugin manifest file : %s"},
         false,
         "libphysics.so"},
        {"empty certificate",
         Manifest(kBlackBerry, "<certificate></certificate>"),
         {"Empty certificate found in native plugin manifest file : %s"},
         false,
         "libphysics.so"},
        {"certificate", Manifest(kBlackBerry), {kValidatorWarning, invalid}, false, "libphysics.so"},
        {"certificate of spaces",
         Manifest(kBlackBerry, "<certificate>   </certificate>"),
         {"Empty certificate found in native plugin manifest file : %s"},
         false,
         "libphysics.so"},
        {"malformed", "<manifest/>", {"Malformed native plugin manifest file : %s"}, false, nullptr},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        Check(cases[i], "Plugins/E" + std::to_string(i) + "/Manifest.xml");
}

TEST_F(NativePluginManifestTest, CertificateReachesTheValidatorArmouredWithoutSpaces)
{
    PluginSecurity::SetChecks(Validator::Check, nullptr);
    Validator::seen.clear();
    const std::string file = "Plugins/C/Manifest.xml";
    // The blanks inside the text must vanish, giving MIIBAb/+=, and the second certificate element
    // must be ignored.
    ASSERT_TRUE(
        WriteData(file, Manifest(kBlackBerry,
                                 "<certificate> MII B  Ab/+= </certificate><certificate>X</certificate>")));
    const String path(Data(file).c_str());
    String name, library;

    // Two modes with two answers make four parses, hence the four texts seen at the end. A
    // positive answer has the same effect in both modes: accepted, one message and no warning.
    for (int embedded = 0; embedded < 2; ++embedded)
    {
        kernel->SetEmbedded(embedded);
        Validator::answer = true;
        log.Clear();
        EXPECT_TRUE(ParseNativePluginManifest(path, name, library));
        EXPECT_TRUE(log.warnings.empty());
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0], "Valid certificate found in native plugin manifest file : " + Data(file));

        Validator::answer = false;
        log.Clear();
        // embedded == 0 is true for the standalone client, which takes the plug-in although the
        // validator said no; the embedded one refuses it with one warning.
        EXPECT_EQ(ParseNativePluginManifest(path, name, library), embedded == 0);
        EXPECT_TRUE(log.messages.empty());
        EXPECT_EQ(log.warnings.size(), embedded ? 1u : 0u) << "a standalone client says nothing of its own";
    }
    ASSERT_EQ(Validator::seen.size(), 4u);
    // The bare text stands on a line of its own between the two armour lines, with no line break
    // after the last.
    for (const std::string &text : Validator::seen)
        EXPECT_EQ(text, "-----BEGIN CERTIFICATE-----\nMIIBAb/+=\n-----END CERTIFICATE-----");
}
