// The "C" locale for number text: engine files and scripts read and write numbers the same
// way whatever locale the host process or a library has set.
#pragma once

#include <locale.h>

class CLocale
{
  public:
    // The process-wide "C" locale object, created on first use; null only if the C
    // library cannot create it, in which case the thread's own locale is used.
    static locale_t Get();

    // Switches the calling thread to the "C" locale for its lifetime, so printf-style
    // formatting and strtod-style parsing inside it never print or expect a decimal comma.
    class Scope
    {
      public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

      private:
        locale_t previous;
    };
};
