// The XML tests' bridge to xmllint (Debian's libxml2-utils): whether it is installed, and
// what a shell command around it prints.
#pragma once

#include <cstdio>
#include <string>

// What the shell command writes on its standard output; "" when it cannot run.
inline std::string XMLTestCommandOutput(const std::string &command)
{
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r"))
    {
        char chunk[4096];
        for (size_t got; (got = fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
            out.append(chunk, got);
        pclose(pipe);
    }
    return out;
}

inline bool XMLLintInstalled()
{
    return !XMLTestCommandOutput("command -v xmllint").empty();
}

// The message a test skips with when xmllint is missing.
inline const char *const kXMLLintMissing =
    "xmllint is not installed (scripts/install-deps.sh installs libxml2-utils)";

// What `xmllint --noout` says of the file: "" when it is well-formed, else its complaint (or
// a note that it could not run).
inline std::string XMLLintComplaints(const std::string &file)
{
    const std::string said =
        XMLTestCommandOutput("xmllint --nonet --noout '" + file + "' 2>&1; echo \"exit $?\"");
    return said == "exit 0\n" ? std::string() : said;
}
