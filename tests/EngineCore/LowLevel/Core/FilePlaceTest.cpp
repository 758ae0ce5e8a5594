// FilePlace: the walk of a name from a folder held open, the links it follows and refuses, and
// the places it ends at, held however the folders are renamed or exchanged meanwhile.
#include "EngineCore/LowLevel/Core/FilePlace.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

namespace
{
String Text(const std::string &text)
{
    return String(text.c_str());
}

bool LinkOfTheUser(const std::string &target, const std::string &name)
{
    return symlink(target.c_str(), name.c_str()) == 0;
}

// A game's folder G beside a folder W outside it: the user keeps the saves in W/Sync by a link
// of their own, and shares a sticky folder S with other users, linked into the game as Mods.
struct FilePlaceTest : ::testing::Test
{
    TestTempDir temp;
    std::string base, game, outside, shared;
    FilePlace root;
    FilePlace::Rule rule;

    void SetUp() override
    {
        base = temp.RealPath();
        game = base + "/G";
        outside = base + "/W";
        shared = base + "/S";
        for (const std::string &folder : {game + "/sub/deeper", outside + "/Sync/game", shared})
            ASSERT_TRUE(FileUtils::CreateDirectory(Text(folder)));
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        ASSERT_TRUE(TestTempDir::WriteFile(game + "/sub/f.lua", "own"));
        ASSERT_TRUE(TestTempDir::WriteFile(outside + "/Sync/notes.txt", "the user's notes"));
        ASSERT_TRUE(TestTempDir::WriteFile(outside + "/Sync/game/a.qms", "save"));
        ASSERT_TRUE(LinkOfTheUser(outside + "/Sync/game", game + "/Saves"));
        ASSERT_TRUE(LinkOfTheUser(shared, game + "/Mods"));
        ASSERT_TRUE(root.HoldFolder(game.c_str()));
        rule.inside = &root;
        rule.insideName = Text(game);
    }

    // Where `name` leads from the game's folder: the place's path, or "-" and the walk's
    // errno, with "refused <link>" for a link the rule refuses. From `from` when given: a
    // place of the same folder that is not the rule's, from which every component is walked
    // here, as it is where the kernel has no walk of its own beneath a folder.
    std::string Walked(const std::string &name, u32 options = 0, const FilePlace *from = nullptr)
    {
        FilePlace place;
        String refused;
        rule.options = options;
        errno = 0;
        if (FilePlace::Walk(from ? *from : root, name.c_str(), rule, place, &refused))
            return place.Describe().GetBuffer();
        if (!refused.IsEmpty())
            return std::string("refused ") + refused.GetBuffer();
        return "- " + std::string(std::strerror(errno));
    }
};
} // namespace

