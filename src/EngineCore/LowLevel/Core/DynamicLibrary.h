// Native libraries for the game's plug-in loader; this platform loads none.
#pragma once

class String;

// Every operation is empty: Open always fails, so no native plug-in library is ever
// loaded and GetSymbol has nothing to find.
class DynamicLibrary
{
  public:
    DynamicLibrary();
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    bool Open(const String &path);
    void *GetSymbol(const char *name);
    void Close();
};
