// A player (or any program) started by a test in a child process of its own, its standard
// output going to a file that the test reads while it runs and after it ends.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/TestWait.h"

namespace qmbintest
{
// A child process whose standard output goes to a file.
struct Child
{
    pid_t pid = -1;
    std::string output;

    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    // A child still running is stopped.
    ~Child() { Stop(); }

    // `environment`: NAME=value to set, or NAME alone to unset, in the child. `prepare`, when
    // given, runs in the child once its output goes to the file; when it answers false the
    // child ends with kNotPrepared instead of running the program.
    static constexpr int kNotPrepared = 126;
    void Start(const std::vector<std::string> &arguments, const std::string &file,
               const std::vector<std::string> &environment = {"ALSOFT_DRIVERS=null"},
               bool (*prepare)() = nullptr)
    {
        output = file;
        pid = fork();
        if (pid == 0)
        {
            for (const std::string &entry : environment)
            {
                const size_t equals = entry.find('=');
                if (equals == std::string::npos)
                    unsetenv(entry.c_str());
                else
                    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
            }
            std::freopen(file.c_str(), "w", stdout);
            if (prepare && !prepare())
            {
                std::fflush(stdout);
                _exit(kNotPrepared);
            }
            std::vector<char *> argv;
            for (const std::string &argument : arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    std::string Text() const
    {
        std::ifstream in(output);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Waits until the output holds `part` (false when it did not within `seconds`).
    bool WaitFor(const std::string &part, double seconds = testwait::kSeconds) const
    {
        return testwait::Until([&] { return Text().find(part) != std::string::npos; }, {}, seconds, 10000);
    }
    // The exit code, or -1 when the child was killed or ran past `seconds` (then killed).
    int Wait(double seconds = testwait::kSeconds)
    {
        int status = 0;
        pid_t ended = 0;
        testwait::Until([&] { return (ended = waitpid(pid, &status, WNOHANG)) != 0; }, {}, seconds, 10000);
        if (ended == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            pid = -1;
            return -1;
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// The game the players of a test load: the pack that the player's "pack" role writes into
// `folder`, once.
inline std::string PlayerPack(const std::string &folder)
{
    const std::string path = folder + "/Duel.qmk";
    if (::access(path.c_str(), F_OK) != 0)
    {
        Child packer;
        packer.Start({QEL_QMBIN_PLAYER, "pack", path}, folder + "/pack.log");
        EXPECT_EQ(packer.Wait(), 0) << packer.Text();
    }
    return path;
}
} // namespace qmbintest
