// A private temporary directory for one test, removed with everything in it at the end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>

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

  private:
    static int RemoveEntry(const char *entry, const struct stat *, int, struct FTW *)
    {
        std::remove(entry);
        return 0;
    }

    std::string path;
};
