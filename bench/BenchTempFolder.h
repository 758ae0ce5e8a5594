// A private folder for the files of a benchmark, made under $TMPDIR (or /tmp) and removed
// with everything in it when the object goes (at exit for a static one).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

class BenchTempFolder
{
  public:
    // The folder is named "qel-<prefix>-" and six random characters.
    explicit BenchTempFolder(const std::string &prefix)
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qel-" + prefix + "-XXXXXX";
        if (mkdtemp(&pattern[0]))
            path = pattern;
    }
    ~BenchTempFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    BenchTempFolder(const BenchTempFolder &) = delete;
    BenchTempFolder &operator=(const BenchTempFolder &) = delete;

    bool Made() const { return !path.empty(); }
    // Empty when the folder could not be made.
    const std::string &Path() const { return path; }
    std::string operator/(const std::string &name) const { return path + "/" + name; }

  private:
    std::string path;
};
