// Native plug-ins in packs: manifest checks, signature data, extraction and its confinement.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/PluginSecurity.h"
#include "EngineCore/LowLevel/Core/SHA1.h"
#include "EngineCore/LowLevel/Core/TestContentRoot.h"

using namespace paktest;

namespace
{
// Each tuple is the entry path, the contents and the stored flag, which Build hands to
// AddSourceData in that order.
typedef std::vector<std::tuple<std::string, std::string, bool>> FileList;

// Every line logged while it lives, with its level and channel.
class ChannelLog
{
  public:
    struct Line
    {
        char level;
        u32 channel;
        std::string text;
    };

    // The log callbacks are plain function pointers, so the lines live in one static list that all
    // logs share. Clearing it here drops what an earlier log left. Two logs alive at once would
    // mix their lines, and the first to end would silence both.
    ChannelLog()
    {
        Lines().clear();
        Log::SetMessageCallback(OnMessage);
        Log::SetWarningCallback(OnWarning);
    }
    ~ChannelLog()
    {
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
    }
    // Level, channel and the whole text must match exactly; HasText below finds a part of a line
    // at either level and on whichever channel, which suits checks that something was not logged.
    bool Has(char level, u32 channel, const std::string &text) const
    {
        for (const Line &line : Lines())
            if (line.level == level && line.channel == channel && line.text == text)
                return true;
        return false;
    }
    bool HasText(const std::string &text) const
    {
        for (const Line &line : Lines())
            if (line.text.find(text) != std::string::npos)
                return true;
        return false;
    }

  private:
    static std::vector<Line> &Lines()
    {
        static std::vector<Line> lines;
        return lines;
    }
    static void OnMessage(u32 channel, const char *text) { Lines().push_back({'M', channel, text}); }
    static void OnWarning(u32 channel, const char *text) { Lines().push_back({'W', channel, text}); }
};

// What the validation checks were given, and what they answer.
struct Checks
{
    // The checks are installed as static functions without an object, so they record into this one
    // instance. Assigning a fresh Checks to it puts back accepting answers, zero counts and empty
    // lists.
    static Checks &Get()
    {
        static Checks checks;
        return checks;
    }
    bool certificateAnswer = true;
    bool signatureAnswer = true;
    int certificateCalls = 0;
    int signatureCalls = 0;
    bool checkChain = false;
    bool acceptUntrusted = false;
    std::string certificate;
    std::vector<std::string> signatures;
    std::vector<std::string> signedData;

