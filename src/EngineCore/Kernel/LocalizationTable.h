// LocalizationTable: translated texts by language, section and key; the kernel owns one.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

class LocalizationTable
{
  public:
    LocalizationTable();
    ~LocalizationTable();
    LocalizationTable(const LocalizationTable &) = delete;
    LocalizationTable &operator=(const LocalizationTable &) = delete;

  private:
    String sourcePath;
};