// The user's own links lead wherever the user pointed them; another user's only while the walk
// of its target, really taken, stays inside the game's folder: through no link that leads out
// and by no ".." above the folder, wherever the link itself lies.
TEST_F(FilePlaceTest, AnotherUsersLinkLeadsOnlyWhereTheWalkStaysInside)
{
    if (!TestTempDir::CanGiveLinksAway())
        GTEST_SKIP() << "only root can make a link another user owns";
    const auto theirs = [](const std::string &target, const std::string &name)
    { return TestTempDir::LinkOfAnotherUser(target, name); };
    ASSERT_TRUE(theirs("Saves/..", game + "/evil"));
    ASSERT_TRUE(theirs(game + "/Saves/..", shared + "/evil"));
    ASSERT_TRUE(theirs(game + "/Saves/notes.txt", game + "/absolute-out"));
    ASSERT_TRUE(theirs(game + "/sub", game + "/absolute-in"));
    ASSERT_TRUE(theirs("sub", game + "/ok"));
    ASSERT_TRUE(theirs("sub/deeper/../f.lua", game + "/down-and-up"));
    ASSERT_TRUE(theirs("sub/../..", game + "/climb"));
    ASSERT_TRUE(theirs("ok/f.lua", game + "/through-theirs"));
    ASSERT_TRUE(theirs("../../sub", game + "/sub/deeper/back"));
    ASSERT_TRUE(LinkOfTheUser("evil", game + "/mine-to-theirs"));
    ASSERT_TRUE(LinkOfTheUser("ok", game + "/mine-to-ok"));
    ASSERT_TRUE(LinkOfTheUser("..", game + "/up"));
    const std::string refusedOk = "refused " + game + "/ok";
    // `ownOnly`: where the walk leads under Rule::kOwnLinksOnly (the saves' rule), by which
    // another user's link is never followed, even one that stays inside.
    const struct
    {
        std::string name;
        std::string reached;
        std::string ownOnly;
    } cases[] = {
        // The user's own links.
        {"Saves/a.qms", outside + "/Sync/game/a.qms", outside + "/Sync/game/a.qms"},
        {"Saves/../notes.txt", outside + "/Sync/notes.txt", outside + "/Sync/notes.txt"},
        {"up/W/Sync/notes.txt", outside + "/Sync/notes.txt", outside + "/Sync/notes.txt"},
        {"mine-to-ok/f.lua", game + "/sub/f.lua", refusedOk},
        // Another user's, inside the folder or into it by one of its names.
        {"ok/f.lua", game + "/sub/f.lua", refusedOk},
        {"ok", game + "/sub", refusedOk},
        {"absolute-in/f.lua", game + "/sub/f.lua", "refused " + game + "/absolute-in"},
        {"down-and-up", game + "/sub/f.lua", "refused " + game + "/down-and-up"},
        {"through-theirs", game + "/sub/f.lua", "refused " + game + "/through-theirs"},
        {"sub/deeper/back/f.lua", game + "/sub/f.lua", "refused " + game + "/sub/deeper/back"},
        // Another user's that lead out: through the user's link, above the folder, or lying
        // outside it (in the shared folder the user linked in).
        {"evil/Sync/notes.txt", "refused " + game + "/evil", "refused " + game + "/evil"},
        {"evil", "refused " + game + "/evil", "refused " + game + "/evil"},
        {"absolute-out", "refused " + game + "/absolute-out", "refused " + game + "/absolute-out"},
        {"climb/W/Sync/notes.txt", "refused " + game + "/climb", "refused " + game + "/climb"},
        {"Mods/evil/Sync/notes.txt", "refused " + shared + "/evil", "refused " + shared + "/evil"},
        {"mine-to-theirs/Sync/notes.txt", "refused " + game + "/evil", "refused " + game + "/evil"},
    };
    FilePlace sameFolder;
    ASSERT_TRUE(sameFolder.HoldFolder(game.c_str()));
    const u32 ownOnly = FilePlace::Rule::kOwnLinksOnly;
    for (const auto &c : cases)
    {
        EXPECT_EQ(Walked(c.name), c.reached) << c.name;
        EXPECT_EQ(Walked(c.name, 0, &sameFolder), c.reached) << c.name << ", component by component";
        EXPECT_EQ(Walked(c.name, ownOnly), c.ownOnly) << c.name << ", the user's own links only";
        EXPECT_EQ(Walked(c.name, ownOnly, &sameFolder), c.ownOnly)
            << c.name << ", the user's own links only, component by component";
    }
}

// A walk that cannot be taken says why, which is not that nothing is there; what is missing at
// the end is a place a writer creates, and folders are made on the way when asked.
TEST_F(FilePlaceTest, AWalkThatFailsIsNotAMissingFile)
{
    ASSERT_TRUE(LinkOfTheUser("loop", game + "/loop"));
    ASSERT_TRUE(TestTempDir::WriteFile(game + "/file", "x"));
    const std::string longName(NAME_MAX + 1, 'n');
    const struct
    {
        std::string name;
        std::string reached;
    } cases[] = {
        {"sub/new.txt", game + "/sub/new.txt"},
        {"sub", game + "/sub"},
        {"", game},
        {"sub/missing/new.txt", "- No such file or directory"},
        {"file/new.txt", "- Not a directory"},
        {"loop", "- Too many levels of symbolic links"},
        {"loop/x", "- Too many levels of symbolic links"},
        {longName, "- File name too long"},
    };
    FilePlace sameFolder;
    ASSERT_TRUE(sameFolder.HoldFolder(game.c_str()));
    for (const auto &c : cases)
    {
        EXPECT_EQ(Walked(c.name), c.reached) << c.name;
        EXPECT_EQ(Walked(c.name, 0, &sameFolder), c.reached) << c.name << ", component by component";
    }
    EXPECT_EQ(Walked("made/on/the/way", FilePlace::Rule::kMakeFolders), game + "/made/on/the/way");
    EXPECT_TRUE(FileUtils::DirectoryExists(Text(game + "/made/on/the/way")));
    EXPECT_EQ(Walked("Saves/new", FilePlace::Rule::kMakeFolders), outside + "/Sync/game/new");
    // A walk that ends at the last name follows no link there and enters no folder: the links
    // on the way are followed as ever.
    const struct
    {
        std::string name;
        std::string reached;
    } atLastName[] = {
        {"Saves", game + "/Saves"},
        {"sub", game + "/sub"},
        {"Saves/a.qms", outside + "/Sync/game/a.qms"},
        {"Saves/..", outside + "/Sync"},
        {"loop", game + "/loop"},
    };
    for (const auto &c : atLastName)
    {
        EXPECT_EQ(Walked(c.name, FilePlace::Rule::kEndAtLastName), c.reached) << c.name;
        EXPECT_EQ(Walked(c.name, FilePlace::Rule::kEndAtLastName, &sameFolder), c.reached)
            << c.name << ", component by component";
    }
}

