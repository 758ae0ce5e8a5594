// A private temporary directory for one test, removed with everything in it at the end.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

class TestTempDir
{
  public:
    TestTempDir()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qeltest.XXXXXX";
        char *made = mkdtemp(&pattern[0]);
        path = made ? made : "";
    }
    ~TestTempDir() { Remove(); }
    TestTempDir(const TestTempDir &) = delete;
    TestTempDir &operator=(const TestTempDir &) = delete;

    // Full path of `name` inside the directory.
    std::string operator/(const std::string &name) const { return path + "/" + name; }
    const std::string &Path() const { return path; }
    // The path with every link on the way followed (TMPDIR may lie behind one), as the
    // system names the directory; the path as it is when it cannot be resolved.
    std::string RealPath() const
    {
        char *resolved = realpath(path.c_str(), nullptr);
        const std::string real = resolved ? resolved : path;
        std::free(resolved);
        return real;
    }
    // Removes the directory now: a death test's child, which ends without its fixture's
    // teardown, calls it before it exits.
    void Remove()
    {
        if (!path.empty())
            nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
        path.clear();
    }

    static bool WriteFile(const std::string &file, const std::string &bytes)
    {
        FILE *f = std::fopen(file.c_str(), "wb");
        if (!f)
            return false;
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }
    static std::string ReadFile(const std::string &file)
    {
        std::string bytes;
        FILE *f = std::fopen(file.c_str(), "rb");
        if (!f)
            return bytes;
        char piece[4096];
        size_t got;
        while ((got = std::fread(piece, 1, sizeof(piece), f)) > 0)
            bytes.append(piece, got);
        std::fclose(f);
        return bytes;
    }

    // The names in `folder` (not below it), sorted; none when it cannot be listed.
    static std::vector<std::string> Names(const std::string &folder)
    {
        std::vector<std::string> names;
        if (DIR *listing = opendir(folder.c_str()))
        {
            while (const struct dirent *entry = readdir(listing))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.push_back(entry->d_name);
            closedir(listing);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Whether this process may give a link away to another user (root alone may).
    static bool CanGiveLinksAway() { return geteuid() == 0; }
    // The link `name` to `target`, made as another user's (uid 65534): a link the user finds
    // in a folder of theirs but did not make. False where it cannot be given away.
    static bool LinkOfAnotherUser(const std::string &target, const std::string &name)
    {
        return CanGiveLinksAway() && symlink(target.c_str(), name.c_str()) == 0 &&
               lchown(name.c_str(), 65534, 65534) == 0;
    }

  private:
    static int RemoveEntry(const char *entry, const struct stat *, int, struct FTW *)
    {
        std::remove(entry);
        return 0;
    }

    std::string path;
};
