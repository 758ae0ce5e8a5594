// Content confined to one folder for the scope of a test, as the player confines a game's
// content to its own folder; the confinement goes at the end.
#pragma once

#include <string>

#include "EngineCore/LowLevel/Core/FileContext.h"

class TestContentRoot
{
  public:
    // An empty folder stands for the time between games: content reaches nothing.
    explicit TestContentRoot(const std::string &folder)
    {
        FileContext::Get().ConfineContent(this);
        FileContext::Get().SetContentRoot(String(folder.c_str()));
    }
    ~TestContentRoot() { FileContext::Get().ReleaseContent(this); }
    TestContentRoot(const TestContentRoot &) = delete;
    TestContentRoot &operator=(const TestContentRoot &) = delete;
};
