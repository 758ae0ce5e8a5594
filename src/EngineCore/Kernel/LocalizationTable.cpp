// LocalizationTable: construction and destruction.
#include "EngineCore/Kernel/LocalizationTable.h"

LocalizationTable::LocalizationTable() {}

LocalizationTable::~LocalizationTable() {}