    // Only the latest call's arguments are kept here, while Signature appends, so that
    // signatures[i] and signedData[i] belong to the same call.
    static bool Certificate(const String &certificate, bool checkChain, bool acceptUntrusted)
    {
        Checks &checks = Get();
        ++checks.certificateCalls;
        checks.certificate = certificate.GetBuffer();
        checks.checkChain = checkChain;
        checks.acceptUntrusted = acceptUntrusted;
        return checks.certificateAnswer;
    }
    static bool Signature(const String &, const Buffer &signature, const Buffer &signedData)
    {
        Checks &checks = Get();
        ++checks.signatureCalls;
        checks.signatures.push_back(ToString(signature));
        checks.signedData.push_back(ToString(signedData));
        return checks.signatureAnswer;
    }
};

std::string Sha1(const std::string &bytes)
{
    // The result is the digest as hexadecimal text, 40 characters, not the 20 raw bytes. Both the
    // signed data and the scrambling key are made from this text.
    return SHA1::ComputeHexDigestOfBytes((u32)bytes.size(), (const u8 *)bytes.data()).GetBuffer();
}

// A game file header: signature "NcX", the version byte, then (read from version 16 on)
// the game identifier.
std::string GameFile(u8 version, u32 identifier)
{
    std::string bytes;
    // The signature is a string with its length in front, in little-endian order: bytes 0 to 3
    // hold 3, bytes 4 to 6 the letters, byte 7 the version and bytes 8 to 11 the identifier.
    PutU32(bytes, 3);
    bytes += "NcX";
    bytes += (char)version;
    PutU32(bytes, identifier);
    return bytes + "rest of the game file";
}

// The body holds a line break, spaces and a tab on purpose: the PEM text below is the same base64
// without them, on one line between the two markers.
const char kCertificateBody[] = "MIIBszCCARygAwIBAgIJ\n      AKd3hR0/abc+\tXYZ=";
const char kCertificatePem[] = "-----BEGIN CERTIFICATE-----\nMIIBszCCARygAwIBAgIJAKd3hR0/abc+XYZ=\n"
                               "-----END CERTIFICATE-----\n";

// No line break follows the closing tag. Callers add the ending they want to test, and that ending
// is part of the head whose digest is signed.
std::string ManifestXml(bool withCertificate, bool attributeForm)
{
    std::string xml = "<manifest>\n  <plugin name=\"Sensor\"/>\n";
    // The attribute on the certificate element goes together with a length before each signature,
    // so ManifestXml and SignatureData must be given the same attributeForm.
    if (withCertificate)
        xml += attributeForm
                   ? std::string("  <certificate kind=\"x509\">") + kCertificateBody + "</certificate>\n"
                   : std::string("  <certificate>") + kCertificateBody + "</certificate>\n";
    return xml + "</manifest>";
}

struct Block
{
    // Blocks of type 23 are the ones whose signatures reach the signature check in these tests.
    u32 type;
    // The signed files, each named by the CRC-32 of its entry path as Key computes it. Their order
    // matters, because the file digests are joined in the same order.
    std::vector<u32> keys;
    std::string signature;
};

// Signature data behind the manifest: the block count, then each block.
std::string SignatureData(const std::vector<Block> &blocks, bool attributeForm)
{
    // One block of type 23 with a single key gives the words 1, 23, 1 and the key, 16 bytes in
    // all, and then the signature. The attribute form puts a fifth word, the signature's length,
    // before the signature bytes.
    std::string out;
    PutU32(out, (u32)blocks.size());
    for (const Block &block : blocks)
    {
        PutU32(out, block.type);
        PutU32(out, (u32)block.keys.size());
        for (u32 key : block.keys)
            PutU32(out, key);
        // A block without keys ends at its zero key count: neither a length nor a signature is
        // written, even if the Block has one.
        if (block.keys.empty())
            continue;
        // The element form stores no length, so the tests make each signature that has another
        // block behind it 128 bytes long.
        if (attributeForm)
            PutU32(out, (u32)block.signature.size());
        out += block.signature;
    }
    return out;
}

// The signature as the signing tool stores it: bytes from the sixth on XORed with the key
// made of the CRC-32 of the manifest's digest text and the mask.
std::string Scramble(std::string signature, const std::string &manifestHead, u32 mask)
{
    // The head must be byte for byte what stands before the signature data, final line break
    // included; one byte more or less gives another digest and so another key.
    const u32 key = Crc(Sha1(manifestHead)) ^ mask;
    // Byte 5 takes the key's lowest byte, byte 8 its highest, and byte 9 starts again with the
    // lowest. Signatures of five bytes or fewer come back unchanged. XOR undoes itself, so the
    // same step restores the original.
    for (size_t i = 5; i < signature.size(); ++i)
        signature[i] ^= (char)(key >> (8 * ((i - 5) & 3)));
    return signature;
}

u32 Key(const std::string &path)
{
    return CRC32::ComputeString(path.c_str());
}

bool Exists(const std::string &path)
{
    // stat follows links, so a link whose target is missing counts as not existing. Folders count
    // as existing too.
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// These are the entry paths in the pack and also the paths below the extraction directory, so
// tests append them directly to it.
const char kLibrary[] = "Plugins/Sensor/Contents/BlackBerry/libSensor.so";
const char kReadme[] = "Plugins/Sensor/Resources/readme.txt";
const char kManifest[] = "Plugins/Sensor/Manifest.xml";

class PakFilePluginsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The trailing slash is needed because entry paths are appended as they are. The folder is
        // not created here; tests rely on its Plugins folder being absent until something is
        // extracted.
        directory = files.Path() + "/data/";
        FileContext::Get().embedded = 0;
        Checks::Get() = Checks();
    }
    void TearDown() override
    {
        // The embedded flag, the checks and the mask are shared by the whole process and would
        // leak into the next test. They are reset here rather than at the end of a test because
        // TearDown also runs after a failed ASSERT.
        FileContext::Get().embedded = 0;
        PluginSecurity::SetChecks(nullptr, nullptr);
        PakFile::SetPluginSignatureMask(PakFile::kDefaultPluginSignatureMask);
    }

