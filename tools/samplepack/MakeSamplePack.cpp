// Builds the sample game's application pack from its description folder with the engine's
// own writers: the game file through Game::Save, the pack through PakFile::Build.
//
// Usage: qel-make-sample SAMPLE_FOLDER OUTPUT.qmk
// SAMPLE_FOLDER holds Sample.xml: <Sample><Game name="..." swapInterval="0 to 4"/><File
// entry="..." source="..." stored="true"/>...</Sample>; each File names a file of the folder
// and its path in the pack.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PakFile.h"

namespace
{
int Fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "qel-make-sample: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    return 1;
}

// The folder part and the file name of the output, without its ".qmk".
bool SplitOutput(const std::string &output, std::string &folder, std::string &base)
{
    const size_t slash = output.rfind('/');
    folder = slash == std::string::npos ? "." : output.substr(0, slash);
    const std::string file = slash == std::string::npos ? output : output.substr(slash + 1);
    if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".qmk") != 0)
        return false;
    base = file.substr(0, file.size() - 4);
    return true;
}

// Writes the pack; the work folder holds the game file while the pack is built.
int Build(const std::string &sampleFolder, const std::string &output, const std::string &work)
{
    Buffer text;
    const std::string description = sampleFolder + "/Sample.xml";
    if (!text.LoadFile(description.c_str(), 0, 0) || !text.Append(1, ""))
        return Fail("cannot read", description);
    XMLObject sample;
    if (!sample.Parse(reinterpret_cast<const char *>(text.GetData())))
        return Fail("cannot parse", description);
    XMLNode *root = sample.GetRootElement();
    XMLNode *gameNode = root ? root->FindChild("Game") : nullptr;
    const char *gameName = gameNode ? gameNode->GetValue("name") : nullptr;
    if (!gameName || !*gameName || !FileUtils::IsSafeRelativePath(gameName) || std::strchr(gameName, '/'))
        return Fail("no usable <Game name=\"...\"/> in", description);

    Kernel *kernel = Kernel::GetInstance();
    kernel->SetDataPath(String(work.c_str()));
    if (!FileUtils::CreateDirectory(String((work + "/Games").c_str())))
        return Fail("cannot create", work + "/Games");
    Game *game = Game::Create();
    if (!game)
        return Fail("cannot create the game", "");
    game->name = gameName;
    // The game file keeps the game's swap interval, which the player applies when it loads it.
    if (const char *interval = gameNode->GetValue("swapInterval"))
    {
        char *end = nullptr;
        const unsigned long value = std::strtoul(interval, &end, 10);
        if (!*interval || *end || value > 4)
        {
            game->Release();
            return Fail("swapInterval wants 0 to 4 in", description);
        }
        game->SetOption(kOptionSwapInterval, static_cast<u32>(value), false);
    }
    const bool saved = game->Save();
    game->Release();
    const std::string gameFile = work + "/Games/" + gameName + ".gam";
    if (!saved)
        return Fail("cannot write", gameFile);

    std::string folder, base;
    if (!SplitOutput(output, folder, base))
        return Fail("the output must be a .qmk file", output);
    PakFile pack;
    pack.SetPath(String(base.c_str()));
    const std::string gameEntry = std::string("Games/") + gameName + ".gam";
    if (!pack.AddSourceFile(String(gameEntry.c_str()), String(gameFile.c_str()), false))
        return Fail("cannot add", gameEntry);
    for (XMLNode *file = root->FindChild("File"); file; file = file->GetNextSibling("File"))
    {
        const char *entry = file->GetValue("entry");
        const char *source = file->GetValue("source");
        const char *stored = file->GetValue("stored");
        if (!entry || !source || !FileUtils::IsSafeRelativePath(source) ||
            !FileUtils::IsSafeRelativePath(entry))
            return Fail("a <File> needs safe relative entry and source paths in", description);
        const std::string path = sampleFolder + "/" + source;
        if (!pack.AddSourceFile(String(entry), String(path.c_str()),
                                stored && std::strcmp(stored, "true") == 0))
            return Fail("cannot add", entry);
    }
    if (!FileUtils::CreateDirectory(String(folder.c_str())))
        return Fail("cannot create", folder);
    String outputFolder(folder.c_str());
    if (!pack.Build(String(), outputFolder, false, true))
        return Fail("cannot build", output);
    std::printf("qel-make-sample: %s with the game '%s'\n", output.c_str(), gameName);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s SAMPLE_FOLDER OUTPUT.qmk\n", argv[0]);
        return 2;
    }
    char pattern[] = "/tmp/qel-sample-XXXXXX";
    if (!mkdtemp(pattern))
        return Fail("cannot create a work folder", "");
    const std::string work = pattern;
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(1);
    const int result = Build(argv[1], argv[2], work);
    kernel->Shutdown();
    const std::string gameFiles = work + "/Games";
    Array<String> names;
    FileUtils::FindFiles(String((gameFiles + "/*").c_str()), names);
    for (u32 i = 0; i < names.count; ++i)
        FileUtils::DeleteFile(String((gameFiles + "/" + names.items[i].GetBuffer()).c_str()));
    rmdir(gameFiles.c_str());
    rmdir(work.c_str());
    return result;
}
