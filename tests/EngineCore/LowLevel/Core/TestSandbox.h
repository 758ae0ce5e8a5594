// A private HOME and working directory for one test, inside a temporary folder that goes
// with everything in it; HOME and the working directory come back at the end.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "EngineCore/LowLevel/Core/TestTempDir.h"

class TestSandbox
{
  public:
    // `home` and `work` inside the folder; the working directory is `work`. HOME names
    // `home`, which exists only when createHome is set.
    explicit TestSandbox(bool createHome = true)
    {
        home = temp / "home";
        work = temp / "work";
        if (createHome)
            mkdir(home.c_str(), 0755);
        mkdir(work.c_str(), 0755);
        const char *oldHome = std::getenv("HOME");
        hadHome = oldHome != nullptr;
        savedHome = oldHome ? oldHome : "";
        ready = getcwd(previous, sizeof(previous)) != nullptr && chdir(work.c_str()) == 0;
        setenv("HOME", home.c_str(), 1);
    }
    ~TestSandbox()
    {
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        if (ready && chdir(previous) != 0)
            std::abort();
    }
    TestSandbox(const TestSandbox &) = delete;
    TestSandbox &operator=(const TestSandbox &) = delete;

    // False when the working directory could not be changed.
    bool IsReady() const { return ready; }
    const std::string &Root() const { return temp.Path(); }
    const std::string &Home() const { return home; }
    const std::string &Work() const { return work; }

  private:
    TestTempDir temp;
    std::string home, work, savedHome;
    bool hadHome = false;
    bool ready = false;
    char previous[1024];
};