    // A pack made by the engine's writer.
    std::string Build(const FileList &list, bool alternate = false)
    {
        PakFile pack;
        pack.SetPath(String("plugins"));
        for (const auto &file : list)
        {
            Buffer bytes;
            bytes.Append((u32)std::get<1>(file).size(), std::get<1>(file).data());
            EXPECT_TRUE(pack.AddSourceData(String(std::get<0>(file).c_str()), bytes, std::get<2>(file)));
        }
        String folder(files.Path().c_str());
        EXPECT_TRUE(pack.Build(String(), folder, alternate, true));
        // The name depends on the alternate flag alone, so rounds of a loop within one test
        // overwrite the same pack file.
        return files / (alternate ? "plugins.qme" : "plugins.qmk");
    }

    // Opens as the client does, with the plug-in directory; returns the directory handed back.
    std::string Open(PakFile &pack, const std::string &file, bool alternate = false)
    {
        String game("Games/");
        // This argument goes both ways: it enters as the base directory and comes back with the
        // plug-in folder added. Open is expected to succeed even when a plug-in is refused, so a
        // refusal shows in the log and on disk, not in the result.
        String plugins(directory.c_str());
        EXPECT_TRUE(pack.Open(String(file.c_str()), alternate, &game, String("gam"), 0, &plugins, false));
        return plugins.GetBuffer();
    }

    // The Sensor plug-in's files with the given manifest file.
    FileList SensorFiles(const std::string &manifest)
    {
        // The order matters: tests replace the library's contents through index 1 and the game
        // file through index 3.
        return {{kManifest, manifest, false},
                {kLibrary, "ELF library for the tablet", true},
                {kReadme, "how to use the sensor", false},
                {"Games/Demo.gam", GameFile(15, 0), false},
                {"Resources/Models/box.mdo", "model", false}};
    }

    bool InPack(PakFile &pack, const char *path)
    {
        // With null outputs the call only tells whether the entry is found. Tests enable the pack
        // first, since Open leaves it disabled.
        return pack.GetEntrySizes(path, (u32)std::strlen(path), nullptr, nullptr);
    }

    TestFileContext files;
    std::string directory;
};