// What a place names is the entry of the folder it was reached in: the folder held open, not
// its path, which may name another folder by the time the place is used.
TEST_F(FilePlaceTest, APlaceKeepsItsFolderWhateverItsPathComesToName)
{
    FilePlace place;
    ASSERT_TRUE(FilePlace::Walk(root, "sub/f.lua", rule, place));
    ASSERT_EQ(rename(game.c_str(), (base + "/G.old").c_str()), 0);
    ASSERT_TRUE(FileUtils::CreateDirectory(Text(base + "/elsewhere/sub")));
    ASSERT_TRUE(TestTempDir::WriteFile(base + "/elsewhere/sub/f.lua", "elsewhere"));
    ASSERT_TRUE(LinkOfTheUser(base + "/elsewhere", game));
    Buffer bytes;
    ASSERT_TRUE(bytes.LoadFile(place, 0, 0));
    EXPECT_EQ(std::string((const char *)bytes.GetData(), bytes.GetSize()), "own");
    EXPECT_EQ(Walked("sub/f.lua"), base + "/G.old/sub/f.lua");

    // A write: made, renamed and, when it fails, removed in the folder it began in.
    FilePlace target;
    ASSERT_TRUE(FilePlace::Walk(root, "sub/written.txt", rule, target));
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(target));
    ASSERT_TRUE(replacement.Write("new", 3));
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(TestTempDir::ReadFile(base + "/G.old/sub/written.txt"), "new");
    EXPECT_FALSE(FileUtils::FileExists(Text(base + "/elsewhere/sub/written.txt")));
}

// A failed write leaves no temporary file behind, in the folder it was made in, also when that
// folder has been moved since and its old path names a new one.
TEST_F(FilePlaceTest, AFailedWriteRemovesItsTemporaryFileWhereItWasMade)
{
    const std::string folder = game + "/sub";
    for (const bool held : {true, false})
    {
        SCOPED_TRACE(held ? "a held place" : "a path");
        ASSERT_TRUE(FileUtils::CreateDirectory(Text(folder)));
        ASSERT_TRUE(TestTempDir::WriteFile(folder + "/f.lua", "own"));
        FilePlace target;
        if (held)
        {
            ASSERT_TRUE(FilePlace::Walk(root, "sub/f.lua", rule, target));
        }
        else
            target.SetPath((folder + "/f.lua").c_str());
        FileReplacement replacement;
        ASSERT_TRUE(replacement.Begin(target));
        ASSERT_TRUE(replacement.Write("new", 3));
        // The folder moves away; a new one takes its name. The old file's name is now a
        // folder with something in it, which no file replaces.
        const std::string moved = base + "/moved";
        ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
        ASSERT_TRUE(FileUtils::CreateDirectory(Text(folder)));
        ASSERT_EQ(unlink((moved + "/f.lua").c_str()), 0);
        ASSERT_TRUE(FileUtils::CreateDirectory(Text(moved + "/f.lua/x")));
        EXPECT_FALSE(replacement.Commit());
        Array<String> names;
        FileUtils::FindFiles(Text(moved + "/*"), names);
        for (u32 i = 0; i < names.count; ++i)
            EXPECT_FALSE(FileUtils::IsTemporaryFileName(names.items[i].GetBuffer()))
                << names.items[i].GetBuffer();
        ASSERT_EQ(std::system(("rm -rf '" + moved + "'").c_str()), 0);
    }
}

