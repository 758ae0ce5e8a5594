// Content confined to one folder for the scope of a test, as the player confines a game's
// content to its own folder; the confinement goes at the end.
#pragma once

#include <string>

#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"

class TestContentRoot
{
  public:
    // An empty folder stands for the time between games: content reaches nothing. The folder
    // is made when missing, as the player makes a game's folder before it holds it.
    explicit TestContentRoot(const std::string &folder)
    {
        if (!folder.empty())
            FileUtils::CreateDirectory(String(folder.c_str()));
        FileContext::Get().ConfineContent(this);
        FileContext::Get().SetContentRoot(String(folder.c_str()));
    }
    ~TestContentRoot() { FileContext::Get().ReleaseContent(this); }
    TestContentRoot(const TestContentRoot &) = delete;
    TestContentRoot &operator=(const TestContentRoot &) = delete;

    // The path of the place content reaches by `name` as the system names it now, or "-" when
    // it reaches none.
    static std::string Reached(const std::string &name, u32 options = 0)
    {
        FilePlace place;
        return FileContext::Get().ReachContent(name.c_str(), place, nullptr, options)
                   ? place.Describe().GetBuffer()
                   : "-";
    }
};
