// Runs the numpy reference script of the FFT tests on float data through temporary files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

inline std::string FFTReferenceScript()
{
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    if (root)
        return std::string(root) + "/tests/EngineCore/LowLevel/Core/fft_reference.py";
    std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/')) + "/fft_reference.py";
}

// The Debian interpreter, which has python3-numpy, before whatever python3 PATH finds first.
inline const char *FFTReferencePython()
{
    FILE *f = std::fopen("/usr/bin/python3", "rb");
    if (!f)
        return "python3";
    std::fclose(f);
    return "/usr/bin/python3";
}

// Returns false (with a test failure) when the script could not produce `outputCount` floats.
inline bool RunFFTReference(const char *mode, int n, const std::vector<float> &input, size_t outputCount,
                            std::vector<float> &output)
{
    // The process id keeps runs of the suite from several build folders apart.
    const std::string tag = std::string(mode) + std::to_string(n) + "_" + std::to_string(getpid());
    const std::string dir = testing::TempDir();
    const std::string in = dir + "qel_fft_in_" + tag + ".bin";
    const std::string out = dir + "qel_fft_out_" + tag + ".bin";
    FILE *f = std::fopen(in.c_str(), "wb");
    if (!f)
    {
        ADD_FAILURE() << "cannot write " << in;
        return false;
    }
    std::fwrite(input.data(), sizeof(float), input.size(), f);
    std::fclose(f);
    const std::string command = std::string(FFTReferencePython()) + " '" + FFTReferenceScript() + "' " +
                                mode + " " + std::to_string(n) + " '" + in + "' '" + out + "'";
    if (std::system(command.c_str()) != 0)
    {
        ADD_FAILURE() << "reference script failed: " << command;
        return false;
    }
    output.assign(outputCount, 0.0f);
    f = std::fopen(out.c_str(), "rb");
    const size_t got = f ? std::fread(output.data(), sizeof(float), outputCount, f) : 0;
    if (f)
        std::fclose(f);
    std::remove(in.c_str());
    std::remove(out.c_str());
    if (got != outputCount)
    {
        ADD_FAILURE() << "reference script wrote " << got << " of " << outputCount << " values";
        return false;
    }
    return true;
}