TEST_F(PakFilePluginsTest, UnsignedPluginIsExtractedForThePlayersPlatformOnly)
{
    const std::string manifest = ManifestXml(false, false) + "\n";
    FileList list = SensorFiles(manifest);
    list.push_back({"Plugins/Sensor/Contents/Android/libSensor.so", "android library", true});
    // It lies in the right platform's folder and is still not to be extracted, though it must
    // leave the pack with the rest.
    list.push_back({"Plugins/Sensor/Contents/BlackBerry/libSensor.a", "static archive", false});
    // A neighbour whose name starts with the same letters, with a broken manifest.
    list.push_back({"Plugins/SensorKit/Manifest.xml", "<manifest> never closed", false});
    list.push_back({"Plugins/SensorKit/Contents/BlackBerry/libKit.so", "kit library", false});
    const std::string file = Build(list);

    // The log is made after Build, so it holds no lines of the writer, and before Open, because
    // the extraction happens inside Open.
    ChannelLog log;
    PakFile pack;
    EXPECT_EQ(Open(pack, file), directory + "Plugins/");

    EXPECT_EQ(TestTempDir::ReadFile(directory + kManifest), manifest);
    EXPECT_EQ(TestTempDir::ReadFile(directory + kLibrary), "ELF library for the tablet");
    EXPECT_EQ(TestTempDir::ReadFile(directory + kReadme), "how to use the sensor");
    // Checking the folder rather than the file also shows that no empty folder was left for the
    // other platform.
    EXPECT_FALSE(Exists(directory + "Plugins/Sensor/Contents/Android"));
    EXPECT_FALSE(Exists(directory + "Plugins/Sensor/Contents/BlackBerry/libSensor.a"));
    EXPECT_TRUE(log.Has('M', 0, "Native plugin : Extract " + directory + kLibrary));
    EXPECT_TRUE(log.Has('M', 0, "Native plugin : Extract " + directory + kManifest));

    // Every file of the folder has left the pack, extracted or not; the rest stays.
    pack.SetEnabled(true);
    for (const char *path : {kManifest, kLibrary, kReadme, "Plugins/Sensor/Contents/Android/libSensor.so",
                             "Plugins/Sensor/Contents/BlackBerry/libSensor.a"})
        EXPECT_FALSE(InPack(pack, path)) << path;
    EXPECT_TRUE(InPack(pack, "Resources/Models/box.mdo"));
    EXPECT_TRUE(InPack(pack, "Games/Demo.gam"));

    // The broken neighbour is reported and keeps its files in the pack.
    EXPECT_TRUE(log.Has('W', 0, "Plugin is invalid : cannot find manifest end marker"));
    EXPECT_FALSE(Exists(directory + "Plugins/SensorKit"));
    // This would fail if the extracted plug-in claimed its files by the prefix "Plugins/Sensor"
    // without the closing slash.
    EXPECT_TRUE(InPack(pack, "Plugins/SensorKit/Contents/BlackBerry/libKit.so"));
}

// A pack's plug-in files are content: once content is confined they are written only inside
// the running game's folder, and never through another user's link that leads out of it.
TEST_F(PakFilePluginsTest, APluginIsExtractedOnlyWhereContentMayWrite)
{
    if (!TestTempDir::CanGiveLinksAway())
        GTEST_SKIP() << "only root can make a link another user owns";
    const std::string file = Build(SensorFiles(ManifestXml(false, false) + "\n"));
    {
        TestContentRoot betweenGames("");
        PakFile pack;
        Open(pack, file);
        EXPECT_FALSE(Exists(directory + "Plugins"));
    }
    {
        TestContentRoot game(directory);
        TestTempDir outside;
        // The link needs its parent folder to exist first. Both steps are asserted because without
        // the link in place the check on the outside file would prove nothing.
        ASSERT_TRUE(FileUtils::CreateDirectory(String((directory + "Plugins/Sensor/Resources").c_str())));
        ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(outside.Path() + "/readme.txt", directory + kReadme));
        PakFile pack;
        Open(pack, file);
        // The file whose place is taken by the link is left out, but the plug-in's other files are
        // still written.
        EXPECT_EQ(TestTempDir::ReadFile(directory + kLibrary), "ELF library for the tablet");
        // The link's target did not exist before, so it could appear only if the extraction had
        // written through the link.
        EXPECT_FALSE(Exists(outside.Path() + "/readme.txt"));
    }
}

TEST_F(PakFilePluginsTest, OpenLeavesTheEnabledStateAsItWas)
{
    // Here the file ends right at the closing tag, without a line break, and must still count as
    // an unsigned manifest.
    const std::string file = Build(SensorFiles(ManifestXml(false, false)));
    PakFile pack;
    Open(pack, file);
    // Open has read the plug-in's entries by now, as the extracted library shows, yet the pack
    // must not be left enabled.
    EXPECT_FALSE(pack.IsEnabled());
    EXPECT_TRUE(Exists(directory + kLibrary));
}