// Another user who exchanges, again and again, a folder of the game and a link of theirs to
// a private folder of the user's never gets a walk through that name to end outside: each
// component is looked at and entered by one descriptor, never by a path walked again.
TEST_F(FilePlaceTest, NamesExchangedDuringTheWalkNeverLeadOut)
{
    if (!TestTempDir::CanGiveLinksAway())
        GTEST_SKIP() << "only root can make a link another user owns";
    const std::string hidden = outside + "/private";
    ASSERT_TRUE(FileUtils::CreateDirectory(Text(hidden)));
    ASSERT_TRUE(TestTempDir::WriteFile(hidden + "/f.lua", "private"));
    ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(hidden, game + "/alt"));
    std::atomic<bool> stop{false};
    std::atomic<u32> exchanges{0};
    std::thread exchanger(
        [&]
        {
            while (!stop.load())
                if (renameat2(AT_FDCWD, (game + "/sub").c_str(), AT_FDCWD, (game + "/alt").c_str(),
                              RENAME_EXCHANGE) == 0)
                    exchanges.fetch_add(1);
        });
    ASSERT_TRUE(testwait::Until([&] { return exchanges.load() > 0; }));
    // From the rule's folder (the kernel's walk beneath it where it can), and from another
    // place of it (every component walked here).
    FilePlace sameFolder;
    ASSERT_TRUE(sameFolder.HoldFolder(game.c_str()));
    u32 own = 0, outsideReached = 0;
    for (const FilePlace *from : {&root, &sameFolder})
        for (u32 i = 0; i < 10000; ++i)
        {
            FilePlace place;
            Buffer bytes;
            if (!FilePlace::Walk(*from, "sub/f.lua", rule, place) || !bytes.LoadFile(place, 0, 0))
                continue;
            const std::string text((const char *)bytes.GetData(), bytes.GetSize());
            own += text == "own";
            outsideReached += text != "own";
        }
    stop.store(true);
    exchanger.join();
    EXPECT_EQ(outsideReached, 0u);
    EXPECT_GT(own, 0u);
    EXPECT_GT(exchanges.load(), 1u);
}

// Places that share a folder's descriptor hold it until the last of them goes, whichever that
// is. A walk from a shared place that ends in that folder shares it too, given up or not; one
// that ends deeper holds the folder it opened; one from a place that holds its folder alone
// holds a copy, as a duplicate does.
TEST_F(FilePlaceTest, ASharedFolderStaysOpenUntilItsLastPlaceGoes)
{
    ASSERT_TRUE(TestTempDir::WriteFile(game + "/top.lua", "top"));
    const int descriptor = root.GetFolder();
    FilePlace share, given, top, moved, deeper, alone, copy, duplicate;
    ASSERT_TRUE(root.Share(share));
    ASSERT_TRUE(root.Share(given));
    EXPECT_TRUE(share.IsFolder());
    ASSERT_TRUE(FilePlace::Walk(share, "top.lua", rule, top));
    ASSERT_TRUE(FilePlace::Walk(static_cast<FilePlace &&>(given), ".", rule, moved));
    ASSERT_TRUE(FilePlace::Walk(share, "sub/f.lua", rule, deeper));
    ASSERT_TRUE(alone.HoldFolder(game.c_str()));
    ASSERT_TRUE(FilePlace::Walk(alone, "top.lua", rule, copy));
    ASSERT_TRUE(root.Duplicate(duplicate));
    EXPECT_FALSE(given.IsHeld());
    const struct
    {
        const char *what;
        const FilePlace &place;
        bool shares;
        std::string path;
    } places[] = {
        {"a share", share, true, game},
        {"a walk from a share", top, true, game + "/top.lua"},
        {"a walk from a share given up", moved, true, game},
        {"a walk deeper", deeper, false, game + "/sub/f.lua"},
        {"a walk from a place of its own", copy, false, game + "/top.lua"},
        {"a duplicate", duplicate, false, game},
    };
    for (const auto &p : places)
    {
        EXPECT_EQ(p.place.GetFolder() == descriptor, p.shares) << p.what;
        EXPECT_EQ(p.place.Describe().GetBuffer(), p.path) << p.what;
        EXPECT_NE(p.place.GetFolder(), alone.GetFolder()) << p.what;
    }
    // The place that held the folder first goes, then the others one by one.
    root.Clear();
    share.Clear();
    FilePlace kept(static_cast<FilePlace &&>(top));
    Buffer bytes;
    ASSERT_TRUE(bytes.LoadFile(kept, 0, 0));
    EXPECT_EQ(std::string((const char *)bytes.GetData(), bytes.GetSize()), "top");
    kept.Clear();
    EXPECT_GE(fcntl(descriptor, F_GETFD), 0);
    moved = FilePlace();
    errno = 0;
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}