TEST_F(PakFilePluginsTest, EmbeddedClientRefusesAnUnsignedPlugin)
{
    FileContext::Get().embedded = 1;
    const std::string file = Build(SensorFiles(ManifestXml(false, false) + "\r\n"));
    PakFile pack;
    // The plug-in directory is handed back as usual although nothing is written to it.
    EXPECT_EQ(Open(pack, file), directory + "Plugins/");
    EXPECT_FALSE(Exists(directory + "Plugins"));
    pack.SetEnabled(true);
    // Entries leave the pack when their plug-in is accepted; a refused plug-in's entries stay.
    EXPECT_TRUE(InPack(pack, kManifest));
    EXPECT_TRUE(InPack(pack, kLibrary));
}

TEST_F(PakFilePluginsTest, GameIdentifierNamesThePluginFolder)
{
    struct Case
    {
        u8 version;
        u32 identifier;
        bool alternate;
        const char *folder;
    };
    // Only the first case meets all three conditions: version 16, an identifier other than zero
    // and an ordinary pack. 0x1A2B then becomes the folder "1a2b", in lower-case hexadecimal
    // without a prefix, and the files go below "1a2b/Plugins/".
    const Case cases[] = {
        {16, 0x1A2B, false, "1a2b/"},
        {16, 0, false, ""},
        {15, 0x1A2B, false, ""},
        {16, 0x1A2B, true, ""},
    };
    for (const Case &c : cases)
    {
        FileList list = SensorFiles(ManifestXml(false, false));
        std::get<1>(list[3]) = GameFile(c.version, c.identifier);
        const std::string file = Build(list, c.alternate);
        PakFile pack;
        const std::string expected = directory + c.folder;
        EXPECT_EQ(Open(pack, file, c.alternate), expected + "Plugins/")
            << (int)c.version << " " << c.identifier;
        EXPECT_TRUE(Exists(expected + kLibrary)) << (int)c.version << " " << c.identifier;
    }
}

TEST_F(PakFilePluginsTest, SignedPluginsThatCannotBeValidatedAreNeverExtracted)
{
    const std::string head = ManifestXml(true, false) + "\n";
    const std::string signature = Scramble(std::string(128, 'S'), head, PakFile::kDefaultPluginSignatureMask);
    struct Case
    {
        const char *name;
        std::string manifest;
        // An empty list means that the plug-in is refused without a line containing "Failed to
        // open plugin", which is checked as well.
        std::vector<std::string> warnings;
    };
    // The data faults end at different points. "keys reach the end" holds the words 1, 23, 2 and
    // two keys, 20 bytes, and nothing is left for a signature. "no signature at all" has two
    // blocks without keys. "block count only" promises five blocks and stops; its explicit length
    // of 4 keeps the zero bytes in the string.
    const Case cases[] = {
        {"stub checks",
         head + SignatureData({{23, {Key(kLibrary)}, signature}}, false),
         {"Failed to open plugin : cannot validate certificate."}},
        {"no certificate",
         ManifestXml(false, false) + "\n" + SignatureData({{23, {Key(kLibrary)}, signature}}, false),
         {}},
        {"signed file missing",
         head + SignatureData({{23, {Key(kLibrary), Key("Plugins/Sensor/gone.so")}, signature}}, false),
         {"Failed to open plugin : a signed file is missing"}},
        {"keys reach the end",
         head + SignatureData({{23, {Key(kLibrary), Key(kReadme)}, ""}}, false),
         {"Failed to open plugin : invalid signature data"}},
        {"no signature at all",
         head + SignatureData({{23, {}, ""}, {7, {}, ""}}, false),
         {"Failed to open plugin : invalid signature data"}},
        {"block count only",
         head + std::string("\x05\0\0\0", 4),
         {"Failed to open plugin : invalid signature data"}},
    };
    // An ordinary client accepts unsigned plug-ins, but one with signature data that fails must be
    // refused there too. No round may create the Plugins folder, so nothing needs removing between
    // rounds.
    for (u32 embedded = 0; embedded < 2; ++embedded)
        for (const Case &c : cases)
        {
            FileContext::Get().embedded = embedded;
            const std::string file = Build(SensorFiles(c.manifest));
            ChannelLog log;
            PakFile pack;
            EXPECT_EQ(Open(pack, file), directory + "Plugins/");
            EXPECT_FALSE(Exists(directory + "Plugins")) << c.name << " embedded " << embedded;
            for (const std::string &warning : c.warnings)
                EXPECT_TRUE(log.Has('W', 0, warning)) << c.name << ": " << warning;
            if (c.warnings.empty())
            {
                EXPECT_FALSE(log.HasText("Failed to open plugin")) << c.name;
            }
            // With no checks installed, the built-in answer logs its own line on channel 1, apart
            // from the plug-in's warnings on channel 0.
            if (std::string(c.name) == "stub checks")
            {
                EXPECT_TRUE(
                    log.Has('W', 1, "Certificate validation not supported in this version of the engine."));
            }
            pack.SetEnabled(true);
            EXPECT_TRUE(InPack(pack, kLibrary)) << c.name;
        }
}

TEST_F(PakFilePluginsTest, ValidatedSignaturesExtractInEveryClient)
{
    PluginSecurity::SetChecks(Checks::Certificate, Checks::Signature);
    const std::string library = "ELF library for the tablet";
    // This must equal the readme's contents in SensorFiles, because the expected signed data is
    // computed from it.
    const std::string readme = "how to use the sensor";
    // It is 128 bytes long because in the element form other blocks follow it with no length
    // stored; the second signature comes last and may have another size.
    const std::string first(128, '\x11');
    std::string second = "signature bytes of any length";
    struct Case
    {
        const char *name;
        bool attributeForm;
        bool alternate;
        u32 mask;
    };
    const Case cases[] = {
        {"element form", false, false, PakFile::kDefaultPluginSignatureMask},
        {"attribute form", true, false, PakFile::kDefaultPluginSignatureMask},
        {"alternate pack", false, true, PakFile::kDefaultPluginSignatureMask},
        {"other mask", true, false, 0x01020304},
    };
    for (u32 embedded = 0; embedded < 2; ++embedded)
        for (const Case &c : cases)
        {
            FileContext::Get().embedded = embedded;
            // The mask must be in place before Open, which unscrambles the signatures with it, and
            // must be the one given to Scramble.
            PakFile::SetPluginSignatureMask(c.mask);
            // Without this reset the signatures of earlier rounds would pile up and the count of
            // two would fail from the second round on.
            Checks::Get() = Checks();
            const std::string head = ManifestXml(true, c.attributeForm) + "\n";
            // Signatures in an alternate pack are stored plain, so there the bytes go in
            // unchanged.
            auto scramble = [&](const std::string &bytes)
            { return c.alternate ? bytes : Scramble(bytes, head, c.mask); };
            // A block of another kind is stepped over; the element form's last signature
            // runs to the end of the file.
            const std::string manifest =
                head + SignatureData({{23, {Key(kLibrary)}, scramble(first)},
                                      {9, {Key(kReadme)}, std::string(c.attributeForm ? 3 : 128, 'x')},
                                      {23, {Key(kReadme), Key(kLibrary)}, scramble(second)}},
                                     c.attributeForm);
            FileList list = SensorFiles(manifest);
            std::get<1>(list[1]) = library;
            const std::string file = Build(list, c.alternate);
            PakFile pack;
            Open(pack, file, c.alternate);

            const Checks &seen = Checks::Get();
            EXPECT_TRUE(Exists(directory + kLibrary)) << c.name << " embedded " << embedded;
            EXPECT_EQ(seen.certificate, kCertificatePem) << c.name;
            EXPECT_TRUE(seen.checkChain);
            // An embedded client, the one that refuses unsigned plug-ins, does not accept
            // untrusted certificates either.
            EXPECT_EQ(seen.acceptUntrusted, embedded == 0);
            // Three blocks are written but the one of type 9 is not checked. This is an ASSERT
            // because the lines below index the lists.
            ASSERT_EQ(seen.signatures.size(), 2u) << c.name;
            EXPECT_EQ(seen.signatures[0], first) << c.name;
            EXPECT_EQ(seen.signatures[1], second) << c.name;
            // The signed data is the digest text of the manifest head followed by those of the
            // block's files: 80 characters here and 120 for the second block, whose files follow
            // its keys (readme, then library) and not their order in the pack.
            EXPECT_EQ(seen.signedData[0], Sha1(head) + Sha1(library)) << c.name;
            EXPECT_EQ(seen.signedData[1], Sha1(head) + Sha1(readme) + Sha1(library)) << c.name;
            // The next round extracts to the same place, so a library left here would make its
            // check pass without an extraction.
            std::remove((directory + kLibrary).c_str());
        }
}

TEST_F(PakFilePluginsTest, AFailedSignatureStopsThePlugin)
{
    const std::string head = ManifestXml(true, true) + "\n";
    // Both signatures are four bytes long, too short for Scramble to change, and the attribute
    // form's lengths tell where each one ends.
    const std::string manifest =
        head +
        SignatureData({{23, {Key(kLibrary)}, Scramble("good", head, PakFile::kDefaultPluginSignatureMask)},
                       {23, {Key(kReadme)}, Scramble("bad!", head, PakFile::kDefaultPluginSignatureMask)}},
                      true);
    // The checks accept the first signature and refuse the second.
    struct Refuse
    {
        static bool Signature(const String &certificate, const Buffer &signature, const Buffer &signedData)
        {
            // Called only to record and count the call; its answer is dropped.
            Checks::Signature(certificate, signature, signedData);
            return ToString(signature) == "good";
        }
    };
    PluginSecurity::SetChecks(Checks::Certificate, Refuse::Signature);
    const std::string file = Build(SensorFiles(manifest));
    ChannelLog log;
    PakFile pack;
    Open(pack, file);
    EXPECT_EQ(Checks::Get().signatureCalls, 2);
    EXPECT_TRUE(log.Has('W', 0, "Failed to open plugin : cannot validate signature."));
    // The library's own signature was accepted, yet it is not written either: all blocks have to
    // pass before the first file is extracted.
    EXPECT_FALSE(Exists(directory + "Plugins"));
}

TEST_F(PakFilePluginsTest, FilesStayInsideThePluginFolder)
{
    FileList list = SensorFiles(ManifestXml(false, false));
    // From data/Plugins/Sensor the three steps up pass Plugins and data and end in the test's
    // temporary folder, where the check below looks for escape.txt.
    list.push_back({"Plugins/Sensor/../../../escape.txt", "out", false});
    // Read as separators, the backslashes lead from Contents four steps up to the same temporary
    // folder. On this platform a backslash is also an ordinary character in a file name, so the
    // literal name is checked too.
    list.push_back({"Plugins/Sensor/Contents/..\\..\\..\\..\\escape2.txt", "out", false});
    // Manifests outside a plain plug-in folder would claim other plug-ins' files.
    list.push_back({"Plugins/Manifest.xml", ManifestXml(false, false), false});
    list.push_back({"Plugins/../Manifest.xml", ManifestXml(false, false), false});
    list.push_back({"Plugins/Other/Deeper/Manifest.xml", ManifestXml(false, false), false});
    list.push_back({"Plugins/Other/lib.so", "other library", false});
    const std::string file = Build(list);

    ChannelLog log;
    PakFile pack;
    Open(pack, file);
    // An entry that leads outside is dropped on its own; the plug-in's proper files are still
    // extracted.
    EXPECT_TRUE(Exists(directory + kLibrary));
    EXPECT_FALSE(Exists(files / "escape.txt"));
    EXPECT_FALSE(Exists(directory + "escape.txt"));
    EXPECT_FALSE(Exists(files / "escape2.txt"));
    EXPECT_FALSE(Exists(directory + "Plugins/Sensor/Contents/..\\..\\..\\..\\escape2.txt"));
    EXPECT_TRUE(log.Has('W', 0,
                        "Native plugin : Failed to extract " + directory +
                            "Plugins/Sensor/../../../escape.txt : the path leaves the plugin folder"));
    for (const char *path :
         {"Plugins/Manifest.xml", "Plugins/../Manifest.xml", "Plugins/Other/Deeper/Manifest.xml"})
        EXPECT_TRUE(
            log.Has('W', 0, std::string("Plugin is invalid : '") + path + "' is not in a plugin folder"))
            << path;
    EXPECT_FALSE(Exists(directory + "Plugins/Other"));
    // This is where "Plugins/../Manifest.xml" would land if its path were followed.
    EXPECT_FALSE(Exists(directory + "Manifest.xml"));
}

TEST_F(PakFilePluginsTest, ASecondManifestCannotBringInARefusedPlugin)
{
    // The real manifest fails its checks; another file of the folder whose name also ends
    // in "Manifest.xml" carries no signature at all.
    const std::string head = ManifestXml(true, false) + "\n";
    // No checks are installed in this test, so the signed manifest is refused whatever its
    // signature bytes are.
    FileList list = SensorFiles(head + SignatureData({{23, {Key(kLibrary)}, std::string(128, 'S')}}, false));
    // As an unsigned manifest it would be accepted by this ordinary client, and it stands in the
    // same folder as the library. Matching only the end of the name would therefore let the
    // refused files in.
    list.push_back({"Plugins/Sensor/OldManifest.xml", ManifestXml(false, false), false});
    const std::string file = Build(list);
    ChannelLog log;
    PakFile pack;
    Open(pack, file);
    EXPECT_TRUE(
        log.Has('W', 0, "Plugin is invalid : 'Plugins/Sensor/OldManifest.xml' is not in a plugin folder"));
    EXPECT_FALSE(Exists(directory + "Plugins"));
}

TEST_F(PakFilePluginsTest, UnreadableManifestIsReportedAndTheOthersGoOn)
{
    // The pack is laid out by hand because it needs a wrong checksum in one entry.
    RawPack raw;
    RawEntry broken = Compressed("Plugins/Broken/Manifest.xml", ManifestXml(false, false));
    // With the override set, RawPack writes 1 as the entry's checksum instead of the CRC-32 of its
    // stored bytes, so opening the manifest fails.
    broken.overrideCrc = true;
    broken.crc = 1;
    raw.entries.push_back(broken);
    raw.entries.push_back(Compressed("Plugins/Broken/lib.so", "broken library"));
    // The intact plug-in comes after the broken one, so its extraction shows that the failure did
    // not end the pass over the manifests.
    raw.entries.push_back(Compressed(kManifest, ManifestXml(false, false)));
    raw.entries.push_back(Compressed(kLibrary, "library"));
    const std::string file = files / "raw.qmk";
    TestTempDir::WriteFile(file, raw.Build());
    ChannelLog log;
    PakFile pack;
    Open(pack, file);
    EXPECT_TRUE(log.Has('W', 0, "Native plugin : failed to open Plugins/Broken/Manifest.xml"));
    EXPECT_FALSE(Exists(directory + "Plugins/Broken"));
    EXPECT_EQ(TestTempDir::ReadFile(directory + kLibrary), "library");
}
} // namespace
